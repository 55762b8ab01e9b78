// The interface panels: the redraw flags the world and the actors set, the redraw of the
// marked parts after each batch of ticks, and the whole panel area painted off screen from
// its picture and copied in one piece.
#include "game/actors/items.h"
#include "game/shell/panels.h"

#include "game/shell/images.h"

namespace game {
namespace {
constexpr int16_t kPanelsFatalStrings = 128, kNoPanelPictureMessage = 14;
constexpr int32_t kCentered = kCenterHorizontal | kCenterVertical;
// Rows at the bottom of the inventory rectangle kept for the item's name; update_inventory_panel
// ends the picture where this strip begins, so the two never overlap.
constexpr int32_t kInventoryTextHeight = 20;
constexpr uint32_t kTextBytes = 256;

// The flags are single bytes in one shared array. The weapon rows and access slots are runs inside
// it, addressed as a base index plus the row or slot number, so an index past one run lands on
// another part's flag.
void set_flag(uint32_t n, uint8_t v) { store<uint8_t>(interface_dirty_flag(n), v); }
bool flag_set(uint32_t n) { return load<uint8_t>(interface_dirty_flag(n)) != 0; }

// Reads current_player on each call, so the panels follow whichever player is being viewed. The
// access panel differs: it asks about the local player.
Ref<player_data> viewed_player() { return Ref<player_data>{current_player.get()}; }
Ref<item_definition> item_of(int32_t type) {
  return get_item_definition(type);
}
Ref<weapon_definition> weapon_of(int32_t w) {
  return get_weapon_definition(w);
}
int32_t panels_item_count(Ref<player_data> p, int32_t type) { return p.get(player_data::items, uint32_t(type)); }

// Takes top, left, bottom, right, the order of the record's fields, not the left, top, right,
// bottom order of QuickDraw's SetRect. The sums are done in 32 bits and narrowed to 16 here.
void set_rect(uint32_t r, int32_t top, int32_t left, int32_t bottom, int32_t right) {
  Ref<rect_data> rect{r};
  rect.set(rect_data::top, int16_t(top));
  rect.set(rect_data::left, int16_t(left));
  rect.set(rect_data::bottom, int16_t(bottom));
  rect.set(rect_data::right, int16_t(right));
}
void panels_copy_rect(uint32_t to, uint32_t from) { std::memmove(guest_span(to, 8), guest_span(from, 8), 8); }

// The descriptor of a shape's first frame: its low-level shape from the animation data.
uint32_t first_frame(Routine& self, uint32_t shape) {
  const uint32_t animation = self.call(get_shape_animation_data, shape);
  // The 16-bit frame entries start directly after the animation header, so this load reads the
  // first of them.
  const uint16_t low = load<uint16_t>(animation + shape_animation_data::kSize);
  // Only the low ten bits, the shape index, are replaced; the bits above them stay as they came
  // in. For example, shape 0x0C05 whose first entry is 0x0012 gives 0x0C12.
  return (shape & ~0x3FFu) | (low & 0x3FFu);
}

// One bar with its number: the health and armour panels.
struct bar_panel {
  // Byte offset of a 16-bit value inside the player record, which lets one routine serve both
  // health and armour.
  uint32_t value_field;
  int16_t bar_rect, number_rect;
  int16_t full_shape, normal_shape, low_shape, empty_shape;
  // Index of the dirty flag that update_bar clears once the bar and its number are drawn.
  uint32_t flag;
};

void update_bar(Routine& self, const bar_panel& panel, int32_t maximum) {
  Frame<kTextBytes> frame(self);
  const uint32_t text = frame.local(0);
  const int32_t value = load<int16_t>(current_player.get() + panel.value_field);
  const uint32_t bar = self.call(get_interface_rectangle, panel.bar_rect);
  Ref<rect_data> b{bar};
  const int32_t height = b.get(rect_data::bottom) - b.get(rect_data::top);
  int32_t fill, shape, colour;
  // Testing for a full bar first keeps the fill from passing the rectangle's height when the value
  // is above the maximum; the number beneath still shows the real value.
  if (value >= maximum) {
    fill = height, shape = panel.full_shape, colour = kFullBarColor;
  } else {
    // Multiplying before dividing keeps the fraction: height 100, value 75 and maximum 150 give
    // 7500 / 150 = 50 rows, where dividing first would give 0. Zero and negative values give an
    // empty bar.
    fill = value <= 0 || maximum == 0 ? 0 : divw(wrap_mul(height, value), maximum);
    // The low level is compared with the value itself, not with the filled share of the bar, so
    // the switch of shape and colour does not move when the maximum changes.
    if (value > kLowBarLevel) shape = panel.normal_shape, colour = kNormalBarColor;
    else shape = panel.low_shape, colour = kLowBarColor;
  }
  self.call(draw_bar, bar, int16_t(fill), int16_t(shape), int16_t(panel.empty_shape));
  const uint32_t number = self.call(get_interface_rectangle, panel.number_rect);
  self.call(_fill_rect, number, kPanelBackgroundColor);
  self.call(number_to_string, text, int16_t(load<int16_t>(current_player.get() + panel.value_field)));
  self.call(_draw_screen_text, text, number, int16_t(kCentered), kNumberFont, int16_t(colour));
  set_flag(panel.flag, 0);
}

// The position is passed by reference and left on the terminating zero, so the next append
// overwrites that zero and the pieces join into one string.
void append(uint32_t& at, const char* s) {
  for (; *s; ++s) store<uint8_t>(at++, uint8_t(*s));
  store<uint8_t>(at, 0);
}
// Copies at most `limit` bytes and stops early at a zero. The terminator comes on top of that, so
// the buffer needs room for limit + 1 bytes.
void append_guest(uint32_t& at, uint32_t s, uint32_t limit) {
  for (uint32_t i = 0; i < limit; ++i) {
    const uint8_t c = load<uint8_t>(s + i);
    if (c == 0) break;
    store<uint8_t>(at++, c);
  }
  store<uint8_t>(at, 0);
}
}  // namespace
}  // namespace game

// ---------------------------------------------------------------------------------------
// The mark family.

VH_ROUTINE(mark_access_display_as_dirty) {
  const int32_t slot = s16(ctx.r[3]);
  // Outside a network game this one flag is enough, because the panel is then a grid of access
  // levels with no player slots; hence the return below.
  set_flag(kAccessDirty, 1);
  if (game_is_networked.get() == 0) return;
  if (slot == -1) {
    for (int32_t i = 0; i < kAccessSlotFlags; ++i) set_flag(kAccessSlotDirty + uint32_t(i), 1);
  } else {
    set_flag(uint32_t(int32_t(kAccessSlotDirty) + slot), 1);
  }
}

VH_ROUTINE(mark_armor_display_as_dirty) { set_flag(kArmorDirty, 1); }

VH_ROUTINE(mark_health_display_as_dirty) { set_flag(kHealthDirty, 1); }

VH_ROUTINE(mark_inventory_display_as_dirty) {
  // The panel shows the viewed player's item, so a change to another player's inventory needs no
  // redraw.
  if (s16(ctx.r[3]) == current_player_index.get()) set_flag(kInventoryDirty, 1);
}

// The list has row flags for ten weapons only: a slot past them marks no row (it would
// otherwise mark the access flags or write past the flags).
VH_ROUTINE(mark_weapon_display_as_dirty) {
  const int32_t slot = s16(ctx.r[3]);
  // Set even when the slot marks no row: update_everything looks at this flag to decide whether to
  // call update_weapon_panel, which then looks at the row flags.
  set_flag(kWeaponListDirty, 1);
  if (slot == -1) {
    for (int32_t i = 0; i < kWeaponRowFlags; ++i) set_flag(kWeaponRowDirty + uint32_t(i), 1);
  } else if (slot >= 0 && slot < kWeaponRowFlags) {
    set_flag(kWeaponRowDirty + uint32_t(slot), 1);
  }
}

VH_ROUTINE(mark_weapon_picture_display_as_dirty) {
  set_flag(kWeaponPictureDirty, 1);
  // No row flag is set here, so the list pass this causes repaints just the rows that have been
  // marked separately.
  set_flag(kWeaponListDirty, 1);
}

VH_ROUTINE(initialize_game_window) {
  // Nothing is drawn here; the flags make the next update_interface outside full screen redraw the
  // parts.
  for (uint32_t i = 0; i < kInterfaceDirtyFlagCount; ++i) set_flag(i, 1);
}

VH_ROUTINE(mark_interface_collections) {
  // A Boolean argument occupies only the low byte of the register, so the rest is masked off
  // before the test.
  self.call(mark_collection, kInterfaceCollection, bool(ctx.r[3] & 0xFF));
}

// ---------------------------------------------------------------------------------------
// Drawing.

VH_ROUTINE(draw_interface) {
  // In full screen there is no panel area to paint, but the window is validated in both cases.
  if ((self.call(game_window_is_full_screen) & 0xFF) == 0) self.call(draw_panels);
  self.call(validate_world_window);
}

VH_ROUTINE(update_interface) {
  const int16_t ticks = int16_t(ctx.r[3]);
  // Returning before the port is set keeps the set and restore calls paired. The dirty flags are
  // left as they are, so parts marked during full screen are still drawn once the panels are back.
  if ((self.call(game_window_is_full_screen) & 0xFF) != 0) return;
  self.call(_set_port_to_screen_window);
  self.call(update_everything, ticks);
  self.call(_restore_port);
}

// update_everything(ticks): -1 forces every part, the player's name too; otherwise only the
// marked parts are drawn.
VH_ROUTINE(update_everything) {
  if (s16(ctx.r[3]) == -1) {
    // The row flags must be set before update_weapon_panel runs, because it skips unmarked rows
    // even in a forced pass. The other update routines draw without looking at their flags.
    set_flag(kWeaponListDirty, 1);
    for (int32_t i = 0; i < kWeaponRowFlags; ++i) set_flag(kWeaponRowDirty + uint32_t(i), 1);
    for (int32_t i = 0; i < kAccessSlotFlags; ++i) set_flag(kAccessSlotDirty + uint32_t(i), 1);
    self.call(update_health);
    self.call(update_armor);
    self.call(update_weapon_panel);
    self.call(update_weapon_picture);
    self.call(update_inventory_panel);
    self.call(update_access);
    self.call(draw_player_name);
    return;
  }
  // Each update routine clears its own flag when it finishes, so a part is not drawn again until
  // something marks it.
  if (flag_set(kHealthDirty)) self.call(update_health);
  if (flag_set(kArmorDirty)) self.call(update_armor);
  if (flag_set(kWeaponListDirty)) self.call(update_weapon_panel);
  if (flag_set(kWeaponPictureDirty)) self.call(update_weapon_picture);
  if (flag_set(kInventoryDirty)) self.call(update_inventory_panel);
  if (flag_set(kAccessDirty)) self.call(update_access);
}

// draw_panels(): the panel area drawn into the world GWorld (at the panel's screen
// coordinates) in the panels' own screen mode, then copied to the screen window.
VH_ROUTINE(draw_panels) {
  // The saved port, device and colours sit behind the mode record at literal offsets, so these
  // must change together with the record's size.
  Frame<screen_mode_data::kSize + 4 + 4 + 8 + 8> frame(self);
  const uint32_t mode = frame.local(0);
  const uint32_t port = frame.local(28), device = frame.local(32);
  const uint32_t fore = frame.local(36), back = frame.local(44);
  // The mode is changed in a copy, which leaves the player's preferences intact for the
  // change_screen_mode call at the end that restores them.
  std::memmove(guest_span(mode, screen_mode_data::kSize), guest_span(graphics_preferences.get(), screen_mode_data::kSize),
               screen_mode_data::kSize);
  Ref<screen_mode_data> m{mode};
  m.set(screen_mode_data::size, int16_t(1));
  m.set(screen_mode_data::acceleration, int16_t(0));
  m.set(screen_mode_data::high_resolution, uint8_t(1));
  self.call(change_screen_mode, mode, false);
  // The world's pixels must stay locked through both the drawing and the CopyBits below, which
  // read and write them directly; the matching unlock comes after the copy.
  self.call(myLockPixels, world_gworld.get());
  const uint32_t picture = self.call(get_picture_resource_from_images, kPanelPicture);
  if (picture == 0) {
    const int16_t error = int16_t(self.call_import(Import::ResError));
    self.call(alert_user, int16_t(0), kPanelsFatalStrings, kNoPanelPictureMessage, error);
  } else {
    self.call(_set_port_to_gworld);
    // Moves the world's origin so that its top row is called row 320. Drawing can then use screen
    // coordinates: something placed at screen row 330 lands on row 10 of the world.
    self.call_import(Import::SetOrigin, int16_t(0), int16_t(320));
    // DrawPicture can move memory, so the picture's block is held in place while it is being read.
    self.call_import(Import::HLock, picture);
    self.call_import(Import::DrawPicture, picture, panel_screen_rectangle.address);
    self.call_import(Import::HUnlock, picture);
    // Runs after the background picture, since the parts are painted over it. The current port is
    // the world, so the forced redraw stays off screen until the copy.
    self.call(update_everything, int16_t(-1));
    self.call_import(Import::ReleaseResource, picture);
    // The origin belongs to the world's port and would shift later drawing there if it were not
    // put back.
    self.call_import(Import::SetOrigin, int16_t(0), int16_t(0));
    self.call(_restore_port);
  }
  self.call_import(Import::GetGWorld, port, device);
  self.call_import(Import::SetPort, screen_window.get());
  self.call_import(Import::GetForeColor, fore);
  self.call_import(Import::GetBackColor, back);
  // CopyBits applies the port's foreground and background colours to the pixels it copies, so both
  // are set to the copying pair first and the window's own colours are restored afterwards.
  self.call_import(Import::RGBForeColor, default_foreground_color.address());
  self.call_import(Import::RGBBackColor, rgb_copy_background.address);
  // The field in the world's port holds a PixMap handle: the first load gets the handle, the
  // second the PixMap's address.
  const uint32_t world_pixmap = load<uint32_t>(load<uint32_t>(world_gworld.get() + kPortBitsField));
  self.call_import(Import::CopyBits, world_pixmap, screen_window.get() + kPortBitsField, panel_world_rectangle.address,
                   panel_screen_rectangle.address, kSrcCopy, uint32_t(0));
  // Must come before SetGWorld, while the screen window is still the current port, or the saved
  // colours would go to another port.
  self.call_import(Import::RGBForeColor, fore);
  self.call_import(Import::RGBBackColor, back);
  self.call_import(Import::SetGWorld, load<uint32_t>(port), load<uint32_t>(device));
  self.call(myUnlockPixels, world_gworld.get());
  self.call(change_screen_mode, graphics_preferences.get(), false);
}

// draw_bar(rect, fill, full shape, empty shape): a vertical bar filled from the bottom; each
// part shows the same part of its shape.
VH_ROUTINE(draw_bar) {
  Frame<16> frame(self);
  const uint32_t rect = ctx.r[3];
  const int32_t fill = s16(ctx.r[4]);
  const int16_t full = int16_t(ctx.r[5]), empty = int16_t(ctx.r[6]);
  const uint32_t part = frame.local(0), source = frame.local(8);
  Ref<rect_data> r{rect};
  const int32_t top = r.get(rect_data::top), left = r.get(rect_data::left), bottom = r.get(rect_data::bottom),
                right = r.get(rect_data::right);
  // The empty part is the top of the bar. With top 100, bottom 200 and fill 50 it covers rows 100
  // to 150, and the full part below covers 150 to 200.
  set_rect(part, top, left, bottom - fill, right);
  panels_copy_rect(source, part);
  // Shifts the part to coordinates relative to the bar, which selects the matching piece of the
  // shape. In the same example the empty shape gives its rows 0 to 50 and the full shape its rows
  // 50 to 100.
  self.call(_offset_screen_rect, source, int16_t(-left), int16_t(-top));
  self.call(_draw_screen_shape_scaled, empty, part, source);
  // With nothing filled the lower part would have no height, so the full shape is left out.
  if (fill > 0) {
    set_rect(part, bottom - fill, left, bottom, right);
    panels_copy_rect(source, part);
    self.call(_offset_screen_rect, source, int16_t(-left), int16_t(-top));
    self.call(_draw_screen_shape, full, part, source);
  }
}

VH_ROUTINE(update_health) {
  // The shape numbers run full, normal, low, empty, in the order of the record's fields.
  const bar_panel health{kPlayerHealth, kHealthBarRect, kHealthNumberRect, 3, 2, 1, 0, kHealthDirty};
  update_bar(self, health, player_maximum_energy.get());
}

VH_ROUTINE(update_armor) {
  const bar_panel armor{kPlayerArmor, kArmorBarRect, kArmorNumberRect, 7, 6, 5, 4, kArmorDirty};
  update_bar(self, armor, kMaximumArmor);
}

VH_ROUTINE(update_inventory_panel) {
  Frame<kTextBytes + 16> frame(self);
  const uint32_t text = frame.local(0), picture = frame.local(kTextBytes), line = frame.local(kTextBytes + 8);
  const uint32_t rect = self.call(get_interface_rectangle, kInventoryRect);
  self.call(_fill_rect, rect, kPanelBackgroundColor);
  // A negative value means that no item is selected; the panel then stays blank and its flag is
  // still cleared.
  const int32_t item = viewed_player().get(player_data::screen_item);
  if (item >= 0) {
    Ref<rect_data> r{rect};
    const uint32_t shape = item_of(item).get(item_definition::shape);
    // All bits set marks an item without a picture; its name is drawn all the same.
    if (shape != 0xFFFFFFFFu) {
      panels_copy_rect(picture, rect);
      Ref<rect_data>{picture}.set(rect_data::bottom, int16_t(r.get(rect_data::bottom) - kInventoryTextHeight));
      self.call(_draw_screen_shape_scaled, first_frame(self, shape), picture, uint32_t(0));
    }
    const int32_t count = panels_item_count(viewed_player(), item);
    uint32_t at = text;
    store<uint8_t>(at, 0);
    // One item, or none, is shown by its singular name without a number; a count of 3 gives "3 "
    // followed by the plural name.
    if (count <= 1) {
      append_guest(at, item_of(item).address + item_definition::singular_name.offset, 24);
    } else {
      // The returned length excludes the terminator, so the position lands on the zero that the
      // following append replaces.
      at = text + (self.call(number_to_string, text, int16_t(count)) & 0xFFFF);
      append(at, " ");
      append_guest(at, item_of(item).address + item_definition::plural_name.offset, 24);
    }
    panels_copy_rect(line, rect);
    // The text takes the strip left free under the picture: with the bottom at 400, the picture
    // ends at 380 and the line covers 380 to 400.
    Ref<rect_data>{line}.set(rect_data::top, int16_t(r.get(rect_data::bottom) - kInventoryTextHeight));
    self.call(_draw_screen_text, text, line, int16_t(kCentered), kInventoryFont, kHeldColor);
  }
  set_flag(kInventoryDirty, 0);
}

VH_ROUTINE(draw_player_name) {
  // The name has no dirty flag; update_everything draws it in a forced pass only.
  const uint32_t rect = self.call(get_interface_rectangle, kPlayerNameRect);
  self.call(_fill_rect, rect, kPanelBackgroundColor);
  self.call(_draw_screen_text, current_player.get() + kPlayerName, rect, int16_t(kCentered), kPlayerNameFont,
            int16_t(load<int16_t>(current_player.get() + kPlayerColor)));
}

// number_to_string(buffer, value) -> length: the decimal digits without leading zeros; a
// negative value gets a minus sign, counted in the length.
VH_ROUTINE(number_to_string) {
  const uint32_t buffer = ctx.r[3];
  // Widening to 32 bits first lets -32768 be negated without overflow. A 16-bit value has at most
  // five digits, so the digit buffer is large enough.
  int32_t value = s16(ctx.r[4]);
  char digits[8];
  int32_t n = 0;
  uint32_t at = buffer;
  if (value < 0) {
    store<uint8_t>(at++, '-');
    value = -value;
  }
  // The body runs at least once, so zero gives "0" rather than an empty string.
  do {
    // Digits come out lowest first and are stored from the end back. For -305 the sign is written,
    // 5, 0, 3 are collected, "-305" results and the length is 4.
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) store<uint8_t>(at++, uint8_t(digits[--n]));
  store<uint8_t>(at, 0);
  ctx.r[3] = at - buffer;
}

// update_weapon_panel(): the marked rows of the weapon list, five to a column, each with the
// weapon's number and its rounds over the most it can hold; the selected weapon's total also
// in the ammunition box. The list has row flags for ten weapons, so it shows at most ten.
VH_ROUTINE(update_weapon_panel) {
  Frame<kTextBytes + 24> frame(self);
  const uint32_t text = frame.local(0), row = frame.local(kTextBytes), right_part = frame.local(kTextBytes + 8);
  const int32_t desired = s16(self.call(get_player_desired_weapon, current_player_index.get()));
  const int32_t line = wrap_add(s16(self.call(_get_font_line_height, kWeaponListFont)), 4);
  const uint32_t list = self.call(get_interface_rectangle, kWeaponListRect);
  Ref<rect_data> l{list};
  const int32_t list_top = l.get(rect_data::top), list_left = l.get(rect_data::left);
  // Two columns share the width left after 18 pixels of margin. A list 198 wide gives rows of 90:
  // the first column spans 9 to 99 and the second, 5 pixels further on, 104 to 194.
  const int32_t row_width = divw(l.get(rect_data::right) - list_left - 18, 2);
  set_rect(row, list_top + 1, list_left + 9, list_top + line + 1, list_left + row_width + 9);
  Ref<rect_data> r{row};
  for (int32_t w = 0; w < number_of_weapon_definitions.get() && w < kWeaponRowFlags; ++w) {
    // An unmarked row is not drawn, but the code after this block still advances the row
    // rectangle, so later rows keep their places.
    if (flag_set(kWeaponRowDirty + uint32_t(w))) {
      set_flag(kWeaponRowDirty + uint32_t(w), 0);
      Ref<player_data> player = viewed_player();
      const int32_t ammunition = weapon_of(w).get(weapon_definition::ammunition_type);
      // A weapon that uses no ammunition keeps these values and is listed as "1/1".
      int32_t total = 1, maximum = 1;
      if (ammunition != -1) {
        const int32_t rounds = weapon_of(w).get(weapon_definition::rounds_per_magazine);
        // The extra one counts the magazine in the weapon. With a maximum count of 10 and 8 rounds
        // each, the most is 11 * 8 = 88; holding 3 magazines with 5 rounds loaded gives 3 * 8 + 5
        // = 29, shown as "29/88".
        maximum = wrap_mul(item_of(ammunition).get(item_definition::maximum_count) + 1, rounds);
        const int32_t held = panels_item_count(player, ammunition);
        // The stored count can be zero or below for an item that is not held, and must not reduce
        // the total.
        total = held > 0 ? wrap_mul(held, rounds) : 0;
        total = wrap_add(total, s16(self.call(get_player_weapon_ammo_count, current_player_index.get(), int16_t(w))));
      }
      int16_t colour;
      // The ammunition box is refreshed only as part of the selected weapon's row, so a change of
      // its rounds has to mark that row.
      if (w == desired) {
        const uint32_t box = self.call(get_interface_rectangle, kAmmoCountRect);
        self.call(_fill_rect, box, kPanelBackgroundColor);
        self.call(number_to_string, text, int16_t(total));
        self.call(_draw_screen_text, text, box, int16_t(kCentered), kAmmoFont, kAmmoColor);
        colour = kSelectedWeaponColor;
      } else {
        colour = panels_item_count(viewed_player(), weapon_of(w).get(weapon_definition::item_type)) > 0 ? kHeldColor
                                                                                                : kNotHeldColor;
      }
      self.call(_fill_rect, row, kPanelBackgroundColor);
      self.call(number_to_string, text, int16_t(w));
      self.call(_draw_screen_text, text, row, int16_t(kCenterVertical), kWeaponListFont, colour);
      panels_copy_rect(right_part, row);
      // The rounds start 10 pixels into the row, leaving room for the weapon's number drawn just
      // before.
      Ref<rect_data>{right_part}.set(rect_data::left, int16_t(r.get(rect_data::left) + 10));
      uint32_t at = text + (self.call(number_to_string, text, int16_t(total)) & 0xFFFF);
      append(at, "/");
      self.call(number_to_string, at, int16_t(maximum));
      self.call(_draw_screen_text, text, right_part, int16_t(kCenterVertical), kWeaponListFont, colour);
    }
    // After the fifth row the rectangle goes back to the top of the list and one column to the
    // right; otherwise it moves down by one line.
    if (w == 4) {
      const int32_t width = r.get(rect_data::right) - r.get(rect_data::left);
      const int32_t top = l.get(rect_data::top) + 1;
      set_rect(row, top, r.get(rect_data::left) + width + 5, top + line, r.get(rect_data::right) + width + 5);
    } else {
      set_rect(row, r.get(rect_data::top) + line, r.get(rect_data::left), r.get(rect_data::bottom) + line,
               r.get(rect_data::right));
    }
    self.poll();
  }
  set_flag(kWeaponListDirty, 0);
}

VH_ROUTINE(update_weapon_picture) {
  const uint32_t rect = self.call(get_interface_rectangle, kWeaponPictureRect);
  self.call(_fill_rect, rect, kPanelBackgroundColor);
  const int32_t desired = s16(self.call(get_player_desired_weapon, current_player_index.get()));
  // With no weapon selected the cleared rectangle is left blank.
  if (desired != -1) {
    const uint32_t shape = item_of(weapon_of(desired).get(weapon_definition::item_type)).get(item_definition::shape);
    // The item's shape names an animation, so it is turned into its first frame before it is
    // drawn.
    self.call(_draw_screen_shape_scaled, first_frame(self, shape), rect, uint32_t(0));
  }
  set_flag(kWeaponPictureDirty, 0);
}

// update_access(): the local player's access levels 1 to 32 as a grid of numbers under two
// titles, or in a network game the players' rankings, best first.
VH_ROUTINE(update_access) {
  constexpr int32_t kLineHeight = 15, kCells = 32, kCellsPerRow = 8, kGap = 2;
  constexpr int32_t kRankingRowStep = 13, kRankingRowHeight = 10, kMaximumPlayers = 8;
  Frame<kTextBytes + 16 + kMaximumPlayers * player_ranking::kSize> frame(self);
  const uint32_t text = frame.local(0), line = frame.local(kTextBytes), part = frame.local(kTextBytes + 8);
  const uint32_t rankings = frame.local(kTextBytes + 16);
  const uint32_t rect = self.call(get_interface_rectangle, kAccessRect);
  self.call(_fill_rect, rect, kPanelBackgroundColor);
  Ref<rect_data> a{rect};
  Ref<rect_data> ln{line};
  if (game_is_networked.get() == 0) {
    set_rect(line, a.get(rect_data::top) + 2, a.get(rect_data::left) + 2, a.get(rect_data::top) + 2 + kLineHeight,
             a.get(rect_data::right) - 2);
    self.call(getcstr, text, kAccessTitleStrings, int16_t(0));
    self.call(_draw_screen_text, text, line, int16_t(kCentered), kAccessFont, kHeldColor);
    // The second title sits 10 pixels lower, less than the 15-pixel line height, so the two boxes
    // overlap while their centred text stays one above the other.
    self.call(_offset_screen_rect, line, int16_t(0), int16_t(10));
    self.call(getcstr, text, kAccessTitleStrings, int16_t(1));
    self.call(_draw_screen_text, text, line, int16_t(kCentered), kAccessFont, kHeldColor);
    const int32_t grid_top = ln.get(rect_data::bottom) + kGap;
    // The 20 pixels cover the left margin, the seven gaps between cells and a little space at the
    // right: a panel 180 wide gives cells of 20, the last ending at 176.
    const int32_t cell_width = divw(a.get(rect_data::right) - a.get(rect_data::left) - 20, kCellsPerRow);
    for (int32_t level = 1; level <= kCells; ++level) {
      // Levels count from 1 and cells from 0, so level 10 falls in the second row, second column.
      const int32_t row = (level - 1) / kCellsPerRow, column = (level - 1) % kCellsPerRow;
      const int32_t top = grid_top + row * (kLineHeight + kGap);
      const int32_t left = a.get(rect_data::left) + 2 + column * (cell_width + kGap);
      set_rect(part, top, left, top + kLineHeight, left + cell_width);
      self.call(number_to_string, text, int16_t(level));
      const bool held = (self.call(player_has_access_level, local_player_index.get(), int16_t(level)) & 0xFF) != 0;
      self.call(_draw_screen_text, text, part, int16_t(kCentered), kAccessFont, held ? kHeldColor : kNotHeldColor);
      self.poll();
    }
  } else {
    self.call(calculate_player_rankings, rankings);
    int32_t i = 0;
    // The count is tested after the first row, so one ranking is always drawn; the limit of eight
    // matches the room reserved in the frame.
    do {
      Ref<player_ranking> entry = Ref<player_ranking>{rankings}[uint32_t(i)];
      const uint32_t player = get_player(entry.get(player_ranking::player_index)).address;
      const int16_t colour = load<int16_t>(player + kPlayerColor);
      const int32_t top = a.get(rect_data::top) + kRankingRowStep * i;
      self.call(calculate_ranking_text, temporary_string.address(), entry.get(player_ranking::ranking));
      // The ranking is measured first so the name can have the rest of the row. A text 30 wide
      // takes 32 pixels: with the right edge at 300 the name ends at 268 and the ranking fills 268
      // to 300.
      const int32_t width = wrap_add(s16(self.call(_text_width, temporary_string.address(), int16_t(0))), 2);
      set_rect(line, top, a.get(rect_data::left), top + kRankingRowHeight, a.get(rect_data::right) - width);
      self.call(_draw_screen_text, player + kPlayerName, line, int16_t(kCenterVertical), kWeaponListFont, colour);
      set_rect(part, top, a.get(rect_data::right) - width, top + kRankingRowHeight, a.get(rect_data::right));
      self.call(_draw_screen_text, temporary_string.address(), part, int16_t(kCenterVertical), kWeaponListFont, colour);
      // Cleared by position in the ranking, not by the player's index.
      set_flag(kAccessSlotDirty + uint32_t(i), 0);
      ++i;
      self.poll();
    } while (i < world().get(world_state_data::player_count) && i < kMaximumPlayers);
    // Restarts the local player's countdown each time the rankings are drawn.
    Ref<player_data>{local_player.get()}.set(player_data::interface_countdown, kRankingsCountdown);
  }
  set_flag(kAccessDirty, 0);
}
