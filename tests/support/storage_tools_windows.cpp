// The peer tools of the storage tests on Windows. They are Linux programs: under wine
// the test process starts them through wine's Unix spawn, with Windows paths among their
// arguments turned into the Unix paths of the same files. Outside wine there are none.
#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>

#include <fstream>
#include <sstream>

#include "platform/windows_text.h"
#include "support/storage_fixtures.h"

namespace fs = std::filesystem;

namespace {

using UnixSpawn = LONG(CDECL*)(char* const argv[], int wait);
using UnixFileName = char*(CDECL*)(const wchar_t* dos_path);

UnixSpawn unix_spawn() {
  static const UnixSpawn fn =
      reinterpret_cast<UnixSpawn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll"), "__wine_unix_spawnvp")));
  return fn;
}

std::string unix_path(const fs::path& p) {
  static const UnixFileName fn = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
  if (!fn) return {};
  char* u = fn(fs::absolute(p).c_str());
  if (!u) return {};
  std::string out = u;
  HeapFree(GetProcessHeap(), 0, u);
  return out;
}

bool absolute_windows_path(const std::string& a) {
  return a.size() >= 3 && a[1] == ':' && (a[2] == '\\' || a[2] == '/') &&
         ((a[0] >= 'A' && a[0] <= 'Z') || (a[0] >= 'a' && a[0] <= 'z'));
}

}  // namespace

bool tool_available(const std::string& name) {
  if (!unix_spawn()) return false;
  for (const char* dir : {"Z:\\usr\\bin\\", "Z:\\bin\\", "Z:\\usr\\sbin\\", "Z:\\sbin\\", "Z:\\usr\\local\\bin\\"}) {
    std::error_code ec;
    if (fs::is_regular_file(fs::path(platform::widen_utf8(dir + name)), ec)) return true;
  }
  return false;
}

int run_tool(const std::vector<std::string>& argv, const fs::path& home, std::string* output, const HangRule& bound) {
  UnixSpawn spawn = unix_spawn();
  const std::string unix_home = unix_path(home);
  if (!spawn || unix_home.empty() || argv.empty()) return -1;
  // A bounded tool runs under timeout(1), which ends it at the bound on the wall clock,
  // with a processor-time limit (ulimit) where the rule has one; wine's spawn gives no
  // process to watch from here. Their ends are told by the status: 137 (SIGKILL) and 152
  // (SIGXCPU).
  std::string limits, why_wall, why_processor;
  if (hang_bound(bound)) {
    const bool processor = bound.kind == HangRule::Kind::processor_time;
    const long long wall = processor ? bound.blocked.count() : bound.seconds.count();
    if (processor && bound.seconds.count() > 0) {
      limits += "ulimit -t " + std::to_string(bound.seconds.count()) + " && ";
      why_processor = "it spent " + std::to_string(bound.seconds.count()) + " s of processor time";
    }
    limits += "timeout -s KILL " + std::to_string(wall) + " ";
    why_wall = processor ? "still there after " + std::to_string(wall) +
                               " s of wall time, the bound of a blocked child"
                         : "still running after " + std::to_string(wall) + " s";
  }
  // sh runs the tool in `home` with HOME set there, and leaves its output and status in
  // files, since the spawned program shares none of this process's handles.
  std::vector<std::string> args = {
      "/bin/sh", "-c",
      "cd \"$0\" && export HOME=\"$0\" PATH=\"$PATH:/sbin:/usr/sbin\" && " + limits +
          "\"$@\" >\"$0/.tool-output\" 2>&1; echo $? >\"$0/.tool-status\"",
      unix_home};
  for (const std::string& a : argv) args.push_back(absolute_windows_path(a) ? unix_path(platform::widen_utf8(a)) : a);
  std::vector<char*> list;
  for (std::string& a : args) list.push_back(a.data());
  list.push_back(nullptr);
  const fs::path status_file = home / ".tool-status", output_file = home / ".tool-output";
  std::error_code ec;
  fs::remove(status_file, ec);
  if (spawn(list.data(), 1) != 0) return -1;
  std::ifstream status_in(status_file);
  int status = -1;
  if (!(status_in >> status)) status = -1;
  status_in.close();
  std::ifstream out_in(output_file, std::ios::binary);
  std::ostringstream text;
  text << out_in.rdbuf();
  out_in.close();
  fs::remove(status_file, ec);
  fs::remove(output_file, ec);
  const std::string why = status == 137 ? why_wall : status == 152 ? why_processor : "";
  if (!why.empty()) {
    if (output) *output = why + ": the tool " + argv[0] + " was ended as hung\n" + text.str();
    return kToolEndedAsHung;
  }
  if (output) *output = text.str();
  return status;
}

void sparse_file(const fs::path& path, uint64_t size) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    throw fs::filesystem_error("cannot create", path, std::error_code(int(GetLastError()), std::system_category()));
  DWORD returned = 0;
  LARGE_INTEGER end;
  end.QuadPart = LONGLONG(size);
  const bool made = DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr) &&
                    SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  const DWORD error = made ? 0 : GetLastError();
  CloseHandle(file);
  if (!made) throw fs::filesystem_error("cannot make sparse", path, std::error_code(int(error), std::system_category()));
}

#endif  // _WIN32
