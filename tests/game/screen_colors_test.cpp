// The colour tables: the level's colours and the grey ramps of direct-colour monitors through
// gamma to the table shown and the monitor, a gamma change, loading tables into the device
// (and only there), and extravision's start and end.
#include "screen_fixture.h"

namespace VH_TEST_UNIT {

using namespace shell_test;
using namespace screen_test;

namespace {

// Calls the colour routines on a guest screen, then checks the tables they leave in guest memory,
// the monitor's palette and the order of the calls. A table is a 16-bit count followed by 6-byte
// entries of red, green and blue, 1538 bytes with room for 256. change_screen_clut fills the
// uncorrected table, gamma correction turns that into the world table, and
// assert_world_color_table passes the interface and world tables on to the device. Tests that use
// these shared tables run set_up_screen first and clear the trace just before the call they
// examine.
constexpr char k_DisposeHandle[] = "DisposeHandle";
// trace_import takes the name as a template argument, which a string literal cannot be, so the
// name has to be a constexpr array.
constexpr char k_NewHandle[] = "NewHandle";

struct ScreenColorsTest : ScreenTest {
  // Turns the palette into Rgb so that it compares directly with entries(). It stops at the end of
  // a palette shorter than n, and the comparison then fails on length instead of reading outside
  // the vector.
  std::vector<Rgb> palette_entries(size_t n) const {
    std::vector<QdRgb> p = qd_get_screen_palette();
    std::vector<Rgb> out;
    for (size_t i = 0; i < n && i < p.size(); ++i) out.push_back({p[i].red, p[i].green, p[i].blue});
    return out;
  }
  // Reads n entries whatever count the table holds, so n must not exceed the 256 entries that
  // new_table makes room for.
  std::vector<Rgb> entries(uint32_t table, size_t n) const {
    std::vector<Rgb> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(entry(table, i));
    return out;
  }
  // A table of n distinct colours.
  uint32_t level_colors(uint32_t n) {
    uint32_t t = new_table();
    std::vector<Rgb> v;
    // Red i * 257 spans 0 to 65535 over 256 entries, while green falls and blue rises by steps of
    // their own. Entry 2 is {514, 65335, 69}, so swapped components or shifted entries show up in
    // a comparison.
    for (uint32_t i = 0; i < n; ++i) v.push_back({uint16_t(i * 257), uint16_t(65535 - i * 100), uint16_t(i * 31 + 7)});
    set_entries(t, v);
    return t;
  }
};

TEST_F(ScreenColorsTest, EightBitLevelColoursReachEveryTableAndTheMonitor) {
  set_up_screen();
  uint32_t colors = level_colors(256);
  call(game::change_screen_clut, {colors});
  EXPECT_TRUE(same_bytes(game::uncorrected_color_table.get(), colors)) << "a byte copy";
  EXPECT_TRUE(same_bytes(game::interface_color_table.get(), colors)) << "a byte copy";
  // The fixture stores 1.0 as the exponent of level 0, so the corrected table must match in its
  // count and all 256 entries: 2 + 6 * 256 = 1538 bytes.
  EXPECT_TRUE(same_bytes(game::world_color_table.get(), colors, 2 + 6 * 256)) << "gamma level 0 keeps every colour";
  EXPECT_TRUE(same_bytes(game::visible_color_table.get(), game::world_color_table.get()));
  EXPECT_EQ(palette_entries(256), entries(colors, 256)) << "the monitor shows the world's colours";
  EXPECT_NE(game::world_gworld.get(), 0u);
}

TEST_F(ScreenColorsTest, TheStepsOfAChangeInOrder) {
  set_up_screen();
  trace_routine(game::gamma_correct_color_table, "gamma_correct_color_table");
  trace_routine(game::assert_world_color_table, "assert_world_color_table");
  trace_routine(game::myUpdateGWorld, "myUpdateGWorld");
  // The gamma level is the 16-bit value at +10 of the screen mode. Five differs from the level
  // used at set-up, so finding it as the third argument below proves that it was read from here.
  guest_write16(game::kScreenModeVariable + 10, 5);
  uint32_t colors = level_colors(10);
  trace.clear();
  call(game::change_screen_clut, {colors});
  EXPECT_EQ(trace_names(),
            (std::vector<std::string>{"gamma_correct_color_table", "assert_world_color_table", "myUpdateGWorld"}));
  EXPECT_EQ(trace[0].r[0], game::uncorrected_color_table.get());
  EXPECT_EQ(trace[0].r[1], game::world_color_table.get());
  EXPECT_EQ(trace[0].r[2], 5u);
  EXPECT_EQ(trace[1].r[0], game::interface_color_table.get());
  EXPECT_EQ(trace[1].r[1], game::world_color_table.get());
  EXPECT_EQ(trace[2].r[0], game::kWorldGWorldVariable);

  // A failed rebuild of the offscreen world ends the game with its error.
  stand_in(game::myUpdateGWorld, [](GuestContext& c) { c.r[3] = uint32_t(-108); });
  Recorded& alert = record(game::alert_user);
  call(game::change_screen_clut, {colors});
  ASSERT_EQ(alert.calls.size(), 1u);
  // A recorded call is indexed by register number, so r[5] and r[6] are the third and fourth
  // arguments. In the trace, arguments count from r[0].
  EXPECT_EQ(alert.calls[0].r[5], 14u);
  EXPECT_EQ(int16_t(alert.calls[0].r[6]), -108);

  // A gamma change: the world's colours again, the fade stopped, the mode applied again and
  // no fade effect left.
  trace_routine(game::stop_fade, "stop_fade");
  trace_routine(game::change_screen_mode, "change_screen_mode");
  trace_routine(game::set_fade_effect, "set_fade_effect");
  trace.clear();
  call(game::change_gamma_level, {3});
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"gamma_correct_color_table", "stop_fade", "assert_world_color_table",
                                                     "change_screen_mode", "set_fade_effect"}));
  // The new level is stored in the mode as well as passed to the correction, so later colour
  // changes use it too.
  EXPECT_EQ(guest_read16(game::kScreenModeVariable + 10), 3);
  EXPECT_EQ(trace[0].r[2], 3u);
  EXPECT_EQ(trace[3].r[0], game::kScreenModeVariable);
  EXPECT_EQ(trace[3].r[1], 0u);
  EXPECT_EQ(int16_t(trace[4].r[0]), -1);
}

TEST_F(ScreenColorsTest, DirectColourMonitorsGetAGreyRamp) {
  set_up_screen();
  struct Case {
    const char* what;
    int16_t world, interface;
    // True when the interface table must receive the same ramp as the world. With an 8-bit
    // interface it must keep its bytes instead.
    bool interface_copy;
  };
  for (const Case& c : {Case{"16 bits", 16, 16, true}, Case{"32 bits", 32, 32, true},
                        Case{"the Valkyrie path: 16 bits, interface 8", 16, 8, false}}) {
    SCOPED_TRACE(c.what);
    game::bit_depth.set(c.world);
    game::interface_bit_depth.set(c.interface);
    uint32_t uncorrected = game::uncorrected_color_table.get();
    // Fills the table with a marker, so an entry that the ramp does not write still reads {0x5A5A,
    // 0x5A5A, 0x5A5A} afterwards.
    for (uint32_t i = 0; i < 1538; ++i) guest_write8(uncorrected + i, 0x5A);
    uint32_t interface_before = new_table();
    for (uint32_t i = 0; i < 1538; ++i) guest_write8(game::interface_color_table.get() + i, 0x33);
    // A second table with the same marker bytes is the reference for the case in which the
    // interface table has to stay as it was.
    for (uint32_t i = 0; i < 1538; ++i) guest_write8(interface_before + i, 0x33);
    // Level 2 squares each component.
    game::store<float>(toc_address(26572) + 8, 2.0f);
    guest_write16(game::kScreenModeVariable + 10, 2);
    record(game::myUpdateGWorld);
    uint32_t colors = level_colors(256);
    call(game::change_screen_clut, {colors});

    // A 16-bit pixel has five bits per component and so 32 levels, with last index 31. A 32-bit
    // pixel has eight bits and last index 255.
    int32_t last = c.world == 16 ? 31 : 255;
    EXPECT_EQ(int16_t(guest_read16(uncorrected)), last + 1);
    for (int32_t i = 0; i <= last; ++i) {
      // The integer division drops the fraction: for 16 bits entry 1 is 65535 / 31 = 2114. For 32
      // bits the step is exactly 257. Multiplying first makes the last entry exactly 65535.
      uint16_t v = uint16_t(i * 65535 / last);
      ASSERT_EQ(entry(uncorrected, uint32_t(i)), (Rgb{v, v, v})) << i;
      // The square is taken on the 0 to 1 scale: 2114 becomes 2114 * 2114 / 65535, about 68. The
      // tolerance of 1 below allows for a different rounding in the routine.
      uint16_t g = uint16_t(double(v) / 65535.0 * double(v) / 65535.0 * 65535.0);
      Rgb corrected = entry(game::world_color_table.get(), uint32_t(i));
      ASSERT_NEAR(corrected.r, g, 1) << i;
    }
    if (c.world == 16) {
      EXPECT_EQ(entry(uncorrected, 1), (Rgb{2114, 2114, 2114}));
      EXPECT_EQ(entry(uncorrected, 2), (Rgb{4228, 4228, 4228}));
      EXPECT_EQ(entry(uncorrected, 32), (Rgb{0x5A5A, 0x5A5A, 0x5A5A})) << "entries 32 to 255 untouched";
      EXPECT_EQ(entry(uncorrected, 255), (Rgb{0x5A5A, 0x5A5A, 0x5A5A}));
    }
    EXPECT_EQ(entry(uncorrected, uint32_t(last)), (Rgb{65535, 65535, 65535}));
    EXPECT_TRUE(same_bytes(game::visible_color_table.get(), game::world_color_table.get()));
    if (c.interface_copy)
      EXPECT_TRUE(same_bytes(game::interface_color_table.get(), uncorrected));
    else
      EXPECT_TRUE(same_bytes(game::interface_color_table.get(), interface_before)) << "the given table is not used";
  }
}

TEST_F(ScreenColorsTest, RampsOfAnyDepthStayInsideTheTable) {
  struct Case {
    int16_t depth;
    int16_t count;
    std::vector<std::pair<uint32_t, uint16_t>> samples;  // entry, value
  };
  // A depth other than 16 or 32 serves as the last index itself. Depth 8 gives nine entries in
  // steps of 65535 / 8, so entry 1 is 8191. Depth 300 divides by 300 but stops after 256 entries,
  // so entry 255 is 255 * 65535 / 300 = 55704 and the ramp never reaches white.
  const Case cases[] = {
      {32, 256, {{0, 0}, {1, 257}, {128, 32896}, {255, 65535}}},
      {16, 32, {{0, 0}, {1, 2114}, {30, 63420}, {31, 65535}}},
      {8, 9, {{1, 8191}, {8, 65535}}},
      {300, 256, {{1, 218}, {255, 55704}}},  // its own last index, but no more than 256 entries
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    // The 64 bytes behind the table are a guard: they are filled with the same marker and must
    // still hold it after the call, even for depth 300.
    uint32_t block = new_global(1538 + 64, 4);
    for (uint32_t i = 0; i < 1538 + 64; ++i) guest_write8(block + i, 0xC3);
    call(game::build_direct_color_table, {block, uint32_t(c.depth)});
    EXPECT_EQ(int16_t(guest_read16(block)), c.count);
    for (auto [i, v] : c.samples) EXPECT_EQ(entry(block, i), (Rgb{v, v, v})) << i;
    for (uint32_t i = 1538; i < 1538 + 64; ++i) ASSERT_EQ(guest_read8(block + i), 0xC3) << "past the table at " << i;
  }
}

TEST_F(ScreenColorsTest, LoadingTablesIntoTheMonitor) {
  set_up_screen();
  trace_import<k_DisposeHandle>();
  trace_import<k_NewHandle>();
  uint32_t interface_colors = level_colors(256);
  uint32_t world_colors = new_table();
  std::vector<Rgb> greys;
  // 4369 is 65535 / 15, so the 16 greys run evenly from black to white.
  for (uint32_t i = 0; i < 16; ++i) greys.push_back({uint16_t(i * 4369), uint16_t(i * 4369), uint16_t(i * 4369)});
  set_entries(world_colors, greys);
  uint32_t device_before = qd_current_device();

  // A nil world table: only the interface colours, at an 8-bit interface.
  trace.clear();
  call(game::assert_world_color_table, {interface_colors, 0});
  EXPECT_EQ(palette_entries(256), entries(interface_colors, 256));
  // One load makes one temporary handle and must dispose of it again. Equal counts show that no
  // handle is left behind.
  EXPECT_EQ(count_calls("NewHandle"), 1u);
  EXPECT_EQ(count_calls("DisposeHandle"), 1u);
  EXPECT_EQ(qd_current_device(), device_before);

  // Then the world's colours over the first entries.
  trace.clear();
  call(game::assert_world_color_table, {interface_colors, world_colors});
  std::vector<Rgb> expected = entries(interface_colors, 256);
  // The world table has 16 entries, so it replaces palette entries 0 to 15, and entries 16 to 255
  // keep the interface colours loaded just before. Loading in the other order would lose the
  // world's colours.
  for (size_t i = 0; i < greys.size(); ++i) expected[i] = greys[i];
  EXPECT_EQ(palette_entries(256), expected);
  EXPECT_EQ(count_calls("NewHandle"), 2u);
  EXPECT_EQ(count_calls("DisposeHandle"), 2u);
  EXPECT_EQ(qd_current_device(), device_before);

  // At a deeper interface the interface colours are not loaded.
  game::interface_bit_depth.set(16);
  uint32_t other = level_colors(256);
  // Changes the red of entry 0, which sits right behind the count, so this table differs from the
  // interface colours loaded earlier.
  guest_write16(other + 2, 0x1234);
  trace.clear();
  call(game::assert_world_color_table, {other, 0});
  EXPECT_EQ(count_calls("NewHandle"), 0u);
  EXPECT_EQ(palette_entries(256), expected);
}

TEST_F(ScreenColorsTest, AnimationByAcceleration) {
  set_up_screen();
  trace_import<k_DisposeHandle>();
  trace_routine(game::LowLevelSetEntries, "LowLevelSetEntries");
  trace_routine(game::valkyrie_change_video_clut, "valkyrie_change_video_clut");
  uint32_t colors = level_colors(4);
  struct Case {
    int16_t acceleration;
    bool direct;
    const char* loader;  // nullptr: nothing loads the table
  };
  // Acceleration 0 loads through LowLevelSetEntries, and 1 through the Valkyrie routine unless the
  // caller asks for the direct way. With 2 or -1 nothing is loaded, whatever the direct flag says.
  const Case cases[] = {{0, false, "LowLevelSetEntries"},
                        {0, true, "LowLevelSetEntries"},
                        {1, false, "valkyrie_change_video_clut"},
                        {1, true, "LowLevelSetEntries"},
                        {2, false, nullptr},
                        {-1, true, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.acceleration << (c.direct ? " direct" : ""));
    guest_write16(game::kScreenModeVariable + 2, uint16_t(c.acceleration));
    uint32_t device_before = qd_current_device();
    trace.clear();
    call(game::animate_screen_clut, {colors, c.direct});
    std::vector<std::string> names = trace_names();
    std::vector<std::string> want;
    if (c.loader) want.push_back(c.loader);
    // The temporary Toolbox table is disposed of even when no loader ran, so this name ends the
    // list in all six cases.
    want.push_back("DisposeHandle");
    EXPECT_EQ(names, want);
    if (c.loader && std::string(c.loader) == "LowLevelSetEntries") {
      // The loader gets a first index and a last index counted from zero, so four colours are
      // passed as 0 and 3.
      EXPECT_EQ(trace[0].r[0], 0u);
      EXPECT_EQ(trace[0].r[1], 3u) << "count - 1";
    }
    EXPECT_EQ(qd_current_device(), device_before);
  }

  // No Toolbox table: nothing more.
  stand_in(game::build_macintosh_color_table, [](GuestContext& c) { c.r[3] = 0; });
  guest_write16(game::kScreenModeVariable + 2, 0);
  trace.clear();
  call(game::animate_screen_clut, {colors, 0});
  // With no Toolbox table there is nothing to load or dispose of, so both routines must return
  // without a loader or DisposeHandle in the trace.
  call(game::assert_world_color_table, {colors, colors});
  EXPECT_TRUE(trace.empty());
}

TEST_F(ScreenColorsTest, InterfaceColoursAndExtravision) {
  set_up_screen();
  uint32_t colors = level_colors(200);
  call(game::change_interface_clut, {colors});
  // The comparison covers all 1538 bytes, so the room behind the 200 colours has to be copied too.
  EXPECT_TRUE(same_bytes(game::interface_color_table.get(), colors));

  for (auto [start, effect] : {std::pair{1u, 2}, std::pair{0u, 3}}) {
    // Cleared on each pass, since otherwise the -1 left by the first pass would satisfy the check
    // in the second.
    guest_write32(view() + 112, 0);
    call(game::start_extravision_effect, {start});
    EXPECT_EQ(int32_t(guest_read32(view() + 108)), effect);
    EXPECT_EQ(int32_t(guest_read32(view() + 112)), -1);
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
