// The configuration file: any file text loads, and setting an option rewrites only that
// option. The first input byte picks the option and the value to set; the rest is the
// file. After cfg_set(k, v) the file, loaded afresh, gives k the value v and every other
// key the value it had before; a second set of the same option does the same.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "runtime/config.h"

namespace {
const char* const kNames[] = {"VH_MOUSE_SPEED", "VH_MOUSE_INVERT", "VH_MOUSE_LOCK_Y", "VH_ORIGINAL_MOUSE",
                              "VH_INTERPOLATE", "VH_MAX_FPS",      "VH_VSYNC",        "VH_WIDESCREEN",
                              "VH_HIRES",       "VH_SCALE",        "VH_MOUSE_GRAB",   "VH_FULLSCREEN",
                              "VH_NEW_OPTION",  "VH_A"};
const char* const kValues[] = {"1", "120", "16:9", "auto", "0.5", "1440", "a b", "x=y"};

std::string g_path;

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// What the file sets, read independently of the loader: each line (split at line feeds)
// cut at a NUL and at its first ';', split at the first '=', trimmed, the key
// lower-cased and not empty, a later line winning.
std::map<std::string, std::string> expected_values(const std::string& text) {
  std::map<std::string, std::string> values;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = std::min(text.find('\n', pos), text.size());
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    line = line.substr(0, line.find('\0'));
    line = line.substr(0, line.find(';'));
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trim(line.substr(0, eq));
    for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (key.empty()) continue;
    values[key] = trim(line.substr(eq + 1));
  }
  return values;
}

std::string file_text() {
  std::string text;
  if (FILE* f = std::fopen(g_path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

void write_text(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(g_path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// Sets the option and checks the file and a fresh load against `before`.
void set_and_check(const char* name, const std::string& value, std::map<std::string, std::string>& before) {
  cfg_set(name, value);
  std::string key = config_key(name);
  before[key] = value;
  if (expected_values(file_text()) != before) std::abort();
  config_use_path(g_path);
  const char* got = cfg_get(name);
  if (!got || value != got) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const char* name : kNames) unsetenv(name);
  g_path = "/tmp/vh-config-fuzz-" + std::to_string(getpid()) + ".ini";
  std::atexit([] { std::remove(g_path.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* name = kNames[(data[0] & 0x0F) % (sizeof kNames / sizeof *kNames)];
  const std::string value = kValues[data[0] >> 5];
  write_text(data + 1, size - 1);
  std::string original(reinterpret_cast<const char*>(data + 1), size - 1);
  std::map<std::string, std::string> before = expected_values(original);

  // The loader reads what the documented rules read.
  config_use_path(g_path);
  for (const char* n : kNames) {
    auto it = before.find(config_key(n));
    const char* got = cfg_get(n);
    bool has = it != before.end() && !it->second.empty();
    if (has != (got != nullptr) || (has && it->second != got)) std::abort();
  }

  set_and_check(name, value, before);
  set_and_check(name, value + "2", before);
  config_use_path("");
  std::remove(g_path.c_str());
  return 0;
}
