// Fresh objects, purging a full array, and the per-tick movement of loose objects.
#include <map>

#include "support/object_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::map_object;
using game::store;
namespace mb = map_builder;

namespace {

// The map has two polygons, and polygon 1 alone is given media 0, so a test picks dry ground or
// liquid by the polygon it places an object in. SetUp starts from an empty object array, and the
// table tests below call it again for each row to get that state back.
struct ObjectMovementTest : ObjectTest {
  void SetUp() override {
    ObjectTest::SetUp();
    std::vector<mb::PolygonDef> defs = mb::grid(2, 1024);
    defs.resize(2);
    defs[1].media = 0;
    defs[1].type = 25;
    load_map(mb::build(defs));
    set_media(0, -32768);
    record(game::orphan_sound);
    // An effect's removal removes its object (the effect index is the object's here).
    stand_in(game::remove_effect, [this](GuestContext& c) {
      removed_effects.push_back(int32_t(c.r[3]));
      // The index is sign-extended from its low 16 bits before the same context is handed on to
      // remove_map_object. This works because fill stores an effect object's own slot in its
      // owner_index.
      c.r[3] = uint32_t(s16(c.r[3]));
      game::remove_map_object(c);
    });
  }
  // Reads the low half of a register as signed, so 0xFFC0 gives -64 whatever the upper half holds.
  static int32_t s16(uint32_t v) { return int16_t(uint16_t(v)); }
  // Fills every free slot with objects of these kinds, in turn; the purgeable kinds are
  // placed in polygon 0.
  std::vector<int32_t> fill(std::vector<int16_t> kinds) {
    // Runs until the free list is empty (head -1), taking the kinds in rotation: from an empty
    // array of 384 slots, two kinds get 192 objects apiece and three kinds get 128. Kinds 0 to 3
    // go through make and so belong to no polygon.
    std::vector<int32_t> made;
    for (size_t n = 0; head(8) != -1; ++n) {
      int16_t kind = kinds[n % kinds.size()];
      int32_t i = kind >= 4 ? place(kind, 0, 10, 10) : make(kind);
      if (kind == 4) object(i).set(map_object::owner_index, int16_t(i));
      made.push_back(i);
    }
    return made;
  }
  // Counts the slots in use (bit 0x8000) by kind, the low three bits of the flags. A kind with no
  // objects has no entry, which matters when two of these maps are compared: a zero entry and a
  // missing one are unequal.
  std::map<int, int> kind_counts() const {
    std::map<int, int> counts;
    for (int i = 0; i < 384; ++i)
      if (flags(i) & 0x8000) ++counts[flags(i) & 7];
    return counts;
  }
  std::vector<int32_t> removed_effects;
};

// Slot 0 is filled with stale values first, so that the checks tell the fields new_object resets
// (mass, sequence) from those it leaves alone (location, transfer_period).
TEST_F(ObjectMovementTest, AFreshObject) {
  object(0).set(map_object::x, 11);
  object(0).set(map_object::z, 13);
  object(0).set(map_object::transfer_period, 21);
  object(0).set(map_object::mass, 99);
  object(0).set(map_object::sequence, 0x3003);
  EXPECT_EQ(call(game::new_object, {0x00123456, 77, 5}), 0u);
  EXPECT_EQ(object(0).get(map_object::polygon), -1);
  EXPECT_EQ(object(0).get(map_object::shape), 0x00123456u);
  EXPECT_EQ(object(0).get(map_object::facing), 77);
  // 0x8005 is the in-use bit 0x8000 with kind 5 in the low bits.
  EXPECT_EQ(flags(0), 0x8005);
  EXPECT_EQ(object(0).get(map_object::mass), 1);
  EXPECT_EQ(object(0).get(map_object::sound_pitch), 0x10000);
  EXPECT_EQ(object(0).get(map_object::transfer_mode), -1);
  EXPECT_EQ(object(0).get(map_object::sequence), 0);
  EXPECT_EQ(object(0).get(map_object::unused_46), 256);
  EXPECT_EQ(object(0).get(map_object::next_object), -1);
  EXPECT_EQ(object(0).get(map_object::parasitic_object), -1);
  EXPECT_EQ(object(0).get(map_object::x), 11) << "the location is kept";
  EXPECT_EQ(object(0).get(map_object::z), 13);
  EXPECT_EQ(object(0).get(map_object::transfer_period), 21);
  EXPECT_EQ(make(0, 0xFFFFFFFFu), 1);
  EXPECT_EQ(flags(1), 0x8020) << "no shape: hidden";
}

TEST_F(ObjectMovementTest, AFullArrayPurgesByTheKindBeingCreated) {
  // 382 objects of kinds 0 to 3, then two items: a monster's object purges both, the
  // newer first, and takes the older one's slot.
  for (int n = 0; n < 382; ++n) make(int16_t(n % 4));
  // The items land in slots 382 and 383. List 5 runs newest first, so the purge frees 383 and then
  // 382, and the slot freed last is the first to be reused.
  int32_t older = place(5, 0, 1, 1), newer = place(5, 0, 2, 2);
  EXPECT_EQ(make(2), older);
  EXPECT_EQ(list(8), std::vector<int32_t>{newer});
  EXPECT_EQ(polygon_list(0), std::vector<int32_t>{});
  EXPECT_EQ(make(2), newer);
  EXPECT_EQ(make(2), -1) << "kinds 0 to 3 are never purged";
  // 382 is 4 * 95 + 2, so the rotation gives kinds 0 and 1 one extra object and kind 2 exactly 95;
  // the two successful creations above add the rest.
  EXPECT_EQ(kind_counts()[2], 95 + 2);
}

// A row fills the array with a mix of kinds, creates one more object and compares the counts per
// kind before and after. The label reads the first two entries of fill, so a row must name at
// least two kinds.
TEST_F(ObjectMovementTest, PurgeOrderTable) {
  struct Case {
    std::vector<int16_t> fill;
    int16_t creating;
    bool gets_slot;
    int purged_kind;  // the kind that lost one object (-1 none)
  };
  const Case cases[] = {
      {{0, 5}, 4, false, -1},        // an effect never purges items
      {{0, 5}, 1, true, 5},          {{5, 4}, 5, true, 4},  // effects before items
      {{6, 7}, 7, true, 7},          {{6, 0}, 7, false, -1},  // debris purges only debris
      {{6, 4}, 6, true, 6},          {{4, 7, 6}, 6, true, 7},  // debris first
      {{4, 2}, 4, true, 4},          {{6, 4}, 4, true, 6},
  };
  for (const Case& c : cases) {
    SetUp();
    fill(c.fill);
    std::map<int, int> before = kind_counts();
    int32_t i = make(c.creating);
    std::string label = std::to_string(c.creating) + " into " + std::to_string(c.fill[0]) + "," + std::to_string(c.fill[1]);
    EXPECT_EQ(i != -1, c.gets_slot) << label;
    std::map<int, int> after = kind_counts();
    // The new object is counted in before the comparison. With kinds 4 and 2 and a new 4, the
    // expected count is 192 + 1 - 10 = 183.
    if (c.gets_slot) ++before[c.creating];
    if (c.purged_kind >= 0) {
      EXPECT_EQ(after[c.purged_kind], before[c.purged_kind] - 10) << label << ": ten purged at once";
      // Putting the ten back makes the whole-map comparison below prove that no other kind lost or
      // gained an object.
      after[c.purged_kind] += 10;
    }
    EXPECT_EQ(after, before) << label;
  }
}


// move_object's step with translate_object answering each pattern of result flags.
TEST_F(ObjectMovementTest, TheStepReactsToTheFirstFlagThatHolds) {
  // Rows with several bits fix the precedence: 0x02A2 removes the object although 0x0080 and
  // 0x0200 are set too, and 0x008A deflects with 0 because 0x0008 is tested ahead of 0x0080.
  // Without 0x0002 the object just decelerates with mode 0.
  struct Case {
    uint32_t flags;
    bool floats;
    int16_t supporting;
    const char* reaction;
    int32_t argument;  // the mode, or DeflectObject's
  };
  const Case cases[] = {
      {0x0000, false, 0, "DecelerateObject", 0}, {0x0001, false, 0, "DecelerateObject", 0},
      {0x0022, false, 0, "remove_map_object", 0}, {0x02A2, false, 0, "remove_map_object", 0},
      {0x000A, false, 0, "DeflectObject", 0},     {0x008A, false, 0, "DeflectObject", 0},
      {0x0082, false, 0, "DeflectObject", 1},     {0x0012, false, 0, "DecelerateObject", 2},
      {0x0012, true, 0, "DecelerateObject", 2},   {0x0042, false, 0, "TransferMomentum", 0},
      {0x0102, false, 0, "DecelerateObject", 4},  {0x0006, false, 0, "DecelerateObject", 4},
      {0x0202, false, 1, "DecelerateObject", 1},  {0x0202, false, 0, "DecelerateObject", 3},
      {0x0002, false, 0, "DecelerateObject", 4},
  };
  for (const Case& c : cases) {
    SetUp();
    std::vector<std::string> names;
    std::vector<GuestContext> regs;
    auto log = [&](HostRoutine r, const char* name) {
      // The name is captured by value because it is a parameter of log, gone once log returns. The
      // registers are copied whole, since the checks run after move_object has finished.
      stand_in(r, [&, name](GuestContext& g) {
        names.push_back(name);
        regs.push_back(g);
      });
    };
    log(game::DecelerateObject, "DecelerateObject");
    log(game::DeflectObject, "DeflectObject");
    log(game::TransferMomentum, "TransferMomentum");
    stand_in(game::keep_line_segment_out_of_walls, [&](GuestContext& g) {
      // r10 points at the result that tells the 0x0202 rows apart: 1 leads to mode 1, 0 to mode 3.
      store<int16_t>(g.r[10], c.supporting);
      g.r[3] = 0;
    });
    uint32_t p0 = 0, p1 = 0;
    // Stands for the collision test: r3 points at the old location, r5 at the proposed one, which
    // it may alter, and r8 at the obstruction's index. Writing y = 444 shows that the object goes
    // where this routine says and not where its velocity alone would take it.
    stand_in(game::translate_object, [&](GuestContext& g) {
      p0 = g.r[3];
      p1 = g.r[5];
      store<int16_t>(g.r[8], 33);  // the obstruction
      store<int16_t>(g.r[5] + 2, 444);  // the point reached
      g.r[3] = c.flags;
    });
    // A second object in the same polygon, so that the removal rows can check that the polygon's
    // list keeps its other member.
    int32_t other = place(7, 0, 50, 50);
    int32_t i = place(7, 0, 100, 200, 30);
    // Velocities are in 64ths of a unit per tick: 645 / 64 moves x by 10, the remainder dropped,
    // and -192 / 64 moves z by -3, giving 110 and 27.
    object(i).set(map_object::velocity_x, 64 * 10 + 5);
    object(i).set(map_object::velocity_z, -64 * 3);
    object(i).set(map_object::mass, 12);
    if (c.floats) object(i).set(map_object::flags, flags(i) | 0x0100);
    std::string label = std::to_string(c.flags) + (c.floats ? " floats" : "");
    EXPECT_EQ(call(game::move_object, {uint32_t(i)}), c.flags) << label;
    // Read after the call, when a moved object is already at 110, 444, 27, so p0 must point at a
    // copy of the old location and not into the object.
    EXPECT_EQ(std::vector<int16_t>({half(p0), half(p0 + 2), half(p0 + 4)}), (std::vector<int16_t>{100, 200, 30}));
    // Removal runs the real routine, which is not logged, so it is recognised by its effects: the
    // in-use bit is cleared and the polygon's list shrinks. The freed record can still be read and
    // holds its old y.
    if (std::string(c.reaction) == "remove_map_object") {
      EXPECT_TRUE(names.empty()) << label;
      EXPECT_EQ(flags(i) & 0x8000, 0) << label;
      EXPECT_EQ(polygon_list(0), std::vector<int32_t>{other}) << label;
      EXPECT_EQ(object(i).get(map_object::y), 200) << label << ": not moved";
      continue;
    }
    EXPECT_EQ(object(i).get(map_object::x), 110) << label << ": moved to the point reached";
    EXPECT_EQ(object(i).get(map_object::y), 444) << label;
    EXPECT_EQ(object(i).get(map_object::z), 27) << label;
    ASSERT_EQ(names, std::vector<std::string>{c.reaction}) << label;
    const GuestContext& g = regs[0];
    if (names[0] == "DecelerateObject") {
      // An object record is 50 bytes; DecelerateObject gets the address 34 bytes into it, then the
      // mass and the mode.
      EXPECT_EQ(g.r[3], objects_array + 50 * uint32_t(i) + 34) << label;
      EXPECT_EQ(g.r[4], 12u) << label;
      EXPECT_EQ(g.r[5], uint32_t(c.argument)) << label;
    } else if (names[0] == "DeflectObject") {
      EXPECT_EQ(g.r[3], objects_array + 50 * uint32_t(i)) << label;
      EXPECT_EQ(g.r[4], uint32_t(c.argument)) << label;
      EXPECT_EQ(g.r[5], 0xFFFFFFFFu) << label;
    } else {
      EXPECT_EQ(g.r[3], 0u) << label;
      EXPECT_EQ(g.r[4], uint32_t(i)) << label;
      EXPECT_EQ(g.r[5], 33u) << label;
    }
    // Flag 0x0010 means the object ended up in liquid: a floating one becomes weightless (0x0200)
    // and loses its vertical velocity, another becomes submerged (0x0040) and keeps it.
    if (c.flags == 0x0012) {
      EXPECT_EQ(flags(i) & 0x0240, c.floats ? 0x0200 : 0x0040) << label;
    }
    EXPECT_EQ(object(i).get(map_object::velocity_z), c.floats ? 0 : -64 * 3) << label;
  }
}

TEST_F(ObjectMovementTest, WhatMoveObjectMovesByKind) {
  // The three recorded routines return different values (0, 4 and 6), so move_object's result also
  // shows which of them it passed on.
  Recorded& translate = record(game::translate_object, 0);
  record(game::keep_line_segment_out_of_walls);
  record(game::DecelerateObject);
  Recorded& swing = record(game::swing_door, 4);
  Recorded& slide = record(game::slide_door, 6);
  set_scenery_flags(1, 0x0020);  // a swing door
  set_scenery_flags(2, 0x0040);  // a sliding door
  set_scenery_flags(3, 0x0100);  // a fixed panel
  set_scenery_flags(4, 0x0001);
  struct Case {
    int16_t kind, type;
    bool moving;
    uint32_t result;
    size_t steps, swings, slides;
  };
  // For kind 1 the second column is the scenery type, whose flags were set above and which the
  // object carries in owner_index. Kinds 0, 2, 3 and 4 are not moved here even with a velocity.
  const Case cases[] = {
      {0, 0, true, 0, 0, 0, 0}, {2, 0, true, 0, 0, 0, 0}, {3, 0, true, 0, 0, 0, 0}, {4, 0, true, 0, 0, 0, 0},
      {1, 1, true, 4, 0, 1, 0}, {1, 2, true, 6, 0, 0, 1}, {1, 3, true, 0, 0, 0, 0}, {1, 4, true, 0, 1, 0, 0},
      {1, 3, false, 0, 1, 0, 0},  // a resting scenery object takes the step whatever it is
      {5, 0, true, 0, 1, 0, 0},   {6, 0, true, 0, 1, 0, 0}, {7, 0, false, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    // The recorders keep their calls from row to row, so a row is judged by the difference from
    // these starting counts.
    size_t t0 = translate.calls.size(), w0 = swing.calls.size(), s0 = slide.calls.size();
    int32_t i = place(c.kind, 0, 100, 100);
    object(i).set(map_object::owner_index, c.type);
    if (c.moving) object(i).set(map_object::velocity_y, 64);
    std::string label = std::to_string(c.kind) + "/" + std::to_string(c.type);
    EXPECT_EQ(call(game::move_object, {uint32_t(i)}), c.result) << label;
    EXPECT_EQ(translate.calls.size() - t0, c.steps) << label;
    EXPECT_EQ(swing.calls.size() - w0, c.swings) << label;
    EXPECT_EQ(slide.calls.size() - s0, c.slides) << label;
  }
}

// The expected order is kind 1, 5, 6, 7, then 3, newest first within a kind; the objects of kinds
// 2 and 4 are there to show that they are passed over. Objects get gravity first and are moved
// when they have a velocity, which is why scenery and broken have no move entry.
TEST_F(ObjectMovementTest, MoveObjectsWalksTheKindsInOrder) {
  std::vector<std::pair<std::string, int32_t>> visits;
  int32_t removal_victim = -1;
  stand_in(game::apply_gravity_to_object, [&](GuestContext& g) { visits.push_back({"gravity", s16(g.r[3])}); });
  stand_in(game::move_object, [&](GuestContext& g) {
    visits.push_back({"move", s16(g.r[3])});
    // Moving an object may remove the next one of the walk.
    if (removal_victim != -1) {
      g.r[3] = uint32_t(removal_victim);
      game::remove_map_object(g);
      removal_victim = -1;
    }
  });
  stand_in(game::move_projectile, [&](GuestContext& g) { visits.push_back({"projectile", s16(g.r[3])}); });
  int32_t scenery = place(1, 0, 1, 1), item = place(5, 0, 1, 1), broken = place(6, 0, 1, 1);
  int32_t debris1 = place(7, 0, 1, 1), debris2 = place(7, 0, 1, 1), debris3 = place(7, 0, 1, 1);
  int32_t projectile = place(3, 0, 1, 1);
  place(2, 0, 1, 1);
  place(4, 0, 1, 1);
  // A projectile is handed to move_projectile by its owner_index, 17, and not by its object index.
  object(projectile).set(map_object::owner_index, 17);
  for (int32_t i : {item, debris3, debris1}) object(i).set(map_object::velocity_z, -1);

  // The first move of the pass removes this object, so debris2 appears nowhere in the visits.
  removal_victim = debris2;
  call(game::move_objects);
  using V = std::vector<std::pair<std::string, int32_t>>;
  EXPECT_EQ(visits, (V{{"gravity", scenery}, {"gravity", item}, {"move", item}, {"gravity", broken},
                       {"gravity", debris3}, {"move", debris3}, {"gravity", debris1}, {"move", debris1},
                       {"projectile", 17}}));
  for (int k = 0; k < 9; ++k) EXPECT_EQ(cursor(k), -1);

  visits.clear();
  game::game_is_networked.set(1);
  call(game::move_objects);
  EXPECT_EQ(visits, (V{{"gravity", debris3}, {"move", debris3}, {"gravity", debris1}, {"move", debris1},
                       {"projectile", 17}}))
      << "in a network game only debris and projectiles move";
}

TEST_F(ObjectMovementTest, GravityAndDrift) {
  uint32_t constants = new_global(108);
  store<int16_t>(map_info + 2, 1);
  Recorded& model = record(game::get_physics_constants_for_model, constants);
  Recorded& accelerate = record(game::accelerate_object);
  set_media(0, 500, 300, 9);
  struct Case {
    int16_t polygon, z;
    uint16_t extra_flags;
    int32_t gravity;
    std::vector<int32_t> push;  // accelerate_object's v, d, h; empty: none
    bool drift_stops;
  };
  // 0x1000 is 4096: shifted by 6 it pushes by -64, by 8 when submerged by -16. 0x400000 >> 6 is
  // 0x10000, which is 0 as a 16-bit value, so no call is made. The current's direction 300 arrives
  // as 44, which is 300 - 256.
  const Case cases[] = {
      {0, 100, 0, 0x1000, {-64, 0, 0}, false},          // above the floor: g >> 6
      {0, 100, 0x0040, 0x1000, {-16, 0, 0}, false},     // submerged: g >> 8
      {0, 100, 0, 0x400000, {}, false},                 // 0x10000: low 16 bits 0
      {0, 0, 0, 0x1000, {}, false},                     // resting on the floor, no liquid
      {0, 100, 0x0008, 0x1000, {}, false},              // ceiling-relative
      {1, 100, 0x0200, 0x1000, {0, 44, 9}, true},       // weightless in a liquid: the current
      {1, 0, 0x0040, 0x1000, {0, 44, 9}, true},         // submerged, on the floor
      {1, 0, 0, 0x1000, {}, false},                     // on the floor of a liquid, not in it
      {0, 100, 0x0200, 0x1000, {}, false},              // weightless, no liquid
  };
  for (const Case& c : cases) {
    store<int32_t>(constants + 24, c.gravity);
    int32_t i = place(5, c.polygon, 1100, 100, c.z);
    // The submerged bit is cleared first so that the row alone decides it, whatever placing the
    // object set.
    object(i).set(map_object::flags, uint16_t((flags(i) & ~0x0040) | c.extra_flags));
    object(i).set(map_object::velocity_x, 5);
    object(i).set(map_object::velocity_y, 6);
    size_t before = accelerate.calls.size(), models = model.calls.size();
    call(game::apply_gravity_to_object, {uint32_t(i)});
    std::string label = std::to_string(c.polygon) + "/" + std::to_string(c.z) + "/" + std::to_string(c.extra_flags);
    if (c.push.empty()) {
      EXPECT_EQ(accelerate.calls.size(), before) << label;
    } else {
      ASSERT_EQ(accelerate.calls.size(), before + 1) << label;
      const GuestContext& g = accelerate.calls.back();
      EXPECT_EQ(g.r[3], uint32_t(i)) << label;
      EXPECT_EQ((std::vector<int32_t>{s16(g.r[4]), s16(g.r[5]), s16(g.r[6])}), c.push) << label;
      // The upper half must be the sign extension of the lower: 0xFFFF for -64, 0 for the
      // current's zero push.
      EXPECT_EQ(g.r[4] >> 16, c.push[0] < 0 ? 0xFFFFu : 0u) << label << ": passed as a 16-bit value";
    }
    if (!c.push.empty() && c.push[0] != 0) {
      ASSERT_EQ(model.calls.size(), models + 1);
      EXPECT_EQ(model.calls.back().r[3], 1u);
      EXPECT_EQ(model.calls.back().r[4], 0u);
    }
    EXPECT_EQ(object(i).get(map_object::velocity_x), c.drift_stops ? 0 : 5) << label;
    EXPECT_EQ(object(i).get(map_object::velocity_y), c.drift_stops ? 0 : 6) << label;
  }
  uint32_t o = objects_array;
  object(0).set(map_object::flags, 0x8200);
  EXPECT_EQ(call(game::DetermineObjectGravity, {o}), 0u) << "weightless";
  // A negative gravity keeps its sign through the shift: -4096 >> 8 is -16.
  store<int32_t>(constants + 24, -0x1000);
  object(0).set(map_object::flags, 0x8040);
  EXPECT_EQ(call(game::DetermineObjectGravity, {o}), uint32_t(-16)) << "arithmetic shift";
}

// A churn of creations, purges, removals, moves and owner changes run twice from the same
// start leaves the same bytes.
TEST_F(ObjectMovementTest, ChurnIsDeterministic) {
  auto churn = [this]() {
    SetUp();
    stand_in(game::keep_line_segment_out_of_walls, [](GuestContext& g) {
      store<int16_t>(g.r[10], 0);
      g.r[3] = 0;
    });
    stand_in(game::translate_object, [](GuestContext& g) {
      int16_t x = load<int16_t>(g.r[5]);
      // The reaction depends on the low two bits of the proposed x: 0 removes the object, 1
      // reports 0x0202, 2 and 3 report nothing. Movement thus causes removals in the middle of a
      // walk, yet repeats exactly.
      g.r[3] = (x & 3) == 0 ? 0x0022 : (x & 3) == 1 ? 0x0202 : 0;
    });
    for (HostRoutine r : {game::DecelerateObject, game::accelerate_object, game::move_projectile})
      stand_in(r, [](GuestContext&) {});
    uint32_t constants = new_global(108);
    store<int32_t>(constants + 24, 0x1000);
    record(game::get_physics_constants_for_model, constants);
    uint32_t seed = 12345;
    auto next = [&seed]() {
      // The unsigned product wraps modulo 2^32, which is well defined, and the result is a 15-bit
      // number from 0 to 32767. The seed restarts at 12345 in each run, so both draw the same
      // sequence.
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) & 0x7FFF;
    };
    for (int step = 0; step < 1500; ++step) {
      uint32_t r = next();
      int16_t kind = int16_t(r % 8);
      switch (next() % 6) {
        case 0:
        case 1:
          // Kind 4 is turned into 5, so this churn makes no effect objects. Two of the six choices
          // create, about 500 creations in 1500 steps.
          place(kind == 4 ? 5 : kind, int16_t(next() % 2), int16_t(100 + next() % 1800), int16_t(100 + next() % 800),
                int16_t(next() % 50));
          break;
        case 2: {
          int32_t i = int32_t(next() % 384);
          // Removal is limited to slots in use whose object lies in a polygon.
          if ((flags(i) & 0x8000) && object(i).get(map_object::polygon) != -1) call(game::remove_map_object, {uint32_t(i)});
          break;
        }
        case 3: {
          int32_t i = int32_t(next() % 384);
          // The new kind is 5, 6 or 7.
          if (flags(i) & 0x8000) call(game::set_object_owner, {uint32_t(i), uint32_t(5 + next() % 3)});
          break;
        }
        case 4: {
          int32_t i = int32_t(next() % 384);
          if (flags(i) & 0x8000) object(i).set(map_object::velocity_x, int32_t(next() % 2000) - 1000);
          break;
        }
        default:
          call(game::move_objects);
          break;
      }
    }
    return snapshot();
  };
  std::vector<uint8_t> first = churn();
  std::vector<uint8_t> second = churn();
  EXPECT_EQ(first, second);
  // Looks at the state left by the second run and guards against an empty success: two runs that
  // ended with hardly any objects would also compare equal.
  EXPECT_GT(list(5).size() + list(7).size(), 10u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
