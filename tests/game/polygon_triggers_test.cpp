// Polygon entry triggers: what each kind of polygon does for a player and for a monster, the
// one-shot polygons, and the texture movies of a polygon's lines.
#include <string>
#include <vector>

#include "game/actors/players.h"
#include "game/world/polygon_triggers.h"
#include "support/guest.h"
#include "support/map_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::store;
namespace mb = map_builder;

namespace {

// The table of the game's data by polygon type 5 to 27, as the tests pair types and cases.
const std::initializer_list<uint32_t> kCases = {
    0x010013E8, 0x010013C0, 0x0100140C, 0x010013C0, 0x0100140C, 0x01001578, 0x01001578, 0x01001578,
    0x01001368, 0x01001388, 0x01001578, 0x010013A8, 0x0100144C, 0x01001578, 0x01001578, 0x01001578,
    0x01001578, 0x01001460, 0x0100148C, 0x010014AC, 0x01001578, 0x01001578, 0x01001578};

struct PolygonTriggerTest : MapTest {
  void SetUp() override {
    MapTest::SetUp();
    set_jump_table(27584, kCases);
    guest_write32(set_toc_slot(31140, 4), new_global(436));
    game::world().set(game::world_state_data::player_count, 1);
    game::get_player(0).set(game::player_data::monster_index, 7);
    game::get_player(0).set(game::player_data::object_index, 9);
    load_map(mb::build(mb::grid(2, 1024)));
    // Each neighbour's call is logged with its arguments.
    auto log = [this](HostRoutine r, const char* name, int words) {
      stand_in(r, [this, name, words](GuestContext& c) {
        std::string line = name;
        for (int i = 0; i < words; ++i) line += " " + std::to_string(int32_t(c.r[3 + i]));
        calls.push_back(line);
        c.r[3] = 1;
      });
    };
    log(game::activate_nearby_monsters, "alarm", 3);
    log(game::trigger_nearby_items, "items", 1);
    log(game::set_light_status, "light", 2);
    log(game::platform_was_entered, "entered", 2);
    log(game::try_and_change_platform_state, "platform", 2);
    log(game::play_object_sound, "sound", 2);
    log(game::mark_access_display_as_dirty, "access", 1);
    log(game::get_bitmap_definition, "bitmap", 2);
    log(game::setup_texture_movie, "movie", 2);
  }
  void set_polygon(int p, int16_t type, int16_t permutation) {
    store<int16_t>(polygon(p), type);
    store<int16_t>(polygon(p) + 4, permutation);
  }
  void enter(int p, int16_t player) {
    calls.clear();
    call(game::changed_polygon, {0, uint32_t(p), uint32_t(int32_t(player))});
  }
  // Polygon 0's lines, and the side of a line that faces polygon 0 (-1 when it has none).
  std::vector<int16_t> lines_of_0() const {
    std::vector<int16_t> lines;
    for (int i = 0; i < 4; ++i) lines.push_back(load<int16_t>(polygon(0) + 24 + 2 * uint32_t(i)));
    return lines;
  }
  int16_t facing_side(int16_t l) const {
    return load<int16_t>(line(l) + 16) == 0 ? load<int16_t>(line(l) + 12) : load<int16_t>(line(l) + 14);
  }
  // The lines of polygon 0 with a side facing it: its two outer walls.
  std::vector<int16_t> walls_of_0() const {
    std::vector<int16_t> walls;
    for (int16_t l : lines_of_0())
      if (facing_side(l) != -1) walls.push_back(l);
    return walls;
  }
  void set_movie(int16_t l, int16_t movie, uint32_t texture) {
    store<int16_t>(line(l) + 20, movie);
    store<uint32_t>(side(facing_side(l)) + 24, texture);
  }
  std::vector<std::string> calls;
};

TEST_F(PolygonTriggerTest, EachKindActsForWhomItShould) {
  const struct {
    int16_t type;
    int16_t player;
    std::vector<std::string> calls;
  } cases[] = {
      {8, -1, {"light 3 0"}},        {6, -1, {"light 3 1"}},        {8, 0, {"light 3 0"}},
      {13, -1, {}},                  {13, 0, {"alarm 7 7 104"}},    {14, 0, {"alarm 7 7 108"}},
      {16, 0, {"items 1"}},          {16, -1, {}},                  {5, -1, {"entered 3 0"}},
      {5, 0, {"entered 3 1"}},       {7, 0, {"platform 42 1"}},     {9, 0, {"platform 42 0"}},
      {9, -1, {}},                   {4, 0, {}},                    {28, 0, {}},
      {10, 0, {}},                   {23, -1, {}},
  };
  for (const auto& c : cases) {
    set_polygon(1, c.type, 3);
    store<int16_t>(polygon(3) + 4, 42);  // polygon 3 is the platform switch's target
    enter(1, c.player);
    EXPECT_EQ(calls, c.calls) << "type " << c.type << " player " << c.player;
  }
}

TEST_F(PolygonTriggerTest, OneShotPolygonsAndVisitedOnes) {
  // A one-shot sound is heard once.
  set_polygon(1, 22, 12);
  enter(1, 0);
  EXPECT_EQ(calls, std::vector<std::string>{"sound 9 12"});
  EXPECT_EQ(load<int16_t>(polygon(1) + 4), -1);
  enter(1, 0);
  EXPECT_TRUE(calls.empty());

  // A polygon to be visited becomes ordinary when a player enters, not a monster.
  set_polygon(2, 17, 0);
  enter(2, -1);
  EXPECT_EQ(load<int16_t>(polygon(2)), 17);
  enter(2, 0);
  EXPECT_EQ(load<int16_t>(polygon(2)), 0);

  // The access reset takes all access away.
  game::get_player(0).set(game::player_data::access_mask, 0x00000FFF);
  set_polygon(3, 23, 0);
  enter(3, 0);
  EXPECT_EQ(game::get_player(0).get(game::player_data::access_mask), 0u);
  EXPECT_EQ(calls, std::vector<std::string>{"access -1"});
}

TEST_F(PolygonTriggerTest, TextureMoviesStopAtTheFirstSideWithoutATransparentTexture) {
  // Polygon 0's two inner lines lead to polygons 1 and 2; its outer walls have sides.
  const std::vector<int16_t> lines = lines_of_0(), walls = walls_of_0();
  ASSERT_EQ(walls.size(), 2u);
  const uint32_t kTexture = (0x21u << 10) | 0x05;
  const struct {
    const char* what;
    int16_t movie0, movie1;
    uint32_t texture0, texture1;
    std::vector<std::string> calls;
  } cases[] = {
      {"no movie lines", 0, 0, kTexture, kTexture, {}},
      {"both play", 4, 5, kTexture, kTexture, {"bitmap 33 5", "movie 1 4", "bitmap 33 5", "movie 1 5"}},
      {"a line without a movie is passed over", 0, 5, 0xFFFFFFFF, kTexture, {"bitmap 33 5", "movie 1 5"}},
      {"the first qualifying side has no texture", 4, 5, 0xFFFFFFFF, kTexture, {}},
  };
  for (const auto& c : cases) {
    for (int16_t l : lines) store<int16_t>(line(l) + 20, 0);
    set_movie(walls[0], c.movie0, c.texture0);
    set_movie(walls[1], c.movie1, c.texture1);
    set_polygon(0, 24, 1);
    enter(0, -1);
    EXPECT_TRUE(calls.empty()) << "players only";
    enter(0, 0);
    EXPECT_EQ(calls, c.calls) << c.what;
    EXPECT_EQ(load<int16_t>(polygon(0) + 4), -1) << c.what;
    enter(0, 0);
    EXPECT_TRUE(calls.empty()) << c.what << ": once";
  }
}

// A damaged map's or saved game's texture-movie polygon whose first wall's transparent
// texture names a collection code past the collection headers (the code is handed on whole,
// colour-table bits and all): that wall's bitmap is not asked for and it starts no movie; the
// next wall plays as before. Codes within the headers are handed on as they were, whatever
// lies in the descriptor's bits past the code.
TEST_F(PolygonTriggerTest, ATextureOfNoCollectionStartsNoMovie) {
  const std::vector<int16_t> walls = walls_of_0();
  ASSERT_EQ(walls.size(), 2u);
  const uint32_t kSecond = (0x21u << 10) | 0x05;
  const std::vector<std::string> kOnlySecond = {"bitmap 33 5", "movie 1 1"};
  const struct {
    uint32_t texture;
    std::vector<std::string> first;  // the calls the first wall makes
  } cases[] = {
      {(16383u << 10) | 1023, {}},                              // every bit of the code set
      {(1024u << 10) | 1023, {}},                               // collection 0 of colour table 1
      {(uint32_t(0x3C21) << 10) | 0x05, {}},                    // collection 33 of colour table 15
      {(1023u << 10) | 1023, {"bitmap 1023 1023", "movie 1 1"}},  // the last collection
      {0xFF000000u | (0x21u << 10) | 0x05, {"bitmap 33 5", "movie 1 1"}},  // bits past the code
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texture);
    set_movie(walls[0], 1, c.texture);
    set_movie(walls[1], 1, kSecond);
    set_polygon(0, 24, 1);
    enter(0, 0);
    std::vector<std::string> expected = c.first;
    expected.insert(expected.end(), kOnlySecond.begin(), kOnlySecond.end());
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(load<int16_t>(polygon(0) + 4), -1);
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
