// Every routine of the game as a host routine game::<name>, and the entry address each one
// records in the ring of recent entries (game::entry::<name>), both made from the routine
// table (translation/routine_list.inc).
//
// A routine with a known guest address records that address. A routine without one
// records a stand-in: kStandInEntryBase + 4 x (its place among the rows without an
// address). Stand-ins lie between the end of the code section and the data section, so
// they never collide with code, the code map never holds them (such a routine is reached
// by direct calls only), and the routine table lists them in ascending order after the
// real addresses, so guest_function_name, VH_WATCH and the crash report name them.
#pragma once
#include <cstdint>

#include "runtime/guest_memory.h"

namespace game {

constexpr uint32_t kStandInEntryBase = 0x01080000;
static_assert(kStandInEntryBase >= kCodeSectionAddress + kCodeSectionSize);

#define VH_ROW(address, name) void name(GuestContext& ctx);
#define VH_ROW_AS(address, name, text) void name(GuestContext& ctx);
#include "translation/routine_list.inc"
#undef VH_ROW
#undef VH_ROW_AS

namespace detail {
// The table's rows as listed: their guest addresses (0: not known).
inline constexpr uint32_t kListedAddress[] = {
#define VH_ROW(address, name) address,
#define VH_ROW_AS(address, name, text) address,
#include "translation/routine_list.inc"
#undef VH_ROW
#undef VH_ROW_AS
};
enum RowIndex : uint32_t {
#define VH_ROW(address, name) row_##name,
#define VH_ROW_AS(address, name, text) row_##name,
#include "translation/routine_list.inc"
#undef VH_ROW
#undef VH_ROW_AS
  kRowCount
};

consteval uint32_t count_placed_rows() {
  uint32_t n = 0;
  while (n < kRowCount && kListedAddress[n] != 0) ++n;
  return n;
}
inline constexpr uint32_t kPlacedRows = count_placed_rows();

// The table's layout contract, checked when any game file compiles.
consteval bool rows_are_well_formed() {
  for (uint32_t i = 0; i < kRowCount; ++i) {
    uint32_t a = kListedAddress[i];
    if (i < kPlacedRows) {
      if (a < kCodeSectionAddress || a - kCodeSectionAddress >= kCodeSectionSize || (a & 3) != 0) return false;
      if (i > 0 && a <= kListedAddress[i - 1]) return false;
    } else if (a != 0) {
      return false;  // an addressed row after the first row without an address
    }
  }
  return kStandInEntryBase + 4 * (kRowCount - kPlacedRows) <= kDataSectionAddress;
}
static_assert(rows_are_well_formed(),
              "routine_list.inc: addressed rows must come first, ascending, 4-aligned, inside the code section");

consteval uint32_t entry_of(uint32_t row) {
  return row < kPlacedRows ? kListedAddress[row] : kStandInEntryBase + 4 * (row - kPlacedRows);
}
}  // namespace detail

// game::entry::<name>: what the routine records at entry and sets as the link register of
// the calls it makes.
namespace entry {
#define VH_ROW(address, name) inline constexpr uint32_t name = detail::entry_of(detail::row_##name);
#define VH_ROW_AS(address, name, text) inline constexpr uint32_t name = detail::entry_of(detail::row_##name);
#include "translation/routine_list.inc"
#undef VH_ROW
#undef VH_ROW_AS
}  // namespace entry

// True for a stand-in entry address (a routine without a known guest address).
constexpr bool is_stand_in_entry(uint32_t address) {
  return address >= kStandInEntryBase && address < kStandInEntryBase + 4 * (detail::kRowCount - detail::kPlacedRows);
}

}  // namespace game
