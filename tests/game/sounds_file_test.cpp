// The sounds file and sound loading, through the real File Manager on a file made by the
// independent writer: header checks, sizes by option, the budget, least recently used
// release, preload lists and unloading.
#include "runtime/memory_manager.h"
#include "sound_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using game::sound_definition;
using game::sound_manager_globals;

// Gives sound i a length of 100 + i frames, so no two sounds in a list are equally long: sounds(4)
// makes 100, 101, 102 and 103 frames.
std::vector<SoundsFileSound> sounds(size_t n) {
  std::vector<SoundsFileSound> list;
  for (size_t i = 0; i < n; ++i) list.push_back(SoundTest::constant_sound(100 + uint32_t(i)));
  return list;
}

TEST_F(SoundTest, AGoodSoundsFileBecomesTheCurrentOne) {
  start();
  install(sounds(3));
  EXPECT_EQ(open(), 0);
  // Kept so that the failed open further down can be shown to leave this same file current, not
  // merely some valid one.
  int16_t refnum = globals().get(sound_manager_globals::sound_file_refnum);
  EXPECT_GT(refnum, 0);
  EXPECT_TRUE(debug_messages->calls.empty());
  // A file that is not there changes nothing.
  EXPECT_EQ(open("Missing"), -43);
  EXPECT_EQ(globals().get(sound_manager_globals::sound_file_refnum), refnum);
}

// Each case spoils one header field and leaves the others at their defaults, so a refusal can come
// only from that field. A good file is opened first in each pass, because the refusal must also
// close the file that was current before it.
TEST_F(SoundTest, AHeaderThatDoesNotMatchIsRefusedAndNoFileStaysOpen) {
  struct Case {
    const char* what;
    SoundsFileHeaderFields header;
  };
  SoundsFileHeaderFields version, tag, count, sets;
  version.version = 2;
  tag.tag = 0x736E6431;
  count.sound_count = 199;
  sets.sound_sets = 2;
  const Case cases[] = {{"version 2", version}, {"tag", tag}, {"199 sounds", count}, {"two sets", sets}};
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    debug_messages->calls.clear();
    install(sounds(200), {}, "Good");
    ASSERT_EQ(open("Good"), 0);
    int16_t previous = globals().get(sound_manager_globals::sound_file_refnum);
    // This also installs a fresh definition table, again for 200 sounds, so a header count of 199
    // is one short of what the game's tables hold.
    install(sounds(200), c.header, "Bad");
    EXPECT_EQ(open("Bad"), -1);
    EXPECT_EQ(globals().get(sound_manager_globals::sound_file_refnum), -1);
    // The previous file was closed too.
    uint32_t count_at = new_global(4);
    guest_write32(count_at, 1);
    // Asks for one byte through the old reference number by calling the handler directly: r3 takes
    // the number, r4 the address of the count, r5 the buffer. A nonzero result shows that the
    // number no longer reads.
    GuestContext c2{};
    c2.r[3] = uint32_t(previous);
    c2.r[4] = count_at;
    c2.r[5] = new_global(4);
    handler_registry().at("FSRead")(c2);
    EXPECT_NE(int16_t(c2.r[3]), 0);
    ASSERT_EQ(debug_messages->calls.size(), 1u);
    const GuestContext& m = debug_messages->calls[0];
    EXPECT_EQ(m.r[3], game::sound_file_mismatch_message.address);
    EXPECT_EQ(m.r[5], c.header.version);
    // The message gets the tag by address, unlike the version and the counts, so it is read back
    // through guest memory.
    EXPECT_EQ(guest_read32(m.r[6]), c.header.tag);
    // A negative sound_count in the header fields stands for the list's real length, so 200 is
    // expected except in the case that sets 199.
    EXPECT_EQ(int32_t(m.r[7]), c.header.sound_count >= 0 ? c.header.sound_count : 200);
    EXPECT_EQ(int32_t(m.r[8]), 200);
  }
}

TEST_F(SoundTest, TheOptionChoosesTheDataSize) {
  // The two settings differ only in 0x0020. With it the whole total_length is loaded, 40000 bytes;
  // without it only single_length, 10000.
  for (uint16_t flags : {uint16_t(0x000B), uint16_t(0x002B)}) {
    SCOPED_TRACE(flags);
    start(flags);
    std::vector<SoundsFileSound> list = sounds(2);
    list[1].single_length = 10000;
    list[1].total_length = 40000;
    SoundsFileImage image = install(list);
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(call(game::_load_sound, {1}), 1u);
    uint32_t h = definition(1).get(sound_definition::handle);
    ASSERT_NE(h, 0u);
    uint32_t want = flags & 0x0020 ? 40000 : 10000;
    EXPECT_EQ(handle_size(h), want);
    EXPECT_EQ(globals().get(sound_manager_globals::loaded_size), want);
    uint32_t group = definition(1).get(sound_definition::group_offset);
    // A handle points to a master pointer, hence the extra read to reach the data, which must
    // equal the file's bytes from group_offset on.
    EXPECT_EQ(std::memcmp(guest_ptr(guest_read32(h)), image.file.data() + group, want), 0);
    EXPECT_EQ(definition(1).get(sound_definition::last_played), ticks());
    // Must come before the shutdown, since unloading does nothing while the manager is off.
    call(game::unload_all_sounds);
    EXPECT_EQ(globals().get(sound_manager_globals::loaded_size), 0u);
    call(game::shutdown_sound_manager);
  }
}

TEST_F(SoundTest, ASoundOverTheBudgetIsReadReleasedAndRefused) {
  start();
  // With only 0x0003 available, the settings' 0x002B is masked to 0x0003. That gives the smallest
  // budget and also drops 0x0020, so single_length decides the size: 400000 against 307200.
  globals().set(sound_manager_globals::available_flags, 0x0003);
  call(game::set_sound_manager_parameters, {parameters});
  ASSERT_EQ(globals().get(sound_manager_globals::loaded_budget), 307200u);
  std::vector<SoundsFileSound> list = sounds(2);
  list[0].single_length = 400000;
  install(list);
  ASSERT_EQ(open(), 0);
  Recorded& stops = record(game::stop_sound);
  EXPECT_EQ(call(game::_load_sound, {0}), 0u);
  EXPECT_EQ(definition(0).get(sound_definition::handle), 0u);
  EXPECT_EQ(globals().get(sound_manager_globals::loaded_size), 0u);
  // Releasing a sound stops it first, so one recorded call, with the sound's index in r4, is the
  // trace that the release leaves.
  ASSERT_EQ(stops.calls.size(), 1u);  // it was read and released
  EXPECT_EQ(int16_t(stops.calls[0].r[4]), 0);
  // A smaller one fits.
  EXPECT_EQ(call(game::_load_sound, {1}), 1u);
}

TEST_F(SoundTest, TheLeastRecentlyUsedSoundGoesFirstAndTiesGoToTheLowerIndex) {
  start();
  install(sounds(4));
  ASSERT_EQ(open(), 0);
  set_ticks(500);
  // Sound 3 is loaded before sound 1, so a tie settled by load order would give 3 first. Sound 0
  // is never loaded and must be passed over despite its lower index.
  for (int i : {3, 1, 2}) ASSERT_EQ(call(game::_load_sound, {uint32_t(i)}), 1u);
  // Compared as signed, this would be -16 and sound 2 would go first instead of last.
  definition(2).set(sound_definition::last_played, 0xFFFFFFF0u);  // latest, as unsigned
  definition(3).set(sound_definition::last_played, 500);
  std::vector<int32_t> order;
  for (int k = 0; k < 4; ++k) order.push_back(int32_t(call(game::_release_least_useful_sound)));
  // Sounds 1 and 3 tie at tick 500, so 1 goes before 3; then sound 2. The fourth call finds
  // nothing loaded and returns -1.
  EXPECT_EQ(order, (std::vector<int32_t>{1, 3, 2, -1}));
  EXPECT_EQ(globals().get(sound_manager_globals::loaded_size), 0u);
}

TEST_F(SoundTest, WhatIsNotLoaded) {
  start(0x0023);  // without ambient sounds
  std::vector<SoundsFileSound> list = sounds(3);
  list[1].present = false;
  list[2].flags = 0x0040;  // ambient only
  install(list);
  ASSERT_EQ(open(), 0);
  // Sound 1 has no data and sound 2 needs the ambient option, 0x0008, which is off. Index 3 is
  // just past the table, and 0xFFFF and 40000 are negative as 16-bit values: -1 and -25536.
  for (uint32_t index : {1u, 2u, 3u, 0xFFFFu, 40000u}) EXPECT_EQ(call(game::_load_sound, {index}), 0u) << index;
  call(game::load_sound, {3});
  EXPECT_EQ(globals().get(sound_manager_globals::loaded_size), 0u);
  // A load, also of a loaded sound, forgets the permutations played.
  definition(0).set(sound_definition::permutations_played, 7);
  EXPECT_EQ(call(game::_load_sound, {0}), 1u);
  EXPECT_EQ(definition(0).get(sound_definition::permutations_played), 0u);
  definition(0).set(sound_definition::permutations_played, 7);
  EXPECT_EQ(call(game::_load_sound, {0}), 1u);
  EXPECT_EQ(definition(0).get(sound_definition::permutations_played), 0u);
}

TEST_F(SoundTest, LevelSoundsLoadTheCommonListAndTheEnvironmentsList) {
  start();
  install(sounds(8));
  ASSERT_EQ(open(), 0);
  uint32_t common = game::common_game_sounds.address;
  // The lists hold 16-bit sound indices, two bytes apart.
  guest_write16(common, 0);
  guest_write16(common + 2, 1);
  guest_write16(common + 4, 2);
  guest_write16(game::environment_0_game_sounds.address, 3);
  guest_write16(game::environment_0_game_sounds.address + 2, 4);
  guest_write16(game::environment_1_game_sounds.address, 5);
  struct Case {
    int16_t environment;
    std::vector<int> loaded;
  };
  // Environment 2 gets no entries here, so it shows the common list alone.
  const Case cases[] = {{2, {0, 1, 2}}, {0, {0, 1, 2, 3, 4}}, {1, {0, 1, 2, 5}}};
  for (const Case& c : cases) {
    // Without this, sounds 3 and 4 from environment 0 could still be loaded when environment 1 is
    // checked.
    call(game::unload_all_sounds);
    call(game::load_all_game_sounds, {uint32_t(c.environment)});
    std::vector<int> loaded;
    // Looks at all eight installed sounds, so 6 and 7, which are in no list, must stay unloaded.
    for (int i = 0; i < 8; ++i)
      if (definition(i).get(sound_definition::handle)) loaded.push_back(i);
    EXPECT_EQ(loaded, c.loaded) << c.environment;
  }
}

TEST_F(SoundTest, UnloadingReleasesEverySoundOnlyWhileOn) {
  start();
  install(sounds(3));
  ASSERT_EQ(open(), 0);
  for (uint32_t i = 0; i < 3; ++i) call(game::load_sound, {i});
  ASSERT_GT(globals().get(sound_manager_globals::loaded_size), 0u);
  call(game::set_sound_manager_status, {0});
  call(game::unload_all_sounds);
  // Neither switching off nor the unload that follows frees the data; the handles last until an
  // unload with the manager on again.
  EXPECT_NE(definition(0).get(sound_definition::handle), 0u);
  call(game::set_sound_manager_status, {1});
  call(game::unload_all_sounds);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(definition(i).get(sound_definition::handle), 0u);
  EXPECT_EQ(globals().get(sound_manager_globals::loaded_size), 0u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
