// The shapes file and its collections: opening and the header table, loading in the
// variant of the world's depth, stripping, marks and load_collections, the accessors, the
// shape PixMap and the bitmap helpers, on shapes files written by the test writer and read
// through the real File Manager.
#include <filesystem>

#include "game/render/shapes.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "runtime/translated.h"
#include "storage/file_manager.h"
#include "storage/vfs.h"
#include "support/game_fixture.h"
#include "support/guest.h"
#include "support/log_capture.h"
#include "support/player_tables.h"
#include "support/shapes_file_writer.h"
#include "support/storage_fixtures.h"
#include "support/wad_writer.h"
#include "toolbox/dialog.h"

namespace VH_TEST_UNIT {

namespace sw = shapes_writer;
using game::Ref;

namespace {

std::vector<int16_t> sounds_heard;
void sound_procedure(GuestContext& c) { sounds_heard.push_back(int16_t(c.r[3])); }

struct ShapesTest : GameTest {
  TempDir tmp;
  uint32_t headers = 0;
  GameTest::Recorded* precalculate = nullptr;
  GameTest::Recorded* colors = nullptr;
  GameTest::Recorded* alert = nullptr;

  void SetUp() override {
    GameTest::SetUp();
    std::filesystem::create_directories(tmp.path / "game");
    vfs_init_at((tmp.path / "game").string());
    file_manager_reset();
    headers = set_toc_slot(30048, 32768);
    guest_write16(set_toc_slot(30668, 2), 256);  // shading_table_bytes at 8 bits
    set_toc_slot(30932, 4);                       // world_device
    set_toc_half(29004, 0xFFFF);                  // no shapes file
    set_depth(8);
    stand_in(game::get_shading_table_size, [](GuestContext& c) {
      int16_t depth = game::bit_depth.get();
      c.r[3] = depth == 8 ? 8192 : depth == 16 ? 32768 : 262144;
    });
    precalculate = &record(game::precalculate_bit_depth_constants);
    colors = &record(game::update_color_environment);
    record(game::free_and_unlock_memory);
    alert = &record(game::alert_user);
  }
  void TearDown() override {
    file_manager_reset();
    GameTest::TearDown();
  }

  void set_depth(int16_t depth) { set_toc_half(23464, uint16_t(depth)); }
  uint32_t header(int i) const { return headers + 32 * uint32_t(i); }
  Ref<game::collection_header> header_ref(int i) const { return Ref<game::collection_header>{header(i)}; }
  uint32_t collection_handle(int i) const { return guest_read32(header(i) + 20); }
  uint32_t shading_handle(int i) const { return guest_read32(header(i) + 24); }
  int16_t refnum() const { return int16_t(guest_read16(toc_address(29004))); }

  // Writes `bytes` as the file `name` of the game folder and opens it as the shapes file.
  void open(const std::vector<uint8_t>& bytes, const std::string& name = "Shapes") {
    write_bytes(tmp.path / "game" / name, bytes);
    open_named(name);
  }
  void open_named(const std::string& name) {
    uint32_t spec = new_global(70, 4);
    write_fsspec(spec, HostFSSpec{kGameVRefNum, kRootDirId, name});
    call(game::open_shapes_file, {spec});
  }
  static int16_t close_result(int16_t ref) {
    GuestContext c{};
    c.r[3] = uint32_t(ref);
    handler_registry().at("FSClose")(c);
    return int16_t(c.r[3]);
  }
  bool load(int index, bool strip = false) { return call(game::load_collection, {uint32_t(index), strip}) != 0; }
};

sw::Collection walls() {
  return sw::simple_collection(10, 2,
                               {sw::plain_bitmap(4, 3, false, 6, 0x10), sw::plain_bitmap(3, 5, true, 5, 0x20),
                                sw::run_bitmap(3, 6, true, {{1, 4}, {0, 6}, {2, 2}}, 0x30)});
}

std::vector<uint8_t> with_type(sw::Collection c, int16_t type) {
  c.type = type;
  return sw::collection_block(c).bytes;
}

TEST_F(ShapesTest, OpeningReadsTheTableAndClosesTheOldFileOnlyAfterIt) {
  std::vector<uint8_t> file = sw::shapes_file({{3, {with_type(walls(), 7), std::nullopt}}});
  open(file);
  const int16_t first = refnum();
  ASSERT_GE(first, 3);
  EXPECT_EQ(int32_t(guest_read32(header(3) + 4)), 32768);
  EXPECT_EQ(int32_t(guest_read32(header(3) + 12)), -1);
  EXPECT_EQ(int32_t(guest_read32(header(4) + 4)), -1);

  open_named("Missing");  // cannot be opened: nothing changes
  EXPECT_EQ(refnum(), first);
  EXPECT_EQ(int32_t(guest_read32(header(3) + 4)), 32768);

  open(file, "Other");
  const int16_t second = refnum();
  EXPECT_NE(second, first);
  EXPECT_EQ(close_result(first), kRfNumErr);  // the first file was closed

  // A table shorter than 32,768 bytes: both files closed, none current.
  open(std::vector<uint8_t>(32767, 0), "Short");
  EXPECT_EQ(refnum(), -1);
  EXPECT_EQ(close_result(second), kRfNumErr);
  EXPECT_FALSE(load(3));
}

// The marks and handles are the run's own: a file carrying anything there (a damaged
// header, or a table cut short after them) loads no collection at a stray handle.
TEST_F(ShapesTest, OpeningKeepsNoMarksOrHandlesFromTheFile) {
  auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
  };
  std::vector<uint8_t> file = sw::shapes_file({{3, {with_type(walls(), 7), std::nullopt}}});
  for (int entry : {3, 9}) {
    put32(file, 32 * size_t(entry), 0x0007FFFF);  // every mark and flag
    put32(file, 32 * size_t(entry) + 20, 0x12345678);
    put32(file, 32 * size_t(entry) + 24, 0x9ABCDEF0);
  }
  std::vector<uint8_t> cut(file.begin(), file.begin() + 32 * 3 + 28);  // ends inside entry 3
  for (const auto& [name, bytes] : {std::pair{"Shapes", file}, std::pair{"Cut", cut}}) {
    SCOPED_TRACE(name);
    open(bytes, name);
    for (int entry : {3, 9}) {
      EXPECT_EQ(guest_read32(header(entry)), 0u);
      EXPECT_EQ(collection_handle(entry), 0u);
      EXPECT_EQ(shading_handle(entry), 0u);
      EXPECT_EQ(call(game::collection_loaded, {header(entry)}), 0u);
    }
  }
  open(file);
  EXPECT_EQ(int32_t(guest_read32(header(3) + 4)), 32768);  // the rest of the entry is read
  EXPECT_TRUE(load(3));
  EXPECT_NE(collection_handle(3), 0x12345678u);
}

// Start-up: the file the file-name list names is opened, its closing put on the exit list,
// and the 8-bit PixMap made; a missing or unreadable file ends with alert 5.
TEST_F(ShapesTest, StartUpOpensTheNamedFileOrEndsWithAlertFive) {
  write_bytes(tmp.path / "game" / "Shapes", sw::shapes_file({{3, {with_type(walls(), 7), std::nullopt}}}));
  write_bytes(tmp.path / "game" / "Short", std::vector<uint8_t>(100, 0));
  struct Case {
    const char* file;  // nullptr: get_file_spec fails with -43
    bool opened;
  };
  for (const Case& c : {Case{"Shapes", true}, Case{"Short", false}, Case{nullptr, false}}) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    set_toc_half(29004, 0xFFFF);
    set_toc_word(28996, 0);
    const std::string name = c.file ? c.file : "";
    stand_in(game::get_file_spec, [name](GuestContext& g) {
      if (name.empty()) {
        g.r[3] = uint32_t(-43);
        return;
      }
      write_fsspec(g.r[3], HostFSSpec{kGameVRefNum, kRootDirId, name});
      g.r[3] = 0;
    });
    Recorded& exits = record(game::atexit);
    alert->calls.clear();
    call(game::initialize_shape_handler);
    EXPECT_EQ(refnum() != -1, c.opened);
    if (c.opened) {
      EXPECT_TRUE(alert->calls.empty());
    } else {
      ASSERT_EQ(alert->calls.size(), 1u);
      EXPECT_EQ(int16_t(alert->calls[0].r[4]), 128);
      EXPECT_EQ(int16_t(alert->calls[0].r[5]), 5);
      EXPECT_EQ(int16_t(alert->calls[0].r[6]), c.file ? 0 : -43);
    }
    ASSERT_EQ(exits.calls.size(), 1u);
    EXPECT_EQ(exits.calls[0].r[3], routine_vector(game::shutdown_shape_handler));
    const Ref<game::PixMap> pm{guest_read32(guest_read32(toc_address(28996)))};
    EXPECT_EQ(pm.get(game::PixMap::pixelType), 0);
    EXPECT_EQ(pm.get(game::PixMap::pixelSize), 8);
    EXPECT_EQ(pm.get(game::PixMap::cmpCount), 1);
    EXPECT_EQ(pm.get(game::PixMap::cmpSize), 8);
  }
}

TEST_F(ShapesTest, TheVariantFollowsTheDepthAndCollectionExistsDoesNotFallBack) {
  // Collection 1 in both variants (types 8 and 16 tell them apart), 2 only in 8 bits.
  open(sw::shapes_file({{1, {with_type(walls(), 8), with_type(walls(), 16)}}, {2, {with_type(walls(), 8), std::nullopt}}}));
  struct Case {
    int16_t depth;
    int collection;
    int16_t type_loaded;
    bool exists;
  } cases[] = {{8, 1, 8, true}, {16, 1, 16, true}, {32, 1, 16, true},
               {8, 2, 8, true}, {16, 2, 8, false}, {32, 2, 8, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << k.depth << " collection " << k.collection);
    set_depth(k.depth);
    EXPECT_EQ(call(game::collection_exists, {uint32_t(k.collection)}), k.exists ? 1u : 0u);
    ASSERT_TRUE(load(k.collection));
    uint32_t def = call(game::get_collection_definition, {uint32_t(k.collection)});
    EXPECT_EQ(int16_t(guest_read16(def + 2)), k.type_loaded);
    EXPECT_EQ(handle_state(collection_handle(k.collection)) & kHandleLocked, kHandleLocked);
    call(game::unload_collection, {header(k.collection)});
    EXPECT_EQ(collection_handle(k.collection), 0u);
  }
  EXPECT_EQ(call(game::collection_exists, {5u}), 0u);  // offset -1 in both variants
}

TEST_F(ShapesTest, LoadingAllocatesShadingTablesAndStrippingCutsTheBlock) {
  sw::Block block = sw::collection_block(walls());
  open(sw::shapes_file({{4, {block.bytes, std::nullopt}}}));
  const uint32_t free_before = heap_free_total();

  ASSERT_TRUE(load(4));
  EXPECT_EQ(handle_size(collection_handle(4)), block.bytes.size());
  EXPECT_EQ(handle_size(shading_handle(4)), 2u * 8192 + 256);  // two colour tables and a tint table
  EXPECT_EQ(handle_state(shading_handle(4)) & kHandleLocked, kHandleLocked);
  EXPECT_EQ(call(game::collection_loaded, {header(4)}), 1u);
  uint32_t def = call(game::get_collection_definition, {4});
  EXPECT_EQ(call(game::get_collection_shading_tables, {4, 1}), guest_read32(shading_handle(4)) + 8192);
  EXPECT_EQ(call(game::get_collection_tint_tables, {4, 0}), guest_read32(shading_handle(4)) + 2 * 8192);
  EXPECT_EQ(call(game::_get_collection_definition, {4}), def);
  call(game::unload_collection, {header(4)});
  EXPECT_EQ(call(game::_get_collection_definition, {4}), 0u);
  EXPECT_EQ(call(game::collection_loaded, {header(4)}), 0u);
  EXPECT_EQ(heap_free_total(), free_before);

  ASSERT_TRUE(load(4, true));
  def = call(game::get_collection_definition, {4});
  EXPECT_EQ(handle_size(collection_handle(4)), block.low_table);
  EXPECT_EQ(guest_read16(def + 20), 0);  // low-level shapes
  EXPECT_EQ(guest_read16(def + 26), 0);  // bitmaps
  EXPECT_EQ(guest_read16(def + 14), 1);  // high-level shapes kept
  EXPECT_NE(shading_handle(4), 0u);
  EXPECT_EQ(handle_size(shading_handle(4)), 0u);
}

TEST_F(ShapesTest, FailedReadsAndDamagedCollectionsAreFailedLoadsThatKeepNothing) {
  sw::Block good = sw::collection_block(walls());
  auto damaged = [&](auto change) {
    std::vector<uint8_t> b = good.bytes;
    change(b);
    return b;
  };
  auto put16 = [](std::vector<uint8_t>& b, size_t at, int16_t v) {
    b[at] = uint8_t(uint16_t(v) >> 8);
    b[at + 1] = uint8_t(v);
  };
  auto put32 = [](std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(uint32_t(v) >> (24 - 8 * i));
  };
  const uint32_t runs = good.bitmap_offsets[2] + 30 + 4 * 3;  // the run bitmap's first head
  std::map<int, sw::Entry> file;
  file[0] = {good.bytes, std::nullopt};
  file[1] = {damaged([&](auto& b) { put32(b, good.bitmap_table + 4, 0x7FFFFFF0); }), std::nullopt};
  file[2] = {damaged([&](auto& b) { put16(b, 6, 300); }), std::nullopt};                 // too many colours
  file[3] = {damaged([&](auto& b) { put16(b, runs + 2, 7); }), std::nullopt};            // run past the column
  file[4] = {damaged([&](auto& b) { put16(b, good.bitmap_offsets[0] + 4, 2); }), std::nullopt};  // rows overlap
  file[5] = {damaged([&](auto& b) { put16(b, good.low_offsets[0] + 6, 3); }), std::nullopt};     // no such bitmap
  file[6] = {damaged([&](auto& b) { put32(b, 22, 0x10000); }), std::nullopt};            // cut past the end
  file[7] = {damaged([&](auto& b) { put16(b, good.bitmap_offsets[1], 400); }), std::nullopt};    // columns past the end
  file[8] = {damaged([&](auto& b) { b.resize(20); }), std::nullopt};                      // no whole definition
  // Parts over the header, or a bitmap over another, would be rewritten when the bitmaps'
  // tables are filled in and their pixels remapped.
  file[10] = {damaged([&](auto& b) { put32(b, good.bitmap_table, 0); }), std::nullopt};  // a bitmap at 0
  file[11] = {damaged([&](auto& b) { put32(b, 10, 0); }), std::nullopt};                 // colours at 0
  file[12] = {damaged([&](auto& b) { put16(b, good.bitmap_offsets[0] + 2, 4); }), std::nullopt};  // one row into the next
  // Colours without a colour table to hold them: the colour environment still remaps table 0.
  file[13] = {damaged([&](auto& b) { put16(b, 8, 0); }), std::nullopt};
  std::vector<uint8_t> bytes = sw::shapes_file(file);
  // Collection 9 claims bytes past the end of the file: its read fails.
  for (int i = 0; i < 4; ++i) bytes[32 * 9 + 4 + i] = uint8_t(uint32_t(bytes.size() - 8) >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) bytes[32 * 9 + 8 + i] = uint8_t(uint32_t(64) >> (24 - 8 * i));
  open(bytes);

  const uint32_t free_before = heap_free_total();
  EXPECT_TRUE(load(0));
  call(game::unload_collection, {header(0)});
  for (int i = 1; i <= 13; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(load(i, i == 6));
    EXPECT_EQ(collection_handle(i), 0u);
    EXPECT_EQ(shading_handle(i), 0u);
    EXPECT_EQ(heap_free_total(), free_before);
  }
  EXPECT_EQ(call(game::read_handle_from_file, {uint32_t(refnum()), uint32_t(bytes.size() - 8), 64}), 0u);
  EXPECT_EQ(call(game::read_handle_from_file, {0xFFFFu, 0, 64}), 0u);
  EXPECT_EQ(heap_free_total(), free_before);
  uint32_t h = call(game::read_handle_from_file, {uint32_t(refnum()), 32768, 16});
  ASSERT_NE(h, 0u);
  EXPECT_EQ(handle_state(h) & kHandleLocked, 0);
  EXPECT_EQ(std::vector<uint8_t>(guest_ptr(guest_read32(h)), guest_ptr(guest_read32(h)) + 16),
            std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + 16));

  // A failed load is the fatal alert 14 of the level, or of the item graphic shown on the
  // screen; a collection refused as damaged (the check refused its block, or its header
  // names bytes past the end of the file) is first the warning of a damaged file (17),
  // naming the shapes file and giving the collection.
  struct Alert {
    std::vector<int16_t> args;
    std::string file;
  };
  std::vector<Alert> alerts;
  stand_in(game::alert_user, [&alerts](GuestContext& c) {
    alerts.push_back({{int16_t(c.r[3]), int16_t(c.r[4]), int16_t(c.r[5]), int16_t(c.r[6])}, alert_file_pending()});
    alert_name_file("");  // the alert shows the name and forgets it
  });
  // Item 1's graphic is a shape of the collection under test.
  const uint32_t items = new_global(2 * game::item_definition::kSize, 4);
  set_toc_word(16268, items);
  set_toc_half(16264, 2);  // two item types
  const uint32_t item_graphic = items + game::item_definition::kSize + game::item_definition::screen_display.offset;
  struct Case {
    int collection;
    bool item;  // loaded for the item graphic, else with the level's collections
  } cases[] = {{1, false}, {5, false}, {9, false}, {1, true}, {9, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.collection) + (k.item ? " for the item graphic" : " for the level"));
    alerts.clear();
    std::string log;
    if (k.item) {
      guest_write32(item_graphic, uint32_t(k.collection) << 10);
      log = capture_log([&] { call(game::load_item_collection, {1}); });
    } else {
      call(game::mark_collection, {uint32_t(k.collection), 1});
      log = capture_log([&] { call(game::load_collections); });
    }
    std::vector<std::vector<int16_t>> args;
    std::vector<std::string> files;
    for (const Alert& a : alerts) {
      args.push_back(a.args);
      files.push_back(a.file);
    }
    EXPECT_EQ(args, (std::vector<std::vector<int16_t>>{{1, 128, 17, int16_t(k.collection)}, {0, 128, 14, -1}}));
    EXPECT_EQ(files, (std::vector<std::string>{"Shapes", ""}));
    EXPECT_NE(log.find("shapes file \"Shapes\" is damaged: collection " + std::to_string(k.collection)),
              std::string::npos)
        << log;
  }
}

TEST_F(ShapesTest, MarksAreAppliedInTwoPassesAndAllCleared) {
  std::vector<uint8_t> b = sw::collection_block(walls()).bytes;
  open(sw::shapes_file({{0, {b, std::nullopt}}, {1, {b, std::nullopt}}, {2, {b, std::nullopt}},
                        {3, {b, std::nullopt}}, {1023, {b, std::nullopt}}}));
  ASSERT_TRUE(load(2));  // loaded before and marked only for unloading
  ASSERT_TRUE(load(3));  // loaded before and not marked: stays, locked again
  const uint32_t block3 = collection_handle(3);
  call(game::mark_collection, {0, 1});
  call(game::mark_collection, {0, 0});              // load beats unload
  call(game::mark_collection, {1 | (5 << 10), 1});  // colour-table bits are ignored
  call(game::strip_collection, {1});
  call(game::mark_collection, {2, 0});
  call(game::mark_collection, {0xFFFF, 1});  // -1: nothing
  call(game::strip_collection, {0xFFFF});
  EXPECT_EQ(guest_read16(header(0)), 3);
  EXPECT_EQ(guest_read16(header(1)), 5);
  guest_write16(header(700) + 2, 0x1234);  // a flags word elsewhere
  guest_write16(header(1023), 2);          // unload mark, never loaded

  call(game::load_collections);
  EXPECT_EQ(precalculate->calls.size(), 1u);
  EXPECT_EQ(colors->calls.size(), 1u);
  EXPECT_TRUE(alert->calls.empty());
  EXPECT_NE(collection_handle(0), 0u);
  EXPECT_EQ(handle_size(collection_handle(1)), sw::collection_block(walls()).low_table);  // stripped
  EXPECT_EQ(collection_handle(2), 0u);
  EXPECT_EQ(collection_handle(3), block3);
  EXPECT_EQ(handle_state(block3) & kHandleLocked, kHandleLocked);
  EXPECT_EQ(collection_handle(1023), 0u);
  for (int i = 0; i < 1024; ++i) {
    ASSERT_EQ(guest_read32(header(i)), 0u) << "status and flags of " << i;
  }

  // Marked without the strip mark while loaded stripped: stays stripped.
  call(game::mark_collection, {1, 1});
  call(game::load_collections);
  EXPECT_EQ(guest_read16(call(game::get_collection_definition, {1}) + 26), 0);

  call(game::mark_collection, {0, 0});
  call(game::unload_all_collections);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(collection_handle(i), 0u);
  EXPECT_EQ(guest_read16(header(0)), 2);  // marks stay
}

// Indexes come from other files: one whose entry, or the item it names, would lie outside
// the collection (a damaged shapes file lacks a shape the game draws) gets the first entry,
// or nil from an empty table, with one log line per collection and table.
TEST_F(ShapesTest, IndexesThatLeaveTheCollectionGetTheFirstEntry) {
  sw::Collection c = walls();
  c.high.push_back(sw::HighLevel{10, 4, 2, 1, {20, 21, 22}});
  sw::Block block = sw::collection_block(c);
  sw::Collection empty = sw::simple_collection(4, 1, {});
  open(sw::shapes_file({{6, {block.bytes, std::nullopt}}, {7, {sw::collection_block(empty).bytes, std::nullopt}}}));
  ASSERT_TRUE(load(6));
  ASSERT_TRUE(load(7));
  const uint32_t def = call(game::get_collection_definition, {6});
  std::string log = capture_log([&] {
    for (uint32_t n : {30000u, 20000u}) {
      SCOPED_TRACE(n);
      EXPECT_EQ(call(game::get_high_level_shape_definition, {6, n}), def + block.high_offsets[0]);
      EXPECT_EQ(call(game::get_low_level_shape_definition, {6, n}), def + block.low_offsets[0]);
      EXPECT_EQ(call(game::get_bitmap_definition, {6, n}), def + block.bitmap_offsets[0]);
      EXPECT_EQ(call(game::get_bitmap_definition, {7, n}), 0u);
    }
  });
  EXPECT_NE(log.find("collection 6 has no low-level shape 30000 (it has " + std::to_string(c.low.size()) +
                     "); the first is drawn instead"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("collection 7 has no bitmap 30000 (it has 0); nothing is drawn"), std::string::npos) << log;
  EXPECT_EQ(log.find("20000"), std::string::npos) << "once per collection and table";
}

TEST_F(ShapesTest, AccessorsReachTheCollectionsParts) {
  sw::Collection c = walls();
  c.high.push_back(sw::HighLevel{10, 4, 2, 1, {20, 21, 22}});
  sw::Block block = sw::collection_block(c);
  open(sw::shapes_file({{6, {block.bytes, std::nullopt}}}));
  ASSERT_TRUE(load(6));
  const uint32_t def = call(game::get_collection_definition, {6});
  EXPECT_EQ(call(game::get_collection_header, {6}), header(6));
  EXPECT_EQ(call(game::collection_offset, {def, 100}), def + 100);
  EXPECT_EQ(call(game::get_collection_colors, {6, 1}), def + block.color_tables + 10 * 8);
  EXPECT_EQ(guest_read16(call(game::get_collection_colors, {6, 1}) + 2), 1000);
  EXPECT_EQ(call(game::get_high_level_shape_definition, {6, 1}), def + block.high_offsets[1]);
  EXPECT_EQ(call(game::get_low_level_shape_definition, {6, 2}), def + block.low_offsets[2]);
  EXPECT_EQ(call(game::get_bitmap_definition, {6, 1}), def + block.bitmap_offsets[1]);
  EXPECT_EQ(call(game::extended_get_shape_information, {6 | (3 << 10), 2}), def + block.low_offsets[2]);
  uint32_t anim = call(game::get_shape_animation_data, {(6u << 10) | 1 | (2u << 20)});
  EXPECT_EQ(anim, def + block.high_offsets[1] + 38);
  EXPECT_EQ(guest_read16(anim), 10);
  EXPECT_EQ(guest_read16(anim + 2), 4);

  const uint32_t shading = guest_read32(shading_handle(6));
  uint32_t out = new_global(8, 4);
  struct Case {
    int32_t mode;
    uint32_t code;
    uint32_t table;
  } cases[] = {{0, 6 | (1 << 10), shading + 8192}, {0, 6, shading}, {1, 6 | (1 << 10), shading + 2 * 8192},
               {2, 6, 0xAAAAAAAA}, {-1, 6, 0xAAAAAAAA}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    guest_write32(out, 0xBBBBBBBB);
    guest_write32(out + 4, 0xAAAAAAAA);
    call(game::extended_get_shape_bitmap_and_shading_table, {k.code, 2, out, out + 4, uint32_t(k.mode)});
    EXPECT_EQ(guest_read32(out), def + block.bitmap_offsets[2]);
    EXPECT_EQ(guest_read32(out + 4), k.table);
  }
  Recorded& size = record(game::get_shading_table_size, 8192);
  call(game::extended_get_shape_bitmap_and_shading_table, {6, 0, 0, 0, 0});
  EXPECT_TRUE(size.calls.empty());  // no table asked for: none read

  add_routine(kTestCode, sound_procedure, "sound_procedure");
  sounds_heard.clear();
  call(game::process_collection_sounds, {6 | (2 << 10), new_vector(kTestCode)});
  EXPECT_EQ(sounds_heard, (std::vector<int16_t>{10, -1, 12, 20, 21, 22}));
}

// A descriptor's colour-table number comes from other files (a saved game's player team, a
// map's texture, the physics model's shapes): one past the collection's colour tables is
// drawn with table 0, whose shading tables and colours lie inside the collection's blocks.
TEST_F(ShapesTest, AColourTablePastTheCollectionsIsTableZero) {
  sw::Block block = sw::collection_block(walls());  // two colour tables
  open(sw::shapes_file({{6, {block.bytes, std::nullopt}}}));
  ASSERT_TRUE(load(6));
  const uint32_t def = call(game::get_collection_definition, {6});
  const uint32_t shading = guest_read32(shading_handle(6));
  uint32_t out = new_global(8, 4);
  struct Case {
    const char* what;
    uint32_t descriptor;
    uint32_t table;  // the colour table drawn with
  } cases[] = {
      {"the second table", (1u << 20) | (6u << 10) | 2, 1},
      {"a texture's third table", (2u << 20) | (6u << 10) | 1, 0},
      {"a player's team 15", (15u << 20) | (6u << 10) | 0, 0},
      {"a player's team 0x1F, as its six bits go", (0x1Fu << 20) | (6u << 10) | 0, 0},
  };
  const std::string log = capture_log([&] {
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      const uint32_t code = (k.descriptor >> 10) & 0x3FFF;
      guest_write32(out + 4, 0);
      call(game::extended_get_shape_bitmap_and_shading_table, {code, k.descriptor & 0x3FF, 0, out + 4, 0});
      EXPECT_EQ(guest_read32(out + 4), shading + 8192 * k.table);
      EXPECT_EQ(call(game::get_collection_shading_tables, {6, (k.descriptor >> 20) & 0xF}), shading + 8192 * k.table);
      EXPECT_EQ(call(game::get_collection_colors, {6, (k.descriptor >> 20) & 0xF}),
                def + block.color_tables + 10 * 8 * k.table);
    }
  });
  EXPECT_NE(log.find("collection 6 has no colour table 2 (it has 2); colour table 0 is drawn instead"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("colour table 15"), std::string::npos) << "once per collection";
}

TEST_F(ShapesTest, ProcessCollectionSoundsWithoutHighLevelShapesCallsNothing) {
  sw::Collection c = walls();
  c.high.clear();
  open(sw::shapes_file({{6, {sw::collection_block(c).bytes, std::nullopt}}}));
  ASSERT_TRUE(load(6));
  add_routine(kTestCode, sound_procedure, "sound_procedure");
  sounds_heard.clear();
  call(game::process_collection_sounds, {6, new_vector(kTestCode)});
  EXPECT_TRUE(sounds_heard.empty());
}

// The bitmap helpers on bitmaps in guest memory made by the writer.
struct BitmapTest : ShapesTest {
  sw::Block block;
  uint32_t def = 0;
  void load_bitmaps(std::vector<sw::Bitmap> bitmaps, int tables = 1) {
    block = sw::collection_block(sw::simple_collection(8, tables, std::move(bitmaps)));
    open(sw::shapes_file({{9, {block.bytes, std::nullopt}}}));
    ASSERT_TRUE(load(9));
    def = call(game::get_collection_definition, {9});
  }
  uint32_t bitmap(int i) const { return def + block.bitmap_offsets[i]; }
  uint32_t entry(int i, int k) const { return guest_read32(bitmap(i) + 26 + 4 * k); }
  void prepare(int i) {
    guest_write32(bitmap(i) + 26, call(game::calculate_bitmap_origin, {bitmap(i)}));
    call(game::precalculate_bitmap_row_addresses, {bitmap(i)});
  }
};

TEST_F(BitmapTest, RowTablesFollowTheOrderAndTheRuns) {
  load_bitmaps({sw::plain_bitmap(4, 3, false, 6, 0x10), sw::plain_bitmap(3, 5, true, 5, 0x20),
                sw::run_bitmap(3, 6, true, {{1, 4}, {0, 6}, {2, 2}}, 0x30), sw::plain_bitmap(0, 5, true, 5, 0)});
  struct Case {
    int bitmap, n;
    std::vector<uint32_t> offsets;  // from the pixel origin
  } cases[] = {{0, 3, {0, 6, 12}}, {1, 3, {0, 5, 10}}, {2, 3, {0, 7, 17}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bitmap);
    uint32_t origin = call(game::calculate_bitmap_origin, {bitmap(k.bitmap)});
    EXPECT_EQ(origin, bitmap(k.bitmap) + 30 + 4 * uint32_t(k.n));
    prepare(k.bitmap);
    for (int e = 0; e < k.n; ++e) EXPECT_EQ(entry(k.bitmap, e), origin + k.offsets[e]);
    EXPECT_EQ(entry(k.bitmap, k.n), 0u);  // the word past the table
  }
  // Width 0 in column order: no entries; the table routines leave it as it is.
  guest_write32(bitmap(3) + 26, 0x12345678);
  call(game::precalculate_bitmap_row_addresses, {bitmap(3)});
  call(game::remap_bitmap, {bitmap(3), new_global(256)});
  EXPECT_EQ(entry(3, 0), 0x12345678u);
  EXPECT_EQ(call(game::calculate_bitmap_origin, {bitmap(3)}), bitmap(3) + 30);
}

TEST_F(BitmapTest, RemappingRewritesOnlyThePixels) {
  load_bitmaps({sw::plain_bitmap(4, 3, false, 6, 0x10), sw::run_bitmap(3, 6, true, {{1, 4}, {0, 6}, {2, 2}}, 0x30)});
  for (int i = 0; i < 2; ++i) prepare(i);
  uint32_t map = new_global(256);
  for (int v = 0; v < 256; ++v) guest_write8(map + v, uint8_t(v + 1));
  const uint32_t end = bitmap(1) + 30 + 12 + 7 + 10 + 4;
  std::vector<uint8_t> before(guest_ptr(bitmap(0)), guest_ptr(end));
  call(game::remap_bitmap, {bitmap(0), map});
  call(game::remap_bitmap, {bitmap(0), map});  // twice: applied twice
  call(game::remap_bitmap, {bitmap(1), map});
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; i < 6; ++i) {
      uint8_t was = before[30 + 12 + row * 6 + i];
      EXPECT_EQ(guest_read8(entry(0, row) + i), i < 4 ? uint8_t(was + 2) : was) << row << "," << i;
    }
  }
  // Runs: heads unchanged, pixels mapped once.
  const uint32_t base = bitmap(1) - bitmap(0) + 30 + 12;
  std::vector<uint32_t> heads = {0, 7, 17};
  for (uint32_t head : heads) {
    uint32_t at = bitmap(1) + 30 + 12 + head;
    int16_t first = int16_t(guest_read16(at)), last = int16_t(guest_read16(at + 2));
    EXPECT_EQ(guest_read32(at), uint32_t(before[base + head] << 24 | before[base + head + 1] << 16 |
                                         before[base + head + 2] << 8 | before[base + head + 3]));
    for (int i = 0; i < last - first; ++i) EXPECT_EQ(guest_read8(at + 4 + i), uint8_t(before[base + head + 4 + i] + 1));
  }
  // map_bytes: a count of 0 or less does nothing; the identity map changes nothing.
  uint32_t bytes = put_words({0x01020304});
  call(game::map_bytes, {bytes, map, 0});
  call(game::map_bytes, {bytes, map, uint32_t(-3)});
  EXPECT_EQ(guest_read32(bytes), 0x01020304u);
  uint32_t identity = new_global(256);
  for (int v = 0; v < 256; ++v) guest_write8(identity + v, uint8_t(v));
  call(game::map_bytes, {bytes, identity, 4});
  EXPECT_EQ(guest_read32(bytes), 0x01020304u);
  call(game::map_bytes, {bytes, map, 3});
  EXPECT_EQ(guest_read32(bytes), 0x02030404u);
}

// The shape PixMap: a 50-byte PixMap behind shape_pixmap, and for 8 bits a screen device
// whose PixMap holds a colour table with a seed.
struct PixmapTest : BitmapTest {
  uint32_t device_table = 0;
  void SetUp() override {
    BitmapTest::SetUp();
    set_toc_word(28996, new_handle(50, true));
    device_table = new_handle(8 + 256 * 8, true);
    guest_write32(guest_read32(device_table), 77);  // ctSeed
    guest_write16(guest_read32(device_table) + 6, 255);
    uint32_t device_pixmap = new_handle(50, true);
    guest_write32(guest_read32(device_pixmap) + 42, device_table);
    uint32_t device = new_handle(62, true);
    guest_write32(guest_read32(device) + 22, device_pixmap);
    guest_write32(guest_read32(toc_address(30932)), device);
    load_bitmaps({sw::plain_bitmap(4, 3, false, 6, 0x10), sw::run_bitmap(3, 6, true, {{1, 4}, {0, 6}, {2, 2}}, 0x30)},
                 2);
    for (int i = 0; i < 2; ++i) prepare(i);
  }
  Ref<game::PixMap> pixmap() const { return Ref<game::PixMap>{guest_read32(guest_read32(toc_address(28996)))}; }
  uint32_t pm_table() const { return pixmap().get(game::PixMap::pmTable); }
  uint32_t color_table() const { return guest_read32(toc_address(28992)); }
  uint32_t buffer() const { return guest_read32(toc_address(29000)); }
  uint32_t descriptor(int shape, int table = 0) const { return (9u << 10) | uint32_t(shape) | (uint32_t(table) << 20); }
};

TEST_F(PixmapTest, ColumnRunsAreUnpackedWithZerosOutsideEachRun) {
  EXPECT_EQ(call(game::get_shape_pixmap, {descriptor(1), 0}), guest_read32(toc_address(28996)));
  EXPECT_EQ(pixmap().get(game::PixMap::baseAddr), buffer());
  EXPECT_EQ(uint16_t(pixmap().get(game::PixMap::rowBytes)), 0x8003);
  EXPECT_EQ(pixmap().get(game::PixMap::bounds_top), 0);
  EXPECT_EQ(pixmap().get(game::PixMap::bounds_left), 0);
  EXPECT_EQ(pixmap().get(game::PixMap::bounds_bottom), 6);
  EXPECT_EQ(pixmap().get(game::PixMap::bounds_right), 3);
  // Column k covers rows first .. last - 1 with pixels 0x30 + 16k + (row - first).
  const int spans[3][2] = {{1, 4}, {0, 6}, {2, 2}};
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 3; ++x) {
      bool inside = y >= spans[x][0] && y < spans[x][1];
      EXPECT_EQ(guest_read8(buffer() + y * 3 + x), inside ? uint8_t(0x30 + 16 * x + y - spans[x][0]) : 0)
          << x << "," << y;
    }
  }
  // A second call frees the first buffer; release frees the second, and again does nothing.
  const uint32_t free_with_one = heap_free_total();
  call(game::get_shape_pixmap, {descriptor(1), 0});
  EXPECT_EQ(heap_free_total(), free_with_one);
  call(game::release_shape_pixmap);
  EXPECT_EQ(buffer(), 0u);
  const uint32_t free_without = heap_free_total();
  EXPECT_GT(free_without, free_with_one);
  call(game::release_shape_pixmap);
  EXPECT_EQ(heap_free_total(), free_without);

  // Rows are shown where they lie, unless asked to be copied.
  call(game::get_shape_pixmap, {descriptor(0), 0});
  EXPECT_EQ(pixmap().get(game::PixMap::baseAddr), entry(0, 0));
  EXPECT_EQ(buffer(), 0u);
  call(game::get_shape_pixmap, {descriptor(0), 1});
  ASSERT_NE(buffer(), 0u);
  EXPECT_EQ(pixmap().get(game::PixMap::baseAddr), buffer());
  EXPECT_EQ(guest_read8(buffer() + 6), guest_read8(entry(0, 1)));
}

// Runs stored by rows, wider than tall: the collection loads, and the PixMap unpacks each
// row's run as a column (as it does every run) with the columns past the last row left 0,
// never reading an address past the bitmap's table.
TEST_F(PixmapTest, RowRunsWiderThanTallLoadAndUnpackOnlyTheirRows) {
  const int spans[3][2] = {{0, 6}, {1, 4}, {2, 2}};
  load_bitmaps({sw::plain_bitmap(4, 3, false, 6, 0x10),
                sw::run_bitmap(6, 3, false, {{0, 6}, {1, 4}, {2, 2}}, 0x40)},
               2);
  for (int i = 0; i < 2; ++i) prepare(i);
  call(game::get_shape_pixmap, {descriptor(1), 0});
  ASSERT_NE(buffer(), 0u);
  EXPECT_EQ(pixmap().get(game::PixMap::baseAddr), buffer());
  EXPECT_EQ(pixmap().get(game::PixMap::bounds_bottom), 3);
  EXPECT_EQ(pixmap().get(game::PixMap::bounds_right), 6);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) {
      const bool inside = x < 3 && y >= spans[x][0] && y < spans[x][1];
      EXPECT_EQ(guest_read8(buffer() + y * 6 + x), inside ? uint8_t(0x40 + 16 * x + y - spans[x][0]) : 0)
          << x << "," << y;
    }
  }
}

TEST_F(PixmapTest, TheColourTableFollowsTheDepthWithoutFreeingTheSharedTable) {
  set_depth(16);
  call(game::get_shape_pixmap, {descriptor(0, 1), 0});
  const uint32_t shared = color_table();
  ASSERT_NE(shared, 0u);
  EXPECT_EQ(pm_table(), shared);
  EXPECT_EQ(handle_size(shared), 2064u);
  Ref<game::ColorTable> ct{guest_read32(shared)};
  EXPECT_EQ(ct.get(game::ColorTable::ctSize), 5);  // 8 colours: 6 entries
  EXPECT_EQ(ct.get(game::ColorTable::ctFlags), 0);
  const uint32_t entries = guest_read32(shared) + 8;
  EXPECT_EQ(guest_read32(entries), 0x0000FFFFu);  // white first
  EXPECT_EQ(guest_read32(entries + 4), 0xFFFFFFFFu);
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(guest_read8(entries + 8 * k + 1), uint8_t(k + 2)) << k;      // value
    EXPECT_EQ(guest_read16(entries + 8 * k + 2), uint16_t(1000 + k + 2)) << k;  // colour table 1
  }
  const int32_t seed = ct.get(game::ColorTable::ctSeed);

  // 8 bits: a copy of the screen's table; the shared table is kept.
  set_depth(8);
  call(game::get_shape_pixmap, {descriptor(0), 0});
  const uint32_t copy = pm_table();
  EXPECT_NE(copy, device_table);
  EXPECT_NE(copy, shared);
  EXPECT_EQ(guest_read32(guest_read32(copy)), 77u);
  EXPECT_EQ(handle_size(shared), 2064u);
  call(game::get_shape_pixmap, {descriptor(0), 0});
  EXPECT_EQ(pm_table(), copy);  // same seed: the copy serves
  guest_write32(guest_read32(device_table), 78);
  const uint32_t free_before = heap_free_total();
  call(game::get_shape_pixmap, {descriptor(0), 0});
  EXPECT_NE(pm_table(), copy);
  EXPECT_EQ(guest_read32(guest_read32(pm_table())), 78u);
  EXPECT_EQ(heap_free_total(), free_before);  // the old copy was released

  // Back at 16 bits: the shared table again, refilled with a fresh seed; the copy released.
  set_depth(16);
  const uint32_t free_with_copy = heap_free_total();
  call(game::get_shape_pixmap, {descriptor(0, 0), 0});
  EXPECT_EQ(pm_table(), shared);
  EXPECT_EQ(color_table(), shared);
  EXPECT_EQ(handle_size(shared), 2064u);
  EXPECT_NE(ct.get(game::ColorTable::ctSeed), seed);
  EXPECT_EQ(guest_read16(entries + 8 + 2), 3);  // colour table 0 now
  EXPECT_GT(heap_free_total(), free_with_copy);

  // A colour table past the collection's two (a player's team 15) copies table 0's colours.
  call(game::get_shape_pixmap, {descriptor(0, 1), 0});
  call(game::get_shape_pixmap, {descriptor(0, 15), 0});
  for (int k = 1; k <= 5; ++k) EXPECT_EQ(guest_read16(entries + 8 * k + 2), uint16_t(k + 2)) << k;
}

// Column runs whose unpacked pixels cannot be held (8192 x 32767, 268 MB, more than the
// heap): the PixMap describes no pixels rather than the runs read as rows.
TEST_F(PixmapTest, RunsThatCannotBeUnpackedAreShownAsNothing) {
  std::vector<std::pair<int16_t, int16_t>> spans(8192, {0, 2});
  load_bitmaps({sw::plain_bitmap(4, 3, false, 6, 0x10), sw::run_bitmap(8192, 32767, true, spans, 0x40)});
  for (int i = 0; i < 2; ++i) prepare(i);
  call(game::get_shape_pixmap, {descriptor(1), 0});
  EXPECT_EQ(buffer(), 0u);
  EXPECT_EQ(pixmap().get(game::PixMap::baseAddr), 0u);
  EXPECT_EQ(pixmap().get(game::PixMap::bounds_bottom), 0);
  EXPECT_EQ(pixmap().get(game::PixMap::bounds_right), 0);
  call(game::get_shape_pixmap, {descriptor(0), 0});  // a valid shape is shown as ever
  EXPECT_EQ(pixmap().get(game::PixMap::baseAddr), entry(0, 0));
  EXPECT_EQ(pixmap().get(game::PixMap::bounds_bottom), 3);
  EXPECT_EQ(pixmap().get(game::PixMap::bounds_right), 4);
}

TEST(ShapesWriter, SyntheticFileHoldsBothVariantsOfItsCollections) {
  std::vector<uint8_t> file = sw::synthetic_shapes_file();
  auto word = [&](size_t at) { return wad_file::get_u32(file, at); };
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8}) {
    EXPECT_NE(word(32 * i + 4), 0xFFFFFFFFu) << i;
    EXPECT_NE(word(32 * i + 12), 0xFFFFFFFFu) << i;
    EXPECT_LE(size_t(word(32 * i + 12)) + word(32 * i + 16), file.size());
  }
  EXPECT_EQ(word(32 * 9 + 4), 0xFFFFFFFFu);
}

// A bitmap drawn as a sprite must be stored by columns as runs within its height, and the
// runs of any bitmap must match it: the writer refuses, naming the bitmap and the fault.
TEST(ShapesWriter, RefusesSpriteBitmapsThatAreNotColumnRunsAndRunsThatDoNotMatch) {
  auto sprite = [](sw::Bitmap b) {
    b.sprite = true;
    return b;
  };
  sw::Bitmap short_run = sw::run_bitmap(2, 4, true, {{0, 4}, {1, 3}}, 3);
  short_run.runs[1].pixels.pop_back();
  struct Case {
    const char* name;
    sw::Bitmap bitmap;
    const char* message;
  };
  const Case cases[] = {
      {"plain columns", sprite(sw::plain_bitmap(4, 4, true, 4, 3)),
       "bitmap 1 is drawn as a sprite but is not stored by columns as runs (bytes per row 4, column order)"},
      {"row runs", sprite(sw::run_bitmap(2, 3, false, {{0, 2}, {0, 2}, {1, 2}}, 3)),
       "bitmap 1 is drawn as a sprite but is not stored by columns as runs (bytes per row -1, row order)"},
      {"a run below the rows", sw::sprite_bitmap(2, 4, {{0, 4}, {2, 5}}, 3),
       "bitmap 1 is drawn as a sprite but the run of column 1 (2..5) is not within its 4 rows"},
      {"a run above the rows", sw::sprite_bitmap(2, 4, {{-1, 2}, {0, 4}}, 3),
       "bitmap 1 is drawn as a sprite but the run of column 0 (-1..2) is not within its 4 rows"},
      {"a run short of its pixels", short_run, "bitmap 1 has run 1 of 1..3 with 1 pixels"},
      {"a run missing", sw::run_bitmap(3, 4, true, {{0, 4}, {0, 4}}, 3), "bitmap 1 has 2 runs for 3 columns"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const sw::Collection col = sw::simple_collection(8, 1, {sw::sprite_bitmap(2, 4, {{0, 4}, {1, 3}}, 3), c.bitmap});
    try {
      sw::collection_block(col);
      ADD_FAILURE() << "written";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), std::string("shapes writer: ") + c.message);
    }
  }
  // The same bitmaps are written when they are not sprites and their runs match.
  EXPECT_NO_THROW(sw::collection_block(sw::simple_collection(
      8, 1, {sw::plain_bitmap(4, 4, true, 4, 3), sw::run_bitmap(2, 3, false, {{0, 2}, {0, 2}, {1, 2}}, 3)})));
}

TEST_F(ShapesTest, SyntheticFileLoadsAtEveryDepth) {
  open(sw::synthetic_shapes_file());
  for (int16_t depth : {8, 16, 32}) {
    set_depth(depth);
    for (int i = 0; i < 9; ++i) {
      EXPECT_TRUE(load(i)) << depth << " " << i;
      call(game::unload_collection, {header(i)});
    }
  }
}

// Random play met a player whose body named shapes past the end of the synthetic players'
// collection: the animation read an offset from beyond its table. Every shape of the
// players' shape table is a shape of that collection.
TEST_F(ShapesTest, SyntheticPlayersCollectionHoldsEveryShapeOfThePlayersTable) {
  open(sw::synthetic_shapes_file());
  const std::vector<uint8_t> table = player_tables::shape_bytes();
  const int16_t collection = int16_t(table[0] << 8 | table[1]);
  ASSERT_TRUE(load(collection));
  const int16_t count = guest_read16(guest_read32(collection_handle(collection)) +
                                     game::collection_definition::high_level_shape_count.offset);
  for (size_t at = 2; at < table.size(); at += 2) {
    const int16_t shape = int16_t(table[at] << 8 | table[at + 1]);
    EXPECT_LT(shape, count) << "shape " << shape << " at byte " << at << " of the players' table";
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
