// The shell's small dialogs and look-ups: the confirmation before quitting a game without
// saving, the dialog in which the player types the level to start at, and the about level,
// the difficulty level and the main menu's button rectangles.
#include "game/shell/movies.h"

#include "game/files/preferences.h"

namespace game {
namespace {
constexpr int16_t kConfirmItem = 1, kCancelItem = 2;
constexpr int16_t kSelectAllText = 32767;
constexpr uint32_t kNrctFirstRect = 2, kRectSize = 8;
}  // namespace
}  // namespace game

// quit_without_saving() -> Boolean: true when the player confirms.
VH_ROUTINE(quit_without_saving) {
  Frame<16> frame(self);
  uint32_t where = frame.local(0), port = frame.local(4), device = frame.local(8), item = frame.local(12);
  uint32_t dialog = self.call(myGetNewDialog, kQuitDialog, uint32_t(0), uint32_t(0xFFFFFFFF), uint32_t(0));
  store<int16_t>(where, quit_dialog_location_v.get());
  store<int16_t>(where + 2, quit_dialog_location_h.get());
  self.call_import(Import::GetGWorld, port, device);
  self.call_import(Import::SetPort, screen_window.get());
  self.call_import(Import::LocalToGlobal, where);
  self.call_import(Import::SetGWorld, load<uint32_t>(port), load<uint32_t>(device));
  self.call_import(Import::MoveWindow, dialog, load<int16_t>(where + 2), load<int16_t>(where), false);
  self.call_import(Import::ShowWindow, dialog);
  uint32_t filter = self.call(get_general_filter_upp);
  self.call_import(Import::ModalDialog, filter, item);
  self.call(MyDisposeDialog, dialog, kQuitDialog);
  ctx.r[3] = load<int16_t>(item) == kConfirmItem ? 1 : 0;
}

// get_level_number_from_user() -> the chosen level's place among the levels offered (0 for
// the first), or -1 when cancelled.
VH_ROUTINE(get_level_number_from_user) {
  Frame<entry_point::kSize + 6> frame(self);
  uint32_t entry = frame.local(0), index = frame.local(entry_point::kSize), item = index + 2;
  store<int16_t>(index, 0);
  int32_t count = 0;
  while (u8(self.call(get_indexed_entry_point, entry, index, uint16_t(kEntryPointAnyGame))) != 0) {
    ++count;
    self.poll();
  }
  uint32_t dialog = self.call(myGetNewDialog, kLevelDialog, uint32_t(0), uint32_t(0xFFFFFFFF), uint32_t(0));
  self.call(psprintf, temporary_string.address(), level_count_format.address, count);
  self.call_import(Import::ParamText, temporary_string.address(), level_dialog_filler.address,
                   level_dialog_filler.address, level_dialog_filler.address);
  self.call_import(Import::SelectDialogItemText, dialog, kLevelNumberItem, int16_t(0), kSelectAllText);
  int32_t answer = -1;
  for (;;) {
    int16_t hit = 0;
    do {
      uint32_t filter = self.call(get_general_filter_upp);
      self.call_import(Import::ModalDialog, filter, item);
      hit = load<int16_t>(item);
      self.poll();
    } while (hit != kConfirmItem && hit != kCancelItem);
    // The whole number is compared: 65,537 is no level.
    int32_t value = int32_t(self.call(extract_number_from_text_item, dialog, kLevelNumberItem));
    if (hit == kCancelItem) {
      answer = -1;
      break;
    }
    if (value >= 1 && value <= count) {
      answer = value - 1;
      break;
    }
    self.call_import(Import::SelectDialogItemText, dialog, kLevelNumberItem, int16_t(0), kSelectAllText);
    self.call_import(Import::SysBeep, int16_t(-1));
    self.poll();
  }
  self.call(MyDisposeDialog, dialog, kLevelDialog);
  ctx.r[3] = uint32_t(int32_t(int16_t(answer)));
}

// GetAboutLevelNumber() -> the level number of 'aLeV' 128, or -1 without it.
VH_ROUTINE(GetAboutLevelNumber) {
  uint32_t h = self.call_import(Import::GetResource, four_cc("aLeV"), kAboutLevelResource);
  ctx.r[3] = h == 0 ? uint32_t(-1) : uint32_t(int32_t(load<int16_t>(load<uint32_t>(h))));
}

// get_difficulty_level() -> the difficulty level of the player preferences.
VH_ROUTINE(get_difficulty_level) {
  Ref<player_preferences_data> prefs{player_preferences.get()};
  ctx.r[3] = uint32_t(int32_t(prefs.get(player_preferences_data::difficulty_level)));
}

// GetMenuButtonRect(button, rect): the button's rectangle from 'nrct' 129; an empty one
// when the resource is missing or holds no rectangle of that index.
VH_ROUTINE(GetMenuButtonRect) {
  int16_t button = int16_t(s16(ctx.r[3]));
  Ref<rect_data> rect{ctx.r[4]};
  uint32_t h = self.call_import(Import::GetResource, four_cc("nrct"), kMenuButtonRects);
  uint32_t size = h == 0 ? 0 : self.call_import(Import::GetHandleSize, h);
  if (h == 0 || button < 0 || kNrctFirstRect + kRectSize * uint32_t(button + 1) > size) {
    for (uint32_t i = 0; i < kRectSize; ++i) store<uint8_t>(rect.address + i, 0);
    return;
  }
  uint32_t from = load<uint32_t>(h) + kNrctFirstRect + kRectSize * uint32_t(button);
  for (uint32_t i = 0; i < kRectSize; ++i) store<uint8_t>(rect.address + i, load<uint8_t>(from + i));
}
