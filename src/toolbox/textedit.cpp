// TextEdit records: the text lives in a guest handle whose logical size is its length;
// every edit reads it into a host string, changes it and writes it back whole.
#include "toolbox/textedit.h"

#include <algorithm>

#include "runtime/guest_memory.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "toolbox/quickdraw.h"
#include "toolbox/text.h"

namespace {

// Each edit resolves the handle with te_record, copies the text out with read_text, changes the
// copy and stores it with write_text. The selection is kept as raw 16-bit values in the record and
// is fitted to the text only when an edit uses it. The text's length is taken from the size of its
// handle; the length field in the record is written but not read here. The handlers at the end
// only map registers onto these functions.
constexpr uint8_t kBackspace = 8;

// The record behind the handle; 0 for a null handle or master pointer.
uint32_t te_record(uint32_t te) { return te ? guest_read32(te) : 0; }

// Read as signed, so a stored 0xFFFF is -1 and clamp_pos turns it into 0.
int32_t sel_start(uint32_t rec) { return int16_t(guest_read16(rec + kTESelStart)); }
int32_t sel_end(uint32_t rec) { return int16_t(guest_read16(rec + kTESelEnd)); }

std::string read_text(uint32_t rec) {
  uint32_t h = guest_read32(rec + kTEHText);
  uint32_t size = handle_size(h);
  uint32_t p = h ? guest_read32(h) : 0;
  // A null handle or a null master pointer yields an empty string.
  std::string s(p ? size : 0, '\0');
  for (uint32_t i = 0; i < s.size(); ++i) s[i] = char(guest_read8(p + i));
  return s;
}

// Writes the text back and its length; false (nothing changed) when the handle cannot
// take it.
bool write_text(uint32_t rec, const std::string& s) {
  uint32_t h = guest_read32(rec + kTEHText);
  if (!set_handle_size(h, uint32_t(s.size()))) return false;
  // The master pointer is read after the resize, because resizing a handle may move its block.
  uint32_t p = guest_read32(h);
  for (uint32_t i = 0; i < s.size(); ++i) guest_write8(p + i, uint8_t(s[i]));
  guest_write16(rec + kTELength, uint16_t(s.size()));
  return true;
}

void set_caret(uint32_t rec, int32_t caret) {
  guest_write16(rec + kTESelStart, uint16_t(caret));
  guest_write16(rec + kTESelEnd, uint16_t(caret));
}

// A selection position inside the text: past its end counts as the end, below 0 as 0.
size_t clamp_pos(int32_t pos, const std::string& s) { return size_t(std::clamp<int64_t>(pos, 0, int64_t(s.size()))); }

}  // namespace

uint32_t te_new(const QdRect& dest, const QdRect& view) {
  uint32_t te = new_handle(kTERecSize, true);
  // A failure at either allocation returns 0, and the record's handle is released if only the text
  // handle failed.
  if (!te) return 0;
  uint32_t text = new_handle(0, true);
  if (!text) {
    dispose_handle(te);
    return 0;
  }
  // Read after the second allocation, so a block moved by that allocation cannot leave this
  // pointer stale.
  uint32_t rec = guest_read32(te);
  qd_write_rect(rec + kTEDestRect, dest);
  qd_write_rect(rec + kTEViewRect, view);
  guest_write32(rec + kTEHText, text);
  guest_write32(rec + kTEInPort, qd_current_port());
  return te;
}

void te_dispose(uint32_t te) {
  uint32_t rec = te_record(te);
  if (!rec) return;
  // The text handle is stored inside the record, so it has to go before the record does.
  dispose_handle(guest_read32(rec + kTEHText));
  dispose_handle(te);
}

void te_set_active(uint32_t te, bool active) {
  if (uint32_t rec = te_record(te)) guest_write16(rec + kTEActive, active ? 1 : 0);
}

void te_set_select(uint32_t te, int16_t start, int16_t end) {
  uint32_t rec = te_record(te);
  if (!rec) return;
  guest_write16(rec + kTESelStart, uint16_t(start));
  guest_write16(rec + kTESelEnd, uint16_t(end));
}

void te_key(uint32_t te, uint8_t key) {
  uint32_t rec = te_record(te);
  if (!rec) return;
  std::string text = read_text(rec);
  // Both ends are fitted to the text just read. If the start lies past the end, the code below
  // treats the selection as a caret at the start.
  size_t s = clamp_pos(sel_start(rec), text), e = clamp_pos(sel_end(rec), text);
  size_t caret = s;
  if (key == kBackspace) {
    if (s < e) {
      text.erase(s, e - s);
    } else if (s > 0) {
      // A caret at 0 has nothing before it, so backspace there leaves the text as it is.
      text.erase(s - 1, 1);
      caret = s - 1;
    }
  } else {
    // With "abcd" and selection 1 to 3, the key x gives "axd" and a caret at 2. An empty selection
    // replaces 0 bytes, which is a plain insertion.
    text.replace(s, e > s ? e - s : 0, 1, char(key));
    caret = s + 1;
  }
  // The caret moves only once the text is stored; if the handle cannot grow, text and selection
  // both keep their old values.
  if (write_text(rec, text)) set_caret(rec, int32_t(caret));
}

void te_insert(uint32_t te, const uint8_t* bytes, int32_t count) {
  uint32_t rec = te_record(te);
  if (!rec || count < 1) return;
  std::string text = read_text(rec);
  // Inserting "XY" into "abc" at a start of 1 gives "aXYbc", and the start stays 1, in front of
  // the new bytes.
  text.insert(clamp_pos(sel_start(rec), text), reinterpret_cast<const char*>(bytes), size_t(count));
  write_text(rec, text);
}

void te_delete(uint32_t te) {
  uint32_t rec = te_record(te);
  if (!rec) return;
  std::string text = read_text(rec);
  int32_t s = sel_start(rec), e = sel_end(rec);
  // An end beyond the text removes nothing here, whereas te_key would pull it back to the text's
  // end.
  if (s < e && e <= int32_t(text.size())) {
    size_t from = clamp_pos(s, text);
    text.erase(from, size_t(e) - from);
  }
  // This runs even when nothing was erased, so the selection collapses onto its start either way.
  if (write_text(rec, text)) guest_write16(rec + kTESelEnd, uint16_t(s));
}

void te_update(uint32_t te) {
  uint32_t rec = te_record(te);
  if (!rec) return;
  std::string text = read_text(rec);
  // Drawing goes to whichever port is current; the port stored in the record at creation is not
  // consulted.
  text_box_draw(qd_require_port(), text, qd_read_rect(rec + kTEDestRect), 0);
}

std::string te_text(uint32_t te) {
  uint32_t rec = te_record(te);
  return rec ? read_text(rec) : std::string{};
}

namespace {

void h_te_new(GuestContext& ctx) { ctx.r[3] = te_new(qd_read_rect(ctx.r[3]), qd_read_rect(ctx.r[4])); }
void h_te_dispose(GuestContext& ctx) { te_dispose(ctx.r[3]); }
void h_te_activate(GuestContext& ctx) { te_set_active(ctx.r[3], true); }
void h_te_deactivate(GuestContext& ctx) { te_set_active(ctx.r[3], false); }
// The handle comes last, in r5, after the two positions.
void h_te_set_select(GuestContext& ctx) { te_set_select(ctx.r[5], int16_t(ctx.r[3]), int16_t(ctx.r[4])); }
void h_te_key(GuestContext& ctx) { te_key(ctx.r[4], uint8_t(ctx.r[3])); }
void h_te_delete(GuestContext& ctx) { te_delete(ctx.r[3]); }
// The handle is in r4; r3 is not read.
void h_te_update(GuestContext& ctx) { te_update(ctx.r[4]); }

void h_te_insert(GuestContext& ctx) {
  int32_t count = int32_t(ctx.r[4]);
  // te_insert takes a host pointer, so the guest bytes are copied first; a count below 1 becomes
  // an empty string, which te_insert ignores.
  std::string bytes(count > 0 ? size_t(count) : 0, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(guest_read8(ctx.r[3] + uint32_t(i)));
  te_insert(ctx.r[5], reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
}

}  // namespace

VH_REGISTER_HANDLER("TENew", h_te_new);
VH_REGISTER_HANDLER("TEDispose", h_te_dispose);
VH_REGISTER_HANDLER("TEActivate", h_te_activate);
VH_REGISTER_HANDLER("TEDeactivate", h_te_deactivate);
VH_REGISTER_HANDLER("TESetSelect", h_te_set_select);
VH_REGISTER_HANDLER("TEKey", h_te_key);
VH_REGISTER_HANDLER("TEInsert", h_te_insert);
VH_REGISTER_HANDLER("TEDelete", h_te_delete);
VH_REGISTER_HANDLER("TEUpdate", h_te_update);
