// The setup's run: choosing the image, the worker thread, and the progress shown while
// it imports.
#include "storage/setup.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "platform/file_chooser.h"
#include "platform/host_path.h"
#include "platform/platform.h"
#include "platform/setup_window.h"
#include "runtime/fatal.h"
#include "runtime/log.h"
#include "runtime/services.h"
#include "storage/cd_image.h"
#include "translation/program.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kImageExtensions[] = {".cue", ".iso", ".toast", ".img", ".bin"};
constexpr uint32_t kRepaintMs = 100;

bool regular_file(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

fs::path image_beside(const fs::path& folder) {
  for (const char* extension : kImageExtensions) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code type_ec;
      if (it->is_regular_file(type_ec) && lower(it->path().extension().string()) == extension) return it->path();
    }
  }
  return {};
}

fs::path image_from_chooser() {
  const std::vector<platform::FileChooserFilter> filters = {
      {"Vexhold CD image (*.cue;*.iso;*.toast;*.img;*.bin)", {"*.cue", "*.iso", "*.toast", "*.img", "*.bin"}},
      {"All files", {"*"}},
  };
  return platform::host_path(platform::choose_existing_file("Vexhold: choose your Vexhold CD image", filters));
}

// Interactive choices need someone at a desktop; a timed run has no one to answer.
bool someone_to_ask() { return platform::desktop_display_available() && !std::getenv("VH_RUN_SECONDS"); }

struct StatusLine {
  std::string text;
  int32_t progress = -1;
};

StatusLine current_status() {
  StatusLine s;
  std::lock_guard<std::mutex> lock(setup_status_mutex);
  s.text = setup_status_text;
  s.progress = setup_progress.load();
  return s;
}

// Without a window the progress goes to standard error, one line whenever it changed.
void print_status(const StatusLine& now, StatusLine& shown) {
  if (now.text == shown.text && now.progress / 10 == shown.progress / 10) return;
  if (now.text.empty() && now.progress <= 0) return;
  std::fprintf(stderr, "setup: %3d%% %s\n", now.progress / 10, now.text.c_str());
  std::fflush(stderr);
  shown = now;
}

}  // namespace

fs::path setup_choose_image(const fs::path& program_folder, const std::string& argument, bool offer_chooser) {
  if (!argument.empty() && regular_file(platform::host_path(argument))) return platform::host_path(argument);
  fs::path beside = image_beside(program_folder);
  if (!beside.empty()) return beside;
  if (!offer_chooser) return {};
  fs::path chosen = image_from_chooser();
  return regular_file(chosen) ? chosen : fs::path();
}

SetupOutcome setup_perform(const fs::path& program_folder, const std::string& argument,
                           const std::string& expected_digest) {
  SetupOutcome outcome;
  const bool can_ask = someone_to_ask() && platform::file_chooser_available();
  outcome.image = setup_choose_image(program_folder, argument, can_ask);
  if (outcome.image.empty()) {
    outcome.chooser_shown = can_ask;
    return outcome;
  }
  outcome.chosen = true;
  log_print(LOG_UNIMPL, "setup: importing %s\n", platform::host_path_utf8(outcome.image).c_str());

  setup_set_status("", 0);
  platform::SetupWindow* window =
      platform::desktop_display_available() ? platform::setup_window_open("Vexhold: first-time setup") : nullptr;
  std::string result;
  // Set once by the worker when the import has returned. Without a window the progress
  // waits for it in real time, not on the program's clock: the import's time is the
  // disc's and the machine's, and a clock that tests drive must not count it.
  std::mutex done_mutex;
  std::condition_variable done_changed;
  bool done = false;
  std::thread worker([&] {
    // Nothing may end the worker but its return: what the import could not deal with is
    // told as the reason the setup failed.
    std::string imported;
    try {
      imported = setup_import(outcome.image, program_folder, expected_digest);
    } catch (const std::bad_alloc&) {
      imported = "there is not enough memory to read this image";
    } catch (const std::exception& e) {
      imported = std::string("the import stopped: ") + e.what();
    } catch (...) {
      imported = "the import stopped for an unknown reason";
    }
    std::lock_guard<std::mutex> lock(done_mutex);
    result = std::move(imported);
    done = true;
    done_changed.notify_all();
  });
  StatusLine shown;
  for (;;) {
    if (window) {
      platform::setup_window_wait(window, kRepaintMs);
    } else {
      std::unique_lock<std::mutex> lock(done_mutex);
      done_changed.wait_for(lock, std::chrono::milliseconds(kRepaintMs), [&] { return done; });
    }
    if (std::lock_guard<std::mutex> lock(done_mutex); done) break;
    const StatusLine now = current_status();
    if (window) platform::setup_window_show(window, now.text, now.progress);
    else print_status(now, shown);
  }
  platform::setup_window_close(window);
  worker.join();
  if (!window && result.empty()) print_status(current_status(), shown);
  outcome.error = result;
  return outcome;
}

namespace {

#ifdef _WIN32
constexpr const char* kStartExample = "vexhold.exe D:\\Images\\Vexhold.cue";
#else
constexpr const char* kStartExample = "vexhold /path/to/Vexhold.cue";
#endif

// What is wrong with a first argument that names no image file, or null when it names one
// (or none was given).
const char* argument_fault(const std::string& argument) {
  if (argument.empty()) return nullptr;
  std::error_code ec;
  const fs::file_status status = fs::status(platform::host_path(argument), ec);
  if (fs::is_regular_file(status)) return nullptr;
  if (fs::is_directory(status)) return "it is a folder, not a CD image file";
  if (!fs::exists(status)) return "there is no such file";
  return "it is not a regular file";
}

void explain_how_to_start(const fs::path& program_folder, const std::string& argument) {
  const std::string folder = platform::host_path_utf8(program_folder);
  const std::string game = platform::host_path_utf8(program_folder / "game");
  // An image that was named but is not there is the first thing to tell: the rest would
  // read as if no image had been given at all.
  if (const char* fault = argument_fault(argument))
    std::fprintf(stderr, "Vexhold cannot use the CD image %s: %s.\n", argument.c_str(), fault);
  else
    std::fputs("Vexhold needs your Vexhold CD image to set itself up, and no file chooser can be shown here.\n", stderr);
  std::fprintf(stderr,
               "Start it with the image's path as its first argument, for example:\n"
               "  %s\n"
               "(a .cue, .iso, .toast, .img or .bin image), or put the image in %s.\n"
               "The game will be imported into %s.\n",
               kStartExample, folder.c_str(), game.c_str());
  std::fflush(stderr);
}

}  // namespace

bool setup_run(const std::string& exe_dir, const std::string& image_argument) {
  const fs::path program_folder = platform::host_path(exe_dir);
  const SetupOutcome outcome = setup_perform(program_folder, image_argument, expected_application_digest());
  if (!outcome.chosen) {
    // Declining in a chooser that was shown ends quietly; with no way to ask at all, the
    // user is told how to give the image.
    if (outcome.chooser_shown) return false;
    explain_how_to_start(program_folder, image_argument);
    platform::exit_process(1);
  }
  // A failed import is the user's image, not a fault of the program: no crash report.
  if (!outcome.error.empty())
    fatal_input_error("Could not set up Vexhold from %s:\n\n%s", platform::host_path_utf8(outcome.image).c_str(),
                outcome.error.c_str());
  return true;
}
