// The images manager on the real Resource Manager and QuickDraw: the images file found in
// the game folder, the scenario file following the map file, picture depth variants,
// colour tables from a picture's 'clut', pictures drawn into the screen window and read
// back as its pixels, and the scroller under the test clock.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "game/shell/images.h"
#include "presentation/input.h"
#include "screen_fixture.h"
#include "storage/file_manager.h"
#include "storage/vfs.h"
#include "support/dialog_resources.h"
#include "support/game_volume.h"
#include "support/guest.h"
#include "support/images_file_writer.h"
#include "toolbox/copybits.h"

namespace VH_TEST_UNIT {

using namespace shell_test;
namespace iw = images_writer;
namespace fs = std::filesystem;

namespace {

// A string literal can't be a template argument, so the names handed to trace_import are arrays
// with static storage.
constexpr char k_GetResource[] = "GetResource", k_Get1Resource[] = "Get1Resource", k_SetResLoad[] = "SetResLoad",
               k_CurResFile[] = "CurResFile", k_ReleaseResource[] = "ReleaseResource", k_NewGWorld[] = "NewGWorld",
               k_CopyBits[] = "CopyBits";
constexpr uint32_t kStrList = game::four_cc("STR#");

constexpr iw::Rgb kWhite{0xFFFF, 0xFFFF, 0xFFFF}, kBlack{0, 0, 0};

// Gives each test a game folder on disk, the string lists that name the images file and its
// folders, no scenario file and an 8-bit interface depth. Tests of opening go through the routines
// under test; the others use open_images and open_scenario, which write a file, open it and set
// the refnum global directly. Colour helpers turn RGB values into the window's pixel indices.
struct ImagesTest : ScreenTest {
  TempDir tmp;
  fs::path home;

  void SetUp() override {
    ScreenTest::SetUp();
    home = open_game_volume(tmp.path);
    // The images file is string 7 of 'STR#' 129, looked for beside the application and
    // then in the folders of 'STR#' 138.
    add_resources({resource(kStrList, 129, synthetic::string_list_bytes({"a", "b", "c", "d", "e", "f", "g", "Images"})),
                   resource(kStrList, 138, synthetic::string_list_bytes({":Data:"}))});
    // -1 stands for no scenario file, the same value the game leaves when opening one fails.
    game::scenario_file_refnum.set(-1);
    game::interface_bit_depth.set(8);
  }
  void TearDown() override {
    // The temporary folder is a member and outlives TearDown, so the File Manager is reset while
    // the folder is still there.
    file_manager_reset();
    ScreenTest::TearDown();
  }

  // A resource file of the game folder (the application's folder unless told otherwise).
  void put_resource_file(const std::string& name, const std::vector<ResourceEntry>& entries,
                         const fs::path& folder = {}) {
    std::string why;
    // A failed ASSERT returns only from this helper, so the calling test goes on without the file.
    ASSERT_TRUE(iw::write_resource_file((folder.empty() ? home : folder) / name, entries, &why)) << why;
  }
  // Opens it as the images (or scenario) file without the routines under test.
  int16_t open_images(const std::vector<ResourceEntry>& entries) {
    // The file opened last becomes the current resource file. Tests that call open_scenario after
    // open_images rely on the scenario being current.
    put_resource_file("Images", entries);
    int16_t ref = res_open_file(home / "Images");
    game::images_file_refnum.set(ref);
    return ref;
  }
  int16_t open_scenario(const std::vector<ResourceEntry>& entries) {
    put_resource_file("Map", entries);
    int16_t ref = res_open_file(home / "Map");
    game::scenario_file_refnum.set(ref);
    return ref;
  }
  // The file needn't exist: a spec for a missing name is how a failed opening is tested.
  uint32_t spec_for(const std::string& name) {
    uint32_t a = new_global(70, 4);
    write_fsspec(a, HostFSSpec{kGameVRefNum, vfs_default_dir_id(), name});
    return a;
  }
  // The handle the open files hold for a resource (0: none, or released).
  static uint32_t held_handle(uint32_t type, int16_t id) {
    // The first match in any open file wins, so the answer is clear only while no other open file
    // has the same type and id.
    for (const OpenResourceFile& f : res_open_files())
      for (const ResourceEntry& e : f.entries)
        if (e.type == type && e.id == id) return e.handle;
    return 0;
  }
  bool is_open(int16_t ref) const {
    for (const OpenResourceFile& f : res_open_files())
      if (f.refnum == ref) return true;
    return false;
  }

  // The screen's pixel index of a colour, through the screen window's colours.
  uint8_t index_of(iw::Rgb c) const {
    return uint8_t(qd_rgb_to_pixel(qd_bits_view(window()), QdRgb{c.red, c.green, c.blue}));
  }
  // A background index that is neither white nor black.
  uint8_t background() const {
    // Of the 254 indices tried at most two are refused, so the 0 after the loop is never reached.
    for (uint8_t i = 1; i < 255; ++i)
      if (i != index_of(kWhite) && i != index_of(kBlack)) return i;
    return 0;
  }
};

}  // namespace

TEST_F(ImagesTest, TheImagesFileIsOpenedForTheRunAndClosedAtExit) {
  // atexit is replaced by a recorder, so nothing is queued for the real exit and the test calls
  // the shutdown handler itself.
  Recorded& exits = record(game::atexit, 0);
  Recorded& alerts = record(game::alert_user);
  // In a folder of the list: found there.
  put_resource_file("Images", iw::images_file({iw::two_colour_picture(128, 64, 48, kWhite, kBlack)}), home / "Data");
  call(game::initialize_images_manager);
  EXPECT_TRUE(alerts.calls.empty());
  const int16_t images = game::images_file_refnum.get();
  ASSERT_TRUE(is_open(images));
  ASSERT_EQ(exits.calls.size(), 1u);
  // r3 carries the first argument in the PowerPC calling convention; here it has to be the vector
  // of the shutdown handler.
  EXPECT_EQ(exits.calls[0].r[3], game::shutdown_images_handler_vector.vector());

  // The scenario file follows the map file: the old one is closed, a missing one is -1.
  put_resource_file("Map A", iw::chapter_scenario());
  put_resource_file("Map B", iw::chapter_scenario());
  call(game::set_scenario_images_file, {spec_for("Map A")});
  // The number is kept because the global is overwritten by the next opening, and the old file is
  // looked up by it afterwards.
  const int16_t a = game::scenario_file_refnum.get();
  ASSERT_TRUE(is_open(a));
  call(game::set_scenario_images_file, {spec_for("Map B")});
  const int16_t b = game::scenario_file_refnum.get();
  EXPECT_TRUE(is_open(b));
  EXPECT_FALSE(is_open(a));
  // Map C was never written. The opening fails, yet Map B is closed all the same and the global
  // falls back to -1.
  call(game::set_scenario_images_file, {spec_for("Map C")});
  EXPECT_EQ(game::scenario_file_refnum.get(), -1);
  EXPECT_FALSE(is_open(b));

  // The failed opening left no scenario, so one is opened again to give the shutdown handler both
  // files to close.
  call(game::set_scenario_images_file, {spec_for("Map A")});
  const int16_t again = game::scenario_file_refnum.get();
  call(game::shutdown_images_handler);
  EXPECT_FALSE(is_open(images));
  EXPECT_FALSE(is_open(again));
}

TEST_F(ImagesTest, AnImagesFileThatCannotBeOpenedIsFatal) {
  Recorded& exits = record(game::atexit, 0);
  Recorded& alerts = record(game::alert_user);
  // The folder on the list exists but has no images file, so both places are searched before the
  // alert.
  fs::create_directories(home / "Data");
  call(game::initialize_images_manager);
  ASSERT_EQ(alerts.calls.size(), 1u);
  EXPECT_EQ(alerts.calls[0].r[3], 0u);  // fatal
  EXPECT_EQ(alerts.calls[0].r[4], 128u);
  EXPECT_EQ(alerts.calls[0].r[5], 5u);
  EXPECT_EQ(int32_t(alerts.calls[0].r[6]), -43);
  // The recorder returns where the real alert would not, and even then no shutdown handler may be
  // registered.
  EXPECT_TRUE(exits.calls.empty());

  // A fork that does not parse: its error is the alert's number.
  alerts.calls.clear();
  // The plain file is found this time; its resource fork is the .rsrc file beside it, so the
  // failure comes from reading the fork and not from the search.
  std::ofstream(home / "Images") << "";
  std::ofstream(home / "Images.rsrc") << "not a resource fork";
  call(game::initialize_images_manager);
  ASSERT_EQ(alerts.calls.size(), 1u);
  EXPECT_EQ(int32_t(alerts.calls[0].r[6]), -199);
  EXPECT_TRUE(exits.calls.empty());
}

TEST_F(ImagesTest, DepthVariantsAreProbedFromTheInterfaceDepthDown) {
  trace_import<k_GetResource>();
  trace_import<k_SetResLoad>();
  // The depths field picks the variants written to the file. In the images file a variant's id is
  // the base id, plus 1000 for 16 bits or 2000 for 32, so picture 200 exists as 200 alone, and 201
  // as 201 and 1201.
  iw::Picture only8 = iw::two_colour_picture(200, 16, 8, kWhite, kBlack);
  only8.depths = {8};
  iw::Picture with16 = iw::two_colour_picture(201, 16, 8, kWhite, kBlack);
  with16.depths = {8, 16};
  iw::Picture all = iw::two_colour_picture(202, 16, 8, kWhite, kBlack);
  const int16_t images = open_images(iw::images_file({only8, with16, all}));
  // Opened second, so the scenario is the current file when the images file is read; each call has
  // to switch over and come back.
  const int16_t other = open_scenario(iw::scenario_file({all}, {}));  // current now

  struct Case {
    int16_t depth, number;
    int16_t found;
    std::vector<uint32_t> probed;
  };
  // Probing starts at the interface depth and stops at the first id present: picture 201 at depth
  // 32 misses 2201, finds 1201 and never asks for 201. Deeper variants than the interface depth
  // aren't tried.
  const Case cases[] = {
      {32, 200, 200, {2200, 1200, 200}},
      {32, 201, 1201, {2201, 1201}},
      {32, 202, 2202, {2202}},
      {16, 202, 1202, {1202}},
      {16, 200, 200, {1200, 200}},
      {8, 202, 202, {202}},
      {32, 299, 299, {2299, 1299, 299}},  // no variant at all: the base id
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << k.depth << " picture " << k.number);
    game::interface_bit_depth.set(k.depth);
    // Cleared for each case, so the ids collected below belong to one call.
    trace.clear();
    const uint32_t picture = call(game::get_picture_resource_from_images, {uint32_t(k.number)});
    std::vector<uint32_t> probed;
    for (const Call& c : trace)
      if (c.name == "GetResource") probed.push_back(c.r[1]);
    EXPECT_EQ(probed, k.probed);
    // Each probe runs with loading off.
    for (size_t i = 0; i < trace.size(); ++i)
      if (trace[i].name == "GetResource") {
        // With loading off GetResource finds a resource without reading its data, so probing is
        // cheap. Loading has to come back on right after, or later resource calls would return
        // empty handles.
        ASSERT_GT(i, 0u);
        EXPECT_EQ(trace[i - 1].name, "SetResLoad");
        EXPECT_EQ(trace[i - 1].r[0], 0u);
        ASSERT_LT(i + 1, trace.size());
        EXPECT_EQ(trace[i + 1].name, "SetResLoad");
        EXPECT_EQ(trace[i + 1].r[0], 1u);
      }
    EXPECT_EQ(res_current_file(), other) << "the current resource file is put back";
    // The current file is checked before this exit, so it has to be put back after a fruitless
    // search as well.
    if (k.number == 299) {
      EXPECT_EQ(picture, 0u);
      continue;
    }
    ASSERT_NE(picture, 0u);
    // The variant read from the images file, with its bytes loaded.
    std::vector<uint8_t> expected;
    // The bytes are taken from the images file under the id expected to win, so another variant
    // would differ even if its handle looked fine.
    for (const OpenResourceFile& f : res_open_files())
      if (f.refnum == images)
        for (const ResourceEntry& e : f.entries)
          if (e.type == iw::kPict && e.id == k.found) expected = e.data;
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(handle_size(picture), expected.size());
    // A handle points to a master pointer, so one read gives the address of the data.
    EXPECT_EQ(std::memcmp(guest_ptr(guest_read32(picture)), expected.data(), expected.size()), 0);
    EXPECT_EQ(call(game::images_picture_exists, {uint32_t(k.number)}), 1u);
  }
  EXPECT_EQ(call(game::images_picture_exists, {299}), 0u);
}

TEST_F(ImagesTest, ScenarioReadersAnswerNothingWithoutAScenarioFile) {
  // The images file has what a scenario file would: a reader that fell back on the current
  // file would find it.
  iw::Picture chapter = iw::two_colour_picture(1500, 16, 8, kWhite, kBlack);
  // Only the base id is written, and SetUp's depth of 8 looks for just that one.
  chapter.depths = {8};
  open_images(iw::scenario_file({chapter}, {1500}));
  // Tracing both calls shows that the readers give up before asking for the current file or a
  // resource.
  trace_import<k_CurResFile>();
  trace_import<k_Get1Resource>();
  game::scenario_file_refnum.set(-1);
  EXPECT_EQ(call(game::get_picture_resource_from_scenario, {1500}), 0u);
  EXPECT_EQ(call(game::get_sound_resource_from_scenario, {1500}), 0u);
  EXPECT_EQ(call(game::scenario_picture_exists, {1500}), 0u);
  EXPECT_TRUE(trace.empty()) << "no resource file is touched";

  // With the scenario open: the picture and the sound, both kept in memory.
  const int16_t scenario = open_scenario(iw::chapter_scenario());
  // Makes the images file current. It also has a picture 1500, so the right answer below can come
  // only from switching to the scenario.
  res_use_file(game::images_file_refnum.get());
  game::interface_bit_depth.set(32);
  const uint32_t picture = call(game::get_picture_resource_from_scenario, {1500});
  ASSERT_NE(picture, 0u);
  // The images file has picture 1500 in 8 bits only, so the size tells both the file and the
  // variant. The scenario's 32-bit id is 1500 + 20000.
  EXPECT_EQ(handle_size(picture), iw::picture(iw::two_colour_picture(1500, 640, 480, {0, 0xC000, 0}, kBlack), 32).size())
      << "the 32-bit form, id 21500";
  const uint32_t sound = call(game::get_sound_resource_from_scenario, {1500});
  ASSERT_NE(sound, 0u);
  GuestContext state{};
  for (uint32_t h : {picture, sound}) {
    state.r[3] = h;
    // HGetState takes the handle in r3 and returns its state byte there; bit 0x40 is the purge
    // bit.
    handler_registry().at("HGetState")(state);
    EXPECT_EQ(state.r[3] & 0x40, 0u) << "not purgeable";
  }
  EXPECT_EQ(res_current_file(), game::images_file_refnum.get());
  EXPECT_EQ(call(game::scenario_picture_exists, {1500}), 1u);
  EXPECT_EQ(call(game::scenario_picture_exists, {1501}), 0u);
  // Makes sure that the two files have different numbers, without which the check that the current
  // file was restored would prove nothing.
  EXPECT_NE(scenario, game::images_file_refnum.get());
}

TEST_F(ImagesTest, ColourTablesOfPicturesAndOfTheSystem) {
  // The first colour fills the left of the picture and ends up last in its table; the second is
  // entry 0.
  iw::Picture p = iw::two_colour_picture(300, 16, 8, {0x1111, 0x2222, 0x3333}, {0x4444, 0x5555, 0x6666});
  open_images(iw::images_file({p}));
  struct Case {
    int16_t depth;
    int16_t count;
    screen_test::Rgb first, last;
  };
  // Only at 8 bits does the table hold the picture's own two colours. At 16 and 32 bits it is a
  // ramp from black to white, with 32 or 256 entries.
  for (const Case& k : {Case{8, 2, {0x4444, 0x5555, 0x6666}, {0x1111, 0x2222, 0x3333}},
                        Case{16, 32, {0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}},
                        Case{32, 256, {0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}}}) {
    SCOPED_TRACE(k.depth);
    game::interface_bit_depth.set(k.depth);
    const uint32_t table = call(game::calculate_picture_clut, {300});
    ASSERT_NE(table, 0u);
    // The first halfword of a table is its number of entries.
    EXPECT_EQ(int16_t(guest_read16(table)), k.count);
    EXPECT_EQ(entry(table, 0), k.first);
    EXPECT_EQ(entry(table, uint32_t(k.count - 1)), k.last);
  }
  // The loop left the depth at 32, so a missing 'clut' gives no table even where the result would
  // have been a ramp.
  EXPECT_EQ(call(game::calculate_picture_clut, {301}), 0u) << "no 'clut'";

  const uint32_t system = call(game::build_8bit_system_color_table);
  ASSERT_NE(system, 0u);
  EXPECT_EQ(guest_read16(system), 256u);
  // The system table runs from white to black, the opposite of the ramps above.
  EXPECT_EQ(entry(system, 0), (screen_test::Rgb{0xFFFF, 0xFFFF, 0xFFFF}));
  EXPECT_EQ(entry(system, 255), (screen_test::Rgb{0, 0, 0}));

  // No room for the table: no table, and nothing written through nil.
  trace_import<k_ReleaseResource>();
  // From here each NewPtr fails, as it does when memory has run out.
  replace_handler("NewPtr", [](GuestContext& c) { c.r[3] = 0; });
  // Marks the first bytes of guest memory, where a write through a nil table pointer would land.
  std::memset(guest_ptr(0), 0xA5, 16);
  game::interface_bit_depth.set(8);
  EXPECT_EQ(call(game::calculate_picture_clut, {300}), 0u);
  // Counted before the next call, so the one release belongs to the picture's table: the 'clut'
  // had been read when the allocation failed.
  EXPECT_EQ(count_calls("ReleaseResource"), 1u) << "the 'clut' is released";
  EXPECT_EQ(call(game::build_8bit_system_color_table), 0u);
  for (uint32_t a = 0; a < 16; ++a) EXPECT_EQ(guest_read8(a), 0xA5) << a;
}

TEST_F(ImagesTest, PicturesAreCentredOrPinnedToTheTopLeftOfTheWindow) {
  set_up_screen();
  struct Case {
    int16_t width, height;
    int32_t left, top;  // where the picture lands
  };
  // In a 640 x 480 window a 320 x 240 picture starts at (640 - 320) / 2 = 160 and (480 - 240) / 2
  // = 120. Where a side is larger than the window that offset would be negative, and 0 is used
  // instead, each direction on its own.
  const Case cases[] = {
      {320, 240, 160, 120},  // centred
      {640, 480, 0, 0},
      {1280, 240, 0, 120},   // wider: at the left edge, centred down
      {320, 960, 160, 0},    // taller: at the top edge, centred across
      {800, 600, 0, 0},
  };
  std::vector<iw::Picture> pictures;
  for (const Case& k : cases) {
    // Ids follow the order of the cases from 400, and the drawing loop counts up the same way.
    iw::Picture p = iw::two_colour_picture(int16_t(400 + pictures.size()), k.width, k.height, kWhite, kBlack);
    p.top = -7;  // the frame's own place does not matter
    p.left = 33;
    p.depths = {8};
    pictures.push_back(p);
  }
  open_images(iw::images_file(pictures));
  int16_t number = 400;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.width << " x " << k.height);
    const uint8_t bg = background(), white = index_of(kWhite), black = index_of(kBlack);
    fill_screen(bg);
    call(game::draw_full_screen_pict_resource_from_images, {uint32_t(number)});
    // Limits the far edges to the window, since a larger picture runs on past them.
    const int32_t right = std::min(k.left + k.width, 640), bottom = std::min(k.top + k.height, 480);
    // The picture is white left of this column and black from it on. For the 1280-wide picture it
    // is 640, so no black is visible and those checks are skipped.
    const int32_t middle = k.left + k.width / 2;
    EXPECT_EQ(pixel(k.left, k.top), white);
    // Where the picture touches the window's edge there is no pixel outside it to compare.
    if (k.left > 0) {
      EXPECT_EQ(pixel(k.left - 1, k.top), bg);
    }
    if (k.top > 0) {
      EXPECT_EQ(pixel(k.left, k.top - 1), bg);
    }
    EXPECT_EQ(pixel(std::min(middle, 640) - 1, bottom - 1), white);
    if (middle < 640) {
      EXPECT_EQ(pixel(middle, k.top), black);
    }
    if (middle < 640) {
      EXPECT_EQ(pixel(right - 1, bottom - 1), black);
    }
    if (right < 640) {
      EXPECT_EQ(pixel(right, k.top), bg);
    }
    if (bottom < 480) {
      EXPECT_EQ(pixel(k.left, bottom), bg);
    }
    ++number;
  }
}

TEST_F(ImagesTest, EveryDepthVariantShowsThePicture) {
  set_up_screen();
  iw::Picture p = iw::two_colour_picture(600, 320, 240, kWhite, kBlack);
  open_images(iw::images_file({p}));
  for (int16_t depth : {8, 16, 32}) {
    SCOPED_TRACE(depth);
    game::interface_bit_depth.set(depth);
    const uint8_t bg = background();
    // Repainted for each depth, so a variant that draws nothing can't pass on the pixels of the
    // one before.
    fill_screen(bg);
    call(game::draw_full_screen_pict_resource_from_images, {600});
    // The picture covers columns 160 to 479 and rows 120 to 359, with its colours meeting at
    // column 320.
    EXPECT_EQ(pixel(160, 120), index_of(kWhite));
    EXPECT_EQ(pixel(319, 359), index_of(kWhite));
    EXPECT_EQ(pixel(320, 120), index_of(kBlack));
    EXPECT_EQ(pixel(479, 359), index_of(kBlack));
    EXPECT_EQ(pixel(480, 359), bg);
  }
}

TEST_F(ImagesTest, DrawingKeepsToTheWindowsClipAndReleasesOnlyUnpurgeablePictures) {
  set_up_screen();
  iw::Picture p = iw::two_colour_picture(500, 640, 480, kWhite, kWhite);
  p.depths = {8};
  open_images(iw::images_file({p}));
  const uint8_t bg = background(), white = index_of(kWhite);
  fill_screen(bg);
  const uint32_t clip = guest_read32(window() + game::kPortClipRgn);
  // Kept so that the window's clip can be restored before the rest of the test draws again.
  const QdRect own = qd_read_rect(qd_deref(clip) + kRgnBBox);
  // The rectangle is top, left, bottom, right: only the top left 320 x 240 pixels may change,
  // although the white picture covers the window.
  qd_write_rect(qd_deref(clip) + kRgnBBox, {0, 0, 240, 320});
  call(game::draw_full_screen_pict_resource_from_images, {500});
  EXPECT_EQ(pixel(0, 0), white);
  EXPECT_EQ(pixel(319, 239), white);
  EXPECT_EQ(pixel(320, 0), bg);
  EXPECT_EQ(pixel(0, 240), bg);
  EXPECT_EQ(guest_read32(window() + game::kPortClipRgn), clip) << "the window's own clip region is back";
  EXPECT_EQ(held_handle(iw::kPict, 500), 0u) << "released";
  qd_write_rect(qd_deref(clip) + kRgnBBox, own);

  // A purgeable picture is left to the Memory Manager; no picture draws nothing.
  const uint32_t picture = call(game::get_picture_resource_from_images, {500});
  // Sets the purge bit and leaves the rest of the state as it was.
  run_handler("HSetState", {picture, run_handler("HGetState", {picture}) | 0x40});
  call(game::draw_picture, {picture});
  // The same handle is still held, so draw_picture didn't release it.
  EXPECT_EQ(held_handle(iw::kPict, 500), picture);
  fill_screen(bg);
  call(game::draw_picture, {0});
  EXPECT_EQ(pixel(0, 0), bg);
}

// ---- The scroller -------------------------------------------------------------------------

namespace {
int g_idle_calls = 0;
// The idle call in which an event is posted. The counter is at least 1 when compared, so 0 means
// never.
int g_post_at = 0;
uint16_t g_post_what = 0;
std::vector<int32_t> g_edges;  // per idle call: the first black column of the top row
std::vector<uint64_t> g_times;  // per idle call: the clock
}  // namespace

struct ScrollTest : ImagesTest {
  uint8_t white = 0, black = 0;
  void SetUp() override {
    ImagesTest::SetUp();
    set_up_screen();
    // White covers the first 640 columns and black the other 640. The first black column on screen
    // is therefore 640 minus the distance scrolled.
    iw::Picture wide = iw::two_colour_picture(1500, 1280, 480, kWhite, kBlack);
    wide.depths = {8};
    iw::Picture plain = iw::two_colour_picture(1501, 640, 480, kWhite, kBlack);
    plain.depths = {8};
    open_scenario(iw::scenario_file({wide, plain}, {}));
    white = index_of(kWhite);
    black = index_of(kBlack);
    g_idle_calls = 0;
    g_post_at = 0;
    g_edges.clear();
    g_times.clear();
    stand_in(game::global_idle_proc, [this](GuestContext&) {
      ++g_idle_calls;
      // 640, one past the last column, records that no black is visible yet.
      int32_t edge = 640;
      for (int32_t x = 0; x < 640; ++x)
        if (pixel(x, 0) == black) {
          edge = x;
          break;
        }
      g_edges.push_back(edge);
      g_times.push_back(shell_test::clock_ms);
      // Posted after the recording, so the stopping call still counts among the idle calls.
      if (g_idle_calls == g_post_at) post_event(EventRecord{g_post_what, 0x0C61, 0, 0, 0, 0});
    });
  }
};

TEST_F(ScrollTest, AWidePictureReachesItsEdgeAfterThirtyTwoSeconds) {
  // Drawn without scrolling, the picture is pinned to the left, so its white half fills the
  // window.
  call(game::draw_full_screen_pict_resource_from_scenario, {1500});
  EXPECT_EQ(pixel(0, 0), white);
  EXPECT_EQ(pixel(639, 0), white);
  // A key pressed before the scroll is flushed and does not stop it.
  post_event(EventRecord{3, 0x0C61, 0, 0, 0, 0});
  shell_test::clock_step = 10;
  call(game::scroll_full_screen_pict_resource_from_scenario, {1500, 0});
  // From the first step (at offset 0) to the last: 640 pixels at 20 a second.
  ASSERT_FALSE(g_times.empty());
  // Measured between idle calls, which leaves out the time spent loading the picture and preparing
  // the scroll.
  const uint64_t elapsed = g_times.back() - g_times.front();
  // 640 pixels at 20 a second take 32000 ms; the bounds allow 100 ms less and 200 ms more.
  EXPECT_GE(elapsed, 31900u);
  EXPECT_LT(elapsed, 32200u);
  EXPECT_EQ(pixel(0, 0), black) << "the right half fills the window";
  EXPECT_EQ(pixel(639, 479), black);
  ASSERT_GT(g_edges.size(), 100u);
  // Fewer than 20 columns may have passed at the first recording, which is under a second of
  // scrolling.
  EXPECT_GT(g_edges.front(), 620);
  EXPECT_EQ(g_edges.back(), 0);
  // Sorted when read backwards means that the edge never moves right from one recording to the
  // next; equal neighbours are allowed.
  EXPECT_TRUE(std::is_sorted(g_edges.rbegin(), g_edges.rend())) << "the picture only moves left";
}

TEST_F(ScrollTest, AKeyOrClickStopsTheScrollAtOnce) {
  shell_test::clock_step = 40;
  for (uint16_t what : {uint16_t(3), uint16_t(1)}) {
    SCOPED_TRACE(what);
    // The counter goes on from the previous event otherwise, and the third call would never come
    // round again.
    g_idle_calls = 0;
    g_post_at = 3;
    g_post_what = what;
    call(game::scroll_full_screen_pict_resource_from_scenario, {1500, 1});
    // The event is posted during the third idle call, and a fourth would mean that the scroller
    // took another step first.
    EXPECT_EQ(g_idle_calls, 3);
    EXPECT_EQ(queued_event_count(), 0u) << "the event that stopped it is taken";
  }
}

TEST_F(ScrollTest, APictureThatFitsIsOnlyReleased) {
  trace.clear();
  // NewGWorld and CopyBits are traced in order to be missing: had the scroller built a buffer or
  // copied pixels, their names would be in the list below.
  trace_import<k_NewGWorld>();
  trace_import<k_CopyBits>();
  trace_import<k_ReleaseResource>();
  call(game::scroll_full_screen_pict_resource_from_scenario, {1501, 0});
  // The depth probe's release, then the picture's.
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"ReleaseResource", "ReleaseResource"}));
  EXPECT_EQ(held_handle(iw::kPict, 1501), 0u);
  // Picture 1599 isn't in the scenario, so not even a depth probe has anything to release.
  trace.clear();
  call(game::scroll_full_screen_pict_resource_from_scenario, {1599, 0});
  EXPECT_TRUE(trace.empty()) << "no picture, nothing";
}

}  // namespace VH_TEST_UNIT
