#include "runtime/config.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/host_path.h"
#include "platform/platform.h"

namespace {

std::mutex g_load_mutex;
bool g_loaded = false;
std::string g_path_override;
std::map<std::string, std::string> g_values;

// Option lines keep their comment at column 25.
std::string opt(const std::string& left, const std::string& comment) {
  std::string line = left;
  if (line.size() < 25) line.append(25 - line.size(), ' ');
  return line + comment + "\n";
}

std::string build_template() {
  std::string t;
  t += "; Vexhold port options. Remove the ; at the start of a line to change one.\n";
  t += "; (Environment variables with the same name in capitals and a VH_ prefix, such as\n";
  t += "; VH_MOUSE_SPEED, override this file.)\n";
  t += "\n";
  t += "; Mouse look (Preferences > Controls > Mouse and Keyboard, \"Mouse controls view\")\n";
  t += opt("; mouse_speed = 1", "; turning and looking speed: 0.5 slower, 2 faster");
  t += opt("; mouse_invert = 0", "; 1: pushing the mouse forward looks down");
  t += opt("; mouse_lock_y = 0", "; 1: the mouse only turns left and right; looking up and down");
  t += opt(";", ";    is left to the keys");
  t += opt("; original_mouse = 0", "; 1: the original game's mouse (key presses, flips up/down)");
  t += "\n";
  t += "; Frame rate. The game world runs 30 times a second; the port draws frames in between\n";
  t += "; with the camera, platforms and moving objects blended between ticks.\n";
  t += opt("; interpolate = 1", "; 0: the original 30 frames per second");
  t += opt("; max_fps = 0", "; cap on frames per second (0: the display's refresh rate)");
  t += opt("; vsync = 1", "; 0: don't wait for the display (may tear)");
  t += "\n";
  t += "; Window\n";
  t += opt("; widescreen = auto", "; the 3D view's shape (also Preferences > Graphics > Widescreen):");
  t += opt(";", ";    auto (the monitor's), 0 (the original 4:3),");
  t += opt(";", ";    or a shape such as 16:9 (up to about 2:1); menus stay 4:3");
  t += opt("; hires = 0", "; experimental: draw the 3D view this many lines tall, e.g. 1080");
  t += opt(";", ";    (Window Size \"Full Screen 1080p\" / \"1440p\" in Preferences >");
  t += opt(";", ";    Graphics; 0: the original 480)");
  t += opt("; scale = 2", "; window size: 480 lines times this");
  t += opt("; mouse_grab = 1", "; 0: let the pointer leave the window");
  t += opt("; fullscreen = 0", "; 1: start filling the monitor (Alt+Enter switches; Window Size");
  t += opt(";", ";    \"Full Screen\" in Preferences > Graphics also fills it)");
  return t;
}

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The option a line sets, as the loader reads it: the line is cut at a NUL byte and at
// its first ';' (the rest is a comment), then split at the first '='; the key, trimmed
// and lower-cased, must not be empty. False for a line that sets nothing.
bool line_setting(const std::string& raw, std::string& key, std::string& value) {
  std::string line = raw.substr(0, raw.find('\0'));
  line.erase(std::min(line.find(';'), line.size()));
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  key = lower(trim(line.substr(0, eq)));
  if (key.empty()) return false;
  value = trim(line.substr(eq + 1));
  return true;
}

void load_locked() {
  if (g_loaded) return;
  g_loaded = true;
  const std::filesystem::path path = platform::host_path(config_path());
  std::ifstream in{path, std::ios::binary};
  if (!in) {
    if (FILE* out = platform::open_host_file(path, "wb")) {
      const std::string& t = config_template();
      std::fwrite(t.data(), 1, t.size(), out);
      std::fclose(out);
    }
    return;
  }
  // Whole lines, however long: a comment stays a comment to its line's end, and cfg_set
  // sees the same lines as the loader.
  std::string line, key, value;
  while (std::getline(in, line))
    if (line_setting(line, key, value)) g_values[key] = value;
}

void ensure_loaded() {
  std::lock_guard<std::mutex> lock(g_load_mutex);
  load_locked();
}

// Does `line` (after leading blanks, tabs and ';') set `key`?
bool line_sets_key(const std::string& line, const std::string& key) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ';')) ++i;
  if (line.compare(i, key.size(), key) != 0) return false;
  i += key.size();
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i < line.size() && line[i] == '=';
}

}  // namespace

const std::string& config_template() {
  static const std::string t = build_template();
  return t;
}

std::string config_path() {
  if (!g_path_override.empty()) return g_path_override;
  return platform::executable_dir() + "/vexhold.ini";
}

void config_use_path(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_load_mutex);
  g_path_override = path;
  g_values.clear();
  g_loaded = false;
}

std::string config_key(const char* env_name) {
  std::string s = env_name;
  if (s.rfind("VH_", 0) == 0) s.erase(0, 3);
  return lower(s);
}

const char* cfg_get(const char* env_name) {
  const char* env = std::getenv(env_name);
  if (env && *env) return env;
  ensure_loaded();
  auto it = g_values.find(config_key(env_name));
  if (it == g_values.end() || it->second.empty()) return nullptr;
  return it->second.c_str();
}

void cfg_set(const char* env_name, const std::string& raw_value) {
  ensure_loaded();
  // A line break in the value would split the line and could plant another option.
  std::string value;
  for (char c : raw_value)
    if (c != '\r' && c != '\n') value += c;
  std::string key = config_key(env_name);
  g_values[key] = value;

  const std::filesystem::path path = platform::host_path(config_path());
  std::string text;
  if (std::ifstream in{path, std::ios::binary}) {
    std::ostringstream ss;
    ss << in.rdbuf();
    text = ss.str();
  } else {
    text = config_template();
  }

  std::string entry = key + " = " + value;
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  // The line to rewrite is the one the loader takes the option from (the last that sets
  // it, in whatever case), so the new value is the one read back; without one, the first
  // line that names it, commented out or not, such as the template's.
  size_t target = lines.size();
  std::string line_key, line_value;
  for (size_t i = lines.size(); i-- > 0;)
    if (line_setting(lines[i], line_key, line_value) && line_key == key) {
      target = i;
      break;
    }
  for (size_t i = 0; target == lines.size() && i < lines.size(); ++i)
    if (line_sets_key(lines[i], key)) target = i;
  bool replaced = target < lines.size();
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (i == target) {
      size_t semi = line.find(';', line.find('='));
      if (semi != std::string::npos) {
        size_t pad = entry.size() < 24 ? 25 - entry.size() : 1;
        out += entry + std::string(pad, ' ') + line.substr(semi) + "\n";
      } else {
        out += entry + "\n";
      }
      continue;
    }
    out += line + "\n";
  }
  if (!replaced) out += entry + "\n";

  if (FILE* f = platform::open_host_file(path, "wb")) {
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
  }
}
