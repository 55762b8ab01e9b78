// The kit's PowerPC arithmetic against the real instructions. powerpc_oracle.c is
// cross-compiled at test time and run under a user-mode PowerPC emulator on a few thousand
// edge and random operands per instruction (a fixed seed); every helper must give the
// same bits, apart from the known differences listed below.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "game/kit.h"
#include "support/storage_fixtures.h"

namespace VH_TEST_UNIT {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCompiler = "powerpc-linux-gnu-gcc";
constexpr const char* kEmulator = "qemu-ppc";

uint64_t bits(double d) { return std::bit_cast<uint64_t>(d); }
double real(uint64_t b) { return std::bit_cast<double>(b); }

struct Case {
  uint64_t v[5] = {};
};

// One helper of the kit checked against one instruction.
struct Check {
  const char* name;                                                // printed with a mismatch
  std::function<uint64_t(const uint64_t*)> kit;                   // the kit's answer
  std::function<bool(const uint64_t*, uint64_t, uint64_t)> known;  // a listed difference (may be empty)
  uint64_t mask = ~0ull;                                           // the bits compared
};

// --- the PowerPC side ----------------------------------------------------------------------

class PowerPcOracle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!missing_tools({kCompiler, kEmulator}).empty()) return;
    dir_ = fs::temp_directory_path() / ("vexhold-powerpc-oracle-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    build_status_ = run_tool({kCompiler, "-O1", "-static", "-mcpu=750", "-o", (dir_ / "oracle").string(),
                              std::string(VH_SOURCE_DIR) + "/tests/game/powerpc_oracle.c"},
                             dir_, &build_output_);
  }
  static void TearDownTestSuite() {
    if (!dir_.empty()) fs::remove_all(dir_);
    dir_.clear();
  }
  void SetUp() override {
    REQUIRE_TOOLS(kCompiler, kEmulator);
    ASSERT_EQ(build_status_, 0) << "the PowerPC program did not build:\n" << build_output_;
  }

  // Runs `op` on every case under the emulator; returns one result per case.
  static std::vector<uint64_t> run(const std::string& op, const std::vector<Case>& cases, int operands) {
    fs::path in = dir_ / (op + ".in"), out = dir_ / (op + ".out");
    {
      std::ofstream f(in);
      for (const Case& c : cases) {
        f << op << std::hex;
        for (int i = 0; i < operands; ++i) f << ' ' << c.v[i];
        f << '\n';
      }
    }
    std::string said;
    int status = run_tool({kEmulator, (dir_ / "oracle").string(), in.string(), out.string()}, dir_, &said);
    EXPECT_EQ(status, 0) << op << ": " << said;
    std::vector<uint64_t> results;
    std::ifstream f(out);
    std::string line;
    while (std::getline(f, line)) results.push_back(std::stoull(line, nullptr, 16));
    EXPECT_EQ(results.size(), cases.size()) << op;
    results.resize(cases.size());
    return results;
  }

  // Runs `op` and compares each check's answers with the instruction's.
  static void compare(const std::string& op, const std::vector<Case>& cases, int operands,
                      const std::vector<Check>& checks) {
    std::vector<uint64_t> ppc = run(op, cases, operands);
    for (const Check& check : checks) {
      size_t mismatches = 0, known = 0;
      std::string examples;
      for (size_t i = 0; i < cases.size(); ++i) {
        uint64_t kit = check.kit(cases[i].v);
        if (((kit ^ ppc[i]) & check.mask) == 0) continue;
        if (check.known && check.known(cases[i].v, ppc[i], kit)) {
          ++known;
          continue;
        }
        if (++mismatches > 8) continue;
        char text[200];
        int n = std::snprintf(text, sizeof text, "  %s(", check.name);
        for (int k = 0; k < operands; ++k)
          n += std::snprintf(text + n, sizeof text - size_t(n), "%s%016" PRIx64, k ? ", " : "", cases[i].v[k]);
        std::snprintf(text + n, sizeof text - size_t(n), "): PowerPC %016" PRIx64 ", kit %016" PRIx64 "\n", ppc[i],
                      kit);
        examples += text;
      }
      EXPECT_EQ(mismatches, 0u) << check.name << " differs from " << op << " on " << mismatches << " of "
                                << cases.size() << " cases (" << known << " known differences), e.g.\n"
                                << examples;
    }
  }

  static inline fs::path dir_;
  static inline int build_status_ = -1;
  static inline std::string build_output_;
};

// --- operands ------------------------------------------------------------------------------

const uint64_t kQuietNaN = 0x7FF8000000000000ull;
const uint64_t kHostDefaultNaN = 0xFFF8000000000000ull;

// A value midway between two singles (as a double): where rounding twice goes wrong.
double single_midpoint(float s) {
  return (double(s) + double(std::nextafter(s, std::numeric_limits<float>::infinity()))) / 2;
}

std::vector<double> edge_doubles() {
  std::vector<double> e = {
      0.0, 1.0, 0.5, 1.5, 2.5, 3.5, 0.1, 1.0 / 3, 3.141592653589793, 0.49999999999999994,
      std::numeric_limits<double>::infinity(),
      real(kQuietNaN), real(0x7FF80000DEADBEEFull), real(0x7FF0000000000001ull),  // quiet, payload, signalling
      real(0x7FF4000123456789ull),
      std::numeric_limits<double>::denorm_min(), real(0x000FFFFFFFFFFFFFull),  // double denormals
      std::numeric_limits<double>::min(), std::numeric_limits<double>::max(),
      double(std::numeric_limits<float>::max()), double(std::numeric_limits<float>::min()),
      double(std::numeric_limits<float>::denorm_min()), std::ldexp(1.0, -150), std::ldexp(3.0, -150),
      single_midpoint(std::numeric_limits<float>::max()),  // rounds to infinity
      std::nextafter(single_midpoint(std::numeric_limits<float>::max()), 0.0),
      std::ldexp(1.0, 128), single_midpoint(1.0f), std::nextafter(single_midpoint(1.0f), 2.0),
      std::nextafter(single_midpoint(1.0f), 0.0), single_midpoint(1.0f + std::ldexp(1.0f, -23)),
      std::ldexp(1.0, 31), std::ldexp(1.0, 31) - 1, std::ldexp(1.0, 31) - 0.5, std::ldexp(1.0, 31) - 1.5,
      std::ldexp(1.0, 31) + 0.5, std::nextafter(std::ldexp(1.0, 31), 0.0), std::ldexp(1.0, 32),
      std::ldexp(1.0, 32) - 0.5, 1e10, 1e300, 1e-300, 65535.5, 65536.0};
  size_t n = e.size();
  for (size_t i = 0; i < n; ++i) e.push_back(-e[i]);
  return e;
}

struct Operands {
  std::mt19937_64 rng{0x5EED0F1EA7ull};
  std::vector<double> edges = edge_doubles();

  uint64_t next() { return rng(); }
  uint32_t below(uint32_t n) { return uint32_t(rng() % n); }
  double sign(double x) { return (rng() & 1) ? -x : x; }

  // A random single of ordinary size.
  float random_single() {
    return std::bit_cast<float>(uint32_t((rng() & 0x807FFFFFu) | uint32_t(127 - 20 + below(41)) << 23));
  }
  // Midway between two singles, an eighth of them below the smallest normal single.
  double midpoint() {
    float s = below(8) ? std::fabs(random_single()) : std::bit_cast<float>(uint32_t(next() & 0x7FFFFF));
    return sign(single_midpoint(s));
  }
  double ordinary() { return sign(std::ldexp(1.0 + double(next() >> 12) * 0x1p-52, int(below(81)) - 40)); }
  // A double from one of several classes: anything, ordinary doubles, singles, single
  // midpoints, near integers around the 32-bit range, tiny values, an edge.
  double random_double() {
    switch (below(8)) {
      case 0: return real(next());
      case 1:
      case 2: return ordinary();
      case 3: return double(random_single());
      case 4: return midpoint();
      case 5: {
        double k = std::ldexp(double(next() >> 31), -int(below(3))) - double(1ull << 32);  // 2^-2 steps around ±2^32
        return k + (below(4) == 0 ? sign(std::ldexp(1.0, -30)) : 0.0);
      }
      case 6: return sign(std::ldexp(1.0 + double(next() >> 12) * 0x1p-52, -126 - int(below(40))));
      default: return edges[below(uint32_t(edges.size()))];
    }
  }
  // A factor next to 1, a tiny addend relative to m.
  double near_one() { return 1.0 + sign(std::ldexp(1.0, -int(24 + below(29)))); }
  double tiny(double m) { return sign(std::ldexp(m, -int(26 + below(60)))); }
};

std::vector<Case> unary_cases(Operands& o) {
  std::vector<Case> cases;
  for (double e : o.edges) cases.push_back({{bits(e)}});
  for (int i = 0; i < 4000; ++i) cases.push_back({{bits(o.random_double())}});
  // Halfway points between integers near +/-2^31, and the doubles just inside them.
  for (int i = 0; i < 500; ++i) {
    double k = double(int64_t(o.next() % 8192) - 4096) + (o.below(2) ? std::ldexp(1.0, 31) : -std::ldexp(1.0, 31));
    double x = k + 0.5;
    cases.push_back({{bits(x)}});
    cases.push_back({{bits(std::nextafter(x, 0.0))}});
  }
  return cases;
}

// fadds and the like: every pair of edges, random pairs, and results next to a midpoint.
std::vector<Case> binary_cases(Operands& o, bool product) {
  std::vector<Case> cases;
  for (double a : o.edges)
    for (double b : o.edges) cases.push_back({{bits(a), bits(b)}});
  for (int i = 0; i < 3000; ++i) cases.push_back({{bits(o.random_double()), bits(o.random_double())}});
  for (int i = 0; i < 600; ++i) {
    double m = o.midpoint();
    if (product) {
      // a x b or a / b lands next to m
      double b = o.ordinary();
      cases.push_back({{bits(o.below(2) ? m / b : m * b), bits(b)}});
    } else if (o.below(2)) cases.push_back({{bits(m), bits(o.tiny(m))}});
    else cases.push_back({{bits(o.tiny(m)), bits(m)}});
  }
  return cases;
}

// Fused multiply-adds: special triples, random triples, results next to a midpoint, and
// sums that cancel.
std::vector<Case> fused_cases(Operands& o) {
  std::vector<Case> cases;
  // Every triple of NaNs, infinities, zeros and one: which NaN wins, invalid operations.
  const double inf = std::numeric_limits<double>::infinity();
  const double special[] = {real(0x7FF80000DEADBEEFull), real(0xFFF8000000000123ull), real(0x7FF0000000000F00ull),
                            inf, -inf, 0.0, -0.0, 1.0};
  for (double a : special)
    for (double b : special)
      for (double c : special) cases.push_back({{bits(a), bits(b), bits(c)}});
  for (int i = 0; i < 4000; ++i)
    cases.push_back({{bits(o.random_double()), bits(o.random_double()), bits(o.random_double())}});
  for (int i = 0; i < 1500; ++i) {
    double m = o.midpoint();
    switch (o.below(4)) {
      case 0: cases.push_back({{bits(m), bits(1.0), bits(o.tiny(m))}}); break;
      case 1: cases.push_back({{bits(m), bits(o.near_one()), bits(0.0)}}); break;
      case 2: cases.push_back({{bits(o.near_one()), bits(m), bits(o.tiny(m))}}); break;
      default: {
        double a = o.random_double(), b = o.random_double();
        cases.push_back({{bits(a), bits(b), bits(o.sign(a * b))}});
      }
    }
  }
  return cases;
}

// --- the kit side --------------------------------------------------------------------------

using Unary = double (*)(double);
using Binary = double (*)(double, double);
using Ternary = double (*)(double, double, double);

Check unary(const char* name, Unary f) {
  return {name, [f](const uint64_t* v) { return bits(f(real(v[0]))); }, {}};
}
Check binary(const char* name, Binary f, std::function<bool(const uint64_t*, uint64_t, uint64_t)> known = {}) {
  return {name, [f](const uint64_t* v) { return bits(f(real(v[0]), real(v[1]))); }, std::move(known)};
}
Check ternary(const char* name, Ternary f) {
  return {name, [f](const uint64_t* v) { return bits(f(real(v[0]), real(v[1]), real(v[2]))); }, {}};
}
Check word(const char* name, std::function<uint32_t(uint32_t, uint32_t)> f,
           std::function<bool(const uint64_t*, uint64_t, uint64_t)> known = {}) {
  return {name, [f](const uint64_t* v) { return uint64_t(f(uint32_t(v[0]), uint32_t(v[1]))); }, std::move(known)};
}

// Known host difference: plain host arithmetic (a translated routine's +, -, x, / on
// doubles) makes the default NaN of an invalid operation (infinity - infinity, 0 x
// infinity, 0 / 0, infinity / infinity) negative, where the PowerPC makes it positive.
// No operand is a NaN then.
bool host_default_nan(const uint64_t* v, uint64_t ppc, uint64_t kit) {
  return ppc == kQuietNaN && kit == kHostDefaultNaN && !std::isnan(real(v[0])) && !std::isnan(real(v[1]));
}

// Known difference: the architecture leaves the quotient of a division by zero and of
// INT32_MIN / -1 undefined. The emulator gives the dividend; the kit gives 0 (what
// translated code relies on is only that nothing traps).
bool undefined_quotient(const uint64_t* v, uint64_t, uint64_t) {
  return uint32_t(v[1]) == 0 || (uint32_t(v[0]) == 0x80000000u && uint32_t(v[1]) == 0xFFFFFFFFu);
}

std::vector<Case> integer_cases(Operands& o, bool shift) {
  const uint32_t edges[] = {0,          1,          2,          3,          7,          31,         32,
                            33,         63,         64,         0x8000,     0xFFFF,     0x10000,    0x7FFFFFFF,
                            0x80000000, 0x80000001, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFF9, 0xFFFF8000, 0x12345678};
  std::vector<Case> cases;
  for (uint32_t a : edges)
    for (uint32_t b : edges) cases.push_back({{a, b}});
  for (int i = 0; i < 3000; ++i) {
    uint32_t a = uint32_t(o.next()), b = uint32_t(o.next());
    if (o.below(3) == 0) a >>= o.below(32);
    if (shift) b = o.below(2) ? o.below(64) : b;  // the low six bits count
    else if (o.below(3) == 0) b = uint32_t(int32_t(b) >> o.below(32));
    cases.push_back({{a, b}});
  }
  return cases;
}

// --- the tests -----------------------------------------------------------------------------

TEST_F(PowerPcOracle, ConversionsAndSingleRounding) {
  Operands o;
  std::vector<Case> cases = unary_cases(o);
  // fctiw and fctiwz: the low word only (the emulator's high word is not the runtime's
  // register image 0xFFF80000).
  const uint64_t low = 0xFFFFFFFFull;
  compare("fctiw", cases, 1,
          {{"fctiw", [](const uint64_t* v) { return uint64_t(uint32_t(game::fctiw(real(v[0])))); }, {}, low},
           {"ppc_fctiw", [](const uint64_t* v) { return bits(ppc_fctiw(real(v[0]), 0)); }, {}, low}});
  compare("fctiwz", cases, 1,
          {{"fctiwz", [](const uint64_t* v) { return uint64_t(uint32_t(game::fctiwz(real(v[0])))); }, {}, low},
           {"ppc_fctiw(truncate)", [](const uint64_t* v) { return bits(ppc_fctiw(real(v[0]), 1)); }, {}, low}});
  compare("frsp", cases, 1, {unary("single", game::single)});
}

TEST_F(PowerPcOracle, SingleAndDoubleArithmetic) {
  Operands o;
  std::vector<Case> sums = binary_cases(o, false), products = binary_cases(o, true);
  compare("fadds", sums, 2, {binary("fadds", game::fadds)});
  compare("fsubs", sums, 2, {binary("fsubs", game::fsubs)});
  compare("fmuls", products, 2, {binary("fmuls", game::fmuls)});
  compare("fdivs", products, 2, {binary("fdivs", game::fdivs)});
  // Double arithmetic is the host's own, written as C++ operators.
  compare("fadd", sums, 2, {binary("+", [](double a, double b) { return a + b; }, host_default_nan)});
  compare("fsub", sums, 2, {binary("-", [](double a, double b) { return a - b; }, host_default_nan)});
  compare("fmul", products, 2, {binary("*", [](double a, double b) { return a * b; }, host_default_nan)});
  compare("fdiv", products, 2, {binary("/", [](double a, double b) { return a / b; }, host_default_nan)});
}

TEST_F(PowerPcOracle, FusedMultiplyAdds) {
  Operands o;
  std::vector<Case> cases = fused_cases(o);
  compare("fmadd", cases, 3, {ternary("fmadd", game::fmadd)});
  compare("fmsub", cases, 3, {ternary("fmsub", game::fmsub)});
  compare("fnmadd", cases, 3, {ternary("fnmadd", game::fnmadd)});
  compare("fnmsub", cases, 3, {ternary("fnmsub", game::fnmsub)});
  compare("fmadds", cases, 3, {ternary("fmadds", game::fmadds)});
  compare("fmsubs", cases, 3, {ternary("fmsubs", game::fmsubs)});
  compare("fnmadds", cases, 3, {ternary("fnmadds", game::fnmadds)});
  compare("fnmsubs", cases, 3, {ternary("fnmsubs", game::fnmsubs)});
}

TEST_F(PowerPcOracle, IntegerArithmetic) {
  Operands o;
  std::vector<Case> cases = integer_cases(o, false), shifts = integer_cases(o, true);
  compare("divw", cases, 2,
          {word("divw", [](uint32_t a, uint32_t b) { return uint32_t(game::divw(int32_t(a), int32_t(b))); },
                undefined_quotient)});
  compare("divwu", cases, 2, {word("divwu", game::divwu, undefined_quotient)});
  compare("mulhw", cases, 2,
          {word("mulhw", [](uint32_t a, uint32_t b) { return uint32_t(game::mulhw(int32_t(a), int32_t(b))); })});
  compare("mulhwu", cases, 2, {word("mulhwu", game::mulhwu)});
  compare("slw", shifts, 2, {word("slw", game::slw)});
  compare("srw", shifts, 2, {word("srw", game::srw)});
  // sraw: the result in the high word, the carry in the low word.
  compare("sraw", shifts, 2,
          {{"ppc_sraw",
            [](const uint64_t* v) {
              GuestContext ctx{};
              ctx.xer_ca = 7;
              uint32_t r = uint32_t(ppc_sraw(ctx, int32_t(v[0]), uint32_t(v[1])));
              return uint64_t(r) << 32 | ctx.xer_ca;
            },
            {}},
           {"sraw",
            [](const uint64_t* v) { return uint64_t(uint32_t(game::sraw(int32_t(v[0]), uint32_t(v[1])))) << 32; },
            {},
            0xFFFFFFFF00000000ull}});
}

// The condition register after a floating-point compare into field 1 (ppc_fcmp) and
// signed and unsigned integer compares into fields 6 and 7 (the flags a translated
// routine sets from C++ comparisons, with the summary-overflow copy), read with mfcr.
TEST_F(PowerPcOracle, ConditionRegisterAfterCompares) {
  Operands o;
  std::vector<Case> cases;
  for (int i = 0; i < 4000; ++i) {
    double a = o.random_double(), b = o.below(5) == 0 ? a : o.random_double();
    uint32_t x = uint32_t(o.next()), y = o.below(5) == 0 ? x : uint32_t(o.next());
    if (o.below(4) == 0) y ^= 0x80000000u;  // same low bits, other sign
    cases.push_back({{uint32_t(o.next()), bits(a), bits(b), x, y}});
  }
  auto kit = [](const uint64_t* v) {
    GuestContext ctx{};
    for (int i = 0; i < 32; ++i) ctx.cr[i] = (v[0] >> (31 - i)) & 1;
    ppc_fcmp(ctx, 1, real(v[1]), real(v[2]));
    auto set = [&](int field, bool lt, bool gt, bool eq) {
      uint8_t* f = &ctx.cr[4 * field];
      f[0] = lt, f[1] = gt, f[2] = eq, f[3] = ctx.xer_so;
    };
    int32_t x = int32_t(v[3]), y = int32_t(v[4]);
    set(6, x < y, x > y, x == y);
    set(7, uint32_t(x) < uint32_t(y), uint32_t(x) > uint32_t(y), x == y);
    return uint64_t(ppc_mfcr(ctx));
  };
  compare("compare", cases, 5, {{"ppc_fcmp, ppc_mfcr", kit, {}}});
}

}  // namespace

}  // namespace VH_TEST_UNIT
