// Making, placing and closing the game's dialogs, and what they draw beyond their items:
// separator lines, frames broken around their titles, and the header picture.
#include "game/shell/utilities.h"

namespace game {
namespace {
constexpr uint32_t kDlogPositionedSize = 24;  // a 'DLOG' with a short title and a position code
constexpr uint32_t kDlogPositionCode = 22;
constexpr int16_t kSystem7 = 0x0700;
constexpr uint32_t kSysEnvSystemVersion = 4;
constexpr int16_t kHeaderInset = -4;
constexpr int16_t kTitleGap = 2;

struct WindowsItemLocals {
  uint32_t type, handle, box;
  int16_t kind() const { return load<int16_t>(type); }
};

void windows_get_item(Routine& self, uint32_t dialog, int32_t number, const WindowsItemLocals& item) {
  store<int16_t>(item.type, 0);
  store<uint32_t>(item.handle, 0);
  self.call_import(Import::GetDialogItem, dialog, int16_t(number), item.type, item.handle, item.box);
}

// A static text or resource control (enabled or not) lying across the top edge of `box`,
// starting right of its left edge: the title of a frame.
bool is_title_of(const WindowsItemLocals& title, Ref<rect_data> box) {
  int16_t kind = int16_t(title.kind() & ~kItemDisabledFlag);
  if (kind != kStaticTextType && kind != kResourceControlType) return false;
  Ref<rect_data> t{title.box};
  int16_t top = box.get(rect_data::top);
  return t.get(rect_data::top) < top && top < t.get(rect_data::bottom) &&
         box.get(rect_data::left) < t.get(rect_data::left);
}
}  // namespace
}  // namespace game

// draw_dialog_frames(dialog): user items 1 pixel high or wide as lines, user items under
// a title as frames broken around it; in the dialog's frame colour or grey pattern.
VH_ROUTINE(draw_dialog_frames) {
  Frame<48> frame(self);
  WindowsItemLocals item{frame.local(0), frame.local(4), frame.local(8)};
  WindowsItemLocals other{frame.local(16), frame.local(20), frame.local(24)};
  uint32_t dialog = ctx.r[3];
  bool colour = (load<uint16_t>(dialog + kPortVersion) & 0xC000) == 0xC000;
  if (colour) self.call_import(Import::RGBForeColor, dialog_frame_color.address);
  else self.call_import(Import::PenPat, qd.address() + kQdGray);
  Ref<rect_data> box{item.box};
  int32_t count = int32_t(load<int16_t>(load<uint32_t>(load<uint32_t>(dialog + kDialogItems)))) + 1;
  for (int32_t i = 1; i <= count; ++i) {
    bool drawn = false;
    windows_get_item(self, dialog, i, item);
    int16_t kind = item.kind();
    if (kind == kUserItemType || kind == kUserItemType + kItemDisabledFlag) {
      if (i < count) windows_get_item(self, dialog, i + 1, other);
      if (box.get(rect_data::bottom) == box.get(rect_data::top) + 1) {
        self.call_import(Import::MoveTo, box.get(rect_data::left), box.get(rect_data::top));
        self.call_import(Import::LineTo, box.get(rect_data::right), box.get(rect_data::top));
        drawn = true;
      } else if (box.get(rect_data::right) == box.get(rect_data::left) + 1) {
        self.call_import(Import::MoveTo, box.get(rect_data::left), box.get(rect_data::top));
        self.call_import(Import::LineTo, box.get(rect_data::left), box.get(rect_data::bottom));
        drawn = true;
      }
      if (i < count && is_title_of(other, box)) {
        self.call(draw_broken_frame, box.address, other.box);
        ++i;  // the title item is passed over
        drawn = true;
      }
      if (!drawn && i > 1) {
        windows_get_item(self, dialog, i - 1, other);
        if (is_title_of(other, box)) self.call(draw_broken_frame, box.address, other.box);
      }
    }
    self.poll();
  }
  if (colour) self.call_import(Import::RGBForeColor, default_foreground_color.address());
  else self.call_import(Import::PenPat, qd.address() + kQdBlack);
}

// draw_broken_frame(frame, title): the frame with its top edge open from 2 pixels left of
// the title to 2 pixels right of it.
VH_ROUTINE(draw_broken_frame) {
  Ref<rect_data> box{ctx.r[3]}, title{ctx.r[4]};
  self.call_import(Import::MoveTo, int16_t(title.get(rect_data::left) - kTitleGap), box.get(rect_data::top));
  self.call_import(Import::LineTo, box.get(rect_data::left), box.get(rect_data::top));
  self.call_import(Import::LineTo, box.get(rect_data::left), box.get(rect_data::bottom));
  self.call_import(Import::LineTo, box.get(rect_data::right), box.get(rect_data::bottom));
  self.call_import(Import::LineTo, box.get(rect_data::right), box.get(rect_data::top));
  self.call_import(Import::LineTo, int16_t(title.get(rect_data::right) + kTitleGap), box.get(rect_data::top));
}

// draw_dialog_header(dialog): the header procedure, free to draw just outside the port
// rectangle: visRgn and clipRgn are that rectangle grown by 4 meanwhile.
VH_ROUTINE(draw_dialog_header) {
  Frame<rect_data::kSize> frame(self);
  uint32_t rect = frame.local(0);
  uint32_t dialog = ctx.r[3];
  uint32_t vis = load<uint32_t>(dialog + kPortVisRgn), clip = load<uint32_t>(dialog + kPortClipRgn);
  uint32_t region = self.call_import(Import::NewRgn);
  std::memmove(guest_span(rect, rect_data::kSize), guest_span(dialog + kPortRect, rect_data::kSize), rect_data::kSize);
  self.call_import(Import::InsetRect, rect, kHeaderInset, kHeaderInset);
  self.call_import(Import::RectRgn, region, rect);
  store<uint32_t>(dialog + kPortVisRgn, region);
  store<uint32_t>(dialog + kPortClipRgn, region);
  self.call_pointer(dialog_header_proc.get(), dialog, rect);
  store<uint32_t>(dialog + kPortVisRgn, vis);
  store<uint32_t>(dialog + kPortClipRgn, clip);
  self.call_import(Import::DisposeRgn, region);
}

// myGetNewDialog(id, storage, behind, reference constant) -> the dialog, or nil.
VH_ROUTINE(myGetNewDialog) {
  int16_t id = int16_t(s16(ctx.r[3]));
  uint32_t storage = ctx.r[4], behind = ctx.r[5], reference = ctx.r[6];
  uint32_t resource = self.call_import(Import::GetResource, four_cc("DLOG"), id);
  if (resource != 0 && self.call_import(Import::GetHandleSize, resource) == kDlogPositionedSize) {
    uint32_t data = load<uint32_t>(resource);
    self.call(position_window, data, load<int16_t>(data + kDlogPositionCode));
  }
  uint32_t dialog = self.call_import(Import::GetNewDialog, id, storage, behind);
  if (dialog != 0) self.call_import(Import::SetWRefCon, dialog, reference);
  ctx.r[3] = dialog;
}

// MyDisposeDialog(dialog or nil, 'dctb' id): the dialog and its colour resource.
VH_ROUTINE(MyDisposeDialog) {
  uint32_t dialog = ctx.r[3];
  int16_t id = int16_t(s16(ctx.r[4]));
  if (dialog != 0) self.call_import(Import::DisposeDialog, dialog);
  if (id == 0) return;
  uint32_t colours = self.call_import(Import::GetResource, four_cc("dctb"), id);
  if (colours != 0) self.call_import(Import::ReleaseResource, colours);
}

// position_window(rect, code): places the rectangle by a 'DLOG' position code, on systems
// before 7.0 only (later ones place dialogs themselves).
VH_ROUTINE(position_window) {
  Frame<32> frame(self);
  uint32_t world = frame.local(0), area = frame.local(16), window_frame = frame.local(24);
  uint32_t rect = ctx.r[3];
  uint16_t code = uint16_t(ctx.r[4]);
  if (s16(self.call_import(Import::SysEnvirons, int16_t(2), world)) != 0 ||
      load<int16_t>(world + kSysEnvSystemVersion) >= kSystem7)
    return;
  if ((code & 0xFF) != 0x0A) return;
  uint32_t main_device = self.call_import(Import::GetMainDevice);
  std::memmove(guest_span(area, 8), guest_span(load<uint32_t>(main_device) + kGDeviceRect, 8), 8);
  int16_t menu_bar = int16_t(s16(self.call_import(Import::GetMBarHeight)));
  store<int16_t>(area, int16_t(load<int16_t>(area) + menu_bar));
  uint32_t front = self.call_import(Import::FrontWindow);
  switch (code & 0xC000) {
    case 0x4000:
      if (front != 0) {
        self.call(get_window_frame, front, window_frame);
        uint32_t device = self.call(MostDevice, window_frame);
        if (device != 0 && device != main_device)
          std::memmove(guest_span(area, 8), guest_span(load<uint32_t>(device) + kGDeviceRect, 8), 8);
      }
      break;
    case 0x8000:
      if (front != 0) self.call(get_window_frame, front, area);
      break;
    default:
      break;
  }
  switch (code & 0x3800) {
    case 0x2800: self.call(AdjustRect, area, rect, rect, int16_t(0)); break;
    case 0x3000: self.call(AdjustRect, area, rect, rect, int16_t(1)); break;
    default: break;
  }
}
