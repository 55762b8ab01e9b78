// The game's shell: its start-up, the main event loop and event dispatch, event polling,
// the game state machine and the pending game error. Records, globals and jump tables of
// the shell, and the globals of other modules that the shell reads.
#pragma once
#include "game/kit.h"
#include "game/world/world.h"

namespace game {

// A four-character code ('sysv', 'odoc', ...).
constexpr uint32_t four_cc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint32_t(uint8_t(s[3]));
}

// ---------------------------------------------------------------------------------------
// Machine facts, measured once at start-up into a 10-byte block from NewPtr. Every byte is
// a Boolean; byte 9 is never written.
struct system_information_data {
  VH_RECORD(system_information_data, 10);
  VH_FIELD(uint8_t, system_7_or_later, 0);
  VH_FIELD(uint8_t, apple_events_available, 1);
  VH_FIELD(uint8_t, network_available, 2);
  VH_FIELD(uint8_t, processor_68k, 3);
  VH_FIELD(uint8_t, processor_68040, 4);
  VH_FIELD(uint8_t, processor_powerpc, 5);
  VH_FIELD(uint8_t, memory_over_7680000, 6);
  VH_FIELD(uint8_t, memory_over_6656000, 7);
  VH_FIELD(uint8_t, memory_over_5632000, 8);
};
// The address of the record: a word of the TOC itself.
VH_TOC_VAR(uint32_t, system_information, 16208);
inline Ref<system_information_data> system_info() { return Ref<system_information_data>{system_information.get()}; }

// ---------------------------------------------------------------------------------------
// The state machine's record. Its layout is fixed: the port's enhancements read the state
// word at guest 0x01104054 directly.
struct game_state_data {
  VH_RECORD(game_state_data, 24);
  VH_FIELD(int32_t, phase, 0);        // game ticks until the state's next step; 0x7FFFFFFF never
  VH_FIELD(uint32_t, last_ticks, 4);  // TickCount() when the phase was last counted
  VH_FIELD(int16_t, state, 8);
  VH_FIELD(int16_t, cleared, 12);     // zeroed on several transitions; nothing reads it
  VH_FIELD(int16_t, controller, 14);  // 0 local, 1 network, 2 a level chosen at start
  VH_FIELD(int16_t, current_screen, 16);        // picture index; in state 13 the level
  VH_FIELD(int16_t, destination_argument, 18);  // second value of a pending level change
  VH_FIELD(uint8_t, background_suppressed, 20);
};
VH_TOC_BLOCK(game_state, 16308, 24);
inline Ref<game_state_data> game_state_record() { return Ref<game_state_data>{game_state.address}; }
constexpr uint32_t kGameStateWordAddress = 0x01104054;
static_assert(kToc - 16308 + 8 == kGameStateWordAddress, "the state word's place is fixed");

constexpr int32_t kPhaseNever = 0x7FFFFFFF;

// Game states.
constexpr int16_t game_state_introduction = 0;
constexpr int16_t game_state_prologue = 3;
constexpr int16_t game_state_epilogue = 4;
constexpr int16_t game_state_credits = 5;
constexpr int16_t game_state_quit_screens = 6;
constexpr int16_t game_state_playing = 7;
constexpr int16_t game_state_main_menu = 8;
constexpr int16_t game_state_quitting = 9;
constexpr int16_t game_state_quit_from_game = 10;
constexpr int16_t game_state_game_over = 11;
constexpr int16_t game_state_revert = 12;
constexpr int16_t game_state_changing_level = 13;
constexpr int16_t game_state_finishing = 14;
constexpr int16_t game_state_network_dialogs = 15;

// Per state: +0 s16 first picture, +2 s16 number of pictures, +4 s32 ticks per picture.
// Seven entries (states 0 to 6) lie before the menu's command table that follows; an
// entry read for a later state reads the bytes of that table, as the game does.
struct screen_sequence {
  VH_RECORD(screen_sequence, 8);
  VH_FIELD(int16_t, first_picture, 0);
  VH_FIELD(int16_t, picture_count, 2);
  VH_FIELD(int32_t, ticks_per_picture, 4);
};
VH_TOC_BLOCK(screen_sequences, 26308, 56);
// The debug message of an unused idle action (a C string in the data; at most the 20
// bytes up to the idle table).
VH_TOC_BLOCK(idle_debug_message, 26216, 20);

// The game's jump tables of the shell.
VH_JUMP_TABLE(idle_action_table, 26196, 16);         // by state number 0..15
VH_JUMP_TABLE(playing_transition_table, 26132, 10);  // by request - 4 (requests 4..13)
VH_JUMP_TABLE(event_dispatch_table, 25672, 24);      // by event code 0..23

// ---------------------------------------------------------------------------------------
// The pending game error: a code (0 = none pending) and its type.
VH_TOC_VAR(int16_t, game_error_code, 29474);
VH_TOC_VAR(int16_t, game_error_type, 29472);
constexpr int16_t error_type_system = 0;
constexpr int16_t error_type_game = 1;
constexpr int16_t error_no_map_file = 1;
constexpr int16_t error_unknown_wad_version = 4;
constexpr int16_t error_level_out_of_range = 5;
constexpr int16_t error_network_map_change_failed = 6;
constexpr int16_t error_network_level_change_failed = 7;
// A level whose records break the world's rules (game/world/world_invariants.h) is refused
// with this error: the loading warning then says the map file is damaged.
constexpr int16_t error_damaged_level = 8;

// ---------------------------------------------------------------------------------------
// Event polling and the menu bar.
VH_TOC_VAR(uint32_t, last_event_tick, 29428);   // TickCount() of the last fetch while playing
VH_TOC_VAR(uint8_t, menus_not_inserted, 29433);  // nonzero until the game's menus are in place

// ---------------------------------------------------------------------------------------
// The Toolbox's EventRecord.
struct event_record {
  VH_RECORD(event_record, 16);
  VH_FIELD(uint16_t, what, 0);
  VH_FIELD(uint32_t, message, 2);
  VH_FIELD(uint32_t, when, 6);
  VH_FIELD(int16_t, where_v, 10);
  VH_FIELD(int16_t, where_h, 12);
  VH_FIELD(uint16_t, modifiers, 14);
};
constexpr uint32_t kEventWhere = 10;
constexpr uint16_t kKeyDownEvent = 3;
constexpr uint16_t kCmdKeyBit = 0x0100, kShiftKeyBit = 0x0200, kOptionKeyBit = 0x0800, kControlKeyBit = 0x1000;

// The level choice handed to goto_level: +0 level, +2 return-point tag, +4 a C string.
struct entry_point {
  VH_RECORD(entry_point, 70);
  VH_FIELD(int16_t, level_number, 0);
  VH_FIELD(int16_t, return_tag, 2);
  VH_ARRAY_FIELD(uint8_t, level_name, 4, 66);
};

// ---------------------------------------------------------------------------------------
// Function words of the data: transition vectors of the Apple-event handlers and of the
// dialog header procedure.
VH_TOC_FUNCTION(dialog_header_proc_vector, 30308, drovane_dialog_header_proc);
VH_TOC_FUNCTION(open_document_vector, 30312, handle_open_document);
VH_TOC_FUNCTION(quit_application_vector, 30316, handle_quit_application);
VH_TOC_FUNCTION(print_document_vector, 30320, handle_print_document);
VH_TOC_FUNCTION(open_application_vector, 30324, handle_open_application);

// ---------------------------------------------------------------------------------------
// Globals of other modules that the shell reads.

// The QuickDraw globals (QDGlobals, 206 bytes): randSeed at +76, arrow at +94, thePort at
// +202.
VH_TOC_SLOT(uint32_t, qd, 31060, 206);
constexpr uint32_t kQdRandSeed = 76, kQdArrow = 94, kQdThePort = 202;
// The C library's 256-byte table that maps a key's character code to the one the game uses.
VH_TOC_SLOT(uint8_t, character_map, 20016, 256);
// The renderer's screen window (a WindowPtr); its update region lies at +122.
VH_TOC_SLOT(uint32_t, screen_window, 31008, 4);
constexpr uint32_t kWindowUpdateRgn = 122;
// Bits per pixel of the interface screens.
VH_TOC_VAR(int16_t, interface_bit_depth, 23462);
// Pointers to the preference records.
VH_TOC_SLOT(uint32_t, player_preferences, 30840, 4);
VH_TOC_SLOT(uint32_t, sound_preferences, 30804, 4);
VH_TOC_SLOT(uint32_t, graphics_preferences, 30936, 4);
constexpr uint32_t kPlayerPreferencesLastStart = 38;  // u32 date of the last start

}  // namespace game
