// Items on the map and picking them up, through guest calls: creation and its refusals, the
// queries, the in-hand display search, the reach and the way to an item, each pick-up case
// through the game's table of cases, and the revealing of hidden items by a trigger flood.
#include <algorithm>
#include <cstring>
#include <tuple>

#include "game/actors/items.h"
#include "game/files/saved_games.h"
#include "game/network/network.h"
#include "game/world/platforms.h"
#include "physics_fixture.h"
#include "support/item_writer.h"

namespace VH_TEST_UNIT {

namespace {

class ItemTest : public PhysicsTest {
 protected:
  // Item types of the test's table.
  static constexpr int16_t kWeapon = 0, kAmmunition = 1, kPowerup = 2, kAccess = 3, kInventory = 4, kBall = 5,
                           kMovieItem = 6;

  void SetUp() override {
    PhysicsTest::SetUp();
    // The squares are 1024 a side and numbered row by row, so polygon 4 spans 1024 to 2048 on both
    // axes and polygon 5 lies to its right. The tests write polygon numbers and coordinates by
    // hand and rely on this layout.
    std::vector<map_builder::PolygonDef> defs = map_builder::grid(3, 1024);
    defs[5].type = 5;  // a platform's polygon (its platform still)
    load_map(map_builder::build(defs));
    all_neighbours(9);

    item_writer::Item ammunition = item_writer::ammunition();
    // With an amount of 1 the rounds on a weapon item need no scaling in the loading tests; the
    // first test raises it to 2 to show the multiplication.
    ammunition.amount = 1;
    item_writer::Item movie = item_writer::inventory();
    movie.kind = 4;
    // The position in this list is the item type, so the order must match the constants above: the
    // weapon is 0 and the movie item 6.
    items = {item_writer::weapon(), ammunition, item_writer::powerup(), item_writer::access(),
             item_writer::inventory(), item_writer::ball(), movie};
    install_items();
    uint32_t a = toc_address(25968);
    // The game's table of pick-up cases goes in as consecutive 32-bit words; it has to be in place
    // before any test takes an item.
    for (uint32_t e : item_writer::pickup_cases()) {
      guest_write32(a, e);
      a += 4;
    }
    // One weapon: the test's rifle, 8 rounds a magazine of the ammunition type.
    weapons = new_global(game::weapon_definition::kSize);
    game::Ref<game::weapon_definition> w{weapons};
    w.set(game::weapon_definition::item_type, kWeapon);
    w.set(game::weapon_definition::rounds_per_magazine, 8);
    w.set(game::weapon_definition::ammunition_type, kAmmunition);
    guest_write32(set_toc_slot(30960, 4), weapons);
    game::store<int16_t>(set_toc_slot(30964, 2), 1);
    game::store<int16_t>(physics_info + game::kPhysicsBallItemType, kBall);

    platform_array = new_global(64 * game::platform_data::kSize);
    guest_write32(set_toc_slot(31116, 4), platform_array);
    // Both indices start at 0, which makes player 0 the viewed player; the last test moves
    // current_index away to get a silent pick-up.
    current_index = set_toc_slot(30944, 2);
    local_index = set_toc_slot(30992, 2);
    local_record = set_toc_slot(30948, 4);
    game::store<int16_t>(current_index, 0);
    game::store<int16_t>(local_index, 0);
    guest_write32(local_record, player_array);
    // A count of -1 means none held, and a pick-up does not simply add to it: one item taken from
    // -1 leaves 1, not 0.
    for (int t = 0; t < 64; ++t) player(0).set(game::player_data::items, t, int16_t(-1));
    player(0).set(game::player_data::screen_item, int16_t(-1));
    // Level 2 is one at which the maximum count holds; the difficulty test shows that level 4 lets
    // a player exceed it.
    game::world().set(game::world_state_data::difficulty_level, 2);
    game::world().set(game::world_state_data::player_count, 1);

    // From here on, calls out of the item code are recorded instead of run. The second argument of
    // record is the result the caller gets back, and only the recorders that several tests inspect
    // are kept in members.
    record(game::object_was_just_added);
    destroyed = &record(game::object_was_just_destroyed);
    record(game::machine_has_quicktime, 1);
    // Every item type maps to weapon 0 here, whatever the weapon table says; the test about an
    // unnamed weapon item puts the game's own lookup back.
    record(game::ItemTypeToWeaponType, 0);
    record(game::process_new_item_for_reloading);
    record(game::mark_inventory_display_as_dirty);
    record(game::mark_weapon_display_as_dirty);
    record(game::mark_access_display_as_dirty);
    // Arguments arrive from r3 upwards and the result goes back in r3. This one takes the weapon
    // index from r4 and returns an address 60 bytes into that weapon's record, without looking at
    // which trigger was asked for.
    stand_in(game::get_trigger_definition, [this](GuestContext& g) {
      g.r[3] = game::Ref<game::weapon_definition>{weapons}[int16_t(g.r[4])].address + 60;
    });
    sound = &record(game::_play_sound);
    fade = &record(game::start_fade);
    message = &record(game::set_message);
  }

  // Packs items into a new guest block, points the game's table at it and sets the number of
  // definitions to match. Each call allocates afresh, so item_table changes and an address
  // computed from the earlier value no longer refers to the table in use.
  void install_items() {
    std::vector<uint8_t> chunk = item_writer::write_itpx(items);
    item_table = new_global(uint32_t(chunk.size()));
    std::memcpy(guest_ptr(item_table), chunk.data(), chunk.size());
    set_toc_word(16268, item_table);
    game::number_of_item_definitions.set(int16_t(items.size()));
  }
  int16_t count(int type) const { return player(0).get(game::player_data::items, type); }
  void set_count(int type, int16_t c) { player(0).set(game::player_data::items, type, c); }

  // The player's body in the middle square, feet at z.
  void place_player(int16_t x = 1536, int16_t y = 1536, int16_t z = 0) {
    // The position is stored in both the monster and the player, and the two must agree. The
    // polygon is fixed at 4, so x and y have to stay inside the middle square.
    place_monster(0, 4, x, y, z);
    player(0).set(game::player_data::monster_index, 0);
    player(0).set(game::player_data::x, x);
    player(0).set(game::player_data::y, y);
    player(0).set(game::player_data::z, z);
  }
  // An item object of a type lying at (x, y, z), amount given.
  int32_t place_item(int16_t type, int16_t polygon, int16_t x, int16_t y, int16_t z = 0, int16_t amount = 0) {
    int32_t o = place(5, polygon, x, y, z);
    // An item object keeps its type in owner_index and the amount it carries in mass, which is why
    // the tests read rounds from mass.
    object(o).set(game::map_object::owner_index, type);
    object(o).set(game::map_object::mass, amount);
    return o;
  }
  // Builds the placement record that new_item reads by address. The flags the tests use are 0x0001
  // for hidden, 0x0020 for out of play in a solo game and 0x0100 for a placement skipped when
  // movies are available.
  uint32_t new_location(int16_t x, int16_t y, int16_t polygon, uint16_t flags = 0) {
    uint32_t l = new_global(game::object_location::kSize);
    game::Ref<game::object_location> r{l};
    r.set(game::object_location::x, x);
    r.set(game::object_location::y, y);
    r.set(game::object_location::polygon_index, polygon);
    r.set(game::object_location::flags, flags);
    return l;
  }
  // The result is narrowed to a signed 16-bit value so that a refusal compares equal to -1.
  int32_t new_item(uint32_t location, int16_t type) { return s16(call(game::new_item, {location, uint32_t(type)})); }
  // Offers an item to player 0. The third argument is the guest address of the object, not its
  // index, and the result is 1 when the item counts as taken.
  uint32_t take(int16_t type, int32_t object) {
    return call(game::try_and_add_player_item, {0u, uint32_t(type), game::get_object(object).address});
  }
  // The line between two polygons.
  int32_t line_between(int a, int b) const {
    // Either polygon may be the clockwise owner, so both orders are tried. The loop has no upper
    // bound: the two polygons must share a line.
    for (int l = 0;; ++l) {
      game::Ref<game::line_data> line = game::get_line(l);
      int16_t cw = line.get(game::line_data::clockwise_polygon_owner);
      int16_t ccw = line.get(game::line_data::counterclockwise_polygon_owner);
      if ((cw == a && ccw == b) || (cw == b && ccw == a)) return l;
    }
  }

  std::vector<item_writer::Item> items;
  uint32_t item_table = 0, weapons = 0, platform_array = 0, current_index = 0, local_index = 0, local_record = 0;
  Recorded *destroyed = nullptr, *sound = nullptr, *fade = nullptr, *message = nullptr;
};

TEST_F(ItemTest, WeaponItemCarriesRandomRoundsOfItsAmmunition) {
  items[kAmmunition].amount = 2;
  install_items();
  record(game::random, 13);
  Recorded& added = record(game::object_was_just_added);
  int32_t o = new_item(new_location(1536, 1536, 4), kWeapon);
  ASSERT_NE(o, -1);
  EXPECT_EQ(object(o).get(game::map_object::owner_index), kWeapon);
  // (13 mod 8 + 1) x 2 rounds' worth on top of the weapon's own amount.
  EXPECT_EQ(object(o).get(game::map_object::mass), items[kWeapon].amount + 12);
  // The mask checks two things at once: the low bits hold object kind 5, and the hidden bit 0x0020
  // is clear.
  EXPECT_EQ(flags(o) & 0x0027, 0x0005);
  ASSERT_EQ(added.calls.size(), 1u);
  EXPECT_EQ(added.calls[0].r[3], 5u);
  EXPECT_EQ(added.calls[0].r[4], uint32_t(kWeapon));
}

TEST_F(ItemTest, CreationRefusalsByGameAndMachine) {
  // One row is one attempt at creation. The fields balls and movies are the results the replaced
  // queries return, and point tells whether the game point should take the placement's
  // coordinates.
  struct Case {
    const char* what;
    uint8_t networked;
    int16_t type;
    uint32_t balls;
    int16_t game_type;
    uint32_t movies;
    uint16_t location_flags;
    bool created, point;
  };
  // The mark 0x2000 makes the powerup refused in a network game only, so the same type serves for
  // a refused row and a created one.
  items[kPowerup].invalid_environments = 0x2000;
  install_items();
  const Case cases[] = {
      {"a solo game refuses an item marked 0x4000", 0, kBall, 1, 0, 1, 0, false, false},
      {"a network game refuses an item marked 0x2000", 1, kPowerup, 1, 1, 1, 0, false, false},
      {"a solo game takes an item marked 0x2000", 0, kPowerup, 1, 1, 1, 0, true, false},
      {"no ball in a game without balls", 1, kBall, 0, 2, 1, 0, false, false},
      {"a ball in a ball game of type 1 records no point", 1, kBall, 1, 1, 1, 0, true, false},
      {"a ball in a game of type 3 records its point", 1, kBall, 1, 3, 1, 0, true, true},
      {"with movies, a placement marked 0x0100 is skipped", 0, kAccess, 1, 0, 1, 0x0100, false, false},
      {"without movies, kind 4 is not created", 0, kMovieItem, 1, 0, 0, 0, false, false},
      {"without movies, a placement marked 0x0100 is created", 0, kAccess, 1, 0, 0, 0x0100, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    game::store<uint8_t>(toc_address(16192), c.networked);
    record(game::current_game_has_balls, c.balls);
    record(game::machine_has_quicktime, c.movies);
    game::world().set(game::world_state_data::game_type, c.game_type);
    // The point lives in the world state and outlasts a row. Without this reset the 1500 and 1600
    // recorded by the row of type 3 would fail the rows after it.
    game::world().set(game::world_state_data::game_point_x, 0);
    game::world().set(game::world_state_data::game_point_y, 0);
    int32_t o = new_item(new_location(1500, 1600, 4, c.location_flags), c.type);
    EXPECT_EQ(o != -1, c.created);
    EXPECT_EQ(game::world().get(game::world_state_data::game_point_x), c.point ? 1500 : 0);
    EXPECT_EQ(game::world().get(game::world_state_data::game_point_y), c.point ? 1600 : 0);
  }
}

TEST_F(ItemTest, SoloPlacementsOutOfPlayStayHiddenWhileHiddenOnesAreRevealed) {
  record(game::teleport_object_in);
  int32_t out = new_item(new_location(1536, 1536, 4, 0x0020), kPowerup);
  int32_t hidden = new_item(new_location(1600, 1536, 4, 0x0001), kPowerup);
  ASSERT_NE(out, -1);
  ASSERT_NE(hidden, -1);
  EXPECT_TRUE(flags(out) & 0x0020);
  // The object exists but names no type, and this is what sets it apart from the merely hidden
  // item: both carry 0x0020, yet only the one with a type is revealed below.
  EXPECT_EQ(object(out).get(game::map_object::owner_index), -1);
  EXPECT_TRUE(flags(hidden) & 0x0020);
  EXPECT_EQ(object(hidden).get(game::map_object::owner_index), kPowerup);

  // A new recorder, so that only calls made by the trigger are counted and not those from
  // creation.
  Recorded& teleported = record(game::teleport_object_in);
  call(game::trigger_nearby_items, {0u});
  ASSERT_EQ(teleported.calls.size(), 1u);
  EXPECT_EQ(int32_t(teleported.calls[0].r[3]), hidden);
}

TEST_F(ItemTest, TriggerFloodStopsAtBorderPolygons) {
  // The middle column is a border: from the left column the flood reaches nothing right of it.
  for (int p : {1, 4, 7}) game::get_polygon(p).set(game::polygon_data::type, int16_t(11));
  // Polygon 6 is reached from polygon 0 by way of 3, so this item shows that the flood goes
  // further than one step within the column.
  int32_t left = place_item(kPowerup, 6, 300, 2300);
  int32_t border = place_item(kPowerup, 1, 1500, 500);
  int32_t right = place_item(kPowerup, 2, 2500, 500);
  // This item lies inside the flooded column but is not hidden, so it must not be teleported in.
  int32_t visible = place_item(kPowerup, 3, 300, 1500);
  for (int32_t o : {left, border, right}) object(o).set(game::map_object::flags, uint16_t(flags(o) | 0x0020));
  Recorded& teleported = record(game::teleport_object_in);
  call(game::trigger_nearby_items, {0u});
  ASSERT_EQ(teleported.calls.size(), 1u);
  EXPECT_EQ(int32_t(teleported.calls[0].r[3]), left);
  (void)visible;
  // The third argument is the polygon being entered. A cost of -1 bars the border polygon 4, while
  // the ordinary polygon 3 costs one step.
  EXPECT_EQ(int32_t(call(game::item_trigger_cost_function, {0u, 0u, 4u, 0u})), -1);
  EXPECT_EQ(int32_t(call(game::item_trigger_cost_function, {0u, 0u, 3u, 0u})), 1);
}

// A type naming no item definition has no kind: its definition is never read.
TEST_F(ItemTest, ATypeNamingNoItemHasNoKind) {
  install_items();
  // Seven definitions are installed, so 7 is the first type refused and 6, checked after the loop,
  // is the last with a kind. The two 16-bit extremes cover signed comparison.
  const int16_t past = int16_t(items.size());
  for (int16_t type : {int16_t(-1), int16_t(-32768), past, int16_t(32767)}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(int32_t(call(game::get_item_kind, {uint32_t(type)})), -1);
  }
  EXPECT_EQ(int32_t(call(game::get_item_kind, {uint32_t(past - 1)})), items.back().kind);
}

TEST_F(ItemTest, QueriesOnTypesLevelAndPlayer) {
  items[kPowerup].invalid_environments = 0x0004;
  install_items();
  // Type and kind are separate numbers: the access item is type 3 but of kind 5.
  EXPECT_EQ(call(game::get_item_kind, {uint32_t(kAccess)}), 5u);
  EXPECT_EQ(call(game::get_item_shape, {uint32_t(kInventory)}), items[kInventory].shape);
  // The level shares the bit 0x0004 with the powerup's invalid environments, which is enough to
  // rule it out; ammunition stays valid.
  game::Ref<game::map_information_data>{map_info}.set(game::map_information_data::environment_flags, uint16_t(0x0004));
  EXPECT_EQ(call(game::item_valid_in_current_environment, {uint32_t(kPowerup)}), 0u);
  EXPECT_EQ(call(game::item_valid_in_current_environment, {uint32_t(kAmmunition)}), 1u);

  EXPECT_EQ(call(game::unretrieved_items_on_map), 0u);
  place_item(kPowerup, 0, 500, 500);
  EXPECT_EQ(call(game::unretrieved_items_on_map), 1u);

  // Both -1 and 0 mean no ball, so the query has to test for a count above zero, not for one that
  // differs from -1.
  const std::pair<int, uint32_t> balls[] = {{-1, 0u}, {0, 0u}, {1, 1u}, {2, 1u}};
  for (auto [c, has] : balls) {
    set_count(kBall, int16_t(c));
    EXPECT_EQ(call(game::does_player_have_a_ball, {0u}), has) << c;
  }

  Recorded& marks = record(game::mark_collection);
  call(game::mark_item_collections, {0u});
  ASSERT_EQ(marks.calls.size(), 2u);
  EXPECT_EQ(marks.calls[0].r[3], 2u);
  EXPECT_EQ(marks.calls[1].r[3], 1u);
  EXPECT_EQ(marks.calls[0].r[4], 0u);
}

TEST_F(ItemTest, DisplaySearchAdvancesTheSlot) {
  uint32_t slot = new_global(2), count_out = new_global(2), display = new_global(12);
  uint32_t animation = new_global(64);
  // The value 17 is planted in the animation record and must come out as low_level_shape in the
  // display data.
  game::store<int16_t>(animation + 50, 17);
  Recorded& shapes = record(game::get_shape_animation_data, animation);
  // Resets both outputs before each search. The 99 is a marker: finding 0 afterwards proves the
  // count was written even when nothing was found.
  auto search = [&](int16_t from) {
    game::store<int16_t>(slot, from);
    game::store<int16_t>(count_out, 99);
    return call(game::get_item_display_information, {slot, count_out, display});
  };
  // Not shown in hand: nothing found, the slot left alone.
  set_count(kInventory, 2);
  EXPECT_EQ(search(0), 0u);
  EXPECT_EQ(half(slot), 0);
  EXPECT_EQ(half(count_out), 0);

  // The flag and the screen item are both set before the search can succeed. Starting at 0 it
  // passes ammunition, type 1, stops at type 4 and leaves the slot at 5, ready for the next call.
  player(0).set(game::player_data::flags, uint16_t(0x0040));
  player(0).set(game::player_data::screen_item, kInventory);
  set_count(kAmmunition, 3);  // a count, but not of an inventory kind
  EXPECT_EQ(search(0), 1u);
  EXPECT_EQ(half(slot), kInventory + 1);
  EXPECT_EQ(half(count_out), 2);
  game::Ref<game::item_display_data> d{display};
  uint32_t shape = items[kInventory].shape;
  // The collection comes from the shape's bits above the lowest ten.
  EXPECT_EQ(d.get(game::item_display_data::collection), int16_t((shape >> 10) & 0x3FFF));
  EXPECT_EQ(d.get(game::item_display_data::low_level_shape), 17);
  EXPECT_EQ(d.get(game::item_display_data::flags), 3);
  EXPECT_EQ(d.get(game::item_display_data::unused), 0);
  EXPECT_EQ(d.get(game::item_display_data::current), 1);
  ASSERT_EQ(shapes.calls.size(), 1u);
  EXPECT_EQ(shapes.calls[0].r[3], shape);

  // A search past the last item ends past the last type.
  EXPECT_EQ(search(kInventory + 1), 0u);
  EXPECT_EQ(half(slot), 65);
  // Starting near the end gives the same 65 as starting at 5, so a caller can rely on one final
  // value.
  EXPECT_EQ(search(63), 0u);
  EXPECT_EQ(half(slot), 65);
}

TEST_F(ItemTest, SwipeTakesItemsWithinReachAcrossAndBelow) {
  struct Case {
    int16_t dx, z;
    bool taken;
  };
  // The body is 400 high (the fixture's monster size).
  const Case cases[] = {{512, 0, true}, {513, 0, false}, {100, -512, true}, {100, -513, false},
                        {100, 400, true}, {100, 401, false}};
  place_player();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dx " << c.dx << " z " << c.z);
    // All rows file the item under polygon 5, next to the player's own, so each also depends on
    // the swipe looking into neighbouring polygons.
    int32_t o = place_item(kPowerup, 5, int16_t(1536 + c.dx), 1536, c.z);
    // The pick-up itself accepts everything, which leaves reach as the only thing that decides a
    // row.
    Recorded& offered = record(game::try_and_add_player_item, 1);
    call(game::swipe_nearby_items, {0u});
    EXPECT_EQ(offered.calls.size(), c.taken ? 1u : 0u);
    EXPECT_EQ((flags(o) & 0x8000) == 0, c.taken);  // a taken item's object is removed
    // A refused item is still on the map and has to go, so that each row starts with no item left
    // from the last.
    if (!c.taken) call(game::remove_map_object, {uint32_t(o)});
  }
}

TEST_F(ItemTest, SwipeRestartsAPolygonAfterEachPickUp) {
  place_player();
  int32_t a = place_item(kPowerup, 4, 1500, 1500);
  int32_t b = place_item(kAmmunition, 4, 1600, 1500);
  int32_t c = place_item(kPowerup, 4, 1550, 1500);
  Recorded& offered = record(game::try_and_add_player_item, 0);
  // This replaces the recorder just installed but still appends to its call list, because the
  // answer must depend on the type: only ammunition is accepted.
  stand_in(game::try_and_add_player_item, [&](GuestContext& g) {
    offered.calls.push_back(g);
    g.r[3] = int16_t(g.r[4]) == kAmmunition ? 1u : 0u;
  });
  // The items in the polygon's order; after the ammunition is taken the walk starts again
  // from the first, so those before it are offered twice.
  std::vector<int32_t> expected, rest;
  bool seen = false;
  // The order is read from the map, not assumed, and other objects such as the player's body are
  // passed over. For a list of a, b, c the first pass offers a and b, the second a and c, so the
  // expected order is a, b, a, c.
  for (int32_t k : polygon_list(4)) {
    if (k != a && k != b && k != c) continue;
    if (!seen) expected.push_back(k);
    if (k == b) seen = true;
    else rest.push_back(k);
  }
  ASSERT_TRUE(seen);
  expected.insert(expected.end(), rest.begin(), rest.end());
  call(game::swipe_nearby_items, {0u});
  std::vector<int32_t> order;
  for (const GuestContext& g : offered.calls) order.push_back(int32_t(g.r[5]));
  std::vector<int32_t> addresses;
  for (int32_t k : expected) addresses.push_back(int32_t(game::get_object(k).address));
  EXPECT_EQ(order, addresses);
  EXPECT_TRUE(flags(a) & 0x8000);
  EXPECT_FALSE(flags(b) & 0x8000);
  EXPECT_TRUE(flags(c) & 0x8000);
}

TEST_F(ItemTest, NothingIsTakenThroughASolidLineOrAMovingPlatform) {
  place_player(1600, 1536);
  uint32_t p0 = new_global(6), p1 = new_global(6);
  // The way runs from x 1536 to x 2300 at a constant y, crossing from polygon 4 into 5 at 2048.
  game::store<int16_t>(p0, 1536);
  game::store<int16_t>(p0 + 2, 1536);
  game::store<int16_t>(p1, 2300);
  game::store<int16_t>(p1 + 2, 1536);
  auto free_way = [&] { return call(game::test_item_retrieval, {4u, p0, p1}); };
  EXPECT_EQ(free_way(), 1u);
  // The moving platform lies in the polygon being entered. Its flag is cleared again before the
  // next check, so that the solid line alone accounts for the second refusal.
  game::get_platform(0).set(game::platform_data::dynamic_flags, uint16_t(0x0004));
  EXPECT_EQ(free_way(), 0u);
  game::get_platform(0).set(game::platform_data::dynamic_flags, uint16_t(0));
  game::Ref<game::line_data> l = game::get_line(line_between(4, 5));
  l.set(game::line_data::flags, uint16_t(l.get(game::line_data::flags) | 0x4000));
  EXPECT_EQ(free_way(), 0u);
  // At 2060 the item is 460 from the player at 1600, inside the reach of 512, so nothing but the
  // solid line keeps it from being offered.
  int32_t o = place_item(kPowerup, 5, 2060, 1536);
  Recorded& offered = record(game::try_and_add_player_item, 1);
  call(game::swipe_nearby_items, {0u});
  EXPECT_TRUE(offered.calls.empty());
  EXPECT_TRUE(flags(o) & 0x8000);
  // Leaving the map through a line that is not solid counts as free.
  l.set(game::line_data::flags, uint16_t(0));
  // Only the outer edge of polygon 7, the line with no owner on one side, loses its solid flag.
  for (int n = 0; n < 4; ++n) {
    game::Ref<game::line_data> edge = game::get_line(game::get_polygon(7).get(game::polygon_data::line_indexes, n));
    if (edge.get(game::line_data::counterclockwise_polygon_owner) == -1 || edge.get(game::line_data::clockwise_polygon_owner) == -1)
      edge.set(game::line_data::flags, uint16_t(edge.get(game::line_data::flags) & ~0x4000));
  }
  // The new way runs from y 2500 to y 3500 and leaves the grid at 3072, with x still 1536 at both
  // ends.
  game::store<int16_t>(p1, 1536);
  game::store<int16_t>(p1 + 2, 3500);
  game::store<int16_t>(p0 + 2, 2500);
  EXPECT_EQ(call(game::test_item_retrieval, {7u, p0, p1}), 1u);
}

TEST_F(ItemTest, AmmunitionAtItsMaximumByDifficulty) {
  int32_t o = place_item(kAmmunition, 4, 1500, 1500);
  const std::pair<int, uint32_t> cases[] = {{0, 0u}, {3, 0u}, {4, 1u}};
  for (auto [difficulty, taken] : cases) {
    game::world().set(game::world_state_data::difficulty_level, int16_t(difficulty));
    // The count is set again on each pass because the pick-up at level 4 leaves it one above the
    // maximum.
    set_count(kAmmunition, items[kAmmunition].maximum_count);
    EXPECT_EQ(take(kAmmunition, o), taken) << difficulty;
    EXPECT_EQ(count(kAmmunition), items[kAmmunition].maximum_count + int16_t(taken));
  }
}

TEST_F(ItemTest, CountPerPickUpStopsAtTheMaximum) {
  items[kAmmunition].count_per_pickup = 3;
  install_items();
  int32_t o = place_item(kAmmunition, 4, 1500, 1500);
  int16_t max = items[kAmmunition].maximum_count;
  // From three below the maximum all three fit; from one below only one is added, and the item
  // still counts as taken.
  for (int16_t start : {int16_t(max - 3), int16_t(max - 1)}) {
    set_count(kAmmunition, start);
    EXPECT_EQ(take(kAmmunition, o), 1u);
    EXPECT_EQ(count(kAmmunition), max);
  }
  // An unheld item ends at 3 and not 2, since -1 is treated as nothing held before the pick-up's
  // count is added.
  set_count(kAmmunition, -1);
  EXPECT_EQ(take(kAmmunition, o), 1u);
  EXPECT_EQ(count(kAmmunition), 3);
}

// A type that names no item definition, or none of the player's 64 counts, is not taken and
// writes nothing: the counts are followed by the player's other fields, and then by the
// next player.
TEST_F(ItemTest, ATypeOutsideTheDefinitionsOrThePlayersCountsIsNotTaken) {
  // This gives 66 definitions against 64 counts. Type 65 therefore has a definition but no count,
  // while type 66 has neither.
  items.resize(size_t(game::kPlayerItemTypes) + 2, item_writer::ammunition());  // definitions past the counts
  install_items();
  const int32_t o = place_item(kAmmunition, 4, 1500, 1500);
  // All eight player records are compared, so a write that lands beyond the first player's counts
  // is noticed too.
  const uint32_t players_bytes = 8 * game::player_data::kSize;
  const std::vector<uint8_t> before(guest_ptr(player_array), guest_ptr(player_array) + players_bytes);
  for (int16_t type : {int16_t(game::kPlayerItemTypes + 1), int16_t(items.size()), int16_t(-1), int16_t(-32768)}) {
    EXPECT_EQ(take(type, o), 0u) << type;
    EXPECT_EQ(std::vector<uint8_t>(guest_ptr(player_array), guest_ptr(player_array) + players_bytes), before)
        << type;
  }
  // The last type of both tables is taken as any other.
  EXPECT_EQ(take(int16_t(game::kPlayerItemTypes - 1), o), 1u);
  EXPECT_EQ(count(game::kPlayerItemTypes - 1), 1);
}

TEST_F(ItemTest, InventoryItemSetsTheCursorUnlessAScreenItemIsOpen) {
  int32_t o = place_item(kInventory, 4, 1500, 1500);
  // With 0x0080 set the item is counted but the cursor stays at -1; with the flag clear the second
  // pick-up moves it. The final count of 2 shows that both were taken.
  player(0).set(game::player_data::flags, uint16_t(0x0080));
  EXPECT_EQ(take(kInventory, o), 1u);
  EXPECT_EQ(player(0).get(game::player_data::screen_item), -1);
  player(0).set(game::player_data::flags, uint16_t(0));
  EXPECT_EQ(take(kInventory, o), 1u);
  EXPECT_EQ(player(0).get(game::player_data::screen_item), kInventory);
  EXPECT_EQ(count(kInventory), 2);
}

TEST_F(ItemTest, WeaponRoundsFillTheMagazineAndSpareAmmunition) {
  uint32_t trigger = new_global(22);
  record(game::GetTriggerData, trigger);
  Recorded& ready = record(game::should_switch_to_weapon, 0);
  struct Case {
    const char* what;
    int16_t spares;
    int16_t magazine_after, spares_after, amount_left;
  };
  int16_t max = items[kAmmunition].maximum_count;
  // Each item carries 10 rounds and the magazine holds 5 of 8. With room for a spare, 8 rounds
  // become one and the other 2 bring the magazine to 7. With spares full, 3 rounds fill the
  // magazine and 7 remain on the item.
  const Case cases[] = {
      {"a spare magazine and the rest loaded", 2, 7, 3, items[kWeapon].amount},
      {"spares full: only the magazine is filled", max, 8, max, int16_t(items[kWeapon].amount + 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t o = place_item(kWeapon, 4, 1500, 1500, 0, int16_t(items[kWeapon].amount + 10));
    set_count(kWeapon, -1);
    set_count(kAmmunition, c.spares);
    // The rounds in the magazine are kept 4 bytes into the trigger record and must go back to 5,
    // since the previous row loaded it.
    game::store<int16_t>(trigger + 4, 5);
    destroyed->calls.clear();
    EXPECT_EQ(take(kWeapon, o), 1u);
    EXPECT_EQ(half(trigger + 4), c.magazine_after);
    EXPECT_EQ(count(kAmmunition), c.spares_after);
    EXPECT_EQ(count(kWeapon), 1);
    EXPECT_EQ(object(o).get(game::map_object::mass), c.amount_left);
    EXPECT_EQ(destroyed->calls.size(), 1u);
  }
  EXPECT_EQ(ready.calls.size(), 2u);  // a new weapon each time
}

// A weapon goes into the player's hand only through the rounds its item carries: without
// rounds beyond the definition's amount it is counted and nothing more; with them, several
// pick-ups of one item ready it and report it gone once.
TEST_F(ItemTest, WeaponIsReadiedAndReportedOnlyWithTheRoundsItCarries) {
  uint32_t trigger = new_global(22);
  record(game::GetTriggerData, trigger);
  Recorded& lookup = record(game::ItemTypeToWeaponType, 0);
  // Answering 1 lets the code go on to ready_weapon, so the two recorders are expected to show the
  // same number of calls.
  Recorded& should = record(game::should_switch_to_weapon, 1);
  Recorded& ready = record(game::ready_weapon, 1);
  struct Case {
    const char* what;
    int16_t pickups, rounds;
    uint32_t taken;
    size_t looked_up, readied, reported;
  };
  const Case cases[] = {
      {"no rounds of its own", 1, 0, 0u, 0, 0, 0},
      {"two pick-ups, the rounds taken by the first", 2, 10, 1u, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The count per pick-up makes one take handle the same item several times. In the second row
    // the first round of work empties the item, so the second finds no rounds and neither looks up
    // nor readies anything.
    items[kWeapon].count_per_pickup = c.pickups;
    install_items();
    int32_t o = place_item(kWeapon, 4, 1500, 1500, 0, int16_t(items[kWeapon].amount + c.rounds));
    set_count(kWeapon, -1);
    set_count(kAmmunition, 2);
    game::store<int16_t>(trigger + 4, 5);
    for (Recorded* r : {&lookup, &should, &ready, destroyed}) r->calls.clear();
    // The result follows the rounds and not the count: the first row returns 0 although the
    // player's count becomes 1.
    EXPECT_EQ(take(kWeapon, o), c.taken);
    EXPECT_EQ(count(kWeapon), 1);
    EXPECT_EQ(lookup.calls.size(), c.looked_up);
    EXPECT_EQ(should.calls.size(), c.readied);
    EXPECT_EQ(ready.calls.size(), c.readied);
    EXPECT_EQ(destroyed->calls.size(), c.reported);
  }
}

// An item of the weapon kind that no weapon names (the physics file's weapons name other
// items, or none) gives no weapon: made, it carries only its own amount; picked up with rounds
// on it, it is counted and nothing is loaded, readied or reported, its rounds left on it.
TEST_F(ItemTest, AWeaponItemThatNoWeaponNamesGivesNoWeapon) {
  stand_in(game::ItemTypeToWeaponType, {});  // the game's own lookup
  // Weapon 0 was the only one naming this item, so after this the lookup finds no match.
  game::Ref<game::weapon_definition>{weapons}.set(game::weapon_definition::item_type, int16_t(-1));
  uint32_t trigger = new_global(22);
  Recorded& loaded = record(game::GetTriggerData, trigger);
  Recorded& should = record(game::should_switch_to_weapon, 1);
  Recorded& ready = record(game::ready_weapon, 1);
  // Had a weapon matched, 13 would have put 6 rounds on the new item, so the bare amount below
  // shows that nothing was added.
  record(game::random, 13);

  int32_t o = new_item(new_location(1536, 1536, 4), kWeapon);
  ASSERT_NE(o, -1);
  EXPECT_EQ(object(o).get(game::map_object::mass), items[kWeapon].amount);

  o = place_item(kWeapon, 4, 1500, 1500, 0, int16_t(items[kWeapon].amount + 10));
  set_count(kWeapon, -1);
  set_count(kAmmunition, 2);
  destroyed->calls.clear();
  EXPECT_EQ(take(kWeapon, o), 0u);
  EXPECT_EQ(count(kWeapon), 1);
  EXPECT_EQ(count(kAmmunition), 2);
  EXPECT_EQ(object(o).get(game::map_object::mass), items[kWeapon].amount + 10);
  EXPECT_TRUE(loaded.calls.empty());
  EXPECT_TRUE(should.calls.empty());
  EXPECT_TRUE(ready.calls.empty());
  EXPECT_TRUE(destroyed->calls.empty());
}

TEST_F(ItemTest, AccessLevelFromTheItemsFacing) {
  int32_t held_level = 0;
  // The player holds level 0 and no other, and this stays so for every row. Facing 0 is therefore
  // refused, while the other rows are given their level.
  stand_in(game::player_has_access_level, [&](GuestContext& g) { g.r[3] = int16_t(g.r[4]) == held_level ? 1u : 0u; });
  Recorded& given = record(game::set_player_access_level);
  int32_t o = place_item(kAccess, 4, 1500, 1500);
  // The level is the facing divided by 16, rounded up: 1 and 16 both give level 1, and 17 begins
  // level 2.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {16, 1}, {17, 2}};
  for (auto [facing, level] : cases) {
    object(o).set(game::map_object::facing, int16_t(facing));
    given.calls.clear();
    EXPECT_EQ(take(kAccess, o), level == 0 ? 0u : 1u) << facing;
    if (level != 0) {
      ASSERT_EQ(given.calls.size(), 1u);
      EXPECT_EQ(int16_t(given.calls[0].r[4]), level);
    }
  }
}

TEST_F(ItemTest, OneBallAtATimeAndPowerups) {
  int32_t ball = place_item(kBall, 4, 1500, 1500);
  EXPECT_EQ(take(kBall, ball), 1u);
  EXPECT_EQ(count(kBall), 1);
  // Recorded afresh after the first ball, so an empty list means that the refused second ball
  // never reached the reloading step.
  Recorded& reload = record(game::process_new_item_for_reloading);
  EXPECT_EQ(take(kBall, ball), 0u);
  EXPECT_TRUE(reload.calls.empty());

  Recorded& powerups = record(game::process_player_powerup, 0);
  int32_t p = place_item(kPowerup, 4, 1500, 1500);
  EXPECT_EQ(take(kPowerup, p), 0u);
  // The powerup's own processing decides whether the item is taken, and changing the recorder's
  // result affects the calls that follow.
  powerups.result = 1;
  EXPECT_EQ(take(kPowerup, p), 1u);
  ASSERT_EQ(powerups.calls.size(), 2u);
  EXPECT_EQ(powerups.calls[1].r[4], items[kPowerup].powerup);
}

TEST_F(ItemTest, ViewedPlayerSeesAndHearsThePickUp) {
  place_player();
  int32_t o = place_item(kAmmunition, 4, 1600, 1536);
  call(game::swipe_nearby_items, {0u});
  EXPECT_FALSE(flags(o) & 0x8000);
  ASSERT_EQ(sound->calls.size(), 1u);
  EXPECT_EQ(int16_t(sound->calls[0].r[3]), items[kAmmunition].pickup_sound);
  EXPECT_EQ(sound->calls[0].r[4], 0u);
  ASSERT_EQ(fade->calls.size(), 1u);
  EXPECT_EQ(fade->calls[0].r[3], 7u);
  ASSERT_EQ(message->calls.size(), 1u);
  // The message is handed the address of the item's definition, which is the table's base plus the
  // type times the 68 bytes of a record.
  EXPECT_EQ(message->calls[0].r[3], item_table + kAmmunition * 68u);
  EXPECT_EQ(message->calls[0].r[4], 300u);

  // Another player's pick-up is silent here.
  game::store<int16_t>(current_index, 1);
  // Player 0 still does the swiping and the item is still removed; the sound count staying at 1
  // shows that only the effects for the viewed player are held back.
  int32_t q = place_item(kAmmunition, 4, 1600, 1536);
  call(game::swipe_nearby_items, {0u});
  EXPECT_FALSE(flags(q) & 0x8000);
  EXPECT_EQ(sound->calls.size(), 1u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
