// The port's own options inside the game's dialogs and menus: patches applied to the
// bytes of item lists and menus as a resource file is opened, in memory only. The files on
// disk are never changed.
#pragma once
#include <cstdint>
#include <vector>

// Offered every 'DITL' of every resource file the game opens, before any of its
// resources is used. Item list 4001 holding the text "Hardware Acceleration" gains one
// enabled check box per port option ("Smooth Motion", then "Widescreen") after its last
// item, and its count word grows by 2 (a count word with its top bit set, no items, becomes
// 1: the two check boxes are then the only items). Any other list, one whose items do not
// fit in its bytes, or one whose count word has no room for two more, is left as it is.
void inject_dialog_options(int16_t id, std::vector<uint8_t>& bytes);
// The same for every 'MENU'. Menu 2001 with exactly four items and its closing 0 byte
// gains the items "Full Screen 1080p" and "Full Screen 1440p" before that byte, both
// enabled. Any other menu is left as it is.
void inject_screen_sizes(int16_t id, std::vector<uint8_t>& bytes);
