// The one place for the values of the synthetic game that the game's data does not give us:
// everything the synthetic application holds besides the layout of the declared globals
// (game/data_section.h) is named here, either as a value the game's description gives or
// as a plausible stand-in chosen for the synthetic game, and said to be which.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/guest_memory.h"

namespace synthetic {

// Synthetic: the code address of the game's start routine, for as long as the routine
// table gives it none. The main transition vector's code word holds it, and start-up places
// the start routine there. The word lies below the synthetic vectors' code words.
constexpr uint32_t kStartCode = kCodeSectionAddress;

// Synthetic: the code word of the transition vector behind a function word whose routine
// no module names (VH_TOC_FUNCTION with nullptr) and function_word_routines() does not give.
// A call through it stops the run with an indirect branch to 00000000 naming the caller.
constexpr uint32_t kUnknownRoutineCode = 0;

// The routine behind a function word that no module names because the user's application
// decides it: the code address of a routine of the routine table, which the word's
// transition vector holds.
struct FunctionWordRoutine {
  const char* name;  // as declared with VH_TOC_FUNCTION
  uint32_t code;
  const char* why;   // "synthetic: ..." or where the game's description gives it
};
const std::vector<FunctionWordRoutine>& function_word_routines();

// Synthetic: every entry of a jump table whose case addresses are not listed below. A
// switch through it stops the run with an indirect branch to 00000000: list the table's
// case addresses in jump_table_cases() to take the run past it.
constexpr uint32_t kUnknownCaseAddress = 0;

// From the game's description: the application's Finder information.
constexpr uint32_t kApplicationType = 0x4150504C;     // 'APPL'
constexpr uint32_t kApplicationCreator = 0x56486170;  // 'VHap', the game's creator code
constexpr uint16_t kApplicationFinderFlags = 0;       // synthetic

// The starting bytes of a declared variable, or of the storage a declared slot points at
// (big-endian, exactly its size), with the function pointers a variable holds (each a
// transition vector shared with the function words of the same routine). Declared
// variables and storage not listed here start as zero.
// A function pointer that a variable holds: the guest address of a transition vector of
// the routine at `code`, at byte `offset` of the variable.
struct FunctionPointer {
  uint32_t offset;
  uint32_t code;
};
// A data pointer that a variable holds: the guest address of a block of the data section,
// laid out above r2 and holding `bytes`, at byte `offset` of the variable.
struct DataPointer {
  uint32_t offset;
  std::vector<uint8_t> bytes;
};
struct InitialValue {
  const char* name;  // as declared
  std::vector<uint8_t> bytes;
  const char* why;   // "synthetic: ..." or where the game's description gives it
  std::vector<FunctionPointer> functions = {};  // written over the bytes
  std::vector<DataPointer> blocks = {};         // written over the bytes
};
const std::vector<InitialValue>& initial_values();

// The code addresses a jump table holds, entry by entry, where the game's description
// gives them.
struct JumpTableCases {
  const char* name;  // as declared with VH_JUMP_TABLE
  std::vector<uint32_t> cases;
};
const std::vector<JumpTableCases>& jump_table_cases();

}  // namespace synthetic
