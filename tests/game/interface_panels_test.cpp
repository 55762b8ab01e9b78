// The interface panels against stood-in drawing helpers that record each rectangle, shape,
// font, colour and text: the health and armour levels, the inventory text, the weapon rows
// in both columns, the access grid and the rankings, the redraw flags and number_to_string.
#include <string>
#include <vector>

#include "game/shell/panels.h"
#include "support/game_fixture.h"

namespace VH_TEST_UNIT {

namespace {

// One recorded call of a drawing helper. The rectangle and string are copied out of guest memory
// at the time of the call, so a later change to the same rectangle or text buffer cannot alter
// what a test compares.
struct Drawn {
  std::string what;  // "fill", "text", "shape", "scaled"
  int16_t top, left, bottom, right;
  std::string text;
  int32_t a = 0, b = 0, c = 0;  // text: flags, font, colour; fill: colour; shapes: descriptor
  std::vector<int16_t> source;  // a shape's source rectangle, empty for none
};

// Copies guest bytes up to the first zero byte. There is no length limit, so the address must lead
// to a terminated string.
std::string cstring(uint32_t at) {
  std::string s;
  for (uint8_t ch; (ch = guest_read8(at)) != 0; ++at) s.push_back(char(ch));
  return s;
}

struct InterfacePanelTest : GameTest {
  // Guest addresses of the blocks SetUp allocates: player records of 436 bytes, ten screen
  // rectangles of 8 bytes, item definitions of 68 bytes and weapon definitions of 96 bytes. The
  // tests add their field offsets to these bases.
  uint32_t player = 0, rects = 0, items = 0, weapons = 0;
  std::vector<Drawn> drawn;

  // Reads the four halves in the order top, left, bottom, right. They go through int16_t so that a
  // coordinate above the origin stays negative. The caller fills in the text, colour or source
  // afterwards.
  Drawn at_rect(const char* what, uint32_t r) {
    return Drawn{what, int16_t(guest_read16(r)), int16_t(guest_read16(r + 2)), int16_t(guest_read16(r + 4)),
                 int16_t(guest_read16(r + 6)), "", 0, 0, 0, {}};
  }
  void set_rect(int n, int16_t t, int16_t l, int16_t b, int16_t r) {
    guest_write16(rects + 8 * n, uint16_t(t));
    guest_write16(rects + 8 * n + 2, uint16_t(l));
    guest_write16(rects + 8 * n + 4, uint16_t(b));
    guest_write16(rects + 8 * n + 6, uint16_t(r));
  }
  // The two overloads write and read the single byte that marks one part of the interface for
  // redrawing.
  void flag(uint32_t n, uint8_t v) { guest_write8(game::interface_dirty_flag(n), v); }
  uint8_t flag(uint32_t n) const { return guest_read8(game::interface_dirty_flag(n)); }

  void SetUp() override {
    GameTest::SetUp();
    player = new_global(436 * 8, 4);
    // The viewed player, the local player and the start of the player table are one address, so a
    // field written to record 0 is seen whichever slot a panel reads.
    guest_write32(set_toc_slot(31124, 4), player);  // viewed
    guest_write32(set_toc_slot(30948, 4), player);  // local
    guest_write32(set_toc_slot(31140, 4), player);  // players
    set_toc_slot(30944, 2);
    set_toc_slot(30992, 2);
    // The divisor of the health bar. Armour is not measured against it: in the levels test 60
    // points of armour fill 60 pixels, where 150 would give 40.
    guest_write16(set_toc_slot(30952, 2), 150);
    rects = new_global(80, 4);
    set_toc_word(29008, rects);
    // Rectangle n starts at 10 x n and is 100 pixels square. The differing tops let a test tell
    // from a recorded call which rectangle was used: a top of 70 means rectangle 7.
    for (int n = 0; n < 10; ++n) set_rect(n, int16_t(10 * n), 0, int16_t(10 * n + 100), 100);
    items = new_global(68 * 64, 4);
    set_toc_word(16268, items);
    set_toc_half(16264, 64);
    weapons = new_global(96 * 12, 4);
    guest_write32(set_toc_slot(30960, 4), weapons);
    set_toc_slot(30964, 2);
    // Sets all 64 item counts to -1, so the player carries nothing until a test writes a count.
    for (int i = 0; i < 64; ++i) guest_write16(player + 106 + 2 * i, 0xFFFF);

    stand_in(game::_fill_rect, [this](GuestContext& c) {
      Drawn d = at_rect("fill", c.r[3]);
      d.a = int16_t(c.r[4]);
      drawn.push_back(d);
    });
    // The helper receives the string in r3, the rectangle in r4, then flags, font and colour in r5
    // to r7.
    stand_in(game::_draw_screen_text, [this](GuestContext& c) {
      Drawn d = at_rect("text", c.r[4]);
      d.text = cstring(c.r[3]);
      d.a = int16_t(c.r[5]), d.b = int16_t(c.r[6]), d.c = int16_t(c.r[7]);
      drawn.push_back(d);
    });
    // Both shape helpers take the same registers, so one body serves them and only the recorded
    // name differs. The name is captured through an initialiser because a lambda cannot capture a
    // structured binding directly before C++20.
    for (auto [routine, name] : {std::pair<HostRoutine, const char*>{game::_draw_screen_shape, "shape"},
                                 {game::_draw_screen_shape_scaled, "scaled"}}) {
      stand_in(routine, [this, kind = name](GuestContext& c) {
        Drawn d = at_rect(kind, c.r[4]);
        d.a = int32_t(c.r[3]);
        // A null source pointer leaves the vector empty, which keeps a call without a source apart
        // from one that passes a rectangle of zeros.
        if (c.r[5] != 0)
          for (uint32_t k = 0; k < 4; ++k) d.source.push_back(int16_t(guest_read16(c.r[5] + 2 * k)));
        drawn.push_back(d);
      });
    }
    stand_in(game::_offset_screen_rect, [](GuestContext& c) {
      for (uint32_t k = 0; k < 4; ++k)
        guest_write16(c.r[3] + 2 * k, uint16_t(int16_t(guest_read16(c.r[3] + 2 * k)) + int16_t(k % 2 ? c.r[4] : c.r[5])));
    });
    // Answers each request with a new record holding 9 at offset 50. The inventory test looks for
    // that 9 in the low bits of the descriptor drawn.
    stand_in(game::get_shape_animation_data, [this](GuestContext& c) {
      uint32_t animation = new_global(64, 4);
      guest_write16(animation + 50, 9);
      c.r[3] = animation;
    });
  }

  // Picks out one kind of call and keeps the drawing order, so the tests can index the result.
  std::vector<Drawn> of(const std::string& what) const {
    std::vector<Drawn> out;
    for (const Drawn& d : drawn)
      if (d.what == what) out.push_back(d);
    return out;
  }
};

TEST_F(InterfacePanelTest, HealthAndArmourLevels) {
  struct Case {
    HostRoutine routine;
    uint32_t field;
    int16_t value;
    uint32_t full_shape;
    // Height of the filled part, cut to the range 0 to 100. Health 300 would give 200 pixels and
    // is held at 100, and -5 is held at 0 while the text still shows the true number.
    int16_t fill;  // of the 100-pixel bar
    int32_t colour;
    const char* text;
  };
  const Case cases[] = {
      {game::update_health, 68, 0, 1, 0, 10, "0"},       // empty, low
      {game::update_health, 68, 26, 2, 17, 9, "26"},     // normal: 100 x 26 / 150
      {game::update_health, 68, 150, 3, 100, 8, "150"},  // full at the maximum
      {game::update_health, 68, 300, 3, 100, 8, "300"},  // above it
      {game::update_health, 68, -5, 1, 0, 10, "-5"},     // negative: no fill
      {game::update_armor, 70, 25, 5, 25, 10, "25"},
      {game::update_armor, 70, 60, 6, 60, 9, "60"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    drawn.clear();
    guest_write16(player + k.field, uint16_t(k.value));
    // Both flags are raised in every round. The check at the end of the round reads the one that
    // belongs to the routine called.
    flag(game::kHealthDirty, 1);
    flag(game::kArmorDirty, 1);
    call(k.routine);
    const bool health = k.routine == game::update_health;
    // Health draws its bar in rectangle 2 and its number in rectangle 3, armour in 7 and 8.
    const int bar = health ? 2 : 7, number = health ? 3 : 8;
    const uint32_t empty = health ? 0 : 4;
    auto scaled = of("scaled"), shapes = of("shape");
    ASSERT_EQ(scaled.size(), 1u);
    EXPECT_EQ(scaled[0].a, int32_t(empty));
    EXPECT_EQ(scaled[0].top, 10 * bar);
    // The empty shape covers the bar from the top down to the fill line and the full shape covers
    // the rest. For health 26 the bar runs from 20 to 120, so the empty part ends at 103 and the
    // full part starts there. The source rectangles are split at the same height, 83, so the two
    // pieces join without a shift.
    EXPECT_EQ(scaled[0].bottom, 10 * bar + 100 - k.fill);
    EXPECT_EQ(scaled[0].source, (std::vector<int16_t>{0, 0, int16_t(100 - k.fill), 100}));
    if (k.fill == 0) {
      EXPECT_TRUE(shapes.empty());
    } else {
      ASSERT_EQ(shapes.size(), 1u);
      EXPECT_EQ(shapes[0].a, int32_t(k.full_shape));
      EXPECT_EQ(shapes[0].top, 10 * bar + 100 - k.fill);
      EXPECT_EQ(shapes[0].bottom, 10 * bar + 100);
      EXPECT_EQ(shapes[0].source, (std::vector<int16_t>{int16_t(100 - k.fill), 0, 100, 100}));
    }
    auto fills = of("fill"), texts = of("text");
    // The number's rectangle is filled once with colour 16 before the text is checked, so an old,
    // longer number does not show through.
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].top, 10 * number);
    EXPECT_EQ(fills[0].a, 16);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, k.text);
    EXPECT_EQ(texts[0].top, 10 * number);
    EXPECT_EQ(texts[0].a, 3);
    EXPECT_EQ(texts[0].b, 4);
    EXPECT_EQ(texts[0].c, k.colour);
    EXPECT_EQ(flag(health ? game::kHealthDirty : game::kArmorDirty), 0);
  }
}

TEST_F(InterfacePanelTest, InventoryTextIsSingularUpToOneElsePluralWithTheCount) {
  constexpr int item = 5;
  // Offset 234 of the player record selects the item shown. Its definition has the singular name
  // at offset 0, the plural at 24 and the shape descriptor at 50.
  guest_write16(player + 234, item);
  const uint32_t def = items + 68 * item;
  const std::string singular = "clip", plural = "clips";
  for (size_t i = 0; i < singular.size(); ++i) guest_write8(def + uint32_t(i), uint8_t(singular[i]));
  for (size_t i = 0; i < plural.size(); ++i) guest_write8(def + 24 + uint32_t(i), uint8_t(plural[i]));
  guest_write32(def + 50, (3u << 10) | 7u);
  struct Case {
    int16_t count;
    const char* text;
  };
  // The count is printed only in the plural case: 2 gives "2 clips", while 1 and 0 both give the
  // bare singular.
  for (const Case& k : {Case{1, "clip"}, Case{2, "2 clips"}, Case{0, "clip"}}) {
    drawn.clear();
    guest_write16(player + 106 + 2 * item, uint16_t(k.count));
    flag(game::kInventoryDirty, 1);
    call(game::update_inventory_panel);
    auto texts = of("text"), scaled = of("scaled");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, k.text);
    EXPECT_EQ(texts[0].top, 10 + 100 - 20);  // the bottom 20 pixels of rectangle 1
    EXPECT_EQ(texts[0].bottom, 110);
    EXPECT_EQ(texts[0].b, 1);
    EXPECT_EQ(texts[0].c, 12);
    ASSERT_EQ(scaled.size(), 1u);
    // The descriptor stored in the definition ends in 7, but the one drawn ends in 9, the value
    // from the animation record. The upper bits, 3 shifted by 10, are kept, so 3079 becomes 3081.
    EXPECT_EQ(scaled[0].a, int32_t((3u << 10) | 9u));  // the first frame of the shape
    // Rectangle 1 runs from 10 to 110. The picture gets what the 20 pixels of text leave, so it
    // ends at 90, where the text begins.
    EXPECT_EQ(scaled[0].bottom, 90);
    EXPECT_EQ(flag(game::kInventoryDirty), 0);
  }
}

TEST_F(InterfacePanelTest, WeaponRowsTotalsAndBothColumns) {
  // Six weapons; 0 needs no ammunition, 1 is selected, 2 is held, 3 is not, 5 goes to the
  // second column; row 4 is not marked.
  guest_write16(game::number_of_weapon_definitions.address(), 6);
  // The half at offset 62 names the ammunition item, and -1 there means the weapon needs none.
  // Such weapons show "1/1" in the list.
  for (int w = 0; w < 6; ++w) {
    guest_write16(weapons + 96 * w, uint16_t(20 + w));  // the weapon's own item type
    guest_write16(weapons + 96 * w + 62, 0xFFFF);
  }
  // Weapon 1 has 8 at offset 60 and uses item 30, of which the player carries 2. With 3 rounds
  // loaded the total is 2 x 8 + 3 = 19. The 5 in the item's definition bears on the second number,
  // 48, which equals 5 x 8 plus another 8.
  guest_write16(weapons + 96 * 1 + 60, 8);
  guest_write16(weapons + 96 * 1 + 62, 30);
  guest_write16(items + 68 * 30 + 54, 5);
  guest_write16(player + 106 + 2 * 30, 2);
  // Item 22 is weapon 2's own item type, so a count of 1 here is what makes that weapon held and
  // gives its row colour 12 instead of 11.
  guest_write16(player + 106 + 2 * 22, 1);
  set_rect(6, 200, 0, 300, 118);  // rows 50 wide
  set_rect(4, 40, 0, 50, 30);
  stand_in(game::_get_font_line_height, [](GuestContext& c) { c.r[3] = 12; });
  record(game::get_player_desired_weapon, 1);
  Recorded& ammo = record(game::get_player_weapon_ammo_count, 3);
  // Weapon 4 exists but its row flag stays down, so its row must be missing from the texts and the
  // second column must still begin with row 5.
  for (int i = 0; i < 10; ++i) flag(game::kWeaponRowDirty + i, i != 4);
  flag(game::kWeaponListDirty, 1);
  call(game::update_weapon_panel);

  std::vector<Drawn> texts = of("text");
  // Rectangle 4: the selected total 2 x 8 + 3.
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[2].text, "19");
  EXPECT_EQ(texts[2].top, 40);
  EXPECT_EQ(texts[2].b, 3);
  EXPECT_EQ(texts[2].c, 14);
  // Weapon 1 is the only one with an ammunition item, so the loaded rounds are asked for once,
  // with that weapon's index in r4.
  ASSERT_EQ(ammo.calls.size(), 1u);
  EXPECT_EQ(ammo.calls[0].r[4], 1u);
  struct Row {
    const char* number;
    const char* totals;
    int32_t colour;
    int16_t top, left;
  };
  // Row 0 at (201, 9); down 16 each; row 5 at the top of the second column, 55 right.
  const Row rows[] = {{"0", "1/1", 11, 201, 9},   {"1", "19/48", 13, 217, 9}, {"2", "1/1", 12, 233, 9},
                      {"3", "1/1", 11, 249, 9},   {"5", "1/1", 11, 201, 64}};
  // Font 0 separates the row texts from the large total in font 3. Five marked rows with a number
  // and a total each make ten texts.
  std::vector<Drawn> list;
  for (const Drawn& d : texts)
    if (d.b == 0) list.push_back(d);
  ASSERT_EQ(list.size(), 10u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(rows[i].number);
    EXPECT_EQ(list[2 * i].text, rows[i].number);
    EXPECT_EQ(list[2 * i].top, rows[i].top);
    EXPECT_EQ(list[2 * i].bottom, rows[i].top + 16);
    EXPECT_EQ(list[2 * i].left, rows[i].left);
    EXPECT_EQ(list[2 * i].right, rows[i].left + 50);
    EXPECT_EQ(list[2 * i].a, 2);
    EXPECT_EQ(list[2 * i].c, rows[i].colour);
    EXPECT_EQ(list[2 * i + 1].text, rows[i].totals);
    EXPECT_EQ(list[2 * i + 1].left, rows[i].left + 10);
    EXPECT_EQ(list[2 * i + 1].c, rows[i].colour);
  }
  // Rows past the six weapons keep their flags.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(flag(game::kWeaponRowDirty + i), i >= 6) << i;
  EXPECT_EQ(flag(game::kWeaponListDirty), 0);
}

TEST_F(InterfacePanelTest, TheWeaponListKeepsToItsTenRowFlags) {
  // Twelve weapons against ten row flags. The row flags are bytes 6 to 15 and the access slots
  // follow at 16, so rows 10 and 18 would land on bytes 16 and 24, the second of them past the
  // flags.
  guest_write16(game::number_of_weapon_definitions.address(), 12);
  for (int w = 0; w < 12; ++w) guest_write16(weapons + 96 * w + 62, 0xFFFF);
  stand_in(game::_get_font_line_height, [](GuestContext& c) { c.r[3] = 12; });
  record(game::get_player_desired_weapon, uint32_t(-1));
  for (uint32_t i = 0; i < 24; ++i) flag(i, 0);
  call(game::mark_weapon_display_as_dirty, {10});
  call(game::mark_weapon_display_as_dirty, {18});
  for (uint32_t i = 6; i < 24; ++i) EXPECT_EQ(flag(i), 0) << i;
  EXPECT_EQ(flag(game::kWeaponListDirty), 1);
  // The argument -1 marks the whole list, which is why ten rows are drawn below.
  call(game::mark_weapon_display_as_dirty, {uint32_t(-1)});
  // These are raised so that a list running on to rows 10 and 11 would be caught clearing bytes 16
  // and 17.
  for (uint32_t i = 16; i < 24; ++i) flag(i, 1);  // the access slots
  call(game::update_weapon_panel);
  EXPECT_EQ(of("text").size(), 20u);  // ten rows of two texts
  for (uint32_t i = 16; i < 24; ++i) EXPECT_EQ(flag(i), 1) << i;
}

TEST_F(InterfacePanelTest, MarksSetTheirFlags) {
  struct Case {
    HostRoutine routine;
    uint32_t arg;
    bool networked;
    std::vector<uint32_t> set;
  };
  // The inventory mark works only for the player with this index: argument 2 sets flag 3, argument
  // 1 sets nothing.
  guest_write16(game::current_player_index.address(), 2);
  // The expected sets spell out the flag layout: 0 to 5 are the parts of the interface, a weapon's
  // row is 6 plus its index, and an access slot is 16 plus its index. Slots are marked only in a
  // network game.
  const Case cases[] = {
      {game::mark_access_display_as_dirty, 3, false, {0}},
      {game::mark_access_display_as_dirty, 3, true, {0, 19}},
      {game::mark_access_display_as_dirty, uint32_t(-1), true, {0, 16, 17, 18, 19, 20, 21, 22, 23}},
      {game::mark_armor_display_as_dirty, 0, false, {1}},
      {game::mark_health_display_as_dirty, 0, false, {2}},
      {game::mark_inventory_display_as_dirty, 2, false, {3}},
      {game::mark_inventory_display_as_dirty, 1, false, {}},
      {game::mark_weapon_display_as_dirty, 2, false, {4, 8}},
      {game::mark_weapon_picture_display_as_dirty, 0, false, {4, 5}},
  };
  for (const Case& k : cases) {
    for (uint32_t i = 0; i < 24; ++i) flag(i, 0);
    guest_write8(game::game_is_networked.address, k.networked);
    call(k.routine, {k.arg});
    std::vector<uint32_t> set;
    for (uint32_t i = 0; i < 24; ++i)
      if (flag(i)) set.push_back(i);
    EXPECT_EQ(set, k.set) << &k - cases;
  }
  call(game::initialize_game_window);
  for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(flag(i), 1);
}

TEST_F(InterfacePanelTest, UpdateEverythingDrawsTheMarkedPartsOrAllWhenForced) {
  std::vector<std::string> order;
  for (auto [routine, name] : std::initializer_list<std::pair<HostRoutine, const char*>>{
           {game::update_health, "health"},
           {game::update_armor, "armor"},
           {game::update_weapon_panel, "weapons"},
           {game::update_weapon_picture, "picture"},
           {game::update_inventory_panel, "inventory"},
           {game::update_access, "access"},
           {game::draw_player_name, "name"}})
    stand_in(routine, [&order, part = name](GuestContext&) { order.push_back(part); });
  for (uint32_t i = 0; i < 24; ++i) flag(i, 0);
  flag(game::kAccessDirty, 1);
  flag(game::kHealthDirty, 1);
  flag(game::kWeaponPictureDirty, 1);
  call(game::update_everything, {5});
  // The parts are drawn in a fixed order, not the order of marking or of the flag numbers: access
  // was marked first and comes last. The name is missing because no flag was raised for it and the
  // call was not forced.
  EXPECT_EQ(order, (std::vector<std::string>{"health", "picture", "access"}));
  order.clear();
  for (uint32_t i = 0; i < 24; ++i) flag(i, 0);
  call(game::update_everything, {0xFFFF});
  EXPECT_EQ(order, (std::vector<std::string>{"health", "armor", "weapons", "picture", "inventory", "access", "name"}));
  for (uint32_t i = 4; i < 24; ++i) EXPECT_EQ(flag(i), i == 5 ? 0 : 1) << i;
}

TEST_F(InterfacePanelTest, AccessGridShowsTheLevelsHeldInTheHeldColour) {
  set_rect(9, 300, 100, 400, 260);  // cells (160 - 20) / 8 = 17 wide
  // The index in r5 chooses the title. Seven bytes are copied: six letters and the terminator.
  stand_in(game::getcstr, [](GuestContext& c) {
    const char* title = c.r[5] == 0 ? "ACCESS" : "LEVELS";
    for (int i = 0; i < 7; ++i) guest_write8(c.r[3] + i, uint8_t(title[i]));
  });
  stand_in(game::player_has_access_level, [](GuestContext& c) { c.r[3] = c.r[4] == 1 || c.r[4] == 10; });
  flag(game::kAccessDirty, 1);
  call(game::update_access);
  auto texts = of("text");
  // Two titles and 32 levels. Level 1 is therefore text 2, which is the reason for the 1 + level
  // index below.
  ASSERT_EQ(texts.size(), 34u);
  EXPECT_EQ(texts[0].text, "ACCESS");
  EXPECT_EQ(texts[0].top, 302);
  EXPECT_EQ(texts[0].left, 102);
  EXPECT_EQ(texts[0].right, 258);
  EXPECT_EQ(texts[1].text, "LEVELS");
  EXPECT_EQ(texts[1].top, 312);
  for (int level = 1; level <= 32; ++level) {
    const Drawn& d = texts[1 + level];
    EXPECT_EQ(d.text, std::to_string(level));
    EXPECT_EQ(d.c, level == 1 || level == 10 ? 12 : 11) << level;
    EXPECT_EQ(d.b, 6);
  }
  // Level 10: second row, second column.
  EXPECT_EQ(texts[11].top, 327 + 2 + 17);
  // Eight cells make a row, so level 10 has index 9, which is row 1 and column 1. Cells are 17
  // wide with a gap of 2, a step of 19: the left edge is 102 + 19 = 121 and the right edge 138.
  EXPECT_EQ(texts[11].left, 102 + 19);
  EXPECT_EQ(texts[11].right, 102 + 19 + 17);
  EXPECT_EQ(flag(game::kAccessDirty), 0);
}

TEST_F(InterfacePanelTest, RankingsInTheNetworkGame) {
  guest_write8(game::game_is_networked.address, 1);
  uint32_t world = new_global(604, 4);
  guest_write32(set_toc_slot(31136, 4), world);
  guest_write16(world + 24, 2);
  set_rect(9, 300, 100, 400, 260);
  // Each player gets a colour at offset 4 and a one-letter name at offset 8. The colours differ, 3
  // and 4, so each line shows whose record it used.
  for (int p = 0; p < 2; ++p) {
    guest_write16(player + 436 * p + 4, uint16_t(3 + p));
    guest_write8(player + 436 * p + 8, uint8_t('A' + p));
  }
  // Ranking entries are six bytes, a half for the player's index and a word for the score. Player
  // 1 leads with 7, so "B" must be drawn above "A".
  stand_in(game::calculate_player_rankings, [](GuestContext& c) {
    guest_write16(c.r[3], 1);
    guest_write32(c.r[3] + 2, 7);
    guest_write16(c.r[3] + 6, 0);
    guest_write32(c.r[3] + 8, 4);
  });
  stand_in(game::calculate_ranking_text, [](GuestContext& c) {
    guest_write8(c.r[3], uint8_t('0' + c.r[4]));
    guest_write8(c.r[3] + 1, 0);
  });
  stand_in(game::_text_width, [](GuestContext& c) { c.r[3] = 20; });
  for (uint32_t i = 16; i < 24; ++i) flag(i, 1);
  call(game::update_access);
  auto texts = of("text");
  ASSERT_EQ(texts.size(), 4u);
  const std::vector<std::pair<std::string, int>> expect = {{"B", 4}, {"7", 4}, {"A", 3}, {"4", 3}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(texts[i].text, expect[i].first);
    EXPECT_EQ(texts[i].c, expect[i].second);
    EXPECT_EQ(texts[i].a, 2);
    EXPECT_EQ(texts[i].top, 300 + 13 * int(i / 2));
    EXPECT_EQ(texts[i].bottom, 310 + 13 * int(i / 2));
    // Odd texts are scores and even ones names. The score is 20 wide and keeps 2 from the right
    // edge, so it starts at 260 - 22 = 238, exactly where the name's rectangle ends.
    EXPECT_EQ(i % 2 ? texts[i].left : texts[i].right, 260 - 22);
  }
  // Two players use two slots, so flags 16 and 17 are cleared and the other six stay raised.
  for (uint32_t i = 16; i < 24; ++i) EXPECT_EQ(flag(i), i >= 18) << i;
  EXPECT_EQ(int16_t(guest_read16(player + 238)), 150);
}

TEST_F(InterfacePanelTest, NumberToString) {
  uint32_t buffer = new_global(16, 4);
  struct Case {
    int16_t value;
    const char* text;
  };
  // The inner zeros of 1005 must not be dropped, and 0 must still give one digit. 32767 is the
  // largest 16-bit value, and -7 is sign-extended before it is passed.
  for (const Case& k : {Case{1005, "1005"}, Case{0, "0"}, Case{32767, "32767"}, Case{-7, "-7"}}) {
    // The result is the length without the terminator, with a minus sign counted: -7 gives 2.
    EXPECT_EQ(call(game::number_to_string, {buffer, uint32_t(int32_t(k.value))}), std::string(k.text).size());
    EXPECT_EQ(cstring(buffer), k.text);
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
