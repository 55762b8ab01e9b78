// The monitor choice dialog: a map of the monitors scaled down 16 times around the main
// screen's centre, the usable ones painted in one colour and the others in another, the
// chosen one framed thicker and the main screen marked by a menu-bar strip. A click on a
// usable monitor chooses it; OK hands the working spec back.
#include "game/shell/dialogs.h"

namespace game {
namespace {
constexpr int32_t kMapScale = 16;

// Screen devices that are active: the only ones the map shows.
bool qualifies(Routine& self, uint32_t device) {
  return u8(self.call_import(Import::TestDeviceAttribute, device, kScreenDeviceAttribute)) != 0 &&
         u8(self.call_import(Import::TestDeviceAttribute, device, kScreenActiveAttribute)) != 0;
}

void copy_spec(uint32_t to, uint32_t from) {
  for (uint32_t i = 0; i < gd_spec::kSize; i += 2) store<uint16_t>(to + i, load<uint16_t>(from + i));
}

// True when the device can show the working spec's depth and colour (`test` receives the
// spec built for it).
bool shows_working_depth(Routine& self, uint32_t test, uint32_t working, uint32_t device) {
  Ref<gd_spec> s{working};
  self.call(BuildExplicitGDSpec, test, device, s.get(gd_spec::flags), s.get(gd_spec::bit_depth), int16_t(0),
            int16_t(0));
  return u8(self.call(HasDepthGDSpec, test)) != 0;
}

int32_t centre(int32_t low, int32_t high) { return low + divw(high - low, 2); }
}  // namespace
}  // namespace game

// display_device_dialog(spec) -> the chosen device, or nil when no monitor shows the spec.
VH_ROUTINE(display_device_dialog) {
  Frame<4> frame(self);
  uint32_t item_hit = frame.local(0);
  uint32_t spec = ctx.r[3];
  uint32_t device = self.call(BestDevice, spec);
  if (device == 0) {
    ctx.r[3] = 0;
    return;
  }
  uint32_t dialog = self.call(myGetNewDialog, kDeviceDialog, uint32_t(0), uint32_t(0xFFFFFFFF), uint32_t(0));
  uint32_t filter = self.call_import(Import::NewRoutineDescriptor, device_dialog_filter_vector.vector(),
                                     kProcInfoModalFilter, kPowerPCInstructionSet);
  Ref<device_dialog_state_data> state = device_state();
  copy_spec(state.address, spec);
  state.set(device_dialog_state_data::device, device);
  self.call(device_dialog_instantiate_proc, dialog);
  self.call_import(Import::ShowWindow, dialog);
  uint32_t result = device;
  int16_t item = 0;
  Ref<gd_spec> working = state.at(device_dialog_state_data::spec);
  do {
    self.call_import(Import::ModalDialog, filter, item_hit);
    item = load<int16_t>(item_hit);
    switch (item) {
      case 1:
        copy_spec(spec, working.address);
        result = state.get(device_dialog_state_data::device);
        break;
      case kDeviceColorItem:
        working.set(gd_spec::flags, uint16_t(working.get(gd_spec::flags) | kGDSpecColor));
        self.call(device_dialog_instantiate_proc, dialog);
        break;
      case kDeviceGreyItem:
        working.set(gd_spec::flags, uint16_t(working.get(gd_spec::flags) & ~kGDSpecColor));
        self.call(device_dialog_instantiate_proc, dialog);
        break;
      case kDeviceMapItem: self.call(device_dialog_instantiate_proc, dialog); break;
      default: break;
    }
    self.poll();
  } while (item != 1 && item != 2);
  self.call(MyDisposeDialog, dialog, kDeviceDialog);
  self.call_import(Import::DisposeRoutineDescriptor, filter);
  ctx.r[3] = result;
}

// device_dialog_instantiate_proc(dialog): the colour buttons and the monitor's name from
// the working spec and device.
VH_ROUTINE(device_dialog_instantiate_proc) {
  Frame<kDialogItemLocalsSize> frame(self);
  DialogItemLocals item{frame.local(0)};
  uint32_t dialog = ctx.r[3];
  Ref<device_dialog_state_data> state = device_state();
  bool colour = (state.at(device_dialog_state_data::spec).get(gd_spec::flags) & kGDSpecColor) != 0;
  self.call(modify_radio_button_family, dialog, kDeviceColorItem, kDeviceGreyItem,
            colour ? kDeviceColorItem : kDeviceGreyItem);
  uint32_t name = temporary_string.address();
  if (s16(self.call(GetNameFromGDevice, state.get(device_dialog_state_data::device), name)) != 0) store<uint8_t>(name, 0);
  uint32_t handle = get_dialog_item(self, dialog, kDeviceNameItem, item);
  self.call_import(Import::SetDialogItemText, handle, name);
}

// device_dialog_filter_proc(dialog, event, item hit) -> true when the event was taken:
// draws the map on the dialog's update and takes every click in it.
VH_ROUTINE(device_dialog_filter_proc) {
  Frame<8 + kDialogItemLocalsSize + 4> frame(self);
  uint32_t port = frame.local(0), device = frame.local(4), where = frame.local(8 + kDialogItemLocalsSize);
  DialogItemLocals item{frame.local(8)};
  uint32_t dialog = ctx.r[3], item_hit = ctx.r[5];
  Ref<event_record> event{ctx.r[4]};
  self.call_import(Import::GetGWorld, port, device);
  self.call_import(Import::SetPort, dialog);
  get_dialog_item(self, dialog, kDeviceMapItem, item);
  Ref<device_dialog_state_data> state = device_state();
  uint32_t working = state.address;
  bool consumed = false;
  uint16_t what = event.get(event_record::what);
  if (what == kUpdateKind && event.get(event_record::message) == dialog) {
    self.call(draw_device_area, working, state.get(device_dialog_state_data::device), item.box);
  } else if (what == kMouseDownKind) {
    store<int16_t>(where, event.get(event_record::where_v));
    store<int16_t>(where + 2, event.get(event_record::where_h));
    self.call_import(Import::GlobalToLocal, where);
    if (s16(self.call_import(Import::FindDialogItem, dialog, load<uint32_t>(where))) == kDeviceMapItem - 1) {
      uint32_t chosen = self.call(click_in_device_area, working, item.box, load<uint32_t>(where));
      if (chosen != 0 && chosen != state.get(device_dialog_state_data::device)) {
        state.set(device_dialog_state_data::device, chosen);
        Ref<gd_spec> s{working};
        self.call(BuildExplicitGDSpec, working, chosen, s.get(gd_spec::flags), s.get(gd_spec::bit_depth), int16_t(0),
                  int16_t(0));
        self.call(draw_device_area, working, chosen, item.box);
        store<int16_t>(item_hit, kDeviceMapItem);
      }
      consumed = true;
    }
  }
  self.call_import(Import::SetGWorld, load<uint32_t>(port), load<uint32_t>(device));
  if (consumed) {
    ctx.r[3] = 1;
    return;
  }
  ctx.r[3] = u8(self.call(general_filter_proc, dialog, event.address, item_hit));
}

// draw_device_area(working spec, chosen device, area): the monitor map.
VH_ROUTINE(draw_device_area) {
  Frame<4 + rect_data::kSize + gd_spec::kSize> frame(self);
  uint32_t offset = frame.local(0), box = frame.local(4), test = frame.local(4 + rect_data::kSize);
  uint32_t spec = ctx.r[3], chosen = ctx.r[4], area = ctx.r[5];
  self.call(get_device_area_offset, area, offset);
  self.call_import(Import::EraseRect, area);
  self.call_import(Import::FrameRect, area);
  for (uint32_t d = self.call_import(Import::GetDeviceList); d != 0; d = self.call_import(Import::GetNextDevice, d)) {
    if (qualifies(self, d)) {
      self.call(get_device_area_frame, d, box, load<uint32_t>(offset));
      uint32_t colour = shows_working_depth(self, test, spec, d) ? device_usable_color.address
                                                                   : device_unusable_color_address();
      self.call_import(Import::RGBForeColor, colour);
      self.call_import(Import::PaintRect, box);
      self.call_import(Import::RGBForeColor, default_foreground_color.address());
      if (d == chosen) self.call_import(Import::PenSize, int16_t(2), int16_t(2));
      self.call_import(Import::FrameRect, box);
      self.call_import(Import::PenSize, int16_t(1), int16_t(1));
      if (d == self.call_import(Import::GetMainDevice)) {
        Ref<rect_data> r{box};
        r.set(rect_data::bottom, int16_t(r.get(rect_data::top) + kMenuBarStrip));
        self.call_import(Import::EraseRect, box);
        self.call_import(Import::FrameRect, box);
      }
    }
    self.poll();
  }
}

// click_in_device_area(working spec, area, point) -> the usable monitor under the point,
// or nil.
VH_ROUTINE(click_in_device_area) {
  Frame<4 + rect_data::kSize + gd_spec::kSize> frame(self);
  uint32_t offset = frame.local(0), box = frame.local(4), test = frame.local(4 + rect_data::kSize);
  uint32_t spec = ctx.r[3], area = ctx.r[4], point = ctx.r[5];
  self.call(get_device_area_offset, area, offset);
  uint32_t found = 0;
  for (uint32_t d = self.call_import(Import::GetDeviceList); d != 0; d = self.call_import(Import::GetNextDevice, d)) {
    if (qualifies(self, d) && shows_working_depth(self, test, spec, d)) {
      self.call(get_device_area_frame, d, box, load<uint32_t>(offset));
      if (u8(self.call_import(Import::PtInRect, point, box)) != 0) {
        found = d;
        break;
      }
    }
    self.poll();
  }
  ctx.r[3] = found;
}

// get_device_area_offset(area, offset out): where the map's origin lies in the area, so that
// the main screen's centre falls on the area's centre.
VH_ROUTINE(get_device_area_offset) {
  Ref<rect_data> area{ctx.r[3]};
  uint32_t out = ctx.r[4];
  uint32_t main = self.call_import(Import::GetMainDevice);
  Ref<rect_data> screen{load<uint32_t>(main) + kGDeviceRect};
  int32_t h = centre(area.get(rect_data::left), area.get(rect_data::right)) -
              divw(centre(screen.get(rect_data::left), screen.get(rect_data::right)), kMapScale);
  int32_t v = centre(area.get(rect_data::top), area.get(rect_data::bottom)) -
              divw(centre(screen.get(rect_data::top), screen.get(rect_data::bottom)), kMapScale);
  self.call_import(Import::SetPt, out, int16_t(h), int16_t(v));
}

// get_device_area_frame(device, frame out, offset): the device's place on the map.
VH_ROUTINE(get_device_area_frame) {
  uint32_t device = ctx.r[3];
  Ref<rect_data> out{ctx.r[4]};
  uint32_t offset = ctx.r[5];
  Ref<rect_data> screen{load<uint32_t>(device) + kGDeviceRect};
  out.set(rect_data::top, int16_t(divw(screen.get(rect_data::top), kMapScale)));
  out.set(rect_data::left, int16_t(divw(screen.get(rect_data::left), kMapScale)));
  out.set(rect_data::bottom, int16_t(divw(screen.get(rect_data::bottom), kMapScale)));
  out.set(rect_data::right, int16_t(divw(screen.get(rect_data::right), kMapScale)));
  self.call_import(Import::OffsetRect, out.address, int16_t(s16(offset)), int16_t(s16(offset >> 16)));
}
