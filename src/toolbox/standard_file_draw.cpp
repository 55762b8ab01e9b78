// Standard File's drawing: the folder line, the list with its thumb, the buttons, and the
// Save dialog's prompt and name field, all through the dialog window's own port.
#include <algorithm>
#include <string>

#include "presentation/display.h"
#include "runtime/guest_memory.h"
#include "toolbox/drawing.h"
#include "toolbox/quickdraw.h"
#include "toolbox/standard_file_dialog.h"
#include "toolbox/text.h"
#include "toolbox/toolbox_internal.h"

namespace {

// Repaints the whole dialog from its state at every call. sf_draw_dialog makes the window's port
// current, sets its text fields, clears it to white and lays the parts on top, then puts back the
// foreground colour and the caller's port before presenting. The helpers build on each other, and
// text_at sets both pen and colour every time, so no part depends on what the one before it left
// behind.
constexpr QdRgb kGrey{0x8888, 0x8888, 0x8888};
constexpr int16_t kDialogWidth = 344;

// Four one-pixel edges.
void frame(uint32_t port, const QdRect& r, const QdRgb& c) {
  qd_fill_rect_rgb(port, {r.top, r.left, int16_t(r.top + 1), r.right}, c);
  qd_fill_rect_rgb(port, {int16_t(r.bottom - 1), r.left, r.bottom, r.right}, c);
  qd_fill_rect_rgb(port, {r.top, r.left, r.bottom, int16_t(r.left + 1)}, c);
  qd_fill_rect_rgb(port, {r.top, int16_t(r.right - 1), r.bottom, r.right}, c);
}

// `v` is the baseline, not the top of the text.
void text_at(uint32_t port, int32_t v, int32_t h, const std::string& text, const QdRgb& c) {
  qd_set_port_rgb(port, PortColour::Fore, c);
  guest_write16(port + kPortPnLoc, uint16_t(v));
  guest_write16(port + kPortPnLoc + 2, uint16_t(h));
  text_draw(port, text);
}

// A filled, outlined button with its label centred; `c` colours outline and label.
void button(uint32_t port, const QdRect& r, const std::string& label, const QdRgb& c) {
  qd_fill_rect_rgb(port, r, kWhite);
  frame(port, r, c);
  text_at(port, r.bottom - 5, (r.left + r.right - text_width(port, label)) / 2, label, c);
}

// Two more outlines mark the default button. For a top edge at 128 they lie at 126 and 125, so row
// 127 stays blank as a gap.
void default_button_frame(uint32_t port, const QdRect& r, const std::string& label, bool enabled) {
  const QdRgb& c = enabled ? kBlack : kGrey;
  button(port, r, label, c);
  frame(port, rect_inset(r, -2, -2), c);
  frame(port, rect_inset(r, -3, -3), c);
}

void draw_rows(uint32_t port, const SfDialog& d) {
  for (int32_t c = 0; c < kSfRows && d.first_visible + c < d.count(); ++c) {
    int32_t index = d.first_visible + c;
    const VfsEntry& e = d.files[size_t(index)];
    int16_t g = int16_t(29 + kSfRowHeight * c);
    bool selected = index == d.selection;
    // Files are grey when saving because a click cannot select them there.
    QdRgb colour = selected ? kWhite : (d.put() && !e.is_folder) ? kGrey : kBlack;
    if (selected) qd_fill_rect_rgb(port, {g, 13, int16_t(g + 16), 231}, kBlack);
    frame(port, {int16_t(g + 3), 17, int16_t(g + 13), 29}, colour);
    if (e.is_folder) qd_fill_rect_rgb(port, {int16_t(g + 3), 17, int16_t(g + 6), 23}, colour);
    text_at(port, g + 12, 34, e.name, colour);
  }
  if (d.count() > kSfRows) {
    // The thumb's height is the visible share of the list. With 20 entries it is 130 * 8 / 20 =
    // 52; at first row 12, the last possible, its top is 28 + 78 * 12 / 12 = 106, so it ends at
    // 158, the list's bottom edge.
    int32_t m = 130 * kSfRows / d.count();
    int32_t t = 28 + (130 - m) * d.first_visible / std::max(d.count() - kSfRows, 1);
    qd_fill_rect_rgb(port, {int16_t(t), 228, int16_t(t + m), 232}, kGrey);
  }
}

void draw_name_field(uint32_t port, const SfDialog& d) {
  const QdRect& f = kSfPutNameField;
  text_at(port, f.top - 6, 14, d.prompt, kBlack);
  qd_fill_rect_rgb(port, f, kWhite);
  frame(port, rect_inset(f, -2, -2), kBlack);
  int32_t width = text_width(port, d.name);
  if (d.select_all) {
    // The bar reaches one pixel past the text on either side.
    qd_fill_rect_rgb(port, {int16_t(f.top + 1), int16_t(f.left + 1), int16_t(f.bottom - 1), int16_t(f.left + 3 + width)},
                     kBlack);
    text_at(port, f.bottom - 4, f.left + 2, d.name, kWhite);
  } else {
    text_at(port, f.bottom - 4, f.left + 2, d.name, kBlack);
    // The caret is one pixel wide and stands right after the text, the only place where typing
    // adds to the name.
    qd_fill_rect_rgb(port,
                     {int16_t(f.top + 2), int16_t(f.left + 2 + width), int16_t(f.bottom - 2), int16_t(f.left + 3 + width)},
                     kBlack);
  }
}

}  // namespace

void sf_draw_dialog(const SfDialog& d) {
  uint32_t port = d.window;
  uint32_t saved = qd_current_port();
  qd_set_port(port);
  // Each text_at call changes this colour, so it is kept for the end.
  QdRgb saved_fore = qd_read_rgb(port + kPortRgbFgColor);
  guest_write16(port + kPortTxFont, 0);
  guest_write16(port + kPortTxSize, 12);
  guest_write16(port + kPortTxFace, 0);
  // This mode paints only the glyphs' own pixels, so white text keeps the black bar behind it.
  guest_write16(port + kPortTxMode, uint16_t(kSrcOr));

  VfsLocation here = sf_current_folder();
  qd_fill_rect_rgb(port, {0, 0, d.height(), kDialogWidth}, kWhite);
  frame(port, {8, 14, 18, 26}, kBlack);
  qd_fill_rect_rgb(port, {8, 14, 11, 20}, kBlack);
  text_at(port, 18, 32, vfs_dir_name(here.vrefnum, here.dir_id), kBlack);
  frame(port, rect_inset(kSfList, -1, -1), kBlack);
  draw_rows(port, d);

  int32_t parent = vfs_parent_dir_id(here.vrefnum, here.dir_id);
  button(port, kSfUpButton, "Up", parent <= kRootParentId ? kGrey : kBlack);
  // The same conditions under which activate does something, so a grey button is one that would do
  // nothing.
  bool enabled = d.put() ? !d.name.empty() : d.selection >= 0 && d.selection < d.count();
  default_button_frame(port, d.default_button(), d.put() ? "Save" : "Open", enabled);
  button(port, d.cancel_button(), "Cancel", kBlack);
  if (d.put()) draw_name_field(port, d);

  qd_set_port_rgb(port, PortColour::Fore, saved_fore);
  qd_set_port(saved);
  present_frame(true);
}
