// The synthetic game's levels between them hold what play can meet: every polygon type
// the game gives a meaning, every item, scenery and monster type, every control panel
// class, liquids, platforms, an elevator, teleporters and level exits.
#include <gtest/gtest.h>

#include <string>

#include <map>
#include <set>

#include "support/synthetic_files.h"
#include "support/synthetic_values.h"
#include "support/wad_writer.h"

namespace VH_TEST_UNIT {

namespace {

struct Contents {
  std::set<int16_t> polygon_types, panel_classes;
  std::map<int16_t, std::set<int16_t>> objects;  // saved-object type -> indexes placed
  std::set<uint32_t> chunks;
  std::set<int16_t> ceiling_modes;    // transfer modes of the polygons' ceilings
  std::set<uint32_t> see_through;     // shapes of the sides' transparent textures
  bool game_end = false;              // a level exit to no level (-2): the epilogue
  bool without_indexes = false;       // a level without its precalculated map indexes
};

Contents contents() {
  Contents c;
  for (const map_file::Level& level : synthetic::synthetic_levels()) {
    for (const map_file::SavedObject& o : level.objects) c.objects[o.type].insert(o.index);
    if (level.map_indexes.empty()) c.without_indexes = true;
    for (const wad_file::Entry& e : level.extra) {
      c.chunks.insert(e.tag);
      if (e.tag == wad_file::tag("POLY"))
        for (size_t at = 0; at + 132 <= e.data.size(); at += 132) {
          c.polygon_types.insert(int16_t(wad_file::get_u16(e.data, at)));
          c.ceiling_modes.insert(int16_t(wad_file::get_u16(e.data, at + 70)));
          if (wad_file::get_u16(e.data, at) == 18 && int16_t(wad_file::get_u16(e.data, at + 4)) == -2) c.game_end = true;
        }
      if (e.tag == wad_file::tag("SIDS"))
        for (size_t at = 0; at + 70 <= e.data.size(); at += 70)
          if (wad_file::get_u16(e.data, at + 2) & 0x0002) c.panel_classes.insert(int16_t(wad_file::get_u16(e.data, at + 44)));
      if (e.tag == wad_file::tag("SIDS"))
        for (size_t at = 0; at + 70 <= e.data.size(); at += 70)
          if (wad_file::get_u32(e.data, at + 24) != 0xFFFFFFFFu && wad_file::get_u32(e.data, at + 24) != 0)
            c.see_through.insert(wad_file::get_u32(e.data, at + 24));
    }
    if (!level.plat.empty()) c.chunks.insert(wad_file::tag("plat"));
  }
  return c;
}

TEST(SyntheticLevels, BetweenThemTheyHoldEveryKindOfThingPlayMeets) {
  const Contents c = contents();
  // Ordinary, avoided, hill, platform, light and platform switches on and off, teleporter,
  // flood border, path goal, both alarms, items' trigger, to be visited, level exit,
  // elevator floor, bouncing, access, one-shot sound, access reset, texture movies,
  // slippery, and those that do nothing on entry.
  for (int16_t type = 0; type <= 27; ++type) EXPECT_TRUE(c.polygon_types.count(type)) << "no polygon of type " << type;
  EXPECT_TRUE(c.ceiling_modes.count(9)) << "no ceiling shows the sky";
  EXPECT_FALSE(c.see_through.empty()) << "no side has a transparent texture";
  EXPECT_TRUE(c.game_end) << "no level exit ends the game";
  EXPECT_TRUE(c.without_indexes) << "every level brings its precalculated map indexes";
  bool epilogue = false;
  for (const ResourceEntry& r : synthetic::synthetic_scenario_resources())
    if (r.type == 0x50494354 && r.id == 1599) epilogue = true;  // 'PICT'
  EXPECT_TRUE(epilogue) << "the scenario has no epilogue picture";
  for (int16_t panel = 0; panel <= 4; ++panel) EXPECT_TRUE(c.panel_classes.count(panel)) << "no control panel " << panel;
  const struct {
    int16_t object_type;
    std::set<int16_t> indexes;
    const char* what;
  } placed[] = {{0, {1, 2, 3, 4}, "monster types"}, {1, {0, 1, 2, 3}, "scenery types"}, {2, {0, 1, 2, 3, 4, 5, 6}, "item types"}};
  for (const auto& p : placed) {
    const auto it = c.objects.find(p.object_type);
    ASSERT_NE(it, c.objects.end()) << p.what;
    for (int16_t i : p.indexes) EXPECT_TRUE(it->second.count(i)) << p.what << ": " << i << " is placed nowhere";
  }
  // Liquids, platforms, an elevator, lights, ambient and random sounds.
  const std::pair<uint32_t, const char*> chunks[] = {{wad_file::tag("medi"), "medi"}, {wad_file::tag("plat"), "plat"},
                                                     {wad_file::tag("LVTR"), "LVTR"}, {wad_file::tag("LITE"), "LITE"},
                                                     {wad_file::tag("ambi"), "ambi"}, {wad_file::tag("bonk"), "bonk"}};
  for (const auto& [chunk, name] : chunks) EXPECT_TRUE(c.chunks.count(chunk) != 0) << "no level has a '" << name << "' chunk";
}

// Random play met a spawning polygon (type 24) whose monster type had become -1: the entry
// case that the synthetic data paired with type 24 starts the texture movies and spends the
// polygon's +4, which the spawning reads as its monster type. The cases that spend +4 (the
// texture movies, the one-shot sound) go with types whose +4 nothing else reads: not the
// platforms (5), teleporters (10), level exits (18), elevator floors (19) or spawners (24).
TEST(SyntheticLevels, EntryCasesThatSpendAPolygonsIndexGoWithTypesNothingElseReadsItOf) {
  constexpr uint32_t kOneShotSound = 0x01001460, kTextureMovies = 0x010014AC;
  const synthetic::JumpTableCases* triggers = nullptr;
  for (const synthetic::JumpTableCases& t : synthetic::jump_table_cases())
    if (std::string(t.name) == "kPolygonTriggerTable") triggers = &t;
  ASSERT_NE(triggers, nullptr);
  for (size_t i = 0; i < triggers->cases.size(); ++i) {
    const int16_t type = int16_t(5 + i);
    if (triggers->cases[i] != kOneShotSound && triggers->cases[i] != kTextureMovies) continue;
    for (int16_t reads : {5, 10, 18, 19, 24}) EXPECT_NE(type, reads) << "the case of type " << type << " spends its +4";
  }
}

// Random play met a guided rocket whose three shrapnel projectiles were of type -1: the
// game reads the definition before the table. The projectiles of the synthetic physics
// name only projectiles and effects that it defines.
TEST(SyntheticLevels, ProjectilesNameOnlyDefinedProjectilesAndEffects) {
  wad_file::ParsedFile physics;
  std::string why;
  ASSERT_TRUE(wad_file::parse_file(synthetic::synthetic_physics_file(), &physics, &why)) << why;
  ASSERT_EQ(physics.wads.size(), 1u);
  std::vector<uint8_t> projectiles, effects;
  for (const wad_file::ParsedEntry& e : physics.wads[0].entries) {
    if (e.tag == wad_file::tag("PRpx")) projectiles = e.data;
    if (e.tag == wad_file::tag("FXpx")) effects = e.data;
  }
  const int projectile_count = int(projectiles.size() / 62), effect_count = int(effects.size() / 16);
  ASSERT_GT(projectile_count, 1);
  ASSERT_GT(effect_count, 0);
  auto s16 = [&](size_t at) { return int16_t(wad_file::get_u16(projectiles, at)); };
  for (int p = 0; p < projectile_count; ++p) {
    const size_t at = size_t(p) * 62;
    SCOPED_TRACE("projectile " + std::to_string(p));
    if (s16(at + 6) > 0) {
      EXPECT_GE(s16(at + 4), 0);
      EXPECT_LT(s16(at + 4), projectile_count);
    }
    EXPECT_LT(s16(at + 18), projectile_count);  // the type it becomes in a liquid, or -1
    for (size_t effect : {at + 8, at + 12}) {    // detonation and contrail, or -1
      EXPECT_GE(s16(effect), -1);
      EXPECT_LT(s16(effect), effect_count);
    }
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
