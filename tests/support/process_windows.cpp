// Child processes of the tests on Windows: CreateProcessW with a command line quoted as
// the run-time splits it, and standard error read through a pipe, line by line.
#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/windows_text.h"
#include "support/process.h"

namespace {

// One argument quoted so that CommandLineToArgvW gives it back unchanged.
std::wstring quote_argument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
    else out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

}  // namespace

std::string this_program_path() {
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
  path.resize(n < path.size() ? n : 0);
  return platform::narrow_utf8(path);
}

unsigned long start_child_retrying_lost_starts(const std::string& program,
                                               const std::function<unsigned long()>& start) {
  constexpr int kAttempts = 3;
  unsigned long error = 0;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    error = start();
    if (error != ERROR_INTERNAL_ERROR || attempt == kAttempts) break;
    std::fprintf(stderr,
                 "cannot start %s: Windows error %lu (the new process ended while starting; attempt %d of %d); "
                 "trying again\n",
                 program.c_str(), error, attempt, kAttempts);
  }
  return error;
}

StreamedOutcome run_process_lines_until(const std::string& program, const std::vector<std::string>& args,
                                        const std::vector<std::string>& env, HangRule rule,
                                        const std::function<bool(const std::string&)>& on_line,
                                        const std::function<void()>& on_started,
                                        const std::function<void(long long)>& on_clock) {
  StreamedOutcome out;
  rule = with_run_end(rule, env);
  std::wstring command = quote_argument(platform::widen_utf8(program));
  for (const std::string& a : args) command += L" " + quote_argument(platform::widen_utf8(a));
  std::wstring block;
  for (const std::string& e : env) {
    block += platform::widen_utf8(e);
    block += L'\0';
  }
  block += L'\0';

  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &sa, 0)) return out;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul_in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  HANDLE nul_out = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nul_in;
  si.hStdOutput = nul_out;
  si.hStdError = write_end;
  PROCESS_INFORMATION pi{};
  const std::wstring application = platform::widen_utf8(program);
  const unsigned long start_error = start_child_retrying_lost_starts(program, [&]() -> unsigned long {
    if (CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       block.data(), nullptr, &si, &pi))
      return 0;
    return GetLastError();
  });
  CloseHandle(write_end);
  CloseHandle(nul_in);
  CloseHandle(nul_out);
  if (start_error != 0) {
    // The caller says only that the program did not start; the system's reason goes beside it.
    std::fprintf(stderr, "cannot start %s: Windows error %lu\n", program.c_str(), start_error);
    CloseHandle(read_end);
    return out;
  }
  out.started = true;
  if (on_started) on_started();

  // A watchdog ends the program when it hangs by its rule. Once the program has ended (by
  // itself, as hung or as asked), the reading takes what the pipe still holds and stops,
  // without waiting for the pipe's end: a process started on the program's behalf may hold
  // the pipe's other end for ever (the desktop's process that wine starts when a program needs
  // one and none runs, which lives on). The watchdog wakes the reading from a read that waits.
  HangWatch watch(rule);
  std::mutex watch_lock;  // the watch is fed by the reading and asked by the watchdog
  std::atomic<bool> killed{false}, ended{false};
  std::string hang;  // written by the watchdog before `killed`, read after it has ended
  HANDLE reader = nullptr;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &reader, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  // Where the reading is: the watchdog wakes it only from a read of the pipe, never from
  // what a caller's `on_line` does.
  enum class Reading { between_reads, in_a_read, stopped };
  std::mutex reading_lock;
  Reading reading = Reading::between_reads;
  std::thread watchdog([&] {
    while (WaitForSingleObject(pi.hProcess, 1000) == WAIT_TIMEOUT) {
      if (killed) continue;
      FILETIME created, exited, kernel, user;
      double processor = 0;
      if (GetProcessTimes(pi.hProcess, &created, &exited, &kernel, &user)) {
        const auto ticks = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
        processor = double(ticks(kernel) + ticks(user)) / 1e7;
      }
      std::string why;
      {
        std::lock_guard<std::mutex> lock(watch_lock);
        why = watch.hung(processor);
      }
      if (!why.empty()) {
        hang = why;
        killed = true;
        TerminateProcess(pi.hProcess, 1);
      }
    }
    ended = true;
    // Again until the reading has stopped: it may be about to start a read when first woken.
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(reading_lock);
        if (reading == Reading::stopped) break;
        if (reading == Reading::in_a_read && reader) CancelSynchronousIo(reader);
      }
      Sleep(10);
    }
  });
  std::string pending;
  char buf[65536];
  DWORD n = 0;
  auto take = [&](const std::string& line) {
    {
      std::lock_guard<std::mutex> lock(watch_lock);
      if (take_clock_line(watch, line, on_clock)) return;
    }
    if (on_line(line) && !killed && !out.stopped) {
      out.stopped = true;
      TerminateProcess(pi.hProcess, 1);
    }
  };
  auto take_lines = [&] {
    pending.append(buf, n);
    size_t start = 0, nl;
    while ((nl = pending.find('\n', start)) != std::string::npos) {
      take(pending.substr(start, nl - start));
      start = nl + 1;
    }
    pending.erase(0, start);
  };
  auto now_reading = [&](Reading r) {
    std::lock_guard<std::mutex> lock(reading_lock);
    reading = r;
  };
  while (!ended) {
    now_reading(Reading::in_a_read);
    const bool read = ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n > 0;
    now_reading(Reading::between_reads);
    if (!read) break;
    take_lines();
  }
  now_reading(Reading::stopped);
  // What the program wrote before it ended is in the pipe.
  DWORD held = 0;
  while (ended && PeekNamedPipe(read_end, nullptr, 0, nullptr, &held, nullptr) && held > 0 &&
         ReadFile(read_end, buf, std::min<DWORD>(held, sizeof buf), &n, nullptr) && n > 0)
    take_lines();
  if (!pending.empty()) take(pending);
  // The watchdog still runs: a program that closed its standard error and hangs is ended.
  WaitForSingleObject(pi.hProcess, INFINITE);
  watchdog.join();
  if (reader) CloseHandle(reader);
  out.killed = killed;
  out.hang = hang;
  out.virtual_seconds = watch.virtual_seconds();
  DWORD code = 0;
  if (!out.killed && !out.stopped && GetExitCodeProcess(pi.hProcess, &code)) out.exit_code = int(code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  CloseHandle(read_end);
  return out;
}

ProcessOutcome run_process(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, HangRule rule) {
  ProcessOutcome out;
  StreamedOutcome run = run_process_lines(program, args, env, rule,
                                          [&](const std::string& line) { out.stderr_text += line + "\n"; });
  out.exit_code = run.exit_code;
  out.hang = run.hang;
  return out;
}

std::vector<std::string> passed_environment() {
  std::vector<std::string> env;
  // What a Windows process needs of its environment to start at all, and what wine
  // needs to reach its display.
  for (const char* pass : {"PATH", "SystemRoot", "windir", "SystemDrive", "TEMP", "TMP", "USERPROFILE", "APPDATA",
                           "LOCALAPPDATA", "ProgramData", "ComSpec", "WINEPREFIX", "WINEDEBUG", "DISPLAY",
                           "WINEDLLOVERRIDES", "HOME", "VH_TEST_ENTERED_DIR"})
    if (const char* v = std::getenv(pass)) env.push_back(std::string(pass) + "=" + v);
  return env;
}

std::vector<std::string> program_base_environment() {
  std::vector<std::string> env = {"VH_RUN_SECONDS=1", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  for (const std::string& e : passed_environment()) env.push_back(e);
  return env;
}

#endif  // _WIN32
