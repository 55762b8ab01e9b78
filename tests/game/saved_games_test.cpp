// Saved games: a save read back by the independent wad reader and restored byte for byte,
// a failed save that leaves the earlier one untouched, the load's order of calls, the
// dialogs, and the revisit record of a level left.
#include <gtest/gtest.h>

#include <functional>

#include "files_fixture.h"
#include "game/files/saved_games.h"
#include "game/network/network.h"
#include "game/world/map.h"
#include "game/world/objects.h"
#include "game/world/world.h"

namespace VH_TEST_UNIT {

namespace {

using wad_file::tag;

// SetUp writes each row into the guest's tag table as 8 bytes: the tag at +0, the size at +4 and
// the flag at +6. Row order matters, because the save test expects the chunks of the file in the
// same order.
struct TableEntry {
  const char* tag;
  int16_t size;
  uint8_t map_flag;
};
// A table of the game's kind: geometry restored by the level loader, the rest here.
const std::vector<TableEntry> kTable = {
    {"POLY", 132, 1}, {"LINS", 32, 1}, {"Minf", 88, 1}, {"plyr", 436, 0}, {"dwol", 604, 0},
    {"mobj", 50, 0},  {"mOns", 64, 0}, {"medi", 42, 0}, {"apol", 1, 0},   {"alin", 1, 0},
    {"NOTE", 72, 0},  {"weap", 0, 0},  {"OBJS", 16, 0}, {"xxxx", 8, 0}};

// SetUp builds a small world in guest memory (2 players, 13 polygons, 20 lines) and stands in for
// the game routines around saving. The tests then save, damage or reload it and compare bytes.
// Each block is filled from a different seed, so data restored into the wrong array shows up.
struct SavedGamesTest : FilesTest {
  struct Array {
    const char* tag;
    uint32_t address, size;
  };
  std::vector<Array> arrays;  // every array a save holds, with its size in the fixture
  uint32_t weapons = 0;
  // Names of stood-in routines in the order they were called; the load test compares this with the
  // expected sequence.
  std::vector<std::string> log;

  // The game reaches its arrays through two steps: a TOC slot gives the address of a 4-byte
  // variable, and the variable holds the address of the block. This builds both steps and returns
  // the block, which stays reachable even if a test later stores another address in the variable.
  uint32_t block_behind(uint32_t below, uint32_t size, uint8_t seed) {
    uint32_t variable = set_toc_slot(below, 4);
    uint32_t block = new_global(size, 4);
    std::vector<uint8_t> bytes = wad_file::counting_bytes(size, seed);
    std::memcpy(guest_ptr(block), bytes.data(), size);
    game::store<uint32_t>(variable, block);
    return block;
  }
  void SetUp() override {
    FilesTest::SetUp();
    uint32_t w = block_behind(31136, 604, 0);
    // The world is zeroed before the tallies and counts go in; the seeded bytes would otherwise
    // leave arbitrary values in the count fields. The tallies fill bytes 76 to 587 of the 604.
    std::memset(guest_ptr(w), 0, 604);
    std::vector<uint8_t> tallies = wad_file::counting_bytes(512, 40);
    std::memcpy(guest_ptr(w + 76), tallies.data(), 512);
    Ref<game::world_state_data> world{w};
    world.set(game::world_state_data::player_count, 2);
    world.set(game::world_state_data::polygon_count, 13);
    world.set(game::world_state_data::line_count, 20);
    // Sizes here are what a save should hold, not always what is allocated: the players' block has
    // room for 8, but only 2 × 436 = 872 bytes count. The bit arrays round up to whole bytes, so
    // 13 polygons take 2 bytes and 20 lines take 3. The players must stay first, since other tests
    // use arrays[0] for them.
    arrays = {{"plyr", block_behind(31140, 8 * 436, 1), 2 * 436},
              {"dwol", w, 604},
              {"mobj", block_behind(31044, 384 * 50, 3), 384 * 50},
              {"mOns", block_behind(30996, 220 * 64, 4), 220 * 64},
              {"medi", block_behind(31104, 16 * 42, 5), 16 * 42},
              {"apol", block_behind(30976, 2, 6), 2},
              {"alin", block_behind(30972, 3, 7), 3},
              {"NOTE", block_behind(30984, 20 * 72, 8), 20 * 72},
              {"OBJS", block_behind(31120, 384 * 16, 9), 384 * 16}};
    // Polygons, lines and the level info get blocks so that a save can write them, but they stay
    // out of `arrays`: complete_restoring_level is not expected to bring them back.
    block_behind(31132, 13 * 132, 10);
    block_behind(31144, 20 * 32, 11);
    uint32_t info = block_behind(31128, 88, 12);
    put_cstring("");
    // Eight bytes copy the seven letters and the closing zero. The save test later finds this name
    // in the saved file's resource fork.
    std::memcpy(guest_ptr(info + 18), "Arrival", 8);
    weapons = new_global(8 * 312, 4);
    std::vector<uint8_t> wb = wad_file::counting_bytes(8 * 312, 13);
    std::memcpy(guest_ptr(weapons), wb.data(), wb.size());
    arrays.push_back({"weap", weapons, 8 * 312});
    std::vector<uint8_t> revisits = wad_file::counting_bytes(game::kRevisitRecordSize * 28, 14);
    std::memcpy(guest_ptr(game::revisit_records.address), revisits.data(), revisits.size());

    for (size_t i = 0; i < kTable.size(); ++i) {
      uint32_t e = game::saved_game_tag_table.address + 8 * uint32_t(i);
      // tag() takes an array of five chars, so the pointer is cast back to one. This holds only
      // while each tag in the table is a literal of exactly four characters plus its zero.
      game::store<uint32_t>(e, tag(*reinterpret_cast<const char(*)[5]>(kTable[i].tag)));
      game::store<int16_t>(e + 4, kTable[i].size);
      game::store<uint8_t>(e + 6, kTable[i].map_flag);
    }
    game::number_of_saved_game_tags.set(int32_t(kTable.size()));

    // The map file the game was made from.
    wad_file::File map;
    // The save test expects this number as the parent checksum of the saved file, which ties a
    // save to the map it was made from.
    map.checksum = 0xCAFEBABE;
    map.wads.push_back({0, {{tag("Minf"), wad_file::counting_bytes(88, 1), 0, {}, {}}}, {}});
    put_file(home, "Map", wad_file::build_file(map), tag("VHMp"));
    std::memcpy(guest_ptr(game::map_file_spec.address), guest_ptr(spec_for("Map")), 70);

    record(game::get_random_seed, 0x1234);
    // Sets the counts that match the blocks above, such as 384 objects for 384 × 50 bytes. SetUp
    // leaves these four at zero, so a save has to call this routine before it can size the arrays
    // by them.
    stand_in(game::recalculate_map_counts, [](GuestContext&) {
      Ref<game::world_state_data> world{game::world_state.get()};
      world.set(game::world_state_data::object_count, 384);
      world.set(game::world_state_data::monster_count, 220);
      world.set(game::world_state_data::annotation_count, 20);
      world.set(game::world_state_data::saved_object_count, 384);
    });
    record(game::get_weapon_array, weapons);
    record(game::calculate_weapon_array_length, 8 * 312);
    record(game::reset_player_queues);
    // A Pascal string: the length byte 7 and seven letters make the 8 bytes copied, with no
    // closing zero. The hex escape ends before the V, which is not a hex digit.
    stand_in(game::getpstr, [](GuestContext& c) { std::memcpy(guest_ptr(c.r[3]), "\x07Vexhold", 8); });
  }

  // Joins the arrays, in list order, with the 28 revisit records, so that one comparison covers
  // everything a restore must bring back.
  std::vector<uint8_t> snapshot() {
    std::vector<uint8_t> all;
    for (const Array& a : arrays) {
      std::vector<uint8_t> b = read_guest(a.address, a.size);
      all.insert(all.end(), b.begin(), b.end());
    }
    std::vector<uint8_t> r = read_guest(game::revisit_records.address, game::kRevisitRecordSize * 28);
    all.insert(all.end(), r.begin(), r.end());
    return all;
  }
  // Overwrites what snapshot() reads, so a later match can only come from the restore. The world
  // is among the arrays, which is why its polygon and line counts are set again afterwards: 0xAAAA
  // would be a negative count.
  void scramble() {
    for (const Array& a : arrays) std::memset(guest_ptr(a.address), 0xAA, a.size);
    std::memset(guest_ptr(game::revisit_records.address), 0x55, game::kRevisitRecordSize * 28);
    Ref<game::world_state_data> world{game::world_state.get()};
    world.set(game::world_state_data::polygon_count, 13);  // as the loader leaves them
    world.set(game::world_state_data::line_count, 20);
  }
  // Wad 0 of a file read by the game's own reader.
  uint32_t read_wad(const std::string& name) {
    // The id is widened with its sign to fill a 32-bit register, as a 16-bit argument is passed.
    // The wad is returned as a guest address and is used after the file has been closed.
    int16_t id = open_for_reading(name);
    uint32_t header = read_header(id);
    uint32_t wad = call(game::read_indexed_wad_from_file, {uint32_t(int32_t(id)), header, 0, 1});
    call(game::close_wad_file, {uint32_t(int32_t(id))});
    return wad;
  }
  // Searching backwards from position 0 can only match at the start, so this picks names that
  // begin with a tilde. Both a finished and a failed save must leave none.
  std::vector<std::string> temporary_files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(home))
      if (e.path().filename().string().rfind("~", 0) == 0) names.push_back(e.path().filename().string());
    return names;
  }
};

TEST_F(SavedGamesTest, SaveParsesWithTheIndependentReaderAndRestoresEveryArray) {
  game::game_error_type.set(1);  // left pending from before: not this save's failure
  game::game_error_code.set(9);
  uint32_t spec = spec_for("Save 1");
  ASSERT_EQ(call(game::save_game_file, {spec}), 1u);
  EXPECT_TRUE(temporary_files().empty());
  // A successful save also becomes the game to revert to: the first byte is set and the FSSpec is
  // stored at +130.
  EXPECT_EQ(game::load<uint8_t>(game::revert_game_info.address), 1);
  EXPECT_EQ(read_guest(game::revert_game_info.address + 130, 70), read_guest(spec, 70));
  EXPECT_EQ(Ref<game::world_state_data>{game::world_state.get()}.get(game::world_state_data::saved_random_seed), 0x1234);

  wad_file::ParsedFile f;
  std::string error;
  ASSERT_TRUE(wad_file::parse_file(host_bytes(home / "Save 1"), &f, &error)) << error;
  EXPECT_EQ(f.version, 2);
  EXPECT_EQ(f.data_version, 1);
  EXPECT_EQ(f.file_name, "Save 1");
  EXPECT_EQ(f.parent_checksum, 0xCAFEBABEu);
  ASSERT_EQ(f.wads.size(), 1u);
  EXPECT_EQ(f.wads[0].file_offset, 128);
  // The directory follows the single wad with no gap, and the wad itself starts at byte 128.
  EXPECT_EQ(f.directory_offset, 128 + f.wads[0].length);
  std::vector<std::string> tags;
  // Unpacks the tag from its highest byte down, which gives the four letters in reading order.
  for (const auto& e : f.wads[0].entries) tags.push_back(std::string{char(e.tag >> 24), char(e.tag >> 16), char(e.tag >> 8), char(e.tag)});
  // In table order; the tag no array answers to writes nothing.
  EXPECT_EQ(tags, (std::vector<std::string>{"POLY", "LINS", "Minf", "plyr", "dwol", "mobj", "mOns", "medi", "apol",
                                            "alin", "NOTE", "weap", "OBJS", "lvlo"}));
  // 263088 is 28 records of 9396 bytes. A record's polygon bits start at 9332 and take at most 64
  // bytes, which ends it at 9396.
  EXPECT_EQ(f.wads[0].entries.back().data.size(), 263088u);
  EXPECT_EQ(f.wads[0].entries[7].data.size(), 16u * 42);  // every liquid slot
  EXPECT_EQ(f.wads[0].entries[8].data.size(), 2u);        // 13 polygons' bits

  ASSERT_GE(res_open_file(home / "Save 1"), 0);
  std::vector<uint8_t> name;
  ASSERT_TRUE(res_get_bytes(tag("STR "), 128, name));
  EXPECT_EQ(name, (std::vector<uint8_t>{7, 'A', 'r', 'r', 'i', 'v', 'a', 'l'}));

  // Taken after the save, not before, because saving itself changes the world: it stores the
  // random seed and has the counts recalculated.
  std::vector<uint8_t> saved = snapshot();
  scramble();
  call(game::complete_restoring_level, {read_wad("Save 1")});
  EXPECT_EQ(snapshot(), saved);
}

// Builds a second file from a good save with two chunks altered, then restores it. The restore
// must cut data to the room the arrays have and bring bad counts back into range.
TEST_F(SavedGamesTest, RestoreKeepsDamagedChunksInsideTheirArraysAndCountsInRange) {
  uint32_t spec = spec_for("Save 1");
  ASSERT_EQ(call(game::save_game_file, {spec}), 1u);
  wad_file::ParsedFile f;
  std::string error;
  ASSERT_TRUE(wad_file::parse_file(host_bytes(home / "Save 1"), &f, &error)) << error;
  // The players' chunk as long as 12 players, and a world whose counts run past its arrays.
  wad_file::File damaged;
  damaged.data_version = 1;
  // Copies the chunks as they are, except for the players and the world. Twelve players are 5232
  // bytes against room for 3488, so an unchecked copy would run 1744 bytes past the block. In the
  // world, two counts become too large and one becomes -5.
  for (auto& e : f.wads[0].entries) {
    wad_file::Entry out{e.tag, e.data, 0, {}, {}};
    if (e.tag == tag("plyr")) out.data = wad_file::counting_bytes(12 * 436, 77);
    if (e.tag == tag("dwol")) {
      wad_file::put_u16(out.data, 24, 12);
      wad_file::put_u16(out.data, 38, 4000);
      wad_file::put_u16(out.data, 48, uint16_t(-5));
    }
    // Repeated on each pass, but only the first one creates the wad; resizing to 1 again changes
    // nothing.
    damaged.wads.resize(1);
    damaged.wads[0].entries.push_back(out);
  }
  put_file(home, "Damaged", wad_file::build_file(damaged));
  // Measured from the room for 8 players, not from the 2 that arrays[0].size covers.
  uint32_t guard = arrays[0].address + 8 * 436;  // the first byte past the players
  uint32_t guard_before = game::load<uint32_t>(guard);
  call(game::complete_restoring_level, {read_wad("Damaged")});
  EXPECT_EQ(game::load<uint32_t>(guard), guard_before);
  Ref<game::world_state_data> world{game::world_state.get()};
  // The 12 players written into the file come back as 8, the number that fits. The polygon count
  // stays at the 13 of the loaded level, and the object count ends at 0.
  EXPECT_EQ(world.get(game::world_state_data::player_count), 8);
  EXPECT_EQ(world.get(game::world_state_data::polygon_count), 13);
  EXPECT_EQ(world.get(game::world_state_data::object_count), 0);
}

// Saves once, then saves again over the same file with a write error in the middle. File data,
// resource fork and revert record must all be as they were before the second attempt.
TEST_F(SavedGamesTest, FailedSaveLeavesTheEarlierSaveAndRevertAsTheyWere) {
  uint32_t spec = spec_for("Save 1");
  ASSERT_EQ(call(game::save_game_file, {spec}), 1u);
  std::vector<uint8_t> data = host_bytes(home / "Save 1"), fork = host_bytes(home / "Save 1.rsrc");
  uint32_t other = spec_for("Other Save");
  // Done after the first save, which stores its own spec here. With a different spec in place, a
  // failed save that still updated the record would be noticed.
  std::memcpy(guest_ptr(game::revert_game_info.address + 130), guest_ptr(other), 70);

  Recorded& alert = record(game::alert_user);
  ToolboxHandler write = handler_registry().at("FSWrite");
  // The replacement handler below captures nothing, so its counter and the original handler have
  // to be static. Both are assigned again on each run of the test, because statics outlive it.
  static int writes;
  static ToolboxHandler original;
  writes = 0;
  original = write;
  // The first three writes reach the real handler and the fourth fails, so the error strikes when
  // part of the file has already been written.
  replace_handler("FSWrite", [](GuestContext& c) {
    if (++writes == 4) {
      c.r[3] = uint32_t(-36);  // ioErr
      return;
    }
    original(c);
  });
  // Changes the players so that the second save would differ from the first; with equal data, an
  // overwritten file could pass as untouched.
  std::vector<uint8_t> changed = wad_file::counting_bytes(2 * 436, 99);
  std::memcpy(guest_ptr(arrays[0].address), changed.data(), changed.size());
  EXPECT_EQ(call(game::save_game_file, {spec}), 0u);
  // Exactly four: after the failed write the save gives up and writes nothing more.
  EXPECT_EQ(writes, 4);
  EXPECT_EQ(host_bytes(home / "Save 1"), data);
  EXPECT_EQ(host_bytes(home / "Save 1.rsrc"), fork);
  EXPECT_TRUE(temporary_files().empty());
  // The user is told once, with the write's own error code, and no error is left pending for later
  // code to trip over.
  ASSERT_EQ(alert.calls.size(), 1u);
  EXPECT_EQ(alert.calls[0].r[3], 1u);
  EXPECT_EQ(alert.calls[0].r[5], 7u);
  EXPECT_EQ(int16_t(alert.calls[0].r[6]), -36);
  EXPECT_EQ(read_guest(game::revert_game_info.address + 130, 70), read_guest(other, 70));
  EXPECT_EQ(pending(), (std::pair<int16_t, int16_t>{0, 0}));
}

TEST_F(SavedGamesTest, LoadRunsItsStepsInOrderAndAnswersEnteringMap) {
  struct Case {
    uint32_t map_found, entered;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> head = {"initialize_players", "initialize_monsters", "initialize_player_weapons",
                                         "set_map_file", "load_level_from_map", "set_current_player_index",
                                         "set_local_player_index", "use_map_file"};
  const std::vector<std::string> tail = {"set_random_seed", "build_links_from_objects", "entering_map"};
  // Places the calls of one case between the steps that both cases share.
  auto with = [&](std::vector<std::string> middle) {
    std::vector<std::string> all = head;
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // The first case finds the map file. The second does not, so the player is alerted and the
  // default map is set, yet the load still goes on to entering_map. In both, the load's result is
  // whatever entering_map answered.
  for (const Case& k : {Case{1, 1, with({})}, Case{0, 0, with({"alert_user", "set_to_default_map"})}}) {
    log.clear();
    auto logged = [&](HostRoutine r, const char* name, uint32_t result) {
      stand_in(r, [this, name, result](GuestContext& c) {
        log.push_back(name);
        c.r[3] = result;
      });
    };
    logged(game::initialize_players, "initialize_players", 0);
    logged(game::initialize_monsters, "initialize_monsters", 0);
    logged(game::initialize_player_weapons, "initialize_player_weapons", 0);
    logged(game::set_map_file, "set_map_file", 0);
    logged(game::load_level_from_map, "load_level_from_map", 1);
    logged(game::set_current_player_index, "set_current_player_index", 0);
    logged(game::set_local_player_index, "set_local_player_index", 0);
    logged(game::use_map_file, "use_map_file", k.map_found);
    logged(game::alert_user, "alert_user", 0);
    logged(game::set_to_default_map, "set_to_default_map", 0);
    logged(game::set_random_seed, "set_random_seed", 0);
    logged(game::build_links_from_objects, "build_links_from_objects", 0);
    logged(game::entering_map, "entering_map", k.entered);
    // Set to 1 so that the check below proves the load clears it.
    game::game_is_networked.set(1);
    EXPECT_EQ(call(game::load_game_from_file, {spec_for("Map")}), k.entered);
    EXPECT_EQ(log, k.calls);
    EXPECT_EQ(game::game_is_networked.get(), 0);
  }
  // A level that cannot be read stops the load (with no map file named before, none is
  // named again).
  log.clear();
  game::map_file_is_set.set(0);
  record(game::load_level_from_map, 0);
  EXPECT_EQ(call(game::load_game_from_file, {spec_for("Map")}), 0u);
  EXPECT_EQ(log.size(), 4u);
}

// A saved game that cannot be read does not stay the map file: the map file named before
// is current again (its images file with it), so a new game reads its level from there.
TEST_F(SavedGamesTest, FailedLoadGivesTheMapFileBack) {
  std::vector<std::vector<uint8_t>> named;  // the FSSpec of each set_map_file, as it was passed
  stand_in(game::set_map_file, [&](GuestContext& c) {
    named.push_back(read_guest(c.r[3], 70));
    game::map_file_is_set.set(1);
  });
  record(game::load_level_from_map, 0);
  record(game::initialize_players);
  record(game::initialize_monsters);
  record(game::initialize_player_weapons);
  const std::vector<uint8_t> map = read_guest(game::map_file_spec.address, 70);
  const uint32_t save = spec_for("Broken save");
  game::map_file_is_set.set(1);
  EXPECT_EQ(call(game::load_game_from_file, {save}), 0u);
  // The first call names the save and the second names the map again, once the level could not be
  // read.
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(named[0], read_guest(save, 70));
  EXPECT_EQ(named[1], map);

  // With no map file named before, none is named after either.
  named.clear();
  game::map_file_is_set.set(0);
  EXPECT_EQ(call(game::load_game_from_file, {save}), 0u);
  EXPECT_EQ(named.size(), 1u);
  EXPECT_EQ(game::map_file_is_set.get(), 0);
}

TEST_F(SavedGamesTest, DialogsSaveOnlyWhenTheUserConfirms) {
  record(game::pause_game);
  record(game::resume_game);
  record(game::get_current_saved_game_name);
  std::vector<std::vector<uint8_t>> saved_to;
  stand_in(game::save_game_file, [&](GuestContext& c) {
    saved_to.push_back(read_guest(c.r[3], 70));
    c.r[3] = 1;
  });
  for (uint8_t good : {0, 1}) {
    // Static because the handlers below capture nothing. It is assigned separately, since a static
    // initializer would run only on the first pass and keep the answer 0.
    static uint8_t answer;
    answer = good;
    // The reply record holds the user's answer in its first byte and the chosen FSSpec at +6. The
    // spec is filled in even when the user cancels, so a caller that ignores the first byte would
    // save and be caught.
    replace_handler("StandardPutFile", [](GuestContext& c) {
      game::store<uint8_t>(c.r[5], answer);
      std::memset(guest_ptr(c.r[5] + 6), 0x11, 70);
    });
    // Here the type list is the third argument and the reply the fourth, so the reply is in r6,
    // not in r5 as for StandardPutFile.
    replace_handler("StandardGetFile", [](GuestContext& c) {
      EXPECT_EQ(game::load<uint32_t>(c.r[5]), 0x56485361u);
      game::store<uint8_t>(c.r[6], answer);
      std::memset(guest_ptr(c.r[6] + 6), 0x22, 70);
    });
    EXPECT_EQ(call(game::save_game), good);
    uint32_t spec = new_global(70, 4);
    EXPECT_EQ(call(game::choose_saved_game_to_load, {spec}), good);
    // On cancel, the caller's spec must stay as new_global left it, all zero.
    EXPECT_EQ(read_guest(spec, 70), std::vector<uint8_t>(70, good ? 0x22 : 0));
  }
  // Two passes but one save: the cancelled one must not reach save_game_file.
  ASSERT_EQ(saved_to.size(), 1u);
  EXPECT_EQ(saved_to[0], std::vector<uint8_t>(70, 0x11));
}

// SaveLevel on a level of 13 polygons.
struct SaveLevelTest : SavedGamesTest {
  // Fills slot i with values derived from i, so that a recorded entry tells which slot it came
  // from. Slot 5, for example, has x 105, y 205, facing 15 and shape 0x01020309.
  uint32_t object(int i, uint16_t flags, int16_t owner, int16_t polygon, int16_t z) {
    Ref<game::map_object> o = Ref<game::map_object>{game::map_objects.get()}[i];
    std::memset(guest_ptr(o.address), 0, 50);
    o.set(game::map_object::flags, flags);
    o.set(game::map_object::owner_index, owner);
    o.set(game::map_object::polygon, polygon);
    o.set(game::map_object::x, int16_t(100 + i));
    o.set(game::map_object::y, int16_t(200 + i));
    o.set(game::map_object::z, z);
    o.set(game::map_object::facing, int16_t(i * 3));
    o.set(game::map_object::shape, 0x01020304u + uint32_t(i));
    return o.address;
  }
};

TEST_F(SaveLevelTest, RecordsItemsMonstersAndPolygonBits) {
  // The fixture filled the objects with seeded bytes, and some could look like objects in use;
  // only those placed below may count.
  std::memset(guest_ptr(game::map_objects.get()), 0, 384 * 50);
  // Each polygon gets its own floor and ceiling height, because heights are recorded relative to
  // them. An object at 50 in polygon 2, with its floor at 20, is recorded at 30.
  for (int p = 0; p < 13; ++p) {
    Ref<game::polygon_data> poly = game::get_polygon(p);
    poly.set(game::polygon_data::floor_height, int16_t(p * 10));
    poly.set(game::polygon_data::ceiling_height, int16_t(1000 + p));
  }
  uint32_t monsters = game::monsters.get();
  // Object 5 names monster 4 as its owner, so its recorded type must be this 3 and not the owner
  // index. For the items, the owner index itself is the type.
  game::store<int16_t>(monsters + 64 * 4, 3);
  game::store<uint16_t>(monsters + 64 * 4 + 4, 0x0008 | 0x0010 | 0x0100 | 0x0020);
  game::store<int16_t>(monsters + 64 * 5, 0);  // a player's body
  // Bit 0x8000 marks a slot in use, and the low three bits come back as the owner kind: 0x8005
  // gives 5 and 0x800A gives 2.
  object(0, 0x8005, 7, 2, 50);                 // an item
  object(1, 0x8001, 1, 3, 0);                  // scenery: not kept
  object(2, 0x8002, 5, 4, 90);                 // a player's body: not kept
  object(3, 0x0005, 1, 1, 0);                  // not in use
  object(5, 0x8002 | 0x0008, 4, 6, 900);       // a monster on the ceiling
  object(7, 0x8007, 9, 12, 130);
  // The record after the one being saved must not change, which would reveal entries or bits
  // written past the end of level 3's record.
  uint32_t next_level = game::revisit_records.address + game::kRevisitRecordSize * 4;
  std::vector<uint8_t> next_before = read_guest(next_level, game::kRevisitRecordSize);

  call(game::SaveLevel, {3});
  Ref<game::revisit_record> r{game::revisit_records.address + game::kRevisitRecordSize * 3};
  EXPECT_EQ(r.get(game::revisit_record::valid), 1);
  ASSERT_EQ(r.get(game::revisit_record::object_count), 3);
  struct Expect {
    int16_t kind, type, x, z, polygon, facing;
    uint16_t location, flags;
    uint32_t shape;
  };
  // Slots 0, 5 and 7 are packed into entries 0, 1 and 2 with no gaps. The monster hangs from the
  // ceiling, so its height is measured from there: 900 - 1006 = -106. The last item stands 130 -
  // 120 = 10 above its floor.
  const Expect expected[] = {{5, 7, 100, 30, 2, 0, 0, 0x8005, 0x01020304},
                             {2, 3, 105, 900 - 1006, 6, 15, 0x0002 | 0x0004 | 0x0008 | 0x0040 | 0x0080, 0x800A, 0x01020309},
                             {7, 9, 107, 10, 12, 21, 0, 0x8007, 0x0102030B}};
  for (int i = 0; i < 3; ++i) {
    // Entries start 8 bytes into the record and are 24 bytes each, so entry 2 is at +56.
    Ref<game::revisit_object_entry> e{r.address + 8 + 24 * uint32_t(i)};
    const Expect& x = expected[i];
    EXPECT_EQ(e.get(game::revisit_object_entry::owner_kind), x.kind) << i;
    EXPECT_EQ(e.get(game::revisit_object_entry::type), x.type) << i;
    EXPECT_EQ(e.get(game::revisit_object_entry::x), x.x) << i;
    EXPECT_EQ(e.get(game::revisit_object_entry::y), x.x + 100) << i;
    EXPECT_EQ(e.get(game::revisit_object_entry::z), x.z) << i;
    EXPECT_EQ(e.get(game::revisit_object_entry::polygon), x.polygon) << i;
    EXPECT_EQ(e.get(game::revisit_object_entry::facing), x.facing) << i;
    EXPECT_EQ(e.get(game::revisit_object_entry::location_flags), x.location) << i;
    EXPECT_EQ(e.get(game::revisit_object_entry::object_flags), x.flags) << i;
    EXPECT_EQ(e.get(game::revisit_object_entry::shape), x.shape) << i;
  }
  // 13 polygons at one bit each round up to 2 bytes.
  EXPECT_EQ(r.get(game::revisit_record::polygon_bits_length), 2);
  EXPECT_EQ(read_guest(r.address + 9332, 2), read_guest(game::overhead_map_polygon_bits.get(), 2));
  EXPECT_EQ(read_guest(next_level, game::kRevisitRecordSize), next_before);
}

TEST_F(SaveLevelTest, LevelBeyondTheRecordsWritesNothingAndBigLevelsKeepSixtyFourBytes) {
  std::vector<uint8_t> before = read_guest(game::revisit_records.address, game::kRevisitRecordSize * 28);
  uint32_t after = game::revisit_records.address + game::kRevisitRecordSize * 28;
  uint32_t after_before = game::load<uint32_t>(after);
  // 28 is one past the last record, and 0xFFFF is -1 as a signed 16-bit level; neither may touch
  // the records.
  call(game::SaveLevel, {28});
  call(game::SaveLevel, {0xFFFF});
  EXPECT_EQ(read_guest(game::revisit_records.address, game::kRevisitRecordSize * 28), before);

  std::memset(guest_ptr(game::map_objects.get()), 0, 384 * 50);
  // 600 polygons need 75 bytes of bits, 11 more than a record keeps.
  Ref<game::world_state_data>{game::world_state.get()}.set(game::world_state_data::polygon_count, 600);
  uint32_t bits = new_global(75, 4);
  std::memset(guest_ptr(bits), 0x5A, 75);
  // The slot gives the variable and the variable is pointed at the larger block, because the
  // fixture's own block holds only 2 bytes.
  game::store<uint32_t>(game::load<uint32_t>(toc_address(30976)), bits);
  // Level 27 uses the last record, whose bits end where the records end. Copying all 75 bytes
  // would spill into the word checked at the end.
  call(game::SaveLevel, {27});
  Ref<game::revisit_record> r{game::revisit_records.address + game::kRevisitRecordSize * 27};
  EXPECT_EQ(r.get(game::revisit_record::polygon_bits_length), 64);
  EXPECT_EQ(read_guest(r.address + 9332, 64), std::vector<uint8_t>(64, 0x5A));
  EXPECT_EQ(game::load<uint32_t>(after), after_before);
}

}  // namespace

}  // namespace VH_TEST_UNIT
