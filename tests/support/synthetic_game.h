// The synthetic game: an application of the game's shape (section sizes, imports, main
// transition vector) whose data section is laid out from the program's declared globals,
// so that the real program starts on it and runs the translated routines as far as they
// are built. tools/make_synthetic_game writes it at build time; the start-up run starts the
// program on it. Values the game's data would give are in support/synthetic_values.h.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/data_section.h"
#include "support/synthetic_values.h"

namespace synthetic {

// The data section before relocation: every address it holds is stored relative to its
// section, and each such word has a relocation that adds the section's guest address.
struct DataLayout {
  enum class Reloc : uint8_t { code, data, vector };  // a vector: code word, then data word
  struct Relocated {
    uint32_t offset;  // from the data section's start
    Reloc kind;
  };
  std::vector<uint8_t> bytes;  // kDataSectionSize bytes
  std::vector<Relocated> relocations;
  std::vector<std::string> problems;  // empty when the list could be laid out
};

// A slot whose storage must lie at the place the game's data gives it, because the port
// reads it there (the enhancements' hooks read the screen mode, the world view, the map
// arrays and others by address).
struct FixedStorage {
  std::string_view name;
  uint32_t address;  // guest address of the storage
};
// Those the port reads.
const std::vector<FixedStorage>& fixed_storage();

// Lays out the data section from `list` (normally game::data_declarations()): the main
// transition vector; each variable (zero, or its initial value); each slot pointing at its
// storage; each function word pointing at a transition vector of the code address
// `vector_code(i)` gives declaration i, or for a word without a routine the code address
// `routines` names it with (0 when none does; a name of no declaration of `list` is passed
// over); each jump table with its case addresses.
// Vectors and storage lie above r2 and above the end of every declaration (a block in place
// may reach past r2); the storage of a slot named in `fixed` lies at its address, and nothing
// else is put there (a name no slot of `list` has is passed over).
// Problems: those of check_data_declarations, a declaration over the main vector, storage
// that does not fit, fixed storage below the declarations' end, outside the section or
// overlapping another's, and initial values, case lists or function words' routines that
// match no declaration. `values`, `cases` and `routines` default to those of
// support/synthetic_values.h.
DataLayout lay_out_data_section(const std::vector<game::DataDeclaration>& list,
                                const std::function<uint32_t(size_t)>& vector_code,
                                const std::vector<InitialValue>& values = initial_values(),
                                const std::vector<JumpTableCases>& cases = jump_table_cases(),
                                const std::vector<FixedStorage>& fixed = fixed_storage(),
                                const std::vector<FunctionWordRoutine>& routines = function_word_routines());

// The application's data fork: a container with the game's section sizes, the data section
// of `layout` with its relocations, and the 399 imports under their names in the program's
// import order.
std::vector<uint8_t> synthetic_application(const DataLayout& layout);

struct SyntheticGame {
  std::vector<std::string> problems;  // nothing was written when not empty
  std::string digest;                 // of the application's data fork
};
// Writes the game folder `game` ("Vexhold"/"Vexhold" with its resource fork and Finder
// information) laid out from the program's declared globals. Files whose bytes would not
// change are left untouched.
SyntheticGame write_synthetic_game(const std::filesystem::path& game);

}  // namespace synthetic
