// The five panes of the preferences dialog: graphics, player, sound, input and environment.
// Each set-up shows its record in the pane's items (counted from `first`, the dialog's own
// item count), each hit changes the record, and each teardown stores what only the items
// hold.
#include "game/shell/dialogs.h"

namespace game {
namespace {
// Two bytes for each key definition. The same size serves the local copy and both block moves in
// hit_input_item, so the record's key codes and the copy keep the same length.
constexpr uint32_t kKeyCodesSize = 2 * kKeyDefinitionCount;

int16_t hilite_for(bool active) { return active ? kHiliteActive : kHiliteInactive; }

// Sets a control's highlight and value in one call. Passing kLeaveAsItIs for either one changes
// only the other, which lets the set-ups below dim an item without touching its setting.
void set_control(Routine& self, uint32_t dialog, int32_t item, int16_t hilite, int16_t value) {
  self.call(modify_control, dialog, int16_t(item), hilite, value);
}

// The value of the control of `item`.
int16_t control_value(Routine& self, uint32_t dialog, int32_t item) {
  // The item look-up needs room for its results, so a temporary frame provides it for the length
  // of this one call.
  Frame<kDialogItemLocalsSize> frame(self);
  DialogItemLocals locals{frame.local(0)};
  return int16_t(s16(self.call_import(Import::GetControlValue, get_dialog_item(self, dialog, item, locals))));
}

// Depth to pop-up entry: 16 gives 2, 32 gives 3, and every other depth, 8 included, gives 1. The
// depth case of hit_graphics_item is the inverse, and the two must change together.
int16_t depth_value(int16_t depth) { return depth == 16 ? 2 : depth == 32 ? 3 : 1; }

// One option check box of the sound pane: on with the record's flag, active when offered.
void show_sound_option(Routine& self, uint32_t dialog, int32_t item, uint16_t flags, uint16_t available,
                       uint16_t option) {
  // Availability and setting are shown independently: an option that is set in the record but not
  // offered appears checked and inactive, and its flag stays set.
  set_control(self, dialog, item, hilite_for((available & option) != 0), (flags & option) != 0 ? 1 : 0);
}

// The environment pane's rows: file type and the record's file spec and checksum or date.
struct EnvironmentRow {
  // `type` is the file type to list; `spec` and `value` are byte offsets from the start of the
  // preferences record, not addresses.
  uint32_t type, spec, value;
};
// The order is tied to the dialog: row n belongs to item first + 1 + n, in both the set-up and the
// hit routine. Moving a row without moving its pop-up would store one kind of file in another's
// fields.
constexpr EnvironmentRow kEnvironmentRows[4] = {
    {kMapFileType, environment_preferences_data::map_file.offset, environment_preferences_data::map_checksum.offset},
    {kPhysicsFileType, environment_preferences_data::physics_file.offset,
     environment_preferences_data::physics_checksum.offset},
    {kShapesFileType, environment_preferences_data::shapes_file.offset,
     environment_preferences_data::shapes_modification_date.offset},
    {kSoundsFileType, environment_preferences_data::sounds_file.offset,
     environment_preferences_data::sounds_modification_date.offset},
};
}  // namespace
}  // namespace game

// ---------------------------------------------------------------------------------------
// Graphics.

// setup_graphics_dialog(dialog, first, record): depths the monitor cannot show are given
// up; the accelerator forces 16 bits at low resolution and locks depth, resolution and
// monitor.
VH_ROUTINE(setup_graphics_dialog) {
  // The arguments are taken out of the registers before anything is called, because called
  // routines receive their own arguments in the same registers.
  uint32_t dialog = ctx.r[3];
  int32_t first = s16(ctx.r[4]);
  Ref<graphics_preferences_data> g{ctx.r[5]};
  uint32_t spec = g.address + graphics_preferences_data::device.offset;
  // The 32-bit test has to come before the 16-bit one, so that a depth can fall twice. With a
  // record at 32 and a monitor that shows neither, the first test lowers it to 16 and the second
  // to 8. In the other order it would stop at 16.
  bool has_32 = u8(self.call(machine_supports_32bit, spec)) != 0;
  if (!has_32 && g.get(graphics_preferences_data::bit_depth) == 32) g.set(graphics_preferences_data::bit_depth, 16);
  self.call(set_popup_enabled_state, dialog, int16_t(first + 4), int16_t(3), has_32);
  bool has_16 = u8(self.call(machine_supports_16bit, spec)) != 0;
  if (!has_16 && g.get(graphics_preferences_data::bit_depth) == 16) g.set(graphics_preferences_data::bit_depth, 8);
  self.call(set_popup_enabled_state, dialog, int16_t(first + 4), int16_t(2), has_16);
  // This comes after the fallbacks above, so the 16 bits set here replace whatever depth they
  // arrived at.
  if (g.get(graphics_preferences_data::acceleration) == 1) {
    g.set(graphics_preferences_data::high_resolution, 0);
    g.set(graphics_preferences_data::bit_depth, 16);
    g.set(graphics_preferences_data::byte_7, 0);
    // Entry 2 of the depth pop-up is 16 bits, matching the depth just stored.
    set_control(self, dialog, first + 4, kHiliteInactive, 2);
    set_control(self, dialog, first + 6, kHiliteInactive, kLeaveAsItIs);
    set_control(self, dialog, first + 1, kHiliteInactive, kLeaveAsItIs);
  } else {
    // The set-up runs again after hits, so the items that an earlier pass with acceleration made
    // inactive must be made active again here.
    set_control(self, dialog, first + 4, kHiliteActive, kLeaveAsItIs);
    set_control(self, dialog, first + 6, kHiliteActive, kLeaveAsItIs);
    set_control(self, dialog, first + 1, kHiliteActive, kLeaveAsItIs);
  }
  // Only the value is given now; the highlight chosen in the branch above stays.
  set_control(self, dialog, first + 4, kLeaveAsItIs, depth_value(g.get(graphics_preferences_data::bit_depth)));
  g.set(graphics_preferences_data::byte_7, 0);
  set_control(self, dialog, first + 2, kHiliteInactive, 0);
  // The record counts sizes from 0 and the pop-up counts entries from 1, so size 0 shows entry 1.
  // The gamma level below is shifted in the same way.
  set_control(self, dialog, first + 5, kLeaveAsItIs, int16_t(g.get(graphics_preferences_data::size) + 1));
  // Entry 1 is high resolution and entry 2 is low, so the flag's 1 and 0 become 1 and 2 here
  // rather than being shifted by one.
  set_control(self, dialog, first + 6, kLeaveAsItIs, g.get(graphics_preferences_data::high_resolution) != 0 ? 1 : 2);
  set_control(self, dialog, first + 7, kLeaveAsItIs, int16_t(g.get(graphics_preferences_data::gamma_level) + 1));
  // Only a code of exactly 1 for the record's device makes the box active. The check mark follows
  // the record regardless.
  bool can_accelerate = s16(self.call(hardware_acceleration_code, spec)) == 1;
  set_control(self, dialog, first + 3, hilite_for(can_accelerate),
              g.get(graphics_preferences_data::acceleration) == 1 ? 1 : 0);
}

// hit_graphics_item(dialog, first, record, item): the item's setting into the record, then
// the items shown again.
VH_ROUTINE(hit_graphics_item) {
  uint32_t dialog = ctx.r[3];
  int32_t first = s16(ctx.r[4]);
  Ref<graphics_preferences_data> g{ctx.r[5]};
  int32_t item = s16(ctx.r[6]);
  // The subtraction is made unsigned so that one comparison covers both ends: an item just before
  // `first` gives 0xFFFFFFFF, which fails the test just as 8 does.
  uint32_t which = uint32_t(item - first);
  if (which <= 7) {
    uint32_t target = graphics_item_cases.entry(which);
    switch (target) {
      case kGraphicsDeviceCase:
        // The dialog gets the address of the record's own device field. The set-up at the end then
        // tests depths and acceleration against whatever device that field holds.
        self.call(display_device_dialog, g.address + graphics_preferences_data::device.offset);
        break;
      case kGraphicsByte7Case:
        g.set(graphics_preferences_data::byte_7, g.get(graphics_preferences_data::byte_7) == 0 ? 1 : 0);
        break;
      case kGraphicsAccelerationCase:
        // Only 1 counts as on, so any other value becomes 1. The depth and resolution that
        // acceleration demands are not set here but by the set-up called at the end.
        g.set(graphics_preferences_data::acceleration, g.get(graphics_preferences_data::acceleration) == 1 ? 0 : 1);
        break;
      case kGraphicsDepthCase: {
        int16_t value = control_value(self, dialog, item);
        // Inverse of depth_value: entry 2 is 16 bits, entry 3 is 32, and anything else is 8.
        g.set(graphics_preferences_data::bit_depth, value == 2 ? 16 : value == 3 ? 32 : 8);
        break;
      }
      case kGraphicsSizeCase:
        g.set(graphics_preferences_data::size, int16_t(control_value(self, dialog, item) - 1));
        break;
      case kGraphicsResolutionCase:
        g.set(graphics_preferences_data::high_resolution, control_value(self, dialog, item) == 1 ? 1 : 0);
        break;
      case kGraphicsGammaCase:
        g.set(graphics_preferences_data::gamma_level, int16_t(control_value(self, dialog, item) - 1));
        break;
      case kGraphicsNothingCase: break;
      // A table entry that matches none of the cases above is dispatched as it stands, and the
      // routine returns without showing the items again.
      default: self.dispatch(target); return;
    }
  }
  // Showing the items again also applies the set-up's rules to the changed record, such as
  // lowering an unsupported depth. It is reached for items outside the table as well.
  self.call(setup_graphics_dialog, dialog, int16_t(first), g.address);
}

// Nothing is left to store, since each hit has already written its setting into the record.
VH_ROUTINE(teardown_graphics_dialog) { ctx.r[3] = 1; }

// ---------------------------------------------------------------------------------------
// Player.

// setup_player_dialog(dialog, first, record): difficulty, name (all selected), colour, team.
VH_ROUTINE(setup_player_dialog) {
  Frame<kDialogItemLocalsSize> frame(self);
  DialogItemLocals name{frame.local(0)};
  uint32_t dialog = ctx.r[3];
  int32_t first = s16(ctx.r[4]);
  Ref<player_preferences_data> p{ctx.r[5]};
  // Difficulty, colour and team are counted from 0 in the record and from 1 in the pop-ups;
  // hit_player_item subtracts the 1 again.
  set_control(self, dialog, first + 1, kLeaveAsItIs, int16_t(p.get(player_preferences_data::difficulty_level) + 1));
  uint32_t handle = get_dialog_item(self, dialog, first + 2, name);
  self.call_import(Import::SetDialogItemText, handle, (p.address + player_preferences_data::name.offset));
  // With the whole name selected, the first character typed replaces it.
  self.call_import(Import::SelectDialogItemText, dialog, int16_t(first + 2), int16_t(0), kSelectAll);
  set_control(self, dialog, first + 3, kLeaveAsItIs, int16_t(p.get(player_preferences_data::color) + 1));
  set_control(self, dialog, first + 4, kLeaveAsItIs, int16_t(p.get(player_preferences_data::team) + 1));
}

// hit_player_item(dialog, first, record, item): a pop-up's choice into the record.
VH_ROUTINE(hit_player_item) {
  uint32_t dialog = ctx.r[3];
  int32_t first = s16(ctx.r[4]);
  Ref<player_preferences_data> p{ctx.r[5]};
  int32_t item = s16(ctx.r[6]);
  // The name field, item first + 2, falls to the default: its text stays in the dialog until
  // teardown_player_dialog reads it. The set-up is not run again here, which would put the
  // record's old name back over the one being typed.
  switch (item - first) {
    case 1:
      p.set(player_preferences_data::difficulty_level, int16_t(control_value(self, dialog, item) - 1));
      break;
    case 3: p.set(player_preferences_data::color, int16_t(control_value(self, dialog, item) - 1)); break;
    case 4: p.set(player_preferences_data::team, int16_t(control_value(self, dialog, item) - 1)); break;
    default: break;
  }
}

// teardown_player_dialog(dialog, first, record) -> true: the typed name, cut to 32
// characters, into the record.
VH_ROUTINE(teardown_player_dialog) {
  // The frame holds the item look-up's results followed by a full Str255: a length byte and up to
  // 255 characters. The text is therefore read whole and cut only afterwards.
  Frame<kDialogItemLocalsSize + 256> frame(self);
  DialogItemLocals name{frame.local(0)};
  uint32_t text = frame.local(kDialogItemLocalsSize);
  uint32_t dialog = ctx.r[3];
  int32_t first = s16(ctx.r[4]);
  Ref<player_preferences_data> p{ctx.r[5]};
  uint32_t handle = get_dialog_item(self, dialog, first + 2, name);
  self.call_import(Import::GetDialogItemText, handle, text);
  uint8_t length = load<uint8_t>(text);
  if (length > kMaxPlayerNameLength) length = kMaxPlayerNameLength;
  // The shortened length goes back into the string's first byte, so the copy below carries the
  // right count with it.
  store<uint8_t>(text, length);
  uint32_t to = (p.address + player_preferences_data::name.offset);
  // The bound is inclusive because byte 0 is the length. A typed name of 40 characters is cut to
  // 32 and 33 bytes are copied; an empty name copies just its zero length byte.
  for (uint32_t i = 0; i <= length; ++i) store<uint8_t>(to + i, load<uint8_t>(text + i));
  ctx.r[3] = 1;
}

// ---------------------------------------------------------------------------------------
// Sound.

// setup_sound_dialog(dialog, first, record): the levels and the options the machine offers;
// dynamic tracking goes with stereo.
VH_ROUTINE(setup_sound_dialog) {
  uint32_t dialog = ctx.r[3];
  int32_t first = s16(ctx.r[4]);
  Ref<sound_manager_parameters> s{ctx.r[5]};
  // Asked once, with the flags as they stand on entry, and used for all five check boxes.
  uint16_t available = u16(self.call(available_sound_manager_flags, s.get(sound_manager_parameters::flags)));
  set_control(self, dialog, first + 5, kLeaveAsItIs, int16_t(s.get(sound_manager_parameters::volume) + 1));
  set_control(self, dialog, first + 7, kLeaveAsItIs, int16_t(s.get(sound_manager_parameters::music_volume) + 1));
  show_sound_option(self, dialog, first + 1, s.get(sound_manager_parameters::flags), available, kSoundStereo);
  // Done before the dynamic tracking box is shown, so that the box is drawn from the corrected
  // flags. The change is made in the record itself: turning stereo off also forgets the tracking
  // choice, and turning it on again does not bring it back.
  if ((s.get(sound_manager_parameters::flags) & kSoundStereo) == 0)
    s.set(sound_manager_parameters::flags, uint16_t(s.get(sound_manager_parameters::flags) & ~kSoundDynamicTracking));
  show_sound_option(self, dialog, first + 2, s.get(sound_manager_parameters::flags), available, kSoundDynamicTracking);
  show_sound_option(self, dialog, first + 3, s.get(sound_manager_parameters::flags), available, kSoundDoubleMemory);
  show_sound_option(self, dialog, first + 4, s.get(sound_manager_parameters::flags), available, kSoundAmbient);
  show_sound_option(self, dialog, first + 6, s.get(sound_manager_parameters::flags), available,
                    kSoundMorePermutations);
  self.call(PrepMusicPrefs, dialog, int16_t(first + 8));
}

// hit_sound_item(dialog, first, record, item): an option toggled, a level chosen and heard,
// or the music button; then the items shown again.
VH_ROUTINE(hit_sound_item) {
  uint32_t dialog = ctx.r[3];
  int32_t first = s16(ctx.r[4]);
  Ref<sound_manager_parameters> s{ctx.r[5]};
  int32_t item = s16(ctx.r[6]);
  uint32_t which = uint32_t(item - first);
  // The direction comes from the box as it is still shown, before the closing set-up redraws it: a
  // box showing 1 has its bit cleared, one showing 0 has it set. The other bits are kept.
  auto toggle = [&](uint16_t option) {
    uint16_t flags = s.get(sound_manager_parameters::flags);
    bool was_on = control_value(self, dialog, item) != 0;
    s.set(sound_manager_parameters::flags, uint16_t(was_on ? flags & ~option : flags | option));
  };
  if (which <= 8) {
    uint32_t target = sound_item_cases.entry(which);
    switch (target) {
      case kSoundStereoCase: toggle(kSoundStereo); break;
      case kSoundDynamicCase: toggle(kSoundDynamicTracking); break;
      case kSoundDoubleMemoryCase: toggle(kSoundDoubleMemory); break;
      case kSoundAmbientCase: toggle(kSoundAmbient); break;
      case kSoundMorePermutationsCase: toggle(kSoundMorePermutations); break;
      case kSoundVolumeCase:
        // The level is stored first, counted from 0, and the test sound is then played at the
        // stored level.
        s.set(sound_manager_parameters::volume, int16_t(control_value(self, dialog, item) - 1));
        self.call(test_sound_volume, s.get(sound_manager_parameters::volume), kTestSound);
        break;
      case kSoundMusicVolumeCase:
        s.set(sound_manager_parameters::music_volume, int16_t(control_value(self, dialog, item) - 1));
        self.call(test_sound_volume, s.get(sound_manager_parameters::music_volume), kTestSound);
        break;
      case kSoundMusicButtonCase: self.call(ProcessPrefsButton, s.address); break;
      case kSoundNothingCase: break;
      // As in the graphics pane, an unmatched table entry is dispatched directly and the closing
      // set-up is skipped.
      default: self.dispatch(target); return;
    }
  }
  // This call is what changes the check boxes on screen, and it drops dynamic tracking when the
  // hit has just turned stereo off.
  self.call(setup_sound_dialog, dialog, int16_t(first), s.address);
}

// The hits have already written the flags and both levels, so there is nothing to collect here.
VH_ROUTINE(teardown_sound_dialog) { ctx.r[3] = 1; }

// ---------------------------------------------------------------------------------------
// Input.

// setup_input_dialog(dialog, first, record): mouse or keyboard, and the mouse mode (active
// only with the mouse).
VH_ROUTINE(setup_input_dialog) {
  uint32_t dialog = ctx.r[3];
  int32_t first = s16(ctx.r[4]);
  Ref<input_preferences_data> in{ctx.r[5]};
  int16_t device = in.get(input_preferences_data::input_device);
  // Both mouse modes, 1 and 2, select the first button of the device pair; any other value shows
  // the keyboard.
  bool mouse = device == 1 || device == 2;
  self.call(modify_radio_button_family, dialog, int16_t(first + 1), int16_t(first + 2),
            int16_t(mouse ? first + 1 : first + 2));
  // The mode pair has a selection even for the keyboard: device 0 selects first + 4, which is then
  // shown inactive. teardown_input_dialog has to allow for that.
  self.call(modify_radio_button_family, dialog, int16_t(first + 4), int16_t(first + 5),
            int16_t(in.get(input_preferences_data::input_device) == 2 ? first + 5 : first + 4));
  set_control(self, dialog, first + 4, hilite_for(mouse), kLeaveAsItIs);
  set_control(self, dialog, first + 5, hilite_for(mouse), kLeaveAsItIs);
}

// hit_input_item(dialog, first, record, item): the radio pairs, and the key setup on a copy
// of the record's keys, installed when confirmed.
VH_ROUTINE(hit_input_item) {
  Frame<kKeyCodesSize> frame(self);
  uint32_t copy = frame.local(0);
  uint32_t dialog = ctx.r[3];
  int32_t first = s16(ctx.r[4]);
  Ref<input_preferences_data> in{ctx.r[5]};
  int32_t item = s16(ctx.r[6]);
  uint32_t codes = in.address + input_preferences_data::keycodes.offset;
  switch (item - first) {
    case 1:
    case 2: {
      // The hit changes only the buttons. The record keeps its old device until
      // teardown_input_dialog reads them.
      self.call(modify_radio_button_family, dialog, int16_t(first + 1), int16_t(first + 2), int16_t(item));
      // The mode buttons are active only when the item hit is first + 1, the mouse.
      int16_t hilite = hilite_for(item - first == 1);
      set_control(self, dialog, first + 4, hilite, kLeaveAsItIs);
      set_control(self, dialog, first + 5, hilite, kLeaveAsItIs);
      break;
    }
    case 3:
      // configure_key_setup works on the copy, so when it answers 0 the record's key codes are
      // left as they were. Otherwise the copy replaces them and is passed to set_keys at once,
      // without waiting for the pane's teardown.
      std::memmove(guest_span(copy, kKeyCodesSize), guest_span(codes, kKeyCodesSize), kKeyCodesSize);
      if (u8(self.call(configure_key_setup, copy)) != 0) {
        std::memmove(guest_span(codes, kKeyCodesSize), guest_span(copy, kKeyCodesSize), kKeyCodesSize);
        self.call(set_keys, copy);
      }
      break;
    case 4:
    case 5:
      self.call(modify_radio_button_family, dialog, int16_t(first + 4), int16_t(first + 5), int16_t(item));
      break;
    default: break;
  }
}

// teardown_input_dialog(dialog, first, record) -> true: the device from the buttons:
// 0 keyboard, 1 and 2 the mouse modes.
VH_ROUTINE(teardown_input_dialog) {
  uint32_t dialog = ctx.r[3];
  int32_t first = s16(ctx.r[4]);
  Ref<input_preferences_data> in{ctx.r[5]};
  int16_t device = 2;
  // The keyboard button must be tested first, because the mode pair keeps its selection while
  // inactive. With the keyboard and first + 4 both selected the answer is 0; testing the mode
  // first would give 1. With neither button on, the starting value 2 stands.
  if (control_value(self, dialog, first + 2) != 0) {
    device = 0;
  } else if (control_value(self, dialog, first + 4) != 0) {
    device = 1;
  }
  in.set(input_preferences_data::input_device, device);
  ctx.r[3] = 1;
}

// ---------------------------------------------------------------------------------------
// Environment.

// setup_environment_dialog(dialog, first, record): the pop-ups list the environment files
// found, each with the record's file chosen.
VH_ROUTINE(setup_environment_dialog) {
  uint32_t dialog = ctx.r[3];
  int32_t first = s16(ctx.r[4]);
  uint32_t record = ctx.r[5];
  // Without memory for the file list the pop-ups are left unfilled, and the return comes before
  // the cursor is changed.
  if (u8(self.call(allocate_extensions_memory)) == 0) return;
  uint32_t watch = self.call_import(Import::GetCursor, kWatchCursor);
  // GetCursor answers a handle, while SetCursor wants the cursor's own address, hence the load.
  self.call_import(Import::SetCursor, load<uint32_t>(watch));
  self.call(build_extensions_list);
  for (int32_t row = 0; row < 4; ++row) {
    const EnvironmentRow& r = kEnvironmentRows[row];
    // The entry to choose is identified by the stored checksum or modification date, not by the
    // file spec.
    self.call(fill_in_popup_with_filetype, dialog, int16_t(first + 1 + row), r.type, load<uint32_t>(record + r.value));
    self.poll();
  }
  self.call_import(Import::SetCursor, qd.address() + kQdArrow);
}

// hit_environment_item(dialog, first, record, item): the chosen file's spec and checksum
// or date into the record.
VH_ROUTINE(hit_environment_item) {
  uint32_t dialog = ctx.r[3];
  int32_t first = s16(ctx.r[4]);
  uint32_t record = ctx.r[5];
  int32_t item = s16(ctx.r[6]);
  // Items first + 1 to first + 4 become rows 0 to 3. Item `first` itself gives -1 and is turned
  // away below with everything past the fourth pop-up.
  int32_t row = item - first - 1;
  if (row < 0 || row > 3) return;
  const EnvironmentRow& r = kEnvironmentRows[row];
  // The file spec is passed by address, pointing into the record, while the checksum or date comes
  // back as the result. Both must describe the same file, since the set-up later finds the
  // pop-up's entry by that value alone.
  uint32_t value = self.call(find_checksum_and_file_spec_from_dialog, dialog, int16_t(item), r.type, record + r.spec);
  store<uint32_t>(record + r.value, value);
}

// teardown_environment_dialog(dialog, first, record) -> true: the file list released.
VH_ROUTINE(teardown_environment_dialog) {
  // Pairs with allocate_extensions_memory in the set-up. The record needs nothing more, as each
  // hit has already stored its file.
  self.call(free_extensions_memory);
  ctx.r[3] = 1;
}
