#include "support/cd_image_builder.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

bool run_ok(const fs::path& home, const std::vector<std::string>& args, std::string* error) {
  std::string out;
  const int rc = run_tool(args, home, &out);
  if (rc != 0 && error) *error = args[0] + " exited with " + std::to_string(rc) + ": " + out;
  return rc == 0;
}

std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> tab_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

bool unhex(const std::string& text, std::string& bytes) {
  auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  if (text.size() % 2) return false;
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes += char(hi << 4 | lo);
  }
  return true;
}

uint32_t code_of(const std::string& four) {
  uint32_t v = 0;
  for (char c : four) v = v << 8 | uint8_t(c);
  return v;
}

// Lines of one metadata file, split into fields; false when a line lacks `fields` fields.
bool metadata_lines(const fs::path& file, size_t fields, std::vector<std::vector<std::string>>& lines,
                    std::string* error) {
  std::stringstream in(text_of(file));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    lines.push_back(tab_fields(line));
    if (lines.back().size() < fields) {
      if (error) *error = file.string() + ": malformed line \"" + line + "\"";
      return false;
    }
  }
  return true;
}

bool add_folder(const fs::path& host, const std::string& mac_path, Disc& disc, std::string* error) {
  std::vector<std::vector<std::string>> files, folders;
  if (!metadata_lines(host / "finder.tsv", 5, files, error) || !metadata_lines(host / "folders.tsv", 2, folders, error))
    return false;
  for (const auto& f : files) {
    MacFile file;
    std::string type, creator;
    unsigned flags = 0;
    if (!unhex(f[1], file.name) || !unhex(f[2], type) || type.size() != 4 || !unhex(f[3], creator) ||
        creator.size() != 4 || std::sscanf(f[4].c_str(), "%4x", &flags) != 1) {
      if (error) *error = (host / "finder.tsv").string() + ": malformed line for " + f[0];
      return false;
    }
    file.type = code_of(type);
    file.creator = code_of(creator);
    file.flags = uint16_t(flags);
    std::error_code ec;
    if (!fs::is_regular_file(host / f[0], ec)) {
      if (error) *error = (host / f[0]).string() + " is listed but missing";
      return false;
    }
    file.data = read_bytes(host / f[0]);
    if (fs::exists(host / (f[0] + ".rsrc"), ec)) file.rsrc = read_bytes(host / (f[0] + ".rsrc"));
    disc.files.push_back({mac_path, file});
  }
  std::map<std::string, std::string> mac_names;
  for (const auto& f : folders) {
    std::string name;
    if (!unhex(f[1], name)) {
      if (error) *error = (host / "folders.tsv").string() + ": malformed line for " + f[0];
      return false;
    }
    mac_names[f[0]] = name;
  }
  for (const auto& entry : fs::directory_iterator(host)) {
    if (!entry.is_directory()) continue;
    const std::string host_name = entry.path().filename().string();
    const std::string name = mac_names.count(host_name) ? mac_names[host_name] : host_name;
    const std::string path = mac_path.empty() ? name : mac_path + ":" + name;
    disc.folders.push_back(path);
    if (!add_folder(entry.path(), path, disc, error)) return false;
  }
  return true;
}

}  // namespace

bool disc_from_game_folder(const fs::path& root, Disc& disc, std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    if (error) *error = root.string() + " is not a folder";
    return false;
  }
  return add_folder(root, "", disc, error);
}

std::vector<uint8_t> make_hfs_volume(const fs::path& home, const Disc& disc, std::string* error, uint64_t size) {
  const fs::path image = home / "volume.hfs";
  write_bytes(image, {});
  fs::resize_file(image, size);
  if (!run_ok(home, {"hformat", "-l", "Vexhold", image.string()}, error)) return {};
  for (const std::string& folder : disc.folders)
    if (!run_ok(home, {"hmkdir", ":" + folder}, error)) return {};
  int n = 0;
  for (const auto& [folder, file] : disc.files) {
    const fs::path host = home / ("file" + std::to_string(n++) + ".bin");
    write_bytes(host, macbinary_encode(file));
    const std::string to = folder.empty() ? ":" + file.name : ":" + folder + ":" + file.name;
    if (!run_ok(home, {"hcopy", "-m", host.string(), to}, error)) return {};
    fs::remove(host);
  }
  if (!run_ok(home, {"humount"}, error)) return {};
  return read_bytes(image);
}

std::vector<uint8_t> sox_tone(const fs::path& home, uint64_t sectors, int frequency, std::string* error,
                              double volume) {
  const fs::path out = home / ("tone" + std::to_string(frequency) + ".raw");
  std::vector<std::string> args = {"sox", "-D", "-r", "44100", "-c", "2", "-n", "-b", "16", "-e", "signed-integer",
                                   "-L", "-t", "raw", out.string(), "synth", std::to_string(sectors * 588) + "s",
                                   "sine", std::to_string(frequency)};
  if (volume != 1.0) {
    char v[32];
    std::snprintf(v, sizeof v, "%g", volume);
    args.insert(args.end(), {"vol", v});
  }
  if (!run_ok(home, args, error)) return {};
  return read_bytes(out);
}

fs::path make_cue_disc(const fs::path& folder, const std::vector<uint8_t>& volume,
                       const std::vector<std::vector<uint8_t>>& audio) {
  std::vector<uint8_t> bin = raw_data_sectors(volume, 1, 0);
  std::string sheet = "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
  int track = 2;
  for (const std::vector<uint8_t>& samples : audio) {
    const uint64_t start = bin.size() / 2352;
    bin.insert(bin.end(), samples.begin(), samples.end());
    char lines[96];
    std::snprintf(lines, sizeof lines, "  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:%02d\n", track++,
                  int(start / 4500), int(start / 75 % 60), int(start % 75));
    sheet += lines;
  }
  write_bytes(folder / "disc.bin", bin);
  std::ofstream(folder / "disc.cue", std::ios::binary) << sheet;
  return folder / "disc.cue";
}
