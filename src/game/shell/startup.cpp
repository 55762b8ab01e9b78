// The game's own start: main, the start-up of the Toolbox and of every game module, the
// machine facts, the Apple-event handlers and the checks of the machine.
#include "game/shell/shell.h"

namespace game {
namespace {
constexpr int32_t kSoundMemoryFloor = 3145728;   // free bytes needed for sound and network
constexpr int32_t kEnvironmentMemoryFloor = 2900000;
constexpr uint32_t kAppleEventHandlerProcInfo = 0x00000FE0;
constexpr int32_t kPowerPcInstructionSet = 1;
constexpr int16_t kStartupWatchCursor = 4;
constexpr int16_t kStartupAlerts = 128;  // 'STR#' of the fatal start-up alerts
constexpr int16_t errAEDescNotFound = -1701;
constexpr int16_t errAEEventNotHandledStartup = -1708;

// The Toolbox's result codes are 16 bits wide but arrive in a 32-bit register, so only the low
// half decides.
bool no_error(uint32_t result) { return s16(result) == 0; }
}  // namespace
}  // namespace game

// main(): start-up, the event loop until the state is 9, then the C library's exit.
VH_ROUTINE(main) {
  self.call(initialize_application_heap);
  self.call(main_event_loop);
  self.call(game::exit, int32_t(0));
}

// The whole start-up, each step in its order.
VH_ROUTINE(initialize_application_heap) {
  uint32_t globals = qd.address();
  // The heap is grown to its limit, and master pointer blocks are added, before anything else is
  // allocated. Made later, those fixed blocks would lie among other data and split the heap.
  self.call_import(Import::MaxApplZone);
  for (int i = 0; i < 4; ++i) self.call_import(Import::MoreMasters);
  // InitGraf takes the address of thePort, the last field of the block (202 + 4 = 206), and fills
  // the other QuickDraw globals below it. The managers that follow draw through QuickDraw, so this
  // call comes first.
  self.call_import(Import::InitGraf, globals + kQdThePort);
  self.call_import(Import::InitFonts);
  self.call_import(Import::InitWindows);
  self.call_import(Import::InitMenus);
  self.call_import(Import::TEInit);
  self.call_import(Import::InitDialogs, uint32_t(0));
  self.call_import(Import::InitCursor);
  uint32_t watch = self.call_import(Import::GetCursor, kStartupWatchCursor);
  // GetCursor returns a handle, while SetCursor wants the cursor itself, hence the load.
  self.call_import(Import::SetCursor, load<uint32_t>(watch));
  uint32_t ticks = self.call_import(Import::TickCount);
  // The tick count differs from run to run, and so does QuickDraw's random sequence.
  store<uint32_t>(globals + kQdRandSeed, ticks);
  // This must precede initialize_core_events, which reads the machine facts to decide whether to
  // install its handlers.
  self.call(initialize_system_information);
  self.call(initialize_core_events);
  self.call(initialize_preferences);
  // Every start stores its date in the player preferences.
  self.call_import(Import::GetDateTime, player_preferences.get() + kPlayerPreferencesLastStart);
  self.call(write_preferences);
  self.call(initialize_my_32bqd);
  self.call(verify_environment);
  // The comparison is strict and uses the memory left at this moment, so moving a large allocation
  // across this line can change the outcome. With 3000000 bytes free, verify_environment raises no
  // memory alert, yet sound is not initialized.
  if (int32_t(self.call_import(Import::FreeMem)) > kSoundMemoryFloor)
    self.call(initialize_sound_manager, sound_preferences.get());
  self.call(initialize_music_handler);
  self.call(initialize_keyboard_controller);
  self.call(initialize_screen, graphics_preferences.get());
  self.call(initialize_tessaron);
  self.call(initialize_screen_drawing);
  self.call(initialize_shape_handler);
  self.call(initialize_fades);
  self.call(kill_screen_saver);
  self.call(set_dialog_header_proc, dialog_header_proc_vector.vector());
  self.call(initialize_images_manager);
  self.call(load_environment_from_preferences);
  self.call(initialize_game_state);
  // The arrow replaces the watch shown since the start. It lies inside the QuickDraw globals, so
  // its address is passed directly.
  self.call_import(Import::SetCursor, globals + kQdArrow);
}

// Allocates the machine-facts record and fills it.
VH_ROUTINE(initialize_system_information) {
  Frame<4> frame(self);
  uint32_t response = frame.local(0);
  // NewPtr does not clear its block, so a fact that is false has to be stored as 0. The address
  // goes into the TOC word first because system_info() reads it there.
  system_information.set(self.call_import(Import::NewPtr, int32_t(10)));
  system_info().set(system_information_data::system_7_or_later, 0);

  // The version is binary-coded decimal: 0x0755 is 7.5.5 and passes, 0x0608 is 6.0.8 and does not.
  // The response cell holds an answer only when Gestalt succeeds, so the result is tested first.
  if (no_error(self.call_import(Import::Gestalt, four_cc("sysv"), response)) &&
      load<int32_t>(response) >= 0x0700)
    system_info().set(system_information_data::system_7_or_later, 1);

  // The partition, compared signed and strictly.
  uint32_t limit = self.call_import(Import::GetApplLimit);
  uint32_t zone = self.call_import(Import::ApplicationZone);
  int32_t partition = int32_t(limit - zone);
  // A partition of 6000000 bytes sets only the 5632000 flag, and one of 7000000 sets the 6656000
  // flag too. Exactly 5632000 sets neither.
  if (partition > 5632000) {
    system_info().set(system_information_data::memory_over_5632000, 1);
    system_info().set(system_information_data::memory_over_6656000, partition > 6656000 ? 1 : 0);
  } else {
    system_info().set(system_information_data::memory_over_5632000, 0);
    system_info().set(system_information_data::memory_over_6656000, 0);
  }
  system_info().set(system_information_data::memory_over_7680000, partition > 7680000 ? 1 : 0);

  // Bit 0 of the answer says that the Apple Event Manager is present.
  bool events = no_error(self.call_import(Import::Gestalt, four_cc("evnt"), response)) &&
                (load<uint32_t>(response) & 1) != 0;
  system_info().set(system_information_data::apple_events_available, events ? 1 : 0);

  bool network = false;
  if (system_info().get(system_information_data::system_7_or_later) != 0) {
    // Free memory is measured after the network driver has opened, so whatever the driver takes
    // from the heap already counts against the floor. Before system 7 the driver is not opened at
    // all.
    if (no_error(self.call(NetDDPOpen)))
      network = int32_t(self.call_import(Import::FreeMem)) > kSoundMemoryFloor;
  }
  system_info().set(system_information_data::network_available, network ? 1 : 0);

  // The processor, from the native type; the 68K type only when that is not known.
  if (!no_error(self.call_import(Import::Gestalt, four_cc("cput"), response))) {
    // When 'cput' is not answered the machine is taken for a 68K, and 'proc' tells the model: 5
    // there is the 68040.
    system_info().set(system_information_data::processor_68k, 1);
    system_info().set(system_information_data::processor_powerpc, 0);
    if (no_error(self.call_import(Import::Gestalt, four_cc("proc"), response)))
      system_info().set(system_information_data::processor_68040, load<int32_t>(response) == 5 ? 1 : 0);
  } else {
    int32_t type = load<int32_t>(response);
    bool m68k = type >= 1 && type <= 5;
    system_info().set(system_information_data::processor_68k, m68k ? 1 : 0);
    system_info().set(system_information_data::processor_68040, type == 5 ? 1 : 0);
    system_info().set(system_information_data::processor_powerpc, m68k ? 0 : 1);
  }
}

// Installs the four required Apple-event handlers on a system 7 with Apple events.
VH_ROUTINE(initialize_core_events) {
  if (system_info().get(system_information_data::system_7_or_later) == 0 ||
      system_info().get(system_information_data::apple_events_available) == 0)
    return;
  // The Toolbox may call a handler from 68K code, so each native vector is wrapped in a routine
  // descriptor. The descriptors must stay allocated as long as the handlers are installed, which
  // is why nothing here disposes of them.
  auto descriptor = [&](const TocFunction& handler) {
    return self.call_import(Import::NewRoutineDescriptor, handler.vector(), kAppleEventHandlerProcInfo,
                            kPowerPcInstructionSet);
  };
  uint32_t open_document = descriptor(open_document_vector);
  uint32_t quit_application = descriptor(quit_application_vector);
  uint32_t print_document = descriptor(print_document_vector);
  uint32_t open_application = descriptor(open_application_vector);
  const uint32_t core = four_cc("aevt");
  // The final false puts the handler in the application's own table and not the system-wide one.
  // The 0 before it is the reference constant passed to the handler.
  self.call_import(Import::AEInstallEventHandler, core, four_cc("odoc"), open_document, 0u, false);
  self.call_import(Import::AEInstallEventHandler, core, four_cc("quit"), quit_application, 0u, false);
  self.call_import(Import::AEInstallEventHandler, core, four_cc("pdoc"), print_document, 0u, false);
  self.call_import(Import::AEInstallEventHandler, core, four_cc("oapp"), open_application, 0u, false);
}

// Fatal alerts for a machine the game cannot run on.
VH_ROUTINE(verify_environment) {
  Frame<16> frame(self);
  uint32_t environs = frame.local(0);  // SysEnvRec: systemVersion +4, processor +6, hasColorQD +9
  uint32_t result = self.call_import(Import::SysEnvirons, int16_t(2), environs);
  // A failed SysEnvirons call raises the same alert as a system older than 7.0.
  if (!no_error(result) || load<int16_t>(environs + 4) < 0x0700)
    self.call(alert_user, int16_t(0), kStartupAlerts, int16_t(2), load<int16_t>(environs + 4));
  if (load<uint8_t>(environs + 9) == 0) self.call(alert_user, int16_t(0), kStartupAlerts, int16_t(1), int16_t(0));
  if (load<int16_t>(environs + 6) == 0) self.call(alert_user, int16_t(0), kStartupAlerts, int16_t(0), int16_t(0));
  if (int32_t(self.call_import(Import::FreeMem)) < kEnvironmentMemoryFloor) {
    int16_t free_bytes = int16_t(self.call_import(Import::FreeMem));
    self.call(alert_user, int16_t(0), kStartupAlerts, int16_t(3), free_bytes);
  }
}

// networking_available() -> the network byte of the machine facts.
VH_ROUTINE(networking_available) {
  // The answer was fixed at start-up and does not follow later changes in memory or network. It
  // can be read only after initialize_system_information has run.
  ctx.r[3] = system_info().get(system_information_data::network_available);
}

// required_appleevent_check(event) -> 0 when no required parameter was left unread.
VH_ROUTINE(required_appleevent_check) {
  Frame<12> frame(self);
  uint32_t type = frame.local(0), buffer = frame.local(4), actual = frame.local(8);
  // The attribute 'miss' exists while a required parameter is still unread, so a handler has to
  // fetch its parameters before this check. A buffer size of 0 asks only whether the attribute is
  // there.
  int16_t result = s16(self.call_import(Import::AEGetAttributePtr, ctx.r[3], four_cc("miss"), four_cc("****"),
                                        type, buffer, int32_t(0), actual));
  // The sense is reversed: not finding the attribute is success, and finding it becomes -1708.
  // Other errors pass through unchanged.
  if (result == errAEDescNotFound) result = 0;
  else if (result == 0) result = errAEEventNotHandledStartup;
  // The code is sign-extended to fill the register: -1708 is returned as 0xFFFFF954.
  ctx.r[3] = uint32_t(int32_t(result));
}

// This routine releases nothing itself and leaves all the work to FreeMapDataStructures.
VH_ROUTINE(FreeAllDataStructures) { self.call(FreeMapDataStructures); }

// Stops every sound.
VH_ROUTINE(free_and_unlock_memory) { self.call(stop_sound, int16_t(-1), int16_t(-1)); }
