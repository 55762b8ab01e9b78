// Placing objects in polygons, moving them between polygons, riders, removal and sizes.
#include <cstring>

#include "support/object_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::map_object;
using game::store;
namespace mb = map_builder;

namespace {

// Fixture for objects on a small two-polygon map. Tests read an object's fields, its polygon's
// list and the lists by kind, since a placement or removal has to keep all of them in step.
struct MapObjectTest : ObjectTest {
  // Also called by hand within a test to get a fresh object array, so it has to stay repeatable.
  void SetUp() override {
    ObjectTest::SetUp();
    orphans = &record(game::orphan_sound);
  }
  // Two 1024-unit squares side by side: polygon 0 at x 0..1024, polygon 1 at x 1024..2048.
  void two_rooms(int16_t media = -1) {
    // Only the first two squares of the grid are kept, which leaves the outer walls with a single
    // owner. The tests for the map's edge need such walls.
    std::vector<mb::PolygonDef> defs = mb::grid(2, 1024);
    defs.resize(2);
    defs[0].media = media;
    load_map(mb::build(defs));
  }
  // Builds a placement record in guest memory: x, y, z and polygon at +0 to +6, the facing at +8
  // and the flags at +12. The halfword at +10 is not written.
  uint32_t location(int16_t x, int16_t y, int16_t z, int16_t p, uint16_t f) {
    uint32_t l = new_global(14, 2);
    store<int16_t>(l, x);
    store<int16_t>(l + 2, y);
    store<int16_t>(l + 4, z);
    store<int16_t>(l + 6, p);
    store<int16_t>(l + 8, 32);
    store<uint16_t>(l + 12, f);
    return l;
  }
  // Gathers position and polygon into one value, so a single comparison catches a change in
  // either.
  std::vector<int16_t> where(int32_t i) const {
    return {object(i).get(map_object::x), object(i).get(map_object::y), object(i).get(map_object::z),
            object(i).get(map_object::polygon)};
  }
  Recorded* orphans = nullptr;
};

// Places five objects in the same polygon while the liquid's height varies, and checks how the
// placement flags turn into a height and object flags.
TEST_F(MapObjectTest, NewMapObjectPlacesFromFloorOrCeilingAndMarksLiquids) {
  struct Case {
    uint16_t location_flags;
    int16_t z, media_height;
    int16_t expect_z;
    uint16_t expect_flags;  // besides the kind and 0x8000
  };
  // Flag 2 measures z from the ceiling: 1024 - 128 = 896, and 1024 - 1000 = 24. In the results,
  // flag 1 becomes 0x0020 and flag 2 becomes 0x0008. The mark 0x0040 appears when the liquid's
  // height is at or above the final z, so a height of 9 against z 10 leaves it off.
  const Case cases[] = {
      {0x0003, -128, -32768, 896, 0x0028},  // from the ceiling (1024), hidden
      {0x0000, 10, -32768, 10, 0},
      {0x0001, 10, 9, 10, 0x0020},
      {0x0000, 10, 10, 10, 0x0040},  // the surface exactly at z: in the liquid
      {0x0002, -1000, 24, 24, 0x0048},
  };
  two_rooms(0);
  for (const Case& c : cases) {
    // The height has to be set before the placement, because the flags are read straight after it.
    set_media(0, c.media_height);
    // The last argument, 5, is the kind, which comes back in the low bits of the flags beside
    // 0x8000, the bit for a slot in use.
    int32_t i = int32_t(call(game::new_map_object, {location(100, 200, c.z, 0, c.location_flags), 7, 5}));
    ASSERT_NE(i, -1);
    EXPECT_EQ(where(i), (std::vector<int16_t>{100, 200, c.expect_z, 0})) << c.location_flags << " " << c.z;
    EXPECT_EQ(flags(i), 0x8005 | c.expect_flags) << c.location_flags << " " << c.z;
    EXPECT_EQ(object(i).get(map_object::facing), 32);
    EXPECT_EQ(polygon_list(0).front(), i);
  }
  // New objects go in at the head of the polygon's list, so the list reads from newest to oldest.
  EXPECT_EQ(polygon_list(0), (std::vector<int32_t>{4, 3, 2, 1, 0}));
}

// The object already carries 0x0100 when it is placed with the liquid exactly at its height. It
// then gains 0x0200 and not the 0x0040 that an ordinary object gets.
TEST_F(MapObjectTest, AFloatingObjectInALiquidIsWeightless) {
  two_rooms(0);
  set_media(0, 50);
  // new_object is replaced so that the slot already has 0x0100 set before the liquid is looked at.
  stand_in(game::new_object, [this](GuestContext& c) {
    object(3).set(map_object::flags, 0x8000 | 0x0100 | 5);
    c.r[3] = 3;
  });
  EXPECT_EQ(place(5, 0, 10, 10, 50), 3);
  EXPECT_EQ(flags(3), 0x8000 | 0x0100 | 0x0200 | 5);
}

TEST_F(MapObjectTest, AnObjectInNoPolygonOfTheLevelTakesNoSlotAndTouchesNoPolygon) {
  // A damaged map's placement in polygon -1, or past the polygons; the array full of items,
  // so that taking a slot would purge one.
  two_rooms(0);
  set_media(0, 100);
  // An index of -1 would land on the record just before polygon 0, so that memory is set aside and
  // watched.
  const uint32_t guard = guard_before_polygons();
  std::memset(guest_ptr(guard), 0xFF, game::polygon_data::kSize);
  store<int16_t>(guard + 120, -1);  // no liquid
  for (int i = 0; i < game::kMaximumObjects; ++i) place(5, 1, 1500, 500);
  // Both snapshots are taken after the array is full, so purging an item or writing to the guard
  // record changes one of them.
  const std::vector<uint8_t> objects_before = snapshot();
  const std::vector<uint8_t> guard_before = bytes(guard, game::polygon_data::kSize);
  // With two polygons, -1 and 2 are the nearest values outside the valid range on either side.
  for (int16_t p : {int16_t(-1), int16_t(2)}) {
    SCOPED_TRACE(p);
    EXPECT_EQ(int32_t(call(game::new_map_object, {location(100, 200, 0, p, 0), 7, 5})), -1);
    // The polygon is widened with its sign, so -1 arrives in the register as 0xFFFFFFFF.
    EXPECT_EQ(int32_t(call(game::new_map_object3d, {point(100, 200, 0), uint32_t(int32_t(p)), 7, 0, 5})), -1);
    EXPECT_EQ(snapshot(), objects_before) << "a slot was taken";
    EXPECT_EQ(bytes(guard, game::polygon_data::kSize), guard_before) << "the record before polygon 0 changed";
  }
}

TEST_F(MapObjectTest, TranslateWithAGivenPolygon) {
  two_rooms();
  // Each placement goes to the head, so the list is c, b, a. Moving b then tests unlinking from
  // the middle.
  int32_t a = place(5, 0, 100, 100), b = place(5, 0, 200, 200), c = place(5, 0, 300, 300);
  // The same polygon: nothing is relinked, even for a far-away location.
  EXPECT_EQ(call(game::translate_map_object, {uint32_t(b), point(1500, 500, 7), 0}), 0u);
  // The point at x 1500 lies inside polygon 1's square, yet the object stays in polygon 0. A
  // polygon passed by the caller is taken as given and not checked against the location.
  EXPECT_EQ(where(b), (std::vector<int16_t>{1500, 500, 7, 0}));
  EXPECT_EQ(polygon_list(0), (std::vector<int32_t>{c, b, a}));
  // Another polygon: out of the middle of the old list, first in the new one.
  EXPECT_EQ(call(game::translate_map_object, {uint32_t(b), point(1600, 500, 0), 1}), 1u);
  // Unlinking b has to join c to a; otherwise a would drop out of the list.
  EXPECT_EQ(polygon_list(0), (std::vector<int32_t>{c, a}));
  EXPECT_EQ(polygon_list(1), (std::vector<int32_t>{b}));
  EXPECT_EQ(where(b), (std::vector<int16_t>{1600, 500, 0, 1}));
}

// With -1 for the polygon, the move follows the path from the old location across the lines. The
// result says whether the polygon changed, not whether the object reached its target.
TEST_F(MapObjectTest, TranslateFindsThePolygonAndStopsOnTheMapsEdge) {
  two_rooms();
  int32_t i = place(7, 0, 500, 500, 3);
  // The address is kept because the location is also an output: the move may write a corrected
  // point back to it.
  uint32_t to = point(1500, 700, 3);
  EXPECT_EQ(call(game::translate_map_object, {uint32_t(i), to, uint32_t(-1)}), 1u);
  EXPECT_EQ(where(i), (std::vector<int16_t>{1500, 700, 3, 1}));
  EXPECT_EQ(polygon_list(0), std::vector<int32_t>{});
  EXPECT_EQ(polygon_list(1), std::vector<int32_t>{i});
  // Out through the far wall of polygon 1 (a line with one owner): stopped on it.
  to = point(2548, 700, 3);
  EXPECT_EQ(call(game::translate_map_object, {uint32_t(i), to, uint32_t(-1)}), 0u);
  // The path runs along y = 700 from x 1500 towards 2548, so it is cut at the wall at x = 2048
  // with y unchanged. The call above returns 0 because the polygon is still 1.
  EXPECT_EQ(where(i), (std::vector<int16_t>{2048, 700, 3, 1}));
  EXPECT_EQ(half(to), 2048) << "the new location is rewritten";
  // Through another polygon and out of the map: the last polygon reached.
  to = point(-700, 700, 3);
  EXPECT_EQ(call(game::translate_map_object, {uint32_t(i), to, uint32_t(-1)}), 1u);
  // The object leaves polygon 1, crosses polygon 0 and stops at the wall at x = 0. The result is 1
  // this time, although the target was not reached.
  EXPECT_EQ(where(i), (std::vector<int16_t>{0, 700, 3, 0}));
}

// Riders form a chain through the parasitic_object field. A move updates the whole chain, while a
// removal frees the host and the first rider only.
TEST_F(MapObjectTest, RidersFollowTheirHostAndOnlyTheFirstIsRemovedWithIt) {
  two_rooms();
  int32_t host = place(2, 0, 100, 100, 5);
  // The first rider hangs from the host, and the second is added at the end of the chain, behind
  // the first.
  int32_t r1 = int32_t(call(game::attach_parasitic_object, {uint32_t(host), 11, 0}));
  int32_t r2 = int32_t(call(game::attach_parasitic_object, {uint32_t(host), 12, 0}));
  EXPECT_EQ(object(host).get(map_object::parasitic_object), r1);
  EXPECT_EQ(object(r1).get(map_object::parasitic_object), r2);
  EXPECT_EQ(where(r2), (std::vector<int16_t>{100, 100, 5, -1})) << "at the host, in no polygon yet";
  EXPECT_EQ(flags(r2), 0x8000);
  call(game::translate_map_object, {uint32_t(host), point(1200, 300, 9), uint32_t(-1)});
  for (int32_t r : {r1, r2}) EXPECT_EQ(where(r), (std::vector<int16_t>{1200, 300, 9, 1}));
  EXPECT_EQ(polygon_list(1), std::vector<int32_t>{host}) << "riders are in no polygon list";

  call(game::remove_map_object, {uint32_t(host)});
  EXPECT_EQ(flags(host) & 0x8000, 0);
  EXPECT_EQ(flags(r1) & 0x8000, 0);
  EXPECT_EQ(flags(r2) & 0x8000, 0x8000);
  // The second rider keeps its slot and stays in the list for kind 0, the kind that riders are
  // given.
  EXPECT_EQ(list(0), std::vector<int32_t>{r2});
  EXPECT_EQ(list(8).front(), r1) << "the rider freed after its host";
  // List 8 holds the free slots. A freed slot goes in at the head, so the last one freed is read
  // first.
  EXPECT_EQ(list(8)[1], host);
  EXPECT_EQ(polygon_list(1), std::vector<int32_t>{});
  EXPECT_EQ(object(host).get(map_object::next_object), -1);
  EXPECT_EQ(object(host).get(map_object::parasitic_object), r1) << "other fields are left";
  // The sound is orphaned once, for the host. No call is made for the rider freed with it.
  ASSERT_EQ(orphans->calls.size(), 1u);
  EXPECT_EQ(orphans->calls[0].r[3], uint32_t(host));

  // remove_parasitic_object frees the first rider only.
  int32_t h2 = place(2, 0, 10, 10);
  int32_t q1 = int32_t(call(game::attach_parasitic_object, {uint32_t(h2), 1, 0}));
  int32_t q2 = int32_t(call(game::attach_parasitic_object, {uint32_t(h2), 1, 0}));
  call(game::remove_parasitic_object, {uint32_t(h2)});
  // The host's link becomes -1 here and does not pass on to q2, whereas remove_map_object leaves
  // the link as it was.
  EXPECT_EQ(object(h2).get(map_object::parasitic_object), -1);
  EXPECT_EQ(flags(q1) & 0x8000, 0);
  EXPECT_EQ(flags(q2) & 0x8000, 0x8000);
}

// Covers objects whose polygon field names a list that does not contain them, and an attachment
// when no slot is left.
TEST_F(MapObjectTest, ObjectsMissingFromTheirPolygonListAndAFullArray) {
  two_rooms();
  // The word an unlink through index -1 would write.
  uint32_t before = objects_array - 50 + 26;
  // The marker sits where the next_object field of an object at index -1 would be, in a record of
  // 50 bytes. It must read the same at the end.
  store<int16_t>(before, 0x5555);
  int32_t a = place(5, 0, 100, 100), b = place(5, 0, 200, 200);
  // make takes a slot without linking it into a polygon, so setting the polygon field next creates
  // the mismatch.
  int32_t c = make(5), d = make(5);
  object(c).set(map_object::polygon, 0);  // polygon 0's list does not hold c or d
  object(d).set(map_object::polygon, 0);
  EXPECT_EQ(call(game::translate_map_object, {uint32_t(c), point(1300, 300, 0), 1}), 1u);
  // The search through polygon 0's list ends without finding c, so that list keeps its order. The
  // object is still linked into polygon 1.
  EXPECT_EQ(polygon_list(0), (std::vector<int32_t>{b, a}));
  EXPECT_EQ(polygon_list(1), std::vector<int32_t>{c});
  call(game::remove_map_object, {uint32_t(d)});
  EXPECT_EQ(polygon_list(0), (std::vector<int32_t>{b, a}));
  EXPECT_EQ(half(before), 0x5555);
  EXPECT_EQ(flags(d) & 0x8000, 0);
  // A rider with no free slot (and nothing to purge): -1, and the chain is left alone.
  SetUp();
  // The objects that fill the array are of kind 2, which are not purged to make room, unlike the
  // items used in an earlier test.
  int32_t host = make(2);
  while (head(8) != -1) make(2);
  EXPECT_EQ(call(game::attach_parasitic_object, {uint32_t(host), 1, 0}), uint32_t(-1));
  EXPECT_EQ(object(host).get(map_object::parasitic_object), -1);
}

// Checks which kinds are answered directly and which are passed on to the monster or scenery
// routine.
TEST_F(MapObjectTest, DimensionsByOwnerKind) {
  struct Case {
    int16_t kind, owner;
    const char* callee;  // nullptr: answered here
    int16_t radius, height;
  };
  // Kinds 0, 1 and 6 go to the scenery routine, but for kind 0 an owner of 8 gives zeros, and so
  // does an owner of -1 for kind 6. The value 0x77 means that the outputs were left to the routine
  // called.
  const Case cases[] = {
      {5, 3, nullptr, 128, 128}, {7, 3, nullptr, 128, 128},   {3, 3, nullptr, 0, 0},
      {4, 3, nullptr, 0, 0},     {2, 3, "get_monster_dimensions", 0x77, 0x77},
      {1, 3, "get_scenery_dimensions", 0x77, 0x77},           {6, 7, "get_scenery_dimensions", 0x77, 0x77},
      {0, 0, "get_scenery_dimensions", 0x77, 0x77},           {0, 8, nullptr, 0, 0},  // a dead player's body
      {6, -1, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t i = make(c.kind);
    object(i).set(map_object::owner_index, c.owner);
    uint32_t out = new_global(4);
    store<int16_t>(out, 0x77);
    store<int16_t>(out + 2, 0x77);
    int monster_calls = 0, scenery_calls = 0;
    // The caller's own output addresses have to be passed through, since the monster routine fills
    // them directly.
    stand_in(game::get_monster_dimensions, [&](GuestContext& r) {
      ++monster_calls;
      EXPECT_EQ(r.r[3], uint32_t(int32_t(c.owner)));
      EXPECT_EQ(r.r[4], out);
      EXPECT_EQ(r.r[5], out + 2);
    });
    stand_in(game::get_scenery_dimensions, [&](GuestContext& r) {
      ++scenery_calls;
      EXPECT_EQ(r.r[3], uint32_t(int32_t(c.owner)));
    });
    call(game::get_object_dimensions, {out, out + 2, uint32_t(i)});
    // A std::string cannot be built from a null pointer, so no callee becomes an empty name. That
    // name matches neither routine, and both counts are expected to be 0.
    std::string callee = c.callee ? c.callee : "";
    EXPECT_EQ(monster_calls, callee == "get_monster_dimensions" ? 1 : 0) << c.kind << " " << c.owner;
    EXPECT_EQ(scenery_calls, callee == "get_scenery_dimensions" ? 1 : 0) << c.kind << " " << c.owner;
    EXPECT_EQ(half(out), c.radius) << c.kind << " " << c.owner;
    EXPECT_EQ(half(out + 2), c.height) << c.kind << " " << c.owner;
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
