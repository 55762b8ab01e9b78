// Host paths and files. Inside the system a host path held as text is UTF-8 on every
// host; these turn it into the host's own path form (UTF-16 on Windows, so that every
// name reaches the file system whole, never through a narrow code page) and back, and
// open files by such paths. Plain functions; no operating-system types leak out.
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The host path of UTF-8 text.
std::filesystem::path host_path(std::string_view utf8);
// UTF-8 text of a host path.
std::string host_path_utf8(const std::filesystem::path& path);

// Opens a file as std::fopen does, by host path. `mode` is one of fopen's modes and may
// end in "x" (create only when it does not exist yet) on every host.
std::FILE* open_host_file(const std::filesystem::path& path, const char* mode);

// The value of an environment variable as UTF-8; empty when it is unset or empty.
std::string env_utf8(const char* name);
// An environment variable holding a path; empty when it is unset or empty.
std::filesystem::path env_path(const char* name);

// The process's command-line arguments after the program name, in UTF-8, split as the
// host splits a command line (on Windows from the process's own UTF-16 command line;
// elsewhere `argv` as given).
std::vector<std::string> command_line_arguments(int argc, char** argv);

}  // namespace platform
