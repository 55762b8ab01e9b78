// Control panels: the level's start, panels following their light or platform, toggling by
// class, tag switches and their items, one-use panels, and finding a panel on a line.
#include "platforms_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::side_data;
using game::store;
namespace mb = map_builder;

namespace {

// Panel types of the table the tests install.
constexpr int16_t kLightSwitch = 0, kPlatformSwitch = 1, kTagSwitch = 2, kItemTagSwitch = 3, kElevatorPanel = 4;
constexpr int16_t kItem = 9;
constexpr int16_t kCollection = 5, kOffShape = 1, kOnShape = 2;
// The collection sits above the low ten bits and the shape within them, so kOff is 5 * 1024 + 1 =
// 5121 and kOn is 5122. One comparison of a side's texture tells which shape it shows.
constexpr uint32_t kOff = (kCollection << 10) | kOffShape, kOn = (kCollection << 10) | kOnShape;

struct PanelTest : PlatformTest {
  void SetUp() override {
    PlatformTest::SetUp();
    // Indexed by panel type: types 2 and 3 share class 4 and differ in the item they need.
    // assume_correct_switch_position is given the class, not the type, so a platform switch is
    // type 1 here but class 3 in that call.
    const int16_t classes[] = {0, 3, 4, 4, 1};
    for (int16_t t = 0; t < 5; ++t) {
      pw::ControlPanel p;
      p.panel_class = classes[t];
      p.collection = kCollection;
      p.off_shape = kOffShape;
      p.on_shape = kOnShape;
      // Each sound number tells its type and event: 111 is type 1 turning off, 130 is type 3
      // turning on. The expected sounds in the tests rely on this spacing.
      p.activating_sound = int16_t(100 + 10 * t);
      p.deactivating_sound = int16_t(101 + 10 * t);
      p.unusable_sound = int16_t(102 + 10 * t);
      p.pitch = 0x12345;
      p.item_type = t == kItemTagSwitch ? kItem : -1;
      set_panel_definition(t, p);
    }
    // Three rooms in a row; the middle one is a platform's. Every outer wall has a side.
    std::vector<mb::PolygonDef> defs = mb::grid(3, 1024);
    defs.resize(3);
    defs[1].type = 5;
    map = mb::build(defs);
    load_map(map);
    ASSERT_GE(map.sides.size(), 6u);
  }
  // In these flags bit 0x0001 means the switch is on, 0x0002 that the side is a panel, and 0x0004
  // that it can be used once.
  uint16_t side_flags(int s) const { return load<uint16_t>(side(s) + 2); }
  uint32_t texture(int s) const { return load<uint32_t>(side(s) + 8); }
  // (side, sound) of each _play_side_sound call.
  std::vector<std::pair<int16_t, int16_t>> side_sounds() const {
    std::vector<std::pair<int16_t, int16_t>> out;
    // Arguments start at r3, so r3 holds the side and r4 the sound. The pitch follows in r5 and is
    // checked apart from these pairs.
    for (const GuestContext& c : side_sound->calls) out.push_back({int16_t(c.r[3]), int16_t(c.r[4])});
    return out;
  }
  int32_t light_on() {
    pw::Light l;
    l.flags = 1;
    for (auto& f : l.states) f.period = 30;
    return make_light(l);
  }
  // Puts the platform on polygon 1 and returns its index, which callers assert is 0. Tag switches
  // reach it through tag 8. Flag 0x1 makes it start on; adding 0x10000 makes it refuse to be
  // switched off.
  int32_t platform_in_middle(uint32_t flags) {
    pw::MapPlatform d;
    d.static_flags = 0x40 | flags;
    d.top_level = 512;
    d.tag = 8;
    return make_platform(d, 1);
  }
  mb::Map map;
};

TEST_F(PanelTest, LevelStartShowsWhatEachPanelShows) {
  int32_t on = light_on();
  pw::Light dark;
  for (auto& f : dark.states) f.period = 30;
  int32_t off = make_light(dark);
  ASSERT_EQ(platform_in_middle(0x1), 0);
  make_panel(0, kLightSwitch, int16_t(on));
  make_panel(1, kLightSwitch, int16_t(off), 0x0001);
  // A platform switch names the polygon, here 1, and not the platform's index, which is 0.
  make_panel(2, kPlatformSwitch, 1);
  make_panel(3, kTagSwitch, 4, 0x0001);
  make_panel(4, kElevatorPanel, 0, 0x0001);
  make_panel(5, 8, 0, 0x0001);  // no such definition: no panel
  uint32_t untouched = texture(5);
  // Sets the on bit without the panel bit, so any change to this side would show that the level
  // start touches sides that aren't panels.
  store<uint16_t>(side(6) + 2, 0x0001);  // not a panel
  call(game::initialize_control_panels_for_level);
  EXPECT_EQ(side_flags(0), 0x0003);
  EXPECT_EQ(texture(0), kOn);
  EXPECT_EQ(side_flags(1), 0x0002);
  EXPECT_EQ(texture(1), kOff);
  EXPECT_EQ(side_flags(2), 0x0003) << "the platform is on";
  EXPECT_EQ(side_flags(3), 0x0003) << "a tag switch keeps its own";
  EXPECT_EQ(texture(3), kOn);
  EXPECT_EQ(side_flags(4), 0x0002) << "no on-off state";
  EXPECT_EQ(texture(4), kOff);
  EXPECT_EQ(side_flags(5), 0x0003);
  EXPECT_EQ(texture(5), untouched);
  EXPECT_EQ(side_flags(6), 0x0001);
  EXPECT_TRUE(side_sound->calls.empty());
}

TEST_F(PanelTest, TextureTakesTheShapeAsASignedValue) {
  pw::ControlPanel p;
  p.collection = 3;
  p.off_shape = -1;
  p.on_shape = 0x7F;
  set_panel_definition(6, p);
  make_panel(0, 6, 0);
  call(game::set_control_panel_texture, {side(0)});
  // The -1 is sign-extended before it is combined with the collection, which sets every bit. Read
  // as an unsigned 16-bit value it would give 0x0000FFFF instead.
  EXPECT_EQ(texture(0), 0xFFFFFFFFu);
  make_panel(0, 6, 0, 0x0001);
  call(game::set_control_panel_texture, {side(0)});
  EXPECT_EQ(texture(0), (3u << 10) | 0x7F);
}

TEST_F(PanelTest, PanelsFollowTheirLightOrPlatform) {
  make_panel(0, kLightSwitch, 0);
  make_panel(1, kLightSwitch, 1);
  make_panel(2, kLightSwitch, 0, 0x0001);  // already on: turned all the same, and heard
  make_panel(3, kPlatformSwitch, 0);
  // The arguments are class, index and new state. Side 1 has the right class but light 1, and side
  // 3 the right index but another class, so both must stay as they are.
  call(game::assume_correct_switch_position, {0, 0, 1});
  EXPECT_EQ(side_sounds(), (std::vector<std::pair<int16_t, int16_t>>{{0, 100}, {2, 100}}));
  EXPECT_EQ(side_sound->calls[0].r[5], 0x12345u);
  EXPECT_EQ(side_flags(0), 0x0003);
  EXPECT_EQ(texture(0), kOn);
  EXPECT_EQ(side_flags(1), 0x0002);
  EXPECT_EQ(side_flags(3), 0x0002) << "another class";
  side_sound->calls.clear();
  call(game::assume_correct_switch_position, {3, 0, 0});
  // Side 3 was already off, yet it still sounds: the call doesn't compare the old state with the
  // new one. 111 is 101 + 10 * 1.
  EXPECT_EQ(side_sounds(), (std::vector<std::pair<int16_t, int16_t>>{{3, 111}}));
  EXPECT_EQ(texture(3), kOff);
}

TEST_F(PanelTest, LightSwitches) {
  int32_t l = light_on();
  make_panel(0, kLightSwitch, int16_t(l), 0x0001);
  make_panel(1, kLightSwitch, int16_t(l), 0x0001);
  // The arguments are the player and the side. Switching the light off also updates the other
  // switch tied to it, which is why side 1 changes without being used.
  call(game::change_panel_state, {0, 0});
  EXPECT_EQ(call(game::get_light_status, {uint32_t(l)}), 0u);
  EXPECT_EQ(side_flags(0), 0x0002);
  EXPECT_EQ(side_flags(1), 0x0002);
  EXPECT_EQ(texture(1), kOff);
  // Each switch of the light is heard as it turns; the one used, again for its use.
  EXPECT_EQ(side_sounds(), (std::vector<std::pair<int16_t, int16_t>>{{0, 101}, {1, 101}, {0, 101}}));
  // A switch out of step with its light: the light refuses, nothing is heard or turned.
  side_sound->calls.clear();
  // The switch now says on while its light is off. Using it asks for the opposite of the switch's
  // own bit, off, which the light already is.
  store<uint16_t>(side(0) + 2, 0x0003);
  call(game::change_panel_state, {0, 0});
  EXPECT_TRUE(side_sound->calls.empty());
  EXPECT_EQ(side_flags(0), 0x0003);
}

TEST_F(PanelTest, PlatformSwitches) {
  record(game::player_has_access_level, 1);
  for (uint32_t fixed : {0u, 0x10000u}) {
    // Emptying the platform list lets the next platform take index 0 again, which the assertion
    // below and dynamic(0) depend on.
    game::world().set(game::world_state_data::platform_count, 0);
    ASSERT_EQ(platform_in_middle(0x1 | fixed), 0);
    make_panel(0, kPlatformSwitch, 1, 0x0001);
    side_sound->calls.clear();
    call(game::change_panel_state, {0, 0});
    if (fixed) {
      EXPECT_TRUE(side_sound->calls.empty()) << "the platform refuses";
      EXPECT_EQ(side_flags(0), 0x0003);
      EXPECT_EQ(dynamic(0) & 1, 1);
    } else {
      EXPECT_EQ(dynamic(0) & 1, 0);
      EXPECT_EQ(side_flags(0), 0x0002);
      // The sound comes twice for one switch: once as the panel follows its platform, and once
      // more for the use itself.
      EXPECT_EQ(side_sounds(), (std::vector<std::pair<int16_t, int16_t>>{{0, 111}, {0, 111}}));
    }
  }
}

TEST_F(PanelTest, TagSwitches) {
  struct Case {
    int16_t type;
    int16_t tag;
    uint16_t on;         // the switch's status before
    uint32_t has_item;   // try_and_subtract_player_item's answer
    bool toggles;
  };
  const Case cases[] = {
      {kTagSwitch, 8, 0, 0, true},       // the platform of tag 8 starts
      {kTagSwitch, 0, 0, 0, true},       // tag 0 toggles with nothing to work
      {kTagSwitch, 0, 1, 0, true},
      {kTagSwitch, 77, 0, 0, false},     // a tag that matches nothing
      {kItemTagSwitch, 8, 0, 1, true},   // takes its item
      {kItemTagSwitch, 8, 0, 0, false},  // no item: nothing at all
      {kItemTagSwitch, 8, 1, 1, false},  // on: never turned off by hand
  };
  for (const Case& c : cases) {
    game::world().set(game::world_state_data::platform_count, 0);
    ASSERT_EQ(platform_in_middle(0), 0);
    Recorded& item = record(game::try_and_subtract_player_item, c.has_item);
    // Answering 0 means no light reacts to the tag, so whether a tag switch with a nonzero tag
    // toggles rests on the platform alone.
    Recorded& lights = record(game::set_tagged_light_statuses, 0);
    make_panel(2, c.type, c.tag, c.on);
    // Gives the side the texture that matches its starting state. Without this, the texture check
    // below would have nothing valid to compare in the cases where the switch doesn't toggle.
    call(game::set_control_panel_texture, {side(2)});
    side_sound->calls.clear();
    call(game::change_panel_state, {3, 2});
    bool now_on = side_flags(2) & 1;
    EXPECT_EQ(now_on, c.toggles ? !c.on : c.on != 0) << c.type << " " << c.tag << " " << c.on;
    EXPECT_EQ(texture(2), now_on ? kOn : kOff);
    if (c.toggles) {
      // The sound follows the state before the use: an item switch turning on gives 130, a plain
      // tag switch turning off 121. It is heard once, unlike light and platform switches, which
      // also sound as they follow their target.
      int16_t sound = int16_t(100 + 10 * c.type + (c.on ? 1 : 0));
      EXPECT_EQ(side_sounds(), (std::vector<std::pair<int16_t, int16_t>>{{2, sound}}));
    } else {
      EXPECT_TRUE(side_sound->calls.empty()) << c.type << " " << c.tag << " " << c.on;
    }
    // The item is asked for just when an item switch is off. The lights are reached after the item
    // has been taken, so a player without it causes no call to them.
    if (c.type == kItemTagSwitch && !c.on) {
      ASSERT_EQ(item.calls.size(), 1u);
      EXPECT_EQ(item.calls[0].r[3], 3u);
      EXPECT_EQ(item.calls[0].r[4], uint32_t(kItem));
      EXPECT_EQ(lights.calls.size(), c.has_item ? 1u : 0u);
    } else {
      EXPECT_TRUE(item.calls.empty());
    }
    if (c.tag == 8) {
      EXPECT_EQ(dynamic(0) & 1, c.toggles ? 1 : 0);
    }
  }
}

TEST_F(PanelTest, ToggleAbilityAndOneUsePanels) {
  struct Case {
    int16_t type;
    uint16_t flags;
    bool by_player;
    uint32_t usable;
    uint16_t flags_after;
  };
  const Case cases[] = {
      {kLightSwitch, 0x0002, true, 1, 0x0002},
      {kLightSwitch, 0x0002, false, 1, 0x0002},
      {kItemTagSwitch, 0x0002, true, 1, 0x0002},
      {kItemTagSwitch, 0x0002, false, 0, 0x0002},
      {kLightSwitch, 0x0006, true, 1, 0x0004},      // one use: no panel from now on
      {kItemTagSwitch, 0x0006, false, 0, 0x0006},  // not usable: still a panel
      {12, 0x0002, true, 0, 0x0002},               // no such definition
      {-1, 0x0002, true, 0, 0x0002},
  };
  for (const Case& c : cases) {
    make_panel(0, c.type, 0);
    // Overwrites the flags that make_panel set, so that each case starts from exactly the listed
    // bits, including the one-use bit.
    store<uint16_t>(side(0) + 2, c.flags);
    // This query can change the side: a usable one-use panel loses its panel bit, taking 0x0006 to
    // 0x0004. Calling it a second time to recheck the answer would therefore test a different
    // state.
    EXPECT_EQ(call(game::switch_can_be_toggled, {0, c.by_player ? 1u : 0u}), c.usable) << c.type << " " << c.flags;
    EXPECT_EQ(side_flags(0), c.flags_after) << c.type << " " << c.flags;
  }
}

TEST_F(PanelTest, PanelsWithoutADefinitionAreNoPanels) {
  int32_t l = light_on();
  make_panel(0, 8, int16_t(l), 0x0001);
  make_panel(1, -3, int16_t(l), 0x0001);
  uint32_t t0 = texture(0);
  // A copy of the whole light array shows that no light changed. Both panels name a real, lit
  // light, so treating an unknown type as a light switch would alter these bytes.
  std::vector<uint8_t> lights_before = bytes(light_array, game::kLightArraySize);
  for (int s : {0, 1}) {
    call(game::change_panel_state, {0, uint32_t(s)});
    call(game::play_control_panel_sound, {uint32_t(s), 0});
    call(game::set_control_panel_texture, {side(s)});
  }
  // Class 0 and this light's index would turn off a real light switch. Both sides keep their on
  // bit because a type without a definition has no class to match.
  call(game::assume_correct_switch_position, {0, uint32_t(l), 0});
  call(game::initialize_control_panels_for_level);
  EXPECT_EQ(bytes(light_array, game::kLightArraySize), lights_before);
  EXPECT_TRUE(side_sound->calls.empty());
  EXPECT_EQ(side_flags(0), 0x0003);
  EXPECT_EQ(texture(0), t0);
  const mb::Line& line0 = map.lines[size_t(map.sides[0].line)];
  uint32_t out = new_global(2, 2);
  // 99 is a marker: it must survive, since the output is written just when a panel is found.
  store<int16_t>(out, 99);
  EXPECT_EQ(call(game::line_side_has_control_panel, {uint32_t(map.sides[0].line), uint32_t(line0.clockwise_owner), out}), 0u);
  EXPECT_EQ(load<int16_t>(out), 99);
}

TEST_F(PanelTest, FindingThePanelOnALineFacingAPolygon) {
  // The line between rooms 0 and 1 gets a side on each face.
  int16_t l = -1;
  for (size_t i = 0; i < map.lines.size(); ++i)
    if (map.lines[i].counterclockwise_owner != -1) l = int16_t(i);
  ASSERT_NE(l, -1);
  const mb::Line& line = map.lines[size_t(l)];
  // Offset 12 holds the side facing the clockwise owner and offset 14 the one facing the
  // counterclockwise owner. Giving them sides 4 and 5 lets the result show which face was chosen.
  store<int16_t>(this->line(l) + 12, 4);
  store<int16_t>(this->line(l) + 14, 5);
  make_panel(4, kLightSwitch, 0);
  // Side 5 exists but has no panel bit, so asking from the counterclockwise polygon must fail even
  // though the opposite face has a panel.
  store<uint16_t>(side(5) + 2, 0);
  uint32_t out = new_global(2, 2);
  store<int16_t>(out, 99);
  EXPECT_EQ(call(game::line_side_has_control_panel, {uint32_t(l), uint32_t(line.clockwise_owner), out}), 1u);
  EXPECT_EQ(load<int16_t>(out), 4);
  store<int16_t>(out, 99);
  EXPECT_EQ(call(game::line_side_has_control_panel, {uint32_t(l), uint32_t(line.counterclockwise_owner), out}), 0u);
  EXPECT_EQ(load<int16_t>(out), 99);
  // With -1 there is no side on this face at all, and the answer must again be 0 with the output
  // left alone.
  store<int16_t>(this->line(l) + 14, -1);
  EXPECT_EQ(call(game::line_side_has_control_panel, {uint32_t(l), uint32_t(line.counterclockwise_owner), out}), 0u);
  EXPECT_EQ(load<int16_t>(out), 99);
}

}  // namespace

}  // namespace VH_TEST_UNIT
