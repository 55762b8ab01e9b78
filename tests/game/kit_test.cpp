// The kit for translated game routines: the routine table, entries and stand-ins, stubs,
// watching and the crash report, calls, frames, jump tables, hooks and the arithmetic.
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "game/world/mathematics.h"
#include "runtime/fatal.h"
#include "runtime/registry.h"
#include "support/game_fixture.h"
#include "support/text_in_order.h"
#include "translation/program.h"

// A routine of the test's own left as VH_NOT_BUILT leaves one of the program's table, at a
// code address that the test adds.
namespace game {
void routine_left_unbuilt(GuestContext& ctx);
namespace entry {
inline constexpr uint32_t routine_left_unbuilt = GameTest::kTestCode + 0x40;
}
}  // namespace game
VH_NOT_BUILT(routine_left_unbuilt)

namespace VH_TEST_UNIT {

using game::load;
using game::store;

namespace {

struct KitTest : GameTest {};

TEST(RoutineTable, AddressesAreUniqueAscendingAndInTheCodeSection) {
  size_t n = 0;
  const RoutineEntry* rows = program_routine_table(&n);
  size_t placed = program_routines_with_address();
  ASSERT_GT(placed, 0u);
  ASSERT_LT(placed, n);
  std::set<std::string> names;
  for (size_t i = 0; i < n; ++i) {
    EXPECT_TRUE(names.insert(rows[i].name).second) << "name twice: " << rows[i].name;
    EXPECT_NE(rows[i].host, nullptr) << rows[i].name;
    if (i > 0) {
      EXPECT_LT(rows[i - 1].address, rows[i].address) << rows[i].name;
    }
    if (i < placed) {
      EXPECT_GE(rows[i].address, kCodeSectionAddress) << rows[i].name;
      EXPECT_LT(rows[i].address, kCodeSectionAddress + kCodeSectionSize) << rows[i].name;
      EXPECT_EQ(rows[i].address % 4, 0u) << rows[i].name;
    } else {
      // Stand-ins: consecutive words from their base, outside the code section.
      EXPECT_EQ(rows[i].address, game::kStandInEntryBase + 4 * uint32_t(i - placed)) << rows[i].name;
      EXPECT_TRUE(game::is_stand_in_entry(rows[i].address));
    }
  }
}

TEST(RoutineTable, KnownAddressesAndNames) {
  struct Row {
    HostRoutine host;
    uint32_t address;
    const char* name;
  };
  // The hooked routines' entries, the game's main and two routines without an address.
  const Row rows[] = {
      {game::test_mouse, 0x0101E28C, "test_mouse"},
      {game::SaveLevel, 0x01009E08, "SaveLevel"},
      {game::PlaceRevisitedLevelObjects, 0x01026AB0, "PlaceRevisitedLevelObjects"},
      {game::idle_game_state, 0x0100D2D0, "idle_game_state"},
      {game::render_screen, 0x010403D8, "render_screen"},
      {game::update_view_data, 0x01031AD4, "update_view_data"},
      {game::_prelandscape_horizontal_polygon_lines, 0x0103E2D4, "_prelandscape_horizontal_polygon_lines"},
      {game::initialize_view_data, 0x01031528, "initialize_view_data"},
      {game::calculate_destination_frame, 0x0103E9B0, "calculate_destination_frame"},
      {game::darken_world_window, 0x0103EF64, "darken_world_window"},
      {game::blackout_world_window, 0x01040D64, "blackout_world_window"},
      {game::update_screen, 0x01041A24, "update_screen"},
      {game::main, 0x01011DD8, "main"},
      {game::isqrt, game::entry::isqrt, "isqrt"},
      {game::start, game::entry::start, "__start"},
  };
  size_t n = 0;
  const RoutineEntry* table = program_routine_table(&n);
  for (const Row& r : rows) {
    const RoutineEntry* found = nullptr;
    for (size_t i = 0; i < n; ++i)
      if (table[i].host == r.host) found = &table[i];
    ASSERT_NE(found, nullptr) << r.name;
    EXPECT_EQ(found->address, r.address) << r.name;
    EXPECT_STREQ(found->name, r.name);
  }
  EXPECT_TRUE(game::is_stand_in_entry(game::entry::isqrt));
  EXPECT_FALSE(game::is_stand_in_entry(game::entry::main));
}

TEST(RoutineTable, ImportListMatchesTheRuntimes) {
  ASSERT_EQ(uint32_t(game::Import::kCount), kImportCount);
  for (uint32_t i = 0; i < kImportCount; ++i) EXPECT_STREQ(game::kImportListNames[i], import_names[i]) << i;
}

TEST_F(KitTest, EntriesAreNamedAndStandInsAreNotCode) {
  uint32_t before = entry_count;
  call(game::distance2d, {put_words({0}), put_words({0x00030004})});
  EXPECT_EQ(entry_count - before, 2u);
  EXPECT_EQ(recent_entries[uint8_t(before)], game::entry::distance2d);
  EXPECT_EQ(recent_entries[uint8_t(before + 1)], game::entry::isqrt);
  EXPECT_STREQ(guest_function_name(game::entry::distance2d), "distance2d");
  EXPECT_STREQ(guest_function_name(game::entry::start), "__start");
  // Past the stand-ins, and in the data section, the last routine of the code section.
  size_t rows = 0;
  const RoutineEntry* table = program_routine_table(&rows);
  const char* last_code_routine = table[program_routines_with_address() - 1].name;
  EXPECT_STREQ(guest_function_name(table[rows - 1].address + 4), last_code_routine);
  EXPECT_STREQ(guest_function_name(kDataSectionAddress), last_code_routine);
  // Only direct calls reach a routine without a guest address.
  EXPECT_EXIT(dispatch_indirect(ctx, game::entry::isqrt), ::testing::ExitedWithCode(1),
              "indirect branch to unmapped address");
}

TEST_F(KitTest, RoutinesNotBuiltStopNamingThemselves) {
  add_routine(game::entry::routine_left_unbuilt, game::routine_left_unbuilt, "routine_left_unbuilt");
  EXPECT_EXIT(call(game::routine_left_unbuilt), ::testing::ExitedWithCode(1),
              TextInOrder({"FATAL: not built yet: routine_left_unbuilt\n", "recent function entries",
                           " routine_left_unbuilt\n"}));
  // The crash report names a routine without a guest address at its stand-in entry.
  stand_in(game::isqrt, [](GuestContext&) { game::not_built_yet("isqrt"); });
  char entry_line[64];
  std::snprintf(entry_line, sizeof entry_line, "  %08X isqrt\n", game::entry::isqrt);
  EXPECT_EXIT(call(game::isqrt, {81}), ::testing::ExitedWithCode(1),
              TextInOrder({"FATAL: not built yet: isqrt\n", entry_line}));
}

TEST_F(KitTest, WatchedRoutinesPrintTheirWatchLine) {
  setenv("VH_WATCH", "isqrt,main", 1);
  build_code_map();
  testing::internal::CaptureStderr();
  call(game::distance2d, {put_words({0}), put_words({0x00030004})});
  call(game::isqrt, {81});
  std::string out = testing::internal::GetCapturedStderr();
  // Called by distance2d (its entry is the return address) with 3 x 3 + 4 x 4.
  char from_distance[32];
  std::snprintf(from_distance, sizeof from_distance, "LR=%08X\n", game::entry::distance2d);
  EXPECT_EQ(out.rfind("-> isqrt(00000019, ", 0), 0u) << out;
  EXPECT_NE(out.find(from_distance), std::string::npos) << out;
  char direct[80];
  std::snprintf(direct, sizeof direct, "-> isqrt(00000051, %08X, %08X, %08X) LR=%08X\n", ctx.r[4], ctx.r[5], ctx.r[6],
                kCallerLr);
  EXPECT_NE(out.find(direct), std::string::npos) << out;
  EXPECT_EQ(out.find("distance2d("), std::string::npos);
}

TEST_F(KitTest, StartRoutineIsPlacedAtTheMainVectorsCode) {
  guest_write32(kMainVectorAddress, kTestCode + 0x40);
  place_start_routine();
  // The start routine calls main, stood in here so that the call shows.
  stand_in(game::main, [](GuestContext&) { fatal_error("main reached"); });
  EXPECT_EXIT(dispatch_indirect(ctx, kTestCode + 0x40), ::testing::ExitedWithCode(1),
              TextInOrder({"FATAL: main reached\n", "__start\n"}));
}

// --- calls -----------------------------------------------------------------------------

struct Seen {
  uint32_t r[13];
  double f[4];
  uint32_t r1, r2, r12, lr, saved_r2_slot, word56, word60, backchain, saved_lr;
};
Seen g_seen;
int g_mode = 0;
void record_callee(GuestContext& ctx) {
  for (int i = 0; i < 13; ++i) g_seen.r[i] = ctx.r[i];
  for (int i = 0; i < 4; ++i) g_seen.f[i] = ctx.f[i];
  g_seen.r1 = ctx.r[1];
  g_seen.r2 = ctx.r[2];
  g_seen.r12 = ctx.r[12];
  g_seen.lr = ctx.lr;
  g_seen.saved_r2_slot = load<uint32_t>(ctx.r[1] + 20);
  g_seen.word56 = load<uint32_t>(ctx.r[1] + 56);
  g_seen.word60 = load<uint32_t>(ctx.r[1] + 60);
  g_seen.backchain = load<uint32_t>(ctx.r[1]);
  g_seen.saved_lr = load<uint32_t>(load<uint32_t>(ctx.r[1]) + 8);
  if (g_mode == 1) ctx.r[2] = 0x0BAD0000;  // a pointer call restores the caller's r2 afterwards
  ctx.lr = 0x0BAD0004;
  ctx.r[3] = 0x600D;
  ctx.f[1] = 6.25;
}

constexpr uint32_t kCaller = GameTest::kTestCode;
constexpr uint32_t kCallee = GameTest::kTestCode + 0x50;
uint32_t g_vector = 0;
uint32_t g_frame_sp = 0, g_local = 0, g_after_lr = 0;
void caller(GuestContext& ctx) {
  game::Routine self(ctx, kCaller);
  switch (g_mode) {
    case 0:  // direct, mixed integer and floating-point arguments
      ctx.r[3] = self.call(record_callee, int16_t(-2), 1.5, uint16_t(0xFFFF), 0.25f, true);
      break;
    case 1:  // through a function pointer
      ctx.r[3] = self.call_pointer(g_vector, 7u);
      break;
    case 2: {  // a frame, ten argument words
      game::Frame<24, 10> frame(self);
      g_frame_sp = frame.sp();
      g_local = frame.local(20);
      ctx.r[3] = frame.call(record_callee, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
      g_after_lr = ctx.lr;
      break;
    }
    case 3: {  // a local outside the frame
      game::Frame<8> frame(self);
      frame.local(8);
      break;
    }
    case 4:  // an import through its glue
      ctx.r[3] = self.call_import(game::Import::TickCount);
      break;
    case 5:
      ctx.f[1] = self.call_fp(record_callee);
      break;
  }
}

TEST_F(KitTest, DirectCallsPlaceArgumentsAsTheConventionDoes) {
  add_routine(kCaller, caller, "caller");
  g_mode = 0;
  EXPECT_EQ(call(caller), 0x600Du);
  EXPECT_EQ(g_seen.r[3], 0xFFFFFFFEu);  // sign-extended
  EXPECT_EQ(g_seen.f[1], 1.5);
  EXPECT_EQ(g_seen.r[4], 0x3FF80000u);  // the double's words too
  EXPECT_EQ(g_seen.r[5], 0u);
  EXPECT_EQ(g_seen.r[6], 0xFFFFu);      // zero-extended
  EXPECT_EQ(g_seen.f[2], 0.25);
  EXPECT_EQ(g_seen.r[7], std::bit_cast<uint32_t>(0.25f));
  EXPECT_EQ(g_seen.r[8], 1u);
  EXPECT_EQ(g_seen.lr, kCaller);
  EXPECT_EQ(g_seen.r1, kInitialStackPointer);
  EXPECT_EQ(ctx.lr, kCallerLr);  // a routine returns with the link register it was entered with
  g_mode = 5;
  EXPECT_EQ(call_fp(caller, {}), 6.25);
}

TEST_F(KitTest, PointerCallsSwitchAndRestoreR2) {
  add_routine(kCaller, caller, "caller");
  add_routine(kCallee, record_callee, "record_callee");
  g_vector = new_vector(kCallee, 0x0CCC0000);
  g_mode = 1;
  EXPECT_EQ(call(caller), 0x600Du);  // the fixture checks r2 came back
  EXPECT_EQ(g_seen.r2, 0x0CCC0000u);
  EXPECT_EQ(g_seen.r12, g_vector);
  EXPECT_EQ(g_seen.lr, kCaller);
  EXPECT_EQ(g_seen.r[3], 7u);
  EXPECT_EQ(g_seen.saved_r2_slot, kGameTocValue);
}

TEST_F(KitTest, ImportCallsGoThroughTheGlue) {
  static uint32_t seen_r2 = 1, seen_lr = 0;
  HandlerRegistry saved = handler_registry();
  handler_registry()["TickCount"] = [](GuestContext& c) {
    seen_r2 = c.r[2];
    seen_lr = c.lr;
    c.r[2] = 0x0BAD0000;
    c.r[3] = 4242;
  };
  bind_imports();
  add_routine(kCaller, caller, "caller");
  g_mode = 4;
  uint32_t result = call(caller);
  handler_registry() = saved;
  bind_imports();
  EXPECT_EQ(result, 4242u);
  EXPECT_EQ(seen_r2, 0u);  // import vectors carry TOC 0
  EXPECT_EQ(seen_lr, kCaller);
}

TEST_F(KitTest, FramesAreAlignedChainedAndReleased) {
  add_routine(kCaller, caller, "caller");
  g_mode = 2;
  EXPECT_EQ(call(caller), 0x600Du);  // the fixture checks r1 came back
  EXPECT_EQ(g_frame_sp % 16, 0u);
  EXPECT_EQ(g_frame_sp, kInitialStackPointer - 96);  // 24 + 40 + 24, rounded to 16
  EXPECT_EQ(g_local, g_frame_sp + 64 + 20);
  EXPECT_EQ(g_seen.r1, g_frame_sp);
  EXPECT_EQ(g_seen.backchain, kInitialStackPointer);
  EXPECT_EQ(g_seen.saved_lr, kCallerLr);  // the caller's lr, saved at 8 above its r1
  for (int i = 0; i < 8; ++i) EXPECT_EQ(g_seen.r[3 + i], uint32_t(i + 1));
  EXPECT_EQ(g_seen.word56, 9u);  // the ninth and tenth words in the parameter area
  EXPECT_EQ(g_seen.word60, 10u);
  EXPECT_EQ(g_after_lr, kCaller);
  EXPECT_EQ(ctx.lr, kCallerLr);  // restored when the frame was released
  g_mode = 3;
  EXPECT_EXIT(call(caller), ::testing::ExitedWithCode(1), "FATAL: caller: local byte 8 outside its 8-byte frame");
}

TEST_F(KitTest, StackOverflowStops) {
  add_routine(kCaller, caller, "caller");
  g_mode = 2;
  ctx.r[1] = kGuestStackStart + 32;
  EXPECT_EXIT(caller(ctx), ::testing::ExitedWithCode(1), "FATAL: guest stack overflow in caller");
}

// --- jump tables -----------------------------------------------------------------------

constexpr game::JumpTable kTable{25672, 3};
constexpr uint32_t kSwitcher = GameTest::kTestCode + 0x60;
constexpr uint32_t kElsewhere = GameTest::kTestCode + 0x70;
int g_case = -1, g_elsewhere = 0;
void switcher(GuestContext& ctx) {
  game::Routine self(ctx, kSwitcher);
  uint32_t target = kTable.entry(ctx.r[3]);
  switch (target) {
    case 0x01012D44: g_case = 0; break;
    case 0x01012D78: g_case = 1; break;
    default: self.dispatch(target); return;
  }
}
void elsewhere(GuestContext& ctx) {
  game::Routine self(ctx, kElsewhere);
  ++g_elsewhere;
}

TEST_F(KitTest, JumpTablesRunTheCaseTheirEntryNames) {
  add_routine(kSwitcher, switcher, "switcher");
  add_routine(kElsewhere, elsewhere, "elsewhere");
  set_jump_table(25672, {0x01012D78, 0x01012D44, kElsewhere});
  call(switcher, {0});
  EXPECT_EQ(g_case, 1);
  call(switcher, {1});
  EXPECT_EQ(g_case, 0);
  call(switcher, {2});
  EXPECT_EQ(g_elsewhere, 1);
  EXPECT_EXIT(call(switcher, {3}), ::testing::ExitedWithCode(1), "index 3 outside its 3 entries");
}

// --- hooks -----------------------------------------------------------------------------

uint32_t g_hook_r3 = 0, g_hook_lr = 0;
int g_hook_calls = 0;
uint32_t hook_done(GuestContext& ctx) {
  ++g_hook_calls;
  g_hook_r3 = ctx.r[3];
  g_hook_lr = ctx.lr;
  return 1;
}
uint32_t hook_declines(GuestContext&) {
  ++g_hook_calls;
  return 0;
}

TEST_F(KitTest, HookedEntriesRunTheBodyOnlyWhenTheHookAnswersZero) {
  // No hook: the body runs (here it sets up one line of sky, whose angle step it writes
  // at +8: a 512-high panorama, half cone 64, extent 960 give (64 << 17) / 960 << 7).
  const uint32_t polygon = new_global(80, 4), panorama = new_global(34, 4), view = new_global(148, 4),
                 lines = new_global(40, 4), starts = new_global(4, 4);
  guest_write16(panorama, 8);
  guest_write16(panorama + 2, 512);
  guest_write16(view + 48, 64);
  guest_write32(view + 64, 960);
  guest_write16(polygon, 0x8000);
  guest_write32(polygon + 2, panorama);
  auto sky_line_step = [&] {
    guest_write32(lines + 8, 0);
    call(game::_prelandscape_horizontal_polygon_lines, {polygon, view, lines, 0, starts, 1});
    return guest_read32(lines + 8);
  };
  EXPECT_EQ(sky_line_step(), 8738u << 7);
  g_hook_calls = 0;
  game::set_routine_hook(game::Hooked::_prelandscape_horizontal_polygon_lines, hook_declines);
  EXPECT_EQ(sky_line_step(), 8738u << 7);
  EXPECT_EQ(g_hook_calls, 1);
  g_hook_calls = 0;
  game::set_routine_hook(game::Hooked::_prelandscape_horizontal_polygon_lines, hook_done);
  uint32_t before = entry_count;
  call(game::_prelandscape_horizontal_polygon_lines, {28});
  EXPECT_EQ(g_hook_calls, 1);
  EXPECT_EQ(g_hook_r3, 28u);
  EXPECT_EQ(g_hook_lr, kCallerLr);
  EXPECT_EQ(entry_count - before, 1u);
  EXPECT_EQ(recent_entries[uint8_t(before)], 0x0103E2D4u);
  // The inline form of the entry test, for callers that carry it.
  game::run_hooked_inline(ctx, game::Hooked::_prelandscape_horizontal_polygon_lines, game::_prelandscape_horizontal_polygon_lines_body);
  EXPECT_EQ(g_hook_calls, 2);
}

// --- records and globals ---------------------------------------------------------------

TEST_F(KitTest, GlobalsAndRecordsReadGuestMemoryEveryTime) {
  uint32_t var = set_toc_slot(30800, 4);
  guest_write32(var, 0x12345678);
  EXPECT_EQ(game::sine_table.get(), 0x12345678u);
  uint32_t other = new_global(4);
  guest_write32(other, 7);
  set_toc_word(30800, other);  // the slot now names another variable
  EXPECT_EQ(game::sine_table.get(), 7u);
  game::tangent_table.set(0xCAFEF00D);
  EXPECT_EQ(guest_read32(kGameTocValue - 28924), 0xCAFEF00Du);

  uint32_t defs = new_global(36, 4);
  game::Ref<game::damage_definition> d{defs};
  d[2].set(game::damage_definition::scale, -5);
  EXPECT_EQ(load<int32_t>(defs + 24 + 8), -5);
  EXPECT_EQ(d[1].address_of(game::damage_definition::random_range), defs + 12 + 6);
  store<double>(defs, 2.5);
  EXPECT_EQ(load<double>(defs), 2.5);
  EXPECT_EQ(guest_read32(defs), 0x40040000u);  // big-endian
}

// --- arithmetic ------------------------------------------------------------------------

TEST(PpcArithmetic, IntegerOperationsNeverTrap) {
  using namespace game;
  EXPECT_EQ(divw(INT32_MIN, -1), 0);
  EXPECT_EQ(divw(7, 0), 0);
  EXPECT_EQ(divw(-7, 2), -3);
  EXPECT_EQ(divwu(7, 0), 0u);
  EXPECT_EQ(remw(7, 0), 7);
  EXPECT_EQ(remw(-7, 2), -1);
  EXPECT_EQ(remw(INT32_MIN, -1), INT32_MIN);
  EXPECT_EQ(wrap_add(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(wrap_mul(0x10000, 0x10000), 0);
  EXPECT_EQ(wrap_mul(-3, 0x40000000), 0x40000000);
  EXPECT_EQ(wrap_abs(INT32_MIN), INT32_MIN);
  EXPECT_EQ(mulhw(-2, 0x40000000), -1);
  EXPECT_EQ(mulhwu(0xFFFFFFFF, 0xFFFFFFFF), 0xFFFFFFFEu);
  EXPECT_EQ(slw(1, 31), 0x80000000u);
  EXPECT_EQ(slw(1, 32), 0u);
  EXPECT_EQ(slw(1, 63), 0u);
  EXPECT_EQ(slw(1, 64), 1u);  // only the low six bits count
  EXPECT_EQ(srw(0x80000000, 40), 0u);
  EXPECT_EQ(sraw(-8, 1), -4);
  EXPECT_EQ(sraw(-8, 33), -1);
  EXPECT_EQ(sraw(8, 33), 0);
  EXPECT_EQ(sraw(-7, 1), -4);  // toward minus infinity
  EXPECT_EQ(s16(0x12348765), -30875);
  EXPECT_EQ(s8(0x80), -128);
}

TEST(PpcArithmetic, FloatingPointConversionsAndRounding) {
  using namespace game;
  EXPECT_EQ(fctiwz(NAN), INT32_MIN);
  EXPECT_EQ(fctiwz(3e9), INT32_MAX);
  EXPECT_EQ(fctiwz(-3e9), INT32_MIN);
  EXPECT_EQ(fctiwz(-2.7), -2);
  EXPECT_EQ(fctiw(2.5), 2);
  EXPECT_EQ(fctiw(3.5), 4);
  EXPECT_EQ(fctiw(-2.7), -3);
  EXPECT_EQ(double_to_u32(-1.0), 0u);
  EXPECT_EQ(double_to_u32(NAN), 0u);
  EXPECT_EQ(double_to_u32(5e9), 0xFFFFFFFFu);
  EXPECT_EQ(double_to_u32(4294967295.9), 0xFFFFFFFFu);
  EXPECT_EQ(double_to_u32(3.9), 3u);
  EXPECT_EQ(single(0.1), double(0.1f));
  // Single-precision steps round each result: (1 + 2^-24) is not a single.
  EXPECT_EQ(fadds(1.0, std::ldexp(1.0, -24)), 1.0);
  // A fused multiply-add rounds once; written out it rounds twice.
  double a = 1 + std::ldexp(1.0, -30), b = 1 - std::ldexp(1.0, -30);
  EXPECT_EQ(fmadd(a, b, -1.0), -std::ldexp(1.0, -60));
  volatile double product = a * b;
  EXPECT_EQ(product - 1.0, 0.0);
  // The single forms round the exact result of double operands once: 1 + 2^-24 lies
  // midway between two singles, so a tiny addend decides the rounding.
  double midway = 1 + std::ldexp(1.0, -24), tiny = std::ldexp(1.0, -80);
  EXPECT_EQ(fmadds(midway, 1.0, tiny), 1 + std::ldexp(1.0, -23));
  EXPECT_EQ(fmsubs(midway, 1.0, tiny), 1.0);
  // The negating forms leave a NaN as it is.
  EXPECT_EQ(std::bit_cast<uint64_t>(fnmadd(1.0, 1.0, std::bit_cast<double>(0x7FF8000000000001ull))),
            0x7FF8000000000001ull);
}

}  // namespace

}  // namespace VH_TEST_UNIT
