// What the tests of the gather and join dialogs on the real Dialog Manager share: the
// dialogs' resources ('DLOG' 10000 and 10001 with their items, the zone and join pop-ups,
// 'STR#' 136) written from the resource formats, the interface colours and fonts the grid
// of players is drawn with, network play entered over the test-only loopback, and a List
// Manager that exists only here: the system's keeps no rows, so this one keeps them, with
// the selection, the List record's data bounds, and every call it was given.
#pragma once
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/network/gather_join.h"
#include "game/network/network_entry.h"
#include "game/network/statistics.h"
#include "game/render/interface.h"
#include "runtime/memory_manager.h"
#include "settings_dialogs_fixture.h"
#include "support/appletalk_loopback.h"
#include "support/interface_resources_writer.h"
#include "support/statistics_constants.h"
#include "toolbox/rect.h"

namespace gather_test {

// ---- the recording List Manager

// The Toolbox's List record as far as the game reads it: the view at +0, the selection
// flags at +36 and the data bounds at +72 (top, left, bottom, right).
constexpr uint32_t kListRecordSize = 88, kDataBounds = 72;
// Rows are this many pixels high in the view.
constexpr int16_t kRowHeight = 16;

struct ListCall {
  std::string name;
  int32_t a = 0, b = 0;  // the row arguments (count and row, or the cell's row)
};

struct RecordingList {
  uint32_t handle = 0;
  QdRect view{};
  std::vector<std::string> rows;
  int selected = -1;
  int last_click = -1;  // the row of the previous click, for double clicks
  std::vector<ListCall> calls;
  uint32_t news = 0, disposals = 0;

  size_t count(const std::string& name) const {
    size_t n = 0;
    for (const ListCall& c : calls) n += c.name == name;
    return n;
  }
};
inline RecordingList list;

inline int16_t cell_row(uint32_t cell_word) { return int16_t(cell_word >> 16); }

inline void write_bounds() {
  if (list.handle == 0) return;
  uint32_t rec = guest_read32(list.handle);
  guest_write16(rec + kDataBounds, 0);
  guest_write16(rec + kDataBounds + 2, 0);
  guest_write16(rec + kDataBounds + 4, uint16_t(list.rows.size()));
  guest_write16(rec + kDataBounds + 6, 1);
}

// LNew(view, data bounds, cell size, definition, window, draw, grow, horizontal, vertical).
inline void l_new(GuestContext& c) {
  list.rows.clear();
  list.selected = list.last_click = -1;
  list.view = qd_read_rect(c.r[3]);
  list.handle = new_handle(kListRecordSize, true);
  qd_write_rect(guest_read32(list.handle), list.view);
  ++list.news;
  list.calls.push_back({"LNew", int16_t(guest_read16(c.r[4] + 4)), int16_t(guest_read16(c.r[4] + 6))});
  write_bounds();
  c.r[3] = list.handle;
}
inline void l_dispose(GuestContext& c) {
  list.calls.push_back({"LDispose"});
  if (c.r[3] == list.handle && list.handle != 0) {
    dispose_handle(list.handle);
    list.handle = 0;
    list.rows.clear();
    list.selected = -1;
    ++list.disposals;
  }
}
// LAddRow(count, row, list) -> the first row added.
inline void l_add_row(GuestContext& c) {
  int count = int16_t(c.r[3]), row = std::clamp<int>(int16_t(c.r[4]), 0, int(list.rows.size()));
  list.calls.push_back({"LAddRow", count, int16_t(c.r[4])});
  list.rows.insert(list.rows.begin() + row, size_t(std::max(count, 0)), std::string());
  if (list.selected >= row) list.selected += count;
  write_bounds();
  c.r[3] = uint32_t(row);
}
// LDelRow(count, row, list): count 0 deletes every row.
inline void l_del_row(GuestContext& c) {
  int count = int16_t(c.r[3]), row = int16_t(c.r[4]);
  list.calls.push_back({"LDelRow", count, row});
  if (count == 0) {
    list.rows.clear();
    list.selected = -1;
  } else if (row >= 0 && row < int(list.rows.size())) {
    int end = std::min<int>(row + count, int(list.rows.size()));
    list.rows.erase(list.rows.begin() + row, list.rows.begin() + end);
    if (list.selected >= end) list.selected -= end - row;
    else if (list.selected >= row) list.selected = -1;
  }
  write_bounds();
}
// LSetCell(data, length, cell, list).
inline void l_set_cell(GuestContext& c) {
  int row = cell_row(c.r[5]);
  list.calls.push_back({"LSetCell", 0, row});
  if (row >= 0 && row < int(list.rows.size()))
    list.rows[size_t(row)].assign(reinterpret_cast<const char*>(guest_ptr(c.r[3])), size_t(int16_t(c.r[4])));
}
// LGetSelect(next, cell in/out, list) -> whether a selected cell lies at or after *cell.
inline void l_get_select(GuestContext& c) {
  list.calls.push_back({"LGetSelect"});
  int from = int16_t(guest_read16(c.r[4]));
  bool found = list.selected >= 0 && ((c.r[3] & 0xFF) != 0 ? list.selected >= from : list.selected == from);
  if (found) {
    guest_write16(c.r[4], uint16_t(list.selected));
    guest_write16(c.r[4] + 2, 0);
  }
  c.r[3] = found ? 1 : 0;
}
// LSetSelect(set, cell, list): only cells of the list can be selected.
inline void l_set_select(GuestContext& c) {
  int row = cell_row(c.r[4]);
  list.calls.push_back({"LSetSelect", int(c.r[3] & 0xFF), row});
  if (row < 0 || row >= int(list.rows.size())) return;
  if ((c.r[3] & 0xFF) != 0) list.selected = row;
  else if (list.selected == row) list.selected = -1;
}
// LClick(point, modifiers, list) -> double click: the row under the point is selected; a
// second click on the row clicked just before is a double click.
inline void l_click(GuestContext& c) {
  int16_t v = int16_t(c.r[3] >> 16);
  int row = (v - list.view.top) / kRowHeight;
  list.calls.push_back({"LClick", 0, row});
  bool twice = false;
  if (v >= list.view.top && row < int(list.rows.size())) {
    twice = row == list.last_click;
    list.selected = row;
    list.last_click = row;
  } else {
    list.selected = -1;
    list.last_click = -1;
  }
  c.r[3] = twice ? 1 : 0;
}
template <const char* Name>
void l_noted(GuestContext&) {
  list.calls.push_back({Name});
}
constexpr char kLUpdate[] = "LUpdate", kLAutoScroll[] = "LAutoScroll", kLSetDrawingMode[] = "LSetDrawingMode";

// ---- resources

constexpr synthetic::DitlRect kGatherBounds{40, 60, 380, 580}, kJoinBounds{40, 60, 380, 520};
constexpr synthetic::DitlRect kGridRect{150, 20, 286, 256};   // item 3 of the gather dialog, local
constexpr synthetic::DitlRect kListRect{20, 20, 116, 236};    // item 5, local
constexpr int16_t kZoneControl = 1002, kTeamControl = 10005, kColorControl = 10006;

inline void add(std::vector<ResourceEntry>& out, uint32_t type, int16_t id, std::vector<uint8_t> data) {
  ResourceEntry e;
  e.type = type;
  e.id = id;
  e.data = std::move(data);
  out.push_back(std::move(e));
}

inline std::vector<ResourceEntry> gather_join_resources() {
  using namespace synthetic;
  std::vector<ResourceEntry> out;
  DitlWriter g;
  g.item(kDitlButton, {300, 400, 320, 500}, "Start")     // 1
      .item(kDitlButton, {300, 290, 320, 390}, "Cancel")  // 2
      .item(kDitlUser, kGridRect, "")                     // 3 the grid
      .item(kDitlButton, {120, 136, 140, 236}, "Add")     // 4
      .item(kDitlUser, kListRect, "")                     // 5 the list
      .item(kDitlStatic, {4, 20, 18, 200}, "Players")     // 6
      .item(kDitlStatic, {130, 20, 146, 120}, "Gathered")  // 7
      .control({20, 270, 40, 500}, kZoneControl)          // 8 zones
      .item(kDitlStatic, {20, 270, 36, 500}, "No zones");  // 9
  add(out, kDlogType, game::kGatherDialog, dlog_bytes(kGatherBounds, game::kGatherDialog));
  add(out, kDitlType, game::kGatherDialog, g.bytes());
  add(out, kCntlType, kZoneControl, popup_cntl_bytes(game::kZoneMenu, 50, "Zone:"));
  add(out, kMenuType, game::kZoneMenu, menu_bytes(game::kZoneMenu, {"zone"}));

  DitlWriter d;
  d.item(kDitlButton, {300, 340, 320, 440}, "Join")       // 1
      .item(kDitlButton, {300, 230, 320, 330}, "Cancel")  // 2
      .item(kDitlUser, {140, 20, 276, 256}, "")           // 3 the grid
      .item(kDitlEdit, {20, 100, 36, 400}, "")            // 4 name
      .control({50, 20, 70, 260}, kTeamControl)           // 5 team
      .control({80, 20, 100, 260}, kColorControl)         // 6 colour
      .item(kDitlStatic, {280, 20, 296, 440}, "");        // 7 status
  add(out, kDlogType, game::kJoinDialog, dlog_bytes(kJoinBounds, game::kJoinDialog));
  add(out, kDitlType, game::kJoinDialog, d.bytes());
  add(out, kCntlType, kTeamControl, popup_cntl_bytes(kTeamControl, 70, "Team:"));
  add(out, kMenuType, kTeamControl, menu_bytes(kTeamControl, numbered("Team ", 8)));
  add(out, kCntlType, kColorControl, popup_cntl_bytes(kColorControl, 70, "Color:"));
  add(out, kMenuType, kColorControl, menu_bytes(kColorControl, numbered("Color ", 8)));
  add(out, kStrListType, game::kJoinStatusStrings,
      string_list_bytes({"Waiting to join", "Joined: waiting for the gatherer"}));
  return out;
}

// The interface colours: the eight player colours, then the box's bevel base (15) and
// face (16); every interface font is the system font.
inline const std::vector<interface_writer::Rgb>& interface_colors() {
  static const std::vector<interface_writer::Rgb> colors = {
      {0, 0, 0},          {0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0},      {0, 0xFFFF, 0},
      {0, 0, 0xFFFF},     {0xFFFF, 0xFFFF, 0},      {0, 0xFFFF, 0xFFFF}, {0x8000, 0x8000, 0x8000},
      {0, 0, 0},          {0, 0, 0},                {0, 0, 0},           {0, 0, 0},
      {0, 0, 0},          {0, 0, 0},                {0, 0, 0},           {0x6666, 0x6666, 0x6666},
      {0xCCCC, 0xCCCC, 0xCCCC}};
  return colors;
}
inline std::vector<ResourceEntry> interface_resources() {
  namespace iw = interface_writer;
  std::vector<ResourceEntry> out;
  add(out, iw::kNrct, 128, iw::nrct(std::vector<iw::Rect>(24, iw::Rect{0, 0, 8, 8})));
  add(out, iw::kClut, 130, iw::clut(interface_colors()));
  add(out, iw::kFinf, 128, iw::finf(std::vector<iw::TextSpec>(7, iw::TextSpec{0, 0, 12})));
  return out;
}

// The screen's pixel for interface colour n.
inline uint8_t pixel_of_color(int n) {
  const interface_writer::Rgb& c = interface_colors().at(size_t(n));
  return uint8_t(qd_rgb_to_pixel(qd_bits_view(qd_default_port()), QdRgb{c.red, c.green, c.blue}));
}
// The screen's pixel at a local point of a dialog placed at `bounds`.
inline uint8_t screen_at(const synthetic::DitlRect& bounds, int v, int h) {
  return guest_read8(qd_screen_base() + uint32_t(v + bounds.top) * 640 + uint32_t(h + bounds.left));
}

inline void put_pstring(uint32_t at, const std::string& s) {
  guest_write8(at, uint8_t(s.size()));
  std::memcpy(guest_ptr(at + 1), s.data(), s.size());
}
inline std::string pstring_at(uint32_t at) {
  return std::string(reinterpret_cast<const char*>(guest_ptr(at + 1)), guest_read8(at));
}

// The entity type of joinable players as the gatherer's lookup builds it: the game's type
// base, read as a C string, with the version.
inline const std::string kTypeBase("v", 2);  // with its terminating zero
inline const std::string kEntityType = "v9";
inline LoopbackEntity joinable(const std::string& name, uint8_t node) {
  return {name, kEntityType, "*", LoopbackAddress{1, node, 0x80}};
}

// The game-setup dialog as accepted: the gatherer "Gina" in colour 2 on team 3 (+0 holds
// something else until the gather makes it the colour), a game with teams whose initial
// network parameters are 3 and 11.
inline void accepted_setup(GuestContext& c) {
  uint32_t info = c.r[3], data = c.r[4];
  guest_write16(data + 16, 3);
  guest_write16(data + 18, 11);
  guest_write16(info + 0, 7);
  guest_write16(info + 2, 2);
  guest_write16(info + 4, 3);
  put_pstring(info + 6, "Gina");
  c.r[3] = 1;
}

// A script step that runs again at each idle pass until `done` holds, then runs `then`. A
// condition that still does not hold once `limit` has passed is a failure of the test (the
// dialog never reached the state the step waits for); `then` still runs, so that the
// script goes on to close the dialog rather than hang.
inline std::function<void()> until(std::function<bool()> done, std::function<void()> then,
                                   std::chrono::milliseconds limit = std::chrono::milliseconds(60000)) {
  auto deadline = std::make_shared<std::chrono::steady_clock::time_point>();
  return [=] {
    auto now = std::chrono::steady_clock::now();
    if (*deadline == std::chrono::steady_clock::time_point{}) *deadline = now + limit;
    const bool held = done();
    if (!held && now < *deadline) {
      --settings_test::next_step;
      return;
    }
    if (!held) ADD_FAILURE() << "a step's condition did not hold within " << limit.count() << " ms";
    then();
  };
}

}  // namespace gather_test

// The dialogs on the real Dialog Manager with network play entered over the loopback (by
// the routines themselves: NetEnter runs for real).
struct GatherDialogTest : SettingsDialogsTest {
  AppleTalkLoopback loopback;
  Recorded* alert = nullptr;

  void SetUp() override {
    SettingsDialogsTest::SetUp();
    using namespace gather_test;
    list = RecordingList{};
    add_resources(gather_join_resources());
    add_resources(interface_resources());
    replace_handler("LNew", l_new);
    replace_handler("LDispose", l_dispose);
    replace_handler("LAddRow", l_add_row);
    replace_handler("LDelRow", l_del_row);
    replace_handler("LSetCell", l_set_cell);
    replace_handler("LGetSelect", l_get_select);
    replace_handler("LSetSelect", l_set_select);
    replace_handler("LClick", l_click);
    replace_handler("LUpdate", l_noted<kLUpdate>);
    replace_handler("LAutoScroll", l_noted<kLAutoScroll>);
    replace_handler("LSetDrawingMode", l_noted<kLSetDrawingMode>);

    // The game's texts the network code formats its names and messages with.
    auto put_bytes = [&](uint32_t below, const std::string& s) { std::memcpy(guest_ptr(toc_address(below)), s.data(), s.size()); };
    put_bytes(21274, std::string("%s%d", 5));
    put_bytes(21268, std::string("%d", 3));
    put_bytes(21245, std::string("%d", 3));
    put_bytes(28651, std::string("%d", 3));
    put_bytes(28648, std::string("\x01*", 2));
    guest_write8(toc_address(28652), 0);
    put_bytes(28684, std::string("\x01x", 2));
    put_bytes(21534, kTypeBase);
    put_bytes(28776, std::string("\x01=", 2));  // every object
    put_bytes(28780, std::string("\x01*", 2));  // this zone
    guest_write8(toc_address(21400), 0);
    set_jump_table(21508, {game::kJoinNothingCase, game::kJoinEndedCase, game::kJoinNothingCase,
                           game::kJoinNothingCase, game::kJoinAcceptedCase, game::kJoinStartingCase,
                           game::kJoinNothingCase, game::kJoinNothingCase, game::kJoinNothingCase,
                           game::kJoinEndedCase, game::kJoinPlayerListCase, game::kJoinErrorCase});
    set_toc_slot(29952, 18);  // the ring's lossy handlers
    set_toc_slot(29964, 72);  // the local queue
    record(game::atexit, 0);
    alert = &record(game::alert_user, 0);

    // The grid's colours and fonts, and the bevel's light and shade.
    set_toc_slot(30064, game::interface_font_table::kSize);
    game::bevel_light_factor.set(synthetic::GraphConstants{}.bevel_light_factor);
    game::bevel_shade_factor.set(synthetic::GraphConstants{}.bevel_shade_factor);
    call(game::initialize_screen_drawing);
  }
  void TearDown() override {
    loopback.on_poll = nullptr;
    loopback.remove();
    SettingsDialogsTest::TearDown();
  }
  // Network play offered: the loopback answers the drivers.
  void offer_network() {
    gather_test::put_pstring(game::appletalk_driver_name.address, ".MPP");
    gather_test::put_pstring(game::adsp_driver_name.address, ".DSP");
    loopback.install();
  }
  uint32_t topology() const { return game::topology.get(); }
  int16_t player_count() const { return int16_t(guest_read16(topology() + 2)); }
  // Player i's information in the topology.
  uint32_t player_info(int i) const { return topology() + 6 + 140 * uint32_t(i) + 10; }
};
