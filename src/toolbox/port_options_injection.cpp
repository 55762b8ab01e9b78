// Patches for the port options in the game's dialogs and menus.
//
// The check boxes of the graphics dialog and the full-screen sizes of its pop-up menu are
// added by the port options module of the dialog code, which is not in the build yet;
// until it lands these hooks leave every resource exactly as it was read.
#include "toolbox/port_options_injection.h"

void inject_dialog_options(int16_t, std::vector<uint8_t>&) {}

void inject_screen_sizes(int16_t, std::vector<uint8_t>&) {}
