// Entry points of other subsystems that the runtime's start-up and poll routine call.
// Each is defined by the module that owns it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct GuestContext;
struct EventRecord;

// Translation, what belongs to the one build of the game the translation was made from:
// installs the program's routine table (or another program's) as the table the code map
// is built from.
void install_program_routine_table();
// Puts the game's start routine into the code map at the code address of the loaded
// application's main transition vector, unless a routine of the table starts there
// already, and not for another program. Call after build_code_map.
void place_start_routine();
// Places the routines the game reaches only through function pointers at the code addresses
// their transition vectors hold (game/data_section.h), not for another program. Call after
// build_code_map.
void place_program_vector_routines();
// SHA-1 (lower-case hex) of the application data fork the translation was made from.
const char* expected_application_digest();

// Storage: the game and user volumes over their host folders.
void vfs_init();
// Mac name of the game application ("Vexhold" unless VH_APP_NAME says otherwise).
std::string vfs_application_name();
// The same name in UTF-8, for messages.
std::string vfs_application_name_utf8();
// Host path of the application's data fork in the default directory of the default
// volume (name compared ignoring ASCII case); nullopt when there is none.
std::optional<std::string> vfs_find_application();

// First-time setup: imports the game beside the executable from the CD image named by
// `image_argument` (the first command-line argument, "" when none), else one found
// beside the executable or chosen by the user (paths in UTF-8). False when the user
// declined in the file chooser; true after a successful import. A failed import stops
// the program with a fatal error; with no image and no chooser to show, the program
// says on standard error how to give the image and ends with exit code 1.
bool setup_run(const std::string& exe_dir, const std::string& image_argument);

// Proves the data fork is the expected build and loads it into guest memory.
// Returns the error text, or nullopt on success.
std::optional<std::string> verify_application(const std::vector<uint8_t>& data);

// Resources: system resources and the application's resource fork.
void res_open_application();

// Presentation: the window, renderer and screen texture; the mixer; the event pump.
void init_display();
void snd_install_mixer();
// Pumps host events into the event queue; does nothing before the display is up.
void pump_host_events();
// The host mouse in guest screen pixels, as the event pump keeps it.
void mouse_position(int16_t& v, int16_t& h);
// Runs queued sound callbacks on the main thread; nothing when none are queued.
void snd_run_callbacks(GuestContext& ctx);

// Window Manager: the next activate or update event for the event mask, filled into
// `event` (a null event first); removed from its source when `remove`. False when none.
bool wm_next_window_event(uint16_t mask, EventRecord& event, bool remove);
