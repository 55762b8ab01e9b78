// The gather and join dialogs. The gatherer picks joinable players from a list that the
// name lookup keeps up to date and adds them one by one; the joiner gives its name, team
// and colour and waits for the gatherer. Both show the players gathered so far as a grid
// of eight name boxes. Colours are handed out again each time a player is added.
#include "game/network/gather_join.h"

#include <algorithm>

#include "game/files/preferences.h"
#include "game/network/game_setup.h"
#include "game/network/network_entry.h"
#include "game/shell/dialogs.h"
#include "game/shell/shell.h"
#include "game/shell/utilities.h"

namespace game {
namespace {

// Byte sizes of the records kept in a routine's frame: a rectangle is four 16-bit words (top,
// left, bottom, right), a colour three, a cell two.
constexpr uint32_t kRectSize = 8, kRgbSize = 6, kCellSize = 4;
constexpr uint32_t kEventWhat = 0, kEventMessage = 2, kEventModifiers = 14;

Ref<player_preferences_data> join_player_prefs() { return Ref<player_preferences_data>{player_preferences.get()}; }

// A Cell (or Point) as the word it is passed by value in: v in the high half, h in the low.
uint32_t cell_word(int16_t v, int16_t h) { return uint32_t(uint16_t(v)) << 16 | uint16_t(h); }

// LGetSelect(true, cell, list) from cell (0, 0): whether a row is selected; the cell then
// holds it.
bool first_selected(Routine& self, uint32_t cell) {
  // The call both reads and writes the cell, so it must be reset before each search. When the
  // result is false the cell names no selected row and must not be used as one.
  store<uint32_t>(cell, 0);
  return u8(self.call_import(Import::LGetSelect, true, cell, network_list_box.get())) != 0;
}

// The returned address points into locals, so the next get_dialog_item with the same locals
// overwrites the rectangle. Use it, or copy it, before asking for another item.
uint32_t item_rect(Routine& self, uint32_t dialog, int16_t item, const DialogItemLocals& locals) {
  get_dialog_item(self, dialog, item, locals);
  return locals.box;
}

// Colours and teams come from other machines: only 0..7 index the eight colours.
bool is_player_color(int16_t c) { return c >= 0 && c < kPlayerColors; }

}  // namespace
}  // namespace game

// network_gather() -> true when a game was gathered and started.
VH_ROUTINE(network_gather) {
  // The offsets follow the block sizes: 86 bytes of game data from 0, padded to 88, then 50 bytes
  // of player info up to 138, where the item hit begins. If either block grows, every later offset
  // has to move with it.
  constexpr uint32_t kData = 0, kInfo = 88, kItem = 138, kZoneItem = 140, kCell = 144, kItems = 148;
  Frame<kItems + kDialogItemLocalsSize> frame(self);
  uint32_t data = frame.local(kData), info = frame.local(kInfo), item_hit = frame.local(kItem);
  uint32_t zone_item = frame.local(kZoneItem), cell = frame.local(kCell);
  DialogItemLocals locals{frame.local(kItems)};
  Ref<setup_player_info> player{info};

  if (u8(self.call(network_game_setup, info, data)) == 0) {
    ctx.r[3] = 0;
    return;
  }
  // The wish is stored apart from the colour because reassign_player_colors overwrites color each
  // time it runs and reads desired_color to start afresh.
  player.set(setup_player_info::desired_color, player.get(setup_player_info::color));
  if (u8(self.call(NetEnter)) == 0) {
    ctx.r[3] = 0;
    return;
  }
  // GetMenuHandle finds the menu only if it is already in the menu list. Otherwise it is loaded
  // from its resource and inserted with -1, which makes it available to pop-ups without showing it
  // in the menu bar.
  uint32_t menu = self.call_import(Import::GetMenuHandle, kZoneMenu);
  if (menu == 0) {
    menu = self.call_import(Import::GetMenu, kZoneMenu);
    self.call_import(Import::InsertMenu, menu, int16_t(-1));
  }
  // A result of 0 means the zone menu could be filled. It later decides which of two dialog items
  // is hidden: the pop-up, or the item shown in its place when there are no zones.
  bool zones = s16(self.call(NetGetZonePopupMenu, menu, zone_item)) == 0;

  uint32_t dialog = self.call(myGetNewDialog, kGatherDialog, uint32_t(0), uint32_t(0xFFFFFFFF), kGatherHeaderPicture);
  uint32_t filter = self.call_import(Import::NewRoutineDescriptor, gather_dialog_filter_vector.vector(),
                                     kProcInfoModalFilter, kPowerPCInstructionSet);
  self.call_import(Import::SetControlValue, get_dialog_item(self, dialog, kGatherZonePopup, locals),
                   load<int16_t>(zone_item));
  // The list is created inside the dialog's window, so the dialog must exist first. The lookup
  // starts in the default zone text and moves to another one only when the pop-up is used.
  self.call(setup_network_list_box, dialog, item_rect(self, dialog, kGatherList, locals), first_lookup_zone.address);
  self.call_import(Import::HideDialogItem, dialog, zones ? kGatherNoZones : kGatherZonePopup);
  self.call_import(Import::ShowWindow, dialog);

  if (u8(self.call(NetGather, data, uint32_t(kGameDataBlockSize), info, uint32_t(kPlayerInfoBlockSize))) == 0) {
    // A failed NetGather is turned into a cancel, so the loop is skipped but the list, filter and
    // dialog are still released by the common path below.
    store<int16_t>(item_hit, kGatherCancel);
  } else {
    for (;;) {
      // Both buttons are worked out again before every ModalDialog. With one player gathered,
      // Start is off; with two it comes on; at kMaximumNetPlayers, Add goes off even if a row is
      // selected.
      int16_t count = int16_t(s16(self.call(NetGetNumberOfPlayers)));
      bool can_add = count < kMaximumNetPlayers && first_selected(self, cell);
      self.call(modify_control, dialog, kGatherAdd, can_add ? kHiliteActive : kHiliteInactive, int16_t(0));
      self.call(modify_control, dialog, kGatherStart, count >= 2 ? kHiliteActive : kHiliteInactive, int16_t(0));
      self.call_import(Import::ModalDialog, filter, item_hit);
      int16_t item = load<int16_t>(item_hit);
      if (item == kGatherZonePopup) {
        // The check mark is moved by hand: the old item is unchecked while zone_item still holds
        // its number, and only then is the control's new value stored and checked.
        self.call_import(Import::CheckItem, menu, load<int16_t>(zone_item), false);
        store<int16_t>(zone_item, int16_t(s16(self.call_import(
                                      Import::GetControlValue, get_dialog_item(self, dialog, kGatherZonePopup, locals)))));
        self.call_import(Import::CheckItem, menu, load<int16_t>(zone_item), true);
        self.call_import(Import::GetMenuItemText, menu, load<int16_t>(zone_item), temporary_string.address());
        // The list already exists here, so this call empties it and replaces the running lookup
        // with one for the zone whose menu text was just fetched.
        self.call(setup_network_list_box, dialog, item_rect(self, dialog, kGatherList, locals),
                  temporary_string.address());
      } else if (item == kGatherAdd) {
        // The selection is looked up again because the filter ran the lookup while ModalDialog was
        // waiting, and rows may have come or gone since can_add was computed. It also refreshes
        // the cell.
        if (first_selected(self, cell)) {
          // The cell's first word is its row, and rows are kept in the same order as the lookup's
          // entries, so the row number serves directly as the index of the player to add. The
          // colour routine is handed over as a callback.
          if (u8(self.call(NetGatherPlayer, load<int16_t>(cell), reassign_player_colors_vector.vector())) != 0)
            self.call(update_player_list_item, dialog, kGatherPlayers);
        }
      }
      if (item == kGatherStart || item == kGatherCancel) break;
      self.poll();
    }
  }
  // This comes before the dialog is disposed because the list and its scroll bar belong to the
  // dialog's window. It also closes the lookup, whose callback would otherwise write to a list
  // that is gone.
  self.call(dispose_network_list_box);
  self.call_import(Import::DisposeRoutineDescriptor, filter);
  self.call(MyDisposeDialog, dialog, kGatherDialog);
  // item_hit lives in this routine's frame, so it still holds the button that ended the loop after
  // the dialog has gone. Only Start goes on to NetStart, whose success becomes the result;
  // everything else leaves the network.
  if (load<int16_t>(item_hit) == kGatherStart) {
    ctx.r[3] = uint32_t(u8(self.call(NetStart)));
    return;
  }
  self.call(NetCancelGather);
  self.call(NetExit);
  ctx.r[3] = 0;
}

// gather_dialog_filter_proc(dialog, event, item hit) -> handled: keeps the lookup going,
// moves the list's selection with the arrow keys, adds on a double click, and redraws the
// list's frame and the grid.
VH_ROUTINE(gather_dialog_filter_proc) {
  uint32_t dialog = ctx.r[3], event = ctx.r[4], item_hit = ctx.r[5];
  Frame<16 + kCellSize + 4 + kDialogItemLocalsSize> frame(self);
  uint32_t old_port = frame.local(0), old_device = frame.local(4), cell = frame.local(8), point = frame.local(12);
  DialogItemLocals locals{frame.local(16)};
  self.call_import(Import::GetGWorld, old_port, old_device);
  self.call_import(Import::SetPort, dialog);
  bool handled = false;

  // ModalDialog calls the filter repeatedly while it waits, which is what keeps the lookup
  // running. Rows can therefore change here, so the selection is tested after this call and not
  // before.
  self.call(NetLookupUpdate);
  // The filter only ever turns Add off. Turning it on is left to the loop in network_gather, which
  // also knows whether there is room for another player.
  if (!first_selected(self, cell)) self.call(modify_control, dialog, kGatherAdd, kHiliteInactive, int16_t(0));

  uint16_t what = load<uint16_t>(event + kEventWhat);
  if (what == kKeyDownKind) {
    uint8_t c = uint8_t(load<uint32_t>(event + kEventMessage));
    if (c == kDownArrow || c == kUpArrow) {
      // A ListHandle points to a master pointer, so it is dereferenced once to reach the record.
      // The row count is the bottom of the data bounds less the top.
      uint32_t list = load<uint32_t>(network_list_box.get());
      int32_t rows = load<int16_t>(list + kListDataBottom) - load<int16_t>(list + kListDataTop);
      bool selected = first_selected(self, cell);
      int16_t row = load<int16_t>(cell);
      bool moved = false;
      // With nothing selected, Down starts at the first row and Up at the last: in a list of five
      // rows, 0 and 4.
      if (!selected) {
        self.call_import(Import::LSetSelect, true, cell_word(int16_t(c == kDownArrow ? 0 : rows - 1), 0),
                         network_list_box.get());
        moved = true;
      } else if (c == kDownArrow ? row < rows - 1 : row > 0) {
        // The old row is deselected explicitly, since first_selected searches from the top: after
        // a move from row 2 to 3 it would still find 2. At either end nothing moves; with five
        // rows, Down on row 4 fails the test 4 < 4.
        self.call_import(Import::LSetSelect, false, cell_word(row, 0), network_list_box.get());
        self.call_import(Import::LSetSelect, true, cell_word(int16_t(c == kDownArrow ? row + 1 : row - 1), 0),
                         network_list_box.get());
        moved = true;
      }
      if (moved) self.call_import(Import::LAutoScroll, network_list_box.get());
      // network_gather has no branch for the list item, so reporting it just ends ModalDialog and
      // sends the loop round again, which brings the Add button in line with the new selection.
      store<int16_t>(item_hit, kGatherList);
      handled = true;
    }
  } else if (what == kMouseDownKind) {
    // GlobalToLocal converts in place, so it works on a copy. The event keeps its global
    // coordinates for general_filter_proc, which receives it when the click was outside the list.
    store<uint32_t>(point, load<uint32_t>(event + kEventWhere));
    self.call_import(Import::GlobalToLocal, point);
    uint32_t box = item_rect(self, dialog, kGatherList, locals);
    if (u8(self.call_import(Import::PtInRect, load<uint32_t>(point), box)) != 0) {
      // LClick follows the mouse until the button is released, handling selection and scrolling,
      // and returns true for a double click. That counts as Add only if hit_dialog_button also
      // reports success.
      bool twice = u8(self.call_import(Import::LClick, load<uint32_t>(point), load<int16_t>(event + kEventModifiers),
                                       network_list_box.get())) != 0;
      if (twice && u8(self.call(hit_dialog_button, dialog, kGatherAdd)) != 0) store<int16_t>(item_hit, kGatherAdd);
      handled = true;
    }
  } else if (what == kUpdateKind && load<uint32_t>(event + kEventMessage) == dialog) {
    // An update event carries its window in the message field. handled stays false here, so
    // general_filter_proc still gets the event after the list and the grid are drawn.
    self.call_import(Import::LUpdate, load<uint32_t>(dialog + kPortVisRgn), network_list_box.get());
    uint32_t box = item_rect(self, dialog, kGatherList, locals);
    // Insetting by -1 grows the rectangle one pixel on each side, so the frame surrounds the list
    // instead of covering its edge: 10, 20, 110, 220 becomes 9, 19, 111, 221.
    self.call_import(Import::InsetRect, box, int16_t(-1), int16_t(-1));
    self.call_import(Import::FrameRect, box);
    self.call(update_player_list_item, dialog, kGatherPlayers);
  }

  // The caller's port and device come back before the general filter is called. It runs only for
  // events not handled here, and its answer then becomes the result.
  self.call_import(Import::SetGWorld, load<uint32_t>(old_port), load<uint32_t>(old_device));
  ctx.r[3] = handled ? 1 : uint32_t(u8(self.call(general_filter_proc, dialog, event, item_hit)));
}

// setup_network_list_box(dialog, area, zone): an empty list of joinable players (made the
// first time), and a lookup of them in the zone.
VH_ROUTINE(setup_network_list_box) {
  uint32_t dialog = ctx.r[3], area = ctx.r[4], zone = ctx.r[5];
  Frame<2 * kRectSize, 9> frame(self);
  uint32_t view = frame.local(0), bounds = frame.local(kRectSize);
  if (network_list_box.get() != 0) {
    // For LDelRow a count of 0 means all rows. The list has to be empty before the next lookup
    // opens, because row numbers must match the new lookup's indices from the start.
    self.call_import(Import::LDelRow, int16_t(0), int16_t(0), network_list_box.get());
    self.call(NetLookupClose);
  } else {
    // The right 15 pixels are left for the scroll bar; one column, no rows yet.
    for (uint32_t k = 0; k < kRectSize; k += 2) store<int16_t>(view + k, load<int16_t>(area + k));
    store<int16_t>(view + 6, int16_t(load<int16_t>(area + 6) - 15));
    // The data bounds are top 0, left 0, bottom 0, right 1: the column exists from the start, and
    // rows are added later by network_list_box_update_proc.
    store<int16_t>(bounds + 0, 0);
    store<int16_t>(bounds + 2, 0);
    store<int16_t>(bounds + 4, 0);
    store<int16_t>(bounds + 6, 1);
    // A cell size of 0, 0 lets the List Manager work it out. Of the four flags, only the last, the
    // vertical scroll bar, is on; drawing starts off and is turned on by LSetDrawingMode.
    uint32_t list = frame.call_pointer(kImportVectorArea + 8 * uint32_t(Import::LNew), view, bounds, cell_word(0, 0),
                                       int16_t(0), dialog, false, false, false, true);
    network_list_box.set(list);
    self.call_import(Import::LSetDrawingMode, true, network_list_box.get());
    // With this flag a click cannot leave several rows selected, which the rest of the code relies
    // on: first_selected reports just the first one it meets.
    store<uint8_t>(load<uint32_t>(network_list_box.get()) + kListSelectionFlags, kOnlyOneSelection);
  }
  // The lookup is given two callbacks, one that adds and removes rows and one from the network
  // layer. A failure to open is only logged; the dialog then carries on with an empty list.
  int16_t error = int16_t(s16(self.call(NetLookupOpen, lookup_object_name.address, network_entity_type.address, zone,
                                        kNetworkVersion, network_list_box_update_vector.vector(),
                                        net_entity_not_in_game_vector.vector())));
  if (error != 0) self.call(dprintf, lookup_open_error_format.address, int32_t(error));
}

// network_list_box_update_proc(message, index): a row for an entity the lookup found (1)
// or none for one it lost (0).
VH_ROUTINE(network_list_box_update_proc) {
  int16_t message = int16_t(s16(ctx.r[3])), index = int16_t(s16(ctx.r[4]));
  Frame<kEntityNameSize + 2> frame(self);
  uint32_t name = frame.local(0);
  if (message == 1) {
    // The row goes in at the lookup's own index, so later rows shift along with later entries.
    // This keeps row and index equal, which NetGatherPlayer's argument depends on.
    self.call_import(Import::LAddRow, int16_t(1), index, network_list_box.get());
    self.call(NetLookupInformation, index, uint32_t(0), name);
    // The name is length-prefixed while LSetCell takes text and length separately, hence the
    // address one byte on and the first byte as the length.
    self.call_import(Import::LSetCell, name + 1, int16_t(load<uint8_t>(name)), cell_word(index, 0),
                     network_list_box.get());
  } else if (message == 0) {
    self.call_import(Import::LDelRow, int16_t(1), index, network_list_box.get());
  }
}

// dispose_network_list_box(): the lookup stops and the list goes.
VH_ROUTINE(dispose_network_list_box) {
  // The lookup is closed first because its callback works on the list.
  self.call(NetLookupClose);
  self.call_import(Import::LDispose, network_list_box.get());
  // Zero is what tells setup_network_list_box to make a new list, so the next gather dialog does
  // not reuse one bound to a disposed window.
  network_list_box.set(0);
}

// update_player_list_item(dialog, item): the eight name boxes in the item's rectangle.
VH_ROUTINE(update_player_list_item) {
  uint32_t dialog = ctx.r[3];
  int16_t item = int16_t(s16(ctx.r[4]));
  Frame<8 + kRectSize + kDialogItemLocalsSize> frame(self);
  uint32_t old_port = frame.local(0), old_device = frame.local(4), box = frame.local(8);
  DialogItemLocals locals{frame.local(8 + kRectSize)};
  self.call_import(Import::GetGWorld, old_port, old_device);
  self.call_import(Import::SetPort, dialog);
  get_dialog_item(self, dialog, item, locals);
  // Only the item's top left corner matters; the size of each box and the gaps between them come
  // from the grid constants.
  int16_t top = load<int16_t>(locals.box), left = load<int16_t>(locals.box + 2);
  store<int16_t>(box + 0, top);
  store<int16_t>(box + 2, left);
  store<int16_t>(box + 4, int16_t(top + kPlayerBoxHeight));
  store<int16_t>(box + 6, int16_t(left + kPlayerBoxWidth));
  for (int16_t i = 0; i < kMaximumNetPlayers; ++i) {
    self.call(draw_player_box_with_team, box, i);
    // Even boxes step right and odd ones step back and down, which fills the grid row by row. From
    // left 10, top 20, box 1 is at left 132, top 20 and box 2 at left 10, top 56.
    if ((i & 1) == 0) {
      self.call_import(Import::OffsetRect, box, kPlayerBoxColumnPitch, int16_t(0));
    } else {
      self.call_import(Import::OffsetRect, box, int16_t(-kPlayerBoxColumnPitch), kPlayerBoxRowPitch);
    }
    self.poll();
  }
  self.call_import(Import::SetGWorld, load<uint32_t>(old_port), load<uint32_t>(old_device));
}

// draw_player_box_with_team(box, i): player i's name in its colour, framed in its team's
// colour; an empty box past the players.
VH_ROUTINE(draw_player_box_with_team) {
  uint32_t box = ctx.r[3];
  int16_t i = int16_t(s16(ctx.r[4]));
  Frame<2 * kRgbSize> frame(self);
  uint32_t saved = frame.local(0), frame_color = frame.local(kRgbSize);
  int16_t count = 0;
  // The count is asked for only when the network layer says it is valid. Otherwise it stays 0 and
  // all eight boxes are drawn empty, so the grid can be drawn before a game is joined.
  if (u8(self.call(NetNumberOfPlayerIsValid)) != 0) count = int16_t(s16(self.call(NetGetNumberOfPlayers)));
  self.call_import(Import::GetForeColor, saved);
  if (i < count) {
    Ref<setup_player_info> info{self.call(NetGetPlayerData, i)};
    int16_t team = info.get(setup_player_info::team);
    // A team outside 0..7 is framed as team 0, the same rule reassign_player_colors uses when it
    // sorts players into teams.
    self.call(_get_player_color, int16_t(is_player_color(team) ? team : 0), frame_color);
    // p2cstr converts the string in place, so the name is copied first. The player's record has to
    // keep its length prefix.
    self.call(pstrcpy, temporary_string.address(), info.address + setup_player_info::name.offset);
    self.call_import(Import::p2cstr, temporary_string.address());
    int16_t color = info.get(setup_player_info::color);
    self.call(draw_beveled_text_box, frame_color, box, kPlayerBoxBevel, temporary_string.address(),
              kPlayerBoxTextFlags, int16_t(is_player_color(color) ? color : 0));
  } else {
    // A past-the-end box gets an empty text, no frame colour (0) and a text colour of -1 instead
    // of an index.
    store<uint8_t>(temporary_string.address(), 0);
    self.call(draw_beveled_text_box, uint32_t(0), box, kPlayerBoxBevel, temporary_string.address(),
              kPlayerBoxTextFlags, int16_t(-1));
  }
  self.call_import(Import::RGBForeColor, saved);
}

// reassign_player_colors(new player, count): every player keeps the colour it asked for
// unless an earlier one took it, team by team (or all at once without teams, where each
// player's team becomes its colour); the others take the lowest free colour.
VH_ROUTINE(reassign_player_colors) {
  int32_t count = s16(ctx.r[4]);
  uint32_t data = self.call(NetGetGameData);
  bool teams = (load<uint16_t>(data + net_game_data::game_options.offset) & kOptionNoTeams) == 0;
  // Capping the count keeps i inside assigned and keeps the colour search below within the eight
  // entries of taken.
  int32_t players = std::min<int32_t>(count, kMaximumNetPlayers);
  bool taken[kPlayerColors] = {};
  int16_t assigned[kMaximumNetPlayers];
  std::fill(std::begin(assigned), std::end(assigned), int16_t(-1));

  // The single place where a colour is handed out, so the record, taken and assigned stay in step.
  // Without teams the team follows the colour; with teams it is left alone, as in_pass still needs
  // it for later passes.
  auto give = [&](Ref<setup_player_info> info, int32_t i, int16_t c) {
    info.set(setup_player_info::color, c);
    if (!teams) info.set(setup_player_info::team, c);
    taken[c] = true;
    assigned[i] = c;
  };
  // A team outside 0..7 is handled as team 0.
  auto in_pass = [&](Ref<setup_player_info> info, int32_t team) {
    if (!teams) return true;
    int16_t t = info.get(setup_player_info::team);
    return (is_player_color(t) ? t : 0) == team;
  };
  for (int32_t team = 0; team < (teams ? kPlayerColors : 1); ++team) {
    // Wishes are met first within a team. If three players of one team want 5, 5 and 1, the first
    // gets 5 and the third gets 1; the second stays at -1 for the loop below.
    for (int32_t i = 0; i < players; ++i) {
      Ref<setup_player_info> info{self.call(NetGetPlayerData, int16_t(i))};
      if (!in_pass(info, team)) continue;
      int16_t d = info.get(setup_player_info::desired_color);
      if (is_player_color(d) && !taken[d]) give(info, i, d);
      self.poll();
    }
    // Leftover players are served before the next team's wishes, so lower teams have priority.
    // Suppose two players of team 0 both want 3 and one of team 1 wants 0: the first gets 3, the
    // second falls back to 0, and the third ends up with 1.
    for (int32_t i = 0; i < players; ++i) {
      Ref<setup_player_info> info{self.call(NetGetPlayerData, int16_t(i))};
      if (!in_pass(info, team) || assigned[i] != -1) continue;
      // Searching only below players is enough: each taken colour belongs to one player who
      // already has his, so while someone is still without one, fewer than players colours are
      // taken and one of 0..players-1 is free.
      int16_t c = 0;
      while (c < players && taken[c]) ++c;
      if (c < players) give(info, i, c);
      self.poll();
    }
  }
}

// network_join() -> true when the gatherer started the game with this machine in it.
VH_ROUTINE(network_join) {
  constexpr uint32_t kInfo = 0, kItem = 50, kPort = 52, kDevice = 56, kItems = 60;
  Frame<kItems + kDialogItemLocalsSize> frame(self);
  uint32_t info = frame.local(kInfo), item_hit = frame.local(kItem);
  uint32_t old_port = frame.local(kPort), old_device = frame.local(kDevice);
  DialogItemLocals locals{frame.local(kItems)};
  Ref<setup_player_info> player{info};
  uint32_t name = info + setup_player_info::name.offset;

  if (u8(self.call(NetEnter)) == 0) {
    ctx.r[3] = 0;
    return;
  }
  uint32_t dialog = self.call(myGetNewDialog, kJoinDialog, uint32_t(0), uint32_t(0xFFFFFFFF), kJoinHeaderPicture);
  uint32_t filter = self.call_import(Import::NewRoutineDescriptor, join_dialog_filter_vector.vector(),
                                     kProcInfoModalFilter, kPowerPCInstructionSet);

  // The name from the preferences, at most 32 characters.
  uint32_t source = join_player_prefs().address + player_preferences_data::name.offset;
  // The name field is 33 bytes, a length byte and 32 characters, so the length is capped before
  // copying. The text is moved without its prefix, and the capped length is then written in front.
  uint8_t length = std::min(load<uint8_t>(source), kMaxPlayerNameLength);
  self.call_import(Import::BlockMove, source + 1, name + 1, int32_t(length));
  store<uint8_t>(name, length);
  self.call_import(Import::SetDialogItemText, get_dialog_item(self, dialog, kJoinName, locals), name);
  self.call_import(Import::SelectDialogItemText, dialog, kJoinName, int16_t(0), kSelectAll);
  // Control values count from 1 while teams and colours are stored from 0, so stored 0..7 shows as
  // 1..8. The 1 is taken off again when the controls are read after Join.
  self.call(modify_control, dialog, kJoinTeam, kHiliteActive,
            int16_t(join_player_prefs().get(player_preferences_data::team) + 1));
  self.call(modify_control, dialog, kJoinColor, kHiliteActive,
            int16_t(join_player_prefs().get(player_preferences_data::color) + 1));
  if (load<uint8_t>(name) == 0) self.call(modify_control, dialog, kJoinJoin, kHiliteInactive, kLeaveAsItIs);
  self.call(getpstr, temporary_string.address(), kJoinStatusStrings, int16_t(0));
  self.call_import(Import::SetDialogItemText, get_dialog_item(self, dialog, kJoinStatus, locals),
                   temporary_string.address());

  // The filter sets this flag when the game starts. It is a global that outlives the dialog, so a
  // value left by an earlier join would end this loop at once.
  join_game_starting.set(0);
  self.call_import(Import::GetGWorld, old_port, old_device);
  self.call_import(Import::SetPort, dialog);
  self.call_import(Import::ShowWindow, dialog);
  bool joined = false;
  for (;;) {
    self.call_import(Import::ModalDialog, filter, item_hit);
    if (load<int16_t>(item_hit) == kJoinJoin) {
      self.call_import(Import::SetPort, dialog);
      self.call_import(Import::GetDialogItemText, get_dialog_item(self, dialog, kJoinName, locals),
                       temporary_string.address());
      // The edit field can return up to 255 characters. They are received in the larger temporary
      // string and cut there to 32, as copying them straight into name would run past its 33
      // bytes.
      if (load<uint8_t>(temporary_string.address()) > kMaxPlayerNameLength)
        store<uint8_t>(temporary_string.address(), kMaxPlayerNameLength);
      self.call(pstrcpy, name, temporary_string.address());
      player.set(setup_player_info::team, int16_t(s16(self.call(get_dialog_control_value, dialog, kJoinTeam)) - 1));
      player.set(setup_player_info::color, int16_t(s16(self.call(get_dialog_control_value, dialog, kJoinColor)) - 1));
      player.set(setup_player_info::desired_color, player.get(setup_player_info::color));
      self.call_import(Import::SetCursor, load<uint32_t>(self.call_import(Import::GetCursor, kWatchCursor)));
      joined = u8(self.call(NetGameJoin, name, network_entity_type.address, info, uint32_t(kPlayerInfoBlockSize),
                            kNetworkVersion)) != 0;
      self.call_import(Import::SetCursor, qd.address() + kQdArrow);
      if (!joined) {
        // A failed join is treated as a cancel and ends the loop. joined stays false, so the
        // clean-up below skips NetCancelJoin and goes straight to NetExit.
        store<int16_t>(item_hit, kJoinCancel);
      } else {
        // The name is fixed from now on: its field becomes static text.
        self.call_import(Import::SelectDialogItemText, dialog, kJoinName, int16_t(0), int16_t(0));
        get_dialog_item(self, dialog, kJoinName, locals);
        self.call_import(Import::SetDialogItem, dialog, kJoinName, kStaticTextItem, locals.item_handle(), locals.box);
        // -1 means the dialog has no active edit field, so the Dialog Manager stops sending typing
        // to the item that has just become static text.
        store<int16_t>(dialog + kDialogEditField, -1);
        // The rectangle is grown by four pixels to take in the frame drawn around an edit field.
        // Erasing removes that frame, and invalidating brings an update event that redraws the
        // name as plain text.
        self.call_import(Import::InsetRect, locals.box, int16_t(-4), int16_t(-4));
        self.call_import(Import::EraseRect, locals.box);
        self.call_import(Import::InvalRect, locals.box);
        self.call(modify_control, dialog, kJoinTeam, kHiliteInactive, kLeaveAsItIs);
        self.call(modify_control, dialog, kJoinColor, kHiliteInactive, kLeaveAsItIs);
        self.call(modify_control, dialog, kJoinJoin, kHiliteInactive, kLeaveAsItIs);
        // Preferences are written only after a successful join, from the same values that were
        // sent, so a cancelled dialog or a failed attempt leaves them unchanged.
        self.call(pstrcpy, join_player_prefs().address + player_preferences_data::name.offset, name);
        join_player_prefs().set(player_preferences_data::team, player.get(setup_player_info::team));
        join_player_prefs().set(player_preferences_data::color, player.get(setup_player_info::color));
        self.call(write_preferences);
        self.call(getpstr, temporary_string.address(), kJoinStatusStrings, int16_t(1));
        self.call_import(Import::SetDialogItemText, get_dialog_item(self, dialog, kJoinStatus, locals),
                         temporary_string.address());
      }
    }
    if (join_game_starting.get() != 0 || load<int16_t>(item_hit) == kJoinCancel) break;
    self.poll();
  }
  self.call_import(Import::DisposeRoutineDescriptor, filter);
  self.call(MyDisposeDialog, dialog, kJoinDialog);
  self.call_import(Import::SetGWorld, load<uint32_t>(old_port), load<uint32_t>(old_device));

  // The start flag is tested before anything else, so the network stays open on this path. Every
  // other way out cancels a join that had succeeded and then leaves the network.
  if (join_game_starting.get() != 0) {
    Ref<net_game_data> data{self.call(NetGetGameData)};
    self.call(NetSetInitialParameters, data.get(net_game_data::initial_parameter_1),
              data.get(net_game_data::initial_parameter_2));
    ctx.r[3] = 1;
    return;
  }
  if (joined) self.call(NetCancelJoin);
  self.call(NetExit);
  ctx.r[3] = 0;
}

// join_dialog_filter_proc(dialog, event, item hit) -> handled: follows the join and keeps
// the join button in step with the name.
VH_ROUTINE(join_dialog_filter_proc) {
  uint32_t dialog = ctx.r[3], event = ctx.r[4], item_hit = ctx.r[5];
  Frame<8 + 256 + kDialogItemLocalsSize> frame(self);
  uint32_t old_port = frame.local(0), old_device = frame.local(4), text = frame.local(8);
  DialogItemLocals locals{frame.local(8 + 256)};
  self.call_import(Import::GetGWorld, old_port, old_device);
  self.call_import(Import::SetPort, dialog);
  bool handled = false;

  // The grid is drawn on an update event without marking it handled, so the general filter still
  // sees the event.
  if (load<uint16_t>(event + kEventWhat) == kUpdateKind && load<uint32_t>(event + kEventMessage) == dialog)
    self.call(update_player_list_item, dialog, kJoinPlayers);
  int16_t state = int16_t(s16(self.call(NetUpdateJoinState)));
  if (state >= net_state_no_change && state <= net_state_join_error) {
    // The table starts at result -1, hence the shift by one: -1 reads entry 0 and 10 reads entry
    // 11, the last of twelve. The range test above keeps other results away from the table.
    uint32_t target = join_state_cases.entry(uint32_t(state + 1));
    switch (target) {
      case kJoinEndedCase:
      case kJoinErrorCase:
        // An ended or failed join is reported as a press of Cancel, which is the value
        // network_join's loop tests to leave.
        store<int16_t>(item_hit, kJoinCancel);
        handled = true;
        break;
      // Once the gatherer has accepted this machine, the player can no longer back out with the
      // Cancel button.
      case kJoinAcceptedCase: self.call(modify_control, dialog, kJoinCancel, kHiliteInactive, int16_t(0)); break;
      case kJoinStartingCase:
        join_game_starting.set(1);
        handled = true;
        break;
      case kJoinPlayerListCase:
        // The status text changes only when the previous filter call returned the waiting state,
        // that is, on the first player list. Later lists just redraw the grid.
        if (last_join_state.get() == net_state_waiting) {
          Ref<net_game_data> data{self.call(NetGetGameData)};
          self.call(get_network_joined_message, temporary_string.address(), data.get(net_game_data::game_type));
          // The message is built as a C string, but SetDialogItemText takes a length-prefixed one,
          // so it is converted in place first.
          self.call_import(Import::c2pstr, temporary_string.address());
          self.call_import(Import::SetDialogItemText, get_dialog_item(self, dialog, kJoinStatus, locals),
                           temporary_string.address());
        }
        self.call(update_player_list_item, dialog, kJoinPlayers);
        break;
      case kJoinNothingCase: break;
      default: self.dispatch(target); return;
    }
  }
  // Stored after the switch, because the player list case compares against the result of the call
  // before this one.
  last_join_state.set(state);
  bool can_join = false;
  // Join is available only while the result is net_state_no_change and the name field has text.
  // The field is read on every call, so the button follows the typing. The 256 bytes of text hold
  // the longest length-prefixed string.
  if (state == net_state_no_change) {
    self.call_import(Import::GetDialogItemText, get_dialog_item(self, dialog, kJoinName, locals), text);
    can_join = load<uint8_t>(text) != 0;
  }
  self.call(modify_control, dialog, kJoinJoin, can_join ? kHiliteActive : kHiliteInactive, kLeaveAsItIs);

  self.call_import(Import::SetGWorld, load<uint32_t>(old_port), load<uint32_t>(old_device));
  ctx.r[3] = handled ? 1 : uint32_t(u8(self.call(general_filter_proc, dialog, event, item_hit)));
}
