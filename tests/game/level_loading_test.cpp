// Level loading: a map file written by the independent map-file writer is read through
// the game's real file and wad routines; the world's neighbours are stood in for.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "files_fixture.h"
#include "game/actors/monsters.h"
#include "game/world/effects.h"
#include "game/files/levels.h"
#include "support/log_capture.h"
#include "support/map_file_writer.h"

namespace VH_TEST_UNIT {

using game::load;
using game::store;
using game::world_state_data;

namespace {

struct LevelTest : FilesTest {
  struct Call {
    std::string name;
    GuestContext regs;
  };
  std::vector<Call> calls;
  uint32_t defaults = 0;  // type 1's platform defaults
  // The bytes a routine was handed at r3 (read during the call: wads are freed after).
  std::map<std::string, std::vector<std::vector<uint8_t>>> handed;

  void SetUp() override {
    FilesTest::SetUp();
    const std::pair<uint32_t, uint32_t> blocks[] = {
        {31128, game::kMapInformationSize}, {31136, world_state_data::kSize},
        {31116, game::kPlatformArraySize},  {31112, game::kAmbientSoundImageArraySize},
        {30988, game::kRandomSoundImageArraySize}, {30984, game::kMapAnnotationArraySize},
        {31120, game::kSavedObjectArraySize}};
    for (auto [below, size] : blocks) guest_write32(set_toc_slot(below, 4), new_global(size));
    for (uint32_t below : {31132u, 31148u, 30968u, 31144u, 31108u, 30972u, 30976u}) set_toc_slot(below, 4);
    set_toc_slot(30992, 2);
    game::map_structure.set(0);
    game::map_structure_size.set(0);
    for (HostRoutine r : {game::initialize_map_for_new_level, game::InitializeElevators, game::LoadElevators,
                          game::load_placement_data, game::new_light, game::new_media, game::new_scenery,
                          game::new_platform, game::recalculate_redundant_polygon_data,
                          game::recalculate_redundant_line_data, game::recalculate_redundant_endpoint_data,
                          game::precalculate_map_indexes, game::guess_side_lightsource_indexes,
                          game::alert_user, game::complete_restoring_level, game::set_scenario_images_file})
      log(r, 0);
    defaults = new_global(32, 4);
    log(game::get_defaults_for_platform_type, defaults);
  }
  void log(HostRoutine r, uint32_t result) {
    std::string name = guest_function_name(entry_of(r));
    stand_in(r, [this, name, result](GuestContext& c) {
      calls.push_back({name, c});
      uint32_t n = name == "load_placement_data" ? 1536 : name == "new_platform" ? 32 : 0;
      if (n && c.r[3]) handed[name].push_back(read_guest(name == "load_placement_data" ? c.r[4] : c.r[3], n));
      c.r[3] = result;
      if (name == "new_platform") c.r[3] = add_platform(int16_t(c.r[4]));
      if (name == "precalculate_map_indexes") end_sound_source_lists();
      if (name == "initialize_map_for_new_level") world().set(world_state_data::map_index_count, 0);
      // What the restore promises: the saved world's one player.
      if (name == "complete_restoring_level") world().set(world_state_data::player_count, 1);
    });
  }
  // What the precalculation promises the rest of the loading of a level without sound
  // sources: every polygon's list of them is a closing -1 in the map indexes.
  void end_sound_source_lists() {
    const int16_t entry = world().get(world_state_data::map_index_count);
    store<int16_t>(game::map_indexes.get() + 2 * uint32_t(entry), -1);
    world().set(world_state_data::map_index_count, int16_t(entry + 1));
    for (int32_t p = 0; p < world().get(world_state_data::polygon_count); ++p)
      store<int16_t>(game::polygons.get() + 132 * uint32_t(p) + 124, entry);
  }
  // What new_platform promises the rest of the loading: the next platform record lies in
  // the polygon, which names it. The polygon's index as it was is kept for the test.
  std::vector<int16_t> permutations_before;
  uint32_t add_platform(int16_t polygon) {
    const int16_t i = world().get(world_state_data::platform_count);
    const uint32_t p = game::polygons.get() + 132 * uint32_t(polygon);
    permutations_before.push_back(load<int16_t>(p + 4));
    store<int16_t>(p + 4, i);
    const uint32_t record = game::platforms.get() + 142 * uint32_t(i);
    store<int16_t>(record, 0);
    store<int16_t>(record + 18, polygon);
    store<int16_t>(record + 92, -1);
    world().set(world_state_data::platform_count, int16_t(i + 1));
    return uint32_t(i);
  }
  std::vector<GuestContext> calls_of(const std::string& name) const {
    std::vector<GuestContext> out;
    for (const Call& c : calls)
      if (c.name == name) out.push_back(c.regs);
    return out;
  }
  Ref<world_state_data> world() const { return {game::world_state.get()}; }

  // Writes the map file and makes it the current map file.
  void use_map(const std::vector<uint8_t>& bytes) {
    put_file(home, "Map", bytes, wad_file::tag("VHMp"));
    call(game::set_map_file, {spec_for("Map")});
  }
  bool load_level(int16_t level) { return call(game::load_level_from_map, {uint32_t(int32_t(level))}) != 0; }
  uint32_t slot(uint32_t below) { return guest_read32(guest_read32(toc_address(below))); }
};

TEST_F(LevelTest, LoadingALevelCarvesTheBufferAndFillsTheWorld) {
  auto levels = map_file::sample_levels();
  use_map(map_file::build(levels, 1, false));
  ASSERT_TRUE(load_level(0));
  EXPECT_EQ(pending(), (std::pair<int16_t, int16_t>{0, 0}));

  // 2 polygons, 5 sides, 6 endpoints, 7 lines: carved in order, back to back.
  uint32_t base = game::map_structure.get();
  uint32_t expected[] = {base, base + 264, base + 264 + 350, base + 264 + 350 + 96, base + 264 + 350 + 96 + 224,
                         base + 264 + 350 + 96 + 224 + 2 * 64 + 2048, base + 264 + 350 + 96 + 224 + 2176 + 1};
  uint32_t got[] = {game::polygons.get(), game::sides.get(), game::endpoints.get(), game::lines.get(),
                    game::map_indexes.get(), game::overhead_map_line_bits.get(),
                    game::overhead_map_polygon_bits.get()};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(got[i], expected[i]) << "chunk " << i;
  EXPECT_EQ(game::map_structure_used.get(), 264u + 350 + 96 + 224 + 2176 + 1 + 1);
  EXPECT_EQ(game::map_index_capacity.get(), (2u * 64 + 2048) / 2);

  // Counts, and the records as the file holds them (only x and y of the endpoints).
  EXPECT_EQ(world().get(world_state_data::endpoint_count), 6);
  EXPECT_EQ(world().get(world_state_data::line_count), 7);
  EXPECT_EQ(world().get(world_state_data::side_count), 5);
  EXPECT_EQ(world().get(world_state_data::polygon_count), 2);
  EXPECT_EQ(world().get(world_state_data::annotation_count), 2);
  EXPECT_EQ(world().get(world_state_data::saved_object_count), 3);
  EXPECT_EQ(world().get(world_state_data::ambient_sound_image_count), 1);
  EXPECT_EQ(world().get(world_state_data::random_sound_image_count), 1);
  EXPECT_EQ(load<int16_t>(game::endpoints.get() + 16 * 4 + 6), 2048);
  EXPECT_EQ(load<int16_t>(game::endpoints.get() + 16 * 4 + 8), 0);
  EXPECT_EQ(load<uint16_t>(game::endpoints.get() + 16 * 4), 0);  // derived fields untouched
  EXPECT_EQ(read_guest(game::lines.get(), 7 * 32), map_file::line_records(7, 6));
  EXPECT_EQ(read_guest(game::sides.get(), 5 * 70), map_file::side_records(5));  // version 1: no fix-up
  EXPECT_EQ(load<int16_t>(game::polygons.get() + 132 + 60), -1);                      // first object: none
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(game::map_information.get() + 18))), "Arrival");

  // No map indexes in the file: the information alert and the rebuilt map.
  ASSERT_EQ(calls_of("alert_user").size(), 1u);
  EXPECT_EQ(calls_of("alert_user")[0].r[5], 16u);
  EXPECT_EQ(calls_of("recalculate_redundant_polygon_data").size(), 2u);
  EXPECT_EQ(calls_of("recalculate_redundant_line_data").size(), 7u);
  EXPECT_EQ(calls_of("recalculate_redundant_endpoint_data").size(), 6u);
  EXPECT_EQ(calls_of("precalculate_map_indexes").size(), 1u);
  // The placement block: its monster half (768 bytes on) in r3, the item half in r4.
  auto placement = calls_of("load_placement_data");
  ASSERT_EQ(placement.size(), 1u);
  EXPECT_EQ(placement[0].r[3], placement[0].r[4] + 768);
  EXPECT_EQ(handed["load_placement_data"][0], map_file::record(1536, 0x50));
  // The platform polygon's 'plat' record; scenery from saved object 0.
  auto platform = calls_of("new_platform");
  ASSERT_EQ(platform.size(), 1u);
  EXPECT_EQ(platform[0].r[4], 1u);
  EXPECT_EQ(handed["new_platform"][0][15], 1);
  auto scenery = calls_of("new_scenery");
  ASSERT_EQ(scenery.size(), 1u);
  EXPECT_EQ(scenery[0].r[4], 4u);
  EXPECT_TRUE(calls_of("guess_side_lightsource_indexes").empty());
}

TEST_F(LevelTest, PlatformsFromDefaultsOrWholeRecordsAndMapIndexesAsStored) {
  auto levels = map_file::sample_levels();
  use_map(map_file::build(levels, 1, false));
  // Level 1: a platform polygon without any description gets type 1's defaults.
  ASSERT_TRUE(load_level(1));
  auto platform = calls_of("new_platform");
  ASSERT_EQ(platform.size(), 1u);
  EXPECT_EQ(platform[0].r[3], defaults);
  EXPECT_EQ(platform[0].r[4], 2u);
  EXPECT_EQ(calls_of("get_defaults_for_platform_type")[0].r[3], 1u);
  EXPECT_EQ(permutations_before, std::vector<int16_t>{1});
  // Level 2: 'PLAT' alone is copied whole; its map indexes are taken, nothing is rebuilt.
  calls.clear();
  ASSERT_TRUE(load_level(2));
  EXPECT_TRUE(calls_of("new_platform").empty());
  EXPECT_EQ(world().get(world_state_data::platform_count), 2);
  EXPECT_EQ(read_guest(game::platforms.get() + 142, 142), map_file::platform_record(0xA0));
  EXPECT_EQ(world().get(world_state_data::map_index_count), 7);  // the level's six and its polygon's -1
  EXPECT_EQ(load<int16_t>(game::map_indexes.get() + 6), -1);
  EXPECT_TRUE(calls_of("alert_user").empty());
  EXPECT_TRUE(calls_of("precalculate_map_indexes").empty());
}

TEST_F(LevelTest, VersionZeroMapsGetTheSideFixUpAndGuessedLights) {
  use_map(map_file::build(map_file::sample_levels(), 0, false));
  ASSERT_TRUE(load_level(0));
  for (int s = 0; s < 5; ++s) {
    EXPECT_EQ(load<uint32_t>(game::sides.get() + 70 * s + 24), 0xFFFFFFFFu);
    EXPECT_EQ(load<uint32_t>(game::sides.get() + 70 * s + 64), 0u);
    EXPECT_EQ(load<uint8_t>(game::sides.get() + 70 * s + 30), map_file::side_records(5)[70 * s + 30]);
  }
  auto guessed = calls_of("guess_side_lightsource_indexes");
  ASSERT_EQ(guessed.size(), 2u);  // one per polygon index
  EXPECT_EQ(guessed[1].r[3], 1u);
}

TEST_F(LevelTest, RestoringSkipsTheFreshLevelChunks) {
  auto levels = map_file::sample_levels();
  map_file::Level saved = levels[0];
  saved.points.clear();
  auto endpoint = [](int i) {  // counting bytes, supported by no polygon
    std::vector<uint8_t> r = map_file::record(16, uint8_t(0xC0 + i));
    r[14] = r[15] = 0xFF;
    return r;
  };
  for (int i = 0; i < 3; ++i) saved.endpoints.push_back(endpoint(i));
  // The restore that would bring back the platform is stood in for: no platform polygon.
  saved.polygons[1].type = 0;
  saved.polygons[0].first_object = 5;
  saved.polygons[1].first_object = 9;
  for (const char* t : {"LITE", "medi"}) {
    wad_file::Entry e;
    e.tag = uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
    e.data = map_file::record(100, 1);
    saved.extra.push_back(e);
  }
  use_map(map_file::build({saved}, 1, false));
  ASSERT_TRUE(load_level(-1));
  EXPECT_EQ(calls_of("complete_restoring_level").size(), 1u);
  for (const char* skipped : {"new_light", "new_media", "new_platform", "new_scenery", "precalculate_map_indexes"})
    EXPECT_TRUE(calls_of(skipped).empty()) << skipped;
  EXPECT_EQ(world().get(world_state_data::endpoint_count), 3);
  EXPECT_EQ(read_guest(game::endpoints.get() + 32, 16), endpoint(2));
  // The saved polygons keep the heads of their object lists: the saved objects' links
  // continue from them, and nothing places the objects again.
  EXPECT_EQ(load<int16_t>(game::polygons.get() + 60), 5);
  EXPECT_EQ(load<int16_t>(game::polygons.get() + 132 + 60), 9);
}

// A level whose records break the world's rules is refused before anything walks them:
// the damaged-level error, a log line naming the file, the level and what is broken, and
// the refused records cleared away as for a new level.
TEST_F(LevelTest, DamagedLevelsAreRefusedWithTheRuleTheyBreak) {
  struct Case {
    const char* what;
    int16_t level;  // -1: restored as a saved game
    std::function<void(map_file::Level&)> damage;
    const char* said;
    bool loading_completed;  // the map's platforms and scenery were made before the refusal
  };
  auto chunk = [](map_file::Level& l, uint32_t t, std::vector<uint8_t> bytes) {
    wad_file::Entry e;
    e.tag = t;
    e.data = std::move(bytes);
    l.extra.push_back(e);
  };
  const Case cases[] = {
      {"a line's endpoint past the endpoints", 0,
       [&](map_file::Level& l) {
         std::vector<uint8_t> lines = map_file::line_records(7, 6);
         wad_file::put_u16(lines, 3 * 32 + 2, 0x8000);
         l.line_count = 0;
         chunk(l, wad_file::tag("LINS"), lines);
       },
       "level 0 of \"Map\": line 3's endpoint 1 is -32768, past the 6 endpoints (line indexes)", false},
      {"no polygons", 0, [](map_file::Level& l) { l.polygons.clear(); },
       "level 0 of \"Map\": the level has no polygons (level geometry present)", false},
      {"a placement in a polygon past the polygons", 1, [](map_file::Level& l) { l.objects[2].polygon = 3; },
       "level 1 of \"Map\": object placement 2's polygon is 3, past the 3 polygons (placement polygons)", false},
      {"a side's polygon past the polygons, kept from the file", 0,
       [&](map_file::Level& l) {
         std::vector<uint8_t> sides = map_file::side_records(5);
         wad_file::put_u16(sides, 4 * 70 + 54, 2);
         l.side_count = 0;
         chunk(l, wad_file::tag("SIDS"), sides);
       },
       "level 0 of \"Map\": side 4's polygon is 2, past the 2 polygons (side indexes)", true},
      // A map that carries its own map indexes keeps its sides and endpoints as they stand.
      {"a line's side naming another line, kept from the file", 2,
       [&](map_file::Level& l) {
         std::vector<uint8_t> lines = map_file::line_records(3, 3);
         wad_file::put_u16(lines, 0 * 32 + 12, 1);  // line 0's clockwise side is side 1, which names no line
         l.line_count = 0;
         chunk(l, wad_file::tag("LINS"), lines);
       },
       "level 2 of \"Map\": line 0's clockwise side 1 names line -1 (sides name their lines)", false},
      {"a line's side naming another polygon, kept from the file", 2,
       [&](map_file::Level& l) {
         std::vector<uint8_t> lines = map_file::line_records(3, 3), sides = map_file::side_records(3);
         wad_file::put_u16(lines, 2 * 32 + 14, 0);  // line 2's counter-clockwise side, of no polygon
         wad_file::put_u16(sides, 0 * 70 + 56, 2);
         wad_file::put_u16(sides, 0 * 70 + 54, 0);
         l.line_count = l.side_count = 0;
         chunk(l, wad_file::tag("LINS"), lines);
         chunk(l, wad_file::tag("SIDS"), sides);
       },
       "level 2 of \"Map\": line 2's counter-clockwise side 0 names polygon 0, but the line's counter-clockwise "
       "polygon is -1 (sides name their lines)",
       false},
      {"an endpoint supported by a polygon past the polygons, kept from the file", 2,
       [&](map_file::Level& l) {
         l.points.clear();
         for (int i = 0; i < 3; ++i) {
           std::vector<uint8_t> e(16, 0);
           wad_file::put_u16(e, 14, uint16_t(i == 1 ? 1 : -1));
           l.endpoints.push_back(e);
         }
       },
       "level 2 of \"Map\": endpoint 1's supporting polygon is 1, past the 1 polygons (polygon indexes)", false},
      {"a polygon naming an ambient sound image the level lacks", 0,
       [&](map_file::Level& l) {
         for (wad_file::Entry& e : map_file::chunks(l))
           if (e.tag == wad_file::tag("POLY")) {
             wad_file::put_u16(e.data, 132 + 126, 1);
             l.polygons.clear();
             chunk(l, e.tag, e.data);
             break;
           }
       },
       "level 0 of \"Map\": polygon 1's ambient sound image is 1, past the 1 ambient sound images (polygon sound "
       "images)",
       false},
      {"a platform record of a type before the definitions, kept from the file", 2,
       [](map_file::Level& l) {
         wad_file::put_u16(l.platform_records[1], 0, 0xFFFF);
         l.objects.push_back(map_file::SavedObject{1, 0, 0, 0, 5, 5, 0, 0});  // scenery, made before the check
       },
       "level 2 of \"Map\": platform 1's type is -1, before the first platform type (platform records)", true},
      {"a platform polygon naming a platform past the file's", 2,
       [](map_file::Level& l) {
         l.polygons[0].permutation = 2;
         l.objects.push_back(map_file::SavedObject{1, 0, 0, 0, 5, 5, 0, 0});
       },
       "level 2 of \"Map\": platform polygon 0's platform is 2, past the 2 platforms (polygon permutations)", true},
      // The platforms and the scenery are made from the polygons' indexes as the map's own
      // indexes leave them (the scenery reads its polygon's liquid): they are checked first.
      {"a polygon's liquid before the liquids", 2,
       [&](map_file::Level& l) {
         for (wad_file::Entry& e : map_file::chunks(l))
           if (e.tag == wad_file::tag("POLY")) {
             wad_file::put_u16(e.data, 120, 0x8000);
             l.polygons.clear();
             chunk(l, e.tag, e.data);
             break;
           }
         l.objects.push_back(map_file::SavedObject{1, 0, 0, 0, 5, 5, 0, 0});
       },
       "level 2 of \"Map\": polygon 0's liquid is -32768, past the 16 liquids (polygon indexes)", false},
      // The ambient sounds walk the list of the polygon the player hears from every tick.
      {"a polygon whose sound sources run past the stored map indexes", 2,
       [&](map_file::Level& l) {
         for (wad_file::Entry& e : map_file::chunks(l))
           if (e.tag == wad_file::tag("POLY")) {
             wad_file::put_u16(e.data, 124, 4);  // placement 0, then the lost -1
             l.polygons.clear();
             chunk(l, e.tag, e.data);
             break;
           }
         l.map_indexes.back() = 0;
         l.objects.push_back(map_file::SavedObject{1, 0, 0, 0, 5, 5, 0, 0});
       },
       "level 2 of \"Map\": polygon 0's sound sources from map index 4 run past the 6 map index entries (polygon "
       "sound sources)",
       true},
      {"a saved polygon's object list past the objects", -1,
       [](map_file::Level& l) { l.polygons[1].first_object = 4000; },
       "saved game \"Map\": polygon 1's first object is 4000, past the 384 objects (polygon indexes)", false},
      // (Each case's saved records stay for the next: the rules are checked in their order.)
      // An effect whose object to reveal lies far before the objects: its end would clear a
      // flag there.
      {"a saved effect revealing an object past the objects", -1,
       [&](map_file::Level&) {
         game::effects.set(new_global(game::kEffectArraySize));
         Ref<game::effect_data> e = game::get_effect(9);
         e.set(game::effect_data::flags, game::kEffectSlotUsed);
         e.set(game::effect_data::data, int16_t(-32768));
       },
       "saved game \"Map\": effect 9's object to reveal is -32768, past the 384 objects (effect indexes)", false},
      // The saved monsters as the restore leaves them, one of a type the physics does not
      // define: the monsters' tick would read its definition far outside the table.
      {"a saved monster of a type past the definitions", -1,
       [&](map_file::Level&) {
         const uint32_t monsters = new_global(game::kMonsterArraySize);
         guest_write32(set_toc_slot(30996, 4), monsters);
         guest_write32(set_toc_slot(30848, 4), new_global(3 * game::monster_definition::kSize));
         store<int16_t>(set_toc_slot(30852, 2), 3);
         for (int16_t i : {0, 1}) {
           Ref<game::monster_data> m = Ref<game::monster_data>{monsters}[i];
           m.set(game::monster_data::flags, game::kMonsterUsed);
           m.set(game::monster_data::type, i == 0 ? 2 : -5374);
           m.set(game::monster_data::path, -1);
           m.set(game::monster_data::target, -1);
           m.set(game::monster_data::goal_polygon, -1);
         }
       },
       "saved game \"Map\": monster 1's type is -5374, past the 3 monster types (monster indexes)", false},
      // A monster of the last type whose flags would have its death counted one type on.
      {"a saved monster whose death counts past the definitions", -1,
       [&](map_file::Level&) {
         const uint32_t monsters = new_global(game::kMonsterArraySize);
         guest_write32(set_toc_slot(30996, 4), monsters);
         guest_write32(set_toc_slot(30848, 4), new_global(3 * game::monster_definition::kSize));
         store<int16_t>(set_toc_slot(30852, 2), 3);
         Ref<game::monster_data> m = Ref<game::monster_data>{monsters}[4];
         m.set(game::monster_data::flags, uint16_t(game::kMonsterUsed | game::kMonsterTypeLowered));
         m.set(game::monster_data::type, 2);
         m.set(game::monster_data::path, -1);
         m.set(game::monster_data::target, -1);
         m.set(game::monster_data::goal_polygon, -1);
       },
       "saved game \"Map\": monster 4's death counts as type 3 (type 2, flags 8002), past the 3 monster types "
       "(monster indexes)",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<map_file::Level> levels = map_file::sample_levels();
    const size_t index = c.level < 0 ? 0 : size_t(c.level);
    c.damage(levels[index]);
    use_map(map_file::build(c.level < 0 ? std::vector<map_file::Level>{levels[0]} : levels, 1, false));
    calls.clear();
    bool loaded = true;
    const std::string said = capture_log([&] { loaded = load_level(c.level); });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(pending(), (std::pair<int16_t, int16_t>{1, 8}));
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(calls_of("new_scenery").empty(), !c.loading_completed);
    EXPECT_EQ(calls_of("initialize_map_for_new_level").size(), 2u);  // the load's own, then the clearing
  }
}

// A fresh level's polygons start with no objects; a restored one keeps the object lists
// its saved polygons hold (the saved objects continue them).
TEST_F(LevelTest, ObjectListHeadsClearedForAFreshLevelAndKeptWhenRestoring) {
  const std::vector<int16_t> heads = {3, 1, -1, 0};
  map_file::Level level = map_file::sample_levels()[0];
  level.polygons.clear();
  for (size_t i = 0; i < heads.size(); ++i) {
    map_file::Polygon p;
    p.fill = uint8_t(0x41 + i);
    p.first_object = heads[i];
    level.polygons.push_back(p);
  }
  use_map(map_file::build({level}, 1, false));
  for (bool restoring : {false, true}) {
    ASSERT_TRUE(load_level(restoring ? -1 : 0)) << restoring;
    ASSERT_EQ(world().get(world_state_data::polygon_count), int16_t(heads.size()));
    for (size_t i = 0; i < heads.size(); ++i) {
      uint32_t polygon = game::polygons.get() + 132 * uint32_t(i);
      EXPECT_EQ(load<int16_t>(polygon + 60), restoring ? heads[i] : -1) << "restoring " << restoring << ", polygon " << i;
      EXPECT_EQ(load<uint8_t>(polygon + 59), 0x41 + i) << "the rest of the record as saved";
    }
  }
}

TEST_F(LevelTest, FailuresAreReportedAndOnlyTheirOwn) {
  // No map file named yet.
  game::map_file_is_set.set(0);
  EXPECT_FALSE(load_level(0));
  EXPECT_EQ(pending(), (std::pair<int16_t, int16_t>{1, 1}));
  use_map(map_file::build(map_file::sample_levels(), 1, false));
  for (int16_t level : {-2, 3}) {
    EXPECT_FALSE(load_level(level)) << level;
    EXPECT_EQ(pending(), (std::pair<int16_t, int16_t>{1, 5}));
  }
  // An error left pending from before does not fail a good load.
  game::game_error_type.set(0);
  game::game_error_code.set(-43);
  EXPECT_TRUE(load_level(0));
}

TEST_F(LevelTest, BadGeometryLengthsAreFatalWithTheChunksCode) {
  struct Case {
    const char* name;
    uint32_t tag, code;
  } cases[] = {{"PNTS", wad_file::tag("PNTS"), 0x7074},
               {"LINS", wad_file::tag("LINS"), 0x6C69},
               {"SIDS", wad_file::tag("SIDS"), 0x7369},
               {"POLY", wad_file::tag("POLY"), 0x7369}};
  for (const Case& c : cases) {
    calls.clear();
    map_file::Level level = map_file::sample_levels()[0];
    std::vector<wad_file::Entry> entries = map_file::chunks(level);
    for (auto& e : entries)
      if (e.tag == c.tag) e.data.push_back(0);
    wad_file::File f;
    f.wads.push_back(wad_file::Wad{0, entries, {}});
    use_map(wad_file::build_file(f));
    load_level(0);
    auto alerts = calls_of("alert_user");
    ASSERT_FALSE(alerts.empty()) << c.name;
    EXPECT_EQ(alerts[0].r[3], 0u) << c.name;
    EXPECT_EQ(alerts[0].r[5], 23u) << c.name;
    EXPECT_EQ(alerts[0].r[6], c.code) << c.name;
  }
}

TEST_F(LevelTest, CountsAreHeldToTheArraysAndMissingRecordsCleared) {
  map_file::Level level = map_file::sample_levels()[0];
  level.note_count = 25;
  level.ambient_count = 70;
  level.map_info = false;
  level.placements = false;
  std::fill_n(guest_ptr(game::map_information.get()), 88, 0xEE);
  use_map(map_file::build({level}, 1, false));
  ASSERT_TRUE(load_level(0));
  EXPECT_EQ(world().get(world_state_data::annotation_count), 20);
  EXPECT_EQ(world().get(world_state_data::ambient_sound_image_count), 64);
  EXPECT_EQ(read_guest(game::map_information.get(), 88), std::vector<uint8_t>(88, 0));
  auto placement = calls_of("load_placement_data");
  ASSERT_EQ(placement.size(), 1u);
  EXPECT_EQ(handed["load_placement_data"][0], std::vector<uint8_t>(1536, 0));
}

TEST_F(LevelTest, EntryPointsFromTheDirectoryOrTheLevels) {
  for (bool directory : {false, true}) {
    use_map(map_file::build(map_file::sample_levels(), 1, directory));
    // With the directory data no level is read: every read would fail.
    Recorded* reads = directory ? &record(game::read_indexed_wad_from_file, 0) : nullptr;
    uint32_t entry = new_global(70, 4), index = new_global(2, 2);
    std::vector<std::pair<int16_t, std::string>> found;
    store<int16_t>(index, 0);
    while (call(game::get_indexed_entry_point, {entry, index, 0x02}) != 0)
      found.push_back({load<int16_t>(entry), reinterpret_cast<const char*>(guest_ptr(entry + 4))});
    EXPECT_EQ(found, (std::vector<std::pair<int16_t, std::string>>{{1, "Crossing"}, {2, "Depths"}})) << directory;
    EXPECT_EQ(load<int16_t>(index), 3);
    if (reads) {
      EXPECT_TRUE(reads->calls.empty());
    }
  }
}

TEST_F(LevelTest, StartingPointsByTeamAndTag) {
  use_map(map_file::build(map_file::sample_levels(), 1, false));
  ASSERT_TRUE(load_level(1));
  // Level 1: team 0, team 9 tag 1, team 9 tag 2, team 1 (flags 4); team 9 writes flags 0.
  struct Case {
    int16_t team, index, tag;
    bool with_location;
    uint32_t result;
    int16_t x;  // -1: nothing written
    uint16_t flags;
  } cases[] = {
      {-1, 0, 0, false, 2, -1, 0}, {-1, 1, 0, true, 2, 70, 4}, {-1, 2, 0, true, 2, -1, 0},
      {9, 0, 2, true, 1, 50, 0},   {9, 0, 1, false, 1, -1, 0}, {9, 0, 7, true, 0, -1, 0},
      {0, 0, 0, true, 1, 10, 0},   {1, 0, 0, true, 1, 70, 4},
  };
  for (const Case& c : cases) {
    uint32_t location = new_global(14, 2);
    std::fill_n(guest_ptr(location), 14, 0xCC);
    uint32_t r = call(game::get_player_starting_location_and_facing,
                      {uint32_t(int32_t(c.team)), uint32_t(int32_t(c.index)), uint32_t(int32_t(c.tag)),
                       c.with_location ? location : 0});
    EXPECT_EQ(r & 0xFFFF, c.result) << c.team << "/" << c.index << "/" << c.tag;
    if (c.x >= 0) {
      EXPECT_EQ(load<int16_t>(location), c.x) << c.team;
      EXPECT_EQ(load<uint16_t>(location + 12), c.flags) << c.team;
    } else if (c.with_location) {
      EXPECT_EQ(load<uint16_t>(location), 0xCCCC) << c.team;
    }
  }
}

// The default map file replaces the current one, and with it the scenario's images.
TEST_F(LevelTest, TheDefaultMapBecomesTheCurrentMapFile) {
  put_file(home, "Map", {1, 2, 3}, wad_file::tag("VHMp"));
  call(game::set_map_file, {spec_for("Map")});
  static std::vector<uint32_t> asked;
  asked.clear();
  stand_in(game::get_default_map_spec, [](GuestContext& c) {
    asked.push_back(c.r[3]);
    write_fsspec(c.r[3], HostFSSpec{-1, 2, "Default Map"});
  });
  calls.clear();
  game::map_file_is_set.set(0);
  call(game::set_to_default_map);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_LT(asked[0], ctx.r[1]) << "a local of the routine's frame";
  HostFSSpec now = read_fsspec(game::map_file_spec.address);
  EXPECT_EQ(now.name, "Default Map");
  EXPECT_EQ(now.vrefnum, -1);
  EXPECT_EQ(now.parent_id, 2);
  EXPECT_EQ(game::map_file_is_set.get(), 1);
  std::vector<GuestContext> images = calls_of("set_scenario_images_file");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].r[3], asked[0]) << "the same spec goes on to the images";
}

}  // namespace

}  // namespace VH_TEST_UNIT
