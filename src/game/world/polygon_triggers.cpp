// Polygon entry triggers: switches for lights and platforms, monster alarms, item
// teleporters, one-shot sounds, access resets, texture movies and polygons that become
// ordinary once visited. Most act only when a player enters.
#include "game/world/polygon_triggers.h"

#include "game/actors/players.h"
#include "game/render/shapes.h"

namespace game {
namespace {
// The texture movies of a polygon entered: each line with a movie starts it in the
// transparent texture of its side facing the polygon. Once such a side has no transparent
// texture, no later line starts one. A texture whose collection code names no collection (a
// damaged map or saved game; the code is handed on whole, colour table and all) has no
// bitmap to play in: its line starts no movie, and the lines after it go on as before.
void start_texture_movies(Routine& self, int32_t polygon) {
  uint32_t texture = 0;  // anything but -1
  for (int32_t i = 0; i < get_polygon(polygon).get(polygon_data::vertex_count); ++i) {
    Ref<line_data> line = get_line(get_polygon(polygon).get(polygon_data::line_indexes, uint32_t(i)));
    if (line.get(line_data::texture_movie) > 0) {
      if (texture != 0xFFFFFFFFu) {
        int32_t side = line.get(line_data::clockwise_polygon_owner) == polygon
                           ? line.get(line_data::clockwise_polygon_side_index)
                           : line.get(line_data::counterclockwise_polygon_side_index);
        // A line without a side there has no texture to play in.
        texture = side == -1 ? 0xFFFFFFFFu : get_side(side).get(side_data::transparent_texture_descriptor);
      }
      if (texture != 0xFFFFFFFFu && code_names_a_collection(int16_t((texture >> 10) & 0x3FFF))) {
        uint32_t bitmap =
            self.call(get_bitmap_definition, int16_t((texture >> 10) & 0x3FFF), int16_t(texture & 0x3FF));
        self.call(setup_texture_movie, bitmap,
                  get_line(get_polygon(polygon).get(polygon_data::line_indexes, uint32_t(i)))
                      .get(line_data::texture_movie));
      }
    }
    self.poll();
  }
}
}  // namespace
}  // namespace game

// changed_polygon(old polygon, new polygon, player or -1): the new polygon's type acts on
// the one entering it.
VH_ROUTINE(changed_polygon) {
  int32_t polygon = s16(ctx.r[4]);
  int32_t player_index = s16(ctx.r[5]);
  bool by_player = player_index != -1;
  Ref<player_data> player = by_player ? get_player(player_index) : Ref<player_data>{0};
  Ref<polygon_data> p = get_polygon(polygon);
  int32_t type = p.get(polygon_data::type);
  if (type < kFirstTriggerPolygonType || type > kLastTriggerPolygonType) return;

  uint32_t address = kPolygonTriggerTable.entry(uint32_t(type - kFirstTriggerPolygonType));
  switch (address) {
    case 0x01001368:
      if (by_player)
        self.call(activate_nearby_monsters, player.get(player_data::monster_index),
                  player.get(player_data::monster_index), kTriggerAlert);
      break;
    case 0x01001388:
      if (by_player)
        self.call(activate_nearby_monsters, player.get(player_data::monster_index),
                  player.get(player_data::monster_index), kTriggerAlertHidden);
      break;
    case 0x010013A8:
      if (by_player) self.call(trigger_nearby_items, int16_t(polygon));
      break;
    case 0x010013C0:
      self.call(set_light_status, p.get(polygon_data::permutation), type != kPolygonLightOff);
      break;
    case 0x010013E8:
      self.call(platform_was_entered, p.get(polygon_data::permutation), by_player);
      break;
    case kPlatformSwitchTriggerCase:
      if (by_player) {
        Ref<polygon_data> target = get_polygon(p.get(polygon_data::permutation));
        self.call(try_and_change_platform_state, target.get(polygon_data::permutation), type != kPolygonPlatformOff);
      }
      break;
    case 0x0100144C:
      if (by_player) p.set(polygon_data::type, 0);
      break;
    case 0x01001460:
      if (by_player && p.get(polygon_data::permutation) >= 0) {
        self.call(play_object_sound, player.get(player_data::object_index), p.get(polygon_data::permutation));
        get_polygon(polygon).set(polygon_data::permutation, -1);
      }
      break;
    case 0x0100148C:
      if (by_player) {
        player.set(player_data::access_mask, 0);
        self.call(mark_access_display_as_dirty, int16_t(-1));
      }
      break;
    case 0x010014AC:
      if (by_player && p.get(polygon_data::permutation) >= 0) {
        start_texture_movies(self, polygon);
        get_polygon(polygon).set(polygon_data::permutation, -1);
      }
      break;
    case 0x01001578: break;
    default: self.dispatch(address); return;
  }
}
