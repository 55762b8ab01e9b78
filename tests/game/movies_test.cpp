// The game's movies over the Movie Toolbox, with a small Cinepak movie that ffmpeg makes
// at test time in the game's folder: names made from the templates, the texture movie
// drawing straight into a texture's pixels and giving them back, the item movie prepared
// and played, and a full-screen movie stopped by a click.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "game/shell/movies.h"
#include "presentation/input.h"
#include "presentation/movie.h"
#include "shell_fixture.h"
#include "storage/file_manager.h"
#include "storage/vfs.h"
#include "support/game_volume.h"
#include "support/guest.h"
#include "support/storage_fixtures.h"
#include "toolbox/copybits.h"
#include "toolbox/gworld.h"
#include "toolbox/dialog_fixture.h"
#include "toolbox/rect.h"

namespace VH_TEST_UNIT {

namespace fs = std::filesystem;
using shell_test::count_calls;
using shell_test::trace_names;

namespace {
// Plays real movie files through the game's movie routines and checks what they leave in guest
// memory, in the Toolbox's movie state and in the recorded calls. The file lookup is replaced by
// one that searches this folder and notes each name, so a test decides whether a movie exists by
// making it or not. Some Toolbox handlers are wrapped to catch a moment that is gone once the
// routine returns, such as a world's base address at its disposal. These plain functions share
// their findings with the tests through the variables here, which a test must set or clear before
// relying on them.
fs::path home;
std::vector<std::string> looked_up;  // the names get_file_name_spec was asked for
// get_file_name_spec(spec, name, paths) over the game's folder alone.
void find_movie_file(GuestContext& c) {
  std::string name = read_str255(c.r[4]);
  looked_up.push_back(name);
  if (!fs::exists(home / name)) {
    // -43 is the Mac OS "file not found" result.
    c.r[3] = uint32_t(-43);
    return;
  }
  // r3 carries the spec's address in and the result out, so the spec has to be written before r3
  // is set to 0.
  write_fsspec(c.r[3], HostFSSpec{kGameVRefNum, vfs_default_dir_id(), name});
  c.r[3] = 0;
}
uint32_t disposed_world_base = 0;
ToolboxHandler original_dispose_gworld = nullptr;
void note_dispose_gworld(GuestContext& c) {
  // Two reads: the handle gives the pixel map, whose first field is the base address. They come
  // before the original handler runs, because afterwards the world is gone.
  disposed_world_base = guest_read32(guest_read32(run_handler("GetGWorldPixMap", {c.r[3]})));
  original_dispose_gworld(c);
}
uint32_t playback_vis = 0;
uint32_t started_movie = 0;
ToolboxHandler original_start = nullptr;
// The player clicks as soon as the full-screen movie starts.
void start_then_click(GuestContext& c) {
  started_movie = c.r[3];
  // Read while the movie is about to start, since by the time show_movie returns the window has
  // its old region again.
  playback_vis = guest_read32(game::screen_window.get() + game::kPortVisRgn);
  original_start(c);
  // Posted only once the movie has started, so the click is waiting when the playing loop first
  // looks for one.
  post_event(EventRecord{kMouseDown, 0, 0, 10, 10, 0});
}
}  // namespace

struct MoviesTest : ShellTest {
  TempDir tmp;
  Recorded* pause = nullptr;

  void SetUp() override {
    ShellTest::SetUp();
    // InitGraf takes the address of thePort, which lies 202 bytes into the QuickDraw globals.
    run_handler("InitGraf", {qd_globals + 202});
    home = open_game_volume(tmp.path);
    movie_reset_for_tests();
    looked_up.clear();
    shell_test::clock_step = 5;
    stand_in(game::get_file_name_spec, find_movie_file);
    pause = &record(game::pause_music);
    // The three zeros are the places for the number, just before the four characters of the
    // extension.
    template_at(game::texture_movie_name_template.address, "Wall000.mov");
    template_at(game::item_movie_name_template.address, "Item000.mov");
    for (auto g : {game::item_movie, game::texture_movie}) g.set(0);
  }
  void TearDown() override {
    movie_reset_for_tests();
    file_manager_reset();
    ShellTest::TearDown();
  }
  static void template_at(uint32_t at, const std::string& text) {
    // A Pascal string: the length byte first, then the characters with no terminator.
    guest_write8(at, uint8_t(text.size()));
    for (size_t i = 0; i < text.size(); ++i) guest_write8(at + 1 + uint32_t(i), uint8_t(text[i]));
  }
  // A one-second 64 x 48 Cinepak movie with a soundtrack, in the game's folder.
  void make_movie(const std::string& name) {
    std::string out;
    int rc = run_tool({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10",
                       "-f", "lavfi", "-i", "aevalsrc=sin(440*2*PI*t):s=22050", "-t", "1", "-c:v", "cinepak", "-c:a",
                       "pcm_s16be", (home / name).string()},
                      tmp.path, &out);
    ASSERT_EQ(rc, 0) << out;
  }
  // A wall texture as a loaded collection holds it: the bitmap's head, its table of column
  // addresses at +26, then its pixels, column after column.
  uint32_t texture(int16_t width, int16_t height) {
    // For 64 by 48 the column table fills bytes 26 to 281 and the pixels start at 286, so four
    // bytes lie between them; the pixels take 64 * 48 = 3072 more.
    uint32_t t = new_global(30 + 4 * uint32_t(width) + uint32_t(width * height), 4);
    guest_write16(t, uint16_t(width));
    guest_write16(t + 2, uint16_t(height));
    for (int16_t x = 0; x < width; ++x)
      guest_write32(t + 26 + 4 * uint32_t(x), pixels_of(t, width) + uint32_t(x * height));
    return t;
  }
  static uint32_t pixels_of(uint32_t texture, int16_t width) { return texture + 30 + 4 * uint32_t(width); }
  static std::vector<uint32_t> column_table(uint32_t texture, int16_t width) {
    std::vector<uint32_t> out;
    for (int16_t x = 0; x < width; ++x) out.push_back(guest_read32(texture + 26 + 4 * uint32_t(x)));
    return out;
  }
  static uint32_t pixmap_of(uint32_t world) { return guest_read32(run_handler("GetGWorldPixMap", {world})); }
  // Counts the bytes that are not 0, as a sign that a frame was drawn over them.
  static size_t lit_pixels(uint32_t at, uint32_t count) {
    size_t n = 0;
    for (uint32_t i = 0; i < count; ++i) n += guest_read8(at + i) != 0;
    return n;
  }
};

TEST_F(MoviesTest, NumbersAreWrittenIntoTheTemplatesDigits) {
  uint32_t panel = new_global(8, 2);
  qd_write_rect(panel, {0, 0, 60, 80});
  // None of these files exists, so each call gets as far as the lookup and leaves no movie. 7 must
  // come out as 007, and the final 0 must overwrite the digits of 123.
  for (int16_t n : {7, 123, 0}) call(game::show_item_movie, {panel, uint32_t(n)});
  EXPECT_EQ(looked_up, (std::vector<std::string>{"Item007.mov", "Item123.mov", "Item000.mov"}));
  EXPECT_EQ(game::item_movie.get(), 0u);

  // A template without room for the digits before its last four characters names nothing.
  looked_up.clear();
  // Six characters less the last four leave two, one short of the three digits.
  template_at(game::item_movie_name_template.address, "A.mov1");
  call(game::show_item_movie, {panel, 7});
  EXPECT_TRUE(looked_up.empty());
  EXPECT_EQ(guest_read8(game::item_movie_name_template.address), 6) << "the template itself is untouched";
}

TEST_F(MoviesTest, TheTextureMoviePlaysIntoTheTextureAndGivesItsWorldBack) {
  REQUIRE_TOOLS("ffmpeg");
  make_movie("Wall007.mov");
  uint32_t tex = texture(64, 48);
  // Fetched before the replacement, as the wrapper has to pass the call on to it.
  original_dispose_gworld = handler_registry().at("DisposeGWorld");
  replace_handler("DisposeGWorld", note_dispose_gworld);

  const std::vector<uint32_t> columns = column_table(tex, 64);
  call(game::setup_texture_movie, {tex, 7});
  EXPECT_EQ(looked_up, std::vector<std::string>{"Wall007.mov"});
  uint32_t movie = game::texture_movie.get();
  ASSERT_NE(movie, 0u);
  uint32_t pm = pixmap_of(game::texture_movie_gworld.get());
  EXPECT_EQ(guest_read32(pm), pixels_of(tex, 64)) << "the world draws into the texture's pixels";
  // A pixel map sets the top bit of its row bytes, so 64 is stored as 0x8040.
  EXPECT_EQ(guest_read16(pm + 4), 64 | 0x8000);
  EXPECT_GT(lit_pixels(pixels_of(tex, 64), 64 * 48), 64u * 48 / 2) << "the first frame is in the texture";
  EXPECT_EQ(column_table(tex, 64), columns) << "the texture's column addresses are left alone";
  EXPECT_TRUE(movie_state(movie)->playing);
  ASSERT_EQ(pause->calls.size(), 1u);
  // The music is paused with 1 when the movie starts and released with 0 when it stops.
  EXPECT_EQ(pause->calls[0].r[3], 1u);
  EXPECT_EQ(call(game::is_done_texture_movie), 0u);

  // A second trigger while it plays changes nothing.
  call(game::setup_texture_movie, {tex, 8});
  // The list did not grow, so the call returned before it even looked for Wall008.mov.
  EXPECT_EQ(looked_up.size(), 1u);
  EXPECT_EQ(game::texture_movie.get(), movie);

  // Read before the stop, to be compared with the base address the wrapper sees. If the world
  // still pointed into the texture at its disposal, DisposeGWorld would be working on memory the
  // world does not own.
  uint32_t own_pixels = game::texture_movie_pixels.get();
  call(game::stop_texture_movie);
  EXPECT_EQ(game::texture_movie.get(), 0u);
  EXPECT_EQ(movie_state(movie), nullptr);
  EXPECT_EQ(disposed_world_base, own_pixels) << "the world had its own pixels back when it was disposed of";
  ASSERT_EQ(pause->calls.size(), 2u);
  EXPECT_EQ(pause->calls[1].r[3], 0u);
  // The opposite of the item movie, where having none counts as done.
  EXPECT_EQ(call(game::is_done_texture_movie), 0u) << "no texture movie: not done";
  // A second stop does nothing: a further call to pause_music would make the count 3.
  call(game::stop_texture_movie);
  EXPECT_EQ(pause->calls.size(), 2u);
}

TEST_F(MoviesTest, AMissingTextureMovieLeavesNothingBehind) {
  uint32_t tex = texture(32, 32);
  for (uint32_t i = 0; i < 32 * 32; ++i) guest_write8(pixels_of(tex, 32) + i, uint8_t(i));
  // Copies head, column table and pixels in one piece, so the comparison at the end covers a
  // changed address or size as well as a changed pixel.
  std::vector<uint8_t> before(guest_ptr(tex), guest_ptr(pixels_of(tex, 32)) + 32 * 32);
  // What one world of the texture's size costs the heap once disposed of (the Toolbox
  // keeps a world's pixel map, device and colour table): the tries may cost no more.
  uint32_t world_out = new_global(4, 4), bounds = new_global(8, 2);
  qd_write_rect(bounds, {0, 0, 32, 32});
  uint32_t free_before = run_handler("FreeMem", {});
  run_handler("NewGWorld", {world_out, 8, bounds, 0, 0, 10});
  run_handler("DisposeGWorld", {guest_read32(world_out)});
  uint32_t toolbox_keeps = free_before - run_handler("FreeMem", {});
  // Measured again after the trial world, so that its cost is not counted against the three tries.
  free_before = run_handler("FreeMem", {});
  for (int i = 0; i < 3; ++i) {
    call(game::setup_texture_movie, {tex, 9});
    EXPECT_EQ(qd_gworld_info(game::texture_movie_gworld.get()), nullptr) << "the world is disposed of";
  }
  EXPECT_EQ(looked_up.size(), 3u);
  // Three tries may cost three times what the trial world did; a world left undisposed would push
  // the difference above that.
  EXPECT_EQ(free_before - run_handler("FreeMem", {}), 3 * toolbox_keeps)
      << "no world is kept for a movie that is not there";
  EXPECT_EQ(game::texture_movie.get(), 0u);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), guest_ptr(tex)));
  // The music plays on when there is no movie to show.
  EXPECT_TRUE(pause->calls.empty());
}

// A texture stored as runs holds fewer bytes than its width by its height: a movie, which
// draws whole frames from the first column's address on, would write past the runs. None
// plays into it.
TEST_F(MoviesTest, NoTextureMoviePlaysIntoATextureOfRuns) {
  REQUIRE_TOOLS("ffmpeg");
  // The file is there, so the refusal comes from the texture and not from a failed lookup.
  make_movie("Wall007.mov");
  // 64 columns of 48 rows, each a run of one texel, then as many bytes as a frame has.
  constexpr int16_t kWidth = 64, kHeight = 48;
  // Each column takes 5 bytes, four of head and one texel, so the runs fill 320 bytes where a
  // frame needs 3072. The extra frame's worth of room keeps any overrun inside this block, where
  // it can be seen.
  const uint32_t tex = new_global(30 + 4 * kWidth + 5 * kWidth + kWidth * kHeight, 4);
  guest_write16(tex, uint16_t(kWidth));
  guest_write16(tex + 2, uint16_t(kHeight));
  guest_write16(tex + 4, 0xFFFF);  // bytes per row -1: runs
  guest_write16(tex + 6, 0x8000);  // stored by columns
  const uint32_t runs = pixels_of(tex, kWidth), past = runs + 5 * kWidth;
  for (int16_t x = 0; x < kWidth; ++x) {
    const uint32_t column = runs + 5 * uint32_t(x);
    guest_write32(tex + 26 + 4 * uint32_t(x), column);
    guest_write16(column + 2, 1);
    guest_write8(column + 4, 7);
  }
  // A filling whose change would betray a frame written past the runs.
  for (uint32_t i = 0; i < uint32_t(kWidth * kHeight); ++i) guest_write8(past + i, 0xEE);
  const std::vector<uint8_t> before(guest_ptr(tex), guest_ptr(past) + kWidth * kHeight);
  call(game::setup_texture_movie, {tex, 7});
  EXPECT_EQ(game::texture_movie.get(), 0u);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), guest_ptr(tex))) << "the runs and the bytes past them";
  EXPECT_TRUE(pause->calls.empty());
}

TEST_F(MoviesTest, TheItemMovieIsPreparedInThePanelThenPlayedAndStopped) {
  REQUIRE_TOOLS("ffmpeg");
  make_movie("Item003.mov");
  game::scale_rect_ratio_limit.set(1.0f);
  uint32_t panel = new_global(8, 2), expected = new_global(8, 2), doubled = new_global(8, 2);
  qd_write_rect(panel, {10, 20, 110, 220});
  qd_write_rect(doubled, {0, 0, 96, 128});
  // The expected box comes from the game's own ScaleRect, so this test checks which rectangles are
  // handed to it and not its arithmetic. Rectangles run top, left, bottom, right: the doubled
  // movie is 96 high and 128 wide.
  call(game::ScaleRect, {panel, doubled, expected});
  EXPECT_EQ(call(game::is_done_item_movie), 1u) << "no item movie: done";

  call(game::show_item_movie, {panel, 3});
  uint32_t movie = game::item_movie.get();
  ASSERT_NE(movie, 0u);
  ASSERT_NE(movie_state(movie), nullptr);
  EXPECT_FALSE(movie_state(movie)->playing) << "prepared, not started";
  EXPECT_EQ(movie_state(movie)->movie_box, qd_read_rect(expected)) << "the panel in the doubled movie's proportions";
  EXPECT_TRUE(pause->calls.empty());

  uint32_t play_at = new_global(8, 2);
  qd_write_rect(play_at, {20, 30, 116, 158});
  call(game::start_item_movie, {play_at});
  EXPECT_TRUE(movie_state(movie)->playing);
  EXPECT_EQ(movie_state(movie)->movie_box, (QdRect{20, 30, 116, 158}));
  EXPECT_EQ(call(game::is_done_item_movie), 0u);

  // Preparing another stops this one first.
  call(game::show_item_movie, {panel, 4});
  EXPECT_EQ(movie_state(movie), nullptr);
  EXPECT_EQ(game::item_movie.get(), 0u);
  ASSERT_EQ(pause->calls.size(), 2u);
  EXPECT_EQ(pause->calls[0].r[3], 1u);
  EXPECT_EQ(pause->calls[1].r[3], 0u);
}

TEST_F(MoviesTest, AClickStopsAFullScreenMovie) {
  REQUIRE_TOOLS("ffmpeg");
  make_movie("Intro.mov");
  uint32_t bounds = new_global(8, 2), title = new_global(2, 2);
  qd_write_rect(bounds, {40, 20, 440, 620});
  uint32_t window = run_handler("NewWindow", {0, bounds, title, 1, 0, 0xFFFFFFFF, 0, 0});
  guest_write32(set_toc_slot(31008, 4), window);
  // This is the region's handle, not its contents; the checks below ask whether the window holds
  // the same handle.
  uint32_t vis = guest_read32(window + game::kPortVisRgn);
  stand_in(game::get_file_spec, [](GuestContext& c) {
    // 'STR#' 145 names the movies: only the first is there.
    if (c.r[4] != 145 || c.r[6] != 138 || c.r[5] != 0) {
      c.r[3] = uint32_t(-43);
      return;
    }
    write_fsspec(c.r[3], HostFSSpec{kGameVRefNum, vfs_default_dir_id(), "Intro.mov"});
    c.r[3] = 0;
  });
  trace_routine(game::paint_window_black, "paint_window_black");
  trace_routine(game::SetSystemColors, "SetSystemColors");
  trace_routine(game::global_idle_proc, "global_idle_proc");
  original_start = handler_registry().at("StartMovie");
  replace_handler("StartMovie", start_then_click);

  EXPECT_EQ(call(game::show_movie, {1, 0}), 0u) << "no such movie";
  // The lookup fails before the window is painted or the colours are changed.
  EXPECT_TRUE(shell_test::trace.empty());

  // Both sizes run on the same window, so the second pass also depends on the first having put
  // everything back.
  for (bool double_size : {false, true}) {
    SCOPED_TRACE(double_size);
    shell_test::trace.clear();
    started_movie = 0;
    EXPECT_EQ(call(game::show_movie, {0, double_size}), 1u);
    ASSERT_NE(started_movie, 0u);
    EXPECT_EQ(movie_state(started_movie), nullptr) << "disposed of";
    EXPECT_EQ(count_calls("global_idle_proc"), 1u) << "stopped on the first pass";
    auto names = trace_names();
    // The idle calls are counted on their own above; without them the order left is black, system
    // colours, black again.
    names.erase(std::remove(names.begin(), names.end(), "global_idle_proc"), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"paint_window_black", "SetSystemColors", "paint_window_black"}));
    EXPECT_EQ(guest_read32(window + game::kPortVisRgn), vis) << "the window's own visible region is back";
    // At normal size the movie plays under the window's own region, so the two handles are equal
    // then.
    EXPECT_EQ(playback_vis != vis, double_size) << "a region of its own while a double-size movie plays";
  }
}

namespace {
uint32_t movie_ctab = 0;
void give_movie_ctab(GuestContext& c) {
  // The handle goes out through the second argument and r3 returns 0 for no error.
  guest_write32(c.r[4], movie_ctab);
  c.r[3] = 0;
}
}  // namespace

TEST_F(MoviesTest, MovieColoursAt8BitsPutTheDarkestColourLast) {
  // A colour table is an 8-byte head and 8 bytes an entry, a value and then red, green and blue: 8
  // + 256 * 8 = 2056 bytes.
  movie_ctab = run_handler("NewHandle", {8 + 256 * 8});
  uint32_t table = guest_read32(movie_ctab);
  // The table's size field holds the number of entries less one.
  guest_write16(table + 6, 255);
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t spec = table + 8 + 8 * i;
    guest_write16(spec, uint16_t(i));
    // Greys from 30000 up, all lighter than the 300, 0, 0 given to entries 7 and 9 below.
    for (uint32_t k = 2; k < 8; k += 2) guest_write16(spec + k, uint16_t(30000 + i));
  }
  // Entries 7 and 9 are equally dark: the first wins. Entry 255 is white.
  for (uint32_t i : {7u, 9u}) {
    guest_write16(table + 8 + 8 * i + 2, 300);
    guest_write16(table + 8 + 8 * i + 4, 0);
    guest_write16(table + 8 + 8 * i + 6, 0);
  }
  // White in the last place makes the swap visible from both ends: entry 7 should receive it.
  for (uint32_t k = 2; k < 8; k += 2) guest_write16(table + 8 + 8 * 255 + k, 0xFFFF);
  replace_handler("GetMovieColorTable", give_movie_ctab);
  std::vector<uint16_t> seen;  // entries 7 and 255 as the colour table is built
  // Sampling the entries inside this call shows that the swap is already made when the table is
  // built, which a look after SetMovieColors could not tell.
  stand_in(game::build_color_table, [&](GuestContext& c) {
    EXPECT_EQ(c.r[4], movie_ctab);
    uint32_t t = guest_read32(c.r[4]);
    for (uint32_t i : {7u, 255u})
      for (uint32_t k = 0; k < 8; k += 2) seen.push_back(guest_read16(t + 8 + 8 * i + k));
  });
  Recorded& assert_table = record(game::assert_world_color_table);

  game::interface_bit_depth.set(16);
  call(game::SetMovieColors, {0x1234});
  EXPECT_TRUE(seen.empty()) << "only at 8 bits";

  game::interface_bit_depth.set(8);
  call(game::SetMovieColors, {0x1234});
  // Each group of four is value, red, green, blue. Entry 7 now holds white and entry 255 holds
  // 300, 0, 0, while the values 7 and 255 stay in place. Had the later of the equals won, entry 7
  // would still read 300, 0, 0.
  EXPECT_EQ(seen, (std::vector<uint16_t>{7, 0xFFFF, 0xFFFF, 0xFFFF, 255, 300, 0, 0})) << "colours swapped, values kept";
  // One call in all, so the 16-bit run did not reach this routine either.
  ASSERT_EQ(assert_table.calls.size(), 1u);
  EXPECT_EQ(assert_table.calls[0].r[4], 0u);
}

}  // namespace VH_TEST_UNIT
