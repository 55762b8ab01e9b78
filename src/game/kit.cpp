// The kit's slow paths: every way a game routine stops the program, and the rare
// floating-point results that need more than the host's one operation.
#include "game/kit.h"

#include <cfenv>

#include "runtime/fatal.h"

namespace game {

void not_built_yet(const char* name) { fatal_error("not built yet: %s", name); }

void guest_range_fault(uint32_t addr, uint32_t size) {
  fatal_error("guest range of %u bytes at %08X runs past the top of guest memory", size, addr);
}

uint32_t guest_strlen(uint32_t addr) {
  uint64_t limit = 0x100000000ull - addr;
  const void* end = std::memchr(guest_base + addr, 0, size_t(limit));
  if (!end) fatal_error("string at %08X runs past the top of guest memory", addr);
  return uint32_t(static_cast<const uint8_t*>(end) - (guest_base + addr));
}

void jump_table_fault(uint32_t table, uint32_t index, uint32_t count) {
  fatal_error("jump table at %08X: index %u outside its %u entries", table, index, count);
}

void table_index_fault(const char* accessor, int32_t index, int32_t length) {
  const char* routine = entry_count ? guest_function_name(recent_entries[uint8_t(entry_count - 1)]) : "?";
  fatal_error("%s: index %d outside its table of %d in %s", accessor, index, length, routine);
}

void stack_fault(uint32_t entry, uint32_t sp) {
  fatal_error("guest stack overflow in %s (stack pointer %08X)", guest_function_name(entry), sp);
}

void frame_local_fault(uint32_t entry, uint32_t offset, uint32_t size) {
  fatal_error("%s: local byte %u outside its %u-byte frame", guest_function_name(entry), offset, size);
}

namespace detail {
namespace {

constexpr uint64_t kQuietBit = 0x0008000000000000ull;
constexpr uint64_t kDefaultNaN = 0x7FF8000000000000ull;

double quiet(double x) { return std::bit_cast<double>(std::bit_cast<uint64_t>(x) | kQuietBit); }

// The operation (not a fused one) in the current rounding mode. The operands pass through volatile
// variables so that the compiler neither folds nor moves the operation out of the span
// where the rounding mode is changed.
double operate(FpOp op, double a, double b) {
  volatile double va = a, vb = b;
  volatile double r = 0;
  switch (op) {
    case FpOp::kAdd: r = va + vb; break;
    case FpOp::kSub: r = va - vb; break;
    case FpOp::kMul: r = va * vb; break;
    case FpOp::kDiv: r = va / vb; break;
    default: break;  // the fused forms round to odd in exact_fma
  }
  return r;
}

}  // namespace

double fused_nan(double a, double b, double c) {
  if (a != a) return quiet(a);
  if (c != c) return quiet(c);
  if (b != b) return quiet(b);
  return std::bit_cast<double>(kDefaultNaN);
}

double single_exact(FpOp op, double a, double b, double c) {
  bool fused = op >= FpOp::kMadd;
  if (a != a || b != b || (fused && c != c)) return single(fused ? fused_nan(a, b, c) : quiet(a != a ? a : b));
  // Rounded to odd: toward zero, the last bit set when anything was dropped. 53 bits
  // rounded to odd round to 24 bits as the exact value does, with no double rounding.
  if (fused) {
    const bool subtract = op == FpOp::kMsub || op == FpOp::kNmsub;
    double r = exact_fma(a, b, subtract ? -c : c, true);
    if (r != r) return std::bit_cast<double>(kDefaultNaN);  // an invalid operation
    r = single(r);
    return (op == FpOp::kNmadd || op == FpOp::kNmsub) ? -r : r;
  }
  // Only the rounding mode is changed and put back, and only the inexact flag is read
  // (nothing reads the host's flags): saving and restoring the whole environment or the
  // flags does not work everywhere (the mingw-w64 run-time's fesetenv after feholdexcept
  // leaves the SSE unit rounding toward zero, and its fesetexceptflag unmasks exceptions).
  const int saved_round = std::fegetround();
  std::feclearexcept(FE_INEXACT);
  std::fesetround(FE_TOWARDZERO);
  double r = operate(op, a, b);
  bool inexact = std::fetestexcept(FE_INEXACT) != 0;
  std::fesetround(saved_round);
  if (r != r) return std::bit_cast<double>(kDefaultNaN);  // an invalid operation
  if (inexact) r = std::bit_cast<double>(std::bit_cast<uint64_t>(r) | 1);
  return single(r);
}

}  // namespace detail

}  // namespace game
