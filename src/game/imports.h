// The application's imports by name, for the calls game routines make through their glue:
// self.call_import(Import::NewPtr, size). Import::X is the import's index.
#pragma once
#include <cstdint>

namespace game {

enum class Import : uint16_t {
#define VH_IMPORT(name) name,
#include "game/import_list.inc"
#undef VH_IMPORT
  kCount
};

// The names in the same order, for the check against the runtime's import list.
inline constexpr const char* kImportListNames[] = {
#define VH_IMPORT(name) #name,
#include "game/import_list.inc"
#undef VH_IMPORT
};

}  // namespace game
