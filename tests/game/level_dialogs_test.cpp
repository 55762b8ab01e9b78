// The quit confirmation and the level number dialog run as the player sees them (real
// dialogs from the synthetic application's resources, keys and clicks posted), over a map
// file offering five levels; and the about level, difficulty and menu button look-ups.
#include <fstream>

#include "game/files/levels.h"
#include "game/shell/movies.h"
#include "settings_dialogs_fixture.h"
#include "storage/file_manager.h"
#include "storage/finder_metadata.h"
#include "storage/vfs.h"
#include "support/game_volume.h"
#include "support/guest.h"
#include "support/map_file_writer.h"
#include "support/shell_dialog_resources.h"
#include "support/storage_fixtures.h"
#include "toolbox/rect.h"

namespace VH_TEST_UNIT {

using namespace settings_test;
namespace fs = std::filesystem;

namespace {
// Keeps only the first ParamText argument of each call, in call order. Entry 0 is therefore the
// count shown when the dialog opens, however many calls follow.
std::vector<std::string> param_texts;
// Records the argument, then passes the call on, so the real dialog still gets its text. The
// lookup with at() needs the entry that SetUp stores.
void note_param_text(GuestContext& c) {
  param_texts.push_back(read_str255(c.r[3]));
  shell_test::originals.at("ParamText")(c);
}
int beeps = 0;
void count_beep(GuestContext&) { ++beeps; }
}  // namespace

struct LevelDialogsTest : SettingsDialogsTest {
  TempDir tmp;

  void SetUp() override {
    SettingsDialogsTest::SetUp();
    add_resources(synthetic::shell_dialog_resources());
    param_texts.clear();
    beeps = 0;
    // The original handler has to be saved before the next line replaces it. Saved afterwards, the
    // entry would be note_param_text itself, which would then call itself without end.
    shell_test::originals["ParamText"] = handler_registry().at("ParamText");
    replace_handler("ParamText", note_param_text);
    replace_handler("SysBeep", count_beep);
    // The literal "%d" occupies three bytes, so this loop copies its terminating zero as well.
    for (uint32_t i = 0; i < 3; ++i) guest_write8(toc_address(29437) + i, uint8_t("%d"[i]));
    guest_write8(toc_address(29434), 0);
  }
  void TearDown() override {
    file_manager_reset();
    SettingsDialogsTest::TearDown();
  }

  // A map file whose levels have these entry-point flags, made the current map file.
  void use_map(const std::vector<uint32_t>& flags) {
    const fs::path home = open_game_volume(tmp.path);
    set_toc_slot(30636, 32);
    std::vector<map_file::Level> levels;
    for (size_t i = 0; i < flags.size(); ++i) {
      map_file::Level l;
      l.name = "Level " + std::to_string(i);
      l.entry_flags = flags[i];
      levels.push_back(l);
    }
    std::vector<uint8_t> bytes = map_file::build(levels, 1, true);
    // The temporary stream is destroyed at the end of this statement, so the bytes are flushed and
    // the file closed before set_map_file is called.
    std::ofstream(home / "Map", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         std::streamsize(bytes.size()));
    vfs_set_finder_info(HostFSSpec{kGameVRefNum, vfs_default_dir_id(), "Map"}, 0x56484D70, game::kGameCreator, 0);
    // An FSSpec takes 70 bytes: 2 for the volume, 4 for the directory and 64 for the name.
    uint32_t spec = new_global(70, 4);
    write_fsspec(spec, HostFSSpec{kGameVRefNum, vfs_default_dir_id(), "Map"});
    stand_in(game::set_scenario_images_file, [](GuestContext&) {});
    call(game::set_map_file, {spec});
  }
  // Types the characters, then Return.
  static std::function<void()> type(const std::string& text) {
    // The text is captured by copy because the keys are posted later, when the script reaches this
    // step.
    return [text] {
      for (char c : text) key_down(uint8_t(c));
      key_down(13, 36);
    };
  }
  // Narrowing to a signed 16-bit value lets Cancel compare as -1.
  int16_t ask() { return int16_t(call(game::get_level_number_from_user)); }
};

// The answer is the typed number less one, counted among the levels offered and not among those in
// the file. Typing 5 gives 4, although the fifth level offered is number 5 in the file, since
// number 3 is left out.
TEST_F(LevelDialogsTest, TheLevelNumberIsCheckedAgainstTheLevelsOffered) {
  // Six levels, five of them offered to a game of any kind (flag 8 is not).
  use_map({1, 2, 4, 8, 3, 1});
  struct Case {
    const char* what;
    std::vector<std::string> typed;  // each followed by Return; "" for Cancel
    int16_t answer;
    // One beep is expected for each refused entry. 65537 is refused although its low 16 bits are
    // 1, so a check made after narrowing to 16 bits would fail this case.
    int beeps;
  } cases[] = {
      {"the last level offered", {"5"}, 4, 0},
      {"the first", {"1"}, 0, 0},
      {"0 and 6 beep; the field is selected again each time", {"0", "6", "5"}, 4, 2},
      {"65,537 is not level 1", {"65537", "2"}, 1, 1},
      {"Cancel whatever the field holds", {"9", ""}, -1, 1},
      {"Cancel at once", {""}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    beeps = 0;
    param_texts.clear();
    std::vector<std::function<void()>> steps;
    for (const std::string& t : c.typed)
      steps.push_back(t.empty() ? std::function<void()>([] { click_item(front_dialog(), 2); }) : type(t));
    // The steps are handed over before the dialog is opened, because ask() does not return until
    // one of them has dismissed it.
    play(steps);
    EXPECT_EQ(ask(), c.answer);
    EXPECT_EQ(beeps, c.beeps);
    EXPECT_TRUE(script_done());
    // This one is an ASSERT because the next line reads entry 0.
    ASSERT_FALSE(param_texts.empty());
    EXPECT_EQ(param_texts[0], "5") << "the dialog names the number of levels offered";
    EXPECT_EQ(front_dialog(), 0u) << "the dialog is gone";
  }
}

TEST_F(LevelDialogsTest, QuitConfirmationOpensAtItsPointAndAnswersItemOne) {
  uint32_t bounds = new_global(8, 2), title = new_global(2, 2);
  qd_write_rect(bounds, {40, 30, 440, 630});
  // The window goes in front of all others, so it is what front_dialog() should report again once
  // the confirmation has closed.
  uint32_t window = run_handler("NewWindow", {0, bounds, title, 1, 0, 0xFFFFFFFF, 0, 0});
  guest_write32(set_toc_slot(31008, 4), window);
  guest_write16(toc_address(29478), 50);      // v
  guest_write16(toc_address(29478) + 2, 70);  // h
  for (auto [item, answer] : {std::pair{1, 1u}, std::pair{2, 0u}}) {
    QdRect where{};
    // The bounds are read before the click, while the dialog still exists. The item is copied by
    // name because a structured binding cannot be captured by reference in C++17.
    play({[&, item = item] {
      where = qd_bits_view(front_dialog()).bounds;
      click_item(front_dialog(), item);
    }});
    EXPECT_EQ(call(game::quit_without_saving), answer);
    // The port's bounds hold the negated global position of its corner. The window's top 40 plus v
    // 50 gives -90, and its left 30 plus h 70 gives -100.
    EXPECT_EQ(where.top, -(40 + 50)) << "placed at the point in global coordinates";
    EXPECT_EQ(where.left, -(30 + 70));
    EXPECT_EQ(front_dialog(), window) << "the dialog is gone";
  }
}

TEST_F(LevelDialogsTest, AboutLevelDifficultyAndMenuButtons) {
  EXPECT_EQ(int16_t(call(game::GetAboutLevelNumber)), synthetic::kSyntheticAboutLevel);
  uint32_t prefs = new_global(48, 4);
  guest_write32(set_toc_slot(30840, 4), prefs);
  guest_write16(prefs + 42, 3);
  EXPECT_EQ(int16_t(call(game::get_difficulty_level)), 3);

  uint32_t rect = new_global(8, 2);
  // Buttons 0 and 6 are the two ends of the valid range; the next loop tries the numbers just
  // outside it.
  for (int16_t button : {0, 6}) {
    // Filling the rectangle with -1 first shows that the call wrote it, even where the result is
    // all zeros.
    qd_write_rect(rect, {-1, -1, -1, -1});
    call(game::GetMenuButtonRect, {uint32_t(button), rect});
    synthetic::DitlRect want = synthetic::menu_button_rect(button);
    EXPECT_EQ(qd_read_rect(rect), (QdRect{want.top, want.left, want.bottom, want.right})) << button;
  }
  for (int16_t button : {7, -1}) {
    qd_write_rect(rect, {-1, -1, -1, -1});
    call(game::GetMenuButtonRect, {uint32_t(int32_t(button)), rect});
    EXPECT_EQ(qd_read_rect(rect), (QdRect{0, 0, 0, 0})) << "past the rectangles: empty, " << button;
  }

  // This part comes last because the look-ups above need the resources that the reset takes away.
  resource_manager_reset();
  EXPECT_EQ(int16_t(call(game::GetAboutLevelNumber)), -1);
  qd_write_rect(rect, {-1, -1, -1, -1});
  call(game::GetMenuButtonRect, {0, rect});
  EXPECT_EQ(qd_read_rect(rect), (QdRect{0, 0, 0, 0})) << "no 'nrct' 129: empty";
}

}  // namespace VH_TEST_UNIT
