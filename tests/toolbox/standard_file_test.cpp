// Standard File: Get and Put dialogs run through their own event loop, driven by the
// input script (VH_INPUT) or by host key events, filling their reply records; the type
// list and the guest filter; the root of a volume; and what the dialog draws.
#include <SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../presentation/input_fixture.h"
#include "runtime/registry.h"
#include "runtime/translated.h"
#include "storage/finder_metadata.h"
#include "toolbox/copybits.h"
#include "toolbox/standard_file.h"
#include "toolbox/standard_file_dialog.h"
#include "toolbox/text.h"
#include "toolbox/window.h"

namespace VH_TEST_UNIT {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kThePort = 0x01120000;
constexpr uint32_t kText = 0x54455854, kPict = 0x50494354, kCreator = 0x56584844;  // 'TEXT' 'PICT' 'VXHD'
constexpr uint32_t kFilterRoutine = 0x01000100;

struct FilterCall {
  std::string name;
  int16_t vrefnum;
  uint32_t type, creator;
  int32_t parent;
};
std::vector<FilterCall> g_filter_calls;

// The game's file filter: hides "Gamma"; its other answers have a zero low byte.
void filter_routine(GuestContext& ctx) {
  uint32_t pb = ctx.r[3];
  FilterCall call{read_str255(guest_read32(pb + kPbNamePtr)), int16_t(guest_read16(pb + kPbVRefNum)),
                  guest_read32(pb + kPbFdType), guest_read32(pb + kPbFdCreator), int32_t(guest_read32(pb + kPbParID))};
  g_filter_calls.push_back(call);
  ctx.r[3] = call.name == "Gamma" ? 1 : 0x100;
}
const RoutineEntry kTable[] = {{kFilterRoutine, filter_routine, "file_filter"}};

std::string at(const QdRect& bounds, int32_t v, int32_t h) {
  return std::to_string(h + bounds.left) + " " + std::to_string(v + bounds.top);
}
// A click on list row c (0..7) or in the middle of a rectangle, as script entries.
std::string click_row(const QdRect& bounds, int32_t c) { return "0 click " + at(bounds, 37 + 16 * c, 100) + ";"; }
std::string repeat(const std::string& entry, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += entry;
  return out;
}
std::string click_in(const QdRect& bounds, const QdRect& r) {
  return "0 click " + at(bounds, (r.top + r.bottom) / 2, (r.left + r.right) / 2) + ";";
}

struct StandardFile : input_test::InputTest {
  fs::path game, home;
  int32_t home_id = 0;
  GuestContext ctx{};

  void SetUp() override {
    InputTest::SetUp();
    guest_write32(kThePort, 0);
    qd_init_graf(kThePort);
    wm_reset_for_tests();
    sf_reset_for_tests();
    game = dir.path / "game";
    home = game / "Vexhold";
    fs::create_directories(home);
    vfs_init_at(game.string());
    home_id = vfs_default_dir_id();
    set_routine_table(kTable, 1);
    build_code_map();
    g_filter_calls.clear();
    ctx.r[1] = kInitialStackPointer;
  }
  void TearDown() override {
    wm_reset_for_tests();
    sf_reset_for_tests();
    InputTest::TearDown();
  }

  void file(const fs::path& folder, int32_t dir_id, const std::string& name, uint32_t type) {
    write_file(folder / name, "data");
    ASSERT_EQ(vfs_set_finder_info({kGameVRefNum, dir_id, name}, type, kCreator, 0), 0);
  }
  static void script(const std::string& text) {
    setenv("VH_INPUT", text.c_str(), 1);
    input_script_reset_for_tests();
  }
  static void push_key(int32_t scancode, int32_t sym, bool down = true) {
    SDL_Event e = input_test::key_sdl_event(scancode, sym, down);
    SDL_PushEvent(&e);
  }
  static void tap_key(int32_t scancode, int32_t sym) {
    push_key(scancode, sym, true);
    push_key(scancode, sym, false);
  }
  uint32_t handler(const char* name, std::initializer_list<uint32_t> args) {
    int reg = 3;
    for (uint32_t a : args) ctx.r[reg++] = a;
    handler_registry().at(name)(ctx);
    return ctx.r[3];
  }
  uint32_t get_file(uint32_t filter_vector, int16_t num_types, std::initializer_list<uint32_t> types) {
    uint32_t list = system_alloc(4 * uint32_t(types.size()) + 4, 4), i = 0;
    for (uint32_t t : types) guest_write32(list + 4 * i++, t);
    uint32_t reply = system_alloc(kStandardFileReplySize, 4);
    std::memset(guest_ptr(reply), 0xEE, kStandardFileReplySize);
    handler("StandardGetFile", {filter_vector, uint32_t(uint16_t(num_types)), list, reply});
    EXPECT_TRUE(wm_window_list().empty()) << "the dialog's window is closed";
    return reply;
  }
  uint32_t put_file(const std::string& default_name) {
    uint32_t prompt = system_alloc(256, 4), name = system_alloc(256, 4);
    write_str255(prompt, "Save the game as:");
    write_str255(name, default_name);
    uint32_t reply = system_alloc(kStandardFileReplySize, 4);
    std::memset(guest_ptr(reply), 0xEE, kStandardFileReplySize);
    handler("StandardPutFile", {prompt, name, reply});
    return reply;
  }
  uint32_t filter_vector() {
    uint32_t v = system_alloc(8, 4);
    guest_write32(v, kFilterRoutine);
    guest_write32(v + 4, kGameTocValue);
    return v;
  }
};

void expect_cancelled(uint32_t reply) {
  for (uint32_t i = 0; i < kStandardFileReplySize; ++i) ASSERT_EQ(guest_read8(reply + i), 0) << "byte " << i;
}

TEST_F(StandardFile, GetListsFoldersAndTheListedTypesPastTheFilterAndOpensAFileByKeys) {
  file(home, home_id, "Alpha", kText);
  file(home, home_id, "Beta", kPict);
  file(home, home_id, "Gamma", kText);
  fs::create_directory(home / "Saves");
  int32_t saves_id = vfs_dir_id_for_path(kGameVRefNum, home / "Saves");
  file(home / "Saves", saves_id, "Game 1", kText);

  // The list is Alpha, Saves: down selects the folder, Return enters it, Return opens.
  script("0 key down; 0 key return; 0 key return");
  uint32_t reply = get_file(filter_vector(), 1, {kText});
  EXPECT_EQ(guest_read8(reply + 0), 1);
  EXPECT_EQ(guest_read8(reply + 1), 0);
  EXPECT_EQ(guest_read32(reply + 2), kText);
  HostFSSpec spec = read_fsspec(reply + 6);
  EXPECT_EQ(spec.vrefnum, kGameVRefNum);
  EXPECT_EQ(spec.parent_id, saves_id);
  EXPECT_EQ(spec.name, "Game 1");
  for (uint32_t i = 76; i < kStandardFileReplySize; ++i) EXPECT_EQ(guest_read8(reply + i), 0) << "byte " << i;

  // The filter saw only files of the listed type, with the parameter block filled.
  ASSERT_GE(g_filter_calls.size(), 3u);
  EXPECT_EQ(g_filter_calls[0].name, "Alpha");
  EXPECT_EQ(g_filter_calls[0].vrefnum, kGameVRefNum);
  EXPECT_EQ(g_filter_calls[0].type, kText);
  EXPECT_EQ(g_filter_calls[0].creator, kCreator);
  EXPECT_EQ(g_filter_calls[0].parent, home_id);
  EXPECT_EQ(g_filter_calls[1].name, "Gamma");
  EXPECT_EQ(g_filter_calls[2].name, "Game 1");
  for (const FilterCall& c : g_filter_calls) EXPECT_NE(c.name, "Beta");

  // The folder is remembered for the next dialog, which sees every type without a list.
  EXPECT_EQ(sf_current_folder().dir_id, saves_id);
  script("0 key up; 0 key return");
  reply = get_file(0, 0, {});
  EXPECT_EQ(read_fsspec(reply + 6).name, "Game 1");
}

TEST_F(StandardFile, GetKeysStayInTheListAndScrollIt) {
  for (int i = 0; i < 12; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "File %02d", i);
    file(home, home_id, name, kText);
  }
  const QdRect& b = kSfGetBounds;
  struct Case {
    std::string keys;
    std::string opened;
  } cases[] = {
      {"0 key up; 0 key return", "File 00"},  // up from the first row stays there
      {"0 key down; 0 key down; 0 key up; 0 key return", "File 01"},
      // Eight downs select row 8 and scroll rows 1 to 8 into view: the top row is File 01.
      {repeat("0 key down;", 8) + click_row(b, 0) + click_row(b, 0),
       "File 01"},
      {repeat("0 key down;", 14) + "0 key return", "File 11"},  // down from the last row stays there
      // The list's bottom pixel row (local v 157) is below the eight rows drawn: a click
      // there selects nothing, and the top pixel row (v 28) belongs to row 0.
      {"0 click " + at(b, 157, 100) + "; 0 key return", "File 00"},
      {"0 key down; 0 click " + at(b, 28, 100) + "; 0 key return", "File 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    script(c.keys);
    uint32_t reply = get_file(0, 0, {});
    EXPECT_EQ(guest_read8(reply), 1);
    EXPECT_EQ(read_fsspec(reply + 6).name, c.opened);
  }
}

TEST_F(StandardFile, UpStopsAtTheRootAndCancelClearsTheReply) {
  file(home, home_id, "Alpha", kText);
  sf_set_current_folder(kGameVRefNum, kRootDirId);
  const QdRect& b = kSfGetBounds;
  // At the root Up does nothing; a double click on row 0 enters "Vexhold"; Up goes back
  // to the root and once more does nothing; Cancel ends.
  script(click_in(b, kSfUpButton) + click_row(b, 0) + click_row(b, 0) + click_in(b, kSfUpButton) +
         click_in(b, kSfUpButton) + click_in(b, kSfGetCancelButton));
  expect_cancelled(get_file(0, 0, {}));
  EXPECT_EQ(sf_current_folder().dir_id, kRootDirId);
  EXPECT_EQ(sf_current_folder().vrefnum, kGameVRefNum);

  // Escape and command-period cancel too.
  for (const char* keys : {"0 key esc", "0 hold cmd; 0 key .; 0 release cmd"}) {
    SCOPED_TRACE(keys);
    script(keys);
    expect_cancelled(get_file(0, 0, {}));
  }
  // An empty folder leaves Open disabled: Return does nothing, Escape ends.
  fs::create_directory(game / "Empty");
  sf_set_current_folder(kGameVRefNum, vfs_dir_id_for_path(kGameVRefNum, game / "Empty"));
  script("0 key return; 0 key down; 0 key return; 0 key esc");
  expect_cancelled(get_file(0, 0, {}));
}

TEST_F(StandardFile, PutEditsTheNameAndFillsTheReply) {
  file(home, home_id, "Alpha", kText);
  write_file(home / "a_b", "an existing host file");
  const QdRect& b = kSfPutBounds;
  struct Case {
    const char* label;
    std::string default_name;
    std::string script;
    std::string saved;  // "" when nothing is saved (the dialog is cancelled)
    bool replacing;
  } cases[] = {
      {"the first character replaces the whole default name", "Untitled", "0 key n; 0 key e; 0 key w; 0 key return",
       "new", false},
      {"an existing name replaces", "Alpha", "0 key return", "Alpha", true},
      {"a name the file system would store as an existing host file replaces", "", "0 key a; 0 key /; 0 key b; 0 key return",
       "a/b", true},
      {"31 characters take no more", std::string(31, 'x'), click_in(b, kSfPutNameField) + "0 key y; 0 key return",
       std::string(31, 'x'), false},
      {"a file row cannot be selected; a double click saves the typed name", "Saved game",
       click_row(b, 0) + click_row(b, 0), "Saved game", false},
      {"Save with an empty name does nothing", "", "0 key return;" + click_in(b, kSfPutSaveButton) + "0 key esc", "",
       false},
      {"Cancel", "Keep", click_in(b, kSfPutCancelButton), "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    script(c.script);
    uint32_t reply = put_file(c.default_name);
    if (c.saved.empty()) {
      expect_cancelled(reply);
      continue;
    }
    EXPECT_EQ(guest_read8(reply + 0), 1);
    EXPECT_EQ(guest_read8(reply + 1), c.replacing ? 1 : 0);
    EXPECT_EQ(guest_read32(reply + 2), c.saved == "Alpha" ? kText : 0u);
    HostFSSpec spec = read_fsspec(reply + 6);
    EXPECT_EQ(spec.vrefnum, kGameVRefNum);
    EXPECT_EQ(spec.parent_id, home_id);
    EXPECT_EQ(spec.name, c.saved);
  }
  EXPECT_FALSE(fs::exists(home / "new")) << "Standard File itself creates nothing";
}

TEST_F(StandardFile, PutTakesBackspaceAndRefusesColonsFromTheKeyboard) {
  // Backspace empties a fully selected name and Save does nothing; then ":" (shift and
  // the semicolon key) is refused while letters are taken.
  tap_key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
  tap_key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  push_key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
  tap_key(SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON);
  push_key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, false);
  tap_key(SDL_SCANCODE_Q, SDLK_q);
  tap_key(SDL_SCANCODE_Z, SDLK_z);
  tap_key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
  tap_key(SDL_SCANCODE_RETURN, SDLK_RETURN);
  uint32_t reply = put_file("Untitled");
  EXPECT_EQ(guest_read8(reply), 1);
  EXPECT_EQ(read_fsspec(reply + 6).name, "q");
}

TEST_F(StandardFile, OldStylePutAnswersAWorkingDirectory) {
  script("0 key x; 0 key return");
  uint32_t prompt = system_alloc(256, 4), name = system_alloc(256, 4), reply = system_alloc(kSFReplySize, 4);
  write_str255(prompt, "Save as:");
  write_str255(name, "Old");
  std::memset(guest_ptr(reply), 0xEE, kSFReplySize);
  handler("SFPutFile", {0x00500050, prompt, name, 0, reply});
  EXPECT_EQ(guest_read8(reply), 1);
  EXPECT_EQ(int16_t(guest_read16(reply + 6)), vfs_working_dir_refnum(kGameVRefNum, home_id));
  EXPECT_EQ(read_str255(reply + 10), "x");
  for (uint32_t i : {1u, 2u, 3u, 4u, 5u, 8u, 9u}) EXPECT_EQ(guest_read8(reply + i), 0) << i;

  script("0 key esc");
  handler("SFPutFile", {0, prompt, name, 0, reply});
  for (uint32_t i = 0; i < kSFReplySize; ++i) ASSERT_EQ(guest_read8(reply + i), 0) << i;
}

// What the dialog draws, read back from the screen.
struct StandardFileDrawing : StandardFile {
  SfDialog d;
  uint8_t black = 0, white = 0, grey = 0;
  void SetUp() override {
    StandardFile::SetUp();
    BitsView screen = qd_bits_view(qd_default_port());
    black = uint8_t(qd_rgb_to_pixel(screen, {0, 0, 0}));
    white = uint8_t(qd_rgb_to_pixel(screen, {0xFFFF, 0xFFFF, 0xFFFF}));
    grey = uint8_t(qd_rgb_to_pixel(screen, {0x8888, 0x8888, 0x8888}));
  }
  void open(SfMode mode) {
    d.mode = mode;
    const QdRect& b = mode == SfMode::Put ? kSfPutBounds : kSfGetBounds;
    d.window = wm_new_window(0, b, "", true, 1, 0xFFFFFFFF, false, 0, kWindowRecordSize);
  }
  // The screen pixel at window-local (v, h).
  uint8_t local(int32_t v, int32_t h) const {
    QdRect c = wm_content_rect(d.window);
    return guest_read8(qd_screen_base() + uint32_t(v + c.top) * 640 + uint32_t(h + c.left));
  }
};

TEST_F(StandardFileDrawing, GetDialogRowsThumbAndButtons) {
  fs::create_directory(home / "Folder");
  for (int i = 0; i < 11; ++i) d.files.push_back({"File " + std::to_string(i), {}, false, kText, kCreator, 0});
  d.files.insert(d.files.begin(), VfsEntry{"Folder", home / "Folder", true, 0, 0, 0});
  sf_set_current_folder(kGameVRefNum, kRootDirId);
  open(SfMode::Get);
  d.selection = 1;
  d.first_visible = 1;
  sf_draw_dialog(d);
  // Row 0 shows entry 1, selected: filled black.
  EXPECT_EQ(local(30, 14), black);
  EXPECT_EQ(local(44, 200), black);
  EXPECT_EQ(local(48, 14), white) << "row 1 is not selected";
  EXPECT_EQ(local(48 + 3, 17), black) << "its icon outline";
  // The list frame, and the grey thumb of 12 entries: m = 86, t = 28 + 44 * 1 / 4 = 39.
  EXPECT_EQ(local(27, 100), black);
  EXPECT_EQ(local(38, 230), black) << "the selected row";
  EXPECT_EQ(local(39, 230), grey);
  EXPECT_EQ(local(124, 230), grey);
  EXPECT_EQ(local(125, 230), white);
  // At a volume's root Up is grey; Open is enabled (black, with its default rings).
  EXPECT_EQ(local(28, 260), grey);
  EXPECT_EQ(local(128, 260), black);
  EXPECT_EQ(local(127, 260), white);
  EXPECT_EQ(local(126, 260), black);
  EXPECT_EQ(local(125, 260), black);
  EXPECT_EQ(local(124, 260), white);
  EXPECT_EQ(local(160, 260), black) << "Cancel";
  // The folder icon at the top.
  EXPECT_EQ(local(8, 14), black);
  EXPECT_EQ(local(10, 19), black);
  EXPECT_EQ(local(12, 20), white);

  sf_set_current_folder(kGameVRefNum, home_id);
  d.selection = 40;
  sf_draw_dialog(d);
  EXPECT_EQ(local(28, 260), black) << "Up below the root";
  EXPECT_EQ(local(128, 260), grey) << "Open without a selection in the list";
}

TEST_F(StandardFileDrawing, PutDialogFilesAreGreyAndTheNameFieldShowsSelectionOrCaret) {
  sf_set_current_folder(kGameVRefNum, home_id);
  d.files.push_back({"Alpha", {}, false, kText, kCreator, 0});
  open(SfMode::Put);
  d.name = "Save";
  d.select_all = true;
  sf_draw_dialog(d);
  EXPECT_EQ(local(29 + 3, 17), grey) << "files are grey in Put mode";
  const QdRect& f = kSfPutNameField;
  EXPECT_EQ(local(f.top - 2, 100), black) << "the field's frame, two pixels outside";
  EXPECT_EQ(local(f.top - 1, 100), white);
  EXPECT_EQ(local(f.top + 1, f.left + 1), black) << "the name is selected";
  EXPECT_EQ(local(150, 260), black) << "Save is enabled";

  d.select_all = false;
  sf_draw_dialog(d);
  EXPECT_EQ(local(f.top + 1, f.left + 1), white);
  int32_t caret = f.left + 2 + text_width(d.window, "Save");
  EXPECT_EQ(local(f.top + 2, caret), black);
  EXPECT_EQ(local(f.top + 2, caret + 1), white);

  d.name.clear();
  sf_draw_dialog(d);
  EXPECT_EQ(local(150, 260), grey) << "Save without a name is disabled";
}

}  // namespace

}  // namespace VH_TEST_UNIT
