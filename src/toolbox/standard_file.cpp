// Standard File's dialog loop, its events, the folder listing with the type list and the
// guest filter, the replies, and the three handlers.
#include "toolbox/standard_file.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"
#include "presentation/input.h"
#include "runtime/registry.h"
#include "runtime/services.h"
#include "runtime/translated.h"
#include "toolbox/standard_file_dialog.h"
#include "toolbox/toolbox_internal.h"
#include "toolbox/window.h"

namespace {

// Runs a modal file dialog to its end and turns the outcome into a guest reply record.
// sf_run_dialog sets up the dialog's state and lists the folder, then loops: mouse_down or
// key_down changes the state, and the dialog is redrawn until finish marks it done. The current
// folder lives in a static record outside the dialog, so the next dialog opens where the last one
// was left, even after a cancel. The handlers only unpack registers, run the dialog and write the
// reply.
constexpr uint16_t kEveryEvent = 0xFFFF;
constexpr uint8_t kCharEscape = 27, kCharUp = 30,
                  kCharDown = 31, kCharColon = ':';
constexpr int16_t kDialogBoxProc = 1;

struct SfState {
  VfsLocation folder{0, 0};
  uint32_t filter_block = 0, filter_name = 0;  // made on first use in the system region
};

SfState& sf_state() {
  static SfState s;
  return s;
}

VfsLocation& folder() { return sf_state().folder; }

// True when the guest filter asks to hide the file.
bool filter_hides(const SfDialog& d, const VfsEntry& file) {
  SfState& s = sf_state();
  if (!s.filter_block) {
    s.filter_block = system_alloc(kSfFilterBlockSize, 4);
    s.filter_name = system_alloc(kSfFilterNameSize, 4);
  }
  // The blocks are reused for every file, so both are zeroed first; otherwise values from the
  // previous file, or written by the guest, would remain in the fields not set below.
  std::memset(guest_ptr(s.filter_block), 0, kSfFilterBlockSize);
  std::memset(guest_ptr(s.filter_name), 0, kSfFilterNameSize);
  // One of the 64 bytes holds the length, which leaves 63 for the name.
  write_str255(s.filter_name, file.name.substr(0, kSfFilterNameSize - 1));
  guest_write32(s.filter_block + kPbNamePtr, s.filter_name);
  guest_write16(s.filter_block + kPbVRefNum, uint16_t(folder().vrefnum));
  guest_write32(s.filter_block + kPbFdType, file.type);
  guest_write32(s.filter_block + kPbFdCreator, file.creator);
  guest_write32(s.filter_block + kPbParID, uint32_t(folder().dir_id));
  // The filter runs on the context it came with, else on the current one, and on the main context
  // as the last resort.
  GuestContext* ctx = d.filter.ctx ? d.filter.ctx : current_context();
  if (!ctx) ctx = &main_context;
  uint32_t arg = s.filter_block;
  // Only the low byte of the guest's result counts as its answer; the upper bits are ignored.
  return (call_guest(*ctx, d.filter.vector, &arg, 1) & 0xFF) != 0;
}

bool type_listed(const SfDialog& d, uint32_t type) {
  if (d.num_types <= 0) return true;
  for (int32_t i = 0; i < d.num_types; ++i)
    if (guest_read32(d.type_list + 4 * uint32_t(i)) == type) return true;
  return false;
}

void list_files(SfDialog& d) {
  d.files.clear();
  for (VfsEntry& e : vfs_list_directory(folder().vrefnum, folder().dir_id)) {
    // Folders skip both tests so that they stay reachable whatever the filter says. The type list
    // comes first, which saves a guest call for each file it rejects.
    if (!e.is_folder && !d.put()) {
      if (!type_listed(d, e.type)) continue;
      if (d.filter.vector && filter_hides(d, e)) continue;
    }
    d.files.push_back(std::move(e));
  }
}

// Shows the folder at `dir_id` from its first row.
void enter_folder(SfDialog& d, int32_t dir_id) {
  // The folder has to change before list_files, which reads it from the shared state.
  folder().dir_id = dir_id;
  list_files(d);
  // In an empty folder row 0 does not exist; activate checks the range before using it.
  d.selection = d.put() ? -1 : 0;
  d.first_visible = 0;
}

// Whether saving under `name` meets a file already there: a listed entry of that Mac name,
// or a host file at the host name the File Manager would give it.
bool name_taken(const std::string& name) {
  if (vfs_find_entry(folder().vrefnum, folder().dir_id, name)) return true;
  std::optional<std::filesystem::path> path = vfs_spec_host_path({folder().vrefnum, folder().dir_id, name});
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as taken.
  // Passing an error code keeps a failed look-up from throwing.
  return path && std::filesystem::exists(std::filesystem::symlink_status(*path, ec));
}

void finish(SfDialog& d, bool good, bool replacing, const std::string& name) {
  d.done = true;
  d.result = good ? SfResult{true, replacing, {folder().vrefnum, folder().dir_id, name}} : SfResult{};
}

// The default action: save under the typed name, open the selected file, or enter the
// selected folder.
void activate(SfDialog& d) {
  if (d.put()) {
    // With an empty name nothing happens and the dialog stays open. A name already in use is only
    // reported through the replacing flag; no question is asked here.
    if (!d.name.empty()) finish(d, true, name_taken(d.name), d.name);
    return;
  }
  if (d.selection < 0 || d.selection >= d.count()) return;
  const VfsEntry& e = d.files[size_t(d.selection)];
  if (e.is_folder) {
    // The id is worked out before enter_folder runs, because that clears the vector `e` refers to.
    enter_folder(d, vfs_dir_id_for_path(folder().vrefnum, e.host_path));
  } else {
    finish(d, true, false, e.name);
  }
}

void mouse_down(SfDialog& d, const EventRecord& e, const QdRect& bounds) {
  // Turns the screen position into the window-local one that the layout rectangles use.
  int32_t v = e.where_v - bounds.top, h = e.where_h - bounds.left;
  if (rect_contains(kSfList, h, v)) {
    // The list's last pixel row lies below the eight rows drawn: it selects nothing.
    const int32_t shown = (v - 29) / kSfRowHeight;
    // At v 157 the division gives 128 / 16 = 8, which is refused; at v 28 it gives -1 / 16, which
    // rounds towards zero and so selects row 0.
    if (shown >= kSfRows) return;
    int32_t row = shown + d.first_visible;
    if (row < 0 || row >= d.count()) return;
    // last_click_row starts at -1, which equals no row, so a dialog's first click cannot pass for
    // a second one.
    if (row == d.last_click_row && e.when - d.last_click_ticks < kSfDoubleClickTicks) {
      activate(d);
      return;
    }
    // When saving, files are listed for information only, so just folders can be selected.
    if (!d.put() || d.files[size_t(row)].is_folder) d.selection = row;
    d.last_click_row = row;
    d.last_click_ticks = e.when;
  } else if (d.put() && rect_contains(kSfPutNameField, h, v)) {
    // Dropping the selection makes the next key edit the name instead of replacing it.
    d.select_all = false;
  } else if (rect_contains(d.default_button(), h, v)) {
    activate(d);
  } else if (rect_contains(d.cancel_button(), h, v)) {
    finish(d, false, false, "");
  } else if (rect_contains(kSfUpButton, h, v)) {
    int32_t parent = vfs_parent_dir_id(folder().vrefnum, folder().dir_id);
    if (parent > kRootParentId) enter_folder(d, parent);
  }
}

void key_down(SfDialog& d, const EventRecord& e) {
  uint8_t c = uint8_t(e.message & 0xFF);
  if (c == kCharReturn || c == kCharEnter) {
    activate(d);
  } else if (c == kCharEscape || (c == '.' && (e.modifiers & kCmdKey))) {
    finish(d, false, false, "");
  } else if (!d.put() && c == kCharUp) {
    d.selection = std::max(d.selection - 1, 0);
  } else if (!d.put() && c == kCharDown) {
    // With an empty list this gives min(1, -1) = -1, no selection.
    d.selection = std::min(d.selection + 1, d.count() - 1);
  } else if (d.put() && c == kCharBackspace) {
    if (d.select_all) d.name.clear();
    else if (!d.name.empty()) d.name.pop_back();
    d.select_all = false;
  } else if (d.put() && c >= 32 && c != kCharColon) {
    // The first character typed over a selected name replaces all of it. Once the name is at its
    // limit, further characters are dropped.
    if (d.select_all) d.name.clear();
    if (d.name.size() < kSfNameLimit) d.name.push_back(char(c));
    d.select_all = false;
  }
  // Scrolls just far enough to show the selection: moving to row 8 with row 0 on top gives 8 - 7 =
  // 1, so rows 1 to 8 are shown.
  if (d.selection >= 0) {
    if (d.selection < d.first_visible) d.first_visible = d.selection;
    else if (d.selection >= d.first_visible + kSfRows) d.first_visible = d.selection - (kSfRows - 1);
  }
}

}  // namespace

VfsLocation sf_current_folder() { return folder(); }
void sf_set_current_folder(int16_t vrefnum, int32_t dir_id) { folder() = {vrefnum, dir_id}; }
void sf_reset_for_tests() { sf_state() = SfState{}; }

SfResult sf_run_dialog(SfMode mode, const std::string& prompt, const std::string& name, const SfFilter& filter,
                       int16_t num_types, uint32_t type_list) {
  if (folder().dir_id == 0) folder() = {vfs_default_vrefnum(), vfs_default_dir_id()};
  SfDialog d;
  d.mode = mode;
  d.prompt = prompt;
  d.name = name.substr(0, kSfNameLimit);
  d.select_all = !d.name.empty();
  d.filter = filter;
  d.num_types = num_types;
  d.type_list = type_list;
  const QdRect& bounds = d.put() ? kSfPutBounds : kSfGetBounds;
  d.window = wm_new_window(0, bounds, "", true, kDialogBoxProc, kNoBehind, false, 0, kWindowRecordSize);
  // Without a window the guest gets the same result as for a cancel.
  if (!d.window) return {};
  d.selection = d.put() ? -1 : 0;
  list_files(d);
  sf_draw_dialog(d);
  // Events queued before the dialog opened must not act on it; the flush after the loop likewise
  // keeps leftovers from reaching the guest.
  flush_events(kEveryEvent);
  while (!d.done) {
    pump_host_events();
    EventRecord e;
    if (!take_event(kEveryEvent, e, true)) {
      platform::sleep_ms(5);
      continue;
    }
    if (e.what == kMouseDown) mouse_down(d, e, bounds);
    else if (e.what == kKeyDown || e.what == kAutoKey) key_down(d, e);
    if (!d.done) sf_draw_dialog(d);
  }
  flush_events(kEveryEvent);
  wm_close_window(d.window);
  return d.result;
}

void sf_fill_reply(uint32_t reply, const SfResult& r) {
  std::memset(guest_ptr(reply), 0, kStandardFileReplySize);
  guest_write8(reply + 0, r.good ? 1 : 0);
  guest_write8(reply + 1, r.replacing ? 1 : 0);
  // After a cancel the rest of the record stays zero.
  if (!r.good) return;
  // A newly named file is not in the folder yet, so its type stays zero.
  if (std::optional<VfsEntry> e = vfs_find_entry(r.file.vrefnum, r.file.parent_id, r.file.name))
    guest_write32(reply + 2, e->type);
  write_fsspec(reply + 6, r.file);
}

void sf_fill_old_reply(uint32_t reply, const SfResult& r) {
  std::memset(guest_ptr(reply), 0, kSFReplySize);
  guest_write8(reply + 0, r.good ? 1 : 0);
  if (!r.good) return;
  // This record has no field for a directory, so volume and folder travel together as one
  // working-directory number.
  guest_write16(reply + 6, uint16_t(vfs_working_dir_refnum(r.file.vrefnum, r.file.parent_id)));
  // A length byte and 63 characters from offset 10 end exactly at the record's 74 bytes.
  write_str255(reply + 10, r.file.name.substr(0, 63));
}

namespace {

void h_StandardGetFile(GuestContext& ctx) {
  // Taken before the dialog runs, because the guest filter is called on this same context and may
  // change r6.
  uint32_t reply = ctx.r[6];
  SfResult r = sf_run_dialog(SfMode::Get, "", "", {ctx.r[3], &ctx}, int16_t(ctx.r[4]), ctx.r[5]);
  r.replacing = false;
  sf_fill_reply(reply, r);
}

void h_StandardPutFile(GuestContext& ctx) {
  uint32_t reply = ctx.r[5];
  sf_fill_reply(reply, sf_run_dialog(SfMode::Put, read_str255(ctx.r[3]), read_str255(ctx.r[4]), {}, 0, 0));
}

// where and dlgHook (r3, r6) are not used.
void h_SFPutFile(GuestContext& ctx) {
  uint32_t reply = ctx.r[7];
  sf_fill_old_reply(reply, sf_run_dialog(SfMode::Put, read_str255(ctx.r[4]), read_str255(ctx.r[5]), {}, 0, 0));
}

VH_REGISTER_HANDLER("StandardGetFile", h_StandardGetFile);
VH_REGISTER_HANDLER("StandardPutFile", h_StandardPutFile);
VH_REGISTER_HANDLER("SFPutFile", h_SFPutFile);

}  // namespace
