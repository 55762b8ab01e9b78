// The game's data section as the translation knows it: one list of every global a module
// declares, filled by the declarations themselves (the VH_TOC_* macros of game/kit.h), so
// that no copy of it is kept by hand. The synthetic application lays out its data section
// from this list, a test checks it for overlaps, and start-up places the routines that the
// game reaches only through function pointers at the code addresses their transition
// vectors hold.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/translated.h"

namespace game {

enum class DataKind : uint8_t {
  variable,    // the bytes at r2-N are the variable itself
  slot,        // the word at r2-N holds the address of `storage` bytes elsewhere
  function,    // the word at r2-N holds a transition vector (of `routine`, when known)
  jump_table,  // `size` / 4 code addresses at r2-N
};

// What a variable's bytes are, for the checks that every constant of the game's data has a
// value in a data section made without the user's copy.
enum class DataForm : uint8_t {
  plain,           // an integer or an address (and every slot, function word and jump table)
  floating_point,  // a float or a double
  block,           // a record, table or text laid out in the data itself
};

struct DataDeclaration {
  const char* name;
  DataKind kind;
  uint32_t below;       // N of r2-N
  uint32_t size;        // bytes at r2-N
  uint32_t storage;     // slot: bytes of the storage it names; otherwise 0
  HostRoutine routine;  // function: the game routine whose vector the word holds, or nullptr
  DataForm form = DataForm::plain;
};

// Every declaration of the program, in the order they were made.
const std::vector<DataDeclaration>& data_declarations();

// Adds a declaration to the list; made by the VH_TOC_* macros at static initialisation.
struct DeclaredData {
  explicit DeclaredData(const DataDeclaration& d);
};

// What is wrong with a list of declarations: two names whose bytes overlap, one name at two
// offsets or with two layouts, bytes outside the data section. Empty when all is well.
// The same name declared twice with the same layout (a module and a user of its globals)
// is one global.
std::vector<std::string> check_data_declarations(const std::vector<DataDeclaration>& list);

// Places every routine declared as the target of a function word at the code address its
// transition vector holds in the loaded data section. A vector outside the data section, a
// code address outside the code section or not word-aligned, or one where another routine
// starts, stops the program with a message naming both. Call after build_code_map.
void place_vector_routines(const std::vector<DataDeclaration>& list = data_declarations());

// For a data section made without the user's copy (tests, the synthetic application): the
// code address the synthetic layout gives the routine of function declaration `index` of
// data_declarations() (0 for a declaration without a routine). The addresses are free words
// of the code section below the first routine of the table, one per distinct routine.
uint32_t synthetic_vector_code(size_t index);
constexpr uint32_t kSyntheticVectorCode = kCodeSectionAddress + 0x100;

}  // namespace game
