// Finding the system resources and placing them at the back of the resource chain.
#include "storage/system_resources.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host_path.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/startup.h"
#include "storage/file_manager.h"
#include "storage/finder_metadata.h"
#include "storage/mac_roman.h"
#include "storage/resource_manager.h"

namespace fs = std::filesystem;

namespace {

// The game folder's parent, from an absolute, normal form of the game folder.
fs::path game_parent(const fs::path& game_folder) { return vfs_normal_path(game_folder).parent_path(); }

// The whole file; empty when it is missing, unreadable or empty, or not a regular file:
// a listed device or pipe could be read without end or block the start for ever.
std::vector<uint8_t> read_listed_file(const fs::path& path) {
  std::vector<uint8_t> bytes;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return bytes;
  FILE* f = platform::open_host_file(path, "rb");
  if (!f) return bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  if (std::ferror(f)) bytes.clear();
  std::fclose(f);
  return bytes;
}

// A listed path as the host takes it: absolute ones as they stand (a drive letter and a
// colon, a slash or a backslash first, or empty), others below the system folder.
// Backslashes separate folders as slashes do, so lists written on other hosts work.
fs::path listed_path(std::string text, const fs::path& system_folder) {
  const bool absolute = text.empty() || text[0] == '/' || text[0] == '\\' ||
                        (text.size() >= 2 && std::isalpha(uint8_t(text[0])) && text[1] == ':');
  for (char& c : text)
    if (c == '\\') c = '/';
  return absolute ? platform::host_path(text) : system_folder / platform::host_path(text);
}

bool has_image_extension(const fs::path& p) {
  std::string ext = p.extension().string();
  for (char& c : ext) c = char(std::tolower(uint8_t(c)));
  return ext == ".hfv" || ext == ".dsk";
}

}  // namespace

fs::path res_system_folder(const fs::path& game_folder) {
  if (fs::path dir = platform::env_path("VH_SYSTEM_DIR"); !dir.empty()) return dir;
  return game_parent(game_folder) / "system";
}

std::vector<SystemResourceFork> res_read_files_tsv(const fs::path& system_folder) {
  std::vector<SystemResourceFork> forks;
  const fs::path list = system_folder / "files.tsv";
  FILE* f = platform::open_host_file(list, "rb");
  if (!f) return forks;
  char buf[1024];
  while (std::fgets(buf, sizeof buf, f)) {
    std::string line(buf);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    const size_t tab = line.find('\t');
    if (line.empty() || tab == std::string::npos) continue;
    std::optional<std::string> name = hex_decode(line.substr(tab + 1));
    if (!name) {
      log_print(LOG_ALL, "res: %s: the Mac name of %s is not hexadecimal; line skipped\n", list.string().c_str(),
                line.substr(0, tab).c_str());
      continue;
    }
    std::vector<uint8_t> fork = read_listed_file(listed_path(line.substr(0, tab), system_folder));
    if (!fork.empty()) forks.push_back({std::move(*name), std::move(fork)});
  }
  std::fclose(f);
  return forks;
}

std::vector<fs::path> res_system_image_candidates(const fs::path& game_folder) {
  std::vector<fs::path> images;
  if (fs::path hfv = platform::env_path("VH_SYSTEM_HFV"); !hfv.empty()) images.push_back(hfv);
  const fs::path parent = game_parent(game_folder);
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (has_image_extension(it->path()) && it->is_regular_file(type_ec)) images.push_back(it->path());
  }
  images.push_back(parent.parent_path() / "Vexhold" / "Vex" / "macos7.hfv");
  return images;
}

bool res_load_system_for(const fs::path& game_folder) {
  fs::path source = res_system_folder(game_folder);
  std::vector<SystemResourceFork> forks = res_read_files_tsv(source);
  if (forks.empty()) {
    for (const fs::path& image : res_system_image_candidates(game_folder)) {
      forks = hfs_read_system_files(image);
      if (!forks.empty()) {
        source = image;
        break;
      }
    }
  }
  if (forks.empty()) {
    log_print(LOG_UNIMPL, "res: no Mac OS System file found; using built-in substitute fonts and cursor\n");
    return false;
  }
  log_print(LOG_RES, "res: system resources from %s\n", source.string().c_str());
  for (SystemResourceFork& fork : forks) {
    const int16_t refnum = fork.mac_name == "System" ? kSystemResRefNum : new_file_refnum();
    std::vector<ResourceEntry> entries;
    if (!res_parse_fork(fork.fork, entries)) continue;
    log_print(LOG_RES, "res: system file %s: %zu resources (ref %d)\n", mac_roman_to_utf8(fork.mac_name).c_str(),
              entries.size(), int(refnum));
    res_append_system_file(refnum, fork.mac_name, std::move(entries));
  }
  guest_write16(kSysMapAddress, uint16_t(kSystemResRefNum));
  return true;
}

void res_load_system() { res_load_system_for(find_game_folder()); }
