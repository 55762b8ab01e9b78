// The per-kind and free lists of object slots, their cursors, and their rebuild after a
// saved game is loaded.
#include "support/object_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::map_object;
using game::store;

namespace {

using ObjectListTest = ObjectTest;

TEST_F(ObjectListTest, CreationTakesFreeSlotsInOrderAndReusesTheLastFreed) {
  EXPECT_EQ(make(1), 0);
  EXPECT_EQ(make(1), 1);
  EXPECT_EQ(make(1), 2);
  EXPECT_EQ(call(game::get_first_object_link, {1}), 2u);
  EXPECT_EQ(list(1), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(call(game::get_first_object_link, {8}), 3u);
  EXPECT_EQ(call(game::get_link, {5}), game::object_links.address() + 40);
  call(game::remove_object_links, {1});
  EXPECT_EQ(list(1), (std::vector<int32_t>{2, 0}));
  EXPECT_EQ(game::get_object_link(0).get(game::object_link::previous), 2);
  EXPECT_EQ(make(5), 1) << "last freed, first reused";
  EXPECT_EQ(make(5), 3);
  EXPECT_EQ(list(5), (std::vector<int32_t>{3, 1}));
}

TEST_F(ObjectListTest, CursorsFollowRemovalsButNotOwnerChanges) {
  for (int i = 0; i < 3; ++i) make(7);  // list 7: 2, 1, 0
  set_cursor(7, 1);
  call(game::remove_object_links, {1});
  EXPECT_EQ(cursor(7), 0) << "the walk visits the removed object's successor";
  call(game::remove_object_links, {0});
  EXPECT_EQ(cursor(7), -1) << "no successor: the walk ends";
  EXPECT_EQ(list(8).front(), 0);
  set_cursor(7, 2);
  call(game::set_object_owner, {2, 6});
  EXPECT_EQ(cursor(7), 2);
  EXPECT_EQ(flags(2), 0x8006);
  EXPECT_EQ(list(7), std::vector<int32_t>{});
  EXPECT_EQ(list(6), std::vector<int32_t>{2});
  call(game::turn_object_to_shit, {2});
  EXPECT_EQ(flags(2), 0x8007);
  EXPECT_EQ(list(7), std::vector<int32_t>{2});
}

TEST_F(ObjectListTest, RebuildRunsFromTheHighestIndex) {
  store<int16_t>(physics_info + 40, 10);  // no collection of a pair in use
  store<int16_t>(physics_info + 42, 40);
  for (int i : {5, 9}) object(i).set(map_object::flags, 0x8001);
  object(12).set(map_object::flags, 0x8007);
  set_cursor(3, 77);
  call(game::build_links_from_objects);
  EXPECT_EQ(list(1), (std::vector<int32_t>{9, 5}));
  EXPECT_EQ(game::get_object_link(5).get(game::object_link::previous), 9);
  EXPECT_EQ(list(7), std::vector<int32_t>{12});
  std::vector<int32_t> free_list = list(8);
  ASSERT_EQ(free_list.size(), 381u);
  EXPECT_EQ(free_list.front(), 383);
  EXPECT_EQ(free_list.back(), 0);
  EXPECT_EQ(list(0), std::vector<int32_t>{});
  EXPECT_EQ(cursor(3), 77) << "cursors are left alone";
}

TEST_F(ObjectListTest, RebuildFitsSavedShapesToTheCollectionPairInUse) {
  store<int16_t>(physics_info + 40, 10);
  store<int16_t>(physics_info + 42, 40);
  struct Case {
    uint8_t byte;
    uint32_t collection;
    bool exists;
    uint32_t expect;  // collection afterwards
    bool asked;       // collection_exists asked about collection + 1
    bool kept;        // the shape left as it was, its top byte too
  };
  // Bounds 10..40: a collection inside them has b = 1 when it is a multiple of 5. A shape is
  // rewritten (its top byte lost) whenever b differs from the byte, even when the collection
  // ends up the same (15 with no 16 to go to); kept when b equals the byte (15 with 1, 16
  // with 0) or the collection lies outside the bounds (5, 41).
  const Case cases[] = {
      {0, 15, true, 16, true, false},   {0, 15, false, 15, true, false}, {1, 16, true, 15, false, false},
      {1, 17, true, 16, false, false},  {1, 15, true, 15, false, true},  {0, 16, true, 16, false, true},
      {0, 5, true, 5, false, true},     {1, 41, true, 41, false, true},
      {0, 40, true, 41, true, false},  // bounds inclusive
  };
  for (const Case& c : cases) {
    store<uint8_t>(system_info + 7, c.byte);
    Recorded& exists = record(game::collection_exists, c.exists ? 1 : 0);
    uint32_t shape = 0x0A000000u | 0x00300000u | c.collection << 10 | 0x123u;
    object(4).set(map_object::flags, 0x8002);
    object(4).set(map_object::shape, shape);
    call(game::build_links_from_objects);
    uint32_t got = object(4).get(map_object::shape);
    std::string label = std::to_string(c.byte) + "/" + std::to_string(c.collection);
    EXPECT_EQ((got >> 10) & 0x3FF, c.expect) << label;
    EXPECT_EQ(got & 0x3FF, 0x123u) << label;
    EXPECT_EQ((got >> 20) & 0xF, 3u) << label;
    EXPECT_EQ(got >> 24, c.kept ? 0x0Au : 0u) << label << ": a rewritten shape loses its top byte";
    ASSERT_EQ(exists.calls.size(), c.asked ? 1u : 0u) << label;
    if (c.asked) {
      EXPECT_EQ(exists.calls[0].r[3], c.collection + 1) << label;
    }
    EXPECT_EQ(list(2), std::vector<int32_t>{4});
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
