// The overhead map: each frame the endpoints are mapped to the screen and the plan is drawn
// from nothing in this order: seen floors, walls, notes, monster paths, objects and
// players, the level name and the game type's blinking marker.
#include "game/actors/monsters.h"
#include "game/actors/paths.h"
#include "game/files/saved_games.h"
#include "game/network/network.h"
#include "game/render/frame.h"
#include "game/render/overhead_map.h"
#include "game/render/view.h"
#include "game/world/map.h"
#include "game/world/media.h"
#include "game/world/objects.h"
#include "game/world/world.h"

namespace game {
namespace {
// One pixel covers 2^(8 - scale) world units; differences are 32-bit, shifts arithmetic,
// results 16-bit.
int16_t to_screen(int32_t world_coordinate, int32_t origin, int32_t scale, int32_t half) {
  // The shift rounds toward minus infinity, so a point one unit left of the origin lands a pixel
  // left of centre. At scale 3 the shift is 5: a coordinate of 1000 with origin 360 and half 320
  // gives 640 >> 5 = 20, then 340.
  return int16_t(wrap_add(sraw(wrap_sub(world_coordinate, origin), uint32_t(8 - scale)), half));
}
// A copy of the request's origin, scale and half sizes taken at construction. A later change to
// the request does not reach it, so it must be built after the origin has been clamped.
struct Mapping {
  int32_t origin_x, origin_y, scale, half_width, half_height;
  explicit Mapping(Ref<overhead_map_data> d)
      : origin_x(d.get(overhead_map_data::origin_x)),
        origin_y(d.get(overhead_map_data::origin_y)),
        scale(d.get(overhead_map_data::scale)),
        half_width(d.get(overhead_map_data::half_width)),
        half_height(d.get(overhead_map_data::half_height)) {}
  // Stores the screen point of (x, y) at `point`.
  void put(uint32_t point, int32_t x, int32_t y) const {
    // x goes first and y at +2. The drawing primitives load their point in the same order.
    store<int16_t>(point, to_screen(x, origin_x, scale, half_width));
    store<int16_t>(point + 2, to_screen(y, origin_y, scale, half_height));
  }
};

// The map's flags of an endpoint or polygon: one the flag table has no word for (a level
// may number more) is off the map.
uint16_t map_flags_of(int32_t index) { return has_render_flags(index) ? render_flags_at(index) : 0; }

// One bit per polygon, lowest bit first: polygon 13 is bit 5 of byte 1.
bool polygon_seen(int32_t polygon) {
  return (load<uint8_t>(overhead_map_polygon_bits.get() + (uint32_t(polygon) >> 3)) >> (polygon & 7)) & 1;
}
bool polygon_hidden(int32_t polygon) { return get_polygon(polygon).get(polygon_data::flags) & kPolygonOverheadMark; }
// Both limits are inclusive, so a point at exactly x = width still counts as on the screen.
bool on_screen(int32_t x, int32_t y, Ref<overhead_map_data> d) {
  return x >= 0 && x <= d.get(overhead_map_data::width) && y >= 0 && y <= d.get(overhead_map_data::height);
}

// Whether the line between the polygons is drawn as a wall.
bool is_wall(int32_t line_index) {
  Ref<line_data> line = get_line(line_index);
  const int32_t sides[2] = {line.get(line_data::clockwise_polygon_owner), line.get(line_data::counterclockwise_polygon_owner)};
  bool open = false;
  // Each existing side can open the line for drawing. An unmarked polygon does so unless its floor
  // is landscape, whether or not it has been seen; a marked one does so once seen.
  for (int k = 0; k < 2; ++k) {
    const int32_t s = sides[k], o = sides[1 - k];
    if (s == -1) continue;
    if (!polygon_hidden(s)) {
      if (get_polygon(s).get(polygon_data::floor_transfer_mode) != kLandscapeTransferMode) open = true;
    } else if (polygon_seen(s)) {
      open = true;
    } else if (o != -1 && (polygon_seen(o) || !polygon_hidden(o))) {
      // A marked, unseen polygon beside one that is seen or unmarked makes the line a wall at
      // once, before the landscaped and solid flags are looked at.
      return true;
    }
  }
  // With no side open there is nothing to outline, for instance between two unmarked polygons with
  // landscape floors. The landscaped flag also rules out a line that is open.
  if (!open || (line.get(line_data::flags) & kLineLandscaped)) return false;
  if (line.get(line_data::flags) & kLineSolid) return true;
  // A line with a side missing is solid in any sane map; its heights are not compared.
  return game_is_networked.get() != 0 && sides[0] != -1 && sides[1] != -1 &&
         get_polygon(sides[0]).get(polygon_data::floor_height) != get_polygon(sides[1]).get(polygon_data::floor_height);
}

// The case body (0..5, in code order) of a switch-table address: the table's distinct
// addresses in ascending order are the bodies in code order; -1 when the table does not
// hold exactly six distinct addresses or the address is not one of them.
int32_t object_case_body(uint32_t target) {
  uint32_t distinct[8];
  int32_t n = 0;
  for (uint32_t i = 0; i < overhead_map_object_cases.count; ++i) {
    const uint32_t a = overhead_map_object_cases.entry(i);
    bool seen = false;
    for (int32_t k = 0; k < n; ++k) seen = seen || distinct[k] == a;
    if (!seen) distinct[n++] = a;
  }
  // With another number of distinct addresses a rank would not identify a body, so no answer is
  // given and the caller takes its default branch.
  if (n != kOverheadMapObjectCaseBodies) return -1;
  int32_t rank = 0;
  bool found = false;
  // The body number is the count of distinct addresses below the target, so the third lowest
  // address gives 2. The target itself must also be present, since a foreign address would get a
  // rank too.
  for (int32_t k = 0; k < n; ++k) {
    if (distinct[k] < target) ++rank;
    found = found || distinct[k] == target;
  }
  return found ? rank : -1;
}
}  // namespace
}  // namespace game

// transform_endpoints_for_overhead_map(request): the map's bounds, the origin clamped to
// them, every endpoint's screen position and the on-screen bits.
VH_ROUTINE(transform_endpoints_for_overhead_map) {
  const Ref<overhead_map_data> d{ctx.r[3]};
  using D = overhead_map_data;
  // The request's bounds: +18 least y (top_left_x), +20 least x (top_left_y), +22 greatest y
  // (bottom_right_x), +24 greatest x (bottom_right_y).
  for (int32_t i = 0; i < world().get(world_state_data::endpoint_count); ++i) {
    // The bounds are widened from whatever the request holds and are not reset here. The caller
    // seeds them first, as render_overhead_map does with 32767 for the least and -32767 for the
    // greatest values.
    Ref<endpoint_data> e = get_endpoint(i);
    const int16_t x = e.get(endpoint_data::vertex_x), y = e.get(endpoint_data::vertex_y);
    if (x < d.get(D::top_left_y)) d.set(D::top_left_y, x);
    else if (x > d.get(D::bottom_right_y)) d.set(D::bottom_right_y, x);
    if (y < d.get(D::top_left_x)) d.set(D::top_left_x, y);
    else if (y > d.get(D::bottom_right_x)) d.set(D::bottom_right_x, y);
    self.poll();
  }
  // The clamped origin is written back into the request. When the map does not follow the viewer,
  // render_overhead_map copies it from there into the view, so the adjustment carries over to the
  // next frame.
  if (d.get(D::origin_x) < d.get(D::top_left_y)) d.set(D::origin_x, d.get(D::top_left_y));
  else if (d.get(D::origin_x) > d.get(D::bottom_right_y)) d.set(D::origin_x, d.get(D::bottom_right_y));
  if (d.get(D::origin_y) < d.get(D::top_left_x)) d.set(D::origin_y, d.get(D::top_left_x));
  else if (d.get(D::origin_y) > d.get(D::bottom_right_x)) d.set(D::origin_y, d.get(D::bottom_right_x));

  const Mapping map(d);
  for (int32_t i = 0; i < world().get(world_state_data::endpoint_count); ++i) {
    Ref<endpoint_data> e = get_endpoint(i);
    // The screen point is stored in the endpoint's own record, where draw_overhead_polygon and
    // draw_overhead_line later read it. This pass must therefore run before either of them.
    const uint32_t screen = e.address + endpoint_data::transformed.offset;
    map.put(screen, e.get(endpoint_data::vertex_x), e.get(endpoint_data::vertex_y));
    // The bit is raised only for an index the flag table covers; map_flags_of reports 0 for the
    // others.
    if (on_screen(load<int16_t>(screen), load<int16_t>(screen + 2), d) && has_render_flags(i))
      raise_render_flags(i, kEndpointOnOverheadMap);
    self.poll();
  }
  // This loop reads the endpoint bits, so it has to follow the endpoint loop. The centre is tried
  // first, and the vertices only until one is found on the screen.
  for (int32_t i = 0; i < world().get(world_state_data::polygon_count); ++i) {
    Ref<polygon_data> p = get_polygon(i);
    Ref<point2d> center = p.at(polygon_data::center);
    bool shows = on_screen(to_screen(center.get(point2d::x), map.origin_x, map.scale, map.half_width),
                           to_screen(center.get(point2d::y), map.origin_y, map.scale, map.half_height), d);
    for (int32_t k = 0; !shows && k < p.get(polygon_data::vertex_count); ++k)
      shows = map_flags_of(p.get(polygon_data::endpoint_indexes, uint32_t(k))) & kEndpointOnOverheadMap;
    if (shows && has_render_flags(i)) raise_render_flags(i, kPolygonOnOverheadMap);
    self.poll();
  }
}

// _render_overhead_map(request): the whole map into the current port.
VH_ROUTINE(_render_overhead_map) {
  const Ref<overhead_map_data> d{ctx.r[3]};
  using D = overhead_map_data;
  Frame<24> frame(self);
  // The colour is 6 bytes long, filling +8 to +13, which is why the count starts at +14.
  const uint32_t anchor = frame.local(0), point = frame.local(4), rgb = frame.local(8), count = frame.local(14),
                 annotation_cursor = frame.local(16);

  // This comes first because it settles the origin used for the anchor and the mapping below, and
  // the endpoint positions and bits that the floor, wall and note passes need.
  self.call(transform_endpoints_for_overhead_map, d.address);
  const int32_t scale = d.get(D::scale);
  // The anchor is the origin in pixels at this scale; draw_overhead_polygon uses it to keep
  // textures fixed to the world. With origin 1000 at scale 3 it is 31. For a region starting at 40
  // and a 64-pixel tile, (31 + 40) & 63 = 7, so tiling starts at 33, and 33 + 31 is a multiple of
  // 64.
  store<int16_t>(anchor, int16_t(sraw(d.get(D::origin_x), uint32_t(8 - scale))));
  store<int16_t>(anchor + 2, int16_t(sraw(d.get(D::origin_y), uint32_t(8 - scale))));
  // No style is -1, so the first wall drawn sets its colour and pen.
  int32_t previous_style = -1;

  // Floors, with one descriptor and its pixmap handle cached for the call.
  uint32_t cached_descriptor = 0xFFFFFFFFu, cached_pixmap = 0;
  for (int32_t i = 0; i < world().get(world_state_data::polygon_count); ++i) {
    Ref<polygon_data> p = get_polygon(i);
    // A polygon is left out only when both its floor and its ceiling are landscape; a landscape
    // floor alone does not exclude it.
    if (!polygon_seen(i) ||
        (p.get(polygon_data::floor_transfer_mode) == kLandscapeTransferMode &&
         p.get(polygon_data::ceiling_transfer_mode) == kLandscapeTransferMode) ||
        !(map_flags_of(i) & kPolygonOnOverheadMap) || (p.get(polygon_data::flags) & kPolygonDetached)) {
      self.poll();
      continue;
    }
    const int32_t media = p.get(polygon_data::media_index);
    // Media level with the floor or above it covers the floor, so its texture is drawn instead.
    // The descriptor has the collection above the low 10 bits: collection 3 with shape 5 gives
    // 3077.
    if (media != -1 && get_media(media).get(media_data::height) >= p.get(polygon_data::floor_height)) {
      const Ref<media_definition> def = get_media_definition(get_media(media).get(media_data::type));
      const uint32_t descriptor = (uint32_t(def.get(media_definition::collection)) << 10) |
                                  uint32_t(def.get(media_definition::shape));
      if (descriptor != cached_descriptor) {
        cached_pixmap = self.call(get_shape_pixmap, descriptor, uint8_t(0));
        cached_descriptor = descriptor;
      }
    } else {
      const uint32_t descriptor = get_polygon(i).get(polygon_data::floor_texture);
      if (descriptor != cached_descriptor) {
        // A zero pixmap selects the flat colour further down.
        if (game_is_networked.get() != 0 || descriptor == 0xFFFFFFFFu) {
          cached_pixmap = 0;
        } else {
          cached_pixmap = self.call(get_shape_pixmap, descriptor, uint8_t(0));
          cached_descriptor = descriptor;
        }
      }
    }
    p = get_polygon(i);
    const uint32_t vertices = p.address + polygon_data::endpoint_indexes.offset;
    if (cached_pixmap != 0) {
      // The cached value is a handle, so it is dereferenced anew for each polygon; the pixmap it
      // leads to may move in memory between calls.
      self.call(draw_overhead_polygon, p.get(polygon_data::vertex_count), vertices, load<uint32_t>(cached_pixmap), anchor,
                uint32_t(0));
    } else {
      uint32_t color = overhead_map_polygon_color.address;
      // The permutation picks the player colour, which is written to the local rgb and replaces
      // the default polygon colour.
      if (p.get(polygon_data::type) == kPolygonPlayerColored) {
        self.call(_get_player_color, p.get(polygon_data::permutation), rgb);
        color = rgb;
      }
      self.call(draw_overhead_polygon, get_polygon(i).get(polygon_data::vertex_count), vertices, uint32_t(0), anchor, color);
    }
    self.poll();
  }

  // Walls.
  for (int32_t i = 0; i < world().get(world_state_data::line_count); ++i) {
    if (is_wall(i)) {
      // Once one wall is drawn the previous style equals the current one, so later calls only move
      // and draw. Nothing in this loop may change the pen or the foreground colour.
      self.call(draw_overhead_line, int16_t(i), int16_t(0), int16_t(previous_style), int16_t(scale));
      previous_style = 0;
    }
    self.poll();
  }

  // Notes, in the polygons on the map, except at the smallest scale.
  if (scale != 1) {
    // The cursor must start at zero for the walk to begin with the first note; a zero address from
    // the call ends it.
    store<int16_t>(annotation_cursor, 0);
    for (;;) {
      const uint32_t note = self.call(get_next_map_annotation, annotation_cursor);
      if (note == 0) break;
      // The note's polygon decides, not the note's own point, so a note may start outside the
      // screen while its polygon is partly on it.
      if (map_flags_of(load<int16_t>(note + kAnnotationPolygon)) & kPolygonOnOverheadMap) {
        Mapping(d).put(point, load<int16_t>(note + kAnnotationX), load<int16_t>(note + kAnnotationY));
        self.call(draw_overhead_annotation, point, load<int16_t>(note + kAnnotationType), note + kAnnotationText,
                  int16_t(scale));
      }
      self.poll();
    }
  }

  // Paths, through every waypoint whatever the step reached.
  if (world().get(world_state_data::game_options) & kOverheadMapShowsPaths) {
    // The walls may have left a wider pen. Size and colour are set once here, since nothing in the
    // path loops changes them.
    self.call_import(Import::PenSize, int16_t(1), int16_t(1));
    self.call_import(Import::RGBForeColor, kToc - kOverheadMapPathColorBelow);
    for (int32_t i = 0; i < kMaximumPaths; ++i) {
      const uint32_t waypoints = self.call(path_peek, int16_t(i), count);
      if (waypoints != 0) {
        // The first waypoint only places the pen, so n waypoints give n - 1 segments and a single
        // one gives no line. Each waypoint is 4 bytes, x then y.
        for (int32_t k = 0; k < load<int16_t>(count); ++k) {
          const uint32_t w = waypoints + 4 * uint32_t(k);
          Mapping(d).put(point, load<int16_t>(w), load<int16_t>(w + 2));
          self.call_import(k == 0 ? Import::MoveTo : Import::LineTo, load<int16_t>(point), load<int16_t>(point + 2));
          self.poll();
        }
      }
      self.poll();
    }
  }

  // Objects and players.
  for (int32_t i = 0; i < kMaximumObjects; ++i) {
    Ref<map_object> object = get_object(i);
    const uint16_t flags = object.get(map_object::flags);
    if (!(flags & kObjectSlotUsed) || (flags & kObjectHidden)) {
      self.poll();
      continue;
    }
    // The owner bits of the flags index the eight-entry table, and the rank of the address found
    // there selects the case below.
    const uint32_t target = overhead_map_object_cases.entry(flags & kObjectOwnerMask);
    const int32_t body = object_case_body(target);
    const int32_t polygon = object.get(map_object::polygon);
    const uint16_t options = world().get(world_state_data::game_options);
    int32_t thing = -1;
    // The point is computed before the switch because case 0 draws players directly, while the
    // other markers wait until after it.
    Mapping(d).put(point, object.get(map_object::x), object.get(map_object::y));
    switch (body) {
      case 0:  // monsters and players
        // Cases 0 to 2 ask for kPolygonIsVisible, a bit the transform pass does not raise. Cases 3
        // and 4 ask only that the polygon is on the map.
        if (map_flags_of(polygon) & kPolygonIsVisible) {
          Ref<monster_data> monster = get_monster(object.get(map_object::owner_index));
          int32_t player_index = -1;
          if (monster.get(monster_data::type) == 0) {
            player_index = s16(self.call(monster_index_to_player_index, object.get(map_object::owner_index)));
            // A monster of the players' type that is no player's body (the answer is then the
            // player count) is shown as a monster.
            if (!is_player_in_game(player_index)) player_index = -1;
          }
          if (player_index == -1) {
            if (options & kOverheadMapShowsMonsters) thing = kThingMonster;
          } else {
            Ref<player_data> player = get_player(player_index);
            // The local player passes the team test too. A player who fails it gets no monster
            // marker either, because thing stays -1.
            if ((world().get(world_state_data::game_options) & kOverheadMapShowsAllTeams) ||
                player.get(player_data::team) == Ref<player_data>{local_player.get()}.get(player_data::team)) {
              self.call(draw_overhead_player, point, get_object(i).get(map_object::facing),
                        player.get(player_data::color), int16_t(scale));
            }
          }
        }
        break;
      case 1:
        if ((map_flags_of(polygon) & kPolygonIsVisible) && (options & kOverheadMapShowsThings3) &&
            object.get(map_object::shape) != 0xFFFFFFFFu)
          thing = kThingType3;
        break;
      case 2:
        if ((map_flags_of(polygon) & kPolygonIsVisible) && (options & kOverheadMapShowsItems)) thing = kThingType0;
        break;
      case 3:
        if ((map_flags_of(polygon) & kPolygonOnOverheadMap) && (options & kOverheadMapShowsItems)) thing = kThingType2;
        break;
      case 4:
        if ((map_flags_of(polygon) & kPolygonOnOverheadMap) && (options & kOverheadMapShowsItems)) thing = kThingType4;
        break;
      case 5:
        break;
      default:
        // An address that could not be ranked is handed on as it is, and the routine ends here
        // without drawing the remaining objects, the level name or the marker.
        self.dispatch(target);
        return;
    }
    // Type 0 things show for 8 ticks and hide for 8. Adding the index staggers them: at tick 0
    // object 0 is hidden while object 8 is shown.
    if (thing != -1 &&
        (thing != kThingType0 || (wrap_add(world().get(world_state_data::tick_count), i) & kThingBlinkBit) != 0)) {
      self.call(draw_overhead_thing, point, get_object(i).get(map_object::facing), int16_t(thing), int16_t(scale));
    }
    self.poll();
  }

  // The request is passed along for its half width, on which the name is centred.
  self.call(draw_map_name, d.address, map_information.get() + kMapInformationLevelName);

  // The game type's marker.
  Ref<world_state_data> w = world();
  const int32_t game_type = w.get(world_state_data::game_type);
  const bool blink = (w.get(world_state_data::tick_count) & kThingBlinkBit) != 0;
  // The point counts as unplaced only when both coordinates are -32768.
  const bool placed = !(w.get(world_state_data::game_point_x) == -32768 && w.get(world_state_data::game_point_y) == -32768);
  // Type 2 depends on the blink alone. Types 3 and 4 also need a placed point, and type 4 a
  // game_player other than -1.
  if ((game_type == 2 && blink) ||
      ((game_type == 3 || (game_type == 4 && w.get(world_state_data::game_player) != -1)) && blink && placed)) {
    Mapping(d).put(point, w.get(world_state_data::game_point_x), w.get(world_state_data::game_point_y));
    // The facing is given as 0 because draw_overhead_thing does not read it.
    self.call(draw_overhead_thing, point, int16_t(0), int16_t(kThingGameMarker), int16_t(scale));
  }
}
