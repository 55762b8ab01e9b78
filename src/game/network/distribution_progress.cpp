// The progress dialog shown while a network game's map and physics are handed out: a
// message and a bar in a frame, drawn by the dialog's user item.
#include "game/network/network_entry.h"
#include "game/shell/shell.h"
#include "game/shell/utilities.h"

namespace {
using namespace game;

constexpr uint32_t kProcInfoUserItem = 0x2C0;  // a WindowPtr and a 16-bit item, stack-based
constexpr int8_t kProgressPowerPcIsa = 1;
constexpr int16_t kBlackColor = 33;
constexpr int16_t kWatchCursor = 4;

Ref<progress_dialog_data> progress() { return Ref<progress_dialog_data>{progress_data.address()}; }

// A frame holding GetDialogItem's three answers.
constexpr uint32_t kItemType = 0, kItemHandle = 4, kItemRect = 8, kItemLocals = 16;

void dialog_item_of(Routine& self, uint32_t dialog, int16_t item, uint32_t locals) {
  self.call_import(Import::GetDialogItem, dialog, item, locals + kItemType, locals + kItemHandle, locals + kItemRect);
}
}  // namespace

// open_progress_dialog(message): shows DLOG 10002 in front with the message and an empty
// bar, remembers the port and device, and shows the watch cursor.
VH_ROUTINE(open_progress_dialog) {
  int16_t message = int16_t(s16(ctx.r[3]));
  Frame<kItemLocals> frame(self);
  uint32_t locals = frame.local(0);
  progress().set(progress_dialog_data::dialog,
                 self.call_import(Import::GetNewDialog, kProgressDialog, uint32_t(0), uint32_t(0xFFFFFFFF)));
  progress().set(progress_dialog_data::user_item_procedure,
                 self.call_import(Import::NewRoutineDescriptor, routine_vector(draw_distribute_progress),
                                  kProcInfoUserItem, kProgressPowerPcIsa));
  self.call_import(Import::GetGWorld, progress().address + progress_dialog_data::old_port.offset,
                   progress().address + progress_dialog_data::old_device.offset);
  uint32_t dialog = progress().get(progress_dialog_data::dialog);
  self.call_import(Import::SetPort, dialog);
  dialog_item_of(self, dialog, kProgressBarItem, locals);
  self.call_import(Import::SetDialogItem, dialog, kProgressBarItem, load<int16_t>(locals + kItemType),
                   progress().get(progress_dialog_data::user_item_procedure), locals + kItemRect);
  self.call(set_progress_dialog_message, message);
  self.call_import(Import::ShowWindow, progress().get(progress_dialog_data::dialog));
  self.call_import(Import::DrawDialog, progress().get(progress_dialog_data::dialog));
  self.call_import(Import::SetCursor, load<uint32_t>(self.call_import(Import::GetCursor, kWatchCursor)));
}

// set_progress_dialog_message(message): string `message` of STR# 143 in the text item.
VH_ROUTINE(set_progress_dialog_message) {
  int16_t message = int16_t(s16(ctx.r[3]));
  Frame<kItemLocals> frame(self);
  uint32_t locals = frame.local(0);
  dialog_item_of(self, progress().get(progress_dialog_data::dialog), kProgressMessageItem, locals);
  self.call(getpstr, temporary_string.address(), kProgressStrings, message);
  self.call_import(Import::SetDialogItemText, load<uint32_t>(locals + kItemHandle), temporary_string.address());
}

// draw_progress_bar(done, total): fills done / total of the bar from its left edge.
VH_ROUTINE(draw_progress_bar) {
  int32_t done = int32_t(ctx.r[3]), total = int32_t(ctx.r[4]);
  Frame<kItemLocals> frame(self);
  uint32_t locals = frame.local(0);
  dialog_item_of(self, progress().get(progress_dialog_data::dialog), kProgressBarItem, locals);
  uint32_t rect = locals + kItemRect;
  int16_t left = load<int16_t>(rect + 2), right = load<int16_t>(rect + 6);
  // The product is formed in 64 bits: a large transfer's byte counts overflow 32.
  int32_t width = 0;
  if (total != 0) width = int32_t(uint32_t(int64_t(wrap_sub(right, left)) * done / total));
  store<int16_t>(rect + 6, int16_t(wrap_add(left, width)));
  self.call_import(Import::RGBForeColor, rgb_progress_bar.address);
  self.call_import(Import::PaintRect, rect);
  self.call_import(Import::ForeColor, int32_t(kBlackColor));
}

// reset_progress_bar(): an empty bar again.
VH_ROUTINE(reset_progress_bar) {
  self.call(draw_distribute_progress, progress().get(progress_dialog_data::dialog), kProgressBarItem);
}

// close_progress_dialog(): back to the port, device and cursor of before, and the dialog gone.
VH_ROUTINE(close_progress_dialog) {
  self.call_import(Import::SetGWorld, progress().get(progress_dialog_data::old_port),
                   progress().get(progress_dialog_data::old_device));
  self.call_import(Import::SetCursor, qd.address() + kQdArrow);
  self.call(MyDisposeDialog, progress().get(progress_dialog_data::dialog), kProgressDialog);
  self.call_import(Import::DisposeRoutineDescriptor, progress().get(progress_dialog_data::user_item_procedure));
}

// draw_distribute_progress(dialog, item): the bar's user item: the whole bar in the
// background colour inside a black frame.
VH_ROUTINE(draw_distribute_progress) {
  uint32_t dialog = ctx.r[3];
  int16_t item = int16_t(s16(ctx.r[4]));
  Frame<8 + kItemLocals> frame(self);
  uint32_t port = frame.local(0), device = frame.local(4), locals = frame.local(8);
  self.call_import(Import::GetGWorld, port, device);
  self.call_import(Import::SetPort, dialog);
  dialog_item_of(self, dialog, item, locals);
  uint32_t rect = locals + kItemRect;
  self.call_import(Import::PenNormal);
  self.call_import(Import::RGBForeColor, rgb_progress_background.address);
  self.call_import(Import::PaintRect, rect);
  self.call_import(Import::ForeColor, int32_t(kBlackColor));
  self.call_import(Import::InsetRect, rect, int16_t(-1), int16_t(-1));
  self.call_import(Import::FrameRect, rect);
  self.call_import(Import::SetGWorld, load<uint32_t>(port), load<uint32_t>(device));
}
