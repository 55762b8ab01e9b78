/*
 * Keeps the state of two check boxes and two added pop-up sizes that edit settings held elsewhere
 * and reached through function pointers. Binding ties a row to a dialog item; a choice then waits
 * in the row, or in g_pending_hires_lines for the pop-up, and reaches its setter only when the
 * modal session ends with item 1. That end has to be reported before the disposal, which drops
 * whatever is still pending.
 */
#include "toolbox/dialog_port_options.h"

namespace {

// Created on first use: the settings may be given during static initialisation.
PortSettings& settings() {
  static PortSettings s;
  return s;
}
bool smooth_motion_on() { return settings().smooth_motion && settings().smooth_motion(); }
void set_smooth_motion(bool on) {
  if (settings().set_smooth_motion) settings().set_smooth_motion(on);
}
bool widescreen_on() { return settings().widescreen && settings().widescreen(); }
void set_widescreen(bool on) {
  if (settings().set_widescreen) settings().set_widescreen(on);
}
int32_t tall_view_lines() { return settings().hires_lines ? settings().hires_lines() : 0; }
void set_tall_view_lines(int32_t lines) {
  if (settings().set_hires_lines) settings().set_hires_lines(lines);
}

const PortOption kInitialRows[kPortOptionCount] = {
    {"Smooth Motion", {206, 172, 224, 312}, smooth_motion_on, set_smooth_motion},
    {"Widescreen", {178, 205, 196, 310}, widescreen_on, set_widescreen},
};

// Working copies that binding changes; kInitialRows stays untouched so that the reset can restore
// from it.
PortOption g_rows[kPortOptionCount] = {kInitialRows[0], kInitialRows[1]};
uint32_t g_screen_size_dialog = 0;
// -1 means no choice. 0 is a real choice, the hires view off, which is why the tests below use >=
// 0.
int32_t g_pending_hires_lines = -1;

void unbind(PortOption& row) {
  row.dialog = 0;
  row.item = 0;
  row.pending = -1;
}

}  // namespace

const ScreenSizeItem kScreenSizeItems[kScreenSizeItemCount] = {
    {"Full Screen 1080p", 1080},
    {"Full Screen 1440p", 1440},
};

void set_port_settings(const PortSettings& given) { settings() = given; }

PortOption* port_options() { return g_rows; }

PortOption* port_option_titled(const std::string& title) {
  for (PortOption& row : g_rows)
    if (title == row.title) return &row;
  return nullptr;
}

int16_t port_option_bind(PortOption& row, uint32_t dialog, int32_t item) {
  // Binding again to the same dialog keeps the pending choice, so the box shows what the user
  // ticked and not the stored setting.
  if (row.dialog != 0 && row.dialog != dialog) row.pending = -1;
  row.dialog = dialog;
  row.item = item;
  return int16_t(row.pending >= 0 ? row.pending : (row.getter() ? 1 : 0));
}

PortOption* port_option_bound(uint32_t dialog, int32_t item) {
  if (dialog == 0 || item == 0) return nullptr;
  for (PortOption& row : g_rows)
    if (row.dialog == dialog && row.item == item) return &row;
  return nullptr;
}

void port_options_dialog_disposed(uint32_t dialog) {
  if (dialog == 0) return;
  for (PortOption& row : g_rows)
    if (row.dialog == dialog) unbind(row);
  if (g_screen_size_dialog == dialog) {
    g_screen_size_dialog = 0;
    g_pending_hires_lines = -1;
  }
}

void port_options_items_removed(uint32_t dialog, int32_t first) {
  if (dialog == 0) return;
  // Only the item number is cleared: dialog and pending stay, so OK still applies the choice. With
  // first = 10, a row at item 11 is unbound and one at item 10 is kept.
  for (PortOption& row : g_rows)
    if (row.dialog == dialog && row.item > first) row.item = 0;
}

void port_options_modal_done(uint32_t dialog, int32_t item) {
  if (dialog == 0 || (item != 1 && item != 2)) return;
  for (PortOption& row : g_rows) {
    if (row.dialog != dialog) continue;
    // The setter is called only for a real change: pending 1 while the getter already answers true
    // calls nothing.
    if (item == 1 && (row.pending == 0 || row.pending == 1) && (row.pending == 1) != row.getter())
      row.setter(row.pending == 1);
    row.pending = -1;
  }
  if (dialog == g_screen_size_dialog) {
    if (item == 1 && g_pending_hires_lines >= 0) set_tall_view_lines(g_pending_hires_lines);
    g_pending_hires_lines = -1;
  }
}

uint32_t screen_size_dialog() { return g_screen_size_dialog; }
int32_t pending_hires_lines() { return g_pending_hires_lines; }

int16_t screen_size_popup_value(uint32_t owner) {
  int32_t lines;
  if (owner == g_screen_size_dialog) {
    lines = g_pending_hires_lines >= 0 ? g_pending_hires_lines : tall_view_lines();
  } else {
    g_screen_size_dialog = owner;
    g_pending_hires_lines = -1;
    lines = tall_view_lines();
  }
  // 1440 lines match index 1 and give item 5 + 1 = 6; 0 or an unlisted count falls through to item
  // 1.
  for (size_t i = 0; i < kScreenSizeItemCount; ++i)
    if (lines == kScreenSizeItems[i].lines) return int16_t(kFirstScreenSizeItem + i);
  return 1;
}

void screen_size_popup_chosen(uint32_t owner, int32_t item) {
  g_screen_size_dialog = owner;
  // Item 6 gives index 1, so 1440 lines. Item 1 gives index -4, so 0, which is pending like any
  // other choice and turns the hires view off on OK.
  int32_t index = item - kFirstScreenSizeItem;
  g_pending_hires_lines =
      index >= 0 && index < int32_t(kScreenSizeItemCount) ? kScreenSizeItems[index].lines : 0;
}

int16_t screen_size_popup_reported(int16_t value) {
  return value >= kFirstScreenSizeItem && value < kFirstScreenSizeItem + int16_t(kScreenSizeItemCount) ? 1 : value;
}

void port_options_reset_for_tests() {
  for (size_t i = 0; i < kPortOptionCount; ++i) g_rows[i] = kInitialRows[i];
  g_screen_size_dialog = 0;
  g_pending_hires_lines = -1;
}
