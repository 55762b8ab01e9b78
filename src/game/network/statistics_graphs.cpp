// The graphs of the post-game statistics: a column of bevelled name boxes and beside each a
// bevelled bar, split into kills and deaths per opponent or filled like a meter in
// proportion to the score, with the numbers beside the bars and the totals lines below.
#include "game/network/statistics.h"
#include "game/shell/dialogs.h"

namespace game {
namespace {
// Draws statistics graphs into the dialog's graph item from a table of post_game_ranking records,
// one row per player or team. The three graph routines at the end build that table in a local
// frame, sort it, and pass the same table and count to draw_names and then to a bar routine, so a
// name box and the bar beside it describe the same entry. The two score graphs read
// post_game_rankings, which must be filled beforehand, while the team kill graph counts afresh
// from the player records. The box routines work on the port's foreground colour and put it back
// when done. temporary_string is shared scratch space, so its text has to be drawn or stored
// before the next text is built.
constexpr uint32_t kGraphsRgbSize = 6, kGraphsRectSize = 8;
constexpr uint32_t kGraphsStringBuffer = 256;
constexpr int16_t kCenteredBothWays = kCenterHorizontal | kCenterVertical;

// A working copy of a QuickDraw rectangle, with the fields in QuickDraw's order: top, left,
// bottom, right at byte offsets 0, 2, 4 and 6. Code that patches a stored rectangle directly
// relies on this, writing left at +2 and right at +6.
struct Rect16 {
  int16_t top, left, bottom, right;
};
Rect16 read_rect(uint32_t at) {
  return {load<int16_t>(at), load<int16_t>(at + 2), load<int16_t>(at + 4), load<int16_t>(at + 6)};
}
void write_rect(uint32_t at, const Rect16& r) {
  store<int16_t>(at, r.top);
  store<int16_t>(at + 2, r.left);
  store<int16_t>(at + 4, r.bottom);
  store<int16_t>(at + 6, r.right);
}

// Each component of `from` scaled by `factor` into `to`, as the C library converts a
// double to an unsigned integer, kept to 16 bits.
void scale_color(uint32_t from, double factor, uint32_t to) {
  for (uint32_t k = 0; k < kGraphsRgbSize; k += 2)
    store<uint16_t>(to + k, uint16_t(double_to_u32(double(load<uint16_t>(from + k)) * factor)));
}

// Interface colour 15 scaled by `factor`.
void scaled_base_color(Routine& self, double factor, uint32_t to) {
  self.call(_get_interface_color, kBevelBaseColor, to);
  scale_color(to, factor, to);
}

// The graph item's rectangle.
Rect16 graph_frame(Routine& self, uint32_t dialog) {
  Frame<kDialogItemLocalsSize> frame(self);
  DialogItemLocals item{frame.local(0)};
  get_dialog_item(self, dialog, kStatisticsGraph, item);
  return read_rect(item.box);
}
// The first row's name box. It ends 10 + 114 = 124 pixels from the graph's left edge, 5 short of
// where first_bar starts at 129. Changing one of these constants means checking the others.
Rect16 name_box(const Rect16& g) {
  int16_t top = int16_t(g.top + kGraphTop), left = int16_t(g.left + kNameLeft);
  return {top, left, int16_t(top + kRowHeight), int16_t(left + kNameWidth)};
}
// The first row's bar, level with its name box. The 60 pixels kept free at the right hold the
// numbers, which start kLabelGap past the bar and so have 55 pixels of width.
Rect16 first_bar(const Rect16& g) {
  int16_t top = int16_t(g.top + kGraphTop);
  return {top, int16_t(g.left + kBarLeft), int16_t(top + kRowHeight), int16_t(g.right - kBarRightMargin)};
}
// Moves a box down one row without changing its height. With boxes 28 high and a pitch of 33, rows
// lie 5 pixels apart, and the eighth ends 20 + 7 * 33 + 28 = 279 pixels below the graph's top.
void next_row(Rect16& r) {
  r.top = int16_t(r.top + kGraphRowPitch);
  r.bottom = int16_t(r.bottom + kGraphRowPitch);
}

// The table may be post_game_rankings or a sorted local copy, so a row number is a position in
// that table and not a player number.
Ref<post_game_ranking> entry_of(uint32_t table, int32_t row) { return Ref<post_game_ranking>{table}[row]; }
int16_t player_team(int32_t player) { return get_player(player).get(player_data::team); }
// The times player `killer` killed player `victim`.
int16_t kills_by(int32_t killer, int32_t victim) {
  return load<int16_t>(get_player(victim).address + kKillsTakenFromPlayer + kDamageRecordSize * uint32_t(killer));
}

// One half of a kill box: a segment per opponent with entries in `counts`, then the rest of
// `total` in the rest colour.
void draw_kill_half(Routine& self, uint32_t segment, uint32_t color, int16_t left, int32_t width, int32_t max,
                    Ref<post_game_ranking> entry, uint32_t counts, int16_t total) {
  store<int16_t>(segment + 2, left);
  int32_t covered = 0;
  bool team = entry.get(post_game_ranking::player_index) == kTeamEntry;
  for (int32_t j = 0; j < kMaximumRankings; ++j) {
    int16_t count = load<int16_t>(counts + 2 * uint32_t(j));
    // Slots without entries are passed over before any player is looked up, so no colour is
    // fetched for them.
    if (count > 0) {
      covered = wrap_add(covered, count);
      // The right edge comes from the running sum, not from this segment's own width, so rounding
      // does not build up. With width 100, max 3 and three counts of 1, the edges fall at 33, 66
      // and 100; adding separate widths would stop at 99.
      store<int16_t>(segment + 6, int16_t(left + divw(wrap_mul(covered, width), max)));
      // In a team's entry the slot number is itself the team's colour number; in a player's entry
      // the slot is a player number whose colour has to be looked up.
      int16_t index = team ? int16_t(j) : get_player(j).get(player_data::color);
      self.call(_get_interface_color, index, color);
      self.call_import(Import::RGBForeColor, color);
      self.call_import(Import::PaintRect, segment);
      // The next segment begins where this one ended, and so does the rest segment below.
      store<int16_t>(segment + 2, load<int16_t>(segment + 6));
    }
    self.poll();
  }
  // The total can exceed the sum of the slots, because kills by or of monsters go into the totals
  // alone. With slots adding up to 5 and a total of 7, the last 2 units are painted here.
  if (covered < total) {
    store<int16_t>(segment + 6, int16_t(left + divw(wrap_mul(int32_t(total), width), max)));
    scaled_base_color(self, kill_rest_factor.get(), color);
    self.call_import(Import::RGBForeColor, color);
    self.call_import(Import::PaintRect, segment);
  }
}

// Meters take 16-bit values: a ranking beyond them (a long game's score in ticks) is halved
// together with the maximum until both fit, so the bar keeps its proportion.
void fit_meter(int32_t& value, int32_t& maximum) {
  auto fits = [](int32_t v) { return v >= -32768 && v <= 32767; };
  while (!fits(value) || !fits(maximum)) {
    value >>= 1;
    maximum >>= 1;
  }
}
}  // namespace
}  // namespace game

// draw_beveled_box(frame colour or 0, rect, bevel): the face, the shaded top and left edges
// and the light bottom and right ones, and optionally a two-pixel frame inside the bevel.
VH_ROUTINE(draw_beveled_box) {
  // The frame colour is the address of an RGB record, not a colour number; 0 means no frame.
  uint32_t frame_color = ctx.r[3], rect = ctx.r[4];
  int32_t bevel = s16(ctx.r[5]);
  Frame<3 * kGraphsRgbSize + kGraphsRectSize + 4> frame(self);
  uint32_t saved = frame.local(0), light = frame.local(6), shade = frame.local(12), copy = frame.local(20);
  // The caller's foreground colour is kept here and restored on the last line, since the box
  // changes it several times.
  self.call_import(Import::GetForeColor, saved);
  self.call(_get_interface_color, kBoxFaceColor, light);
  self.call_import(Import::RGBForeColor, light);
  self.call_import(Import::PaintRect, rect);
  Rect16 r = read_rect(rect);
  // The edges need room for a bevel on both sides plus some face between them: with a bevel of 4,
  // a box 8 pixels wide or high stays flat and one of 9 gets its edges.
  if (r.right - r.left > 2 * bevel && r.bottom - r.top > 2 * bevel) {
    self.call(_get_interface_color, kBevelBaseColor, light);
    scale_color(light, bevel_light_factor.get(), light);
    // The shade is derived from the light colour after that has been scaled, so the two scalings
    // must stay in this order.
    scale_color(light, bevel_shade_factor.get(), shade);
    self.call_import(Import::RGBForeColor, shade);
    // Ring i is drawn i pixels further in, and its lines shorten by i at both ends, which mitres
    // the corners.
    for (int32_t i = 0; i < bevel; ++i) {
      self.call_import(Import::MoveTo, int16_t(r.left + i), int16_t(r.top + i));
      self.call_import(Import::LineTo, int16_t(r.right - i), int16_t(r.top + i));
      self.call_import(Import::MoveTo, int16_t(r.left + i), int16_t(r.top + i));
      self.call_import(Import::LineTo, int16_t(r.left + i), int16_t(r.bottom - i));
      self.poll();
    }
    self.call_import(Import::RGBForeColor, light);
    for (int32_t i = 0; i < bevel; ++i) {
      self.call_import(Import::MoveTo, int16_t(r.right - i), int16_t(r.bottom - i));
      self.call_import(Import::LineTo, int16_t(r.left + i), int16_t(r.bottom - i));
      self.call_import(Import::MoveTo, int16_t(r.right - i), int16_t(r.bottom - i));
      self.call_import(Import::LineTo, int16_t(r.right - i), int16_t(r.top + i));
      self.poll();
    }
  }
  if (frame_color != 0) {
    // The insets are applied to a copy, so the caller's rectangle is left as it was. Two one-pixel
    // frames, the second a pixel further in, make up the two-pixel frame.
    write_rect(copy, r);
    self.call_import(Import::RGBForeColor, frame_color);
    self.call_import(Import::InsetRect, copy, int16_t(bevel), int16_t(bevel));
    self.call_import(Import::FrameRect, copy);
    self.call_import(Import::InsetRect, copy, int16_t(1), int16_t(1));
    self.call_import(Import::FrameRect, copy);
  }
  self.call_import(Import::RGBForeColor, saved);
}

// draw_beveled_text_box(frame colour or 0, rect, bevel, text, flags, text colour): a
// bevelled box with the text inside the bevel, unless the text colour is -1.
VH_ROUTINE(draw_beveled_text_box) {
  uint32_t frame_color = ctx.r[3], rect = ctx.r[4], text = ctx.r[6];
  int16_t bevel = int16_t(s16(ctx.r[5])), flags = int16_t(s16(ctx.r[7])), color = int16_t(s16(ctx.r[8]));
  Frame<kGraphsRectSize> frame(self);
  uint32_t inner = frame.local(0);
  self.call(draw_beveled_box, frame_color, rect, bevel);
  // Here the colour is an interface colour number, unlike the frame colour, which is an address.
  // The text is laid out in a copy of the rectangle inset by the bevel, so centring is relative to
  // the face.
  if (color != -1) {
    write_rect(inner, read_rect(rect));
    self.call_import(Import::InsetRect, inner, bevel, bevel);
    self.call(_draw_screen_text, text, inner, flags, kBoxTextFont, color);
  }
}

// draw_beveled_meter_box(rect, bevel, maximum, value, colour): a bevelled box filled from
// its left in proportion value / maximum.
VH_ROUTINE(draw_beveled_meter_box) {
  uint32_t rect = ctx.r[3], color = ctx.r[7];
  int16_t bevel = int16_t(s16(ctx.r[4]));
  int32_t maximum = s16(ctx.r[5]), value = s16(ctx.r[6]);
  Frame<kGraphsRectSize + kGraphsRgbSize + 2> frame(self);
  uint32_t inner = frame.local(0), saved = frame.local(kGraphsRectSize);
  self.call(draw_beveled_box, uint32_t(0), rect, bevel);
  Rect16 r = read_rect(rect);
  r.left = int16_t(r.left + bevel);
  r.right = int16_t(r.right - bevel);
  // The fill keeps one pixel more than the bevel clear at top and bottom, so some of the face
  // shows above and below it.
  r.top = int16_t(r.top + bevel + 1);
  r.bottom = int16_t(r.bottom - bevel - 1);
  // The maximum is the divisor, so a caller must not pass 0. With an inner width of 192, value 3
  // and maximum 4, the fill is 192 * 3 / 4 = 144 pixels wide.
  r.right = int16_t(r.left + divw(wrap_mul(value, r.right - r.left), maximum));
  write_rect(inner, r);
  self.call_import(Import::GetForeColor, saved);
  self.call_import(Import::RGBForeColor, color);
  self.call_import(Import::PaintRect, inner);
  self.call_import(Import::RGBForeColor, saved);
}

// draw_beveled_kill_box(rect, bevel, maximum, row, table): a bevelled bar whose upper half
// shows the row's kills and lower half its deaths, a coloured segment per opponent, with a
// mark per unit when units are wide enough.
VH_ROUTINE(draw_beveled_kill_box) {
  uint32_t rect = ctx.r[3], table = ctx.r[7];
  int16_t bevel = int16_t(s16(ctx.r[4]));
  int32_t max = s16(ctx.r[5]), row = s16(ctx.r[6]);
  Frame<2 * kGraphsRgbSize + kGraphsRectSize + 4> frame(self);
  uint32_t saved = frame.local(0), color = frame.local(6), segment = frame.local(12);
  self.call(draw_beveled_box, uint32_t(0), rect, bevel);
  Rect16 inner = read_rect(rect);
  inner.top = int16_t(inner.top + bevel);
  inner.left = int16_t(inner.left + bevel);
  inner.bottom = int16_t(inner.bottom - bevel);
  inner.right = int16_t(inner.right - bevel);
  int32_t width = inner.right - inner.left;
  self.call_import(Import::GetForeColor, saved);
  // The maximum is 0 when no entry has a kill or a death. The bar then stays an empty box, and the
  // divisions by max are not reached.
  if (max > 0) {
    Ref<post_game_ranking> entry = entry_of(table, row);
    // The halves stop 3 pixels short of the middle on either side, leaving a 6-pixel strip of face
    // between them. In a row 28 high with a bevel of 4, the inside runs from 4 to 24 and the
    // middle is 14, so kills take 4 to 11 and deaths 17 to 24.
    int32_t middle = (inner.top + inner.bottom) >> 1;
    if (entry.get(post_game_ranking::kill_total) > 0) {
      // The segment starts with zero width at the inner left edge; draw_kill_half widens it.
      write_rect(segment, {inner.top, inner.left, int16_t(middle - 3), inner.left});
      draw_kill_half(self, segment, color, inner.left, width, max, entry, entry.address + post_game_ranking::kills.offset,
                     entry.get(post_game_ranking::kill_total));
    }
    if (entry.get(post_game_ranking::death_total) > 0) {
      write_rect(segment, {int16_t(middle + 3), inner.left, inner.bottom, inner.left});
      draw_kill_half(self, segment, color, inner.left, width, max, entry,
                     entry.address + post_game_ranking::deaths.offset, entry.get(post_game_ranking::death_total));
      // Units narrower than 5 pixels get no marks: they would run together.
      if (divw(width, max) >= 5) {
        self.call(_get_interface_color, kBoxFaceColor, color);
        self.call_import(Import::RGBForeColor, color);
        // Marks use the same formula as the segment edges, so they fall exactly on them. They run
        // from 1 to max - 1, leaving out both ends: with width 192 and max 4 they stand at 48, 96
        // and 144.
        for (int32_t i = 1; i < max; ++i) {
          int16_t x = int16_t(inner.left + divw(wrap_mul(i, width), max));
          self.call_import(Import::MoveTo, x, inner.top);
          self.call_import(Import::LineTo, x, inner.bottom);
          self.poll();
        }
      }
    }
  }
  self.call_import(Import::RGBForeColor, saved);
}

// draw_names(dialog, table, count): the eight name boxes, empty past the entries.
VH_ROUTINE(draw_names) {
  uint32_t dialog = ctx.r[3], table = ctx.r[4];
  int32_t count = s16(ctx.r[5]);
  Frame<kGraphsRectSize + kGraphsRgbSize + 2> frame(self);
  uint32_t box = frame.local(0), color = frame.local(kGraphsRectSize);
  Rect16 r = name_box(graph_frame(self, dialog));
  // All eight rows are drawn whatever the count, so entries left from a previously shown graph are
  // painted over.
  for (int32_t row = 0; row < kGraphRows; ++row) {
    write_rect(box, r);
    if (row < count) {
      Ref<post_game_ranking> entry = entry_of(table, row);
      if (entry.get(post_game_ranking::player_index) == kTeamEntry) {
        int16_t team = entry.get(post_game_ranking::color);
        self.call(_get_interface_color, team, color);
        self.call(getcstr, temporary_string.address(), kTeamNameStrings, team);
        // A team's box gets a frame in the team's colour as well as coloured text; a player's box
        // below passes 0 and has coloured text only. The team number also selects the name in the
        // string list.
        self.call(draw_beveled_text_box, color, box, kGraphBevel, temporary_string.address(), kCenteredBothWays,
                  entry.get(post_game_ranking::color));
      } else {
        Ref<player_data> player = get_player(entry.get(post_game_ranking::player_index));
        self.call(draw_beveled_text_box, uint32_t(0), box, kGraphBevel, player.address + kPlayerName,
                  kCenteredBothWays, player.get(player_data::color));
      }
    } else {
      self.call(draw_beveled_box, uint32_t(0), box, kGraphBevel);
    }
    next_row(r);
    self.poll();
  }
}

// draw_kill_bars(dialog, table, count): a kill box per entry with its two numbers, then the
// totals lines with the rates per minute in items 4 and 5.
VH_ROUTINE(draw_kill_bars) {
  uint32_t dialog = ctx.r[3], table = ctx.r[4];
  int32_t count = s16(ctx.r[5]);
  Frame<2 * kGraphsStringBuffer + 2 * kGraphsRectSize + kDialogItemLocalsSize> frame(self);
  uint32_t kill_format = frame.local(0), death_format = frame.local(kGraphsStringBuffer);
  uint32_t bar = frame.local(2 * kGraphsStringBuffer), label = frame.local(2 * kGraphsStringBuffer + kGraphsRectSize);
  DialogItemLocals item{frame.local(2 * kGraphsStringBuffer + 2 * kGraphsRectSize)};
  self.call(getcstr, kill_format, kStatisticsStrings, int16_t(0));
  self.call(getcstr, death_format, kStatisticsStrings, int16_t(1));
  Rect16 g = graph_frame(self, dialog);
  Rect16 b = first_bar(g);

  // One maximum over both kills and deaths puts all the bars on the same scale, so lengths can be
  // compared between rows and between the halves of a row.
  int32_t max = 0;
  for (int32_t i = 0; i < count; ++i) {
    Ref<post_game_ranking> entry = entry_of(table, i);
    max = std::max<int32_t>(max, entry.get(post_game_ranking::kill_total));
    max = std::max<int32_t>(max, entry.get(post_game_ranking::death_total));
    self.poll();
  }

  for (int32_t row = 0; row < kGraphRows; ++row) {
    write_rect(bar, b);
    if (row < count) {
      self.call(draw_beveled_kill_box, bar, kGraphBevel, int16_t(max), int16_t(row), table);
      int16_t middle = int16_t((b.top + b.bottom) >> 1);
      Ref<post_game_ranking> entry = entry_of(table, row);
      self.call(psprintf, temporary_string.address(), kill_format, int32_t(entry.get(post_game_ranking::kill_total)));
      // The label takes the height of the bar's upper half and the deaths label that of the lower,
      // both reaching to the graph's right edge.
      write_rect(label, {b.top, int16_t(b.right + kLabelGap), int16_t(middle - 3), g.right});
      // psprintf leaves a length-prefixed string, so the drawing call is given the text after the
      // length byte. SetDialogItemText further down expects the prefix and gets the buffer's
      // start.
      self.call(_draw_screen_text, temporary_string.address() + 1, label, int16_t(kCenterVertical), kLabelFont,
                kLabelColor);
      self.call(psprintf, temporary_string.address(), death_format,
                int32_t(entry_of(table, row).get(post_game_ranking::death_total)));
      write_rect(label, {int16_t(middle + 3), int16_t(b.right + kLabelGap), b.bottom, g.right});
      self.call(_draw_screen_text, temporary_string.address() + 1, label, int16_t(kCenterVertical), kLabelFont,
                kLabelColor);
    } else {
      self.call(draw_beveled_box, uint32_t(0), bar, kGraphBevel);
    }
    next_row(b);
    self.poll();
  }

  // Returns the port to the plain 12-point system font after the row labels and before the totals
  // items are set.
  self.call_import(Import::TextFace, int16_t(0));
  self.call_import(Import::TextFont, int16_t(0));
  self.call_import(Import::TextSize, int16_t(12));

  int32_t kills = 0, deaths = 0;
  for (int32_t i = 0; i < count; ++i) {
    kills = wrap_add(kills, entry_of(table, i).get(post_game_ranking::kill_total));
    deaths = wrap_add(deaths, entry_of(table, i).get(post_game_ranking::death_total));
    self.poll();
  }
  // Ticks become seconds and then minutes, with each step rounded to single precision.
  double minutes = fdivs(fdivs(single(double(world().get(world_state_data::tick_count))), ticks_per_second.get()),
                         seconds_per_minute.get());
  double least = minimum_game_minutes.get();
  // The total is divided by the time only when the game lasted longer than the minimum. Otherwise
  // the rate shown is the minimum's own value, whatever the number of kills.
  double kill_rate = minutes > least ? fdivs(double(kills), minutes) : least;
  double death_rate = minutes > least ? fdivs(double(deaths), minutes) : least;

  // The totals lines reuse the first format buffer.
  self.call(getcstr, kill_format, kStatisticsStrings, int16_t(5));
  // The arguments are an integer and then a double, so strings 5 and 6 must have their conversions
  // in that order; strings 0 and 1 take a single integer.
  self.call(psprintf, temporary_string.address(), kill_format, kills, kill_rate);
  get_dialog_item(self, dialog, kStatisticsKillTotals, item);
  self.call_import(Import::SetDialogItemText, item.item_handle(), temporary_string.address());
  self.call(getcstr, kill_format, kStatisticsStrings, int16_t(6));
  self.call(psprintf, temporary_string.address(), kill_format, deaths, death_rate);
  get_dialog_item(self, dialog, kStatisticsDeathTotals, item);
  self.call_import(Import::SetDialogItemText, item.item_handle(), temporary_string.address());
}

// draw_score_bars(dialog, table, count): a meter per entry in proportion to its ranking
// (to the lowest one when rankings are negative, as in a tag game), with the ranking's text.
VH_ROUTINE(draw_score_bars) {
  uint32_t dialog = ctx.r[3], table = ctx.r[4];
  int32_t count = s16(ctx.r[5]);
  Frame<2 * kGraphsRectSize + kGraphsRgbSize + 2 + kDialogItemLocalsSize> frame(self);
  uint32_t bar = frame.local(0), label = frame.local(kGraphsRectSize), color = frame.local(2 * kGraphsRectSize);
  DialogItemLocals item{frame.local(2 * kGraphsRectSize + kGraphsRgbSize + 2)};
  Rect16 g = graph_frame(self, dialog);
  Rect16 b = first_bar(g);
  int32_t hi = 0, lo = 0;
  for (int32_t i = 0; i < count; ++i) {
    int32_t ranking = entry_of(table, i).get(post_game_ranking::ranking);
    // Both extremes start from the first entry rather than from 0, so a table of negative rankings
    // gets a truly negative hi.
    if (i == 0 || ranking > hi) hi = ranking;
    if (i == 0 || ranking < lo) lo = ranking;
    self.poll();
  }
  // When no ranking is above or below 0, this keeps the meter's divisor from being 0, and the bars
  // come out empty.
  if (hi == 0) hi = 1;

  for (int32_t row = 0; row < kGraphRows; ++row) {
    write_rect(bar, b);
    if (row < count) {
      Ref<post_game_ranking> entry = entry_of(table, row);
      int32_t ranking = entry.get(post_game_ranking::ranking);
      int32_t value = ranking, maximum = hi;
      // One negative ranking switches the whole graph to negated values measured against the
      // lowest. With rankings -100 and -300 the maximum is 300, so the bars fill to a third and
      // completely.
      if (lo < 0) {
        value = wrap_sub(0, ranking);
        maximum = wrap_sub(0, lo);
      }
      fit_meter(value, maximum);
      int16_t player = entry.get(post_game_ranking::player_index);
      if (player == kTeamEntry) {
        self.call(_get_player_color, entry.get(post_game_ranking::color), color);
      } else {
        // A player's bar colour comes from the network player data, a team's from the number in
        // its entry.
        uint32_t info = self.call(NetGetPlayerData, player);
        self.call(_get_player_color, load<int16_t>(info + kNetPlayerInfoColor), color);
      }
      self.call(draw_beveled_meter_box, bar, kGraphBevel, int16_t(maximum), int16_t(value), color);
      // The text is made from the ranking in the table, not from `value`, which may have been
      // negated and halved for the meter. This routine's result is drawn from its first byte,
      // unlike psprintf's.
      self.call(calculate_ranking_text_for_post_game, temporary_string.address(),
                entry_of(table, row).get(post_game_ranking::ranking));
      write_rect(label, {b.top, int16_t(b.right + kLabelGap), b.bottom, g.right});
      self.call(_draw_screen_text, temporary_string.address(), label, int16_t(kCenterVertical), kLabelFont,
                kLabelColor);
    } else {
      self.call(draw_beveled_box, uint32_t(0), bar, kGraphBevel);
    }
    next_row(b);
    self.poll();
  }
  // draw_kill_bars writes its totals into these two items. They are overwritten here so that its
  // lines do not remain when the dialog changes to a score graph.
  get_dialog_item(self, dialog, kStatisticsDeathTotals, item);
  self.call_import(Import::SetDialogItemText, item.item_handle(), graph_empty_text.address);
  get_dialog_item(self, dialog, kStatisticsKillTotals, item);
  self.call_import(Import::SetDialogItemText, item.item_handle(), graph_empty_text.address);
}

// draw_total_scores_graph(dialog): the players by score, with their meters.
VH_ROUTINE(draw_total_scores_graph) {
  uint32_t dialog = ctx.r[3];
  Frame<kMaximumRankings * post_game_ranking::kSize> frame(self);
  uint32_t local = frame.local(0);
  int16_t count = world().get(world_state_data::player_count);
  // Sorting a copy leaves post_game_rankings in its own order for other users. The local table has
  // room for eight entries, so player_count must not exceed that.
  self.call(memcpy, local, post_game_rankings.address(), uint32_t(int32_t(count)) * post_game_ranking::kSize);
  self.call(qsort, local, uint32_t(int32_t(count)), post_game_ranking::kSize, score_rank_compare_vector.vector());
  self.call(draw_names, dialog, local, count);
  self.call(draw_score_bars, dialog, local, count);
}

// draw_team_totals_graph(dialog): the teams' kills and deaths. Kills of team mates do not
// count; deaths at their hands and suicides do.
VH_ROUTINE(draw_team_totals_graph) {
  uint32_t dialog = ctx.r[3];
  Frame<kMaximumRankings * post_game_ranking::kSize> frame(self);
  uint32_t local = frame.local(0);
  // The entries are built up by adding, so they have to start at zero.
  self.call(memset, local, int32_t(0), kMaximumRankings * post_game_ranking::kSize);
  int16_t n = 0;
  for (int16_t t = 0; t < kMaximumRankings; ++t) {
    bool found = false;
    // n counts the teams found so far and moves on only after a team with players. A team without
    // any writes nothing, so its entry is still zero for the next one; n never passes t, which
    // keeps it inside the table.
    Ref<post_game_ranking> entry = entry_of(local, n);
    for (int32_t p = 0; p < world().get(world_state_data::player_count); ++p) {
      if (player_team(p) != t) continue;
      found = true;
      entry.set(post_game_ranking::player_index, kTeamEntry);
      entry.set(post_game_ranking::color, t);
      for (int32_t q = 0; q < world().get(world_state_data::player_count); ++q) {
        // A team number from a peer outside 0..7 has no slot in the tables.
        int16_t team = player_team(q);
        if (team < 0 || team >= kMaximumRankings) continue;
        if (team != player_team(p)) {
          int16_t k = kills_by(p, q);
          entry.set(post_game_ranking::kills, uint32_t(team), int16_t(entry.get(post_game_ranking::kills, uint32_t(team)) + k));
          entry.set(post_game_ranking::kill_total, int16_t(entry.get(post_game_ranking::kill_total) + k));
        }
        // Deaths are added without the team test above, and q may equal p, which brings in
        // suicides. If A and B are team 0 and C is team 1, and A killed B once and C twice while C
        // killed A once, team 0 has 2 kills in slot 1, and deaths of 1 in slot 0 and 1 in slot 1.
        int16_t d = kills_by(q, p);
        entry.set(post_game_ranking::deaths, uint32_t(team), int16_t(entry.get(post_game_ranking::deaths, uint32_t(team)) + d));
        entry.set(post_game_ranking::death_total, int16_t(entry.get(post_game_ranking::death_total) + d));
        self.poll();
      }
      // Monster kills and deaths go into the totals but into no slot, which is what makes
      // draw_kill_half paint a rest segment.
      entry.set(post_game_ranking::kill_total,
                int16_t(entry.get(post_game_ranking::kill_total) + get_player(p).get(player_data::monster_kills_given)));
      entry.set(post_game_ranking::death_total,
                int16_t(entry.get(post_game_ranking::death_total) + get_player(p).get(player_data::monster_kills_taken)));
      self.poll();
    }
    if (found) {
      // Taken once the totals are complete, and before the sort.
      entry.set(post_game_ranking::difference,
                int32_t(entry.get(post_game_ranking::kill_total)) - entry.get(post_game_ranking::death_total));
      ++n;
    }
    self.poll();
  }
  self.call(qsort, local, uint32_t(int32_t(n)), post_game_ranking::kSize, team_rank_compare_vector.vector());
  self.call(draw_names, dialog, local, n);
  self.call(draw_kill_bars, dialog, local, n);
}

// draw_team_total_scores_graph(dialog): the teams by the sum of their players' rankings.
VH_ROUTINE(draw_team_total_scores_graph) {
  uint32_t dialog = ctx.r[3];
  Frame<kMaximumRankings * post_game_ranking::kSize> frame(self);
  uint32_t local = frame.local(0);
  // Only the ranking, player index and colour are filled in below. The kill and death fields stay
  // zero, which is enough because neither draw_names nor draw_score_bars reads them.
  self.call(memset, local, int32_t(0), kMaximumRankings * post_game_ranking::kSize);
  int16_t n = 0;
  for (int16_t t = 0; t < kMaximumRankings; ++t) {
    bool found = false;
    Ref<post_game_ranking> entry = entry_of(local, n);
    for (int32_t e = 0; e < world().get(world_state_data::player_count); ++e) {
      Ref<post_game_ranking> ranked = post_game_ranking_of(e);
      // e is a position in the rankings, which need not match the player number, so the team is
      // looked up through the entry's player_index.
      if (player_team(ranked.get(post_game_ranking::player_index)) != t) continue;
      found = true;
      entry.set(post_game_ranking::player_index, kTeamEntry);
      entry.set(post_game_ranking::color, t);
      // Players of rankings 500 and 300 give their team 800. The sum wraps at 32 bits.
      entry.set(post_game_ranking::ranking,
                wrap_add(entry.get(post_game_ranking::ranking), ranked.get(post_game_ranking::ranking)));
      self.poll();
    }
    if (found) ++n;
    self.poll();
  }
  self.call(qsort, local, uint32_t(int32_t(n)), post_game_ranking::kSize, score_rank_compare_vector.vector());
  self.call(draw_names, dialog, local, n);
  self.call(draw_score_bars, dialog, local, n);
}
