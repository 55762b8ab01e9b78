/*
 * Paths on POSIX hosts are already byte strings, so text passes through in both directions without
 * conversion and files open through plain fopen.
 */
#include <cstdlib>

#include "platform/host_path.h"

namespace platform {

std::filesystem::path host_path(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }

std::string host_path_utf8(const std::filesystem::path& path) { return path.string(); }

std::FILE* open_host_file(const std::filesystem::path& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::string env_utf8(const char* name) {
  const char* v = std::getenv(name);
  // getenv gives null for an unset variable, and a std::string must not be built from null.
  return v ? std::string(v) : std::string();
}

std::filesystem::path env_path(const char* name) { return host_path(env_utf8(name)); }

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(argv[i] ? argv[i] : "");
  return args;
}

}  // namespace platform
