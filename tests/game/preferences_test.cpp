// The preferences file and its records: start-up with a missing, partial, damaged or
// stored file, the whole-file writes, the reload, and the records' corrections.
#include <gtest/gtest.h>

#include "files_fixture.h"
#include "game/files/preferences.h"
#include "runtime/log.h"
#include "support/log_capture.h"
#include "support/preferences_writer.h"

namespace VH_TEST_UNIT {

namespace {
using wad_file::tag;

const std::string kPrefsName = "Vexhold Prefs";

// What the replaced Toolbox handlers share with the tests (handlers are plain functions).
std::string g_owner;
// Kept as signed halfwords, because the resource ids asked for can be negative: the owner name is
// expected under -16096.
std::vector<int16_t> g_owner_requests;
int g_writes = 0;
// Holds the registered FSWrite while a test replaces it. The replacement passes calls through to
// it, so it must be set before the replacement goes in.
ToolboxHandler g_real_write = nullptr;

// Leaves the remaining fields of the entry at their defaults; a test that needs an odd next_offset
// sets it afterwards.
wad_file::Entry entry(uint32_t t, std::vector<uint8_t> data) {
  wad_file::Entry e;
  e.tag = t;
  e.data = std::move(data);
  return e;
}

// The fixture fixes what the preferences code learns from outside: the file's name, the display,
// the keys, the sound and environment defaults, the owner name and the network. Expected values
// can then be exact. The real routines still find, read, correct and write the file, in the folder
// that prefs_folder names.
struct PrefsTest : FilesTest {
  Recorded* dprintf_calls = nullptr;
  Recorded* alerts = nullptr;
  fs::path prefs_folder;
  HostFSSpec prefs_spec;

  void SetUp() override {
    FilesTest::SetUp();
    // Each slot gets a four-byte variable of its own. Six of them are those in kSlots and will
    // hold record addresses; 30632 holds the block that the reload test reads the wad pointer
    // from.
    for (uint32_t below : {30632u, 30936u, 30840u, 31156u, 30804u, 30724u, 30728u}) set_toc_slot(below, 4);
    uint32_t facts = new_global(10, 4);
    set_toc_word(16208, facts);
    // Writes a length byte and then the characters, with no terminator. It looks at nothing but
    // the destination, so whatever string is asked for, the answer is the file's name.
    stand_in(game::getpstr, [](GuestContext& c) {
      guest_write8(c.r[3], uint8_t(kPrefsName.size()));
      std::memcpy(guest_ptr(c.r[3] + 1), kPrefsName.data(), kPrefsName.size());
    });
    // The default machine has no accelerator and shows both 16 and 32 bits, so a stored depth of
    // 32 survives. GraphicsCorrections records other answers over these.
    record(game::hardware_acceleration_code, 0);
    record(game::machine_supports_16bit, 1);
    record(game::machine_supports_32bit, 1);
    // The 24 halfwords fill 48 bytes, which leaves two of the 50-byte input record. The codes
    // count up from 1, so a test can recognise the first of them at offset 2 of the record.
    stand_in(game::set_default_keys, [](GuestContext& c) {
      for (uint32_t i = 0; i < 24; ++i) guest_write16(c.r[3] + 2 * i, uint16_t(i + 1));
    });
    // The fill bytes 0x11 and 0x22 mark a record as made from defaults, and the lengths 34 and 424
    // are the record sizes in kRecords. A stored sound record filled with 0x77 can thus be told
    // from a fresh one.
    stand_in(game::default_sound_manager_parameters,
             [](GuestContext& c) { std::memset(guest_ptr(c.r[3]), 0x11, 34); });
    stand_in(game::default_environment_preferences,
             [](GuestContext& c) { std::memset(guest_ptr(c.r[3]), 0x22, 424); });
    // The system's owner name: a fresh handle each time.
    g_owner = "Rhea";
    g_owner_requests.clear();
    // The block comes from the registered NewHandle, called with a context of its own so that the
    // caller's registers stay as they are. Its 256 bytes hold a length byte and up to 255
    // characters, and the text lies one read behind the handle.
    replace_handler("GetString", [](GuestContext& c) {
      g_owner_requests.push_back(int16_t(c.r[3]));
      GuestContext n{};
      n.r[3] = 256;
      handler_registry().at("NewHandle")(n);
      uint32_t text = guest_read32(n.r[3]);
      guest_write8(text, uint8_t(g_owner.size()));
      std::memcpy(guest_ptr(text + 1), g_owner.data(), g_owner.size());
      c.r[3] = n.r[3];
    });
    record(game::ethernet_active, 0);
    dprintf_calls = &record(game::dprintf);
    alerts = &record(game::alert_user);
    // Where the game keeps the file: the Preferences folder of the system disk.
    uint32_t probe = spec_for(kPrefsName);
    // The game itself fills in the location, and the host folder is derived from that answer. The
    // tests therefore look where the game will look and need no path of their own.
    call(game::find_preferences_location, {probe});
    prefs_spec = read_fsspec(probe);
    prefs_folder = *vfs_host_path(prefs_spec.vrefnum, prefs_spec.parent_id);
  }

  fs::path prefs_path() const { return prefs_folder / kPrefsName; }
  // Replaces the whole file. The folder may not exist yet, so it is created first, and the
  // temporary stream closes at the end of its statement, which puts the bytes on disk before the
  // game reads them.
  void put_prefs(const std::vector<uint8_t>& bytes) {
    fs::create_directories(prefs_folder);
    std::ofstream(prefs_path(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // A parse failure is reported with its reason but does not end the test, so the result may then
  // hold no wads. A caller that goes on to index them should assert their number first.
  wad_file::ParsedFile parsed_prefs() {
    wad_file::ParsedFile f;
    std::string why;
    EXPECT_TRUE(wad_file::parse_file(host_bytes(prefs_path()), &f, &why)) << why;
    return f;
  }
  // Looks in the first wad and takes the first entry with the tag. A missing entry and an empty
  // one both give an empty vector, so a caller that indexes bytes relies on the entry being there.
  static std::vector<uint8_t> entry_data(const wad_file::ParsedFile& f, uint32_t t) {
    if (f.wads.empty()) return {};
    for (const auto& e : f.wads[0].entries)
      if (e.tag == t) return e.data;
    return {};
  }
  // Two reads are needed: the slot holds the address of a variable, and the variable holds the
  // value, which for the record slots is the address of the record.
  uint32_t global(uint32_t below) const { return guest_read32(guest_read32(toc_address(below))); }
  // Leaves out dot files, finder.tsv and .rsrc files, which are not what the tests ask about.
  // Anything else left beside the preferences, such as a half-written file under another name,
  // shows up in the list.
  std::vector<std::string> folder_names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(prefs_folder))
      if (e.path().filename().string()[0] != '.' && e.path().filename() != "finder.tsv" &&
          e.path().extension() != ".rsrc")
        names.push_back(e.path().filename().string());
    return names;
  }
};

// In the order of kRecords: graphics, player, input, sound, network, environment. The reload test
// depends on this order when it takes index 0 for graphics and index 1 for the player.
constexpr uint32_t kSlots[] = {30936, 30840, 31156, 30804, 30724, 30728};
// The tag and exact byte length of each record, in the order in which the entries must stand in a
// newly written file.
const std::pair<uint32_t, size_t> kRecords[] = {{tag("graf"), 38}, {tag("plyr"), 48}, {tag("inpu"), 50},
                                                {tag("snd "), 34}, {tag("netw"), 18}, {tag("envr"), 424}};

TEST_F(PrefsTest, AMissingFileIsCreatedAndTheStartUpWriteStoresAllSixRecords) {
  call(game::initialize_preferences);
  EXPECT_TRUE(alerts->calls.empty());
  // Other messages are tolerated during start-up; what must not appear is one with the preferences
  // error format.
  for (const auto& c : dprintf_calls->calls) EXPECT_NE(c.r[3], game::preferences_error_format.address);
  EXPECT_EQ(pending(), std::make_pair(int16_t(0), int16_t(0)));
  ASSERT_TRUE(fs::exists(prefs_path()));
  auto entry = vfs_find_entry(prefs_spec.vrefnum, prefs_spec.parent_id, kPrefsName);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->type, tag("pref"));
  EXPECT_EQ(entry->creator, tag("VHap"));
  for (uint32_t below : kSlots) EXPECT_NE(global(below), 0u) << below;
  // Defaults: depth 8, gamma 2, the bytes no default sets cleared; network defaults.
  uint32_t g = global(30936), n = global(30724);
  EXPECT_EQ(guest_read16(g + 8), 8);
  EXPECT_EQ(guest_read16(g + 10), 2);
  EXPECT_EQ(guest_read8(g + 4), 1);  // not a 68k machine: high resolution
  EXPECT_EQ(guest_read32(n), 18000u);
  EXPECT_EQ(guest_read16(n + 10), 0x159F);

  // Start-up may have left messages, so they are cleared here; from this point a single message
  // means that the write failed.
  dprintf_calls->calls.clear();
  call(game::write_preferences);
  EXPECT_TRUE(dprintf_calls->calls.empty());
  wad_file::ParsedFile f = parsed_prefs();
  EXPECT_EQ(f.version, 2);
  EXPECT_EQ(f.wad_count, 1);
  EXPECT_EQ(f.file_name, kPrefsName);
  ASSERT_EQ(f.wads.size(), 1u);
  ASSERT_EQ(f.wads[0].entries.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(f.wads[0].entries[i].tag, kRecords[i].first);
    EXPECT_EQ(f.wads[0].entries[i].data.size(), kRecords[i].second);
  }
  std::vector<uint8_t> graf = entry_data(f, tag("graf"));
  for (size_t i : {5u, 6u, 12u, 20u, 27u}) EXPECT_EQ(graf[i], 0) << i;
  EXPECT_EQ(entry_data(f, tag("netw"))[17], 0);
  // The first byte of the player record is the length of the name, and "Rhea" has 4 letters.
  EXPECT_EQ(entry_data(f, tag("plyr"))[0], 4);
  EXPECT_EQ(folder_names(), std::vector<std::string>{kPrefsName});
}

TEST_F(PrefsTest, StoredRecordsAreCorrectedInPlaceAndUnknownTagsWrittenBack) {
  std::vector<uint8_t> extra = {1, 2, 3, 4, 5};
  // The file lacks 'inpu' and 'envr', which must come from defaults. The known records it does
  // have are each wrong somewhere: gamma 9, a name length of 40, 40 bytes of sound where 34
  // belong, and the network values 7, 9 and 3. The unknown 'xtra' stands between them to show that
  // it does not disturb the search by tag.
  put_prefs(preferences_file::file({entry(tag("graf"), preferences_file::graphics(2, 0, 0, 32, 9)),
                                    entry(tag("xtra"), extra),
                                    entry(tag("plyr"), preferences_file::player(std::string(40, 'n'), 40, 3)),
                                    entry(tag("snd "), std::vector<uint8_t>(40, 0x77)),
                                    entry(tag("netw"), preferences_file::network(900, 7, 9, 3))}));
  call(game::initialize_preferences);
  EXPECT_TRUE(dprintf_calls->calls.empty());
  uint32_t g = global(30936), p = global(30840), n = global(30724), s = global(30804);
  EXPECT_EQ(guest_read16(g), 2);       // size kept
  EXPECT_EQ(guest_read16(g + 10), 2);  // gamma 9 corrected
  EXPECT_EQ(guest_read16(g + 8), 32);  // the device shows 32 bits
  EXPECT_EQ(guest_read8(p), 32);       // the name cut to the field
  EXPECT_EQ(guest_read16(p + 42), 3);
  EXPECT_EQ(guest_read32(n), 900u);
  EXPECT_EQ(guest_read16(n + 4), 1);   // no network driver
  EXPECT_EQ(guest_read16(n + 6), 0);
  EXPECT_EQ(guest_read8(n + 16), 0);
  EXPECT_EQ(guest_read8(s), 0x11);     // a 40-byte sound record made anew
  EXPECT_EQ(guest_read16(global(31156) + 2), 1);

  call(game::write_preferences);
  wad_file::ParsedFile f = parsed_prefs();
  ASSERT_EQ(f.wads.size(), 1u);
  // The six known records and 'xtra': a write replaces or adds the known ones and drops nothing
  // that was stored.
  EXPECT_EQ(f.wads[0].entries.size(), 7u);
  EXPECT_EQ(entry_data(f, tag("xtra")), extra);
  // Guest halfwords are big-endian, so byte 11 is the low byte of the gamma at offset 10. Byte 5
  // of the network record below is likewise the low byte of the halfword at offset 4.
  EXPECT_EQ(entry_data(f, tag("graf"))[11], 2);
  EXPECT_EQ(entry_data(f, tag("snd ")).size(), 34u);
  EXPECT_EQ(entry_data(f, tag("netw"))[5], 1);
}

TEST_F(PrefsTest, AFileThatCannotBeReadIsKeptAsideBeforeItIsMadeAnew) {
  std::vector<uint8_t> good = preferences_file::file({entry(tag("graf"), preferences_file::graphics(1, 0, 0, 16, 4))});
  std::vector<uint8_t> version3 = preferences_file::file({entry(tag("graf"), preferences_file::graphics(1, 0, 0, 16, 4))}, 3);
  // Older wad versions, which the game reads in other files but never writes here: taken
  // as they are, their records would lie at the wrong places (with them every new game
  // failed, after every restart).
  std::vector<uint8_t> version0 = preferences_file::file({entry(tag("graf"), preferences_file::graphics(1, 0, 0, 16, 4))}, 0);
  std::vector<uint8_t> version1 = preferences_file::file({entry(tag("graf"), preferences_file::graphics(1, 0, 0, 16, 4))}, 1);
  std::vector<uint8_t> two_wads = good;
  // The count is a big-endian halfword at bytes 76 and 77, so changing the low byte makes the
  // header claim two wads while the file holds one.
  two_wads[77] = 2;  // the header's wad count
  // Sixty bytes end inside the header, before the wad count at byte 77, so not even the header can
  // be read whole.
  std::vector<uint8_t> truncated(good.begin(), good.begin() + 60);
  // A cyclic chain: the only entry's next offset points at itself.
  wad_file::Entry cyclic = entry(tag("graf"), preferences_file::graphics(1, 0, 0, 16, 4));
  cyclic.next_offset = 0x7FFF0000;
  std::vector<uint8_t> chain = preferences_file::file({cyclic, entry(tag("plyr"), preferences_file::player("x", 1, 0))});
  for (const auto& damaged : {version3, version0, version1, two_wads, truncated, chain}) {
    SCOPED_TRACE(damaged.size());
    // Removes the copy set aside in the round before, so the comparison below can be met only by a
    // copy made in this round. In the first round there is nothing to remove, and fs::remove
    // accepts that.
    fs::remove(prefs_folder / (kPrefsName + " damaged"));
    put_prefs(damaged);
    dprintf_calls->calls.clear();
    // The log has to name both the original path and the name of the kept copy, so that a user can
    // find the old file again.
    std::string log = capture_log([&] { call(game::initialize_preferences); }, LOG_START);
    EXPECT_NE(log.find(kPrefsName + " damaged"), std::string::npos) << log;
    EXPECT_NE(log.find(prefs_path().string()), std::string::npos) << log;
    EXPECT_EQ(host_bytes(prefs_folder / (kPrefsName + " damaged")), damaged);
    EXPECT_TRUE(alerts->calls.empty());
    EXPECT_EQ(pending(), std::make_pair(int16_t(0), int16_t(0)));
    // The damaged files carry gamma 4, so a 2 here shows that nothing was taken from their
    // graphics record.
    EXPECT_EQ(guest_read16(global(30936) + 10), 2);  // defaults
    call(game::write_preferences);
    EXPECT_EQ(parsed_prefs().wads[0].entries.size(), 6u);
  }
}

TEST_F(PrefsTest, AFailedWriteLeavesTheOldFileWholeAndADeletedOneComesBack) {
  call(game::initialize_preferences);
  call(game::write_preferences);
  const std::vector<uint8_t> before = host_bytes(prefs_path());
  // Changes the record in memory, so that the file would differ from the earlier bytes if the
  // failing write reached it.
  guest_write16(global(30936) + 10, 5);
  dprintf_calls->calls.clear();
  g_writes = 0;
  g_real_write = handler_registry().at("FSWrite");
  replace_handler("FSWrite", [](GuestContext& c) {
    // Failing the second write rather than the first means that some data has already gone out
    // when the error arrives, which is the case that could leave a half-written file. The code -34
    // is the Mac OS error for a full disk.
    if (++g_writes == 2) {
      c.r[3] = uint32_t(int32_t(-34));
      return;
    }
    g_real_write(c);
  });
  call(game::write_preferences);
  // Makes sure that the failure really was reached; with fewer than two writes the checks below
  // would prove nothing.
  EXPECT_GE(g_writes, 2);
  ASSERT_EQ(dprintf_calls->calls.size(), 1u);
  EXPECT_EQ(int32_t(dprintf_calls->calls[0].r[4]), -34);
  EXPECT_EQ(pending(), std::make_pair(int16_t(0), int16_t(0)));
  EXPECT_EQ(host_bytes(prefs_path()), before);
  EXPECT_EQ(folder_names(), std::vector<std::string>{kPrefsName});

  replace_handler("FSWrite", g_real_write);
  fs::remove(prefs_path());
  // With the file gone, the write has to create it again from memory. The message count stays at
  // 1, and the gamma of 5 set before the failure arrives in the file, so the failed write did not
  // lose the change.
  call(game::write_preferences);
  EXPECT_EQ(dprintf_calls->calls.size(), 1u);
  EXPECT_EQ(entry_data(parsed_prefs(), tag("graf"))[11], 5);
}

TEST_F(PrefsTest, AReloadRestoresTheFileAtTheSameAddressesAndAFailedOneKeepsTheWad) {
  put_prefs(preferences_file::file({entry(tag("graf"), preferences_file::graphics(1, 0, 0, 8, 4)),
                                    entry(tag("plyr"), preferences_file::player("Ione", 4, 1))}));
  call(game::initialize_preferences);
  uint32_t addresses[6];
  for (int i = 0; i < 6; ++i) addresses[i] = guest_read32(guest_read32(toc_address(kSlots[i])));
  // Writes the file out with all six records, since the one put there holds two. The reload then
  // finds a stored entry for each address noted above.
  call(game::write_preferences);
  guest_write16(addresses[0] + 10, 6);
  guest_write8(addresses[1] + 1, 'X');
  call(game::load_preferences);
  EXPECT_EQ(pending(), std::make_pair(int16_t(0), int16_t(0)));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(guest_read32(guest_read32(toc_address(kSlots[i]))), addresses[i]);
  EXPECT_EQ(guest_read16(addresses[0] + 10), 4);
  EXPECT_EQ(guest_read8(addresses[1] + 1), 'I');
  // Fetching again hands out the same blocks.
  EXPECT_EQ(call(game::get_graphics_pref_data), addresses[0]);

  guest_write16(addresses[0] + 10, 6);
  // With the file deleted, the reload fails with -43, the Mac OS code for a file not found. The
  // wad pointer at offset 70 and the changed gamma must both outlive that failure.
  fs::remove(prefs_path());
  const uint32_t info = global(30632);
  const uint32_t wad = guest_read32(info + 70);
  call(game::load_preferences);
  EXPECT_EQ(pending(), std::make_pair(int16_t(0), int16_t(-43)));
  EXPECT_EQ(guest_read32(info + 70), wad);
  EXPECT_EQ(guest_read16(addresses[0] + 10), 6);
}

TEST_F(PrefsTest, NoMemoryForARecordIsTheFatalAlert) {
  call(game::initialize_preferences);
  ToolboxHandler real = handler_registry().at("NewPtr");
  replace_handler("NewPtr", [](GuestContext& c) { c.r[3] = 0; });
  // No entry has the tag 'zzzz', so the routine has to allocate a new block of 12 bytes, and the
  // replaced NewPtr answers with null.
  call(game::w_get_data_from_preferences, {tag("zzzz"), 12, 0, 0});
  // The real handler goes back before the assertions, because a failing ASSERT returns from the
  // test at once.
  replace_handler("NewPtr", real);
  ASSERT_EQ(alerts->calls.size(), 1u);
  EXPECT_EQ(alerts->calls[0].r[3], 0u);
  EXPECT_EQ(alerts->calls[0].r[4], 128u);
  EXPECT_EQ(alerts->calls[0].r[5], 14u);
}

// The graphics correction, as a table: gamma, acceleration, whether the accelerator is
// there, depth, and what the device can show; the corrected fields and the answer.
TEST_F(PrefsTest, GraphicsCorrections) {
  struct Case {
    int16_t gamma, accel, accelerator_there, depth, s16, s32;
    int16_t want_gamma, want_accel, want_depth, want_size;
    uint8_t want_hires;
    bool changed;
  };
  // Each row starts from size 3 and high resolution. In the second row the accelerator is wanted
  // but missing: acceleration goes to 0, depth from 16 to 8, size from 3 to 1, and high resolution
  // off. In the last row gamma 7 is still in range, so nothing changes and the answer is false.
  const Case cases[] = {
      {9, 0, 0, 8, 1, 1, 2, 0, 8, 3, 1, true},      // gamma out of range
      {3, 1, 0, 16, 1, 1, 3, 0, 8, 1, 0, true},     // the accelerator is gone
      {3, 1, 1, 32, 1, 1, 3, 1, 16, 3, 0, true},    // with the accelerator: 16 bits, low resolution
      {3, 0, 0, 32, 1, 0, 3, 0, 16, 3, 1, true},    // 32 bits cannot be shown
      {3, 0, 0, 32, 0, 0, 3, 0, 8, 3, 1, true},     // nor 16
      {-1, 0, 0, 16, 1, 1, 2, 0, 16, 3, 1, true},
      {7, 0, 0, 16, 1, 1, 7, 0, 16, 3, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.gamma << " " << k.accel << " " << k.depth);
    // Recorded again for each row, because the correction asks the machine rather than reading
    // these answers from the record.
    record(game::hardware_acceleration_code, uint32_t(k.accelerator_there));
    record(game::machine_supports_16bit, uint32_t(k.s16));
    record(game::machine_supports_32bit, uint32_t(k.s32));
    uint32_t g = guest_bytes(preferences_file::graphics(3, k.accel, 1, k.depth, k.gamma));
    EXPECT_EQ(call(game::validate_graphics_preferences, {g}) != 0, k.changed);
    EXPECT_EQ(int16_t(guest_read16(g + 10)), k.want_gamma);
    EXPECT_EQ(int16_t(guest_read16(g + 2)), k.want_accel);
    EXPECT_EQ(int16_t(guest_read16(g + 8)), k.want_depth);
    EXPECT_EQ(int16_t(guest_read16(g)), k.want_size);
    EXPECT_EQ(guest_read8(g + 4), k.want_hires);
  }
}

// A depth that names no screen mode (one byte of a damaged file) is corrected to 8 as the
// record is fetched, and the next write stores 8; 8, 16 and 32 are taken as they are.
TEST_F(PrefsTest, ADepthThatNamesNoModeIsStoredAsEight) {
  record(game::hardware_acceleration_code, 0);
  record(game::machine_supports_16bit, 1);
  record(game::machine_supports_32bit, 1);
  const struct {
    int16_t depth, want;
  } cases[] = {{1, 8},  {0, 8},  {2, 8},     {4, 8},  {9, 8},  {24, 8},
               {33, 8}, {32767, 8}, {-1, 8}, {8, 8}, {16, 16}, {32, 32}};
  // The values 33 and 32767 show that a depth above 32 is not clamped to the nearest mode:
  // whatever is not 8, 16 or 32 falls to 8. Size and gamma are in range, so depth is the one field
  // needing correction.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.depth);
    put_prefs(preferences_file::file({entry(tag("graf"), preferences_file::graphics(1, 0, 0, k.depth, 2))}));
    call(game::initialize_preferences);
    EXPECT_EQ(int16_t(guest_read16(global(30936) + 8)), k.want);
    call(game::write_preferences);
    EXPECT_EQ(int16_t(wad_file::get_u16(entry_data(parsed_prefs(), tag("graf")), 8)), k.want);
  }
}

TEST_F(PrefsTest, ThePlayerDefaultsTakeTheOwnerNameCutTo32) {
  g_owner = std::string(40, 'o');
  uint32_t p = new_global(48, 4);
  // Filled with 0xEE so that bytes the routine leaves alone would show: the zeros expected at
  // offsets 33 and 44 have to be written by it.
  std::memset(guest_ptr(p), 0xEE, 48);
  call(game::default_player_preferences, {p});
  EXPECT_EQ(g_owner_requests, std::vector<int16_t>{-16096});
  EXPECT_EQ(guest_read8(p), 32);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(p + 1)), 32), std::string(32, 'o'));
  // The length byte and 32 characters take offsets 0 to 32, so this is the byte directly after the
  // cut name.
  EXPECT_EQ(guest_read8(p + 33), 0);
  EXPECT_EQ(guest_read16(p + 42), 2);
  EXPECT_NE(guest_read32(p + 38), 0u);
  EXPECT_EQ(guest_read32(p + 44), 0u);
}

// A colour or team outside the eight the game has (a damaged file) becomes 0; the name is
// cut to its field; a record within bounds is left as it is.
TEST_F(PrefsTest, PlayerCorrectionsKeepTheColourAndTeamAmongTheEight) {
  // Colour and team are corrected separately: 8 and 3 become 0 and 3, while 2 and 300 become 2 and
  // 0. The row with 32, 7 and 7 sits on the upper bounds and passes unchanged, and in the last row
  // the name length alone is enough for an answer of true.
  const struct {
    uint8_t name_length;
    int16_t colour, team;
    int16_t want_colour, want_team;
    bool changed;
  } cases[] = {
      {5, 0, 0, 0, 0, false},          {32, 7, 7, 7, 7, false},   {5, 8, 3, 0, 3, true},
      {5, -1, 2, 0, 2, true},          {5, 2, 300, 2, 0, true},   {5, 0x7FFF, -32768, 0, 0, true},
      {40, 4, 1, 4, 1, true},
  };
  uint32_t p = new_global(48, 4);
  for (const auto& k : cases) {
    std::memset(guest_ptr(p), 0, 48);
    guest_write8(p, k.name_length);
    guest_write16(p + 34, uint16_t(k.colour));
    guest_write16(p + 36, uint16_t(k.team));
    guest_write16(p + 42, 3);
    EXPECT_EQ((call(game::validate_player_preferences, {p}) & 0xFF) != 0, k.changed) << k.colour << " " << k.team;
    EXPECT_EQ(int16_t(guest_read16(p + 34)), k.want_colour);
    EXPECT_EQ(int16_t(guest_read16(p + 36)), k.want_team);
    EXPECT_EQ(guest_read8(p), std::min<uint8_t>(k.name_length, 32));
    EXPECT_EQ(guest_read16(p + 42), 3) << "the difficulty is not the correction's";
  }
}

// The preferences command: the file is written before the dialog so that a cancel leaves
// it as it was; only an accepted dialog is written again and applied to the sound and the
// environment files.
TEST_F(PrefsTest, ThePreferencesCommandWritesAndAppliesOnlyAnAcceptedDialog) {
  // Static, so that the lambdas can use them without capturing. They keep their contents from one
  // round to the next, which is why the loop clears them.
  static std::vector<std::string> calls;
  static std::vector<GuestContext> dialog, sound;
  static uint32_t answer = 0;
  stand_in(game::write_preferences, [](GuestContext&) { calls.push_back("write_preferences"); });
  stand_in(game::set_preferences, [](GuestContext& c) {
    calls.push_back("set_preferences");
    dialog.push_back(c);
    c.r[3] = answer;
  });
  stand_in(game::set_sound_manager_parameters, [](GuestContext& c) {
    calls.push_back("set_sound_manager_parameters");
    sound.push_back(c);
  });
  stand_in(game::load_environment_from_preferences,
           [](GuestContext&) { calls.push_back("load_environment_from_preferences"); });
  uint32_t sound_record = new_global(34, 4);
  // Start-up is not run in this test, so the sound record is put behind its slot by hand; the
  // address handed to the sound routine can then be compared with it.
  guest_write32(guest_read32(toc_address(30804)), sound_record);
  uint32_t cancel = new_vector(kTestCode);
  set_toc_word(30736, cancel);

  struct Case {
    uint32_t answer;
    std::vector<std::string> want;
  } cases[] = {
      {1, {"write_preferences", "set_preferences", "write_preferences", "set_sound_manager_parameters",
           "load_environment_from_preferences"}},
      {0, {"write_preferences", "set_preferences"}},
      {0x100, {"write_preferences", "set_preferences"}},  // a Boolean is its low byte
  };
  for (const Case& k : cases) {
    calls.clear();
    dialog.clear();
    sound.clear();
    answer = k.answer;
    call(game::handle_preferences);
    EXPECT_EQ(calls, k.want) << k.answer;
    ASSERT_EQ(dialog.size(), 1u);
    EXPECT_EQ(dialog[0].r[3], toc_address(24136)) << "the pane table in the game's data";
    EXPECT_EQ(dialog[0].r[4], 5u);
    EXPECT_EQ(dialog[0].r[5], cancel);
    ASSERT_EQ(sound.size(), k.answer == 1 ? 1u : 0u);
    if (k.answer == 1) {
      EXPECT_EQ(sound[0].r[3], sound_record);
    }
  }
}

// The network driver answers to its name: this system opens only the CD driver, so the
// network speed falls back to the one for a slow network.
using EthernetTest = FilesTest;

// Uses the plain files fixture because PrefsTest stands in for ethernet_active, and here the real
// routine must run. The network correction is checked with it: without a driver an invalid speed
// becomes 1, with one it becomes 3.
TEST_F(EthernetTest, TheNetworkIsActiveWhenItsDriverOpens) {
  // A Pascal string in the game's data, the driver's name.
  auto put_name = [](const std::string& name) {
    guest_write8(toc_address(24026), uint8_t(name.size()));
    std::memcpy(guest_ptr(toc_address(24026) + 1), name.data(), name.size());
  };
  put_name(".ENET");
  EXPECT_EQ(call(game::ethernet_active), 0u);
  uint32_t netw = new_global(18, 4);
  guest_write16(netw + 4, uint16_t(-1));
  EXPECT_EQ(call(game::validate_network_preferences, {netw}) & 0xFF, 1u);
  EXPECT_EQ(guest_read16(netw + 4), 1u);

  // A driver that opens: the name handed over is the one in the data, and the reference
  // number goes to the routine's own local.
  static std::string opened;
  static uint32_t refnum_at = 0;
  static int16_t open_answer = 0;
  // Writes a reference number even when it answers with an error, so the routine has to judge by
  // the result code and not by whether a number arrived.
  replace_handler("OpenDriver", [](GuestContext& c) {
    opened.assign(reinterpret_cast<const char*>(guest_ptr(c.r[3] + 1)), guest_read8(c.r[3]));
    refnum_at = c.r[4];
    guest_write16(c.r[4], uint16_t(-60));
    c.r[3] = uint32_t(int32_t(open_answer));
  });
  for (int16_t answer : {int16_t(0), int16_t(-35), int16_t(-23)}) {
    opened.clear();
    open_answer = answer;
    EXPECT_EQ(call(game::ethernet_active), answer == 0 ? 1u : 0u) << answer;
    EXPECT_EQ(opened, ".ENET");
    // The stack grows downwards, so a local of the called routine lies below the stack pointer the
    // test has again after the call.
    EXPECT_LT(refnum_at, ctx.r[1]) << "a local of the routine's frame";
  }
  open_answer = 0;
  // One value just above the accepted range and one that reads as -1. A speed of 2 is valid and is
  // then left alone with an answer of 0.
  for (uint16_t speed : {uint16_t(4), uint16_t(0xFFFF)}) {
    guest_write16(netw + 4, speed);
    EXPECT_EQ(call(game::validate_network_preferences, {netw}) & 0xFF, 1u);
    EXPECT_EQ(guest_read16(netw + 4), 3u) << speed;
  }
  guest_write16(netw + 4, 2);
  EXPECT_EQ(call(game::validate_network_preferences, {netw}) & 0xFF, 0u);
  EXPECT_EQ(guest_read16(netw + 4), 2u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
