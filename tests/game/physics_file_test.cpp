// The physics file: the model's tables installed by pointer into the file's wad, counts
// as whole records, the old wad released after the new one is in place, the data-version
// warning once a run, and a file that cannot be read leaving the model as it was.
#include <gtest/gtest.h>

#include "files_fixture.h"
#include "game/files/saved_games.h"
#include "game/sound/sound.h"
#include "game/world/objects.h"
#include "game/world/physics.h"
#include "game/world/platforms.h"
#include "game/world/world.h"
#include "support/log_capture.h"
#include "support/physics_file_writer.h"

namespace VH_TEST_UNIT {

namespace {

struct PhysicsFileTest : FilesTest {
  void SetUp() override {
    FilesTest::SetUp();
    for (uint32_t below : {30844u, 30848u, 30860u, 30868u, 30960u, 30876u, 30888u, 30900u, 30908u})
      set_toc_slot(below, 4);
    for (uint32_t below : {30852u, 30864u, 30872u, 30964u, 30880u, 30892u, 30904u, 30912u}) set_toc_slot(below, 2);
  }
  // Where each table's pointer and count live, by tag, written out independently.
  struct Place {
    uint32_t pointer, count;
  };
  Place place_of(uint32_t tag) {
    using namespace game;
    switch (tag) {
      case wad_file::tag("MIpx"): return {physics_globals.address(), 0};
      case wad_file::tag("MNpx"): return {monster_definitions.address(), number_of_monster_definitions.address()};
      case wad_file::tag("FXpx"): return {toc_address(16876), toc_address(16872)};
      case wad_file::tag("PRpx"): return {projectile_definitions.address(), number_of_projectile_definitions.address()};
      case wad_file::tag("PXpx"): return {physics_models.address(), number_of_physics_constants.address()};
      case wad_file::tag("WPpx"): return {weapon_definitions.address(), number_of_weapon_definitions.address()};
      case wad_file::tag("CSpx"): return {shell_casing_definitions.address(), number_of_shell_casing_definitions.address()};
      case wad_file::tag("ITpx"): return {toc_address(16268), toc_address(16264)};
      case wad_file::tag("SCpx"): return {scenery_definitions.address(), number_of_scenery_definitions.address()};
      case wad_file::tag("EVpx"): return {toc_address(16864), toc_address(16860)};
      case wad_file::tag("MDpx"): return {media_definitions.address(), number_of_media_definitions.address()};
      case wad_file::tag("CPpx"): return {control_panel_definitions.address(), number_of_control_panel_definitions.address()};
      case wad_file::tag("SNpx"): return {toc_address(16904), toc_address(16900)};
      case wad_file::tag("SRpx"): return {toc_address(16912), toc_address(16908)};
      case wad_file::tag("SApx"): return {toc_address(16920), toc_address(16916)};
      case wad_file::tag("SBpx"): return {toc_address(16928), toc_address(16924)};
    }
    ADD_FAILURE() << "unknown tag";
    return {0, 0};
  }
  uint32_t physics_spec(const std::string& name, int16_t data_version, const wad_file::Wad& wad) {
    put_file(home, name, physics_file::build_file(data_version, wad), wad_file::tag("VHDM"));
    uint32_t spec = spec_for(name);
    call(game::set_physics_file, {spec});
    return spec;
  }
  // Every table points at its chunk's bytes inside the installed wad's buffer.
  void expect_installed(const wad_file::Wad& wad, uint32_t extra = 0) {
    uint32_t installed = game::physics_wad.get();
    ASSERT_NE(installed, 0u);
    uint32_t raw = Ref<game::wad_data>{installed}.get(game::wad_data::raw_buffer);
    for (const physics_file::Table& t : physics_file::standard_tables()) {
      Place p = place_of(t.tag);
      const wad_file::Entry* entry = nullptr;
      for (const auto& e : wad.entries)
        if (e.tag == t.tag) entry = &e;
      uint32_t pointer = game::load<uint32_t>(p.pointer);
      if (!entry) {
        EXPECT_EQ(pointer, 0u);
        if (p.count) {
          EXPECT_EQ(game::load<int16_t>(p.count), 0);
        }
        continue;
      }
      EXPECT_GT(pointer, raw);
      EXPECT_EQ(read_guest(pointer, uint32_t(entry->data.size())), entry->data);
      if (p.count) {
        EXPECT_EQ(game::load<int16_t>(p.count), int16_t(t.records)) << std::hex << t.tag << " " << extra;
      }
    }
  }
};

TEST_F(PhysicsFileTest, ImportInstallsEveryTableByPointerAndWholeRecordCounts) {
  record(game::alert_user);
  // Every chunk a byte longer than its whole records.
  wad_file::Wad wad = physics_file::build_wad(physics_file::standard_tables(), 0, 1);
  physics_spec("Physics Model", 0, wad);
  call(game::import_definition_structures);
  expect_installed(wad, 1);
  EXPECT_EQ(pending(), (std::pair<int16_t, int16_t>{0, 0}));
}

// A file's bytes in the sound definitions' run-time words (a loaded sound's handle among
// them) are not taken for the run's: the model is installed with them cleared.
TEST_F(PhysicsFileTest, SoundDefinitionsRunTimeWordsStartCleared) {
  record(game::alert_user);
  wad_file::Wad wad = physics_file::build_wad(physics_file::standard_tables());
  std::vector<uint8_t> sounds;
  for (wad_file::Entry& e : wad.entries)
    if (e.tag == wad_file::tag("SNpx")) {
      for (size_t r = 0; r < e.data.size() / 64; ++r)
        for (size_t at : {18, 52, 53, 54, 55, 56, 57, 58, 59}) e.data[r * 64 + at] = 0xFF;
      sounds = e.data;
    }
  physics_spec("Physics Model", 0, wad);
  call(game::import_definition_structures);
  ASSERT_NE(game::physics_wad.get(), 0u);
  ASSERT_EQ(game::number_of_sound_definitions.get(), 9);
  for (int32_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    game::Ref<game::sound_definition> d = game::get_sound_definition(i);
    EXPECT_EQ(d.get(game::sound_definition::handle), 0u);
    EXPECT_EQ(d.get(game::sound_definition::last_played), 0u);
    EXPECT_EQ(d.get(game::sound_definition::permutations_played), 0u);
    EXPECT_EQ(read_guest(d.address, 18), std::vector<uint8_t>(sounds.begin() + 64 * i, sounds.begin() + 64 * i + 18))
        << "the file's own fields are kept";
  }
}

TEST_F(PhysicsFileTest, SecondImportFreesTheFirstWadAndWarnsOncePerRun) {
  Recorded& alert = record(game::alert_user);
  wad_file::Wad wad = physics_file::build_wad(physics_file::standard_tables());
  physics_spec("Physics Model", 1, wad);
  call(game::import_definition_structures);
  uint32_t first = game::physics_wad.get();
  uint32_t after_first = free_memory();
  call(game::import_definition_structures);
  uint32_t second = game::physics_wad.get();
  EXPECT_NE(second, first);
  // The second wad is as large as the first, which went back to the heap.
  EXPECT_EQ(free_memory(), after_first);
  expect_installed(wad);
  ASSERT_EQ(alert.calls.size(), 1u);
  EXPECT_EQ(alert.calls[0].r[3], 1u);
  EXPECT_EQ(alert.calls[0].r[5], 15u);
  EXPECT_EQ(game::physics_warning_shown.get(), 1);
}

TEST_F(PhysicsFileTest, UnreadableFileKeepsTheInstalledModelAndLeavesNoError) {
  Recorded& alert = record(game::alert_user);
  wad_file::Wad wad = physics_file::build_wad(physics_file::standard_tables());
  physics_spec("Physics Model", 0, wad);
  call(game::import_definition_structures);
  uint32_t installed = game::physics_wad.get();
  ASSERT_TRUE(alert.calls.empty());
  for (int16_t version : {int16_t(2), int16_t(-1)}) {
    physics_spec("Other Model", version, physics_file::build_wad(physics_file::standard_tables(), 0, 0));
    call(game::import_definition_structures);
    EXPECT_EQ(game::physics_wad.get(), installed);
  }
  call(game::set_physics_file, {spec_for("Missing")});
  const std::string log = capture_log([&] { call(game::import_definition_structures); });
  EXPECT_EQ(game::physics_wad.get(), installed);
  EXPECT_EQ(pending(), (std::pair<int16_t, int16_t>{0, 0}));
  expect_installed(wad);
  // Each time the player is warned that the model is not the file's.
  ASSERT_EQ(alert.calls.size(), 3u);
  for (const GuestContext& c : alert.calls) {
    EXPECT_EQ(c.r[3], 1u);
    EXPECT_EQ(c.r[5], 17u);
  }
  EXPECT_NE(log.find("physics file \"Missing\" cannot be read"), std::string::npos) << log;
}

// A damaged model is never installed: the one in force stays, the damaged wad goes back to
// the heap, and the warning (its code the failing table's tag) and the log name the file.
TEST_F(PhysicsFileTest, DamagedModelsAreRefusedWithAWarningNamingTheFile) {
  using wad_file::tag;
  struct Case {
    const char* what;
    uint32_t drop;          // a table left out
    uint32_t cut;           // a table cut to less than one record
    uint32_t table, at;     // a 16-bit field of record 1 of a table (of the model's record) set to `value`
    int16_t value;
    uint32_t code_tag;      // the table the warning names
    const char* logged;
    uint32_t records = 0;   // not 0: the table `table` holds this many records
  };
  const Case cases[] = {
      {"no items", tag("ITpx"), 0, 0, 0, 0, tag("ITpx"), "it has no 'ITpx' table"},
      {"no model record", tag("MIpx"), 0, 0, 0, 0, tag("MIpx"), "it has no 'MIpx' table"},
      {"sounds cut short", 0, tag("SNpx"), 0, 0, 0, tag("SNpx"), "its 'SNpx' table holds no whole record"},
      {"carried item past the items", 0, 0, tag("MNpx"), 74, 6, tag("MNpx"), "monster 1's carried item is 6, past the 6 items"},
      {"negative effect", 0, 0, tag("PRpx"), 8, -2, tag("PRpx"), "projectile 1's detonation effect is -2, past the 5 effects"},
      {"weapon's casing", 0, 0, tag("WPpx"), 92, 2, tag("WPpx"), "weapon 1's shell casing is 2, past the 2 shell casings"},
      {"ball item", 0, 0, tag("MIpx"), 26, 300, tag("MIpx"), "the model's ball item is 300, past the 6 items"},
      {"eleven weapons", 0, 0, tag("WPpx"), 0, -1, tag("WPpx"), "it has 11 weapons, past the 10 a player carries", 11},
      {"65 items", 0, 0, tag("ITpx"), 0, -1, tag("ITpx"), "it has 65 items, past the 64 a player carries", 65},
      // Every index field of the model is held, whichever record kind holds it.
      {"shrapnel", 0, 0, tag("PRpx"), 4, -32768, tag("PRpx"),
       "projectile 1's shrapnel is -32768, past the 4 projectiles"},
      {"shrapnel of one that throws it", 0, 0, tag("PRpx"), 36, 0x0080, tag("PRpx"),
       "projectile 1's shrapnel is -1, past the 4 projectiles"},
      {"blood", 0, 0, tag("MNpx"), 262, 4, tag("MNpx"), "monster 1's blood projectile is 4, past the 4 projectiles"},
      {"death", 0, 0, tag("MNpx"), 264, 32767, tag("MNpx"),
       "monster 1's death projectile is 32767, past the 4 projectiles"},
      {"scenery's shrapnel", 0, 0, tag("SCpx"), 42, -2, tag("SCpx"),
       "scenery 1's shrapnel is -2, past the 4 projectiles"},
      {"scenery's effect", 0, 0, tag("SCpx"), 36, 5, tag("SCpx"),
       "scenery 1's destroyed effect is 5, past the 5 effects"},
      {"liquid's effect", 0, 0, tag("MDpx"), 62, 5, tag("MDpx"),
       "liquid 1's detonation effect is 5, past the 5 effects"},
      {"panel's item", 0, 0, tag("CPpx"), 44, 6, tag("CPpx"), "control panel 1's item is 6, past the 6 items"},
      {"starting item", 0, 0, tag("MIpx"), 48, 32767, tag("MIpx"),
       "the model's starting item is 32767, past the 6 items"},
      {"starting item -2", 0, 0, tag("MIpx"), 48, -2, tag("MIpx"), "the model's starting item is -2, past the 6 items"},
      {"starting item -32768", 0, 0, tag("MIpx"), 48, -32768, tag("MIpx"),
       "the model's starting item is -32768, past the 6 items"},
  };
  Recorded& alert = record(game::alert_user);
  wad_file::Wad good = physics_file::build_wad(physics_file::standard_tables());
  physics_spec("Physics Model", 0, good);
  call(game::import_definition_structures);
  const uint32_t installed = game::physics_wad.get();
  const uint32_t free_before = free_memory();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<physics_file::Table> tables = physics_file::standard_tables();
    for (physics_file::Table& t : tables)
      if (c.records != 0 && t.tag == c.table) t.records = c.records;
    wad_file::Wad wad = physics_file::build_wad(tables, c.drop);
    for (wad_file::Entry& e : wad.entries) {
      if (e.tag == c.cut) e.data.resize(10);
      if (e.tag == c.table) {
        size_t at = c.at;
        for (const physics_file::Table& t : physics_file::standard_tables())
          if (t.tag == c.table && t.records > 1) at += t.record_size;  // record 1, or the model's one record
        e.data[at] = uint8_t(uint16_t(c.value) >> 8);
        e.data[at + 1] = uint8_t(c.value);
      }
    }
    physics_spec("Damaged Model", 0, wad);
    alert.calls.clear();
    const std::string log = capture_log([&] { call(game::import_definition_structures); });
    EXPECT_EQ(game::physics_wad.get(), installed);
    EXPECT_EQ(free_memory(), free_before);
    ASSERT_EQ(alert.calls.size(), 1u);
    EXPECT_EQ(alert.calls[0].r[3], 1u);
    EXPECT_EQ(alert.calls[0].r[4], 128u);
    EXPECT_EQ(alert.calls[0].r[5], 17u);
    EXPECT_EQ(uint16_t(alert.calls[0].r[6]), uint16_t(c.code_tag >> 16));
    EXPECT_NE(log.find("physics file \"Damaged Model\" is damaged: " + std::string(c.logged) + ";"), std::string::npos)
        << log;
  }
  expect_installed(good);
}

// Values the game never reads (the starting items after the list's end) or keeps within
// their tables where it uses them (sounds, fades, item kinds, the step rate) are a file's
// own business: such a model is installed.
TEST_F(PhysicsFileTest, FieldsTheGameHoldsAtUseOrNeverReadsAreInstalled) {
  using wad_file::tag;
  struct Case {
    const char* what;
    uint32_t table, at;  // a 16-bit field of record 1 (of the model's record)
    int16_t value;
  };
  const Case cases[] = {
      {"after the starting items' end", tag("MIpx"), 50, 32767},
      {"monster's sound", tag("MNpx"), 56, -32768},
      {"effect's fade", tag("FXpx"), 14, 99},
      {"projectile's flyby sound", tag("PRpx"), 48, 32767},
      {"item's kind", tag("ITpx"), 48, -32768},
      {"step rate", tag("PXpx"), 76, 0x7FFF},
  };
  Recorded& alert = record(game::alert_user);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wad_file::Wad wad = physics_file::build_wad(physics_file::standard_tables());
    for (wad_file::Entry& e : wad.entries) {
      if (e.tag != c.table) continue;
      const size_t at = c.at;
      size_t record = 0;
      for (const physics_file::Table& t : physics_file::standard_tables())
        if (t.tag == c.table && t.records > 1) record = t.record_size;
      e.data[record + at] = uint8_t(uint16_t(c.value) >> 8);
      e.data[record + at + 1] = uint8_t(c.value);
    }
    physics_spec("Physics Model", 0, wad);
    alert.calls.clear();
    call(game::import_definition_structures);
    EXPECT_TRUE(alert.calls.empty());
    expect_installed(wad);
  }
}

TEST_F(PhysicsFileTest, DefaultFileComesFromTheEnvironment) {
  uint32_t spec = spec_for("Default Physics");
  stand_in(game::get_default_physics_spec, [spec](GuestContext& c) { std::memcpy(guest_ptr(c.r[3]), guest_ptr(spec), 70); });
  call(game::set_to_default_physics_file);
  EXPECT_EQ(read_guest(game::physics_file_spec.address, 70), read_guest(spec, 70));
}

}  // namespace

}  // namespace VH_TEST_UNIT
