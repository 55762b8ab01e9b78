// The synthetic application the integration tests start in place of the game: where its
// routines and table-of-contents slots lie. Shared by the application's builder (in the
// test suite) and its host routines (in the fake game's executable).
#pragma once
#include <cstdint>

namespace fake_game {

constexpr uint32_t kStartRoutine = 0x01000000;
// Import glue routines, one per import the start routine calls.
constexpr uint32_t kGlueBase = 0x01000100, kGlueStride = 0x10;
// Table-of-contents slots (offsets from r2) holding each import's transition vector.
constexpr uint32_t kSlotBase = 0x100;

// The imports the start routine calls, in slot order.
constexpr const char* kImports[] = {
    "NewPtr", "BlockMove", "DisposePtr", "TickCount", "Gestalt", "FixMul", "ExitToShell",
    "GetMainDevice", "WaitNextEvent", "GetNewDialog", "GetResource", "AppendDITL", "ModalDialog", "DisposeDialog",
};

// With VH_FAKE_DRAW set, the start routine first draws pattern_index into the screen
// through the main device's pixel map, then waits for events until the run time ends it.
inline uint8_t pattern_index(uint32_t x, uint32_t y) { return uint8_t((x / 40) + (y / 40) * 16); }
constexpr uint32_t kImportCount = sizeof kImports / sizeof kImports[0];

// With VH_FAKE_DIALOG set, the start routine runs the preferences dialog of its resource
// fork: 'DLOG' kDialogId on 'DITL' kDialogId (OK, Cancel), with 'DITL' kOptionsListId
// appended in place, through ModalDialog with the filter procedure behind
// kFilterVectorOffset (from the data section's start). The filter answers Cancel for Esc.
constexpr int16_t kDialogId = 4000, kOptionsListId = 4001;
constexpr uint32_t kFilterRoutine = 0x01000400;
constexpr uint32_t kFilterVectorOffset = 0x1364;  // just after the main transition vector

}  // namespace fake_game
