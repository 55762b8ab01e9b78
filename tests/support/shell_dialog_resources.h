// The shell's small dialogs and tables as the synthetic application carries them: the quit
// confirmation ('DLOG' 129, hidden until placed), the level number dialog ('DLOG' 137,
// visible, its field item 3 and its text taking the number of levels as ^0), the main menu's button rectangles ('nrct' 129,
// a count then seven rectangles) and the about level ('aLeV' 128). Written from the
// resource formats alone; header-only like the settings dialogs' resources.
#pragma once
#include <cstdint>
#include <vector>

#include "support/dialog_resources.h"

namespace synthetic {

constexpr uint32_t kNrctType = 0x6E726374, kAboutLevelType = 0x614C6556;
constexpr int16_t kQuitDialogId = 129, kLevelDialogId = 137, kMenuButtonRectsId = 129, kAboutLevelId = 128;
constexpr int16_t kSyntheticAboutLevel = 3;
constexpr DitlRect kQuitBounds{120, 170, 220, 470}, kLevelBounds{120, 170, 250, 470};

// Button n of the main menu: a column of seven.
inline DitlRect menu_button_rect(int n) {
  int16_t top = int16_t(150 + 40 * n);
  return {top, 240, int16_t(top + 30), 400};
}

inline std::vector<ResourceEntry> shell_dialog_resources() {
  std::vector<ResourceEntry> out;
  auto add = [&](uint32_t type, int16_t id, std::vector<uint8_t> data) {
    ResourceEntry e;
    e.type = type;
    e.id = id;
    e.data = std::move(data);
    out.push_back(std::move(e));
  };
  DitlWriter quit;
  quit.item(kDitlButton, {70, 200, 90, 280}, "Quit")
      .item(kDitlButton, {70, 100, 90, 180}, "Cancel")
      .item(kDitlStatic, {10, 20, 60, 280}, "Quit the game without saving?");
  add(kDlogType, kQuitDialogId, dlog_bytes(kQuitBounds, kQuitDialogId));
  add(kDitlType, kQuitDialogId, quit.bytes());

  DitlWriter level;
  level.item(kDitlButton, {100, 200, 120, 280}, "OK")
      .item(kDitlButton, {100, 100, 120, 180}, "Cancel")
      .item(kDitlEdit, {60, 20, 76, 100}, "")
      .item(kDitlStatic, {10, 20, 50, 280}, "Start at which level (1 to ^0)?");
  // The level dialog is shown as soon as it is made: the game does not show it itself.
  std::vector<uint8_t> level_dlog = dlog_bytes(kLevelBounds, kLevelDialogId);
  level_dlog[10] = 1;
  add(kDlogType, kLevelDialogId, level_dlog);
  add(kDitlType, kLevelDialogId, level.bytes());

  std::vector<uint8_t> rects;
  put_be16(rects, 7);
  for (int n = 0; n < 7; ++n) {
    DitlRect r = menu_button_rect(n);
    for (int16_t v : {r.top, r.left, r.bottom, r.right}) put_be16(rects, uint16_t(v));
  }
  add(kNrctType, kMenuButtonRectsId, rects);
  std::vector<uint8_t> about;
  put_be16(about, uint16_t(kSyntheticAboutLevel));
  add(kAboutLevelType, kAboutLevelId, about);
  return out;
}

}  // namespace synthetic
