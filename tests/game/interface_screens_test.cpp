// The interface screens: picture sequences from the sequence table, the next screen and
// what follows the last, a click ending a picture at the next idle, chapter screens from a
// scenario fork under the test clock, the interface fade and the fade to black, the system
// colours, and the loading alert shown for real and read from its text items.
#include <cstring>
#include <filesystem>
#include <set>

#include "game/shell/images.h"
#include "presentation/display.h"
#include "presentation/input.h"
#include "shell_fixture.h"
#include "support/dialog_resources.h"
#include "support/guest.h"
#include "support/images_file_writer.h"
#include "toolbox/dialog.h"
#include "toolbox/dialog_fixture.h"
#include "toolbox/item_list.h"

namespace VH_TEST_UNIT {

using namespace shell_test;
using game::game_state_data;
namespace iw = images_writer;

namespace {

constexpr uint32_t kNextScreen = 0x0100D35C;

// Shared base of the screen tests. Each test starts at 8 bits with no picture colour table, no
// running fade and -1 as the scenario file, meaning none is open. A test changes just what it
// needs, and the helpers read the game state record afterwards.
struct ScreensTest : ShellTest {
  void SetUp() override {
    ShellTest::SetUp();
    game::interface_bit_depth.set(8);
    game::picture_clut.set(0);
    game::interface_fade_active.set(0);
    game::scenario_file_refnum.set(-1);
  }
  // Entry `state` of the sequence table.
  void set_sequence(int16_t state, int16_t first, int16_t count, int32_t ticks) {
    // An entry is eight bytes: the first picture, the number of pictures and the ticks each is
    // shown. Entry 5, the credits, therefore starts 40 bytes into the table. The ticks turn up
    // again as the phase when a picture starts.
    const uint32_t e = toc_address(26308) + 8 * uint32_t(state);
    guest_write16(e, uint16_t(first));
    guest_write16(e + 2, uint16_t(count));
    guest_write32(e + 4, uint32_t(ticks));
  }
  Ref<game_state_data> gs() const { return state_record(); }
  int16_t current_screen() const { return gs().get(game_state_data::current_screen); }
  void trace_routines(std::initializer_list<std::pair<HostRoutine, const char*>> routines) {
    for (auto [routine, name] : routines) trace_routine(routine, name);
  }
  // A table of the game's form from NewPtr.
  static uint32_t new_table() {
    // The size is a 2-byte count and 256 colours of 6 bytes, 2 + 1536 = 1538. The block comes from
    // the NewPtr handler because the game disposes of such tables itself, as the fade to black
    // does with the picture's.
    GuestContext c{};
    c.r[3] = 1538;
    handler_registry().at("NewPtr")(c);
    return c.r[3];
  }
};

uint32_t g_clut = 0;                 // what calculate_picture_clut answers
std::set<int32_t> g_pictures;        // the pictures the images file has

}  // namespace

TEST_F(ScreensTest, APictureFadesInWithItsOwnColoursOrIsSkipped) {
  const uint32_t picture = run_handler("NewHandle", {16});
  stand_in(game::get_picture_resource_from_images, [picture](GuestContext& c) {
    // The call is noted before r3 is overwritten with the answer, otherwise the picture number
    // asked for would be lost.
    note("get_picture_resource_from_images", c);
    c.r[3] = g_pictures.count(int16_t(c.r[3])) ? picture : 0;
  });
  stand_in(game::calculate_picture_clut, [](GuestContext& c) {
    note("calculate_picture_clut", c);
    c.r[3] = g_clut;
  });
  trace_routines({{game::stop_interface_fade, "stop_interface_fade"},
                  {game::interface_fade_out, "interface_fade_out"},
                  {game::assert_world_color_table, "assert_world_color_table"},
                  {game::full_fade, "full_fade"},
                  {game::draw_full_screen_pict_resource_from_images, "draw"},
                  {game::start_interface_fade, "start_interface_fade"},
                  {game::next_game_screen, "next_game_screen"}});
  const uint32_t table = new_global(1538, 4);
  struct Case {
    int16_t depth;
    bool picture, clut;
    std::vector<std::string> calls;
  };
  // The picture is looked up before anything fades, so a missing one leads straight to the next
  // screen. A missing colour table is found only after the fade out. The table is asserted at 8
  // bits and skipped at 32.
  const Case cases[] = {
      {8, true, true,
       {"get_picture_resource_from_images", "stop_interface_fade", "interface_fade_out", "calculate_picture_clut",
        "assert_world_color_table", "full_fade", "draw", "start_interface_fade"}},
      {32, true, true,
       {"get_picture_resource_from_images", "stop_interface_fade", "interface_fade_out", "calculate_picture_clut",
        "full_fade", "draw", "start_interface_fade"}},
      {8, true, false,
       {"get_picture_resource_from_images", "stop_interface_fade", "interface_fade_out", "calculate_picture_clut",
        "next_game_screen"}},
      {8, false, true, {"get_picture_resource_from_images", "next_game_screen"}},
  };
  // With the third picture current, a first picture of 1000 must lead to 1002.
  gs().set(game_state_data::current_screen, 2);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "depth " << k.depth << " picture " << k.picture << " clut " << k.clut);
    trace.clear();
    game::interface_bit_depth.set(k.depth);
    g_pictures = k.picture ? std::set<int32_t>{1002} : std::set<int32_t>{};
    g_clut = k.clut ? table : 0;
    call(game::display_screen, {1000});
    ASSERT_EQ(trace_names(), k.calls);
    EXPECT_EQ(first_call("get_picture_resource_from_images").r[0], 1002u) << "first + current_screen";
    // Without a picture the later calls do not happen, so there are no arguments to look up. The
    // same holds further down when the colour table is missing.
    if (!k.picture) continue;
    EXPECT_EQ(first_call("interface_fade_out").r[0], 0u) << "the music keeps playing";
    EXPECT_EQ(first_call("calculate_picture_clut").r[0], 1002u);
    // The global receives the answer even when it is 0.
    EXPECT_EQ(game::picture_clut.get(), g_clut);
    EXPECT_EQ(game::picture_clut_depth.get(), k.depth);
    if (!k.clut) continue;
    EXPECT_EQ(first_call("full_fade").r[0], 0u);
    EXPECT_EQ(first_call("full_fade").r[1], table);
    EXPECT_EQ(first_call("draw").r[0], 1002u);
    EXPECT_EQ(first_call("start_interface_fade").r[0], 2u);
    EXPECT_EQ(first_call("start_interface_fade").r[1], table);
  }
}

TEST_F(ScreensTest, SequencesStartFromTheTable) {
  trace_routines({{game::hide_cursor, "hide_cursor"},
                  {game::paint_window_black, "paint_window_black"},
                  {game::mark_collection, "mark_collection"},
                  {game::load_collections, "load_collections"},
                  {game::display_screen, "display_screen"},
                  {game::display_main_menu, "display_main_menu"},
                  {game::interface_fade_out, "interface_fade_out"},
                  {game::stop_interface_fade, "stop_interface_fade"}});
  bool movie = false;
  stand_in(game::show_movie, [&movie](GuestContext& c) {
    note("show_movie", c);
    c.r[3] = movie ? 1 : 0;
  });
  set_ticks(5000);

  // The introduction: its pictures, the menu when it has none, nothing after a movie.
  set_sequence(0, 1000, 3, 240);
  call(game::display_introduction);
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"hide_cursor", "paint_window_black", "mark_collection",
                                                     "load_collections", "mark_collection", "show_movie",
                                                     "display_screen"}));
  // display_screen receives the first picture of the sequence, and the phase takes the entry's 240
  // ticks. The current screen starts at 0 and the start time is the clock's.
  EXPECT_EQ(first_call("display_screen").r[0], 1000u);
  EXPECT_EQ(state(), 0);
  EXPECT_EQ(phase(), 240);
  EXPECT_EQ(current_screen(), 0);
  EXPECT_EQ(gs().get(game_state_data::last_ticks), ticks());

  trace.clear();
  // A count of 0 is the sequence without pictures: the menu comes at once and display_screen is
  // not called.
  set_sequence(0, 1000, 0, 240);
  call(game::display_introduction);
  EXPECT_EQ(count_calls("display_main_menu"), 1u);
  EXPECT_EQ(count_calls("display_screen"), 0u);

  trace.clear();
  movie = true;
  set_sequence(0, 1000, 3, 240);
  call(game::display_introduction);
  EXPECT_EQ(count_calls("display_screen"), 0u) << "no picture after the movie";
  // After a movie the current screen equals the count, 3, so no picture is left, and a phase of 0
  // makes the step due immediately.
  EXPECT_EQ(current_screen(), 3);
  EXPECT_EQ(phase(), 0) << "the next idle ends the sequence";

  // The credits.
  trace.clear();
  set_sequence(5, 1100, 2, 300);
  // A controller other than 0 is set first, so that the check below shows display_credits
  // resetting it.
  gs().set(game_state_data::controller, 2);
  call(game::display_credits);
  EXPECT_EQ(state(), 5);
  EXPECT_EQ(phase(), 300);
  EXPECT_EQ(gs().get(game_state_data::controller), 0);
  EXPECT_EQ(first_call("display_screen").r[0], 1100u);

  // The quit screens without pictures end the program at once.
  trace.clear();
  set_sequence(6, 1200, 0, 300);
  call(game::display_quit_screens);
  EXPECT_EQ(state(), 9);
  // Two fades are expected, so the arguments are gathered from the whole trace; first_call would
  // show the first alone.
  std::vector<uint32_t> fades;
  for (const Call& c : trace)
    if (c.name == "interface_fade_out") fades.push_back(c.r[0]);
  EXPECT_EQ(fades, (std::vector<uint32_t>{0, 1})) << "the picture, then the music too";
  EXPECT_EQ(count_calls("display_main_menu"), 0u);
}

// The epilogue: its movie leads back to the menu; without one, the chapter screen 1599 is
// shown and waited for with the cursor hidden, and the next idle runs the epilogue state.
TEST_F(ScreensTest, TheEpilogueIsItsMovieOrItsChapterScreen) {
  trace_routines({{game::display_main_menu, "display_main_menu"},
                  {game::hide_cursor, "hide_cursor"},
                  {game::show_cursor, "show_cursor"},
                  {game::try_and_display_chapter_screen, "try_and_display_chapter_screen"}});
  static bool movie = false;
  stand_in(game::show_movie, [](GuestContext& c) {
    note("show_movie", c);
    // The answer 0x100 is nonzero as a word but zero in its low byte. A caller that tested the
    // whole register would take it for a movie that was shown.
    c.r[3] = movie ? 0x01 : 0x100;  // a Boolean is its low byte
  });
  set_ticks(7000);
  set_state(1);
  // The phase and current screen start away from 0, so the zeros expected after the chapter screen
  // prove a reset and not a leftover.
  gs().set(game_state_data::phase, 55);
  gs().set(game_state_data::current_screen, 3);

  movie = true;
  call(game::display_epilogue);
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"show_movie", "display_main_menu"}));
  EXPECT_EQ(first_call("show_movie").r[0], 2u);
  EXPECT_EQ(first_call("show_movie").r[1] & 0xFF, 0u) << "not skippable by a click";
  EXPECT_EQ(state(), 1) << "the menu sets its own state";

  trace.clear();
  movie = false;
  call(game::display_epilogue);
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"show_movie", "hide_cursor", "try_and_display_chapter_screen",
                                                     "show_cursor"}));
  EXPECT_EQ(first_call("try_and_display_chapter_screen").r[0], 1599u);
  EXPECT_EQ(first_call("try_and_display_chapter_screen").r[1] & 0xFF, 1u) << "waits for a click";
  // The state is set to 4 with phase 0 once the chapter screen returns, so the next idle acts
  // without any waiting time.
  EXPECT_EQ(state(), 4);
  EXPECT_EQ(phase(), 0);
  EXPECT_EQ(current_screen(), 0);
  EXPECT_EQ(gs().get(game_state_data::last_ticks), ticks());
}

TEST_F(ScreensTest, TheNextScreenAndWhatFollowsTheLast) {
  trace_routines({{game::display_screen, "display_screen"},
                  {game::display_main_menu, "display_main_menu"},
                  {game::interface_fade_out, "interface_fade_out"},
                  {game::stop_interface_fade, "stop_interface_fade"}});
  Recorded& alerts = record(game::alert_user);
  set_ticks(777);
  struct Case {
    int16_t state, count;
    int16_t state_after;
    std::vector<std::string> calls;
  };
  // The current screen starts at 0 and is raised to 1 before it is compared with the count. With 3
  // pictures another follows; with 1 the sequence is over and the state decides. States 0 and 5 go
  // to the menu, 6 becomes 9, and 8, which is no sequence of pictures, ends in an alert.
  const Case cases[] = {
      {5, 3, 5, {"stop_interface_fade", "display_screen"}},  // another picture
      {5, 1, 5, {"stop_interface_fade", "interface_fade_out", "display_main_menu"}},
      {0, 1, 0, {"stop_interface_fade", "interface_fade_out", "display_main_menu"}},
      {6, 1, 9, {"stop_interface_fade", "interface_fade_out"}},
      {8, 1, 8, {"stop_interface_fade"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "state " << k.state << " with " << k.count << " pictures");
    trace.clear();
    alerts.calls.clear();
    set_sequence(k.state, 1300, k.count, 90);
    set_state(k.state);
    gs().set(game_state_data::current_screen, 0);
    gs().set(game_state_data::phase, 0);
    call(game::next_game_screen);
    EXPECT_EQ(trace_names(), k.calls);
    EXPECT_EQ(state(), k.state_after);
    // The index is advanced in every case, also when it passes the last picture.
    EXPECT_EQ(current_screen(), 1);
    if (k.count > 1) {
      EXPECT_EQ(phase(), 90);
      EXPECT_EQ(gs().get(game_state_data::last_ticks), ticks());
      // The argument is the sequence's first picture, 1300 and not 1301, because display_screen
      // adds the current screen itself.
      EXPECT_EQ(first_call("display_screen").r[0], 1300u);
    }
    if (k.state == 6) {
      // Argument 1 takes the music down as well. It is used here because the program ends after
      // these screens.
      EXPECT_EQ(first_call("interface_fade_out").r[0], 1u);
    }
    if (k.state == 8) {
      ASSERT_EQ(alerts.calls.size(), 1u);
      EXPECT_EQ(alerts.calls[0].r[3], 0u);
      EXPECT_EQ(alerts.calls[0].r[4], 128u);
      EXPECT_EQ(alerts.calls[0].r[5], 14u);
    } else {
      EXPECT_TRUE(alerts.calls.empty());
    }
  }
}

TEST_F(ScreensTest, AClickEndsThePictureAtTheNextIdle) {
  trace_routines({{game::display_screen, "display_screen"}, {game::stop_interface_fade, "stop_interface_fade"},
                  {game::update_interface_fades, "update_interface_fades"}});
  // All sixteen entries get the same address, so the result does not depend on which entry the
  // idle picks.
  for (uint32_t i = 0; i < 16; ++i) guest_write32(toc_address(26196) + 4 * i, kNextScreen);
  set_sequence(5, 1100, 3, 600);
  set_ticks(1000);
  call(game::display_credits);
  EXPECT_EQ(current_screen(), 0);
  set_ticks(1010);
  call(game::idle_game_state);
  EXPECT_EQ(current_screen(), 0) << "the picture's time has not run out";
  // Ten ticks of the clock take 5 off the phase, 600 to 595, so the phase runs at half the rate of
  // the tick count.
  EXPECT_EQ(phase(), 595);

  // A click in a sequence ends the step: the next idle shows the next picture.
  call(game::force_game_state_change);
  // The click shows nothing itself. It only sets the phase to 0 and leaves the change to the next
  // idle.
  EXPECT_EQ(phase(), 0);
  trace.clear();
  // The clock still stands at 1010, so it is the phase of 0 and not elapsed time that brings up
  // the next picture.
  call(game::idle_game_state);
  EXPECT_EQ(current_screen(), 1);
  EXPECT_EQ(count_calls("display_screen"), 1u);
  EXPECT_EQ(phase(), 600);
}

// ---- Chapter screens ------------------------------------------------------------------------

namespace {
int g_idle_calls = 0;
int g_post_at = 0;
int16_t g_channel_error = 0;
// An arbitrary value that the tests compare and do not read through.
constexpr uint32_t kChannel = 0x00ABC000;
void fake_new_channel(GuestContext& c) {
  note("SndNewChannel", c);
  // The channel is stored through the pointer in r3 only on success, so a failing call leaves the
  // caller's variable as it was. The error then replaces r3, sign-extended so that -201 stays
  // negative.
  if (g_channel_error == 0) guest_write32(c.r[3], kChannel);
  c.r[3] = uint32_t(int32_t(g_channel_error));
}
void fake_play(GuestContext& c) {
  note("SndPlay", c);
  c.r[3] = 0;
}
void fake_dispose_channel(GuestContext& c) {
  note("SndDisposeChannel", c);
  c.r[3] = 0;
}
}  // namespace

// Adds a real scenario file to the screen tests: a map is written to a temporary directory and
// opened as the scenario's resource file. Fades, drawing, scrolling and sound are traced, so the
// order of steps can be compared as a list of names.
struct ChapterTest : ScreensTest {
  TempDir tmp;
  uint32_t table = 0;
  void SetUp() override {
    ScreensTest::SetUp();
    std::string why;
    ASSERT_TRUE(iw::write_resource_file(tmp.path / "Map", iw::chapter_scenario(), &why)) << why;
    // Replaces the -1 set by the base class. Without an open scenario file the chapter screen
    // would stop after its first fade out.
    game::scenario_file_refnum.set(res_open_file(tmp.path / "Map"));
    table = new_table();
    stand_in(game::calculate_picture_clut, [this](GuestContext& c) {
      note("calculate_picture_clut", c);
      c.r[3] = table;
    });
    trace_routines({{game::interface_fade_out, "interface_fade_out"},
                    {game::free_and_unlock_memory, "free_and_unlock_memory"},
                    {game::assert_world_color_table, "assert_world_color_table"},
                    {game::full_fade, "full_fade"},
                    {game::draw_full_screen_pict_resource_from_scenario, "draw"},
                    {game::scroll_full_screen_pict_resource_from_scenario, "scroll"}});
    g_idle_calls = 0;
    g_post_at = 0;
    g_channel_error = 0;
    stand_in(game::global_idle_proc, [](GuestContext&) {
      // The counter is raised before the comparison, so its first value is 1 and a g_post_at of 0
      // posts nothing. The event posted has kind 3, a key press.
      if (++g_idle_calls == g_post_at) post_event(EventRecord{3, 0x0C61, 0, 0, 0, 0});
    });
    replace_handler("SndNewChannel", fake_new_channel);
    replace_handler("SndPlay", fake_play);
    replace_handler("SndDisposeChannel", fake_dispose_channel);
  }
};

TEST_F(ChapterTest, AChapterScreenWithoutWaitEndsAfterTwoSecondsWithItsSound) {
  trace_routine(game::wait_for_click_or_keypress, "wait_for_click_or_keypress");
  call(game::try_and_display_chapter_screen, {1500, 0});
  // The sound starts after the picture is drawn and before the second full_fade. The channel is
  // disposed of last, after the closing fade out.
  EXPECT_EQ(trace_names(),
            (std::vector<std::string>{"interface_fade_out", "free_and_unlock_memory", "calculate_picture_clut",
                                      "assert_world_color_table", "full_fade", "draw", "SndNewChannel", "SndPlay",
                                      "full_fade", "scroll", "wait_for_click_or_keypress", "interface_fade_out",
                                      "SndDisposeChannel"}));
  EXPECT_EQ(first_call("interface_fade_out").r[0], 1u) << "the music fades out first";
  EXPECT_EQ(trace.back().r[0], kChannel);
  EXPECT_EQ(first_call("SndPlay").r[0], kChannel);
  EXPECT_EQ(first_call("SndPlay").r[2], 1u) << "played asynchronously";
  // 120 ticks are two seconds at 60 ticks a second, the limit used when the second argument is 0.
  EXPECT_EQ(int32_t(first_call("wait_for_click_or_keypress").r[0]), 120);
  EXPECT_EQ(first_call("scroll").r[1], 0u);
  EXPECT_EQ(game::picture_clut.get(), table);
}

TEST_F(ChapterTest, TheWaitRunsOnTheClock) {
  // The real wait: 120 ticks without a click or key; without limit when waiting.
  shell_test::clock_step = 5;
  const uint64_t start = shell_test::clock_ms;
  call(game::try_and_display_chapter_screen, {1500, 0});
  // 120 ticks are 2000 ms. The clock moves in steps, so the wait may overshoot a little, and the
  // upper bound allows 200 ms for that.
  const uint64_t elapsed = shell_test::clock_ms - start;
  EXPECT_GE(elapsed, 2000u);
  EXPECT_LT(elapsed, 2200u);

  // Waiting for the player: a key after ten seconds ends it.
  g_idle_calls = 0;
  g_post_at = 2000;  // each idle moves the clock at least 5 ms
  const uint64_t again = shell_test::clock_ms;
  trace.clear();
  call(game::try_and_display_chapter_screen, {1500, 1});
  // The count stops at exactly 2000, so the idle call that posts the key is also the last one: the
  // wait sees the key before idling again.
  EXPECT_EQ(g_idle_calls, 2000);
  EXPECT_GE(shell_test::clock_ms - again, 10000u);
  EXPECT_EQ(first_call("scroll").r[1], 1u) << "the scroller waits for the player too";
}

TEST_F(ChapterTest, NoChannelNoSoundNoPictureNothing) {
  Recorded& wait = record(game::wait_for_click_or_keypress);
  // With a failing channel the picture is still shown and waited for. The sound must not be
  // played, and a channel that was not opened must not be disposed of.
  g_channel_error = -201;
  call(game::try_and_display_chapter_screen, {1500, 1});
  EXPECT_EQ(count_calls("SndNewChannel"), 1u);
  EXPECT_EQ(count_calls("SndPlay"), 0u);
  EXPECT_EQ(count_calls("SndDisposeChannel"), 0u);
  ASSERT_EQ(wait.calls.size(), 1u);
  // A limit of -1 stands for no limit, against the 120 ticks passed when the second argument is 0.
  EXPECT_EQ(int32_t(wait.calls[0].r[3]), -1) << "waiting for the player";

  // A level without its chapter picture: the fade out, nothing more.
  trace.clear();
  // The scenario file has a picture for 1500 but none for 1501. The fade out still happens, so it
  // comes before the picture is looked for.
  call(game::try_and_display_chapter_screen, {1501, 0});
  EXPECT_EQ(trace_names(), std::vector<std::string>{"interface_fade_out"});
  // No scenario file at all.
  trace.clear();
  game::scenario_file_refnum.set(-1);
  call(game::try_and_display_chapter_screen, {1500, 0});
  EXPECT_EQ(trace_names(), std::vector<std::string>{"interface_fade_out"});
}

// ---- Fades ----------------------------------------------------------------------------------

struct FadeTest : ScreensTest {
  // Base of the fade tests. The fade engine and the music are replaced by counters, so a test
  // chooses how many updates a fade takes and how long the music lasts, then compares the trace.
  // The interface fade routines themselves run.
  uint32_t fade = 0;
  int updates_left = 0, music_left = 0;
  void SetUp() override {
    ScreensTest::SetUp();
    fade = new_global(18, 4);
    set_toc_word(29516, fade);  // current_fade
    set_toc_slot(31160, 4);
    // The table used when no picture has set its own.
    guest_write32(game::interface_color_table.address(), new_table());
    stand_in(game::explicit_start_fade, [this](GuestContext& c) {
      note("explicit_start_fade", c);
      guest_write16(fade, 0x8000);
      guest_write16(fade + 2, uint16_t(c.r[3]));
    });
    stand_in(game::update_fades, [this](GuestContext& c) {
      note("update_fades", c);
      // The counter is lowered before the answer is given, so updates_left = 3 answers 1, 1, 0 and
      // the third call ends the fade.
      if (updates_left > 0) --updates_left;
      if (updates_left == 0) guest_write16(fade, 0);
      c.r[3] = updates_left > 0 ? 1 : 0;
    });
    stand_in(game::stop_fade, [this](GuestContext& c) {
      note("stop_fade", c);
      guest_write16(fade, 0);
    });
    stand_in(game::music_playing, [this](GuestContext& c) {
      note("music_playing", c);
      // Here the answer is given before the counter is lowered, so music_left = 2 answers 1, 1, 0
      // on three calls.
      c.r[3] = music_left > 0 ? 1 : 0;
      if (music_left > 0) --music_left;
    });
    trace_routines({{game::hide_cursor, "hide_cursor"},
                    {game::show_cursor, "show_cursor"},
                    {game::fade_out_music, "fade_out_music"},
                    {game::music_idle_proc, "music_idle_proc"},
                    {game::paint_window_black, "paint_window_black"},
                    {game::full_fade, "full_fade"},
                    {game::assert_world_color_table, "assert_world_color_table"}});
  }
  // Fade type 3's period.
  void set_fade_out_period(int32_t period) { guest_write32(toc_address(27428) + 3 * 26 + 18, uint32_t(period)); }
};

TEST_F(FadeTest, TheFadeToBlackRunsToItsEndWithTheMusic) {
  // The period sits 3 x 26 + 18 = 96 bytes into the fade table. The same 30 is handed to
  // fade_out_music, so sound and picture fade over the same time.
  set_fade_out_period(30);
  const uint32_t clut = new_table();
  game::picture_clut.set(clut);
  updates_left = 3;
  music_left = 2;
  call(game::interface_fade_out, {1});
  // The trace has two loops. The first updates the fade and serves the music until the third
  // update reports the end. The second goes on serving the music until it has stopped. Only then
  // is the window painted black and the final fade applied.
  EXPECT_EQ(trace_names(),
            (std::vector<std::string>{"hide_cursor", "fade_out_music", "explicit_start_fade", "update_fades",
                                      "music_idle_proc", "update_fades", "music_idle_proc", "update_fades",
                                      "music_playing", "music_idle_proc", "music_playing", "music_idle_proc",
                                      "music_playing", "paint_window_black", "full_fade"}));
  EXPECT_EQ(first_call("fade_out_music").r[0], 30u);
  EXPECT_EQ(first_call("explicit_start_fade").r[0], 3u);
  EXPECT_EQ(first_call("explicit_start_fade").r[1], clut);
  EXPECT_EQ(first_call("full_fade").r[0], 4u);
  EXPECT_EQ(first_call("full_fade").r[1], clut);
  EXPECT_EQ(game::picture_clut.get(), 0u) << "the picture's table is disposed of";

  // Without a picture: the interface's table; the music left alone.
  trace.clear();
  // One update is enough to end this fade. With argument 0 neither fade_out_music nor the wait for
  // the music appears in the trace.
  updates_left = 1;
  call(game::interface_fade_out, {0});
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"hide_cursor", "explicit_start_fade", "update_fades",
                                                     "paint_window_black", "full_fade"}));
  EXPECT_EQ(first_call("full_fade").r[1], game::interface_color_table.get());
}

TEST_F(FadeTest, AFadeThatNeverEndsIsEndedAtOnce) {
  // With a negative period the update loop must be skipped and the fade stopped directly. The
  // large updates_left would make a loop that was entered by mistake show up as a very long trace.
  set_fade_out_period(-1);
  updates_left = 1000000;
  call(game::interface_fade_out, {0});
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"hide_cursor", "explicit_start_fade", "stop_fade",
                                                     "paint_window_black", "full_fade"}));

  // No room for the working table: black at once.
  trace.clear();
  // A NewPtr that answers 0 stands for a full heap. No fade is started then, yet the screen still
  // ends up black.
  replace_handler("NewPtr", [](GuestContext& c) { c.r[3] = 0; });
  call(game::interface_fade_out, {0});
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"hide_cursor", "paint_window_black", "full_fade"}));
}

TEST_F(FadeTest, TheInterfaceFadeRunsWhileTheLoopGoesOn) {
  const uint32_t source = new_table();
  // Fills the source with varying bytes, so the comparison below cannot succeed on two blocks that
  // are merely zero.
  for (uint32_t i = 0; i < 1538; ++i) guest_write8(source + i, uint8_t(i * 7));
  const uint32_t clut = new_table();
  game::picture_clut.set(clut);
  call(game::start_interface_fade, {2, source});
  EXPECT_EQ(game::interface_fade_active.get(), 1);
  // The fade works on a copy of the colours. The source is passed as the target and the copy as
  // the table to change.
  const uint32_t working = game::interface_fade_table.get();
  ASSERT_NE(working, 0u);
  EXPECT_EQ(std::memcmp(guest_ptr(working), guest_ptr(source), 1538), 0);
  Call start = first_call("explicit_start_fade");
  EXPECT_EQ(start.r[0], 2u);
  EXPECT_EQ(start.r[1], source);
  EXPECT_EQ(start.r[2], working);
  EXPECT_EQ(call(game::interface_fade_finished), 0u);

  // The idle steps it; when it ends the picture's colours are put back (and in the menu
  // the cursor shown).
  set_state(8);
  // Two updates are needed: the first answers 1 and leaves the fade active, the second answers 0
  // and ends it.
  updates_left = 2;
  trace.clear();
  call(game::update_interface_fades);
  EXPECT_EQ(game::interface_fade_active.get(), 1);
  call(game::update_interface_fades);
  EXPECT_EQ(game::interface_fade_active.get(), 0);
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"update_fades", "update_fades", "stop_fade",
                                                     "assert_world_color_table", "show_cursor"}));
  EXPECT_EQ(first_call("assert_world_color_table").r[0], clut);
  EXPECT_EQ(call(game::interface_fade_finished), 1u);
  trace.clear();
  // Once the fade has ended an update does nothing, so the idle may call it at any time.
  call(game::update_interface_fades);
  EXPECT_TRUE(trace.empty());

  // Outside the menu and at 16 bits: the fade only stops.
  set_state(5);
  // At 8 bits the picture's table is asserted again after the stop. At 16 bits that step falls
  // away, and outside state 8 the cursor is not shown either.
  game::interface_bit_depth.set(16);
  call(game::start_interface_fade, {2, source});
  trace.clear();
  call(game::stop_interface_fade);
  EXPECT_EQ(trace_names(), std::vector<std::string>{"stop_fade"});

  // No room: no fade starts.
  trace.clear();
  replace_handler("NewPtr", [](GuestContext& c) { c.r[3] = 0; });
  call(game::start_interface_fade, {2, source});
  // The cursor is hidden before the memory is asked for, so that call appears even though no fade
  // starts.
  EXPECT_EQ(trace_names(), std::vector<std::string>{"hide_cursor"});
  EXPECT_EQ(game::interface_fade_active.get(), 0);
}

TEST_F(FadeTest, SystemColoursBeforeADialog) {
  Recorded& out = record(game::interface_fade_out);
  std::vector<uint16_t> counts;  // the colour count of each table asserted, while it lives
  stand_in(game::assert_world_color_table, [&counts](GuestContext& c) {
    note("assert_world_color_table", c);
    counts.push_back(guest_read16(c.r[3]));
    // The last entry, number 255, begins at 2 + 6 x 255 = 1532. The check reads the first
    // component of that entry.
    EXPECT_EQ(guest_read16(c.r[3] + 2 + 6 * 255), 0u) << "the last of the system's colours is black";
  });
  call(game::force_system_colors);
  ASSERT_EQ(out.calls.size(), 1u);
  EXPECT_EQ(out.calls[0].r[3], 1u) << "the music fades too";
  EXPECT_EQ(counts, std::vector<uint16_t>{256});
  // The second argument, 0, is checked as well as the table.
  EXPECT_EQ(first_call("assert_world_color_table").r[1], 0u);

  game::interface_bit_depth.set(16);
  trace.clear();
  // The total of two fade outs shows that this step runs at 16 bits too, while no colour table is
  // built or asserted.
  call(game::force_system_colors);
  EXPECT_EQ(out.calls.size(), 2u);
  EXPECT_TRUE(trace.empty()) << "only the fade out";

  game::interface_bit_depth.set(8);
  replace_handler("NewPtr", [](GuestContext& c) { c.r[3] = 0; });
  call(game::force_system_colors);
  EXPECT_TRUE(trace.empty()) << "no table: nothing written, nothing asserted";
}

// ---- The loading alert ------------------------------------------------------------------------

namespace {
// What the alert's static text items show while it is on the screen.
std::vector<std::string> g_shown;
// Makes the sampling happen once per alert. Each case clears it together with g_shown.
bool g_seen = false;
// Passed off as the display's clock, so it is called while the alert is on the screen and can look
// at the front window from inside the modal loop. The flag is raised before the window is
// examined, so a clock call made during that work returns at once.
uint64_t sampling_clock() {
  if (!g_seen) {
    g_seen = true;
    GuestContext c{};
    handler_registry().at("FrontWindow")(c);
    // Only static text items are kept, with ^0 and ^1 replaced by the alert's parameters, so the
    // list holds what the player would read. The button is left out.
    for (const DialogItem& item : ditl_items(dialog_item_list(c.r[3])))
      if (item_kind(item) == kStatTextItem) g_shown.push_back(substitute_param_text(handle_text(item.handle)));
  }
  return 0;
}
}  // namespace

struct LoadingAlertTest : ScreensTest {
  void SetUp() override {
    ScreensTest::SetUp();
    // InitGraf takes the address of thePort, which is the last field of the QuickDraw globals, so
    // the pointer lies 202 bytes into them.
    run_handler("InitGraf", {qd_globals + 202});
    set_toc_slot(31064, 256);
    // Three bytes are copied so that the terminator goes along with the "%d" the error code is
    // printed with.
    std::memcpy(guest_ptr(toc_address(28980)), "%d", 3);
    guest_write8(toc_address(28977), 0);
    std::vector<std::string> messages(30);
    // Each message carries its own index, so the text on the screen tells which entry of the list
    // was chosen.
    for (size_t i = 0; i < messages.size(); ++i) messages[i] = "message " + std::to_string(i);
    DitlBuilder items;
    items.item(kButtonItem, {70, 120, 90, 190}, "OK")
        .item(kStatTextItem, {10, 10, 30, 190}, "^0")
        .item(kStatTextItem, {35, 10, 55, 190}, "Error ^1");
    const std::vector<uint8_t> alrt = {0, 50, 0, 50, 0, 160, 0, 250, 0, 200, 0, 0};
    add_resources({resource(game::four_cc("STR#"), 128, synthetic::string_list_bytes(messages)),
                   resource(game::four_cc("ALRT"), 129, alrt), resource(game::four_cc("DITL"), 200, items.bytes)});
    display_set_clock(sampling_clock);
  }
  void TearDown() override {
    // The clock is taken out before the base class cleans up, so the display no longer calls into
    // this test's sampling function.
    display_set_clock(nullptr);
    ScreensTest::TearDown();
  }
};

TEST_F(LoadingAlertTest, TheMessageFollowsTheErrorsTypeAndCode) {
  struct Case {
    int16_t type, code;
    std::vector<std::string> shown;
  };
  // The message depends on type and code together. Type 1 has its own messages for 3, 6, 7 and 8,
  // and type 0 with -43 gives message 18. The second line shows the code with its sign.
  const Case cases[] = {
      {1, 6, {"message 27", "Error 6"}},
      {1, 7, {"message 28", "Error 7"}},
      {1, 3, {"message 17", "Error 3"}},
      {1, 8, {"message 23", "Error 8"}},  // a damaged level
      {0, -43, {"message 18", "Error -43"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "type " << k.type << " code " << k.code);
    g_seen = false;
    g_shown.clear();
    game::game_error_type.set(k.type);
    game::game_error_code.set(k.code);
    // The key must be queued before the call, because display_loading_map_error does not return
    // until the alert is closed.
    post_event(EventRecord{3, 0x240D, 0, 0, 0, 0});  // Return closes the alert
    call(game::display_loading_map_error);
    ASSERT_TRUE(g_seen) << "the alert was shown";
    EXPECT_EQ(g_shown, k.shown);
    // Type and code are both cleared once the alert has been shown, so the same error is not
    // reported again.
    EXPECT_EQ(game::game_error_type.get(), 0);
    EXPECT_EQ(game::game_error_code.get(), 0);
  }
}

}  // namespace VH_TEST_UNIT
