// The main event loop and event dispatch: the loop itself, the event table's actions, the
// key router, screen clicks, the high-level event path with the four Apple-event handlers,
// the idle procedure of modal loops and the header procedure of the game's dialogs.
#include "game/shell/shell.h"

namespace game {
namespace {
constexpr uint16_t kEveryEvent = 0xFFFF;
constexpr uint16_t kHighLevelEventMask = 0x0400;
constexpr uint16_t kKeyEventsMask = 0x0038;  // key-down, key-up, auto-key
constexpr uint32_t kMainLoopSleep = 2;
constexpr int16_t kInContent = 3;
constexpr int16_t errAEEventNotHandled = -1708;
constexpr int32_t kFirstHeaderPicture = 8000, kLastHeaderPicture = 8005;

// The actions of the event table, by their code addresses.
constexpr uint32_t kActionMouseDown = 0x01012D44;
constexpr uint32_t kActionKey = 0x01012D78;
constexpr uint32_t kActionUpdate = 0x01012D9C;
constexpr uint32_t kActionHighLevel = 0x01012DB0;
constexpr uint32_t kActionOperatingSystem = 0x01012DBC;
constexpr uint32_t kActionNothing = 0x01012DE8;
}  // namespace
}  // namespace game

// The game's one loop: fetch when the polling policy allows, dispatch, idle; until the
// state is 9.
VH_ROUTINE(main_event_loop) {
  Frame<20> frame(self);
  uint32_t event = frame.local(0);
  uint32_t use_wait_next_event = frame.local(16);
  self.call(ProcessHighLevelEvent);
  while (s16(self.call(get_game_state)) != game_state_quitting) {
    if (u8(self.call(try_for_event, use_wait_next_event)) != 0) {
      uint32_t got = load<uint8_t>(use_wait_next_event) != 0
                         ? self.call_import(Import::WaitNextEvent, kEveryEvent, event, kMainLoopSleep, uint32_t(0))
                         : self.call_import(Import::GetOSEvent, kEveryEvent, event);
      if (u8(got) != 0) self.call(process_event, event);
      // During play the steering keys come from the key map, not from key events.
      if (s16(self.call(get_game_state)) == game_state_playing)
        self.call_import(Import::FlushEvents, kKeyEventsMask, uint16_t(0));
    }
    self.call(idle_game_state);
    self.poll();
  }
  self.call(FreeAllDataStructures);
  self.call_import(Import::FlushEvents, kEveryEvent, uint16_t(0));
}

// Drains the pending high-level events without sleeping.
VH_ROUTINE(ProcessHighLevelEvent) {
  Frame<16> frame(self);
  uint32_t event = frame.local(0);
  while (u8(self.call_import(Import::WaitNextEvent, kHighLevelEventMask, event, uint32_t(0), uint32_t(0))) != 0) {
    self.call(process_event, event);
    self.poll();
  }
}

// process_event(event): the event table's action for the event code; codes above 23 do
// nothing.
VH_ROUTINE(process_event) {
  Frame<4> frame(self);
  Ref<event_record> event{ctx.r[3]};
  uint16_t what = event.get(event_record::what);
  if (what > 23) return;
  uint32_t target = event_dispatch_table.entry(what);
  switch (target) {
    case kActionMouseDown: {
      uint32_t window = frame.local(0);
      uint32_t where = load<uint32_t>(event.address + kEventWhere);
      if (s16(self.call_import(Import::FindWindow, where, window)) == kInContent)
        self.call(process_screen_click, event.address);
      break;
    }
    case kActionKey: {
      uint32_t code = event.get(event_record::message) & 0xFF;
      int16_t character = int16_t(load<int8_t>(character_map.address() + code));
      self.call(process_key, event.address, character);
      break;
    }
    case kActionUpdate:
      self.call(update_any_window, event.get(event_record::message), event.address);
      break;
    case kActionHighLevel:
      self.call(handle_high_level_event, event.address);
      break;
    case kActionOperatingSystem: {
      // A resume (suspend/resume message with the resume bit) brings the arrow back.
      uint32_t message = event.get(event_record::message);
      if ((message >> 24) == 1 && (message & 1) != 0) self.call_import(Import::SetCursor, qd.address() + kQdArrow);
      break;
    }
    case kActionNothing:
      break;
    default:
      self.dispatch(target);
      return;
  }
}

// process_key(event, character): Shift-Command keys go straight to the game keys; every
// other key is routed by game state.
VH_ROUTINE(process_key) {
  uint32_t event = ctx.r[3];
  int16_t character = int16_t(s16(ctx.r[4]));
  uint16_t modifiers = Ref<event_record>{event}.get(event_record::modifiers);
  if ((modifiers & kShiftKeyBit) != 0 && (modifiers & kCmdKeyBit) != 0)
    self.call(handle_game_key, event, character);
  else
    self.call(process_game_key, event, character);
}

// process_screen_click(event): the click in the screen window's coordinates.
VH_ROUTINE(process_screen_click) {
  Frame<4> frame(self);
  uint32_t saved = frame.local(0);
  Ref<event_record> event{ctx.r[3]};
  self.call_import(Import::GetPort, saved);
  self.call_import(Import::SetPort, screen_window.get());
  self.call_import(Import::GlobalToLocal, event.address + kEventWhere);
  uint8_t cheat = uint8_t(u8(self.call(has_cheat_modifiers, event.address)));
  self.call(portable_process_screen_click, event.get(event_record::where_h), event.get(event_record::where_v), cheat);
  self.call_import(Import::SetPort, load<uint32_t>(saved));
}

VH_ROUTINE(handle_high_level_event) {
  uint32_t event = ctx.r[3];
  if (system_info().get(system_information_data::apple_events_available) != 0)
    self.call_import(Import::AEProcessAppleEvent, event);
}

// Keeps music and sounds running inside modal loops.
VH_ROUTINE(global_idle_proc) {
  self.call(music_idle_proc);
  self.call(sound_manager_idle_proc);
}

// handle_open_document(event, reply, reference) -> OSErr: opens the documents of an 'odoc'
// event until a saved game has started.
VH_ROUTINE(handle_open_document) {
  Frame<112> frame(self);
  uint32_t list = frame.local(0);      // AEDescList, 8 bytes
  uint32_t count = frame.local(8);     // long
  uint32_t keyword = frame.local(12);  // AEKeyword
  uint32_t type = frame.local(16);     // DescType
  uint32_t size = frame.local(20);     // Size
  uint32_t info = frame.local(24);     // FInfo, 16 bytes: fdType at +0
  uint32_t spec = frame.local(40);     // FSSpec, 70 bytes
  uint32_t event = ctx.r[3];
  uint32_t result = self.call_import(Import::AEGetParamDesc, event, four_cc("----"), four_cc("list"), list);
  if (s16(result) != 0) {
    ctx.r[3] = uint32_t(s16(result));
    return;
  }
  int16_t err = int16_t(s16(self.call(required_appleevent_check, event)));
  if (err != 0) {
    ctx.r[3] = uint32_t(int32_t(err));
    return;
  }
  if (s16(self.call_import(Import::AECountItems, list, count)) == 0) {
    bool started = false;
    for (int32_t index = 1; !started && index <= load<int32_t>(count); ++index) {
      uint32_t got = self.call_import(Import::AEGetNthPtr, list, index, four_cc("fss "), keyword, type, spec,
                                      int32_t(70), size);
      if (s16(got) == 0) {
        self.call_import(Import::FSpGetFInfo, spec, info);
        uint32_t file_type = load<uint32_t>(info);
        if (file_type == four_cc("VHSa")) started = u8(self.call(load_and_start_game, spec)) != 0;
        else if (file_type == four_cc("VHMp")) self.call(set_map_file, spec);
        else if (file_type == four_cc("VHDM")) self.call(set_physics_file, spec);
        else if (file_type == four_cc("VHSn")) self.call(open_sound_file, spec);
        else if (file_type == four_cc("VHSh")) self.call(open_shapes_file, spec);
      }
      self.poll();
    }
  }
  ctx.r[3] = uint32_t(int32_t(err));
}

VH_ROUTINE(handle_quit_application) {
  int16_t err = int16_t(s16(self.call(required_appleevent_check, ctx.r[3])));
  if (err == 0) self.call(set_game_state, game_state_quitting);
  ctx.r[3] = uint32_t(int32_t(err));
}

VH_ROUTINE(handle_print_document) { ctx.r[3] = uint32_t(int32_t(errAEEventNotHandled)); }

VH_ROUTINE(handle_open_application) {
  ctx.r[3] = uint32_t(s16(self.call(required_appleevent_check, ctx.r[3])));
}

// drovane_dialog_header_proc(dialog, rect): the header picture named by the dialog's
// reference constant (8000..8005), its frame's corner at (left + 13, top + 10).
VH_ROUTINE(drovane_dialog_header_proc) {
  Frame<8> frame(self);
  uint32_t dialog = ctx.r[3], rect = ctx.r[4];
  int32_t reference = int32_t(self.call_import(Import::GetWRefCon, dialog));
  if (reference < kFirstHeaderPicture || reference > kLastHeaderPicture) return;
  uint32_t picture = self.call_import(Import::GetPicture, int16_t(reference));
  if (picture == 0) return;
  uint32_t bounds = frame.local(0);
  std::memcpy(guest_span(bounds, 8), guest_span(load<uint32_t>(picture) + 2, 8), 8);
  int16_t dh = int16_t(load<int16_t>(rect + 2) + 13 - load<int16_t>(bounds + 2));
  int16_t dv = int16_t(load<int16_t>(rect) + 10 - load<int16_t>(bounds));
  self.call_import(Import::OffsetRect, bounds, dh, dv);
  self.call_import(Import::DrawPicture, picture, bounds);
}
