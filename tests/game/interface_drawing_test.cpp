// The interface drawing helpers on real QuickDraw ports: the tables loaded from resources
// of the test writer, colours and fonts, rectangle fills, the port switch, shape copies of
// a collection from the shapes-file writer, and text placed, wrapped and truncated in a
// bitmap test face whose metrics are known (ascent 6, descent 2, leading 1; letters are
// 2 x 4 blocks on the baseline, 3 pixels apart).
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "game/actors/items.h"
#include "game/actors/weapons.h"
#include "game/render/interface.h"
#include "game/render/shapes.h"
#include "game/shell/panels.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "support/game_fixture.h"
#include "support/guest.h"
#include "support/interface_resources_writer.h"
#include "support/shapes_file_writer.h"
#include "toolbox/text_fixture.h"

namespace VH_TEST_UNIT {

namespace iw = interface_writer;
namespace sw = shapes_writer;

namespace {

// Calls of traced imports: name, r3, r4 and the answer.
struct Call {
  std::string name;
  // r3 and r4 hold the arguments on entry; result is r3 after the import has run, as the guest
  // returns its answers in the register that carried the first argument.
  uint32_t r3 = 0, r4 = 0, result = 0;
  std::string text;  // DrawText: the bytes drawn
};
// Filled in the order the imports return. SetUp empties it, and ScreenTextTest::draw() empties it
// again before each drawing.
std::vector<Call> calls;
// The handler each traced import had before trace() replaced it. traced() finds its own by name,
// so trace() has to fill the entry first.
std::map<std::string, ToolboxHandler> originals;
// Stands in for an import: notes the arguments, runs the real handler and notes the answer. The
// name is a template argument because a registry handler takes only the context, so each import
// needs a function of its own.
template <const char* Name>
void traced(GuestContext& c) {
  // The arguments are copied before the handler runs, since it may overwrite r3 with its answer.
  Call call{Name, c.r[3], c.r[4], 0, {}};
  // DrawText takes a buffer, the first byte's offset and a byte count. The last two are 16-bit,
  // hence the narrowing before they are used. The bytes are copied now because the caller may
  // reuse its buffer later.
  if (std::string(Name) == "DrawText")
    call.text.assign(reinterpret_cast<const char*>(guest_ptr(c.r[3] + uint32_t(int16_t(c.r[4])))), size_t(int16_t(c.r[5])));
  originals.at(Name)(c);
  call.result = c.r[3];
  calls.push_back(call);
}
// Named arrays rather than literals, as a string literal cannot be a template argument.
constexpr char kGetResource[] = "GetResource", kReleaseResource[] = "ReleaseResource", kHNoPurge[] = "HNoPurge",
               kDrawText[] = "DrawText";

// The strings passed to DrawText, in the order of drawing, which for wrapped text is not the order
// of reading.
std::vector<std::string> drawn() {
  std::vector<std::string> out;
  for (const Call& c : calls)
    if (c.name == "DrawText") out.push_back(c.text);
  return out;
}

// The index is the interface colour number: 1 serves as paper and 2 as ink in the text tests, and
// 3 is the colour of the erased screen.
const std::vector<iw::Rgb> kColors = {{0, 0, 0}, {65535, 65535, 65535}, {65535, 0, 0}, {0, 0, 65535}};
const std::vector<iw::Rect> kRects = {{1, 2, 3, 4}, {10, 20, 30, 40}, {-5, 0, 100, 640}};

// Sets up two offscreen 8-bit ports of 64 x 48 pixels, one in the place of the screen window and
// one as the world's, and a system file with three rectangles, four colours and seven fonts. The
// start-up itself is left to the tests, so that they can watch it or change the resources first.
struct InterfaceTest : GameTest {
  uint32_t screen_port = 0, world_port = 0, other_port = 0;
  // What trace() took out of the registry, in order, for TearDown to put back.
  std::vector<std::pair<std::string, ToolboxHandler>> replaced;

  void SetUp() override {
    GameTest::SetUp();
    qd_reset_for_tests();
    resource_manager_reset();
    text_reset_for_tests();
    calls.clear();
    originals.clear();
    // InitGraf is given the address of thePort, the last 4 bytes of the 206 bytes of QuickDraw
    // globals; the rest lies below it, hence the offset 202.
    qd_init_graf(set_toc_slot(31060, 206) + 202);
    qd_init_screen();
    ASSERT_EQ(qd_new_gworld(screen_port, 8, {0, 0, 48, 64}, 0), 0);
    ASSERT_EQ(qd_new_gworld(world_port, 8, {0, 0, 48, 64}, 0), 0);
    other_port = qd_default_port();  // a port of the screen device, not an offscreen world
    // These two slots lead to a cell that holds the port, one step further than a slot that holds
    // the value itself.
    guest_write32(set_toc_slot(31008, 4), screen_port);
    guest_write32(set_toc_slot(30940, 4), world_port);
    // Room for the font tables: 7 specs of 6 bytes, then two runs of 7 half words, 42 + 14 + 14 =
    // 70.
    set_toc_slot(30064, 70);
    qd_set_port(screen_port);
    text_test::TextTest::install_standard();
    std::vector<iw::TextSpec> fonts(7, iw::TextSpec{3, 0, 12});
    install({{iw::kNrct, 128, iw::nrct(kRects)}, {iw::kClut, 130, iw::clut(kColors)}, {iw::kFinf, 128, iw::finf(fonts)}});
  }
  void TearDown() override {
    // Backwards, so that the handler saved first for a name is the one that stays. The imports are
    // bound again afterwards, so that calls reach the restored handlers and not traced().
    for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) handler_registry()[it->first] = it->second;
    bind_imports();
    resource_manager_reset();
    qd_reset_for_tests();
    GameTest::TearDown();
  }
  // Adds the resources as a system file and makes it the current one. A test that wants other
  // resources, or fewer, calls resource_manager_reset() first, or the ones from SetUp would still
  // be found.
  static void install(const std::vector<iw::Resource>& resources) {
    std::vector<ResourceEntry> entries;
    for (const iw::Resource& r : resources) entries.push_back(text_test::resource(r.type, r.id, r.data));
    res_append_system_file(kSystemResRefNum, "System", std::move(entries));
    res_use_file(kSystemResRefNum);
  }
  // Puts traced<Name> in the place of an import until TearDown. Use it once for a name in a test:
  // a second call would save traced() as its own original, and it would then call itself without
  // end.
  template <const char* Name>
  void trace() {
    originals[Name] = handler_registry().at(Name);
    replaced.emplace_back(Name, originals[Name]);
    handler_registry()[Name] = traced<Name>;
    bind_imports();
  }

  uint32_t pixel(uint32_t port, int x, int y) const { return qd_get_pixel(qd_bits_view(port), x, y); }
  // The pixel value a colour has in this port, so that tests compare with what the port can hold
  // and not with fixed indices.
  uint32_t pixel_of(uint32_t port, const iw::Rgb& c) const {
    return qd_rgb_to_pixel(qd_bits_view(port), QdRgb{c.red, c.green, c.blue});
  }
  void fill(uint32_t port, uint32_t value) const {
    BitsView v = qd_bits_view(port);
    // One byte is one pixel only at 8 bits, the depth of the ports used here. Whole rows are set,
    // padding included.
    std::memset(guest_ptr(v.base), int(value), v.rowBytes * uint32_t(v.bounds.bottom - v.bounds.top));
  }
  // The smallest rectangle holding every pixel of `value`; all 0 when there is none.
  QdRect box_of(uint32_t port, uint32_t value) const {
    BitsView v = qd_bits_view(port);
    // Starts inside out, beyond any pixel of a 64 x 48 port, so the first match sets all four
    // sides. Bottom and right are one past the last match: a single pixel at (3, 2) gives {2, 3,
    // 3, 4}.
    QdRect r{int16_t(999), int16_t(999), int16_t(-1), int16_t(-1)};
    bool any = false;
    for (int y = 0; y < v.bounds.bottom; ++y)
      for (int x = 0; x < v.bounds.right; ++x)
        if (pixel(port, x, y) == value) {
          any = true;
          r.top = std::min<int16_t>(r.top, int16_t(y));
          r.left = std::min<int16_t>(r.left, int16_t(x));
          r.bottom = std::max<int16_t>(r.bottom, int16_t(y + 1));
          r.right = std::max<int16_t>(r.right, int16_t(x + 1));
        }
    return any ? r : QdRect{};
  }
  // A rectangle in guest memory as QuickDraw lays it out: four 16-bit values in the order top,
  // left, bottom, right.
  uint32_t rect_at(const QdRect& r) {
    uint32_t a = new_global(8, 2);
    guest_write16(a, uint16_t(r.top));
    guest_write16(a + 2, uint16_t(r.left));
    guest_write16(a + 4, uint16_t(r.bottom));
    guest_write16(a + 6, uint16_t(r.right));
    return a;
  }
  QdRgb fore(uint32_t port) const { return qd_port_fore_rgb(port); }
  QdRgb back(uint32_t port) const { return qd_port_back_rgb(port); }
  int16_t port_font(uint32_t port) const { return int16_t(guest_read16(port + kPortTxFont)); }
  int16_t port_size(uint32_t port) const { return int16_t(guest_read16(port + kPortTxSize)); }
};

bool same(const QdRect& a, const QdRect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
// Comparing two of these strings instead of calling same() makes a failure print both rectangles.
std::string show(const QdRect& r) {
  return "{" + std::to_string(r.top) + ", " + std::to_string(r.left) + ", " + std::to_string(r.bottom) + ", " +
         std::to_string(r.right) + "}";
}

TEST_F(InterfaceTest, StartUpLoadsTheRectanglesColoursAndFonts) {
  trace<kGetResource>();
  trace<kReleaseResource>();
  trace<kHNoPurge>();
  // Font 0 at size 9 differs from the interface fonts' 3 and 12, so the checks further down notice
  // if measuring the fonts leaves one of them set in the port.
  guest_write16(screen_port + kPortTxFont, 0);
  guest_write16(screen_port + kPortTxSize, 9);
  call(game::initialize_screen_drawing);

  const uint32_t rects = guest_read32(toc_address(29008));
  for (uint32_t n = 0; n < kRects.size(); ++n) {
    // Rectangles are 8 bytes apart and the answer points into the table itself, not to a copy.
    EXPECT_EQ(call(game::get_interface_rectangle, {n}), rects + 8 * n);
    EXPECT_EQ(int16_t(guest_read16(rects + 8 * n + 6)), kRects[n].right);
  }
  // 'nrct' was released after the copy; 'clut' stays, made non-purgeable.
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0].name, "GetResource");
  EXPECT_EQ(calls[1].name, "ReleaseResource");
  EXPECT_EQ(calls[1].r3, calls[0].result);
  EXPECT_EQ(calls[2].name, "GetResource");
  EXPECT_EQ(calls[3].name, "HNoPurge");
  EXPECT_EQ(calls[3].r3, guest_read32(toc_address(29012)));
  EXPECT_EQ(calls[3].r3, calls[2].result);

  // The block holds the seven specs from 0, the distances from the top of a line to its baseline
  // from 42, and the line heights from 56.
  const uint32_t fonts = guest_read32(toc_address(30064));
  for (uint32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(guest_read16(fonts + 6 * i), 3u);
    EXPECT_EQ(guest_read16(fonts + 6 * i + 4), 12u);
    EXPECT_EQ(guest_read16(fonts + 42 + 2 * i), 7u);  // ascent + leading
    EXPECT_EQ(guest_read16(fonts + 56 + 2 * i), 9u);  // ascent + descent + leading
    EXPECT_EQ(call(game::_get_font_line_height, {i}), 9u);
  }
  EXPECT_EQ(port_font(screen_port), 0);  // the port's font as before
  EXPECT_EQ(port_size(screen_port), 9);

  // Colours: interface and player colour n alike; an index the table lacks gives black.
  const uint32_t rgb = new_global(6, 2), player = new_global(6, 2);
  // 0 to 3 are in the table, 4 is the first past its end, 300 does not fit in a byte, and -1
  // arrives as 0xFFFFFFFF.
  for (int32_t n : {0, 1, 2, 3, 4, 300, -1}) {
    SCOPED_TRACE(n);
    // Without this pattern a lookup that wrote nothing could pass for black.
    std::memset(guest_ptr(rgb), 0x55, 6);
    call(game::_get_interface_color, {uint32_t(n), rgb});
    call(game::_get_player_color, {uint32_t(n), player});
    iw::Rgb expected = n >= 0 && n < int32_t(kColors.size()) ? kColors[size_t(n)] : iw::Rgb{};
    EXPECT_EQ(guest_read16(rgb), expected.red);
    EXPECT_EQ(guest_read16(rgb + 2), expected.green);
    EXPECT_EQ(guest_read16(rgb + 4), expected.blue);
    EXPECT_EQ(std::memcmp(guest_ptr(rgb), guest_ptr(player), 6), 0);
  }
  // Widths in an interface font, the port's font kept.
  EXPECT_EQ(call(game::_text_width, {put_cstring("ab c"), 2}), 13u);
  EXPECT_EQ(call(game::_text_width, {put_cstring(""), 2}), 0u);
  EXPECT_EQ(port_size(screen_port), 9);
}

TEST_F(InterfaceTest, TheSyntheticGamesResourcesLoad) {
  resource_manager_reset();
  install(iw::synthetic_interface_resources());
  call(game::initialize_screen_drawing);
  const uint32_t rects = guest_read32(toc_address(29008));
  // Rectangle 23 starts at byte 184 and its bottom is the third half word; the expected value is
  // 352.
  EXPECT_EQ(int16_t(guest_read16(rects + 8 * 23 + 4)), 320 + 8 * 3 + 8);  // the last rectangle's bottom
  const uint32_t rgb = new_global(6, 2);
  call(game::_get_player_color, {7, rgb});
  EXPECT_EQ(guest_read16(rgb), 32768u);
  const uint32_t fonts = guest_read32(toc_address(30064));
  for (uint32_t i = 0; i < 7; ++i) {
    EXPECT_GT(int16_t(guest_read16(fonts + 42 + 2 * i)), 0) << i;
    // The line height has to exceed the distance to the baseline, or there would be no room for
    // descenders.
    EXPECT_GT(int16_t(guest_read16(fonts + 56 + 2 * i)), int16_t(guest_read16(fonts + 42 + 2 * i))) << i;
  }
  EXPECT_EQ(guest_read16(fonts + 6 * 6 + 4), 12u);
}

// EXPECT_EXIT runs the call in a child process, so the exit does not end the tests, and the last
// argument must match what the child prints to stderr. No case has a 'finf', so each relies on the
// start-up stopping at the resource named before it comes to the fonts.
TEST_F(InterfaceTest, MissingResourcesEndTheStartUpNamingThem) {
  resource_manager_reset();
  install({{iw::kClut, 130, iw::clut(kColors)}});
  EXPECT_EXIT(call(game::initialize_screen_drawing), ::testing::ExitedWithCode(1), "'nrct' 128");
  resource_manager_reset();
  install({{iw::kNrct, 128, iw::nrct(kRects)}});
  EXPECT_EXIT(call(game::initialize_screen_drawing), ::testing::ExitedWithCode(1), "'clut' 130");
  resource_manager_reset();
  // The count is big-endian, 0 and 5. Five rectangles of 8 bytes need 40 bytes after it, and 2 are
  // there.
  install({{iw::kNrct, 128, {0, 5, 0, 0}}, {iw::kClut, 130, iw::clut(kColors)}});  // 5 rectangles in 4 bytes
  EXPECT_EXIT(call(game::initialize_screen_drawing), ::testing::ExitedWithCode(1), "'nrct' 128 is damaged");
}

TEST_F(InterfaceTest, PortSwitchesComeBackToThePortAndDeviceBefore) {
  // Begins on a port of the screen's device, so that both the port and the device have something
  // to come back to.
  qd_set_port(other_port);
  const uint32_t device = qd_current_device();
  call(game::_set_port_to_gworld);
  EXPECT_EQ(qd_current_port(), world_port);
  EXPECT_EQ(guest_read32(toc_address(29024)), world_port);
  EXPECT_EQ(guest_read32(toc_address(29016)), other_port);
  call(game::_restore_port);
  EXPECT_EQ(qd_current_port(), other_port);
  EXPECT_EQ(qd_current_device(), device);
  // The restore clears what the switch saved. Switches therefore come in pairs: one switch, then
  // one restore before the next.
  for (uint32_t below : {29016u, 29020u, 29024u}) EXPECT_EQ(guest_read32(toc_address(below)), 0u) << below;

  call(game::_set_port_to_screen_window);
  EXPECT_EQ(qd_current_port(), screen_port);
  EXPECT_EQ(guest_read32(toc_address(29024)), screen_port);
  call(game::_restore_port);
  EXPECT_EQ(qd_current_port(), other_port);
}

TEST_F(InterfaceTest, FillsPaintInAnInterfaceColourAndKeepTheForeground) {
  call(game::initialize_screen_drawing);
  const uint32_t white = pixel_of(screen_port, kColors[1]);
  // White first, so that box_of() finds only what the fill paints.
  fill(screen_port, white);
  const QdRgb before = fore(screen_port);
  call(game::_fill_rect, {rect_at({2, 3, 5, 9}), 2});
  EXPECT_TRUE(same(box_of(screen_port, pixel_of(screen_port, kColors[2])), {2, 3, 5, 9}));
  EXPECT_EQ(fore(screen_port), before);

  const uint32_t r = rect_at({2, 3, 5, 9});
  // The horizontal distance comes first, though a rectangle stores top before left: top 2 + 4 = 6,
  // left 3 - 3 = 0.
  call(game::_offset_screen_rect, {r, uint32_t(-3), 4});
  EXPECT_EQ(guest_read16(r), 6u);
  EXPECT_EQ(guest_read16(r + 2), 0u);

  call(game::_erase_screen, {3});
  EXPECT_TRUE(same(box_of(screen_port, pixel_of(screen_port, kColors[3])), {0, 0, 48, 64}));
  EXPECT_EQ(fore(screen_port), before);
}

struct ScreenTextTest : InterfaceTest {
  uint32_t ink = 0, paper = 0;
  void SetUp() override {
    InterfaceTest::SetUp();
    // Text needs the colour and font tables that the start-up loads, so it runs before the first
    // draw.
    call(game::initialize_screen_drawing);
    paper = pixel_of(screen_port, kColors[1]);
    ink = pixel_of(screen_port, kColors[2]);
    trace<kDrawText>();
  }
  // Draws in colour 2 with interface font 1 on a fresh page; checks the port's font and
  // colour come back.
  void draw(const std::string& text, const QdRect& r, int32_t flags) {
    fill(screen_port, paper);
    calls.clear();
    // A font and size unlike interface font 1 (3 at 12 points), so that a port left changed shows.
    guest_write16(screen_port + kPortTxFont, 0);
    guest_write16(screen_port + kPortTxSize, 10);
    const QdRgb before = fore(screen_port);
    const uint32_t device = qd_current_device();
    call(game::_draw_screen_text, {put_cstring(text), rect_at(r), uint32_t(flags), 1, 2});
    EXPECT_EQ(qd_current_port(), screen_port);
    EXPECT_EQ(qd_current_device(), device);
    EXPECT_EQ(port_font(screen_port), 0);
    EXPECT_EQ(port_size(screen_port), 10);
    EXPECT_EQ(fore(screen_port), before);
  }
  // The ink of "ab" at pen (x, y): two 2 x 4 blocks ending on the row above the baseline.
  static QdRect ab_at(int x, int y) { return {int16_t(y - 4), int16_t(x), int16_t(y), int16_t(x + 5)}; }
};

TEST_F(ScreenTextTest, PlacementFollowsTheFlags) {
  using game::kCenterHorizontal, game::kCenterVertical, game::kRightJustified, game::kTopJustified;
  // Vertically, d is the rectangle's height less 7 (ascent and leading); centring takes half of
  // it, rounded up, and top justification puts the pen at top + 7 = 17. Horizontally "ab" counts
  // 6: centred (64 - 6) / 2 = 29, right-justified 64 - 6 = 58. With both flags of one direction
  // set, centring wins: 63 wide gives 57 / 2 = 28, rounded down.
  struct Case {
    QdRect rect;
    int32_t flags;
    int x, y;  // the pen
  } cases[] = {
      {{10, 0, 30, 64}, 0, 0, 30},
      {{10, 0, 30, 64}, kCenterVertical, 0, 22},  // d = 13: bottom - 7 - 1
      {{10, 0, 29, 64}, kCenterVertical, 0, 22},  // d = 12: bottom - 6 - 1
      {{10, 0, 30, 64}, kTopJustified, 0, 17},
      {{10, 0, 30, 64}, kTopJustified | kCenterVertical, 0, 22},
      {{10, 0, 14, 64}, kCenterVertical, 0, 14},  // lower than the font: the bottom
      {{10, 0, 14, 64}, kTopJustified, 0, 14},
      {{10, 0, 30, 64}, kCenterHorizontal, 29, 30},
      {{10, 0, 30, 64}, kRightJustified, 58, 30},
      {{10, 0, 30, 63}, kCenterHorizontal | kRightJustified, 28, 30},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << show(k.rect) << " flags " << k.flags);
    draw("ab", k.rect, k.flags);
    EXPECT_EQ(show(box_of(screen_port, ink)), show(ab_at(k.x, k.y)));
  }
  // An empty string draws nothing and leaves the pen at the place computed.
  draw("", {10, 0, 30, 64}, kCenterHorizontal);
  EXPECT_TRUE(same(box_of(screen_port, ink), {}));
  // The pen is stored vertical first. With a width of 0 the centre is 64 / 2 = 32.
  EXPECT_EQ(int16_t(guest_read16(screen_port + kPortPnLoc)), 30);
  EXPECT_EQ(int16_t(guest_read16(screen_port + kPortPnLoc + 2)), 32);
}

TEST_F(ScreenTextTest, WrappedLinesAreDrawnLastFirstOneSpacingApart) {
  // "ab cd" is 6 + 4 + 6 = 16 wide and the rectangle 12, so each word gets its own line and the
  // space at the break is not drawn. A line of 6 is centred at (12 - 6) / 2 = 3.
  draw("ab cd ef", {0, 0, 40, 12}, game::kWrapText | game::kCenterVertical | game::kCenterHorizontal);
  EXPECT_EQ(drawn(), (std::vector<std::string>{"ef", "cd", "ab"}));
  // Top-justified from the first line on, each centred: baselines 7, 16 and 25 at x 3.
  for (int line = 0; line < 3; ++line) {
    // Column 5 is the gap between the two letters, so it is left out of the pixel check.
    QdRect r = ab_at(3, 7 + 9 * line);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x : {3, 4, 6, 7}) EXPECT_EQ(pixel(screen_port, x, y), ink) << "line " << line << " " << x << "," << y;
  }
  // The box of all ink, from 7 - 4 = 3 down to 25, shows that nothing was drawn outside the three
  // lines.
  EXPECT_TRUE(same(box_of(screen_port, ink), {3, 3, 25, 8}));

  // A word wider than the rectangle breaks after its last character that fits; nothing is
  // dropped.
  draw("abcdefghijklmnop", {0, 0, 40, 12}, game::kWrapText);
  EXPECT_EQ(drawn(), (std::vector<std::string>{"mnop", "ijkl", "efgh", "abcd"}));
  // At 10 wide three letters (9) fit and four (12) do not, so both words are split. "de" stays
  // alone, as "de f" would take 6 + 4 + 3 = 13.
  draw("abcde fghij", {0, 0, 40, 10}, game::kWrapText);
  EXPECT_EQ(drawn(), (std::vector<std::string>{"ij", "fgh", "de", "abc"}));
  // Text that reaches the width only with its last character is not wrapped; a line that
  // fills the width exactly keeps its last character.
  draw("abcd", {0, 0, 40, 12}, game::kWrapText);
  EXPECT_EQ(drawn(), (std::vector<std::string>{"abcd"}));
  // 27 is exactly nine letters. The first word takes 24, and the space would bring it to 28, so
  // the line ends there; the second word is cut after "abcdefghi", which fills the width.
  draw("abcdefgh abcdefghijkl", {0, 0, 40, 27}, game::kWrapText);
  EXPECT_EQ(drawn(), (std::vector<std::string>{"jkl", "abcdefghi", "abcdefgh"}));
}

TEST_F(ScreenTextTest, TextWiderThanTheRectangleEndsInAnEllipsis) {
  // Ten letters need 30 pixels and 14 are there. Three letters take 9 and leave room for the
  // ellipsis, byte C9 in Mac Roman; a fourth would not.
  draw("abcdefghij", {0, 0, 20, 14}, 0);
  EXPECT_EQ(drawn(), (std::vector<std::string>{"abc\xC9"}));
  EXPECT_EQ(pixel(screen_port, 9, 19), ink);  // the ellipsis' dots
  EXPECT_EQ(pixel(screen_port, 11, 19), ink);
  EXPECT_EQ(pixel(screen_port, 10, 19), paper);
  draw("abcdefghij", {0, 10, 20, 24}, game::kCenterHorizontal);
  EXPECT_EQ(drawn(), (std::vector<std::string>{"abc\xC9"}));
  // Centring goes by the shortened text. With the full 30 pixels the pen would start at 10 + (14 -
  // 30) / 2 = 2, left of the rectangle.
  EXPECT_EQ(box_of(screen_port, ink).left, 10);
}

TEST_F(ScreenTextTest, LongTextsAndEmptyRectanglesDrawAndReturn) {
  const std::string long_text(300, 'a');
  draw(long_text, {0, 0, 40, 14}, 0);
  EXPECT_EQ(drawn(), (std::vector<std::string>{"aaa\xC9"}));
  draw(long_text, {0, 0, 40, 12}, game::kWrapText);
  std::vector<std::string> lines = drawn();
  // Of the 300 letters 255 are kept: 63 lines of four make 252, and the last line has three.
  ASSERT_EQ(lines.size(), 64u);  // 255 characters, four to a line
  size_t total = 0;
  for (const std::string& l : lines) total += l.size();
  EXPECT_EQ(total, 255u);
  // The last string drawn is the first line of the text, as lines are drawn from the bottom up.
  EXPECT_EQ(lines.back(), "aaaa");
  // A width of 0 and one of -5, where not even one letter fits: the wrapping must still come to an
  // end, with a single DrawText.
  for (QdRect r : {QdRect{0, 5, 40, 5}, QdRect{0, 9, 40, 4}}) {
    draw("ab cd", r, game::kWrapText);
    EXPECT_EQ(drawn().size(), 1u);
  }
}

// Builds collection 3 by hand in guest memory, with shape 0 on a solid 4 x 3 bitmap and shape 1 on
// a 4 x 2 bitmap with holes, and makes the world port current for the whole test.
struct ScreenShapeTest : InterfaceTest {
  uint32_t headers = 0;
  void SetUp() override {
    InterfaceTest::SetUp();
    set_toc_half(23464, 8);  // bit_depth
    // Collection headers are 32 bytes each, with the handle of the collection's data at offset 20;
    // for collection 3 that is byte 116.
    headers = set_toc_slot(30048, 32768);
    guest_write32(set_toc_slot(30932, 4), qd_main_device());  // world_device
    uint32_t pixmap = qd_new_pixmap(0, 8, {0, 0, 0, 0}, 0);
    guest_write32(guest_read32(pixmap) + kPmTable, 0);
    set_toc_word(28996, pixmap);  // shape_pixmap
    guest_write32(set_toc_slot(31076, 6), 0);  // copy foreground: black
    for (uint32_t k = 0; k < 6; k += 2) guest_write16(toc_address(23322) + k, 65535);  // background: white
    guest_write32(toc_address(28952), std::bit_cast<uint32_t>(1000.0f));              // ScaleRect's limit
    sw::Collection c = sw::simple_collection(4, 1, {});
    sw::Bitmap plain = sw::plain_bitmap(4, 3, false, 4, 0);
    // No pixel is 0, the transparent value, or 3, the value the tests fill the port with, so each
    // copied pixel can be told from the background.
    plain.pixels = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    sw::Bitmap holes = sw::plain_bitmap(4, 2, false, 4, 0);
    holes.pixels = {0, 20, 21, 0, 22, 23, 24, 25};
    c.bitmaps = {plain, holes};
    c.low = {{0, 0, 4, 0, 3}, {1, 0, 4, 0, 2}};
    std::vector<uint8_t> bytes = sw::collection_block(c).bytes;
    uint32_t block = new_handle(uint32_t(bytes.size()), false);
    // A handle points to a master pointer, so it is read once to reach the block.
    std::memcpy(guest_ptr(guest_read32(block)), bytes.data(), bytes.size());
    guest_write32(headers + 32 * 3 + 20, block);
    for (uint32_t b : {0u, 1u}) {
      uint32_t bitmap = call(game::get_bitmap_definition, {3, b});
      // The bitmap's pixel address at offset 26 depends on where the block lies in guest memory,
      // so it can only be set once the block is there.
      guest_write32(bitmap + 26, call(game::calculate_bitmap_origin, {bitmap}));
    }
    call(game::_set_port_to_gworld);
  }
  void TearDown() override {
    // Ends the switch made in SetUp while the ports still exist; the base TearDown resets
    // QuickDraw.
    call(game::_restore_port);
    InterfaceTest::TearDown();
  }
};

TEST_F(ScreenShapeTest, AShapeIsCopiedUnchangedAndAScaledOneInProportion) {
  fill(world_port, 3);
  const QdRgb fore_before = fore(world_port), back_before = back(world_port);
  const uint32_t device = qd_current_device();
  // A shape number has the collection from bit 10 up and the shape below: 3 << 10 is shape 0 of
  // collection 3. The last argument is the source rectangle, 0 for the whole shape.
  call(game::_draw_screen_shape, {3u << 10, rect_at({5, 10, 8, 14}), 0});
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(world_port, 10 + x, 5 + y), uint32_t(5 + 4 * y + x)) << x << "," << y;
  EXPECT_EQ(pixel(world_port, 9, 5), 3u);
  EXPECT_EQ(pixel(world_port, 14, 7), 3u);
  EXPECT_EQ(qd_current_port(), world_port);
  EXPECT_EQ(fore(world_port), fore_before);
  EXPECT_EQ(back(world_port), back_before);

  // A source rectangle picks part of the shape.
  fill(world_port, 3);
  // Row 1, columns 1 and 2 of the shape: 5 + 4 * 1 + 1 = 10, then 11.
  call(game::_draw_screen_shape, {3u << 10, rect_at({0, 0, 1, 2}), rect_at({1, 1, 2, 3})});
  EXPECT_EQ(pixel(world_port, 0, 0), 10u);
  EXPECT_EQ(pixel(world_port, 1, 0), 11u);

  // 4 x 2 into 8 x 8: fitted to 8 x 4, centred, every pixel doubled; pixels of the
  // background colour (white, 0) let the destination show through.
  fill(world_port, 3);
  // The smaller of the ratios 8 / 4 and 8 / 2 applies, so the picture is 8 x 4 and (8 - 4) / 2 = 2
  // rows stay free above and below.
  call(game::_draw_screen_shape_scaled, {(3u << 10) | 1, rect_at({0, 0, 8, 8}), 0});
  const std::vector<std::vector<uint32_t>> expected = {
      {3, 3, 3, 3, 3, 3, 3, 3},         {3, 3, 3, 3, 3, 3, 3, 3},         {3, 3, 20, 20, 21, 21, 3, 3},
      {3, 3, 20, 20, 21, 21, 3, 3},     {22, 22, 23, 23, 24, 24, 25, 25}, {22, 22, 23, 23, 24, 24, 25, 25},
      {3, 3, 3, 3, 3, 3, 3, 3},         {3, 3, 3, 3, 3, 3, 3, 3}};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel(world_port, x, y), expected[size_t(y)][size_t(x)]) << x << "," << y;
  EXPECT_EQ(fore(world_port), fore_before);
  EXPECT_EQ(back(world_port), back_before);
  EXPECT_EQ(qd_current_port(), world_port);
  EXPECT_EQ(qd_current_device(), device);
}

// The weapon picture of the panel draws the first frame of the held weapon's item through
// the shape PixMap. A sprite whose unpacked pixels cannot be held (column runs 8192 wide and
// 32767 tall, 268 MB, more than the heap) or whose rows are wider than a PixMap's row says
// is left undrawn, and the next sprite draws as ever.
TEST_F(ScreenShapeTest, AWeaponPictureThatCannotBeShownIsLeftUndrawn) {
  constexpr int kCollection = 4;
  // One run of rows for each column. The wide sprite is only 2 rows high, so memory is no
  // obstacle; its row of 16384 bytes is one more than the 14 bits a PixMap's rowBytes has for the
  // length.
  std::vector<std::pair<int16_t, int16_t>> huge(8192, {0, 2}), wide(16384, {0, 2});
  sw::Collection c = sw::simple_collection(4, 1,
                                           {sw::sprite_bitmap(3, 4, {{0, 4}, {1, 3}, {0, 0}}, 0x40),
                                            sw::sprite_bitmap(8192, 32767, huge, 0x40),
                                            sw::sprite_bitmap(16384, 2, wide, 0x40)});
  const std::vector<uint8_t> bytes = sw::collection_block(c).bytes;
  const uint32_t block = new_handle(uint32_t(bytes.size()), false);
  std::memcpy(guest_ptr(guest_read32(block)), bytes.data(), bytes.size());
  guest_write32(headers + 32 * kCollection + 20, block);
  for (uint32_t b = 0; b < 3; ++b) {
    const uint32_t bitmap = call(game::get_bitmap_definition, {kCollection, b});
    guest_write32(bitmap + 26, call(game::calculate_bitmap_origin, {bitmap}));
    call(game::precalculate_bitmap_row_addresses, {bitmap});
  }
  // The weapon picture's rectangle is the sprites' own 3 x 4, so the small one is copied 1:1.
  const uint32_t rectangles = new_global(8 * 8, 2);
  // The start-up does not run in this test, so the rectangle table is supplied directly.
  set_toc_word(29008, rectangles);
  const int16_t picture[4] = {10, 20, 14, 23};
  for (uint32_t k = 0; k < 4; ++k)
    guest_write16(rectangles + 8 * game::kWeaponPictureRect + 2 * k, uint16_t(picture[k]));
  // The fill must not paint here, as the pixel checks expect the 3 from fill() wherever the sprite
  // leaves the port alone.
  record(game::_fill_rect);
  record(game::get_player_desired_weapon, 0);
  const uint32_t weapons = new_global(game::weapon_definition::kSize, 4);
  guest_write32(set_toc_slot(30960, 4), weapons);  // weapon 0's item is item 0
  game::store<int16_t>(set_toc_slot(30964, 2), 1);
  const uint32_t items = new_global(game::item_definition::kSize, 4);
  set_toc_word(16268, items);
  set_toc_half(16264, 1);
  guest_write32(items + game::item_definition::shape.offset, kCollection << 10);
  uint16_t frame = 0;
  stand_in(game::get_shape_animation_data, [this, &frame](GuestContext& ctx) {
    ctx.r[3] = new_global(game::shape_animation_data::kSize + 2, 2);
    guest_write16(ctx.r[3] + game::shape_animation_data::kSize, frame);
  });

  // Frame 1 is too large for the heap and frame 2 too wide for a row. The small frame 0 follows
  // each of them, to show that giving up leaves nothing behind that spoils the next drawing.
  struct Case {
    uint16_t frame;
    bool drawn;
  } cases[] = {{1, false}, {0, true}, {2, false}, {0, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.frame);
    frame = k.frame;
    fill(world_port, 3);
    call(game::update_weapon_picture);
    // Column 0 holds rows 0 to 3, column 1 rows 1 and 2; the rest is transparent.
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        uint32_t expected = 3;
        // The sprite's values start at 0x40 in column 0 and 0x50 in column 1 and go up by one a
        // row from the start of the run, so a shifted or swapped column shows.
        if (k.drawn && x == 20 && y >= 10 && y < 14) expected = uint32_t(0x40 + y - 10);
        if (k.drawn && x == 21 && y >= 11 && y < 13) expected = uint32_t(0x50 + y - 11);
        ASSERT_EQ(pixel(world_port, x, y), expected) << x << "," << y;
      }
    // Holds after a drawn picture as well as after one given up.
    EXPECT_EQ(guest_read32(toc_address(29000)), 0u) << "no pixel buffer is left behind";
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
