// Host paths on Windows: UTF-8 text inside the system, UTF-16 at every call into the
// system (the wide run-time and API entries only).
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "platform/host_path.h"
#include "platform/windows_text.h"

namespace platform {

std::filesystem::path host_path(std::string_view utf8) { return std::filesystem::path(widen_utf8(utf8)); }

std::string host_path_utf8(const std::filesystem::path& path) { return narrow_utf8(path.native()); }

std::FILE* open_host_file(const std::filesystem::path& path, const char* mode) {
  std::string m = mode;
  const bool exclusive = !m.empty() && m.back() == 'x';
  if (!exclusive) return _wfopen(path.c_str(), widen_utf8(m).c_str());
  // The run-time's fopen has no "x": create the file exclusively, then wrap it.
  m.pop_back();
  int flags = _O_CREAT | _O_EXCL | _O_BINARY;
  flags |= (m.find('+') != std::string::npos) ? _O_RDWR : _O_WRONLY;
  if (m[0] == 'a') flags |= _O_APPEND;
  int fd = -1;
  if (_wsopen_s(&fd, path.c_str(), flags, _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0 || fd < 0) return nullptr;
  std::FILE* f = _wfdopen(fd, widen_utf8(m).c_str());
  if (!f) _close(fd);
  return f;
}

std::string env_utf8(const char* name) {
  const wchar_t* v = _wgetenv(widen_utf8(name).c_str());
  return v ? narrow_utf8(v) : std::string();
}

std::filesystem::path env_path(const char* name) { return host_path(env_utf8(name)); }

std::vector<std::string> command_line_arguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!list) return args;
  for (int i = 1; i < count; ++i) args.push_back(narrow_utf8(list[i]));
  LocalFree(list);
  return args;
}

}  // namespace platform
