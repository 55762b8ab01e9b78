// The kit every translated game routine is written with. docs/translated-routines.md walks
// through a real routine; this header is the reference.
//
// A routine is defined at namespace scope (outside any namespace) with
//
//   VH_ROUTINE(isqrt) {            // defines game::isqrt, the host routine of the table row
//     uint32_t n = ctx.r[3];       // `ctx`: the GuestContext; `self`: the Routine (below)
//     ...
//     self.poll();                 // at every loop back edge
//     ctx.r[3] = result;
//   }
//
// VH_ROUTINE records the entry (ring of recent entries, VH_WATCH) before the body runs, and
// the body is looked up inside namespace game, so other routines (isqrt, random, ...) and
// this kit's helpers are named without a prefix. Routines keep the game's PowerPC
// conventions: arguments in r3.. (f1.. for floating point), results in r3 or f1, and a
// routine preserves r1, r2, r13-r31, f14-f31 and condition fields 2-4 (keep your own values
// in host locals; never use those registers as scratch).
//
// The rules the kit does not enforce by itself:
//  - Never cache a guest global (or anything read from guest memory) in a host local across
//    a call or a loop back edge: interrupt-time work may change it. Read it again.
//  - A local whose guest address is passed on lives in a Frame; scalars stay host locals.
//  - Call other routines only through self.call / call_pointer / call_import (or a Frame's
//    call for more than eight argument words): they set the link register and keep r2.
//  - Arithmetic on game values uses the PowerPC helpers below, not raw C++ operators where
//    C++ differs (signed overflow, shift counts of 32 or more, division by zero, casts of
//    out-of-range doubles).
#pragma once
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "game/data_section.h"
#include "game/imports.h"
#include "game/routines.h"
#include "runtime/guest_memory.h"
#include "runtime/translated.h"

namespace game {

// ---------------------------------------------------------------------------------------
// Guest memory, typed. T is one of int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t,
// float, double; values are big-endian in guest memory.

template <class T>
inline T load(uint32_t addr) {
  static_assert(std::is_arithmetic_v<T> && sizeof(T) <= 8, "load<T>: T is a guest scalar type");
  if constexpr (sizeof(T) == 1) {
    return T(guest_read8(addr));
  } else if constexpr (std::is_same_v<T, float>) {
    return std::bit_cast<float>(guest_read32(addr));
  } else if constexpr (std::is_same_v<T, double>) {
    uint64_t v;
    std::memcpy(&v, guest_base + addr, 8);
    return std::bit_cast<double>(__builtin_bswap64(v));
  } else if constexpr (sizeof(T) == 2) {
    return T(guest_read16(addr));
  } else {
    static_assert(sizeof(T) == 4, "load<T>: 64-bit integers are no guest type");
    return T(guest_read32(addr));
  }
}

template <class T>
inline void store(uint32_t addr, std::type_identity_t<T> v) {
  static_assert(std::is_arithmetic_v<T> && sizeof(T) <= 8, "store<T>: T is a guest scalar type");
  if constexpr (sizeof(T) == 1) {
    guest_write8(addr, uint8_t(v));
  } else if constexpr (std::is_same_v<T, float>) {
    guest_write32(addr, std::bit_cast<uint32_t>(v));
  } else if constexpr (std::is_same_v<T, double>) {
    uint64_t bits = __builtin_bswap64(std::bit_cast<uint64_t>(v));
    std::memcpy(guest_base + addr, &bits, 8);
  } else if constexpr (sizeof(T) == 2) {
    guest_write16(addr, uint16_t(v));
  } else {
    static_assert(sizeof(T) == 4, "store<T>: 64-bit integers are no guest type");
    guest_write32(addr, uint32_t(v));
  }
}

// Host pointer to `size` guest bytes at `addr`. Stops the program when the range runs past
// the top of the 32-bit guest space (unmapped guest pages fault as guest reads/writes).
[[noreturn]] void guest_range_fault(uint32_t addr, uint32_t size);
inline uint8_t* guest_span(uint32_t addr, uint32_t size) {
  if (__builtin_expect(uint64_t(addr) + size > 0x100000000ull, 0)) guest_range_fault(addr, size);
  return guest_base + addr;
}
// Length of the zero-terminated guest string at `addr` (no wrap past the top of memory).
uint32_t guest_strlen(uint32_t addr);

// ---------------------------------------------------------------------------------------
// PowerPC integer arithmetic. Registers are 32 bits; results wrap; nothing traps.

constexpr int32_t s8(uint32_t v) { return int8_t(uint8_t(v)); }
constexpr int32_t s16(uint32_t v) { return int16_t(uint16_t(v)); }
constexpr uint32_t u8(uint32_t v) { return v & 0xFF; }
constexpr uint32_t u16(uint32_t v) { return v & 0xFFFF; }

constexpr int32_t wrap_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
constexpr int32_t wrap_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
constexpr int32_t wrap_mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
constexpr int32_t wrap_neg(int32_t a) { return int32_t(0u - uint32_t(a)); }
// |a| as the PowerPC computes it: |INT32_MIN| stays INT32_MIN.
constexpr int32_t wrap_abs(int32_t a) { return a < 0 ? wrap_neg(a) : a; }
// High words of the 64-bit products (mulhw, mulhwu).
constexpr int32_t mulhw(int32_t a, int32_t b) { return int32_t((int64_t(a) * int64_t(b)) >> 32); }
constexpr uint32_t mulhwu(uint32_t a, uint32_t b) { return uint32_t((uint64_t(a) * uint64_t(b)) >> 32); }

// Signed division truncating toward zero; division by 0 and INT32_MIN / -1 give 0.
constexpr int32_t divw(int32_t a, int32_t b) {
  return (b == 0 || (a == INT32_MIN && b == -1)) ? 0 : a / b;
}
constexpr uint32_t divwu(uint32_t a, uint32_t b) { return b == 0 ? 0 : a / b; }
// The remainder as compiled code forms it, a - (a / b) * b: so a % 0 gives a.
constexpr int32_t remw(int32_t a, int32_t b) { return wrap_sub(a, wrap_mul(divw(a, b), b)); }
constexpr uint32_t remwu(uint32_t a, uint32_t b) { return a - divwu(a, b) * b; }

// Shifts by a register amount: the low six bits count, so 32..63 shift everything out.
constexpr uint32_t slw(uint32_t v, uint32_t n) { return (n & 0x20) ? 0 : v << (n & 0x1F); }
constexpr uint32_t srw(uint32_t v, uint32_t n) { return (n & 0x20) ? 0 : v >> (n & 0x1F); }
constexpr int32_t sraw(int32_t v, uint32_t n) { return (n & 0x20) ? (v < 0 ? -1 : 0) : v >> (n & 0x1F); }
// (Constant shifts of 0..31 may use << and >> on int32_t: C++20 wraps << and makes >> of a
// negative value arithmetic, as the PowerPC does.)

// ---------------------------------------------------------------------------------------
// PowerPC floating point. Doubles are IEEE doubles; -ffp-contract=off keeps a * b + c
// two roundings, so a fused multiply-add is always written out.

// fctiwz: toward zero, saturating; NaN gives INT32_MIN.
inline int32_t fctiwz(double x) {
  if (std::isnan(x) || x <= -2147483648.0) return INT32_MIN;
  if (x >= 2147483647.0) return INT32_MAX;
  return int32_t(x);
}
// fctiw: rounded in the current mode (nearest even), saturating; NaN gives INT32_MIN.
inline int32_t fctiw(double x) {
  if (std::isnan(x) || x <= -2147483648.0) return INT32_MIN;
  if (x >= 2147483647.0) return INT32_MAX;
  return int32_t(std::nearbyint(x));
}
// The C library's conversion of a double to an unsigned 32-bit integer: negative values
// (and NaN) give 0, 2^32 and above give 0xFFFFFFFF, others truncate toward zero.
inline uint32_t double_to_u32(double x) {
  if (!(x > 0.0)) return 0;
  if (x >= 4294967296.0) return 0xFFFFFFFFu;
  return uint32_t(x);
}

// Single precision: every single-precision instruction rounds the exact result of its
// double operands once to single (the operands need not be singles). A NaN result is the
// PowerPC's: the first NaN operand (frA, then frB, then frC), quieted, or the default NaN
// 0x7FF8000000000000 of an invalid operation such as infinity x 0 or infinity - infinity
// (plain host arithmetic makes it negative).
namespace detail {
enum class FpOp : uint8_t { kAdd, kSub, kMul, kDiv, kMadd, kMsub, kNmadd, kNmsub };
// The double result r of an operation rounds to the same single as the exact result
// unless it lies midway between two normal singles (the exact result may lie off the
// midpoint), below the smallest normal single (not zero), or is a NaN.
inline bool single_needs_exact(double r) {
  uint64_t bits = std::bit_cast<uint64_t>(r);
  uint64_t magnitude = bits & 0x7FFFFFFFFFFFFFFFull;
  return (bits & 0x1FFFFFFFu) == 0x10000000u || magnitude - 1 < 0x380FFFFFFFFFFFFFull ||
         magnitude > 0x7FF0000000000000ull;
}
// The single result (or PowerPC NaN) of op from the exact result; a, b, c as in fmadds.
double single_exact(FpOp op, double a, double b, double c);
// a x b + c rounded once from the exact result: to nearest (ties to even), or with
// `to_odd` toward zero with the last bit set when anything was dropped. Computed in
// integers, whatever the floating-point environment.
double exact_fma(double a, double b, double c, bool to_odd);
// The host's fused multiply-add, rounded once to nearest. The mingw-w64 run-time's fma
// goes through extended precision and is now and then off in the last bit: there the
// kit's own stands in.
inline double host_fma(double a, double b, double c) {
#ifdef __MINGW32__
  return exact_fma(a, b, c, false);
#else
  return std::fma(a, b, c);
#endif
}
// The PowerPC's NaN for a fused multiply-add a x b + c whose host result is a NaN.
double fused_nan(double a, double b, double c);
}  // namespace detail

inline double single(double x) { return double(float(x)); }
inline double fadds(double a, double b) {
  double r = a + b;
  if (__builtin_expect(detail::single_needs_exact(r), 0)) return detail::single_exact(detail::FpOp::kAdd, a, b, 0);
  return single(r);
}
inline double fsubs(double a, double b) {
  double r = a - b;
  if (__builtin_expect(detail::single_needs_exact(r), 0)) return detail::single_exact(detail::FpOp::kSub, a, b, 0);
  return single(r);
}
inline double fmuls(double a, double b) {
  double r = a * b;
  if (__builtin_expect(detail::single_needs_exact(r), 0)) return detail::single_exact(detail::FpOp::kMul, a, b, 0);
  return single(r);
}
inline double fdivs(double a, double b) {
  double r = a / b;
  if (__builtin_expect(detail::single_needs_exact(r), 0)) return detail::single_exact(detail::FpOp::kDiv, a, b, 0);
  return single(r);
}

// Fused multiply-adds, with the operands in the instruction's order (fmadd frD,frA,frC,frB
// is fmadd(frA, frC, frB)): a x b + c (or - c) with one rounding, to double or for the 's'
// forms to single. NaN results as above; the negating forms negate a number but leave a
// NaN result as it is.
inline double fmadd(double a, double b, double c) {
  double r = detail::host_fma(a, b, c);
  if (__builtin_expect(r != r, 0)) return detail::fused_nan(a, b, c);
  return r;
}
inline double fmsub(double a, double b, double c) {
  double r = detail::host_fma(a, b, -c);
  if (__builtin_expect(r != r, 0)) return detail::fused_nan(a, b, c);
  return r;
}
inline double fnmadd(double a, double b, double c) {
  double r = detail::host_fma(a, b, c);
  if (__builtin_expect(r != r, 0)) return detail::fused_nan(a, b, c);
  return -r;
}
inline double fnmsub(double a, double b, double c) {
  double r = detail::host_fma(a, b, -c);
  if (__builtin_expect(r != r, 0)) return detail::fused_nan(a, b, c);
  return -r;
}
inline double fmadds(double a, double b, double c) {
  double r = detail::host_fma(a, b, c);
  if (__builtin_expect(detail::single_needs_exact(r), 0)) return detail::single_exact(detail::FpOp::kMadd, a, b, c);
  return single(r);
}
inline double fmsubs(double a, double b, double c) {
  double r = detail::host_fma(a, b, -c);
  if (__builtin_expect(detail::single_needs_exact(r), 0)) return detail::single_exact(detail::FpOp::kMsub, a, b, c);
  return single(r);
}
inline double fnmadds(double a, double b, double c) {
  double r = detail::host_fma(a, b, c);
  if (__builtin_expect(detail::single_needs_exact(r), 0)) return detail::single_exact(detail::FpOp::kNmadd, a, b, c);
  return -single(r);
}
inline double fnmsubs(double a, double b, double c) {
  double r = detail::host_fma(a, b, -c);
  if (__builtin_expect(detail::single_needs_exact(r), 0)) return detail::single_exact(detail::FpOp::kNmsub, a, b, c);
  return -single(r);
}

// ---------------------------------------------------------------------------------------
// Globals. Inside game code r2 is always the game's table of contents, 0x01108000; a
// global named "r2-N" is written with N. Each form re-reads guest memory on every use.

constexpr uint32_t kToc = kGameTocValue;

namespace detail {
consteval uint32_t toc_word_address(uint32_t below, uint32_t size) {
  if (below == 0 || below > 0x8000) throw "a TOC offset r2-N needs 0 < N <= 32768";
  uint32_t align = size < 4 ? size : 4;
  if ((below % align) != 0) throw "a TOC word must be naturally aligned";
  return kToc - below;
}
}  // namespace detail

// A TOC variable: the word (or byte, half, double) at r2-N is the variable itself.
template <class T>
struct TocVar {
  uint32_t address;
  consteval explicit TocVar(uint32_t below) : address(detail::toc_word_address(below, sizeof(T))) {}
  T get() const { return load<T>(address); }
  void set(std::type_identity_t<T> v) const { store<T>(address, v); }
};

// A block of bytes lying in the game's data itself from r2-N (an array of records in
// place, running upward past r2 if it is large): `address` is its first byte. A block
// needs no alignment of its own: the game's tables of 16-bit fields lie on even offsets
// whatever their size.
struct TocBlock {
  uint32_t address;
  uint32_t size;
  consteval TocBlock(uint32_t below, uint32_t bytes)
      : address(detail::toc_word_address(below, 1)), size(bytes) {
    if (bytes == 0) throw "a TOC block has at least one byte";
  }
};

// A TOC slot: the word at r2-N holds the guest address of the variable (filled from the
// user's application); get and set reach the variable.
template <class T>
struct TocSlot {
  uint32_t slot;
  consteval explicit TocSlot(uint32_t below) : slot(detail::toc_word_address(below, 4)) {}
  uint32_t address() const { return load<uint32_t>(slot); }
  T get() const { return load<T>(address()); }
  void set(std::type_identity_t<T> v) const { store<T>(address(), v); }
};

// A TOC word holding a function pointer: the guest address of a transition vector.
struct TocFunction {
  uint32_t slot;
  consteval explicit TocFunction(uint32_t below) : slot(detail::toc_word_address(below, 4)) {}
  uint32_t vector() const { return load<uint32_t>(slot); }
};

// A jump table of the game's data: `count` 32-bit guest code addresses at r2-N.
struct JumpTable {
  uint32_t address;
  uint32_t count;
  consteval JumpTable(uint32_t below, uint32_t entries)
      : address(detail::toc_word_address(below, 4)), count(entries) {
    if (entries == 0 || uint64_t(below) < 4ull * entries) throw "a jump table lies below r2";
  }
  // The code address of entry `index`; an index outside the table stops the program
  // (the routine checks its range before the switch, as the game's code does).
  uint32_t entry(uint32_t index) const;
};
[[noreturn]] void jump_table_fault(uint32_t table, uint32_t index, uint32_t count);
inline uint32_t JumpTable::entry(uint32_t index) const {
  if (__builtin_expect(index >= count, 0)) jump_table_fault(address, index, count);
  return load<uint32_t>(address + 4 * index);
}
// A switch through a jump table is written on the case addresses the table holds:
//
//   uint32_t target = kEventTable.entry(what);
//   switch (target) {
//     case 0x01012D44: ...; break;
//     ...
//     default: self.dispatch(target); return;   // no known case: an indirect branch
//   }

// Every global is declared with one of these macros, at namespace scope in namespace game
// (a module's own globals in its header, other modules' by including theirs). Each defines
// the accessor above and enters the global into the data-section list (game/data_section.h),
// which the synthetic application is laid out from and a test checks for overlaps:
//
//   VH_TOC_VAR(uint16_t, random_seed, 28928);             // the variable at r2-28928
//   VH_TOC_SLOT(uint32_t, sine_table, 30800, 4);          // r2-30800 names 4 bytes elsewhere
//   VH_TOC_BLOCK(revisit_records, 16188, 263088);         // 263,088 bytes in place from r2-16188
//   VH_TOC_TABLE(monster_definition, monster_definitions, 1234, 47);  // a slot naming 47 records
//   VH_TOC_FUNCTION(compare_vector, 4321, compare_entries);  // vector of a game routine
//   VH_TOC_FUNCTION(filter_vector, 4325, nullptr);        // a function word of no known routine
//   VH_JUMP_TABLE(kEventTable, 25672, 24);
//
// A routine named by VH_TOC_FUNCTION is one the game reaches through that pointer: start-up
// places it in the code map at the code address its transition vector holds.
// The list is filled once, by one generated source that includes every header of the game
// with VH_DATA_REGISTRY set (and by a source file for the globals it declares itself): an
// entry made in every source that includes a header would cost each of them its own
// initialisation code and, under the sanitizers, a registered global per name.
// A source file is the file compiled, at include level 0, except in a unity build: there
// the generated file includes the sources, and sets VH_SOURCE_INCLUDE_LEVEL to 1 before
// each of them, so a source's own declarations are entered once and its headers' not.
#ifndef VH_DATA_REGISTRY
#define VH_DATA_REGISTRY 0
#endif
#ifndef VH_SOURCE_INCLUDE_LEVEL
#define VH_SOURCE_INCLUDE_LEVEL 0
#endif
namespace detail {
template <bool Enter>
struct DeclaredIf {
  consteval explicit DeclaredIf(const DataDeclaration&) {}
};
template <>
struct DeclaredIf<true> : DeclaredData {
  using DeclaredData::DeclaredData;
};
}  // namespace detail
#define VH_DECLARED_DATA_(name, ...)                                                           \
  [[maybe_unused]] inline const ::game::detail::DeclaredIf<                                    \
      (__INCLUDE_LEVEL__ == VH_SOURCE_INCLUDE_LEVEL) || VH_DATA_REGISTRY>                      \
      name##_declared { ::game::DataDeclaration{#name, __VA_ARGS__} }

#define VH_TOC_VAR(T, name, below)                                                            \
  inline constexpr ::game::TocVar<T> name{below};                                             \
  VH_DECLARED_DATA_(name, ::game::DataKind::variable, below, uint32_t(sizeof(T)), 0, nullptr, \
                    std::is_floating_point_v<T> ? ::game::DataForm::floating_point : ::game::DataForm::plain)
#define VH_TOC_BLOCK(name, below, bytes)                \
  inline constexpr ::game::TocBlock name{below, bytes}; \
  VH_DECLARED_DATA_(name, ::game::DataKind::variable, below, uint32_t(bytes), 0, nullptr, ::game::DataForm::block)
#define VH_TOC_SLOT(T, name, below, storage_bytes)  \
  inline constexpr ::game::TocSlot<T> name{below};  \
  VH_DECLARED_DATA_(name, ::game::DataKind::slot, below, 4, uint32_t(storage_bytes), nullptr)
#define VH_TOC_TABLE(Rec, name, below, count)         \
  inline constexpr ::game::TocTable<Rec> name{below}; \
  VH_DECLARED_DATA_(name, ::game::DataKind::slot, below, 4, uint32_t(Rec::kSize) * uint32_t(count), nullptr)
#define VH_TOC_FUNCTION(name, below, routine)       \
  inline constexpr ::game::TocFunction name{below}; \
  VH_DECLARED_DATA_(name, ::game::DataKind::function, below, 4, 0, routine)
#define VH_JUMP_TABLE(name, below, count)                  \
  inline constexpr ::game::JumpTable name{below, count};   \
  VH_DECLARED_DATA_(name, ::game::DataKind::jump_table, below, 4u * uint32_t(count), 0, nullptr)

// ---------------------------------------------------------------------------------------
// Records: named fields with their types and offsets, checked at compile time against the
// record's size and owner.
//
//   struct damage_definition {
//     VH_RECORD(damage_definition, 10);
//     VH_FIELD(int16_t, base, 4);
//     VH_FIELD(int32_t, scale, 8);
//   };
//   Ref<damage_definition> def{ctx.r[3]};
//   int32_t scale = def.get(damage_definition::scale);
//
// A field of another record, or one that does not fit in the record, does not compile.

template <class Owner, class T, uint32_t Offset>
struct Field {
  using type = T;
  static constexpr uint32_t offset = Offset;
};
template <class Owner, class T, uint32_t Offset, uint32_t Count>
struct ArrayField {
  using type = T;
  static constexpr uint32_t offset = Offset;
  static constexpr uint32_t count = Count;
};
template <class Owner, class Inner, uint32_t Offset>
struct RecordField {
  static constexpr uint32_t offset = Offset;
};

#define VH_RECORD(name, size)    \
  using Self = name;             \
  static constexpr uint32_t kSize = size
#define VH_FIELD(type, name, offset) static constexpr ::game::Field<Self, type, offset> name {}
#define VH_ARRAY_FIELD(type, name, offset, count) \
  static constexpr ::game::ArrayField<Self, type, offset, count> name {}
#define VH_RECORD_FIELD(inner, name, offset) static constexpr ::game::RecordField<Self, inner, offset> name {}

// The guest address of a record of layout Rec.
template <class Rec>
struct Ref {
  uint32_t address;

  template <class T, uint32_t Off>
  T get(Field<Rec, T, Off>) const {
    static_assert(Off + sizeof(T) <= Rec::kSize, "field lies outside its record");
    return load<T>(address + Off);
  }
  template <class T, uint32_t Off>
  void set(Field<Rec, T, Off>, std::type_identity_t<T> v) const {
    static_assert(Off + sizeof(T) <= Rec::kSize, "field lies outside its record");
    store<T>(address + Off, v);
  }
  // Element i of an array field; i is not checked (the game's code does not check it).
  template <class T, uint32_t Off, uint32_t N>
  T get(ArrayField<Rec, T, Off, N>, uint32_t i) const {
    static_assert(Off + N * sizeof(T) <= Rec::kSize, "array field lies outside its record");
    return load<T>(address + Off + i * uint32_t(sizeof(T)));
  }
  template <class T, uint32_t Off, uint32_t N>
  void set(ArrayField<Rec, T, Off, N>, uint32_t i, std::type_identity_t<T> v) const {
    static_assert(Off + N * sizeof(T) <= Rec::kSize, "array field lies outside its record");
    store<T>(address + Off + i * uint32_t(sizeof(T)), v);
  }
  // The embedded record.
  template <class Inner, uint32_t Off>
  Ref<Inner> at(RecordField<Rec, Inner, Off>) const {
    static_assert(Off + Inner::kSize <= Rec::kSize, "embedded record lies outside its record");
    return Ref<Inner>{address + Off};
  }
  // Guest address of a field (to pass it on).
  template <class T, uint32_t Off>
  uint32_t address_of(Field<Rec, T, Off>) const {
    static_assert(Off + sizeof(T) <= Rec::kSize, "field lies outside its record");
    return address + Off;
  }
  // Record i of an array of records starting here.
  Ref<Rec> operator[](int32_t i) const { return Ref<Rec>{address + uint32_t(i) * Rec::kSize}; }
};

// Record i of a game table at `base` whose length `length()` gives (a count read fresh from
// its global, or a fixed capacity): every accessor of a game table that takes an index is
// made with this. In the checked build (VH_CHECKED_TABLES: the sanitizer and fuzz builds)
// an index outside the table ends the run, naming the accessor, the index, the length and
// the routine last entered, so that a read or write past a table that stays inside guest
// memory is a fault every run sees. A negative length (a count read as -1) holds every
// index out. Otherwise the length is not read and the index is used as it is, as the game's
// code uses it.
[[noreturn]] void table_index_fault(const char* accessor, int32_t index, int32_t length);
template <class Rec, class Length>
inline Ref<Rec> table_element(const char* accessor, uint32_t base, int32_t i, Length length) {
#ifdef VH_CHECKED_TABLES
  const int32_t n = int32_t(length());
  if (__builtin_expect(n < 0 || uint32_t(i) >= uint32_t(n), 0)) table_index_fault(accessor, i, n);
#else
  (void)accessor;
  (void)length;
#endif
  return Ref<Rec>{base}[i];
}
// The address just past a table's last record, for a routine that fills or walks the table
// up to its end: `i` is held to be exactly the length in the checked build, and a negative
// length has no end.
template <class Rec, class Length>
inline Ref<Rec> table_end(const char* accessor, uint32_t base, int32_t i, Length length) {
#ifdef VH_CHECKED_TABLES
  const int32_t n = int32_t(length());
  if (__builtin_expect(n < 0 || i != n, 0)) table_index_fault(accessor, i, n);
#else
  (void)accessor;
  (void)length;
#endif
  return Ref<Rec>{base}[i];
}

// A TOC slot naming an array of records (a definition table, a map array): the word at
// r2-N holds the address of record 0. A record is reached through an accessor of its table
// made with table_element, which knows the table's length.
template <class Rec>
struct TocTable {
  uint32_t slot;
  consteval explicit TocTable(uint32_t below) : slot(detail::toc_word_address(below, 4)) {}
  uint32_t address() const { return load<uint32_t>(slot); }
};

// ---------------------------------------------------------------------------------------
// Calls.

namespace detail {
template <class T>
constexpr uint32_t arg_words() {
  static_assert(((std::is_integral_v<T> || std::is_enum_v<T>) && sizeof(T) <= 4) || std::is_same_v<T, double> ||
                    std::is_same_v<T, float>,
                "an argument is a 32-bit or narrower integer, a float or a double");
  return std::is_same_v<T, double> ? 2 : 1;
}
template <class... A>
constexpr uint32_t total_words() {
  return (0u + ... + arg_words<A>());
}
template <class... A>
constexpr uint32_t total_fprs() {
  return (0u + ... + (std::is_floating_point_v<A> ? 1u : 0u));
}
// The argument list of a call that passes everything in registers.
template <class... A>
constexpr void check_register_arguments() {
  static_assert(total_words<A...>() <= 8, "more than eight argument words need a Frame's call");
  static_assert(total_fprs<A...>() <= 13, "at most 13 floating-point arguments (f1..f13)");
}

// Lays the arguments out as the PowerPC calling convention does: word k of the argument
// list goes to r(3+k) while k < 8, else to the parameter area at `param_area` + 4k (the
// caller's stack pointer + 24); each float or double also goes to the next of f1..f13 (and
// a double fills two words, so a variadic callee finds it in its words as well).
struct ArgPlacer {
  GuestContext& ctx;
  uint32_t param_area;
  uint32_t word = 0;
  uint32_t fpr = 1;
  void put_word(uint32_t w) {
    if (word < 8) ctx.r[3 + word] = w;
    else store<uint32_t>(param_area + 4 * word, w);
    ++word;
  }
  template <class T>
  void put(T v) {
    if constexpr (std::is_same_v<T, double>) {
      ctx.f[fpr++] = v;
      uint64_t bits = std::bit_cast<uint64_t>(v);
      put_word(uint32_t(bits >> 32));
      put_word(uint32_t(bits));
    } else if constexpr (std::is_same_v<T, float>) {
      ctx.f[fpr++] = double(v);
      put_word(std::bit_cast<uint32_t>(v));
    } else if constexpr (std::is_same_v<T, bool>) {
      put_word(v ? 1 : 0);
    } else if constexpr (std::is_enum_v<T>) {
      put_word(uint32_t(std::underlying_type_t<T>(v)));
    } else if constexpr (std::is_signed_v<T>) {
      put_word(uint32_t(int32_t(v)));  // sign-extended, as the caller extends its values
    } else {
      put_word(uint32_t(v));
    }
  }
};
}  // namespace detail

// One running routine: its context, its entry address (the link register its calls set:
// the translation knows no call-site addresses, so a call's return address names the
// calling routine), and the stack pointer and link register it was entered with.
struct Routine {
  GuestContext& ctx;
  const uint32_t entry;
  const uint32_t entry_sp;
  const uint32_t entry_lr;

  // Records the entry (ring of recent entries, watch line).
  Routine(GuestContext& c, uint32_t e) : ctx(c), entry(e), entry_sp(c.r[1]), entry_lr(c.lr) { vh_enter(c, e); }
  // For the body of a hooked routine, whose entry already recorded itself.
  enum AlreadyEntered { kAlreadyEntered };
  Routine(GuestContext& c, uint32_t e, AlreadyEntered) : ctx(c), entry(e), entry_sp(c.r[1]), entry_lr(c.lr) {}
  // A routine returns with the link register it was entered with, as a PowerPC routine
  // does (its calls change it meanwhile).
  ~Routine() { ctx.lr = entry_lr; }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;

  // At every loop back edge.
  void poll() { vh_poll(ctx); }

  // Direct call of a translated routine with at most eight argument words; returns r3
  // (call_fp: f1). After the call the link register holds this routine's entry again.
  template <class... A>
  uint32_t call(HostRoutine target, A... args) {
    detail::check_register_arguments<A...>();
    [[maybe_unused]] detail::ArgPlacer p{ctx, 0};
    (p.put(args), ...);
    ctx.lr = entry;
    target(ctx);
    ctx.lr = entry;
    return ctx.r[3];
  }
  template <class... A>
  double call_fp(HostRoutine target, A... args) {
    call(target, args...);
    return ctx.f[1];
  }

  // Call through a function pointer (the guest address of a transition vector), as the
  // game's pointer glue does: r2 saved at 20(r1), r12 = the vector, r2 = its TOC word,
  // the code word run through dispatch_indirect, r2 reloaded from 20(r1).
  template <class... A>
  uint32_t call_pointer(uint32_t vector, A... args) {
    detail::check_register_arguments<A...>();
    [[maybe_unused]] detail::ArgPlacer p{ctx, 0};
    (p.put(args), ...);
    glue_call(vector);
    return ctx.r[3];
  }
  template <class... A>
  double call_pointer_fp(uint32_t vector, A... args) {
    call_pointer(vector, args...);
    return ctx.f[1];
  }

  // Call of an imported Toolbox routine through its glue: the vector of import i at
  // 0x01200000 + 8i, r2 saved and reloaded around it as for a function pointer.
  template <class... A>
  uint32_t call_import(Import i, A... args) {
    detail::check_register_arguments<A...>();
    [[maybe_unused]] detail::ArgPlacer p{ctx, 0};
    (p.put(args), ...);
    glue_call(kImportVectorArea + 8 * uint32_t(i));
    return ctx.r[3];
  }
  template <class... A>
  double call_import_fp(Import i, A... args) {
    call_import(i, args...);
    return ctx.f[1];
  }

  // The glue sequence alone, with the arguments already in place (Frame calls use it).
  void glue_call(uint32_t vector) {
    uint32_t sp = ctx.r[1];
    store<uint32_t>(sp + 20, ctx.r[2]);
    ctx.r[12] = vector;
    uint32_t code = load<uint32_t>(vector);
    ctx.ctr = code;
    ctx.r[2] = load<uint32_t>(vector + 4);
    ctx.lr = entry;
    dispatch_indirect(ctx, code);
    ctx.r[2] = load<uint32_t>(ctx.r[1] + 20);
    ctx.lr = entry;
  }

  // An indirect branch that leaves this routine (a jump-table entry that is no known
  // case): the code there runs, then this routine must return at once.
  void dispatch(uint32_t address) { dispatch_indirect(ctx, address); }

  // For a routine with variable arguments: stores r(3+named)..r10 into the caller's
  // parameter area (entry r1 + 24 + 4k), where the words past the eighth already lie, and
  // returns the guest address of the first variable argument word. Call it first thing,
  // before anything changes those registers.
  uint32_t variadic_start(uint32_t named_words) {
    for (uint32_t k = named_words; k < 8; ++k) store<uint32_t>(entry_sp + 24 + 4 * k, ctx.r[3 + k]);
    return entry_sp + 24 + 4 * named_words;
  }
};

// Reads variable arguments from a parameter area: each integer (any width up to 32 bits)
// is one word, a double two.
struct VaList {
  uint32_t next;
  uint32_t word() {
    uint32_t w = load<uint32_t>(next);
    next += 4;
    return w;
  }
  double real() {
    double d = load<double>(next);
    next += 8;
    return d;
  }
};

// ---------------------------------------------------------------------------------------
// A guest stack frame, for locals whose address is passed on and for calls with more than
// eight argument words. Made at the top of the routine, released on every return path:
//
//   Frame<16> frame(self);              // 16 bytes of locals, the minimal parameter area
//   uint32_t rect = frame.local(0);     // guest address of local bytes 0..
//   self.call(GetPortBounds, rect);
//
// Layout (PowerPC convention): the frame is 16-byte aligned below the caller's r1; word 0
// holds the caller's r1 (back chain); the caller's link register is saved at the caller's
// r1 + 8; the parameter area of this routine's calls starts at r1 + 24 (at least eight
// words; a ninth argument word lies at r1 + 56); the locals follow it. r2 is saved at
// r1 + 20 by each glue call. Leaving restores r1 and the link register.
[[noreturn]] void stack_fault(uint32_t entry, uint32_t sp);
[[noreturn]] void frame_local_fault(uint32_t entry, uint32_t offset, uint32_t size);

template <uint32_t LocalBytes, uint32_t ParamWords = 8>
class Frame {
 public:
  static constexpr uint32_t kParamWords = ParamWords < 8 ? 8 : ParamWords;
  static constexpr uint32_t kLocalsOffset = 24 + 4 * kParamWords;
  static constexpr uint32_t kSize = (kLocalsOffset + LocalBytes + 15) & ~15u;

  explicit Frame(Routine& r) : r_(r), caller_sp_(r.ctx.r[1]), caller_lr_(r.ctx.lr) {
    uint32_t sp = (caller_sp_ - kSize) & ~15u;
    if (__builtin_expect(sp < kGuestStackStart || caller_sp_ > kGuestStackStart + kGuestStackSize, 0))
      stack_fault(r.entry, sp);
    store<uint32_t>(caller_sp_ + 8, caller_lr_);
    store<uint32_t>(sp, caller_sp_);
    r.ctx.r[1] = sp;
    sp_ = sp;
  }
  ~Frame() {
    r_.ctx.r[1] = caller_sp_;
    r_.ctx.lr = caller_lr_;
  }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  uint32_t sp() const { return sp_; }
  // Guest address of local byte `offset`; an offset outside the locals stops the program.
  uint32_t local(uint32_t offset) const {
    if (__builtin_expect(offset >= LocalBytes, 0)) frame_local_fault(r_.entry, offset, LocalBytes);
    return sp_ + kLocalsOffset + offset;
  }

  // Calls with up to ParamWords argument words: words past the eighth go to this frame's
  // parameter area (r1 + 24 + 4k), where the callee finds them.
  template <class... A>
  uint32_t call(HostRoutine target, A... args) {
    place<A...>(args...);
    r_.ctx.lr = r_.entry;
    target(r_.ctx);
    r_.ctx.lr = r_.entry;
    return r_.ctx.r[3];
  }
  template <class... A>
  uint32_t call_pointer(uint32_t vector, A... args) {
    place<A...>(args...);
    r_.glue_call(vector);
    return r_.ctx.r[3];
  }

 private:
  template <class... A>
  void place(A... args) {
    static_assert(detail::total_words<A...>() <= kParamWords, "more argument words than the frame's parameter area");
    static_assert(detail::total_fprs<A...>() <= 13, "at most 13 floating-point arguments (f1..f13)");
    [[maybe_unused]] detail::ArgPlacer p{r_.ctx, sp_ + 24};
    (p.put(args), ...);
  }

  Routine& r_;
  uint32_t caller_sp_;
  uint32_t caller_lr_;
  uint32_t sp_ = 0;
};

// ---------------------------------------------------------------------------------------
// Definitions.

// Stops the program with "not built yet: <name>".
[[noreturn]] void not_built_yet(const char* name);

// Test stand-ins: a test may make every call of a routine (direct, through a transition
// vector, through a jump table's fallback) reach a test routine instead of the routine's
// body, whether that body is built or still a stub (game/stand_ins.h sets them). Each entry
// tests one flag, set only while a stand-in is installed.
extern uint8_t stand_ins_active;
// Runs the stand-in installed for the routine whose entry address is `entry`, if any.
bool run_stand_in(uint32_t entry, GuestContext& ctx);
// True when a stand-in answered the call (the entry then returns at once).
inline bool stood_in(uint32_t entry, GuestContext& ctx) {
  return __builtin_expect(stand_ins_active != 0, 0) && run_stand_in(entry, ctx);
}

}  // namespace game

// Defines game::name, the host routine of the table row `name`. The body that follows sees
// `ctx` (GuestContext&) and `self` (game::Routine&) and is looked up in namespace game.
#define VH_ROUTINE(name)                                                                             \
  namespace game {                                                                                   \
  static void name##_routine_body(GuestContext& ctx, Routine& self);                                \
  }                                                                                                  \
  void game::name(GuestContext& ctx) {                                                               \
    ::game::Routine self(ctx, ::game::entry::name);                                                  \
    if (::game::stood_in(::game::entry::name, ctx)) return;                                          \
    ::game::name##_routine_body(ctx, self);                                                          \
  }                                                                                                  \
  void game::name##_routine_body([[maybe_unused]] GuestContext& ctx, [[maybe_unused]] Routine& self)

// A routine not built yet (game/<module>/not_built_yet.cpp).
#define VH_NOT_BUILT(name)                                      \
  void game::name(GuestContext& ctx) {                          \
    vh_enter(ctx, ::game::entry::name);                         \
    if (::game::stood_in(::game::entry::name, ctx)) return;     \
    ::game::not_built_yet(#name);                               \
  }

#include "game/hooks.h"
