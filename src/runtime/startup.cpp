/*
 * Takes the process from its command line to the game's first routine. program_main keeps the
 * first argument for the setup, then bring_up_system finds the game folder, loads the application,
 * binds its routines and imports, and starts display, sound and timer before control passes to
 * guest code. Other layers add work through static registrations, kept in a sorted list that is
 * walked once the display is up. The game folder is looked up once and remembered.
 */
#include "runtime/startup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <vector>

#include "platform/host_path.h"
#include "platform/platform.h"
#include "runtime/entered_routines.h"
#include "runtime/fatal.h"
#include "runtime/log.h"
#include "runtime/registry.h"
#include "runtime/services.h"
#include "runtime/timer.h"
#include "runtime/translated.h"

namespace fs = std::filesystem;

namespace {
std::string g_game_folder;
bool g_game_folder_known = false;
std::string g_image_argument;  // the first command-line argument: a CD image for the setup

bool has_game_folder(const fs::path& dir) {
  // With an error_code, a path that is missing or cannot be examined counts as no folder instead
  // of throwing.
  std::error_code ec;
  return fs::is_directory(dir / "game" / "Vexhold", ec);
}

int g_shell_exit_code = 0;

struct RegisteredStep {
  int order;
  const char* name;
  StartupStep step;
};
// Created on first use, whatever the order of static initialisation; kept sorted by order
// (steps of equal order in the order they registered).
std::vector<RegisteredStep>& startup_steps() {
  static std::vector<RegisteredStep> steps;
  return steps;
}

void exit_to_shell(GuestContext&) {
  log_print(LOG_START, "ExitToShell\n");
  std::fflush(stderr);
  save_entered_routines();
  platform::exit_process(g_shell_exit_code);
}
VH_REGISTER_HANDLER("ExitToShell", exit_to_shell);
}  // namespace

StartupStepRegistration::StartupStepRegistration(int order, const char* name, StartupStep step) {
  std::vector<RegisteredStep>& steps = startup_steps();
  // upper_bound lands behind steps of the same order, which preserves registration order: with 10,
  // 20 and 20 present, a new 20 goes last and a new 10 goes second.
  auto at = std::upper_bound(steps.begin(), steps.end(), order,
                             [](int o, const RegisteredStep& s) { return o < s.order; });
  steps.insert(at, RegisteredStep{order, name, step});
}

std::vector<std::string> startup_step_names() {
  std::vector<std::string> names;
  for (const RegisteredStep& s : startup_steps()) names.emplace_back(s.name);
  return names;
}

void set_shell_exit_code(int code) { g_shell_exit_code = code; }
int shell_exit_code() { return g_shell_exit_code; }

std::string search_game_folder(const std::string& start) {
  fs::path dir = platform::host_path(start);
  for (int i = 0; i < 5; ++i) {
    if (has_game_folder(dir)) return platform::host_path_utf8(dir / "game");
    fs::path parent = dir.parent_path();
    // At a file system root the parent is the path itself, so the climb ends there even if fewer
    // than five directories were tried.
    if (parent.empty() || parent == dir) break;
    dir = parent;
  }
  return {};
}

const std::string& find_game_folder() {
  if (g_game_folder_known) return g_game_folder;
  const std::string env = platform::env_utf8("VH_GAME_DIR");
  // The variable wins over the search and is taken as given, without looking for Vexhold inside
  // it.
  if (!env.empty()) {
    g_game_folder = env;
  } else {
    std::string exe_dir = platform::executable_dir();
    g_game_folder = search_game_folder(exe_dir);
    if (g_game_folder.empty()) {
      // False means the user declined, which ends the process with code 0. After an import the
      // folder lies beside the executable, so no second search is needed.
      if (!setup_run(exe_dir, g_image_argument)) platform::exit_process(0);
      g_game_folder = platform::host_path_utf8(platform::host_path(exe_dir) / "game");
    }
  }
  g_game_folder_known = true;
  return g_game_folder;
}

void load_application() {
  std::optional<std::string> path = vfs_find_application();
  if (!path) {
    fatal_error("The game files were not found in %s (the application \"%s\" is missing).",
                find_game_folder().c_str(), vfs_application_name_utf8().c_str());
  }
  std::vector<uint8_t> data;
  {
    const fs::path host = platform::host_path(*path);
    std::ifstream in(host, std::ios::binary);
    if (in) {
      std::error_code ec;
      uint64_t size = fs::file_size(host, ec);
      if (!ec) {
        data.resize(size);
        in.read(reinterpret_cast<char*>(data.data()), std::streamsize(size));
        // A short read is dropped whole, so it ends in the same fatal error as a file that is
        // empty or could not be opened.
        if (uint64_t(in.gcount()) < size) data.clear();
      }
    }
  }
  if (data.empty()) fatal_error("cannot read %s", path->c_str());
  if (std::optional<std::string> err = verify_application(data))
    fatal_error("%s: %s", path->c_str(), err->c_str());
}

// Multiplying before dividing keeps the fraction: 16 ms is still tick 0, 17 ms is tick 1 and 1000
// ms is tick 60.
uint64_t mac_ticks_at(uint64_t ms) { return ms * 60 / 1000; }
uint64_t mac_ticks() { return mac_ticks_at(platform::tick_ms()); }

void write_startup_low_memory() {
  guest_write16(0x0BAA, 20);      // MBarHeight
  guest_write32(0x020C, 0);       // Time
  guest_write16(0x0220, 0);       // MemErr
  guest_write8(0x0210, 0);
  guest_write16(0x028E, 0x3FFF);  // ROM85
}

void bring_up_system() {
  install_fatal_exception_handler();
  reserve_guest_memory();
  log_print(LOG_START, "game data: %s\n", find_game_folder().c_str());
  vfs_init();
  load_application();
  // The code map is built from this table, and the two placements after it add to the finished
  // map, so these four calls must keep their order.
  install_program_routine_table();
  build_code_map();
  place_start_routine();
  place_program_vector_routines();
  bind_imports();
  write_startup_low_memory();
  res_open_application();
  init_display();
  for (const RegisteredStep& s : startup_steps()) s.step();
  snd_install_mixer();
  start_timer_thread();
}

int program_main(int argc, char** argv) {
  const std::vector<std::string> args = platform::command_line_arguments(argc, argv);
  if (!args.empty()) g_image_argument = args[0];
  log_init();
  bring_up_system();

  main_context = GuestContext{};
  main_context.r[1] = kInitialStackPointer;
  crash_context = &main_context;
  // The main transition vector holds the code address in its first word and the TOC address in its
  // second; r2 must carry the latter before the start routine runs.
  main_context.r[2] = guest_read32(kMainVectorAddress + 4);
  dispatch_indirect(main_context, guest_read32(kMainVectorAddress));
  log_print(LOG_START, "__start returned\n");
  return 0;
}
