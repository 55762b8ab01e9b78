// The game's utility library: strings from string lists and into Str255s, the error and
// debug alerts (shown for real by the Dialog Manager), the file search in a game folder,
// text specs, rectangles, the window helpers, the screen saver and the waits.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "game/shell/utilities.h"
#include "presentation/display.h"
#include "presentation/event_manager.h"
#include "runtime/startup.h"
#include "shell_fixture.h"
#include "toolbox/copybits.h"
#include "storage/file_manager.h"
#include "storage/vfs.h"
#include "support/dialog_resources.h"
#include "support/guest.h"
#include "support/text_in_order.h"
#include "toolbox/dialog_fixture.h"
#include "toolbox/item_list.h"

namespace VH_TEST_UNIT {

using namespace shell_test;

namespace {

constexpr uint32_t kStrList = game::four_cc("STR#"), kAlrt = game::four_cc("ALRT"), kDitl = game::four_cc("DITL"),
                   kFinf = game::four_cc("finf");

// A string literal cannot be a template argument, so each import name that trace_import takes is a
// named constant array with static storage.
constexpr char k_ParamText[] = "ParamText";
constexpr char k_Alert[] = "Alert";
constexpr char k_GetIndString[] = "GetIndString";
constexpr char k_Gestalt[] = "Gestalt";

// Reads a Pascal string: the first byte is the length and the characters follow without a
// terminator. Passing the length explicitly keeps zero bytes inside the text.
std::string pstring(uint32_t at) {
  uint8_t n = guest_read8(at);
  return std::string(reinterpret_cast<const char*>(guest_ptr(at + 1)), n);
}

// The screen is read as one byte per pixel and 640 bytes per row, so v = 60, h = 60 is byte 60 *
// 640 + 60 = 38460.
uint8_t screen_pixel(int v, int h) { return guest_read8(qd_screen_base() + uint32_t(v) * 640 + uint32_t(h)); }
uint8_t pixel_of_black() { return uint8_t(qd_rgb_to_pixel(qd_bits_view(qd_default_port()), QdRgb{0, 0, 0})); }
// Bottom and right are exclusive: a box {60, 60, 80, 240} covers 20 rows of 180 columns, 3600
// pixels.
int black_pixels(const QdRect& global) {
  int n = 0;
  for (int v = global.top; v < global.bottom; ++v)
    for (int h = global.left; h < global.right; ++h) n += screen_pixel(v, h) == pixel_of_black();
  return n;
}

struct UtilitiesTest : ShellTest {
  uint32_t temporary = 0;
  void SetUp() override {
    ShellTest::SetUp();
    run_handler("InitGraf", {qd_globals + 202});
    // The slot's 256 bytes hold a whole Str255, the length byte and 255 characters. The alert test
    // reads the message back from here.
    temporary = set_toc_slot(31064, 256);
    // Three bytes, so that the terminating zero is copied with the format.
    std::memcpy(guest_ptr(toc_address(28980)), "%d", 3);  // alert_number_format
    guest_write8(toc_address(28977), 0);                   // alert_filler_string: empty
    // The literal is split because d and b are hex digits: in one piece the escape would go on
    // past \x03 and swallow them. The four bytes are the length and the three characters.
    std::memcpy(guest_ptr(toc_address(28976)), "\x03" "dbg", 4);
    // The tests count the entries from 0, so "Out of memory" is index 2 and index 3 is the first
    // one past the end.
    add_resources({resource(kStrList, 128, synthetic::string_list_bytes({"First", "Second", "Out of memory"}))});
  }
  // The exit code and the clock are set outside the fixture object, so they are put back here;
  // otherwise the clock installed by an alert test would still be in use in later tests.
  void TearDown() override {
    set_shell_exit_code(0);
    display_set_clock(nullptr);
    ShellTest::TearDown();
  }
  // Makes a Str255 in guest memory, followed at once by guard_bytes bytes of 0xAA. A routine that
  // writes past the 256 bytes changes a guard, which guards_intact then finds.
  uint32_t str255(const std::string& s, uint32_t guard_bytes = 0) {
    uint32_t a = new_global(256 + guard_bytes, 4);
    std::memset(guest_ptr(a + 256), 0xAA, guard_bytes);
    write_str255(a, s);
    return a;
  }
  // The n given here must not exceed the guard_bytes that str255 got for the same address, or
  // bytes that were never filled are compared.
  static bool guards_intact(uint32_t a, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
      if (guest_read8(a + 256 + i) != 0xAA) return false;
    return true;
  }
};

// ---- Strings ----------------------------------------------------------------------------

TEST_F(UtilitiesTest, StringsFromListsAndIntoStr255s) {
  // One buffer serves all the cases, so each starts with the text of the one before. Index -1
  // follows "Out of memory", and its empty result shows that a failed lookup clears the buffer
  // instead of leaving it alone.
  uint32_t buffer = str255("old", 16);
  struct ListCase {
    int16_t list, index;
    std::string expected;
  };
  for (const ListCase& k : {ListCase{128, 0, "First"}, ListCase{128, 2, "Out of memory"}, ListCase{128, -1, ""},
                            ListCase{128, 3, ""}, ListCase{140, 0, ""}}) {
    SCOPED_TRACE(testing::Message() << "list " << k.list << " index " << k.index);
    // A negative index is widened with its sign, so -1 arrives in the register as 0xFFFFFFFF.
    EXPECT_EQ(call(game::getpstr, {buffer, uint32_t(k.list), uint32_t(k.index)}), buffer);
    EXPECT_EQ(pstring(buffer), k.expected);
    EXPECT_EQ(call(game::getcstr, {buffer, uint32_t(k.list), uint32_t(k.index)}), buffer);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(guest_ptr(buffer))), k.expected);
  }
  EXPECT_EQ(call(game::countstr, {128}), 3u);
  EXPECT_EQ(call(game::countstr, {140}), 0u) << "a missing list";

  // psprintf: the full count, the length byte cut to 255 and nothing written past it.
  struct FormatCase {
    std::string format, argument;
    uint32_t count;
    std::string expected;
  };
  const std::string long_text(300, 'x');
  // The count is the length before cutting. "%s!" with 255 characters counts 256, and the "!" is
  // what gets lost; "[%s]" with 253 gives exactly 255, so the closing bracket still fits.
  for (const FormatCase& k : {FormatCase{"%d", "", 2, "-5"}, FormatCase{"%s", long_text, 300, std::string(255, 'x')},
                              FormatCase{"%s!", std::string(255, 'y'), 256, std::string(255, 'y')},
                              FormatCase{"[%s]", std::string(253, 'z'), 255, "[" + std::string(253, 'z') + "]"}}) {
    SCOPED_TRACE(k.format + " with " + std::to_string(k.argument.size()) + " characters");
    uint32_t out = str255("", 32);
    // An empty argument marks the "%d" case, which gets the number -5 itself; the others get the
    // address of a C string.
    uint32_t argument = k.argument.empty() ? uint32_t(-5) : put_cstring(k.argument);
    EXPECT_EQ(call(game::psprintf, {out, put_cstring(k.format), argument}), k.count);
    EXPECT_EQ(pstring(out), k.expected);
    EXPECT_TRUE(guards_intact(out, 32));
  }

  // pstrcat: up to 255 characters; pstrcpy copies the length byte and the text.
  struct CatCase {
    size_t have, add, expected;
  };
  // The sum is capped at 255: 200 + 100 keeps only 55 of the added characters, and 255 + 9 adds
  // none. 200 + 55 is the largest sum that loses nothing.
  for (const CatCase& k : {CatCase{200, 55, 255}, CatCase{200, 100, 255}, CatCase{3, 4, 7}, CatCase{255, 9, 255}}) {
    SCOPED_TRACE(testing::Message() << k.have << " + " << k.add);
    uint32_t destination = str255(std::string(k.have, 'a'), 32);
    call(game::pstrcat, {destination, str255(std::string(k.add, 'b'))});
    EXPECT_EQ(pstring(destination), std::string(k.have, 'a') + std::string(k.expected - k.have, 'b'));
    EXPECT_TRUE(guards_intact(destination, 32));
  }
  uint32_t copy = str255("previous text");
  EXPECT_EQ(call(game::pstrcpy, {copy, str255("new")}), copy);
  EXPECT_EQ(pstring(copy), "new");
  // "new" takes the bytes copy to copy + 3, so copy + 4 still holds the fourth letter of "previous
  // text".
  EXPECT_EQ(guest_read8(copy + 4), uint8_t('v')) << "only length + 1 bytes are copied";
}

// ---- Alerts -----------------------------------------------------------------------------

// While the alert's default button flashes, the presenter reads its clock: the alert is on
// the screen then, so this is where its static texts are looked at.
struct AlertView {
  // Set at the first clock reading, so later readings, when the texts may already be cleared,
  // cannot overwrite the sample. It also tells a test whether an alert came up at all.
  bool seen = false;
  std::string param[2];
  int message_pixels = 0, number_pixels = 0;
};
// The clock is a plain function without arguments, so it hands its findings to the test through
// this global.
AlertView g_view;
// The text items' rectangles moved by the alert's corner (50, 50): {10, 10, 30, 190} becomes {60,
// 60, 80, 240}, and {35, 10, 55, 190} becomes {85, 60, 105, 240}.
constexpr QdRect kMessageBox{60, 60, 80, 240}, kNumberBox{85, 60, 105, 240};  // global
uint64_t sampling_clock() {
  if (!g_view.seen) {
    g_view.seen = true;
    g_view.param[0] = param_text(0);
    g_view.param[1] = param_text(1);
    g_view.message_pixels = black_pixels(kMessageBox);
    g_view.number_pixels = black_pixels(kNumberBox);
  }
  return 0;
}

struct AlertTest : UtilitiesTest {
  void SetUp() override {
    UtilitiesTest::SetUp();
    // Both alerts at global (50, 50): OK, then the message (^0) and the number (^1).
    DitlBuilder items;
    // The order sets the item numbers: OK comes first and so is item 1, the default button that
    // Return presses. The Dialog Manager replaces ^0 and ^1 with the first two ParamText strings.
    items.item(kButtonItem, {70, 120, 90, 190}, "OK")
        .item(kStatTextItem, {10, 10, 30, 190}, "^0")
        .item(kStatTextItem, {35, 10, 55, 190}, "^1");
    const std::vector<uint8_t> alrt = {0, 50, 0, 50, 0, 160, 0, 250, 0, 200, 0, 0};
    // Both alert IDs get the same template, so a test tells them apart by the ID passed to Alert
    // and not by the picture.
    add_resources({resource(kAlrt, 128, alrt), resource(kAlrt, 129, alrt), resource(kDitl, 200, items.bytes)});
    // The view outlives a test, so it is emptied before the sampling clock goes in; a seen flag
    // left over would stop the next sample.
    g_view = AlertView{};
    display_set_clock(sampling_clock);
  }
  // The message holds the key code 0x24 in its high byte and the character 0x0D, a carriage
  // return, in its low byte. It has to be queued before the alert is called, because that call
  // does not return until the alert is dismissed.
  static void press_return() { post_event(EventRecord{kKeyDown, 0x240D, 0, 0, 0, 0}); }
};

TEST_F(AlertTest, AWarningShowsTheMessageAndTheNumberThenClearsTheTexts) {
  trace_import<k_ParamText>();
  press_return();
  // The arguments are the severity, the string list, the index in it and the error number, which
  // is shown as the second text.
  call(game::alert_user, {1, 128, 2, uint32_t(-43)});
  ASSERT_TRUE(g_view.seen) << "the alert was shown";
  EXPECT_EQ(g_view.param[0], "Out of memory");
  EXPECT_EQ(g_view.param[1], "-43");
  EXPECT_GT(g_view.message_pixels, 20) << "the message is drawn in the alert";
  EXPECT_GT(g_view.number_pixels, 5) << "the number is drawn in the alert";
  // One call puts the message and the number in, the other puts the fillers back, so no later
  // dialog shows stale texts.
  EXPECT_EQ(count_calls("ParamText"), 2u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(param_text(i), "") << "the fillers after the alert";
  EXPECT_EQ(pstring(temporary), "Out of memory") << "the message went through the shared scratch string";
}

TEST_F(AlertTest, OtherSeveritiesShowNothing) {
  trace_import<k_ParamText>();
  trace_import<k_Alert>();
  // Index 3 lies past the end of the list, so there is no message. The two ParamText calls still
  // happen, but no Alert comes between them.
  call(game::alert_user, {2, 128, 3, 0});
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"ParamText", "ParamText"}));
  EXPECT_FALSE(g_view.seen);
}

constexpr uint32_t kExitProc = GameTest::kTestCode;
void exit_proc(GuestContext& c) {
  vh_enter(c, kExitProc);
  // A death test compares the child process's stderr, so the procedure reports there; a variable
  // set in the child would be lost to the parent.
  std::fputs("exit procedure ran\n", stderr);
}

TEST_F(AlertTest, AFatalAlertEndsTheProcessWithAFailureAfterTheExitProcedures) {
  // In this style the child runs the test binary again from the start and repeats the set-up,
  // instead of going on from a fork in the middle of the test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  add_routine(kExitProc, exit_proc, "exit_proc");
  // Registration takes a vector that leads to the routine, not the routine's bare address.
  ASSERT_EQ(call(game::atexit, {new_vector(kExitProc)}), 0u);
  press_return();
  // The three texts must come in this order: the message first, then the exit procedure, and
  // ExitToShell last. An exit procedure that was skipped or ran too late fails the match.
  EXPECT_EXIT(call(game::alert_user, {0, 128, 2, uint32_t(-108)}), ::testing::ExitedWithCode(1),
              TextInOrder({"alert_user: fatal error: Out of memory (list 128, index 2, error -108)",
                           "exit procedure ran", "ExitToShell"}));
}

TEST_F(AlertTest, DebugMessagesShowOnlyWhileEnabled) {
  trace_import<k_Alert>();
  uint32_t format = put_cstring("level %d");
  EXPECT_EQ(call(game::dprintf, {format, 12}), 0u);
  EXPECT_EQ(count_calls("Alert"), 0u);

  // This byte is the switch for debug messages. While it is zero, dprintf returns 0 and shows no
  // alert.
  guest_write8(toc_address(28964), 1);
  press_return();
  // The result is the length of the formatted text: "level 12" has 8 characters.
  EXPECT_EQ(call(game::dprintf, {format, 12}), 8u);
  EXPECT_EQ(count_calls("Alert"), 1u);
  EXPECT_EQ(first_call("Alert").r[0], 129u);
  EXPECT_EQ(g_view.param[0], "level 12");
  // The second text is the debug string stored by the base fixture, where alert_user would show a
  // number.
  EXPECT_EQ(g_view.param[1], "dbg");
  EXPECT_EQ(param_text(0), "");
}

// ---- Files ------------------------------------------------------------------------------

struct FileSearchTest : UtilitiesTest {
  TempDir tmp;
  std::filesystem::path home;
  void SetUp() override {
    UtilitiesTest::SetUp();
    // Both variables are removed so that the result does not depend on the environment the tests
    // are started in.
    unsetenv("VH_USER_DIR");
    unsetenv("VH_APP_NAME");
    home = tmp.path / "game" / "Vexhold";
    std::filesystem::create_directories(home / "Data");
    // "Map File" lies beside the application and "Shapes" one folder down, which gives the search
    // one file for each way of finding it. "Sounds" is never created.
    std::ofstream(home / "Map File") << "map";
    std::ofstream(home / "Data" / "Shapes") << "shapes";
    vfs_init_at((tmp.path / "game").string());
    file_manager_reset();
    // List 129 holds the file names and 138 the folders to try. ":Nothing:" does not exist and
    // comes first, so finding "Shapes" proves that a missing folder does not end the search.
    add_resources({resource(kStrList, 129, synthetic::string_list_bytes({"Map File", "Shapes", "Sounds"})),
                   resource(kStrList, 138, synthetic::string_list_bytes({":Nothing:", ":Data:"}))});
  }
  void TearDown() override {
    file_manager_reset();
    UtilitiesTest::TearDown();
  }
};

TEST_F(FileSearchTest, FilesBesideTheApplicationOrInTheFolderList) {
  trace_import<k_GetIndString>();
  const int32_t home_id = vfs_default_dir_id();
  const int32_t data_id = vfs_dir_id_for_path(kGameVRefNum, home / "Data");
  struct Case {
    std::string name;
    int16_t index;
    int16_t result;
    int32_t parent;
    size_t string_reads;  // GetIndString calls: the name, then one per folder tried
  };
  // "Map File" is found at once, so only its name is read. "Shapes" reads its name, ":Nothing:"
  // and ":Data:", three in all. "Sounds" reads the same three and then fails with -43, file not
  // found.
  for (const Case& k : {Case{"Map File", 0, 0, home_id, 1}, Case{"Shapes", 1, 0, data_id, 3},
                        Case{"Sounds", 2, -43, 0, 3}}) {
    SCOPED_TRACE(k.name);
    trace.clear();
    // An FSSpec is 70 bytes: the volume in 2, the parent folder's ID in 4 from offset 2, and a
    // 64-byte name from offset 6.
    uint32_t spec = new_global(70, 2);
    EXPECT_EQ(int16_t(call(game::get_file_spec, {spec, 129, uint32_t(k.index), 138})), k.result);
    EXPECT_EQ(count_calls("GetIndString"), k.string_reads);
    if (k.result != 0) continue;
    EXPECT_EQ(int16_t(guest_read16(spec)), kGameVRefNum);
    EXPECT_EQ(int32_t(guest_read32(spec + 2)), k.parent);
    EXPECT_EQ(pstring(spec + 6), k.name);
  }

  // By name: each folder of the list is looked up and resolved, then the file from the
  // folder's parent.
  uint32_t spec = new_global(70, 2);
  EXPECT_EQ(call(game::get_file_name_spec, {spec, str255("Shapes"), 138}), 0u);
  EXPECT_EQ(int32_t(guest_read32(spec + 2)), data_id);
  EXPECT_EQ(pstring(spec + 6), "Shapes");
  // The spec still holds the result for "Shapes", so the parent ID checked next must have been
  // written by this call.
  EXPECT_EQ(call(game::get_file_name_spec, {spec, str255("Map File"), 138}), 0u);
  EXPECT_EQ(int32_t(guest_read32(spec + 2)), home_id);
  EXPECT_EQ(int16_t(call(game::get_file_name_spec, {spec, str255("Sounds"), 138})), -43);

  // The application's own FSSpec.
  EXPECT_EQ(call(game::get_my_fsspec, {spec}), 0u);
  // The application's file lies inside the folder of the same name, so its parent is home itself
  // and not the folder above.
  EXPECT_EQ(int32_t(guest_read32(spec + 2)), home_id);
  EXPECT_EQ(pstring(spec + 6), "Vexhold");
}

int16_t g_flush_file_result = 0;
void fake_flush_file(GuestContext& c) {
  note("PBFlushFileSync", c);
  EXPECT_EQ(int16_t(guest_read16(c.r[3] + 24)), 7) << "ioRefNum";
  // Results are 16-bit codes carried with their sign in the 32-bit register: -51 is returned as
  // 0xFFFFFFCD.
  c.r[3] = uint32_t(int32_t(g_flush_file_result));
}
void fake_flush_volume(GuestContext& c) {
  note("PBFlushVolSync", c);
  // With no name given, the volume is chosen by the reference number alone.
  EXPECT_EQ(guest_read32(c.r[3] + 18), 0u) << "ioNamePtr";
  EXPECT_EQ(int16_t(guest_read16(c.r[3] + 22)), -1) << "ioVRefNum";
  c.r[3] = uint32_t(int32_t(-35));
}

TEST_F(UtilitiesTest, FlushingAFileThenItsVolume) {
  replace_handler("PBFlushFileSync", fake_flush_file);
  replace_handler("PBFlushVolSync", fake_flush_volume);
  // The file's flush succeeds here, so the -35 can only come from the volume's flush.
  EXPECT_EQ(int16_t(call(game::FSFlush, {7, uint32_t(-1)})), -35);
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"PBFlushFileSync", "PBFlushVolSync"}));
  trace.clear();
  g_flush_file_result = -51;
  EXPECT_EQ(int16_t(call(game::FSFlush, {7, uint32_t(-1)})), -51) << "the file's failure stops it";
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"PBFlushFileSync"}));
  g_flush_file_result = 0;
}

// ---- Fonts ------------------------------------------------------------------------------

TEST_F(UtilitiesTest, TextSpecsFromFinfAndThePort) {
  add_resources({resource(kFinf, 128, {0, 2, 0, 4, 0, 1, 0, 9, 0, 22, 0, 0, 0, 12})});
  struct Case {
    int16_t id, index;
    std::vector<int16_t> expected;
  };
  // The resource has two entries, so 2 and -1 are out of range, and 'finf' 129 was not added. All
  // three failures end alike: the first two words are set to 0 and the third keeps its 77.
  for (const Case& k : {Case{128, 0, {4, 1, 9}}, Case{128, 1, {22, 0, 12}}, Case{128, 2, {0, 0, 77}},
                        Case{128, -1, {0, 0, 77}}, Case{129, 0, {0, 0, 77}}}) {
    SCOPED_TRACE(testing::Message() << "'finf' " << k.id << " entry " << k.index);
    uint32_t spec = new_global(6, 2);
    guest_write16(spec, 5);
    guest_write16(spec + 2, 5);
    guest_write16(spec + 4, 77);
    call(game::GetNewTextSpec, {spec, uint32_t(k.id), uint32_t(k.index)});
    EXPECT_EQ(int16_t(guest_read16(spec)), k.expected[0]);
    EXPECT_EQ(int16_t(guest_read16(spec + 2)), k.expected[1]);
    EXPECT_EQ(int16_t(guest_read16(spec + 4)), k.expected[2]);
  }

  // SetFont then GetFont on the current port give the same text spec back.
  uint32_t spec = new_global(6, 2), back = new_global(6, 2);
  guest_write16(spec, 22);
  guest_write16(spec + 2, 0x0005);  // bold, underline
  guest_write16(spec + 4, 18);
  call(game::SetFont, {spec});
  // The style word starts as all ones, so the comparison of all 6 bytes fails if GetFont writes
  // only one of its two bytes.
  guest_write16(back + 2, 0xFFFF);
  call(game::GetFont, {back});
  EXPECT_EQ(std::memcmp(guest_ptr(spec), guest_ptr(back), 6), 0);
}

// ---- Rectangles -------------------------------------------------------------------------

TEST_F(UtilitiesTest, PlacingAndScalingRectangles) {
  auto rect_at = [&](QdRect r) {
    uint32_t a = new_global(8, 2);
    qd_write_rect(a, r);
    return a;
  };
  struct AdjustCase {
    QdRect bounds, rect;
    int16_t mode;
    QdRect expected;
  };
  // Mode 0 centres: (480 - 101) / 2 = 189 and (640 - 201) / 2 = 219. Mode 1 centres across but
  // leaves a third of the free height above: 379 / 3 = 126. Modes 2 and -1 copy the rectangle
  // unchanged.
  for (const AdjustCase& k : {AdjustCase{{0, 0, 480, 640}, {0, 0, 101, 201}, 0, {189, 219, 290, 420}},
                              AdjustCase{{0, 0, 480, 640}, {0, 0, 101, 201}, 1, {126, 219, 227, 420}},
                              AdjustCase{{0, 0, 480, 640}, {0, 0, 101, 201}, 2, {0, 0, 101, 201}},
                              AdjustCase{{0, 0, 480, 640}, {0, 0, 101, 201}, -1, {0, 0, 101, 201}},
                              // Truncation toward zero of a negative half: (10 - 15) / 2 = -2.
                              AdjustCase{{20, 20, 30, 30}, {0, 0, 15, 15}, 0, {18, 18, 33, 33}}}) {
    SCOPED_TRACE(testing::Message() << "AdjustRect mode " << k.mode);
    // The result starts as all -1, so the modes that change nothing must still write their copy.
    uint32_t result = rect_at({-1, -1, -1, -1});
    call(game::AdjustRect, {rect_at(k.bounds), rect_at(k.rect), result, uint32_t(k.mode)});
    EXPECT_EQ(qd_read_rect(result), k.expected);
  }
  // In place: the result may be the rectangle itself.
  uint32_t same = rect_at({0, 0, 101, 201});
  // Source and result share memory here. Working out the height after the new top was stored would
  // give a wrong bottom.
  call(game::AdjustRect, {rect_at({0, 0, 480, 640}), same, same, 0});
  EXPECT_EQ(qd_read_rect(same), (QdRect{189, 219, 290, 420}));

  struct ScaleCase {
    const char* name;
    QdRect rect, bounds;
    float limit;
    QdRect expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // x is the ratio of the widths and y that of the heights, rect over bounds. The adjusted side
  // takes the proportions of the bounds and is centred in the rect. In the first case the height
  // becomes 100 * 100 / 200 = 50, which leaves 25 above and below; in the wide case the width
  // becomes 50, centred in 300 at 125 to 175.
  for (const ScaleCase& k : {
           ScaleCase{"x 0.5 below y 1: height", {0, 0, 100, 100}, {0, 0, 100, 200}, 2.0f, {25, 0, 75, 100}},
           ScaleCase{"both above the limit, y > x: height", {0, 0, 100, 100}, {0, 0, 100, 200}, 0.25f, {25, 0, 75, 100}},
           ScaleCase{"x below the limit only: height", {0, 0, 100, 100}, {0, 0, 100, 200}, 0.75f, {25, 0, 75, 100}},
           ScaleCase{"y below the limit only: width", {0, 0, 100, 100}, {0, 0, 200, 100}, 0.75f, {0, 25, 100, 75}},
           // 31 / 7 in single precision times 7 truncates to 30.
           ScaleCase{"equal ratios below the limit: unchanged", {0, 0, 31, 31}, {0, 0, 7, 7}, 5.0f, {0, 0, 31, 31}},
           ScaleCase{"equal ratios not below: width recomputed", {0, 0, 31, 31}, {0, 0, 7, 7}, 1.0f, {0, 0, 31, 30}},
           ScaleCase{"width case from a wide rect", {0, 0, 50, 300}, {0, 0, 100, 100}, 0.25f, {0, 125, 50, 175}},
           ScaleCase{"a NaN ratio (0 / 0) compares false", {0, 0, 0, 0}, {0, 0, 0, 0}, 1.0f, {0, 0, 0, 0}},
           ScaleCase{"a NaN limit: neither below, width", {0, 0, 40, 100}, {0, 0, 100, 100}, nan, {0, 30, 40, 70}},
       }) {
    SCOPED_TRACE(k.name);
    // ScaleRect reads its limit from a program global, not from an argument, so it is set before
    // each call.
    game::scale_rect_ratio_limit.set(k.limit);
    uint32_t result = rect_at({-1, -1, -1, -1});
    call(game::ScaleRect, {rect_at(k.rect), rect_at(k.bounds), result});
    EXPECT_EQ(qd_read_rect(result), k.expected);
  }
}

// ---- Windows, the screen saver and the waits --------------------------------------------

TEST_F(UtilitiesTest, WindowFramesAndUpdates) {
  uint32_t bounds = new_global(8, 2), title = new_global(2, 2);
  qd_write_rect(bounds, {100, 50, 300, 450});
  // The sixth argument, 0xFFFFFFFF, puts a new window in front of all others, so the second window
  // ends up over this one.
  uint32_t window = run_handler("NewWindow", {0, bounds, title, 1, 0, 0xFFFFFFFF, 0, 0});
  uint32_t other = run_handler("NewWindow", {0, bounds, title, 1, 0, 0xFFFFFFFF, 0, 0});
  // The global behind this slot names the game window. update_any_window passes on events for that
  // window only.
  guest_write32(set_toc_slot(31008, 4), window);
  uint32_t frame = new_global(8, 2);
  call(game::get_window_frame, {window, frame});
  // The frame is in global coordinates: it equals the bounds given to NewWindow and does not start
  // at 0, 0.
  EXPECT_EQ(qd_read_rect(frame), (QdRect{100, 50, 300, 450}));

  // The recorder takes the place of the drawing routine, so the registers of each call can be
  // looked at and nothing is drawn.
  Recorded& update = record(game::update_game_window);
  uint32_t port_before = qd_current_port();
  uint32_t event = event_at(6, window, 0);
  call(game::update_any_window, {window, event});
  ASSERT_EQ(update.calls.size(), 1u);
  EXPECT_EQ(update.calls[0].r[3], window);
  EXPECT_EQ(update.calls[0].r[4], event);
  call(game::update_any_window, {other, event_at(6, other, 0)});
  EXPECT_EQ(update.calls.size(), 1u) << "other windows are not drawn";
  // Checked after both kinds of window, so the port has to be current again whether or not
  // anything was drawn.
  EXPECT_EQ(qd_current_port(), port_before);
}

constexpr uint32_t kSaverProc = GameTest::kTestCode + 0x10;
std::vector<int16_t> g_saver_codes;
void saver_proc(GuestContext& c) {
  vh_enter(c, kSaverProc);
  g_saver_codes.push_back(int16_t(c.r[3]));
  c.r[3] = 0;
}
uint32_t g_saver_vector = 0;
// Answers as Gestalt does: the selector comes in r3 and the address for the answer in r4, and 0 in
// r3 means success. Any other selector gets -5551, the error for an unknown one, and its answer is
// not written.
void gestalt_with_saver(GuestContext& c) {
  note("Gestalt", c);
  if (c.r[3] == game::four_cc("SAVR")) guest_write32(c.r[4], 1);
  else if (c.r[3] == game::four_cc("SAVC")) guest_write32(c.r[4], g_saver_vector);
  else {
    c.r[3] = uint32_t(-5551);
    return;
  }
  c.r[3] = 0;
}

TEST_F(UtilitiesTest, TheScreenSaverIsSwitchedOffForTheRun) {
  // Without a screen saver (as the system's Gestalt answers) only the first question is asked.
  trace_import<k_Gestalt>();
  // Recording atexit keeps the exit procedure from being registered for real, so the test decides
  // when it runs.
  Recorded& registered = record(game::atexit);
  call(game::kill_screen_saver);
  EXPECT_EQ(trace_names(), (std::vector<std::string>{"Gestalt"}));
  EXPECT_TRUE(registered.calls.empty());

  // With one: its control procedure gets 3 now, and 2 from the exit procedure.
  add_routine(kSaverProc, saver_proc, "saver_proc");
  g_saver_vector = new_vector(kSaverProc);
  g_saver_codes.clear();
  replace_handler("Gestalt", gestalt_with_saver);
  call(game::kill_screen_saver);
  EXPECT_EQ(game::screen_saver_proc.get(), g_saver_vector);
  EXPECT_EQ(game::screen_saver_upp.get(), g_saver_vector);
  EXPECT_EQ(g_saver_codes, (std::vector<int16_t>{3}));
  ASSERT_EQ(registered.calls.size(), 1u);
  EXPECT_EQ(registered.calls[0].r[3], game::restore_screen_saver_vector.vector());
  // Nothing will run the recorded exit procedure, so it is called by hand. The codes then read 3
  // for the start and 2 for the end.
  call(game::restore_screen_saver);
  EXPECT_EQ(g_saver_codes, (std::vector<int16_t>{3, 2}));
}

int g_idle_calls = 0;
std::vector<EventRecord> g_post_on_idle;
// Posts the prepared events from inside the wait, because anything queued earlier is flushed when
// the wait begins. The list is emptied after the first round, so the events arrive only once.
void posting_idle(GuestContext&) {
  ++g_idle_calls;
  if (!g_post_on_idle.empty()) {
    for (const EventRecord& e : g_post_on_idle) post_event(e);
    g_post_on_idle.clear();
  }
}

TEST_F(UtilitiesTest, WaitingForAClickOrAKey) {
  stand_in(game::global_idle_proc, posting_idle);
  // The high byte of a key message is the key code and the low byte the character: 0x2461 gives
  // the result 0x24, and 0x7B1C gives 0x7B.
  const EventRecord key{kKeyDown, 0x2461, 0, 0, 0, 0}, auto_key{kAutoKey, 0x7B1C, 0, 0, 0, 0},
      click{kMouseDown, 0, 0, 10, 10, 0}, key_up{kKeyUp, 0x2461, 0, 0, 0, 0};
  struct Case {
    const char* name;
    std::vector<EventRecord> queued_before, posted_while_waiting;
    int32_t timeout;
    int32_t expected;
  };
  // In the first case the earliest event decides the result, while the click and the second key
  // only check the draining. A click and a time-out both give -1.
  for (const Case& k : std::vector<Case>{
           {"a key gives its key code", {}, {key, click, key}, -1, 0x24},
           {"auto-key", {}, {auto_key}, -1, 0x7B},
           {"a click", {}, {click}, -1, -1},
           {"earlier keys are flushed; key-ups do not count", {key}, {key_up, click}, -1, -1},
           {"time-out 0 gives -1 at once", {}, {}, 0, -1},
       }) {
    SCOPED_TRACE(k.name);
    input_reset_for_tests();
    for (const EventRecord& e : k.queued_before) post_event(e);
    g_post_on_idle = k.posted_while_waiting;
    g_idle_calls = 0;
    EXPECT_EQ(int32_t(call(game::wait_for_click_or_keypress, {uint32_t(k.timeout)})), k.expected);
    EventRecord left;
    // The mask 0x002A has bits 1, 3 and 5 set: mouse-down, key-down and auto-key. A key-up left in
    // the queue does not count.
    EXPECT_FALSE(take_event(0x002A, left, false)) << "waiting clicks and keys are drained";
    // The idle work runs once even with time-out 0, so the time is checked after it and not
    // before.
    EXPECT_EQ(g_idle_calls, 1);
  }
  // A time-out of 5 ticks, with the clock moving a tick at each reading: the idle work goes
  // on until it has passed.
  input_reset_for_tests();
  shell_test::clock_step = 17;
  uint32_t before = ticks();
  EXPECT_EQ(int32_t(call(game::wait_for_click_or_keypress, {5})), -1);
  EXPECT_GE(ticks() - before, 5u);
  EXPECT_GE(g_idle_calls, 2);
}

TEST_F(UtilitiesTest, TheVisibleDelayIsSevenTicks) {
  shell_test::clock_step = 5;  // a tick every few readings
  uint32_t before = ticks();
  call(game::hold_for_visible_delay);
  // The clock moves with each reading, those of these checks included, so one tick above the seven
  // is allowed.
  EXPECT_GE(ticks() - before, 7u);
  EXPECT_LE(ticks() - before, 8u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
