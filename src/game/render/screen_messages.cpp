// The three screen messages over the top of the 3D view: set for a number of ticks, moved up
// into free slots above them one step a frame, and drawn one under the other.
#include "game/files/preferences.h"
#include "game/render/render_objects.h"
#include "game/shell/shell.h"

namespace game {
namespace {

// The slots' texts (their buffers' addresses) and expiries, by slot 1..3.
uint32_t text(int32_t slot) {
  return slot == 1 ? message_text_1.address() : slot == 2 ? message_text_2.address() : message_text_3.address();
}
uint32_t expiry_at(int32_t slot) {
  return slot == 1 ? message_expiry_1.address : slot == 2 ? message_expiry_2.address : message_expiry_3.address;
}
uint32_t expiry(int32_t slot) { return load<uint32_t>(expiry_at(slot)); }
void set_expiry(int32_t slot, uint32_t v) { store<uint32_t>(expiry_at(slot), v); }

uint32_t ticks(Routine& self) { return self.call_import(Import::TickCount); }
// Free for reuse: expired before now. Live: expires after now. Equal is neither.
bool is_free(Routine& self, int32_t slot) { return expiry(slot) < ticks(self); }
bool is_live(Routine& self, int32_t slot) { return ticks(self) < expiry(slot); }

// Slot `to` takes slot `from`'s text and expiry.
void move_message(Routine& self, int32_t to, int32_t from) {
  self.call(strncpy, text(to), text(from), kMessageTextLength);
  set_expiry(to, expiry(from));
}

}  // namespace

void update_and_draw_screen_messages(Routine& self) {
  if (is_free(self, 1)) {
    if (is_live(self, 2)) {
      move_message(self, 1, 2);
      move_message(self, 2, 3);
      set_expiry(3, 0);
    } else if (is_live(self, 3)) {
      move_message(self, 1, 3);
      set_expiry(3, 0);
    }
  } else if (is_free(self, 2) && is_live(self, 3)) {
    move_message(self, 2, 3);
    set_expiry(3, 0);
  }

  if (!is_live(self, 1)) return;
  Frame<8> frame(self);
  const uint32_t rect = frame.local(0);  // top, left, bottom, right
  int32_t size = load<int16_t>(graphics_preferences.get());
  // The preferences bound no size: one past the table takes size 0's font and frame.
  if (size < 0 || size > 3) size = 0;
  const int16_t font = size == 0 ? 4 : size == 3 ? 0 : 5;
  const int32_t h = s16(self.call(_get_font_line_height, font));
  self.call(calculate_destination_frame, int16_t(size), 0u, rect);
  const int32_t height = load<int16_t>(rect + 4) - load<int16_t>(rect + 0);
  const int32_t width = load<int16_t>(rect + 6) - load<int16_t>(rect + 2);
  store<int16_t>(rect + 0, 0);
  store<int16_t>(rect + 2, 0);
  store<int16_t>(rect + 4, int16_t(height));
  store<int16_t>(rect + 6, int16_t(width));
  self.call(_set_port_to_gworld);
  self.call(_draw_screen_text, text(1), rect, int16_t(8), font, int16_t(10));
  if (is_live(self, 2)) {
    store<int16_t>(rect + 0, int16_t(load<int16_t>(rect + 0) + h));
    store<int16_t>(rect + 4, int16_t(load<int16_t>(rect + 4) + h));
    self.call(_draw_screen_text, text(2), rect, int16_t(8), font, int16_t(10));
    if (is_live(self, 3)) {
      store<int16_t>(rect + 0, int16_t(load<int16_t>(rect + 0) + h));
      store<int16_t>(rect + 4, int16_t(load<int16_t>(rect + 4) + h));
      self.call(_draw_screen_text, text(3), rect, int16_t(8), font, int16_t(10));
    }
  }
  self.call(_restore_port);
}

}  // namespace game

using namespace game;

// r3 C string, r4 duration in ticks: into the first free slot, or, none free, into slot 3
// after the others move up (the oldest is lost).
VH_ROUTINE(set_message) {
  const uint32_t message = ctx.r[3], duration = ctx.r[4];
  int32_t chosen = 0;
  for (int32_t slot = 1; slot <= kMessageSlots; ++slot) {
    if (is_free(self, slot)) {
      self.call(strncpy, text(slot), message, kMessageTextLength);
      chosen = slot;
      break;
    }
    self.poll();
  }
  if (chosen == 0) {
    move_message(self, 1, 2);
    move_message(self, 2, 3);
    self.call(strncpy, text(3), message, kMessageTextLength);
    chosen = 3;
  }
  set_expiry(chosen, ticks(self) + duration);
}
