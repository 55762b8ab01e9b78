// The world's rules: a small world made by the game's own routines keeps them all, and
// checking changes nothing; each kind of damage is named by its rule, also beside a line
// that disagrees with its polygons as loaded, and breaks no other rule; a tick that breaks a
// rule fails the test that ran it, and the runs' judge, naming the rule and the tick.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>

#include "game/actors/monsters.h"
#include "game/actors/player_life.h"
#include "game/actors/players.h"
#include "game/actors/projectiles.h"
#include "game/actors/weapons.h"
#include "game/world/effects.h"
#include "game/world/media.h"
#include "game/world/platforms.h"
#include "game/world/elevators.h"
#include "game/world/world_hash.h"
#include "game/world/world_invariants.h"
#include "support/object_fixture.h"
#include "support/revisit_writer.h"

namespace VH_TEST_UNIT {

using game::load;
using game::map_object;
using game::store;
namespace mb = map_builder;

namespace {

struct WorldRulesFixture : ObjectTest {
 public:
  using MapTest::line;
  using MapTest::polygon;
  using MapTest::saved_object_array;
  using ObjectTest::flags;
  using ObjectTest::object;
  using ObjectTest::place;
  using ObjectTest::set_cursor;
  void remove_object(int32_t o) { call(game::remove_map_object, {uint32_t(o)}); }

 protected:
  // Three rooms in a row; in them a scenery object, a player's body with its torso riding
  // on it, a monster, a projectile and an effect, each owner naming its object.
  void SetUp() override {
    ObjectTest::SetUp();
    record(game::orphan_sound);
    guest_write32(world_record, new_global(game::world_state_data::kSize));  // the variable names the record
    load_map(mb::build(mb::corridor()));
    recalculate_redundant_map();
    guest_write32(set_toc_slot(30996, 4), new_global(game::kMonsterArraySize));
    guest_write32(set_toc_slot(31004, 4), new_global(game::kProjectileArraySize));
    guest_write32(set_toc_slot(31140, 4), new_global(game::kMaximumPlayers * game::player_data::kSize));
    game::effects.set(new_global(game::kEffectArraySize));
    // The physics' definition tables: three monster types, two projectile types, four
    // effects, six items, four weapons, two shell casings.
    guest_write32(set_toc_slot(30848, 4), new_global(3 * game::monster_definition::kSize));
    game::store<int16_t>(set_toc_slot(30852, 2), 3);
    guest_write32(set_toc_slot(30860, 4), new_global(2 * game::projectile_definition::kSize));
    game::store<int16_t>(set_toc_slot(30864, 2), 2);
    game::effect_definitions.set(new_global(4 * game::effect_definition::kSize));
    game::number_of_effect_definitions.set(4);
    game::item_definitions.set(new_global(6 * 68));  // six item types
    game::number_of_item_definitions.set(6);
    // Four weapons in the physics (of ten slots) and two shell casing types; no weapon in hand.
    guest_write32(set_toc_slot(30960, 4), new_global(4 * 96));
    game::store<int16_t>(set_toc_slot(30964, 2), 4);
    guest_write32(set_toc_slot(30876, 4), new_global(2 * 28));
    game::store<int16_t>(set_toc_slot(30880, 2), 2);
    game::player_weapons.set(new_global(game::kWeaponBlockSize));
    game::weapons_of(0).set(game::player_weapon_data::current_weapon, -1);
    game::weapons_of(0).set(game::player_weapon_data::desired_weapon, -1);

    scenery = place(game::kObjectOwnerScenery, 0, 100, 100);
    body = own(place(game::kObjectOwnerMonster, 1, 1500, 100), kBodyMonster);
    monster(kBodyMonster).set(game::monster_data::flags, game::kMonsterUsed);
    monster(kBodyMonster).set(game::monster_data::type, 0);
    monster(kBodyMonster).set(game::monster_data::object, int16_t(body));
    torso = int32_t(call(game::attach_parasitic_object, {uint32_t(body), 0, 0}));
    game::world().set(game::world_state_data::player_count, 1);
    game::get_player(0).set(game::player_data::monster_index, kBodyMonster);
    game::get_player(0).set(game::player_data::object_index, int16_t(body));

    alien = own(place(game::kObjectOwnerMonster, 2, 2500, 100), kAlienMonster);
    monster(kAlienMonster).set(game::monster_data::flags, game::kMonsterUsed);
    monster(kAlienMonster).set(game::monster_data::type, 2);
    monster(kAlienMonster).set(game::monster_data::object, int16_t(alien));
    monster(kAlienMonster).set(game::monster_data::path, 19);
    monster(kAlienMonster).set(game::monster_data::target, kBodyMonster);
    monster(kAlienMonster).set(game::monster_data::goal_polygon, 0);
    monster(kAlienMonster).set(game::monster_data::sound_polygon, 2);

    shot = own(place(game::kObjectOwnerProjectile, 2, 2400, 200), kProjectile);
    projectile().set(game::projectile_data::flags, game::kProjectileUsed);
    projectile().set(game::projectile_data::object, int16_t(shot));
    projectile().set(game::projectile_data::type, 1);
    projectile().set(game::projectile_data::owner, kAlienMonster);
    projectile().set(game::projectile_data::target, kBodyMonster);

    flash = own(place(game::kObjectOwnerEffect, 0, 300, 300), kEffect);
    game::get_effect(kEffect).set(game::effect_data::flags, game::kEffectSlotUsed);
    game::get_effect(kEffect).set(game::effect_data::object_index, int16_t(flash));
    game::get_effect(kEffect).set(game::effect_data::type, 3);

    // The last room a floor platform of type 0, its vertices' neighbours in the map indexes;
    // the first room holds a liquid of the physics' one liquid type, lit by light 2. The
    // triggers' table makes type 9 a platform switch.
    set_jump_table(27584, {0x010013E8, 0x010013C0, 0x01001578, 0x01001578, 0x0100140C});
    guest_write32(set_toc_slot(31116, 4), new_global(game::kPlatformArraySize));
    const uint32_t description = new_global(game::map_platform::kSize);
    game::Ref<game::map_platform>{description}.set(game::map_platform::top_level, -1);
    game::Ref<game::map_platform>{description}.set(game::map_platform::bottom_level, -1);
    game::Ref<game::map_platform>{description}.set(game::map_platform::static_flags, game::kPlatformMovesFloor);
    ASSERT_EQ(call(game::new_platform, {description, 2}), 0u);
    guest_write32(set_toc_slot(30900, 4), new_global(game::media_definition::kSize));
    game::store<int16_t>(set_toc_slot(30904, 2), 1);
    game::Ref<game::media_data> liquid = game::get_media(0);
    liquid.set(game::media_data::flags, game::kMediaSlotUsed);
    liquid.set(game::media_data::light_index, 2);
    store<int16_t>(polygon(0) + 120, 0);
    // Side 0 a switch of the platform, the physics' one panel type being a platform switch.
    guest_write32(set_toc_slot(30908, 4), new_global(game::control_panel_definition::kSize));
    game::store<int16_t>(set_toc_slot(30912, 2), 1);
    game::Ref<game::control_panel_definition>{game::control_panel_definitions.get()}.set(
        game::control_panel_definition::panel_class, game::kPanelPlatformSwitch);
    game::get_side(0).set(game::side_data::flags, game::kSideControlPanel);
    game::get_side(0).set(game::side_data::control_panel_type, 0);
    game::get_side(0).set(game::side_data::control_panel_permutation, 2);
    end_sound_source_lists();
  }

 public:
  // Makes the level hold one elevator for each highest floor given.
  void elevators_searching_up_to(const std::vector<int16_t>& limits) {
    game::elevators.set(new_global(uint32_t(limits.size()) * game::elevator_data::kSize));
    game::elevator_count.set(int16_t(limits.size()));
    for (size_t i = 0; i < limits.size(); ++i)
      game::get_elevator(int32_t(i)).set(game::elevator_data::floor_limit, limits[i]);
  }
  int32_t own(int32_t o, int16_t owner) {
    object(o).set(map_object::owner_index, owner);
    return o;
  }
  static game::Ref<game::monster_data> monster(int32_t i) {
    return game::Ref<game::monster_data>{game::monsters.get()}[i];
  }
  static game::Ref<game::projectile_data> projectile() {
    return game::Ref<game::projectile_data>{game::projectiles.get()}[kProjectile];
  }
  // Makes the world hold notes 0 to `i` in polygon 0, and note `i` of `type` in `polygon`.
  void note(int32_t i, int16_t type, int16_t polygon) {
    const uint32_t notes = new_global(game::kMapAnnotationArraySize);
    guest_write32(set_toc_slot(30984, 4), notes);
    store<int16_t>(notes + 72 * uint32_t(i), type);
    store<int16_t>(notes + 72 * uint32_t(i) + 6, polygon);
    game::world().set(game::world_state_data::annotation_count, int16_t(i + 1));
  }
  // Makes polygon p's sound sources the given map-index entries, appended to the map indexes.
  void sound_sources(int16_t p, const std::vector<int16_t>& entries) {
    const int16_t first = map_index_count();
    for (size_t i = 0; i < entries.size(); ++i) store<int16_t>(game::map_index_address(first + int32_t(i)), entries[i]);
    game::world().set(game::world_state_data::map_index_count, int16_t(first + int16_t(entries.size())));
    store<int16_t>(polygon(p) + 124, first);
  }
  // Makes placement i a sound source in polygon p (and the placements those up to i).
  void sound_source_placement(int16_t i, int16_t p) {
    store<int16_t>(saved_object_array + 16 * uint32_t(i), 5);
    store<int16_t>(saved_object_array + 16 * uint32_t(i) + 6, p);
    game::world().set(game::world_state_data::saved_object_count, int16_t(i + 1));
  }
  // The first broken rule after a tick, with what breaks it; "" when none.
  static std::string broken(std::string* detail = nullptr) {
    std::string d;
    const char* rule = game::first_broken_world_rule(game::kRuleAfterTick, d);
    if (detail) *detail = d;
    return rule ? rule : "";
  }
  // Writes level `level`'s revisit record, left with the given entries, into the game's records.
  void revisit_record(uint32_t level, std::vector<revisit_writer::Entry> entries) {
    revisit_writer::Level l;
    l.entries = std::move(entries);
    const std::vector<uint8_t> r = revisit_writer::write_record(l);
    std::memcpy(guest_ptr(game::revisit_records.address + level * revisit_writer::kRecordSize), r.data(), r.size());
  }
  // Makes the line between polygons 1 and 2 name polygon 0 in place of polygon 2, as a
  // damaged map's line may: polygon 2's line then names other polygons than polygon 2.
  void line_naming_other_polygons() {
    for (int32_t l = 0; l < game::world().get(game::world_state_data::line_count); ++l) {
      const uint32_t owners = line(l) + 16;
      for (uint32_t k = 0; k < 2; ++k) {
        if (load<int16_t>(owners + 2 * k) == 2 && load<int16_t>(owners + 2 * (1 - k)) == 1) {
          store<int16_t>(owners + 2 * k, 0);
          return;
        }
      }
    }
    FAIL() << "no line between polygons 1 and 2";
  }
  // Takes object o out of its polygon's list, leaving every field of o as it was.
  void unlink_from_polygon(int32_t o) {
    const int16_t p = object(o).get(map_object::polygon);
    const int16_t next = object(o).get(map_object::next_object);
    uint32_t link = polygon(p) + 60;
    while (load<int16_t>(link) != o) link = game::get_object(load<int16_t>(link)).address + 26;
    store<int16_t>(link, next);
  }

  // Each update_world call then runs two ticks from tick 40 with the world's other updates
  // recorded only; the fourth tick takes the alien out of its polygon's list.
  void tick_until_the_fourth_unlinks_the_alien() {
    for (HostRoutine r : {game::update_lights, game::update_medias, game::update_platforms, game::UpdateElevators,
                          game::update_players, game::move_monsters, game::update_effects, game::recreate_objects,
                          game::handle_random_sound_image, game::animate_scenery, game::is_done_texture_movie,
                          game::check_level_change, game::update_interface, game::update_fades})
      record(r);
    stand_in(game::move_objects, [this](GuestContext&) {
      if (++ticks_moved == 4) unlink_from_polygon(alien);
    });
    stand_in(game::get_heartbeat_count, [](GuestContext& c) {
      c.r[3] = uint32_t(game::world().get(game::world_state_data::tick_count) + 2);
    });
    stand_in(game::get_action_queue_size, [](GuestContext& c) { c.r[3] = 2; });
    game::world().set(game::world_state_data::tick_count, 40);
    game::world().set(game::world_state_data::time_remaining, 1000);
  }
  int ticks_moved = 0;

  static constexpr int16_t kBodyMonster = 3, kAlienMonster = 7, kProjectile = 1, kEffect = 5;
  int32_t scenery = -1, body = -1, torso = -1, alien = -1, shot = -1, flash = -1;
};

using WorldRulesTest = WorldRulesFixture;

TEST_F(WorldRulesTest, AWorldMadeByTheGameKeepsEveryRuleAndCheckingChangesNothing) {
  object(place(game::kObjectOwnerItem, 0, 600, 600)).set(map_object::owner_index, 5);  // the last item type
  ASSERT_EQ(polygon_list(1), std::vector<int32_t>{body});
  ASSERT_EQ(object(torso).get(map_object::polygon), -1);  // a rider: in no polygon's list
  call(game::translate_map_object, {uint32_t(body), point(1600, 200, 0), 1});
  ASSERT_EQ(object(torso).get(map_object::polygon), 1);  // now in its host's polygon, still unlisted
  // Removing a host with two riders frees the first only: the second stays in use, unlisted.
  call(game::attach_parasitic_object, {uint32_t(scenery), 0, 0});
  const int32_t second = int32_t(call(game::attach_parasitic_object, {uint32_t(scenery), 0, 0}));
  call(game::translate_map_object, {uint32_t(scenery), point(150, 150, 0), 0});
  remove_object(scenery);
  ASSERT_NE(flags(second) & game::kObjectSlotUsed, 0);
  ASSERT_EQ(object(second).get(map_object::polygon), 0);

  // A killed monster's slot keeps what it held: free slots are not read.
  monster(10).set(game::monster_data::type, -5374);
  monster(10).set(game::monster_data::target, 4000);
  // A projectile's owner type is only handed on, to routines that do not read it; its
  // permutation is an item type only for a type that drops one.
  projectile().set(game::projectile_data::owner_type, int16_t(-32768));
  projectile().set(game::projectile_data::permutation, 300);
  // Type flags that keep the death's count within the definitions.
  monster(kAlienMonster).set(game::monster_data::flags, game::kMonsterUsed | game::kMonsterTypeRaised);
  // The player's open item and the next one, and the last colour.
  game::get_player(0).set(game::player_data::screen_item, 5);
  game::get_player(0).set(game::player_data::next_screen_item, -1);
  game::get_player(0).set(game::player_data::color, 7);
  game::get_player(0).set(game::player_data::motion_state, 5);
  // The last weapon in hand, the first wanted, a casing of the last type in flight; a free
  // casing slot's type is not read.
  game::weapons_of(0).set(game::player_weapon_data::current_weapon, 3);
  game::weapons_of(0).set(game::player_weapon_data::desired_weapon, 0);
  game::shell_casing_of(game::weapons_of(0), 2).set(game::shell_casing_slot::flags, game::kShellCasingInUse);
  game::shell_casing_of(game::weapons_of(0), 2).set(game::shell_casing_slot::type, 1);
  game::shell_casing_of(game::weapons_of(0), 3).set(game::shell_casing_slot::type, 900);
  // Each slot of the four weapons its own type, as a new game's reset leaves it; a slot past
  // them keeps what the reset of a model of more weapons gave it, and is never in hand.
  for (int s = 0; s < 4; ++s) game::weapon_slot_of(game::weapons_of(0), s).set(game::weapon_slot::type, int16_t(s));
  game::weapon_slot_of(game::weapons_of(0), 6).set(game::weapon_slot::type, 6);
  // A line that cannot break never throws its shrapnel; a breakable one throws the last
  // projectile type.
  store<int16_t>(line(0) + 22, -1);
  store<uint16_t>(line(1) + 4, uint16_t(load<uint16_t>(line(1) + 4) | game::kLineBreakable));
  store<int16_t>(line(1) + 22, 1);

  const std::vector<uint8_t> before = snapshot();
  const std::vector<uint8_t> geometry = bytes(polygons_address(), 3 * 132);
  std::string detail;
  EXPECT_EQ(broken(&detail), "") << detail;
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(bytes(polygons_address(), 3 * 132), geometry);

  // The rules of a level as loaded hold too; a world without its blocks has nothing to break.
  for (game::WorldRuleStage stage : {game::kRuleMapLevel, game::kRuleNewLevel, game::kRuleSavedLevel})
    EXPECT_EQ(game::first_broken_world_rule(stage, detail), nullptr) << stage << ": " << detail;
  guest_write32(guest_read32(toc_address(31044)), 0);
  EXPECT_EQ(broken(&detail), "") << detail;
}

// One kind of damage each: the rule that names it and a piece of what it says.
struct Damage {
  const char* what;
  const char* rule;
  const char* detail;
  std::function<void(WorldRulesFixture&)> apply;
  game::WorldRuleStage stage = game::kRuleAfterTick;  // where the rule is checked
};

void PrintTo(const Damage& d, std::ostream* out) { *out << d.what; }

struct WorldRuleBreakTest : WorldRulesFixture, ::testing::WithParamInterface<Damage> {};

TEST_P(WorldRuleBreakTest, IsNamedByItsRule) {
  ASSERT_EQ(broken(), "");
  GetParam().apply(*this);
  std::string detail;
  const char* rule = game::first_broken_world_rule(GetParam().stage, detail);
  EXPECT_EQ(std::string(rule ? rule : ""), GetParam().rule);
  EXPECT_NE(detail.find(GetParam().detail), std::string::npos) << detail;
}

using F = WorldRulesFixture;
const Damage kDamages[] = {
    {"too_many_projectiles", "counts within capacities", "33 projectiles",
     [](F&) { game::world().set(game::world_state_data::projectile_count, 33); }},
    {"line_endpoint_past_the_endpoints", "line indexes", "line 2's endpoint 1 is 900",
     [](F& t) { store<int16_t>(t.line(2) + 2, 900); }},
    {"level_without_polygons", "level geometry present", "no polygons",
     [](F&) { game::world().set(game::world_state_data::polygon_count, 0); }},
    {"polygon_line_past_the_lines", "polygon lines", "polygon 1's line 3 is -32768",
     [](F& t) { store<int16_t>(t.polygon(1) + 24 + 6, int16_t(-32768)); }},
    {"placement_past_the_polygons", "placement polygons", "object placement 0's polygon is 40",
     [](F& t) {
       store<int16_t>(t.saved_object_array + 6, 40);
       game::world().set(game::world_state_data::saved_object_count, 1);
     }},
    {"platform_type_before_the_definitions", "platform records", "platform 0's type is -20000, before the first",
     [](F&) { game::get_platform(0).set(game::platform_data::type, -20000); }},
    // The definitions table starts at type 0 and reads on into the game's data: 5207 is the
    // last type whose definition lies whole in it.
    {"platform_type_past_the_data", "platform records", "platform 0's type is 5208, past the 5208 platform types",
     [](F&) { game::get_platform(0).set(game::platform_data::type, 5208); }},
    {"platform_parent_past_the_platforms", "platform records", "platform 0's parent is 1, past the 1 platforms",
     [](F&) { game::get_platform(0).set(game::platform_data::parent_index, 1); }},
    {"platform_vertex_lines_past_the_map_indexes", "platform records", "map index entries",
     [](F&) {
       game::Ref<game::vertex_owner_data> owner = game::get_vertex_owner(game::get_platform(0), 3);
       owner.set(game::vertex_owner_data::first_line_entry,
                 int16_t(game::world().get(game::world_state_data::map_index_count) - 1));
     }},
    {"platform_vertex_polygon_past_the_polygons", "platform records", "platform 0's vertex 1 names polygons 32767",
     [](F&) {
       game::Ref<game::vertex_owner_data> owner = game::get_vertex_owner(game::get_platform(0), 1);
       store<int16_t>(game::map_index_address(owner.get(game::vertex_owner_data::first_polygon_entry)), 32767);
     }},
    {"polygon_neighbours_past_the_map_indexes", "polygon map indexes", "polygon 1 lists 30000 neighbours",
     [](F& t) { store<int16_t>(t.polygon(1) + 90, 30000); }},
    {"polygon_exclusion_zone_naming_no_line", "polygon map indexes", "polygon 0's exclusion zone lines name -11,",
     [](F& t) {
       const int16_t entry = game::world().get(game::world_state_data::map_index_count);
       store<int16_t>(game::map_index_address(entry), -11);  // line 10 of 10
       game::world().set(game::world_state_data::map_index_count, int16_t(entry + 1));
       store<int16_t>(t.polygon(0) + 62, entry);
       store<int16_t>(t.polygon(0) + 64, 1);
     }},
    {"sound_sources_running_past_the_map_indexes", "polygon sound sources",
     "polygon 1's sound sources from map index 30000 run past the",
     [](F& t) { store<int16_t>(t.polygon(1) + 124, 30000); }},
    {"sound_sources_without_their_closing_entry", "polygon sound sources", "polygon 2's sound sources from map index",
     [](F& t) {
       t.sound_source_placement(0, 2);
       t.sound_sources(2, {0, 0});  // the last entry of the map indexes, not -1
     }},
    {"sound_source_past_the_placements", "polygon sound sources",
     "polygon 0's sound source is placement 1, past the 1 placements",
     [](F& t) {
       t.sound_source_placement(0, 0);
       t.sound_sources(0, {0, 1, -1});
     }},
    {"sound_source_placed_in_no_polygon", "polygon sound sources",
     "polygon 1's sound source, placement 0, is in polygon -1, past the 3 polygons",
     [](F& t) {
       t.sound_source_placement(0, -1);
       t.sound_sources(1, {0, -1});
     }},
    {"elevator_searching_past_floor_64", "elevator floors", "elevator 1's highest floor is 64, past floor 63",
     [](F& t) { t.elevators_searching_up_to({63, 64}); }},
    {"platform_polygon_past_the_platforms", "polygon permutations", "platform polygon 2's platform is 1, past the 1",
     [](F& t) { store<int16_t>(t.polygon(2) + 4, 1); }},
    {"teleporter_to_no_polygon", "polygon permutations", "teleporter polygon 1's destination is -1",
     [](F& t) {
       store<int16_t>(t.polygon(1), game::kPolygonTeleporter);
       store<int16_t>(t.polygon(1) + 4, -1);
     }},
    {"spawning_polygon_past_the_monster_types", "polygon permutations", "monster type is 64, past the 64",
     [](F& t) {
       store<int16_t>(t.polygon(0), game::kPolygonMonsterSpawn);
       store<int16_t>(t.polygon(0) + 4, 64);
     }},
    {"platform_switch_working_no_platform", "polygon permutations",
     "platform switch polygon 0 works polygon 1's platform 5, past the 1 platforms",
     [](F& t) {
       store<int16_t>(t.polygon(0), 9);
       store<int16_t>(t.polygon(0) + 4, 1);
       store<int16_t>(t.polygon(1) + 4, 5);
     }},
    {"platform_switch_naming_no_polygon", "platform switch panels",
     "side 0's platform switch names polygon 3, past the 3 polygons",
     [](F&) { game::get_side(0).set(game::side_data::control_panel_permutation, 3); }},
    {"platform_switch_working_no_platform_of_its_polygon", "platform switch panels",
     "side 0's platform switch works polygon 0's platform 7, past the 1 platforms",
     [](F& t) {
       game::get_side(0).set(game::side_data::control_panel_permutation, 0);
       store<int16_t>(t.polygon(0) + 4, 7);
     }},
    {"note_in_a_polygon_past_the_polygons", "note indexes", "note 1's polygon is 3, past the 3 polygons",
     [](F& t) { t.note(1, 0, 3); }},
    {"note_of_a_type_past_the_definitions", "note indexes", "note 0's type is -1, past the 1 note types",
     [](F& t) { t.note(0, -1, 0); }},
    {"polygon_light_past_the_lights", "light indexes", "polygon 1's floor light is 64, past the 64 lights",
     [](F& t) { store<int16_t>(t.polygon(1) + 52, 64); }},
    {"side_light_past_the_lights", "light indexes", "side 1's transparent light is -2",
     [](F&) { game::get_side(1).set(game::side_data::transparent_lightsource_index, -2); }},
    {"liquid_type_past_the_definitions", "liquid indexes", "liquid 0's type is 1, past the 1 liquid types",
     [](F&) { game::get_media(0).set(game::media_data::type, 1); }},
    {"liquid_light_past_the_lights", "liquid indexes", "liquid 0's light is 300, past the 64 lights",
     [](F&) { game::get_media(0).set(game::media_data::light_index, 300); }},
    {"polygon_liquid_not_in_use", "polygon liquids", "polygon 0's liquid is 3, not one of the level's liquids",
     [](F& t) { store<int16_t>(t.polygon(0) + 120, 3); }, game::kRuleSavedLevel},
    {"polygon_liquid_before_the_liquids_of_a_map", "polygon liquids",
     "polygon 1's liquid is -32768, not one of the level's liquids",
     [](F& t) { store<int16_t>(t.polygon(1) + 120, int16_t(-32768)); }, game::kRuleMapLevel},
    {"polygon_ambient_sound_image_past_the_images", "polygon sound images",
     "polygon 2's ambient sound image is 0, past the 0 ambient sound images",
     [](F& t) { store<int16_t>(t.polygon(2) + 126, 0); }, game::kRuleMapLevel},
    {"scenery_placement_before_the_types", "scenery placement types",
     "object placement 1's scenery type is -32768, before the first",
     [](F& t) {
       store<int16_t>(t.saved_object_array + 16, 1);
       store<int16_t>(t.saved_object_array + 16 + 2, int16_t(-32768));
       game::world().set(game::world_state_data::saved_object_count, 2);
     }, game::kRuleMapLevel},
    // A start in no polygon would place the player outside the world: the level loads and
    // plays with its player in polygon -1.
    {"player_start_in_no_polygon", "player starting points",
     "object placement 1 is a player's starting point in polygon -1",
     [](F& t) {
       store<int16_t>(t.saved_object_array + 16, game::kSavedPlayerStart);
       store<int16_t>(t.saved_object_array + 16 + 6, -1);
       game::world().set(game::world_state_data::saved_object_count, 2);
     }, game::kRuleMapLevel},
    {"breakable_line_shrapnel_past_the_projectile_types", "line shrapnel types",
     "breakable line 2's shrapnel type is -32768, past the 2 projectile types",
     [](F& t) {
       store<uint16_t>(t.line(2) + 4, uint16_t(load<uint16_t>(t.line(2) + 4) | game::kLineBreakable));
       store<int16_t>(t.line(2) + 22, int16_t(-32768));
     }, game::kRuleMapLevel},
    {"polygon_endpoint_past_the_endpoints", "polygon indexes", "polygon 2's endpoint 0 is 12",
     [](F& t) { store<int16_t>(t.polygon(2) + 8, 12); }},
    {"neighbour_not_across_the_line", "polygons agree with their lines", "polygon 0's neighbour",
     [](F& t) {
       for (int i = 0; i < 4; ++i)
         if (load<int16_t>(t.polygon(0) + 72 + 2 * i) == 1) store<int16_t>(t.polygon(0) + 72 + 2 * i, 2);
     }},
    {"object_in_a_polygon_past_the_polygons", "object polygons", "is 3, past the 3 polygons",
     [](F& t) { t.object(t.scenery).set(map_object::polygon, 3); }},
    {"rider_chain_loops", "rider chains", "loops",
     [](F& t) { t.object(t.torso).set(map_object::parasitic_object, int16_t(t.body)); }},
    // A rider is moved with its host and by nothing else, as the game's own riders are.
    {"rider_in_a_polygons_list", "riders carried alone", "rides object 0 but is in polygon 0's list",
     [](F& t) { t.object(t.scenery).set(map_object::parasitic_object, int16_t(t.flash)); }},
    {"rider_of_two_hosts", "riders carried alone", "rides both object 0 and object 1",
     [](F& t) { t.object(t.scenery).set(map_object::parasitic_object, int16_t(t.torso)); }},
    {"rider_with_an_owner_of_its_own", "riders carried alone", "rides object 0 but is of owner kind 2",
     [](F& t) {
       t.unlink_from_polygon(t.alien);
       t.object(t.scenery).set(map_object::parasitic_object, int16_t(t.alien));
     }},
    {"polygon_list_loops", "polygon object lists", "polygon 2's object list loops",
     [](F& t) { t.object(t.alien).set(map_object::next_object, int16_t(t.shot)); }},
    {"free_slot_in_a_polygon_list", "polygon object lists", "free slot",
     [](F& t) { store<int16_t>(t.polygon(1) + 60, 200); }},
    {"object_in_another_polygons_list", "polygon object lists", "but its polygon is 0",
     [](F& t) { t.object(t.alien).set(map_object::polygon, 0); }},
    {"object_unlinked_from_its_polygon", "placed objects in their polygon's list", "object",
     [](F& t) { t.unlink_from_polygon(t.scenery); }},
    {"owner_list_loops", "owner lists", "loops",
     [](F& t) { game::get_object_link(t.scenery).set(game::object_link::next, t.scenery); }},
    {"object_in_the_list_of_another_kind", "owner lists", "of owner kind 5 is in owner list 1",
     [](F& t) { t.object(t.scenery).set(map_object::flags, uint16_t(t.flags(t.scenery) | 4)); }},
    {"walk_cursor_left_behind", "owner list cursors idle", "owner list 3's walk cursor",
     [](F& t) { t.set_cursor(3, t.shot); }},
    {"monster_object_names_another_owner", "monster objects", "monster 7's object",
     [](F& t) { t.object(t.alien).set(map_object::owner_index, 8); }},
    {"projectile_object_freed", "projectile objects", "projectile 1's object",
     [](F& t) { t.remove_object(t.shot); }},
    {"effect_object_of_another_kind", "effect objects", "is of owner kind 1",
     [](F& t) { game::get_effect(F::kEffect).set(game::effect_data::object_index, int16_t(t.scenery)); }},
    {"object_names_a_freed_projectile", "objects name their owners", "projectile 1, a free slot",
     [](F&) { F::projectile().set(game::projectile_data::flags, 0); }},
    {"monster_type_past_the_definitions", "monster indexes", "monster 7's type is -5374, past the 3 monster types",
     [](F&) { F::monster(F::kAlienMonster).set(game::monster_data::type, -5374); }},
    {"monster_path_past_the_paths", "monster indexes", "monster 7's path is 20, past the 20 paths",
     [](F&) { F::monster(F::kAlienMonster).set(game::monster_data::path, 20); }},
    {"monster_target_past_the_monsters", "monster indexes", "monster 3's target is 220, past the 220 monsters",
     [](F&) { F::monster(F::kBodyMonster).set(game::monster_data::target, 220); }},
    {"monster_goal_past_the_polygons", "monster indexes", "monster 7's goal polygon is 3, past the 3 polygons",
     [](F&) { F::monster(F::kAlienMonster).set(game::monster_data::goal_polygon, 3); }},
    {"monster_heard_in_no_polygon", "monster indexes", "monster 7's sound polygon is -2",
     [](F&) { F::monster(F::kAlienMonster).set(game::monster_data::sound_polygon, -2); }},
    {"player_body_heard_in_no_polygon", "monster indexes", "monster 3's sound polygon is -1, not one of the 3 polygons",
     [](F&) { F::monster(F::kBodyMonster).set(game::monster_data::sound_polygon, -1); }},
    {"projectile_type_past_the_definitions", "projectile indexes", "projectile 1's type is 2, past the 2 projectile types",
     [](F&) { F::projectile().set(game::projectile_data::type, 2); }},
    {"projectile_owner_past_the_monsters", "projectile indexes", "projectile 1's owner is -32768",
     [](F&) { F::projectile().set(game::projectile_data::owner, int16_t(-32768)); }},
    {"projectile_target_past_the_monsters", "projectile indexes", "projectile 1's target is 300",
     [](F&) { F::projectile().set(game::projectile_data::target, 300); }},
    {"effect_type_past_the_definitions", "effect indexes", "effect 5's type is 4, past the 4 effect types",
     [](F&) { game::get_effect(F::kEffect).set(game::effect_data::type, 4); }},
    // The type kill_monster counts a death under, adjusted by the flags no routine sets.
    {"death_counted_one_type_past_the_definitions", "monster indexes",
     "monster 7's death counts as type 3 (type 2, flags 8002), past the 3 monster types",
     [](F&) { F::monster(F::kAlienMonster).set(game::monster_data::flags, game::kMonsterUsed | game::kMonsterTypeLowered); }},
    {"death_counted_one_type_before_the_definitions", "monster indexes", "monster 3's death counts as type -1",
     [](F&) { F::monster(F::kBodyMonster).set(game::monster_data::flags, game::kMonsterUsed | game::kMonsterTypeRaised); }},
    {"projectile_dropping_an_item_past_the_items", "projectile indexes",
     "projectile 1 drops item type 6, past the 6 item types",
     [](F&) {
       game::get_projectile_definition(1).set(game::projectile_definition::flags, game::kProjectileDropsItem);
       F::projectile().set(game::projectile_data::permutation, 6);
     }},
    {"effect_revealing_an_object_past_the_objects", "effect indexes",
     "effect 5's object to reveal is -32768, past the 384 objects",
     [](F&) { game::get_effect(F::kEffect).set(game::effect_data::data, int16_t(-32768)); }},
    {"player_standing_past_the_polygons", "player polygons", "player 0's polygon is 3, past the 3 polygons",
     [](F&) { game::get_player(0).set(game::player_data::polygon, 3); }},
    {"player_seeing_from_no_polygon", "player polygons", "player 0's camera polygon is -1",
     [](F&) { game::get_player(0).set(game::player_data::camera_polygon, -1); }},
    {"player_colour_past_the_colours", "player indexes", "player 0's colour is 8, past the 8 player colours",
     [](F&) { game::get_player(0).set(game::player_data::color, 8); }},
    {"player_screen_item_past_the_items", "player indexes", "player 0's screen item is 6, past the 6 item types",
     [](F&) { game::get_player(0).set(game::player_data::screen_item, 6); }},
    {"player_next_screen_item_below_none", "player indexes", "player 0's next screen item is -2",
     [](F&) { game::get_player(0).set(game::player_data::next_screen_item, -2); }},
    {"player_motion_past_the_leg_shapes", "player indexes", "player 0's motion state is 6, past the 6 leg shapes",
     [](F&) { game::get_player(0).set(game::player_data::motion_state, 6); }},
    {"weapon_in_hand_past_the_definitions", "player weapons", "player 0's weapon in hand is 4, past the 4 weapons",
     [](F&) { game::weapons_of(0).set(game::player_weapon_data::current_weapon, 4); }},
    {"wanted_weapon_below_none", "player weapons", "player 0's wanted weapon is -32768",
     [](F&) { game::weapons_of(0).set(game::player_weapon_data::desired_weapon, int16_t(-32768)); }},
    // A saved game's weapon slots: the one in hand is drawn and fired as its type.
    {"weapon_slots_all_of_type_32767", "player weapons",
     "player 0's weapon slot 0 is of weapon type 32767, past the 4 weapons",
     [](F&) {
       for (int s = 0; s < game::kMaximumWeaponsPerPlayer; ++s)
         game::weapon_slot_of(game::weapons_of(0), s).set(game::weapon_slot::type, 32767);
     }},
    {"weapon_slot_of_type_minus_1", "player weapons", "player 0's weapon slot 2 is of weapon type -1, past the 4",
     [](F&) { game::weapon_slot_of(game::weapons_of(0), 2).set(game::weapon_slot::type, -1); }},
    {"weapon_slot_one_past_the_definitions", "player weapons",
     "player 0's weapon slot 3 is of weapon type 4, past the 4 weapons",
     [](F&) { game::weapon_slot_of(game::weapons_of(0), 3).set(game::weapon_slot::type, 4); }},
    {"shell_casing_past_the_definitions", "player weapons",
     "player 0's shell casing 1 is of type 2, past the 2 shell casing types",
     [](F&) {
       game::Ref<game::shell_casing_slot> c = game::shell_casing_of(game::weapons_of(0), 1);
       c.set(game::shell_casing_slot::flags, game::kShellCasingInUse);
       c.set(game::shell_casing_slot::type, 2);
     }},
    // A saved game's revisit records: the level's items and monsters are made from them
    // when it is entered again.
    {"revisit_monster_before_the_definitions", "revisit record types",
     "level 4's revisit entry 1 is monster type -5, past the 3 monster types",
     [](F& t) { t.revisit_record(4, {{.kind = 5, .type = 5}, {.kind = 2, .type = -5}}); }, game::kRuleSavedLevel},
    {"revisit_monster_of_the_players_type", "revisit record types",
     "level 3's revisit entry 1 is a monster of the players' type",
     [](F& t) { t.revisit_record(3, {{.kind = 2, .type = 1}, {.kind = 2, .type = 0}}); }, game::kRuleSavedLevel},
    {"revisit_item_past_the_definitions", "revisit record types",
     "level 27's revisit entry 0 is item type 6, past the 6 item types",
     [](F& t) { t.revisit_record(27, {{.kind = 5, .type = 6}}); }, game::kRuleSavedLevel},
    // A saved game's objects in use: the types of its scenery and its items, and its one player.
    {"scenery_object_type_before_the_definitions", "object types", "'s type is -32768, past the 8 scenery types",
     [](F& t) { t.object(t.scenery).set(map_object::owner_index, int16_t(-32768)); }, game::kRuleSavedLevel},
    {"item_object_type_past_the_definitions", "object types", "'s type is 6, past the 6 item types",
     [](F& t) { t.object(t.place(game::kObjectOwnerItem, 0, 500, 500)).set(map_object::owner_index, 6); },
     game::kRuleSavedLevel},
    {"saved_game_of_two_players", "saved game players", "the saved game has 2 players",
     [](F&) { game::world().set(game::world_state_data::player_count, 2); }, game::kRuleSavedLevel},
    {"saved_game_of_no_player", "saved game players", "the saved game has no player",
     [](F&) { game::world().set(game::world_state_data::player_count, 0); }, game::kRuleSavedLevel},
    {"player_naming_a_free_monster", "player bodies", "player 0's monster 10 is a free slot",
     [](F&) { game::get_player(0).set(game::player_data::monster_index, 10); }},
    {"player_object_not_its_monsters", "player bodies", "player 0's object is 0, but its monster 3's object is 1",
     [](F& t) { game::get_player(0).set(game::player_data::object_index, int16_t(t.scenery)); }},
    // The other way round: a monster of the players' type that is no player's body.
    {"monster_of_the_players_type_of_no_player", "player bodies",
     "monster 7 is of the players' type, but no player's body",
     [](F&) { F::monster(7).set(game::monster_data::type, 0); }},
    {"monster_of_the_players_type_in_a_saved_game", "player bodies",
     "monster 7 is of the players' type, but no player's body",
     [](F&) { F::monster(7).set(game::monster_data::type, 0); }, game::kRuleSavedLevel},
};
INSTANTIATE_TEST_SUITE_P(Damages, WorldRuleBreakTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.what); });

// A level whose line names other polygons than the polygons naming it, as a damaged map's
// may: the judge of the test runs leaves that one rule out of the level's judging, and the
// damage of any other rule after a tick is still named by its rule.
struct WorldRuleBesideALineThatDisagreesTest : WorldRulesFixture, ::testing::WithParamInterface<Damage> {};

TEST_P(WorldRuleBesideALineThatDisagreesTest, IsNamedByItsRule) {
  line_naming_other_polygons();
  game::WorldRulesJudge judge;
  EXPECT_EQ(judge.note_level(),
            "the level as loaded breaks world rule \"polygons agree with their lines\": polygon 1's neighbour 1 is 2, "
            "but its line 5 leads to polygon 0\n");
  std::string detail;
  ASSERT_EQ(judge.after_tick(detail), nullptr) << detail;
  GetParam().apply(*this);
  const char* rule = judge.after_tick(detail);
  EXPECT_EQ(std::string(rule ? rule : ""), GetParam().rule);
  EXPECT_NE(detail.find(GetParam().detail), std::string::npos) << detail;
}

std::vector<Damage> damages_after_a_tick_but_the_lines() {
  std::vector<Damage> out;
  for (const Damage& d : kDamages)
    if (d.stage == game::kRuleAfterTick && std::string(d.rule) != "polygons agree with their lines") out.push_back(d);
  return out;
}
INSTANTIATE_TEST_SUITE_P(Damages, WorldRuleBesideALineThatDisagreesTest,
                         ::testing::ValuesIn(damages_after_a_tick_but_the_lines()),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.what); });

// Each rule reads only what it finds sound: damage that one rule names breaks no other rule
// with it, whatever that rule guards (an index past its array, a count past its capacity),
// so that any rule can be left out of a level's judging alone.
struct WorldRuleAloneTest : WorldRulesFixture, ::testing::WithParamInterface<Damage> {};

TEST_P(WorldRuleAloneTest, BreaksNoOtherRule) {
  GetParam().apply(*this);
  uint32_t count = 0;
  const game::WorldRule* rules = game::world_rules(count);
  const game::WorldRuleSet broken = game::broken_world_rules(game::kRuleAfterTick);
  std::string names;
  for (uint32_t i = 0; i < count; ++i)
    if (broken >> i & 1) names += std::string(names.empty() ? "" : ", ") + rules[i].name;
  EXPECT_EQ(names, GetParam().rule);
}

const Damage kGuardedDamages[] = {
    {"polygon_line_far_before_the_lines", "polygon lines", "",
     [](F& t) { store<int16_t>(t.polygon(1) + 24 + 2, int16_t(-32768)); }},
    {"polygon_vertices_far_past_eight", "polygon lines", "", [](F& t) { store<int16_t>(t.polygon(2) + 6, 30000); }},
    {"platform_polygon_far_past_the_polygons", "platform polygons", "",
     [](F&) { game::get_platform(0).set(game::platform_data::polygon_index, 20000); }},
    {"players_far_past_eight", "counts within capacities", "",
     [](F&) { game::world().set(game::world_state_data::player_count, 30000); }},
    {"platforms_far_past_the_capacity", "counts within capacities", "",
     [](F&) { game::world().set(game::world_state_data::platform_count, 30000); }},
    {"map_index_entries_below_zero", "counts within capacities", "",
     [](F&) { game::world().set(game::world_state_data::map_index_count, int16_t(-32768)); }},
};
INSTANTIATE_TEST_SUITE_P(Damages, WorldRuleAloneTest, ::testing::ValuesIn(kGuardedDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.what); });

// The judge as the runs install it: the level observer notes the rules a level breaks before
// its first tick, the tick observer judges the others after every tick, and a tick that
// breaks a rule after the one the level broke (an object taken out of its polygon's list at
// the fourth tick) is named with its tick.
game::WorldRulesJudge the_runs_judge;
std::string the_runs_findings;

TEST_F(WorldRulesTest, TheRunsJudgeNamesARuleATickBreaksAfterALineThatDisagrees) {
  tick_until_the_fourth_unlinks_the_alien();

  line_naming_other_polygons();
  the_runs_findings.clear();
  game::set_level_observer([] { the_runs_findings += the_runs_judge.note_level(); });
  game::set_tick_observer([] {
    std::string detail;
    if (const char* rule = the_runs_judge.after_tick(detail))
      the_runs_findings += "world rule \"" + std::string(rule) + "\" broken after tick " +
                           std::to_string(game::world().get(game::world_state_data::tick_count)) + "\n";
  });
  game::note_level_read();
  EXPECT_EQ(call(game::update_world), 2u);
  EXPECT_EQ(the_runs_findings,
            "the level as loaded breaks world rule \"polygons agree with their lines\": polygon 1's neighbour 1 is 2, "
            "but its line 5 leads to polygon 0\n");
  the_runs_findings.clear();
  EXPECT_EQ(call(game::update_world), 2u);  // no level read since: the level's rules stay noted
  game::set_level_observer(nullptr);
  EXPECT_EQ(the_runs_findings, "world rule \"placed objects in their polygon's list\" broken after tick 44\n");
}

// The check after each tick of a test: a tick that takes an object out of its polygon's list
// fails the test, naming the rule and the tick; the ticks before it pass.
TEST_F(WorldRulesTest, ATickThatBreaksARuleFailsTheTestWithTheRuleAndTheTick) {
  tick_until_the_fourth_unlinks_the_alien();

  EXPECT_EQ(call(game::update_world), 2u);  // ticks 41 and 42 keep every rule, and so does 43
  EXPECT_NONFATAL_FAILURE(call(game::update_world),
                          "world rule \"placed objects in their polygon's list\" broken after tick 44: object 3");
}

}  // namespace

}  // namespace VH_TEST_UNIT
