// The program's start and its ends.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Brings the system up in its fixed order and enters the game. Returns 0 if the game's
// start routine ever returns.
int program_main(int argc, char** argv);

// The system up to the game's own start, in program_main's order: the fault handlers,
// guest memory, the game folder and the application with its routines and imports, the
// resources, the display, the enhancements' hooks, the mixer and the timer. Also for a
// host that drives the game itself (benchmarks).
void bring_up_system();

// Start-up work of the layers above the runtime (the port's enhancements), which register
// it themselves with a static object, as handlers do, so that the runtime never names
// them. bring_up_system runs the steps once the display is up, in ascending `order`.
using StartupStep = void (*)();
struct StartupStepRegistration {
  StartupStepRegistration(int order, const char* name, StartupStep step);
};
#define VH_STARTUP_CONCAT2(a, b) a##b
#define VH_STARTUP_CONCAT(a, b) VH_STARTUP_CONCAT2(a, b)
//   VH_REGISTER_STARTUP_STEP(20, hires_init);
#define VH_REGISTER_STARTUP_STEP(order, fn) \
  static StartupStepRegistration VH_STARTUP_CONCAT(vh_startup_step_, __LINE__){order, #fn, fn}
// The names of the registered steps, in the order they run.
std::vector<std::string> startup_step_names();

// The game folder: VH_GAME_DIR, else "game" (holding "Vexhold") beside the executable or
// in one of its four nearest ancestors, else what the first-time setup imports.
const std::string& find_game_folder();
// Searches `start` and up to four ancestors for game/Vexhold; "" when none has one.
std::string search_game_folder(const std::string& start);

// The exit code ExitToShell ends the process with: 0 unless the game ended on a failure
// (its fatal error alert sets 1, so that scripts see the failure).
void set_shell_exit_code(int code);
int shell_exit_code();

// Reads the application's data fork, verifies it and loads it, or stops the program.
void load_application();

// The 60 Hz tick clock: host milliseconds * 60 / 1000.
uint64_t mac_ticks();
uint64_t mac_ticks_at(uint64_t ms);

// Writes the low-memory globals of the start.
void write_startup_low_memory();
