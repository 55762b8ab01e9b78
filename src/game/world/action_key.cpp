// The action key: finding what the player looks at within reach (walking the map polygon by
// polygon along the line of sight, then behind the player for platform doors) and operating
// it.
#include "game/world/action_key.h"

#include "game/actors/monsters.h"
#include "game/actors/players.h"
#include "game/render/shapes.h"
#include "game/world/objects.h"
#include "game/world/scenery.h"

namespace game {
namespace {
constexpr uint32_t kTextBufferSize = 260;  // a 255-character string, two digits and its end

// One walk along the segment from `from` to `to`, starting in `polygon`. Every walk looks
// for platform doors beyond each line it crosses; a walk `ahead` also for panels, movie walls
// and message walls on the line itself, the last line too when nothing lies beyond it. A
// message wall is remembered while the walk goes on; anything else ends it. Returns the
// target (-1 none), its kind written to `type_out`.
int32_t walk(Routine& self, int16_t player, int32_t polygon, uint32_t from, uint32_t to, uint32_t side_out,
             uint32_t type_out, bool ahead) {
  int32_t target = -1;
  // A straight segment through convex polygons enters each at most once: a longer walk is a
  // broken map and ends.
  for (int32_t steps = 0; steps <= world().get(world_state_data::polygon_count); ++steps) {
    int32_t line = s16(self.call(find_line_crossed_leaving_polygon, int16_t(polygon), from, to));
    if (line == -1) break;
    int32_t next = s16(self.call(find_adjacent_polygon, int16_t(polygon), int16_t(line)));

    if (next != -1 && get_polygon(next).get(polygon_data::type) == kPolygonPlatform &&
        u8(self.call(line_is_within_range, get_player(player).get(player_data::monster_index), int16_t(line),
                     kActionKeyRange)) != 0 &&
        u8(self.call(platform_is_legal_player_target, get_polygon(next).get(polygon_data::permutation))) != 0) {
      store<int16_t>(type_out, kTargetPlatform);
      return get_polygon(next).get(polygon_data::permutation);
    }

    if (ahead && u8(self.call(line_is_within_range, get_player(player).get(player_data::monster_index),
                              int16_t(line), kActionKeyRange)) != 0) {
      if (u8(self.call(line_side_has_control_panel, int16_t(line), int16_t(polygon), side_out)) != 0) {
        int16_t side = load<int16_t>(side_out);
        self.call(switch_can_be_toggled, side, true);
        int16_t panel_type = get_side(side).get(side_data::control_panel_type);
        store<int16_t>(type_out, panel_type == kPanelTypeElevator   ? kTargetElevatorPanel
                                 : panel_type == kPanelTypeLevelExit ? kTargetLevelExit
                                                                     : kTargetControlPanel);
        return side;
      }
      Ref<line_data> l = get_line(line);
      if (l.get(line_data::texture_movie) >= 1) {
        store<int16_t>(type_out, kTargetMovieWall);
        return line;
      }
      if (l.get(line_data::flags) & kLineMessage0) {
        store<int16_t>(type_out, kTargetMessage0);
        target = line;
      } else if (l.get(line_data::flags) & kLineMessage1) {
        store<int16_t>(type_out, kTargetMessage1);
        target = line;
      }
    }
    // A wall with nothing beyond (where panels usually hang) was looked at; the walk ends.
    if (next == -1) break;
    polygon = next;
    self.poll();
  }
  return target;
}

// getcstr of a string of the action key's list into `buffer`.
void get_text(Routine& self, uint32_t buffer, int16_t index) {
  self.call(getcstr, buffer, kActionKeyMessageList, index);
}

void play_unplaced(Routine& self, uint32_t physics_offset) {
  int16_t sound = load<int16_t>(physics_globals.get() + physics_offset);
  if (sound != -1) self.call(_play_sound, sound, uint32_t(0), int16_t(-1), int32_t(0x10000));
}

// The level exit on `side`: once the level is complete, the player leaves with everyone for
// the exit's level, unless the exit stands in a polygon whose access level the player lacks;
// the player at this screen is then told so. An exit whose side names none of the level's
// polygons (a damaged map's -1) stands in no polygon that asks for an access level.
void use_level_exit(Routine& self, int16_t player, int32_t side, uint32_t buffer) {
  if (self.call(calculate_level_completion_state) == 0) return;
  int32_t q = get_side(side).get(side_data::polygon_index);
  bool granted = true;
  if (polygon_in_level(q) && get_polygon(q).get(polygon_data::type) == kPolygonAccessLevel)
    granted = u8(self.call(player_has_access_level, player, get_polygon(q).get(polygon_data::permutation))) != 0;
  if (granted) {
    int16_t permutation = get_side(side).get(side_data::control_panel_permutation);
    self.call(TeleportPlayer, player, int16_t(permutation & 0xFF), int16_t(permutation >> 8), true, true, true);
    return;
  }
  if (player != current_player_index.get()) return;
  get_text(self, buffer, kActionKeyRefusalString);
  int32_t level = get_polygon(q).get(polygon_data::permutation);
  uint32_t end = buffer + self.call(strlen, buffer);
  if (level > 9) store<uint8_t>(end++, uint8_t('0' + divw(level, 10)));
  store<uint8_t>(end++, uint8_t('0' + remw(level, 10)));
  store<uint8_t>(end, 0);
  self.call(set_message, buffer, kActionKeyMessageTicks);
  play_unplaced(self, kPhysicsExitRefusedSound);
}

// The movie wall `line`: its movie plays in the wall texture of its clockwise side (or of
// the other side when it has none). A texture whose collection code names no collection (a
// damaged map or saved game; the code is handed on whole, colour table and all) has no
// bitmap to play in, and no movie starts.
void start_wall_movie(Routine& self, int32_t line) {
  Ref<line_data> l = get_line(line);
  int32_t side = l.get(line_data::clockwise_polygon_side_index);
  if (side == -1) side = l.get(line_data::counterclockwise_polygon_side_index);
  if (side == -1) return;  // a line without sides shows no texture to play in
  uint32_t texture = get_side(side).at(side_data::primary_texture).get(side_texture_definition::texture);
  if (texture == 0xFFFFFFFFu || !code_names_a_collection(int16_t((texture >> 10) & 0x3FFF))) return;
  uint32_t bitmap =
      self.call(get_bitmap_definition, int16_t((texture >> 10) & 0x3FFF), int16_t(texture & 0x3FF));
  self.call(setup_texture_movie, bitmap, get_line(line).get(line_data::texture_movie));
}
}  // namespace
}  // namespace game

// update_action_key(player, triggered): when triggered, a scenery door within reach opens;
// otherwise the target the player looks at is operated by its kind.
VH_ROUTINE(update_action_key) {
  int16_t player = int16_t(s16(ctx.r[3]));
  if (u8(ctx.r[4]) == 0) return;
  Frame<4 + kTextBufferSize> frame(self);
  uint32_t type_address = frame.local(0);
  uint32_t buffer = frame.local(4);

  Ref<player_data> p = get_player(player);
  if (self.call(try_to_open_door, player, p.get(player_data::object_index), kActionKeyDoorReach,
                p.get(player_data::facing)) != 0)
    return;
  int32_t target = s16(self.call(find_action_key_target, player, kActionKeyRange, type_address));
  if (target == -1) return;
  uint32_t type = uint32_t(int32_t(load<int16_t>(type_address)));
  if (type > uint32_t(kTargetMessage1)) return;

  uint32_t address = kActionKeyTable.entry(type);
  switch (address) {
    case 0x010237C8: self.call(player_touch_platform_state, player, int16_t(target)); break;
    case 0x010237DC: self.call(change_panel_state, player, int16_t(target)); break;
    case 0x010237EC: self.call(HitElevatorButton, player, get_player(player).get(player_data::camera_polygon)); break;
    case 0x01023800: use_level_exit(self, player, target, buffer); break;
    case 0x01023948: start_wall_movie(self, target); break;
    case 0x010239B4:
      get_text(self, buffer, kActionKeyMessage0String);
      self.call(set_message, buffer, kActionKeyMessageTicks);
      if (player == current_player_index.get()) play_unplaced(self, kPhysicsMessageSound);
      break;
    case 0x01023A0C:
      get_text(self, buffer, kActionKeyMessage1String);
      self.call(set_message, buffer, kActionKeyMessageTicks);
      break;
    default: self.dispatch(address); return;
  }
}

// find_action_key_target(player, range, &type) -> the nearest thing to operate along the
// camera's facing within range (a message wall gives way to anything found beyond it), else
// a platform door behind the player; -1 when there is none.
VH_ROUTINE(find_action_key_target) {
  int16_t player = int16_t(s16(ctx.r[3]));
  int16_t range = int16_t(s16(ctx.r[4]));
  uint32_t type_out = ctx.r[5];
  Frame<8> frame(self);
  uint32_t end = frame.local(0);
  uint32_t side_out = frame.local(4);

  uint32_t location = get_player(player).address_of(player_data::x);
  self.call(ray_to_line_segment, location, end, get_player(player).get(player_data::facing), range);
  int32_t target =
      walk(self, player, get_player(player).get(player_data::camera_polygon), location, end, side_out, type_out, true);
  if (target == -1) {
    int16_t behind = int16_t(self.call(normalize_angle, int16_t(get_player(player).get(player_data::facing) + 256)));
    self.call(ray_to_line_segment, location, end, behind, kActionKeyRange);
    target = walk(self, player, get_player(player).get(player_data::camera_polygon), location, end, side_out,
                  type_out, false);
  }
  ctx.r[3] = uint32_t(target);
}

// line_is_within_range(monster, line, range) -> 1 when the monster's centre is closer than
// range to the line's midpoint, heights counting double.
VH_ROUTINE(line_is_within_range) {
  int32_t monster = s16(ctx.r[3]);
  int16_t line = int16_t(s16(ctx.r[4]));
  int32_t range = s16(ctx.r[5]);
  Frame<12> frame(self);
  uint32_t radius = frame.local(0), height = frame.local(2);
  Ref<point3d> midpoint{frame.local(4)};

  self.call(get_monster_dimensions, int16_t(monster), radius, height);
  self.call(calculate_line_midpoint, line, midpoint.address);
  Ref<map_object> object = get_object(get_monster(monster).get(monster_data::object));
  int32_t z = s16(uint32_t(object.get(map_object::z) + (load<int16_t>(height) >> 1)));
  int32_t dx = s16(uint32_t(object.get(map_object::x) - midpoint.get(point3d::x)));
  int32_t dy = s16(uint32_t(object.get(map_object::y) - midpoint.get(point3d::y)));
  int32_t dz = s16(uint32_t(2 * (z - midpoint.get(point3d::z))));
  uint32_t sum = uint32_t(dx * dx) + uint32_t(dy * dy) + uint32_t(dz * dz);
  int32_t distance = int32_t(self.call(isqrt, sum));
  ctx.r[3] = distance < range ? 1 : 0;
}
