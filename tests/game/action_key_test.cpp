// The action key: what the walk along the player's line of sight finds (platform doors, the
// kinds of panel, movie and message walls, doors behind), the reach with heights counting
// double, and what operating each kind of target does.
#include <cstring>
#include <string>
#include <vector>

#include "game/actors/monsters.h"
#include "game/actors/players.h"
#include "game/world/action_key.h"
#include "platforms_fixture.h"
#include "support/guest.h"

namespace VH_TEST_UNIT {

using game::load;
using game::store;
namespace mb = map_builder;

namespace {

constexpr int16_t kHeight = 200;  // every monster's height: its centre is 100 above its feet
constexpr uint32_t kBitmap = 0x5000;

struct ActionKeyTest : PlatformTest {
  void SetUp() override {
    PlatformTest::SetUp();
    build_trig_tables();
    guest_write32(set_toc_slot(31140, 4), new_global(2 * 436));
    game::world().set(game::world_state_data::player_count, 2);
    guest_write32(set_toc_slot(30996, 4), new_global(2 * 64));
    store<int16_t>(set_toc_slot(30944, 2), 0);  // player 0's view is shown
    for (int16_t p = 0; p < 2; ++p) {
      player(p).set(game::player_data::monster_index, p);
      player(p).set(game::player_data::object_index, p);
      game::get_monster(p).set(game::monster_data::object, p);
    }
    stand_in(game::get_monster_dimensions, [](GuestContext& c) {
      store<int16_t>(c.r[4], 20);
      store<int16_t>(c.r[5], kHeight);
    });
    legal = &record(game::platform_is_legal_player_target, 1);
    door = &record(game::try_to_open_door, 0);
    touch = &record(game::player_touch_platform_state);
    panel = &record(game::change_panel_state);
    button = &record(game::HitElevatorButton);
    completion = &record(game::calculate_level_completion_state, 1);
    access = &record(game::player_has_access_level, 0);
    teleport = &record(game::TeleportPlayer);
    sound = &record(game::_play_sound);
    bitmap = &record(game::get_bitmap_definition, kBitmap);
    movie = &record(game::setup_texture_movie);
    stand_in(game::getcstr, [](GuestContext& c) {
      EXPECT_EQ(c.r[4], 144u);
      static const char* const texts[] = {"Message zero", "Message one", "Access level "};
      const char* text = texts[c.r[5] < 3 ? c.r[5] : 0];
      std::memcpy(guest_ptr(c.r[3]), text, std::strlen(text) + 1);
    });
    stand_in(game::set_message, [this](GuestContext& c) {
      EXPECT_EQ(c.r[4], 120u);
      messages.emplace_back(reinterpret_cast<const char*>(guest_ptr(c.r[3])));
    });
    set_jump_table(24780, {0x010237C8, 0x010237DC, 0x010237EC, 0x01023800, 0x01023948, 0x010239B4, 0x01023A0C});
    store<int16_t>(physics_info + 68, 33);  // a refused level exit
    store<int16_t>(physics_info + 70, 34);  // a message wall
  }

  static mb::PolygonDef rect(int16_t x0, int16_t x1, int16_t floor = 0, int16_t type = 0, int16_t permutation = 0) {
    mb::PolygonDef d;
    d.vertices = {{x0, 0}, {x1, 0}, {x1, 1024}, {x0, 1024}};
    d.floor = floor;
    d.type = type;
    d.permutation = permutation;
    return d;
  }
  void level(const std::vector<mb::PolygonDef>& defs) {
    map = mb::build(defs);
    load_map(map);
  }
  // The line of polygon p whose two ends lie at x.
  int16_t line_at(int p, int16_t x) const {
    for (int16_t l : map.polygons[size_t(p)].lines) {
      const mb::Line& line = map.lines[size_t(l)];
      if (map.endpoints[size_t(line.endpoint0)].x == x && map.endpoints[size_t(line.endpoint1)].x == x) return l;
    }
    ADD_FAILURE() << "no line at " << x;
    return -1;
  }
  // The side of a line that faces polygon p.
  int16_t side_facing(int16_t l, int p) const {
    const mb::Line& line = map.lines[size_t(l)];
    return line.clockwise_owner == p ? line.clockwise_side : line.counterclockwise_side;
  }
  game::Ref<game::player_data> player(int p) const { return game::get_player(p); }
  // Player p stands at (x, 512) in polygon `polygon` facing `facing`; its centre is at height
  // `centre`.
  void stand(int p, int16_t x, int16_t polygon, int16_t facing = 0, int16_t centre = 512) {
    player(p).set(game::player_data::x, x);
    player(p).set(game::player_data::y, 512);
    player(p).set(game::player_data::z, int16_t(centre - kHeight / 2));
    player(p).set(game::player_data::camera_polygon, polygon);
    player(p).set(game::player_data::facing, facing);
    object(p).set(game::map_object::x, x);
    object(p).set(game::map_object::y, 512);
    object(p).set(game::map_object::z, int16_t(centre - kHeight / 2));
  }
  void set_line_flags(int16_t l, uint16_t flags) {
    game::get_line(l).set(game::line_data::flags, uint16_t(game::get_line(l).get(game::line_data::flags) | flags));
  }
  // find_action_key_target for player 0: {target, type} (type 77 when none was written).
  std::pair<int32_t, int16_t> find(int16_t range = 1024) {
    uint32_t type = new_global(2);
    store<int16_t>(type, 77);
    int32_t target = int32_t(call(game::find_action_key_target, {0, uint32_t(range), type}));
    return {target, load<int16_t>(type)};
  }
  void press(int p = 0) { call(game::update_action_key, {uint32_t(p), 1}); }

  mb::Map map;
  std::vector<std::string> messages;
  Recorded *legal = nullptr, *door = nullptr, *touch = nullptr, *panel = nullptr, *button = nullptr;
  Recorded *completion = nullptr, *access = nullptr, *teleport = nullptr, *sound = nullptr;
  Recorded *bitmap = nullptr, *movie = nullptr;
};

TEST_F(ActionKeyTest, APlatformDoorCountsOnlyWithinReachOfItsLinesMidpoint) {
  // The ray is long enough to cross the door's line in both cases; the reach is not.
  const struct {
    int16_t wall_x;
    int32_t target;
    int16_t type;
  } cases[] = {{1000, 3, 0}, {1200, -1, 77}};
  for (const auto& c : cases) {
    level({rect(0, c.wall_x), rect(c.wall_x, int16_t(c.wall_x + 600), 0, 5, 3)});
    stand(0, 100, 0);
    legal->calls.clear();
    EXPECT_EQ(find(2048), std::make_pair(c.target, c.type)) << c.wall_x;
    if (c.target != -1) {
      ASSERT_EQ(legal->calls.size(), 1u);
      EXPECT_EQ(legal->calls[0].r[3], 3u) << "the platform's index";
    }
  }
  // A platform the key may not act on is passed over.
  level({rect(0, 1000), rect(1000, 1600, 0, 5, 3)});
  stand(0, 100, 0);
  legal->result = 0;
  EXPECT_EQ(find(2048).first, -1);
}

TEST_F(ActionKeyTest, APanelIsFoundByItsTypeAndUsedUpByTheFind) {
  const struct {
    int16_t panel_type, type;
  } cases[] = {{0, 1}, {1, 2}, {2, 3}, {5, 1}};
  for (const auto& c : cases) {
    // The far wall of the player's polygon is a step up to the next one.
    level({rect(0, 800), rect(800, 1600, 128)});
    stand(0, 100, 0);
    int16_t side = side_facing(line_at(0, 800), 0);
    ASSERT_NE(side, -1);
    make_panel(side, c.panel_type, 0, 0x0004);  // a one-use panel
    EXPECT_EQ(find(), std::make_pair(int32_t(side), c.type)) << c.panel_type;
    EXPECT_EQ(load<uint16_t>(this->side(side) + 2), 0x0004)
        << "switch_can_be_toggled was asked on behalf of a player: the one-use panel is spent";
  }
}

TEST_F(ActionKeyTest, APanelOnAWallWithNothingBeyondIsFound) {
  level({rect(0, 800)});
  stand(0, 100, 0);
  int16_t side = side_facing(line_at(0, 800), 0);
  make_panel(side, 0, 0);
  EXPECT_EQ(find(), std::make_pair(int32_t(side), int16_t(1)));
}

TEST_F(ActionKeyTest, AMessageWallGivesWayToWhatLiesBeyondIt) {
  const struct {
    uint16_t message_flag;
    bool panel_beyond;
    int16_t type;
  } cases[] = {{0x0020, true, 1}, {0x0020, false, 5}, {0x0010, false, 6}};
  for (const auto& c : cases) {
    level({rect(0, 400), rect(400, 800), rect(800, 1200, 128)});
    stand(0, 100, 0);
    int16_t message = line_at(0, 400);
    set_line_flags(message, c.message_flag);
    int16_t side = side_facing(line_at(1, 800), 1);
    if (c.panel_beyond) make_panel(side, 0, 0);
    EXPECT_EQ(find(), std::make_pair(c.panel_beyond ? int32_t(side) : int32_t(message), c.type));
  }
}

TEST_F(ActionKeyTest, AMovieWallEndsTheWalk) {
  level({rect(0, 400), rect(400, 800), rect(800, 1200, 128)});
  stand(0, 100, 0);
  int16_t wall = line_at(0, 400);
  game::get_line(wall).set(game::line_data::texture_movie, 2);
  make_panel(side_facing(line_at(1, 800), 1), 0, 0);
  EXPECT_EQ(find(), std::make_pair(int32_t(wall), int16_t(4)));
}

TEST_F(ActionKeyTest, ADoorBehindIsFoundWhenNothingLiesAhead) {
  // Ahead the ray ends inside the player's polygon; 500 behind lies a platform door.
  level({rect(-1000, -400, 0, 5, 2), rect(-400, 1600)});
  stand(0, 100, 1, 0);
  press();
  ASSERT_EQ(door->calls.size(), 1u);
  EXPECT_EQ(door->calls[0].r[3], 0u);
  EXPECT_EQ(door->calls[0].r[4], 0u) << "the player's object";
  EXPECT_EQ(door->calls[0].r[5], 256u) << "a scenery door's reach";
  ASSERT_EQ(touch->calls.size(), 1u);
  EXPECT_EQ(touch->calls[0].r[3], 0u);
  EXPECT_EQ(touch->calls[0].r[4], 2u);

  // A scenery door that opens takes the key; an untriggered key does nothing.
  door->result = 1;
  press();
  call(game::update_action_key, {0, 0});
  EXPECT_EQ(door->calls.size(), 2u);
  EXPECT_EQ(touch->calls.size(), 1u);
}

TEST_F(ActionKeyTest, PanelsAndElevatorPanelsAreOperated) {
  level({rect(0, 800), rect(800, 1600, 128)});
  stand(0, 100, 0);
  int16_t side = side_facing(line_at(0, 800), 0);
  make_panel(side, 0, 0);
  press();
  ASSERT_EQ(panel->calls.size(), 1u);
  EXPECT_EQ(panel->calls[0].r[4], uint32_t(side));
  make_panel(side, 1, 0);
  press();
  ASSERT_EQ(button->calls.size(), 1u);
  EXPECT_EQ(button->calls[0].r[4], 0u) << "the camera's polygon";
}

TEST_F(ActionKeyTest, ALevelExitOnceTheLevelIsComplete) {
  const struct {
    const char* what;
    uint32_t complete;
    int16_t polygon_type, access_level;
    uint32_t has_access;
    int p;
    bool leaves;
    const char* message;  // nullptr: none
  } cases[] = {
      {"not complete", 0, 0, 0, 0, 0, false, nullptr},
      {"no access needed", 1, 0, 12, 0, 0, true, nullptr},
      {"access held", 2, 21, 12, 1, 0, true, nullptr},
      {"refused at this screen", 1, 21, 12, 0, 0, false, "Access level 12"},
      {"refused, one digit", 1, 21, 7, 0, 0, false, "Access level 7"},
      {"refused elsewhere", 1, 21, 12, 0, 1, false, nullptr},
  };
  for (const auto& c : cases) {
    level({rect(0, 800, 0, c.polygon_type, c.access_level), rect(800, 1600, 128)});
    stand(c.p, 100, 0);
    int16_t side = side_facing(line_at(0, 800), 0);
    make_panel(side, 2, int16_t(0xFE05));
    completion->result = c.complete;
    access->result = c.has_access;
    teleport->calls.clear();
    sound->calls.clear();
    messages.clear();
    press(c.p);
    ASSERT_EQ(teleport->calls.size(), c.leaves ? 1u : 0u) << c.what;
    if (c.leaves) {
      const GuestContext& t = teleport->calls[0];
      EXPECT_EQ(t.r[3], uint32_t(c.p));
      EXPECT_EQ(t.r[4], 5u) << "the low byte of the exit's permutation";
      EXPECT_EQ(int32_t(t.r[5]), -2) << "the high byte, signed";
      EXPECT_EQ(t.r[6], 1u);
      EXPECT_EQ(t.r[7], 1u);
      EXPECT_EQ(t.r[8], 1u);
    }
    if (c.message) {
      EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.what;
      ASSERT_EQ(sound->calls.size(), 1u);
      EXPECT_EQ(sound->calls[0].r[3], 33u);
      EXPECT_EQ(sound->calls[0].r[4], 0u);
      EXPECT_EQ(int32_t(sound->calls[0].r[5]), -1);
      EXPECT_EQ(sound->calls[0].r[6], 0x10000u);
    } else {
      EXPECT_TRUE(messages.empty()) << c.what;
      EXPECT_TRUE(sound->calls.empty()) << c.what;
    }
  }
}

TEST_F(ActionKeyTest, ALevelExitWhoseSideNamesNoPolygonOfTheLevelAsksForNoAccess) {
  // A map that carries its own indexes keeps its sides' fields as they stand. The record
  // before polygon 0 reads as a polygon that asks for an access level the player lacks.
  for (int16_t named : {int16_t(-1), int16_t(2)}) {
    SCOPED_TRACE(named);
    level({rect(0, 800), rect(800, 1600, 128)});
    const game::Ref<game::polygon_data> guard{guard_before_polygons()};
    guard.set(game::polygon_data::type, 21);
    guard.set(game::polygon_data::permutation, 12);
    stand(0, 100, 0);
    int16_t side = side_facing(line_at(0, 800), 0);
    make_panel(side, 2, int16_t(0xFE05));
    store<int16_t>(game::get_side(side).address_of(game::side_data::polygon_index), named);
    teleport->calls.clear();
    access->calls.clear();
    messages.clear();
    press();
    EXPECT_EQ(teleport->calls.size(), 1u);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(access->calls.empty());
  }
}

TEST_F(ActionKeyTest, MessageAndMovieWalls) {
  const struct {
    uint16_t flag;
    int p;
    const char* message;
    bool heard;
  } cases[] = {{0x0020, 0, "Message zero", true}, {0x0020, 1, "Message zero", false}, {0x0010, 0, "Message one", false}};
  for (const auto& c : cases) {
    level({rect(0, 400), rect(400, 800)});
    stand(c.p, 100, 0);
    set_line_flags(line_at(0, 400), c.flag);
    messages.clear();
    sound->calls.clear();
    press(c.p);
    EXPECT_EQ(messages, std::vector<std::string>{c.message});
    ASSERT_EQ(sound->calls.size(), c.heard ? 1u : 0u);
    if (c.heard) {
      EXPECT_EQ(sound->calls[0].r[3], 34u);
    }
  }

  // The movie plays in the wall texture of the line's side.
  level({rect(0, 400), rect(400, 800, 128)});
  stand(0, 100, 0);
  int16_t wall = line_at(0, 400);
  game::get_line(wall).set(game::line_data::texture_movie, 3);
  int16_t side = side_facing(wall, 0);
  store<uint32_t>(this->side(side) + 8, (0x25u << 10) | 0x17);
  press();
  ASSERT_EQ(bitmap->calls.size(), 1u);
  EXPECT_EQ(bitmap->calls[0].r[3], 0x25u);
  EXPECT_EQ(bitmap->calls[0].r[4], 0x17u);
  ASSERT_EQ(movie->calls.size(), 1u);
  EXPECT_EQ(movie->calls[0].r[3], kBitmap);
  EXPECT_EQ(movie->calls[0].r[4], 3u);
  // No texture: no movie.
  store<uint32_t>(this->side(side) + 8, 0xFFFFFFFFu);
  press();
  EXPECT_EQ(movie->calls.size(), 1u);
}

// A damaged map's or saved game's movie wall whose texture names a collection code past the
// collection headers (the code is handed on whole, colour-table bits and all): pressing the
// action key at it asks for no bitmap and starts no movie. Codes within the headers are
// handed on as they were, whatever lies in the descriptor's bits past the code.
TEST_F(ActionKeyTest, AMovieWallOfNoCollectionStartsNoMovie) {
  const struct {
    uint32_t texture;
    bool plays;
    uint32_t collection, shape;  // asked for when it plays
  } cases[] = {
      {(16383u << 10) | 1023, false, 0, 0},  // every bit of the code set
      {(1024u << 10) | 0x17, false, 0, 0},   // collection 0 of colour table 1
      {(uint32_t(0x3C25) << 10) | 0x17, false, 0, 0},  // collection 0x25 of colour table 15
      {(1023u << 10) | 1023, true, 1023, 1023},        // the last collection
      {0xFF000000u | (0x25u << 10) | 0x17, true, 0x25, 0x17},  // bits past the code
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texture);
    level({rect(0, 400), rect(400, 800, 128)});
    stand(0, 100, 0);
    const int16_t wall = line_at(0, 400);
    game::get_line(wall).set(game::line_data::texture_movie, 1);
    store<uint32_t>(side(side_facing(wall, 0)) + 8, c.texture);
    bitmap->calls.clear();
    movie->calls.clear();
    press();
    ASSERT_EQ(bitmap->calls.size(), c.plays ? 1u : 0u);
    ASSERT_EQ(movie->calls.size(), c.plays ? 1u : 0u);
    if (c.plays) {
      EXPECT_EQ(bitmap->calls[0].r[3], c.collection);
      EXPECT_EQ(bitmap->calls[0].r[4], c.shape);
      EXPECT_EQ(movie->calls[0].r[3], kBitmap);
      EXPECT_EQ(movie->calls[0].r[4], 1u);
    }
  }
}

TEST_F(ActionKeyTest, AWalkThatNeverLeavesABrokenMapEnds) {
  // Every step leaves by line 0 into polygon 0 again: each walk stops after one step per
  // polygon (and one more).
  level({rect(0, 800), rect(800, 1600)});
  stand(0, 100, 0);
  record(game::find_line_crossed_leaving_polygon, 0);
  Recorded& adjacent = record(game::find_adjacent_polygon, 0);
  EXPECT_EQ(find().first, -1);
  EXPECT_EQ(adjacent.calls.size(), 2u * 3u) << "two walks of polygon count + 1 steps";
}

TEST_F(ActionKeyTest, HeightCountsDoubleInTheReach) {
  // The line's midpoint is 500 across and 300 above the monster's centre: sqrt(500² + 600²)
  // is 781.
  level({rect(0, 800)});
  int16_t wall = line_at(0, 800);
  stand(0, 300, 0, 0, 212);
  EXPECT_EQ(call(game::line_is_within_range, {0, uint32_t(wall), 782}), 1u);
  EXPECT_EQ(call(game::line_is_within_range, {0, uint32_t(wall), 781}), 0u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
