// Compile-time checks that a check's field rows are its record declarations' own fields:
// where a declaration moves, the rows must move with it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "game/files/file_fields.h"
#include "game/kit.h"

namespace game {

// True when `rows` has a row for `offset` of the records of `chunk`, of that record size,
// width, signedness and number of elements.
template <size_t N>
constexpr bool has_row(const FileField (&rows)[N], uint32_t chunk, uint32_t offset, uint32_t size, uint32_t width,
                       bool is_signed, uint32_t repeat = 1) {
  for (const FileField& r : rows)
    if (r.chunk == chunk && r.offset == offset)
      return r.record_size == size && r.width == width && r.is_signed == is_signed && r.repeat == repeat;
  return false;
}
template <size_t N, class Rec, class T, uint32_t Off>
constexpr bool has_row(const FileField (&rows)[N], uint32_t chunk, Field<Rec, T, Off>, uint32_t repeat = 1) {
  return has_row(rows, chunk, Off, Rec::kSize, sizeof(T), std::is_signed_v<T>, repeat);
}
template <size_t N, class Rec, class T, uint32_t Off, uint32_t M>
constexpr bool has_row(const FileField (&rows)[N], uint32_t chunk, ArrayField<Rec, T, Off, M>) {
  return has_row(rows, chunk, Off, Rec::kSize, sizeof(T), std::is_signed_v<T>, M);
}
// A field of a record held inside another, at `base` of a record of `size` bytes.
template <size_t N, class Rec, class T, uint32_t Off>
constexpr bool has_row(const FileField (&rows)[N], uint32_t chunk, uint32_t base, uint32_t size, Field<Rec, T, Off>,
                       uint32_t repeat = 1) {
  return has_row(rows, chunk, base + Off, size, sizeof(T), std::is_signed_v<T>, repeat);
}

}  // namespace game
