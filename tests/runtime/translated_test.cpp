#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "runtime/entered_routines.h"
#include "runtime/registry.h"
#include "runtime/translated.h"
#include "support/guest.h"
#include "translation/program.h"

namespace VH_TEST_UNIT {

namespace {

uint32_t g_seen_r1, g_seen_backchain, g_seen_r2, g_seen_lr;
int g_runs_a = 0;
uint32_t g_seen_args[10];

void routine_a(GuestContext& ctx) {
  vh_enter(ctx, 0x01000000);
  ++g_runs_a;
}
void routine_b(GuestContext& ctx) {
  vh_enter(ctx, 0x01000010);
  g_seen_r1 = ctx.r[1];
  g_seen_backchain = guest_read32(ctx.r[1]);
  g_seen_r2 = ctx.r[2];
  g_seen_lr = ctx.lr;
  for (int i = 0; i < 10; ++i) g_seen_args[i] = ctx.r[3 + i];
  for (int i = 0; i < 32; ++i)
    if (i != 1 && i != 2) ctx.r[i] = 0xDEAD0000 + i;  // clobber; call_guest restores
  ctx.cr[5] = 1;
  ctx.ctr = 77;
  ctx.r[3] = 0x1234;
}
// Calls back into the guest from inside a guest routine (as a handler would).
void routine_nested(GuestContext& ctx) {
  vh_enter(ctx, 0x01000020);
  uint32_t arg = 5;
  ctx.r[3] = call_guest(ctx, 0x00008000, &arg, 1) + 1;
}

const RoutineEntry kTable[] = {
    {0x01000000, routine_a, "sub_01000000"},
    {0x01000010, routine_b, "update_world"},
    {0x01000020, routine_nested, "render_screen"},
};

struct RuntimeTest : ::testing::Test {
  void SetUp() override {
    ensure_guest_memory();
    unsetenv("VH_WATCH");
    set_routine_table(kTable, 3);
    build_code_map();
    // Transition vectors for the host-to-guest calls.
    guest_write32(0x8000, 0x01000010);
    guest_write32(0x8004, 0x01108000);
    guest_write32(0x8010, 0x01000020);
    guest_write32(0x8014, 0x01108000);
  }
  void TearDown() override { unsetenv("VH_WATCH"); }
};

}  // namespace

TEST_F(RuntimeTest, FunctionNames) {
  EXPECT_STREQ(guest_function_name(0x01000000), "sub_01000000");
  EXPECT_STREQ(guest_function_name(0x01000014), "update_world");
  EXPECT_STREQ(guest_function_name(0x00FFFFFF), "?");
  EXPECT_STREQ(guest_function_name(0x01100000), "render_screen");

  // Routines without a guest address stand in as single words past the code section:
  // each names its own word; every other address past the code section, the data
  // section's included, names the code section's last routine.
  const RoutineEntry with_stand_ins[] = {kTable[0], kTable[1], kTable[2],
                                         {0x01080000, routine_a, "isqrt"}, {0x01080004, routine_a, "__start"}};
  set_routine_table(with_stand_ins, 5);
  struct Case {
    uint32_t address;
    const char* name;
  };
  for (Case c : {Case{0x01000024, "render_screen"}, Case{0x0107FFFC, "render_screen"}, Case{0x01080000, "isqrt"},
                 Case{0x01080004, "__start"}, Case{0x01080007, "__start"}, Case{0x01080008, "render_screen"},
                 Case{kDataSectionAddress, "render_screen"}, Case{kDataSectionAddress + 0x4000, "render_screen"},
                 Case{0x0F0FFC00, "render_screen"}, Case{0x00FFFFFF, "?"}})
    EXPECT_STREQ(guest_function_name(c.address), c.name) << std::hex << c.address;
  set_routine_table(kTable, 3);
}

TEST_F(RuntimeTest, DispatchIgnoresLowBitsInsideTheCodeSection) {
  GuestContext ctx{};
  g_runs_a = 0;
  dispatch_indirect(ctx, 0x01000002);
  EXPECT_EQ(g_runs_a, 1);
  EXPECT_EQ(recent_entries[uint8_t(entry_count - 1)], 0x01000000u);
}

TEST_F(RuntimeTest, DispatchFatalCases) {
  GuestContext ctx{};
  ctx.lr = 0x01000044;
  EXPECT_EXIT(dispatch_indirect(ctx, 0x01000008), ::testing::ExitedWithCode(1),
              "FATAL: indirect branch to 01000008, inside sub_01000000, is not a function start");
  EXPECT_EXIT(dispatch_indirect(ctx, 0x01300002), ::testing::ExitedWithCode(1),
              "FATAL: indirect branch to unmapped address 01300002 \\(LR 01000044\\)");
  EXPECT_EXIT(dispatch_indirect(ctx, 0x0130063C), ::testing::ExitedWithCode(1),
              "FATAL: indirect branch to unmapped address 0130063C");
  EXPECT_EXIT(dispatch_indirect(ctx, 0x00000000), ::testing::ExitedWithCode(1), "unmapped address 00000000");
}

// A routine handed on by pointer whose own vector is unknown gets one made for it: through
// it the routine runs, whether it has a guest address or only a stand-in row.
TEST_F(RuntimeTest, RoutineVectorsReachRoutinesWithAndWithoutAnAddress) {
  const RoutineEntry with_stand_in[] = {kTable[0], kTable[1], kTable[2], {0x01080004, routine_b, "isqrt"}};
  set_routine_table(with_stand_in, 4);
  build_code_map();
  uint32_t vector = routine_vector(routine_b);
  EXPECT_EQ(guest_read32(vector), 0x01000010u) << "the first row of the routine";
  EXPECT_EQ(guest_read32(vector + 4), kGameTocValue);
  EXPECT_EQ(routine_vector(routine_b), vector) << "made once";
  EXPECT_EQ(routine_vector(routine_nested), routine_vector(routine_nested));
  EXPECT_EQ(routine_vector(+[](GuestContext&) {}), 0u) << "not in the table";

  const RoutineEntry stand_in_only[] = {
      kTable[0], kTable[2], {0x01080004, routine_b, "isqrt"}, {0x01080008, routine_a, "random"}};
  set_routine_table(stand_in_only, 4);
  build_code_map();
  vector = routine_vector(routine_b);
  EXPECT_EQ(guest_read32(vector), 0x01080004u);
  GuestContext ctx{};
  ctx.r[1] = 0x0F0FFC00;
  uint32_t arg = 7;
  EXPECT_EQ(call_guest(ctx, vector, &arg, 1), 0x1234u);
  EXPECT_EQ(g_seen_args[0], 7u);
  // A stand-in row no vector was made for is no code.
  EXPECT_EXIT(dispatch_indirect(ctx, 0x01080008), ::testing::ExitedWithCode(1), "unmapped address 01080008");
  set_routine_table(kTable, 3);
  build_code_map();
}

// A word of data that should hold a routine's vector names code exactly when a call through
// it would run something: a routine's start (low bits ignored, as the dispatcher does), a
// routine known only by the vector made for it, or an import. Anything else, and a vector
// that does not lie in memory, would end the program at the branch.
TEST_F(RuntimeTest, VectorsNamingCodeAreToldFromOthers) {
  const RoutineEntry stand_in_only[] = {
      kTable[0], kTable[2], {0x01080004, routine_b, "isqrt"}, {0x01080008, routine_a, "random"}};
  set_routine_table(stand_in_only, 4);
  build_code_map();
  ASSERT_EQ(guest_read32(routine_vector(routine_b)), 0x01080004u);
  struct Case {
    uint32_t code;
    bool names;
  } cases[] = {{0x01000000, true},  {0x01000022, true},  {0x01000008, false}, {0x01080004, true},
               {0x01080008, false}, {0x01300638, true},  {0x01300002, false}, {0, false},
               {kDataSectionAddress, false}};
  for (const Case& c : cases) {
    guest_write32(0x9000, c.code);
    guest_write32(0x9004, kGameTocValue);
    EXPECT_EQ(vector_names_routine(0x9000), c.names) << std::hex << c.code;
  }
  guest_write32(0xFFFC, 0x01000000);
  for (uint32_t vector : {0u, 0xFFFCu /* its TOC word past low memory */, 0x00800000u, 0xFFFFFFF8u})
    EXPECT_FALSE(vector_names_routine(vector)) << std::hex << vector;
  set_routine_table(kTable, 3);
  build_code_map();
}

TEST_F(RuntimeTest, DispatchRunsTheLastImport) {
  static int calls = 0;
  HandlerRegistry saved = handler_registry();
  handler_registry()[import_names[398]] = [](GuestContext& c) {
    ++calls;
    c.r[3] = 99;
  };
  bind_imports();
  GuestContext ctx{};
  dispatch_indirect(ctx, 0x01300638);
  handler_registry() = saved;
  bind_imports();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ctx.r[3], 99u);
  EXPECT_EQ(guest_read32(0x01200000 + 8 * 398), 0x01300638u);
  EXPECT_EQ(guest_read32(0x01200000 + 8 * 398 + 4), 0u);
}

TEST_F(RuntimeTest, CallGuestOpensAnAlignedFrameAndRestoresEverything) {
  struct Case {
    uint32_t r1, expected_sp;
  };
  for (Case c : {Case{0x0F0FFC00, 0x0F0FF800}, Case{0x0F0FFC08, 0x0F0FF800}}) {
    GuestContext ctx{};
    for (int i = 0; i < 32; ++i) ctx.r[i] = 0x100 + i;
    ctx.r[1] = c.r1;
    ctx.lr = 0x01000abc;
    ctx.ctr = 5;
    GuestContext before = ctx;
    uint32_t args[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    uint32_t result = call_guest(ctx, 0x8000, args, 10);
    EXPECT_EQ(result, 0x1234u);
    EXPECT_EQ(g_seen_r1, c.expected_sp);
    EXPECT_EQ(g_seen_backchain, c.r1);
    EXPECT_EQ(g_seen_r2, 0x01108000u);
    EXPECT_EQ(g_seen_lr, 0u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g_seen_args[i], uint32_t(i + 1));
    EXPECT_EQ(g_seen_args[8], 0x10Bu);  // r11 untouched: only 8 arguments pass
    EXPECT_EQ(std::memcmp(&ctx, &before, sizeof ctx), 0);
  }
}

TEST_F(RuntimeTest, CallGuestNests) {
  GuestContext ctx{};
  ctx.r[1] = 0x0F0FFC00;
  EXPECT_EQ(call_guest(ctx, 0x8010, nullptr, 0), 0x1235u);
  // The inner call's frame sits 1,024 bytes below the outer one.
  EXPECT_EQ(g_seen_r1, 0x0F0FF400u);
  EXPECT_EQ(g_seen_args[0], 5u);
  EXPECT_EQ(ctx.r[1], 0x0F0FFC00u);
}

TEST_F(RuntimeTest, WatchingByNameAllOrNothing) {
  struct Case {
    const char* value;
    bool watched_a, watched_b;
  };
  const Case cases[] = {
      {"*", true, true}, {"update_world,render_screen", false, true}, {"", false, false}, {"nosuch", false, false}};
  for (const Case& c : cases) {
    setenv("VH_WATCH", c.value, 1);
    build_code_map();
    EXPECT_EQ((trace_enabled & kTraceWatch) != 0, c.watched_a || c.watched_b) << c.value;
    GuestContext ctx{};
    ctx.r[3] = 0xA;
    ctx.lr = 0x01000004;
    testing::internal::CaptureStderr();
    routine_a(ctx);
    routine_b(ctx);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find("-> sub_01000000(0000000A, 00000000, 00000000, 00000000) LR=01000004\n") != std::string::npos,
              c.watched_a)
        << c.value;
    EXPECT_EQ(out.find("-> update_world(") != std::string::npos, c.watched_b) << c.value;
  }
}

void routine_c(GuestContext& ctx) { vh_enter(ctx, 0x01000040); }

// The tests' record of entered routines: the entries whose bodies ran, under every table
// installed, saved into the folder named when the record began; nothing without the folder.
TEST_F(RuntimeTest, EnteredRoutinesAreRecordedForTheCoverageReport) {
  TempDir tmp;
  // Afterwards: the program's own routines recorded, the outer folder (if any) named again.
  struct Restore {
    std::string dir;
    ~Restore() {
      size_t count = 0;
      const RoutineEntry* game_rows = program_routine_table(&count);
      set_recorded_routines(game_rows, count);
      if (dir.empty()) unsetenv("VH_TEST_ENTERED_DIR");
      else setenv("VH_TEST_ENTERED_DIR", dir.c_str(), 1);
      build_code_map();
    }
  } restore{std::getenv("VH_TEST_ENTERED_DIR") ? std::getenv("VH_TEST_ENTERED_DIR") : ""};
  {
    const std::filesystem::path dir = tmp.path / "entered";
    setenv("VH_TEST_ENTERED_DIR", dir.string().c_str(), 1);
    build_code_map();
    EXPECT_EQ(trace_enabled, kTraceRecord);
    // The program's own routines, which alone are named: not render_screen's routine here.
    static const RoutineEntry recorded[] = {{0, routine_a, "a"}, {0, routine_b, "b"}, {0, routine_c, "c"}};
    set_recorded_routines(recorded, 3);
    GuestContext ctx{};
    routine_a(ctx);
    routine_a(ctx);
    routine_b(ctx);  // answered by a stand-in
    entry_stood_in(0x01000010);
    vh_enter(ctx, 0x01000020);
    static const RoutineEntry other[] = {{0x01000040, routine_c, "entered_under_another_table"}};
    set_routine_table(other, 1);
    build_code_map();
    routine_c(ctx);
    routine_a(ctx);  // no routine of this table starts there
    save_entered_routines();
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().rfind("entered-", 0), 0u) << files[0];
    EXPECT_EQ(read_file(files[0]), "entered_under_another_table\nsub_01000000\n");

    unsetenv("VH_TEST_ENTERED_DIR");
    set_routine_table(kTable, 3);
    build_code_map();
    EXPECT_EQ(trace_enabled, 0);
    routine_b(ctx);
    save_entered_routines();
    EXPECT_EQ(read_file(files[0]), "entered_under_another_table\nsub_01000000\n");
  }
}

TEST(PpcInstructions, Mfcr) {
  GuestContext ctx{};
  ctx.cr[0] = 1;
  EXPECT_EQ(ppc_mfcr(ctx), 0x80000000u);
  ctx = GuestContext{};
  ctx.cr[31] = 1;
  EXPECT_EQ(ppc_mfcr(ctx), 0x00000001u);
  ctx.cr[4 * 2 + 2] = 1;  // field 2, equal
  EXPECT_EQ(ppc_mfcr(ctx), 0x00200001u);
}

TEST(PpcInstructions, Fcmp) {
  struct Case {
    double a, b;
    uint8_t lt, gt, eq, un;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {{1, 2, 1, 0, 0, 0}, {2, 1, 0, 1, 0, 0}, {-0.0, 0.0, 0, 0, 1, 0}, {nan, 1, 0, 0, 0, 1}, {1, nan, 0, 0, 0, 1}};
  for (const Case& c : cases) {
    GuestContext ctx{};
    ppc_fcmp(ctx, 6, c.a, c.b);
    EXPECT_EQ(ctx.cr[24], c.lt);
    EXPECT_EQ(ctx.cr[25], c.gt);
    EXPECT_EQ(ctx.cr[26], c.eq);
    EXPECT_EQ(ctx.cr[27], c.un);
  }
}

TEST(PpcInstructions, Fctiw) {
  struct Case {
    double x;
    int truncate;
    uint32_t low;
  };
  const Case cases[] = {
      {2.5, 0, 2},           {-2.5, 0, uint32_t(-2)},  {3.5, 0, 4},
      {-2.7, 1, uint32_t(-2)}, {2.7, 1, 2},            {3.0e9, 0, 0x7FFFFFFF},
      {2147483647.0, 1, 0x7FFFFFFF}, {-2147483648.0, 0, 0x80000000}, {-3.0e9, 1, 0x80000000},
      {std::numeric_limits<double>::quiet_NaN(), 0, 0x80000000},
  };
  for (const Case& c : cases) {
    double d = ppc_fctiw(c.x, c.truncate);
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    EXPECT_EQ(uint32_t(bits >> 32), 0xFFF80000u);
    EXPECT_EQ(uint32_t(bits), c.low) << c.x << " " << c.truncate;
  }
}

TEST(PpcInstructions, Sraw) {
  struct Case {
    int32_t value;
    uint32_t amount;
    int32_t result;
    uint32_t ca;
  };
  const Case cases[] = {{-5, 1, -3, 1}, {-4, 1, -2, 0},   {5, 40, 0, 0},  {-1, 32, -1, 1},
                        {5, 1, 2, 0},   {-8, 0, -8, 0},   {-1, 63, -1, 1}, {INT32_MIN, 31, -1, 0}};
  for (const Case& c : cases) {
    GuestContext ctx{};
    ctx.xer_ca = 7;
    EXPECT_EQ(ppc_sraw(ctx, c.value, c.amount), c.result) << c.value << ">>" << c.amount;
    EXPECT_EQ(ctx.xer_ca, c.ca) << c.value << ">>" << c.amount;
  }
}

TEST(PpcInstructions, FusedMultiplyAddRoundsOnce) {
  // a*b+c where the separate product would round away the low bits.
  double a = 1.0 + std::ldexp(1.0, -30), b = 1.0 - std::ldexp(1.0, -30), c = -1.0;
  EXPECT_EQ(std::fma(a, b, c), -std::ldexp(1.0, -60));
  volatile double product = a * b;
  EXPECT_EQ(product + c, 0.0);  // -ffp-contract=off keeps the unfused form unfused
}

}  // namespace VH_TEST_UNIT
