// Host input under SDL's dummy drivers: SDL keyboard, mouse, window and audio-device
// events into Mac events, the key map and modifiers, the 64-event queue, the low-memory
// globals the pump writes, relative motion for mouse look, and the two quit requests.
#include "input_fixture.h"

#include "presentation/audio_device.h"

namespace VH_TEST_UNIT {

using namespace input_test;

namespace {

constexpr uint16_t kUp = kBtnState;  // the modifiers of an event while the button is up

// One key press and the keyDown it should give. The message holds the Mac key code in bits 8 to 15
// and the character in bits 0 to 7, and sym is SDL's symbol for the key without Shift.
struct KeyCase {
  const char* name;
  int32_t modifier_scancode;  // held while the key goes down; -1: none
  int32_t scancode;
  int32_t sym;
  uint32_t message;
  uint16_t modifiers;
};

// The shifted rows give the plain symbol and expect the translation to apply Shift: '2' becomes
// 0x1340, key code 0x13 with '@'. Caps lock sets its modifier bit but leaves 'a' as 0x61. A symbol
// outside ASCII keeps its key code and has character 0, as in 0x2900.
const KeyCase kKeyCases[] = {
    {"letter", -1, SDL_SCANCODE_A, 'a', 0x0061, kUp},
    {"shifted letter", SDL_SCANCODE_LSHIFT, SDL_SCANCODE_A, 'a', 0x0041, kUp | kShiftKey},
    {"right-shifted letter", SDL_SCANCODE_RSHIFT, SDL_SCANCODE_Q, 'q', 0x0C51, kUp | kShiftKey},
    {"caps lock keeps the letter", SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_A, 'a', 0x0061, kUp | kAlphaLock},
    {"shifted 2", SDL_SCANCODE_LSHIFT, SDL_SCANCODE_2, '2', 0x1340, kUp | kShiftKey},
    {"shifted grave accent", SDL_SCANCODE_LSHIFT, SDL_SCANCODE_GRAVE, '`', 0x327E, kUp | kShiftKey},
    {"shifted quote", SDL_SCANCODE_LSHIFT, SDL_SCANCODE_APOSTROPHE, '\'', 0x2722, kUp | kShiftKey},
    {"shifted backslash", SDL_SCANCODE_LSHIFT, SDL_SCANCODE_BACKSLASH, '\\', 0x2A7C, kUp | kShiftKey},
    {"space", -1, SDL_SCANCODE_SPACE, ' ', 0x3120, kUp},
    {"return", -1, SDL_SCANCODE_RETURN, SDLK_RETURN, 0x240D, kUp},
    {"shifted tab keeps 9", SDL_SCANCODE_LSHIFT, SDL_SCANCODE_TAB, SDLK_TAB, 0x3009, kUp | kShiftKey},
    {"keypad 5", -1, SDL_SCANCODE_KP_5, SDLK_KP_5, 0x5735, kUp},
    {"keypad 9", -1, SDL_SCANCODE_KP_9, SDLK_KP_9, 0x5C39, kUp},
    {"keypad enter", -1, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0x4C03, kUp},
    {"num lock as clear", -1, SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 0x4700, kUp},
    {"F1", -1, SDL_SCANCODE_F1, SDLK_F1, 0x7A10, kUp},
    {"F15", -1, SDL_SCANCODE_F15, SDLK_F15, 0x7110, kUp},
    {"insert as help", -1, SDL_SCANCODE_INSERT, SDLK_INSERT, 0x7205, kUp},
    {"delete as forward delete", -1, SDL_SCANCODE_DELETE, SDLK_DELETE, 0x757F, kUp},
    {"page down", -1, SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, 0x790C, kUp},
    {"arrow left", -1, SDL_SCANCODE_LEFT, SDLK_LEFT, 0x7B1C, kUp},
    {"arrow up", -1, SDL_SCANCODE_UP, SDLK_UP, 0x7E1E, kUp},
    {"a symbol outside ASCII", -1, SDL_SCANCODE_SEMICOLON, 0xF6, 0x2900, kUp},
    {"control", SDL_SCANCODE_LCTRL, SDL_SCANCODE_A, 'a', 0x0061, kUp | kControlKey},
    {"right control", SDL_SCANCODE_RCTRL, SDL_SCANCODE_A, 'a', 0x0061, kUp | kControlKey},
    {"left alt is command", SDL_SCANCODE_LALT, SDL_SCANCODE_A, 'a', 0x0061, kUp | kCmdKey},
    {"left GUI is option", SDL_SCANCODE_LGUI, SDL_SCANCODE_A, 'a', 0x0061, kUp | kOptionKey},
    {"right alt is option", SDL_SCANCODE_RALT, SDL_SCANCODE_A, 'a', 0x0061, kUp | kOptionKey},
};

TEST_F(InputTest, KeysGiveTheirCodesCharactersAndModifiers) {
  for (const KeyCase& k : kKeyCases) {
    SCOPED_TRACE(k.name);
    // The keys of a case are never released, so this reset is what keeps one case's modifier out
    // of the next.
    input_reset_for_tests();
    if (k.modifier_scancode >= 0) press_key(k.modifier_scancode, 0, true);
    EXPECT_EQ(queued_event_count(), 0u) << "a modifier key posts nothing";
    press_key(k.scancode, k.sym, true);
    std::vector<EventRecord> events = drain_events();
    // Nothing has moved the mouse since the reset, so each event carries the middle of the screen,
    // v 240 and h 320.
    EXPECT_EQ(events, std::vector<EventRecord>{mac_event(kKeyDown, k.message, 240, 320, k.modifiers)});
    // The key map is indexed by Mac key code, which the upper byte of the message gives back.
    EXPECT_TRUE(key_map_test(host_input().key_map, int32_t(k.message >> 8)));
  }
}

TEST_F(InputTest, KeysWithoutAMacKeyAreIgnoredEntirely) {
  // The right GUI key is ignored although the left one acts as Option. The last value, 600, is
  // beyond the end of SDL's scancode range, so it must not be used as a table index.
  for (int32_t scancode : {int32_t(SDL_SCANCODE_RGUI), int32_t(SDL_SCANCODE_NONUSHASH), int32_t(SDL_SCANCODE_F16),
                           int32_t(SDL_SCANCODE_AUDIOPLAY), 600}) {
    press_key(scancode, 'x', true);
    press_key(scancode, 'x', false);
  }
  EXPECT_EQ(queued_event_count(), 0u);
  uint8_t map[16];
  get_key_map(map);
  EXPECT_EQ(std::vector<uint8_t>(map, map + 16), std::vector<uint8_t>(16, 0));
  // The answer -1 means that there is no Mac key, and a negative scancode gets it too.
  EXPECT_EQ(scancode_to_mac(-1), -1);
}

// Through SDL's own queue and the pump: keyDown, autoKey for SDL repeats and for a key
// already down, keyUp; the key map bit in low memory follows.
TEST_F(InputTest, HoldingAKeyGivesKeyDownAutoKeysAndKeyUp) {
  // The second event carries SDL's repeat flag. The third does not, but the key is already down in
  // the key map, so it counts as a repeat as well.
  for (SDL_Event e : {key_sdl_event(SDL_SCANCODE_A, 'a', true), key_sdl_event(SDL_SCANCODE_A, 'a', true, true),
                      key_sdl_event(SDL_SCANCODE_A, 'a', true)})
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  pump_host_events();
  EXPECT_EQ(guest_read8(kKeyMapGlobal), 0x01) << "key code 0 is bit 0 of KeyMap";
  SDL_Event up = key_sdl_event(SDL_SCANCODE_A, 'a', false);
  SDL_PushEvent(&up);
  pump_host_events();
  EXPECT_EQ(guest_read8(kKeyMapGlobal), 0x00);
  // One keyDown, an autoKey for each of the two repeats, and a keyUp with the same message as the
  // press.
  EXPECT_EQ(drain_events(), (std::vector<EventRecord>{mac_event(kKeyDown, 0x0061, 240, 320, kUp),
                                                      mac_event(kAutoKey, 0x0061, 240, 320, kUp),
                                                      mac_event(kAutoKey, 0x0061, 240, 320, kUp),
                                                      mac_event(kKeyUp, 0x0061, 240, 320, kUp)}));
}

TEST_F(InputTest, ShiftAloneOnlyChangesTheKeyMapAndModifiers) {
  press_key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
  pump_host_events();
  EXPECT_EQ(queued_event_count(), 0u);
  // The button bit is set while the button is up, so it appears beside Shift although the mouse
  // was not touched.
  EXPECT_EQ(current_modifiers(), kUp | kShiftKey);
  EXPECT_EQ(guest_read8(kKeyMapGlobal + 7), 0x01) << "key code 0x38 is bit 0 of byte 7";
  press_key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
  pump_host_events();
  EXPECT_EQ(queued_event_count(), 0u);
  EXPECT_EQ(current_modifiers(), kUp);
  EXPECT_EQ(guest_read8(kKeyMapGlobal + 7), 0x00);
}

TEST_F(InputTest, AltEnterTogglesFullScreenWithoutAnEvent) {
  // The on and off state still follows Alt-Enter with this variable set, which is what the test
  // reads through fullscreen_on().
  setenv("VH_NO_FULLSCREEN", "1", 1);
  set_fullscreen(false);
  // Alt is given in the event's own modifier field and no Alt key is pressed in the key map, so
  // the shortcut goes by what SDL reports with the key.
  handle_host_event(key_sdl_event(SDL_SCANCODE_RETURN, SDLK_RETURN, true, false, KMOD_LALT));
  EXPECT_TRUE(fullscreen_on());
  handle_host_event(key_sdl_event(SDL_SCANCODE_RETURN, SDLK_RETURN, true, false, KMOD_RALT));
  EXPECT_FALSE(fullscreen_on());
  EXPECT_EQ(queued_event_count(), 0u);
  EXPECT_FALSE(key_map_test(host_input().key_map, 0x24)) << "Return never went down";
  // The release arrives without Alt and is handled as an ordinary key. It posts a keyUp even
  // though no keyDown came before it.
  handle_host_event(key_sdl_event(SDL_SCANCODE_RETURN, SDLK_RETURN, false));
  EXPECT_EQ(drain_events(), std::vector<EventRecord>{mac_event(kKeyUp, 0x240D, 240, 320, kUp)});
  unsetenv("VH_NO_FULLSCREEN");
}

TEST_F(InputTest, FocusLossKeepsOnlyScriptedKeysAndDropsTheButtonSilently) {
  HostInput& in = host_input();
  // Sets up by hand a key held by the input script: it is down in the key map and also marked as
  // scripted, which is what lets it survive the loss of focus.
  key_map_set(in.key_map, 0x57, true);
  key_map_set(in.scripted_held_keys, 0x57, true);
  press_key(SDL_SCANCODE_A, 'a', true);
  press_key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true);
  handle_host_event(button_sdl_event(true, 10, 20));
  // Empties the queue of the presses above, so the count below shows just what the focus loss
  // posts.
  drain_events();
  handle_host_event(window_sdl_event(SDL_WINDOWEVENT_FOCUS_LOST));
  EXPECT_EQ(queued_event_count(), 0u) << "no keyUp, no mouseUp";
  // The key map ends up equal to the scripted keys, so A and Shift are both gone.
  EXPECT_EQ(std::vector<uint8_t>(in.key_map, in.key_map + 16),
            std::vector<uint8_t>(in.scripted_held_keys, in.scripted_held_keys + 16));
  EXPECT_TRUE(key_map_test(in.key_map, 0x57));
  EXPECT_EQ(mouse_button_down(), 0);
  handle_host_event(window_sdl_event(SDL_WINDOWEVENT_RESIZED));  // other window events change nothing
  EXPECT_TRUE(key_map_test(in.key_map, 0x57));
}

TEST_F(InputTest, TheQueueTakesByMaskInOrderAndFlushesSelectively) {
  // The message of each event is its index in this list, which identifies it later. Kind 20 has no
  // bit in a 16-bit mask.
  const uint16_t whats[] = {kMouseDown, kKeyDown, kMouseUp, 20, kKeyUp, kKeyDown};
  for (uint32_t i = 0; i < 6; ++i) post_event(mac_event(whats[i], i, 0, 0, 0));
  EventRecord e;
  // The last argument says whether to remove the event. This call leaves message 1 queued, the
  // next takes it, and the third finds message 5 without removing it.
  ASSERT_TRUE(take_event(1 << kKeyDown, e, false));
  EXPECT_EQ(e.message, 1u);
  ASSERT_TRUE(take_event(1 << kKeyDown, e, true));
  EXPECT_EQ(e.message, 1u) << "peeking left it in place";
  ASSERT_TRUE(take_event(1 << kKeyDown, e, false));
  EXPECT_EQ(e.message, 5u);
  EXPECT_FALSE(take_event(1 << kAutoKey, e, true));
  // Removes messages 0 and 2. Message 1 was taken earlier and message 3 cannot be matched, so 4
  // and 5 are what drain_events() finds.
  flush_events((1 << kMouseDown) | (1 << kMouseUp));
  std::vector<uint32_t> left;
  for (const EventRecord& r : drain_events()) left.push_back(r.message);
  EXPECT_EQ(left, (std::vector<uint32_t>{4, 5})) << "what 20 matches no mask";
  flush_events(0xFFFF);
  EXPECT_EQ(queued_event_count(), 1u) << "the event of what 20 stays";
}

TEST_F(InputTest, A65thEventIsLostButTheButtonStillChanges) {
  for (uint32_t i = 0; i < 64; ++i) post_event(mac_event(kKeyDown, i, 0, 0, 0));
  // The queue is full, so the mouseDown has no room, but the button state is kept outside the
  // queue and changes all the same.
  handle_host_event(button_sdl_event(true, 100, 50));
  EXPECT_EQ(queued_event_count(), 64u);
  EXPECT_EQ(mouse_button_down(), 1);
  pump_host_events();
  // MBState is 0x00 while the button is down and 0x80 while it is up.
  EXPECT_EQ(guest_read8(kMBStateGlobal), 0x00);
  std::vector<EventRecord> events = drain_events();
  ASSERT_EQ(events.size(), 64u);
  // The queue keeps its oldest 64 events and loses the new one, so message 63 is still the last.
  EXPECT_EQ(events.back().message, 63u);
  // With room in the queue again the release is posted normally, so the guest gets a mouseUp whose
  // mouseDown it never saw.
  handle_host_event(button_sdl_event(false, 100, 50));
  pump_host_events();
  EXPECT_EQ(guest_read8(kMBStateGlobal), 0x80);
  EXPECT_EQ(drain_events(), std::vector<EventRecord>{mac_event(kMouseUp, 0, 50, 100, kUp)});
}

TEST_F(InputTest, ClicksCarryTheGuestPositionAndOnlyTheLeftButtonCounts) {
  setenv("VH_WIDESCREEN", "16:9", 1);
  apply_widescreen();
  // The margins stay after the variable is gone. TearDown sees a width other than 0 and turns them
  // off for the next test.
  unsetenv("VH_WIDESCREEN");
  ASSERT_EQ(side_margin_width(), 106);
  // Window positions become guest positions by taking off the left margin: 50 - 106 = -56 here,
  // and 826 - 106 = 720 for the release. The events keep these values outside the screen.
  handle_host_event(button_sdl_event(true, 50, 100));      // in the left margin
  handle_host_event(button_sdl_event(true, 300, 90, SDL_BUTTON_RIGHT));
  handle_host_event(button_sdl_event(false, 826, 470));    // right margin: guest h 720
  EXPECT_EQ(drain_events(), (std::vector<EventRecord>{mac_event(kMouseDown, 0, 100, -56, 0),
                                                      mac_event(kMouseUp, 0, 470, 720, kUp)}));
  handle_host_event(button_sdl_event(true, 50, 100));
  pump_host_events();
  int16_t v = 0, h = 0;
  mouse_position(v, h);
  // The event for this click had h -56. The pump then limits the stored position to the screen.
  EXPECT_EQ(h, 0) << "clamped to the screen after the pump";
  EXPECT_EQ(v, 100);
  // Here 900 - 106 = 794 and 600 are both beyond the far edges, so the pump brings them to 639 and
  // 479.
  handle_host_event(motion_sdl_event(900, 600, 5, 5));
  pump_host_events();
  mouse_position(v, h);
  EXPECT_EQ(h, 639);
  EXPECT_EQ(v, 479);
}

TEST_F(InputTest, ThePumpWritesTheLowMemoryGlobals) {
  // A marker in the neighbouring byte, to catch a write wider than the single byte of MBState.
  guest_write8(kMBStateGlobal + 1, 0x5A);
  handle_host_event(motion_sdl_event(123, 45, 0, 0));
  pump_host_events();
  EXPECT_EQ(guest_read32(kTicksGlobal), test_ticks());
  EXPECT_EQ(guest_read8(kMBStateGlobal), 0x80);
  EXPECT_EQ(guest_read8(kMBStateGlobal + 1), 0x5A) << "the byte after MBState is not written";
  // Each of the three globals is a point with the vertical word first and the horizontal word 2
  // bytes on.
  for (uint32_t addr : {kMouseGlobal, kRawMouseGlobal, kMTempGlobal}) {
    EXPECT_EQ(guest_read16(addr), 45u) << std::hex << addr;
    EXPECT_EQ(guest_read16(addr + 2), 123u) << std::hex << addr;
  }
  // The game moves the mouse by writing RawMouse and setting CrsrNew.
  guest_write16(kRawMouseGlobal, 300);
  guest_write16(kRawMouseGlobal + 2, 600);
  guest_write8(kCrsrNewGlobal, 1);
  // Moves the tick count on by 60, so the last check fails if the pump does not write Ticks again.
  g_ms += 1000;
  pump_host_events();
  int16_t v = 0, h = 0;
  // The position is the one the guest wrote and no longer the host's 45 and 123, so the pump reads
  // RawMouse before writing the mouse globals.
  mouse_position(v, h);
  EXPECT_EQ(v, 300);
  EXPECT_EQ(h, 600);
  // The flag is cleared once the guest's position has been taken, so a later pump does not apply
  // it again.
  EXPECT_EQ(guest_read8(kCrsrNewGlobal), 0);
  EXPECT_EQ(guest_read16(kMouseGlobal), 300u);
  EXPECT_EQ(guest_read16(kMTempGlobal + 2), 600u);
  EXPECT_EQ(guest_read32(kTicksGlobal), test_ticks());
}

TEST(MouseMotion, TakingKeepsTheFractionalRest) {
  double carry = 0;
  // 5 / 2.25 is 2.222, so 2 pixels are given and 2/9 is carried. The second call adds that rest
  // and reaches 2.444, giving 2 again with 4/9 left. Over the three calls 13 counts make 5.777
  // pixels: 5 given and 7/9 carried, so slow movement is not lost to rounding.
  EXPECT_EQ(motion_take_axis(5, 2.25, carry), 2);
  EXPECT_NEAR(carry, 2.0 / 9.0, 1e-12);
  EXPECT_EQ(motion_take_axis(5, 2.25, carry), 2);
  EXPECT_NEAR(carry, 4.0 / 9.0, 1e-12);
  EXPECT_EQ(motion_take_axis(3, 2.25, carry), 1) << "4/9 + 4/3 = 1.777...";
  EXPECT_NEAR(carry, 7.0 / 9.0, 1e-12);
  double back = 0;
  EXPECT_EQ(motion_take_axis(-5, 2.25, back), -2) << "toward zero";
  // The rest keeps the sign of the motion, so the pixels given and the carry still add up to -5 /
  // 2.25.
  EXPECT_NEAR(back, -2.0 / 9.0, 1e-12);
}

TEST_F(InputTest, MotionAddsUpUntilTakenAndMovesTheMouseInRelativeMode) {
  HostInput& in = host_input();
  // The mode is set directly and the pump is never called in this test, because with the unfocused
  // dummy window it would switch the mode off.
  in.relative_mouse_mode = true;
  handle_host_event(motion_sdl_event(0, 0, 700, -30));
  handle_host_event(motion_sdl_event(0, 0, 300, -10));
  EXPECT_EQ(in.motion_x.load(), 1000);
  EXPECT_EQ(in.motion_y.load(), -40);
  int16_t v = 0, h = 0;
  mouse_position(v, h);
  // From the middle of the screen, 320 + 700 + 300 = 1320 and 240 - 30 - 10 = 200. In this mode
  // the event's absolute position, 0 and 0, is ignored.
  EXPECT_EQ(h, 1320) << "relative mode moves by the relative motion, unclamped";
  EXPECT_EQ(v, 200);
  int32_t peek_x = 0, peek_y = 0, dx = 0, dy = 0;
  // Peeking reports the whole pixels that taking would give and leaves the sums alone, so the two
  // calls must agree.
  peek_mouse_motion(peek_x, peek_y);
  take_mouse_motion(dx, dy);
  EXPECT_EQ(dx, peek_x);
  EXPECT_EQ(dy, peek_y);
  // The division is cut to whole pixels. The sum goes back to 0, and the fraction is kept apart
  // from it for the next call.
  EXPECT_EQ(dx, int32_t(1000 / mouse_scale()));
  EXPECT_EQ(in.motion_x.load(), 0);
  take_mouse_motion(dx, dy);
  EXPECT_EQ(dx, 0) << "the rest alone is below one pixel";
  EXPECT_EQ(dy, 0);

  in.relative_mouse_mode = false;
  handle_host_event(motion_sdl_event(10, 20, 4, 4));
  mouse_position(v, h);
  EXPECT_EQ(h, 10) << "outside relative mode the position is absolute";
  EXPECT_EQ(v, 20);
  EXPECT_EQ(in.motion_x.load(), 4) << "motion is summed in both modes";
}

// Relative mode needs a hidden cursor and the window's focus; the dummy window never
// has the focus, so the pump switches a relative mode off.
TEST_F(InputTest, RelativeModeFollowsTheCursorLevelAndFocus) {
  set_cursor_level(-1);
  // The cursor is hidden but the window has no focus, so the mode stays off. Nothing changes, and
  // so nothing is logged.
  std::string log = captured_log(LOG_EVT, [] { pump_host_events(); });
  EXPECT_EQ(log, "");
  EXPECT_FALSE(host_input().relative_mouse_mode);
  host_input().relative_mouse_mode = true;
  log = captured_log(LOG_EVT, [] { pump_host_events(); });
  EXPECT_EQ(log, "relative mouse off\n");
  EXPECT_FALSE(host_input().relative_mouse_mode);
  host_input().relative_mouse_mode = true;
  // The focus event switches the mode off by itself, without waiting for the next pump.
  log = captured_log(LOG_EVT, [] { handle_host_event(window_sdl_event(SDL_WINDOWEVENT_FOCUS_LOST)); });
  EXPECT_EQ(log, "relative mouse off\n");
  set_cursor_level(0);
}

TEST_F(InputTest, RemovingTheAudioDeviceInUseReopensTheDefault) {
  uint32_t first = audio_device_id();
  ASSERT_NE(first, 0u) << "the dummy audio device did not open";
  SDL_Event e{};
  e.type = SDL_AUDIODEVICEREMOVED;
  // An ID that differs from the open device's, so this removal must be ignored.
  e.adevice.which = first + 100;
  SDL_PushEvent(&e);
  // Now the ID matches but the event is about a capture device, which must be ignored too. The
  // event variable can be reused because SDL_PushEvent copies it.
  e.adevice.which = first;
  e.adevice.iscapture = 1;
  SDL_PushEvent(&e);
  std::string log = captured_log(LOG_SND, [] { pump_host_events(); });
  EXPECT_EQ(log, "") << "another device, or a capture device";
  EXPECT_EQ(audio_device_id(), first);
  // With the capture flag cleared, the same ID means the playback device in use, and this time the
  // pump reopens.
  e.adevice.iscapture = 0;
  SDL_PushEvent(&e);
  log = captured_log(LOG_SND, [] { pump_host_events(); });
  EXPECT_EQ(log, "audio device removed; reopening the default\n");
  // Asks just for an open device. The new ID is not compared with the old one.
  EXPECT_NE(audio_device_id(), 0u);
  EXPECT_TRUE(audio_device_playing()) << "open again and started";
}

// The first close asks the game to quit with Command-Q; the second ends the process.
TEST_F(InputTest, ClosingTheWindowPostsCommandQThenEndsTheRun) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  pump_host_events();
  // The request takes the form of a keyDown for Q, key code 0x0C with character 0x71, and the
  // Command modifier. No key is really pressed, and no keyUp follows.
  EXPECT_EQ(drain_events(), std::vector<EventRecord>{mac_event(kKeyDown, 0x0C71, 240, 320, kUp | kCmdKey)});
  // In this style the child process starts the test again from the top instead of continuing from
  // a fork, so it handles a first close of its own before the statement below.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The second close is pumped in the child alone. If the pump returned, the child would end with
  // code 7, so exit code 0 shows that the pump itself ended the process.
  EXPECT_EXIT(
      {
        SDL_Event again{};
        again.type = SDL_QUIT;
        SDL_PushEvent(&again);
        pump_host_events();
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace VH_TEST_UNIT
