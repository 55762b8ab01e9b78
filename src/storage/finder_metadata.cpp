/*
 * Loads two tab-separated files per host folder into one process-wide cache and writes the first
 * of them back. Reading goes from raw lines through field splitting and hex decoding into a
 * FolderMetadata; writing turns that record into hex text again, in a new neighbour file that is
 * renamed over the old one. A change goes into the cached record first and the whole file is then
 * written from it, so the other files' entries are kept. One lenient number reader serves both the
 * flags field and the byte pairs.
 */
#include "storage/finder_metadata.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/host_path.h"
#include "runtime/log.h"

namespace fs = std::filesystem;

namespace {
std::map<fs::path, FolderMetadata> g_cache;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads a base-16 number the way a number reader does: leading blanks, an optional sign,
// an optional "0x", then at least one digit; what follows the digits is ignored. Keeps
// the low 16 bits (two's complement for a minus sign). Nullopt when there is no digit.
std::optional<uint16_t> read_hex_number(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && is_blank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // The prefix is skipped only when a digit follows it, so a bare "0x" reads as 0, stopping at the
  // x, instead of failing.
  if (i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && hex_digit(s[i + 2]) >= 0) i += 2;
  if (i >= s.size() || hex_digit(s[i]) < 0) return std::nullopt;
  uint32_t value = 0;
  // Masking at every step lets any number of digits pass without overflow: "12345" gives 0x2345.
  for (; i < s.size() && hex_digit(s[i]) >= 0; ++i) value = ((value << 4) | uint32_t(hex_digit(s[i]))) & 0xFFFF;
  // "-1" gives 0xFFFF; the mask brings "-0" back from 0x10000 to 0.
  if (negative) value = (0x10000 - value) & 0xFFFF;
  return uint16_t(value);
}

// The file's lines, without their LF or CR LF ends; empty when it cannot be read.
std::vector<std::string> read_lines(const fs::path& p) {
  std::vector<std::string> lines;
  std::ifstream in(p, std::ios::binary);
  if (!in) return lines;
  std::ostringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line feed still counts, while a line feed at the very end adds no
    // empty line.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Gives exactly max_fields strings: text past the last wanted field is dropped and missing fields
// come back empty, so callers can index without checking.
std::vector<std::string> split_tabs(const std::string& line, size_t max_fields) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (fields.size() < max_fields) {
    size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  fields.resize(max_fields);
  return fields;
}

void skip_line(const fs::path& file, size_t number) {
  log_print(LOG_FILE, "vfs: %s line %zu: malformed hex field, line skipped\n", file.string().c_str(), number);
}

void read_finder_tsv(const fs::path& file, FolderMetadata& md) {
  std::vector<std::string> lines = read_lines(file);
  for (size_t n = 0; n < lines.size(); ++n) {
    std::vector<std::string> f = split_tabs(lines[n], 5);
    if (f[0].empty()) continue;
    std::optional<std::string> name = hex_decode(f[1]), type = hex_decode(f[2]), creator = hex_decode(f[3]);
    // An empty or absent flags field means 0; only text without a leading number is malformed.
    std::optional<uint16_t> flags = f[4].empty() ? std::optional<uint16_t>(0) : read_hex_number(f[4]);
    if (!name || !type || !creator || !flags) {
      skip_line(file, n + 1);
      continue;
    }
    // Reached only when every field decoded, so no half-read entry is stored. A later line for the
    // same host name replaces the earlier one.
    md.files[f[0]] = FinderEntry{*name, ostype_from_bytes(*type), ostype_from_bytes(*creator), *flags};
  }
}

void read_folders_tsv(const fs::path& file, FolderMetadata& md) {
  std::vector<std::string> lines = read_lines(file);
  for (size_t n = 0; n < lines.size(); ++n) {
    size_t tab = lines[n].find('\t');
    if (tab == std::string::npos) continue;
    std::optional<std::string> name = hex_decode(lines[n].substr(tab + 1));
    if (!name) {
      skip_line(file, n + 1);
      continue;
    }
    md.folders[lines[n].substr(0, tab)] = *name;
  }
}

// The inverse of ostype_from_bytes for four bytes: 0x54455854 gives "TEXT".
std::string be_bytes(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// Creates a file name beside `target` that nothing else uses (never an existing one).
FILE* create_fresh_file(const fs::path& target, fs::path* chosen) {
  for (int i = 0; i < 100; ++i) {
    fs::path p = target;
    p += i == 0 ? std::string(".new") : ".new" + std::to_string(i);
    // The "x" mode makes creation fail on an existing file, so testing and claiming the name are
    // one step.
    FILE* f = platform::open_host_file(p, "wbx");
    if (f) {
      *chosen = p;
      return f;
    }
    // Only a taken name is worth another try. On other failures errno is left as it is for the
    // caller's log line.
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}
}  // namespace

std::string hex_encode(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The bytes are taken as unsigned because a negative char would index before the digit table.
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

std::optional<std::string> hex_decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i + 2 <= text.size(); i += 2) {
    // Only the pair is passed on, so " 7" gives 7 and "-1" gives 0xFF after the mask.
    std::optional<uint16_t> v = read_hex_number(std::string_view(text).substr(i, 2));
    if (!v) return std::nullopt;
    out += char(*v & 0xFF);
  }
  return out;
}

uint32_t ostype_from_bytes(const std::string& bytes) {
  uint32_t v = 0;
  // "AB" gives 0x41422020.
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | (i < bytes.size() ? uint8_t(bytes[i]) : 0x20u);
  return v;
}

FolderMetadata& get_folder_metadata(const fs::path& folder) {
  fs::path key = vfs_normal_path(folder);
  auto it = g_cache.find(key);
  if (it != g_cache.end()) return it->second;
  FolderMetadata md;
  read_finder_tsv(key / "finder.tsv", md);
  read_folders_tsv(key / "folders.tsv", md);
  // Map nodes do not move, so a returned reference stays valid while other folders are added,
  // until the cache is cleared. Folders without either file are cached too, as empty records.
  return g_cache.emplace(key, std::move(md)).first->second;
}

void write_finder_tsv(const fs::path& folder) {
  const FolderMetadata& md = get_folder_metadata(folder);
  std::string text;
  for (const auto& [host, e] : md.files) {
    // Either character would break the line into wrong fields or records when read back.
    if (host.find_first_of("\t\n") != std::string::npos) {
      log_print(LOG_FILE, "vfs: host name with a tab or line feed gets no finder.tsv line\n");
      continue;
    }
    char flags[8];
    std::snprintf(flags, sizeof flags, "%04x", unsigned(e.flags));
    text += host + '\t' + hex_encode(e.name) + '\t' + hex_encode(be_bytes(e.type)) + '\t' +
            hex_encode(be_bytes(e.creator)) + '\t' + flags + '\n';
  }
  // Written beside the old file and moved over it only once complete, so a failed write
  // never leaves a cut-off "finder.tsv" behind.
  const fs::path target = vfs_normal_path(folder) / "finder.tsv";
  fs::path temp;
  FILE* f = create_fresh_file(target, &temp);
  if (!f) {
    log_print(LOG_FILE, "vfs: cannot write %s: %s\n", target.string().c_str(), std::strerror(errno));
    return;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // The close comes first in the expression so that it runs even after a short write. It also
  // flushes buffered bytes, so its failure means the text is incomplete.
  ok = (std::fclose(f) == 0) && ok;
  std::error_code ec;
  if (ok) fs::rename(temp, target, ec);
  if (!ok || ec) {
    log_print(LOG_FILE, "vfs: cannot write %s\n", target.string().c_str());
    fs::remove(temp, ec);
  }
}

int16_t vfs_set_finder_info(const HostFSSpec& spec, uint32_t type, uint32_t creator, uint16_t flags) {
  std::optional<fs::path> path;
  // An existing entry's own host path is preferred, since it may differ from the path the spec's
  // name would map to.
  if (std::optional<VfsEntry> e = vfs_find_entry(spec.vrefnum, spec.parent_id, spec.name)) {
    path = e->host_path;
  } else {
    path = vfs_spec_host_path(spec);
  }
  if (!path) return kDirNFErr;
  fs::path folder = path->parent_path();
  FolderMetadata& md = get_folder_metadata(folder);
  md.files[platform::host_path_utf8(path->filename())] = FinderEntry{spec.name, type, creator, flags};
  // The entry must already be in the record, because the writer fetches the same cached one. A
  // failed write still returns kNoErr, and the entry stays in memory.
  write_finder_tsv(folder);
  return kNoErr;
}

// References from get_folder_metadata dangle after this; the next request for a folder reads its
// files again.
void finder_metadata_reset() { g_cache.clear(); }
