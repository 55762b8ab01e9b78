// The port's own options inside the game's dialogs and menus: patches applied to the
// bytes of item lists and menus as a resource file is opened, in memory only.
#pragma once
#include <cstdint>
#include <vector>

// Offered every 'DITL' of every resource file the game opens, before any of its
// resources is used; may change `bytes` in place.
void inject_dialog_options(int16_t id, std::vector<uint8_t>& bytes);
// The same for every 'MENU'.
void inject_screen_sizes(int16_t id, std::vector<uint8_t>& bytes);
