// Sounds in the map: a sound played at an object, at a polygon's centre, at the middle of a
// side or at a point is handed to the sound manager with its place (x, y, z, polygon), and
// the random sound image of the viewed player's polygon plays now and then.
#include "game/actors/monsters.h"
#include "game/actors/players.h"
#include "game/world/map.h"
#include "game/world/map_sounds.h"
#include "game/world/objects.h"
#include "game/world/world.h"

namespace game {
namespace {

// A sound's place as the sound manager takes it: x, y, z and polygon, 16 bits each.
constexpr uint32_t kLocationSize = 8;
constexpr uint32_t kLocationZ = 4, kLocationPolygon = 6;
constexpr int32_t kNormalPitch = 0x10000;

// The remainder of the cosmetic generator's next value by `divisor` (a signed division).
int32_t local_random_remainder(Routine& self, int32_t divisor) {
  int32_t r = int32_t(self.call(local_random) & 0xFFFF);
  return wrap_sub(r, wrap_mul(divisor, divw(r, divisor)));
}

// A side that lies in the level: it names a line and a polygon of the level.
bool side_has_a_place(int32_t side) {
  return side_in_level(side) && line_in_level(get_side(side).get(side_data::line_index)) &&
         polygon_in_level(get_side(side).get(side_data::polygon_index));
}

}  // namespace
}  // namespace game

using namespace game;

// play_object_sound(object, sound): at the object, or at a monster's own sound place; the
// object's index names the sound so that it follows the object while it plays.
VH_ROUTINE(play_object_sound) {
  const int16_t index = int16_t(s16(ctx.r[3]));
  const int16_t sound = int16_t(s16(ctx.r[4]));
  Ref<map_object> object = get_object(index);
  uint32_t location = object.address;
  if ((object.get(map_object::flags) & kObjectOwnerMask) == kObjectOwnerMonster)
    location = get_monster(object.get(map_object::owner_index)).address_of(monster_data::sound_x);
  self.call(_play_sound, sound, location, index, object.get(map_object::sound_pitch));
}

// play_polygon_sound(polygon, sound): at the polygon's centre on its floor.
VH_ROUTINE(play_polygon_sound) {
  const int16_t polygon = int16_t(s16(ctx.r[3]));
  const int16_t sound = int16_t(s16(ctx.r[4]));
  Frame<kLocationSize> frame(self);
  const uint32_t location = frame.local(0);
  self.call(find_center_of_polygon, polygon, location);
  store<int16_t>(location + kLocationZ, get_polygon(polygon).get(polygon_data::floor_height));
  store<int16_t>(location + kLocationPolygon, polygon);
  self.call(_play_sound, sound, location, int16_t(-1), int32_t(kNormalPitch));
}

// _play_side_sound(side, sound, pitch): at the middle of the side's line, in its polygon.
// A side of a damaged map that names no line or polygon of the level has no place: its
// sound plays unplaced, as a sound without a location does.
VH_ROUTINE(_play_side_sound) {
  const int16_t side = int16_t(s16(ctx.r[3]));
  const int16_t sound = int16_t(s16(ctx.r[4]));
  const int32_t pitch = int32_t(ctx.r[5]);
  if (!side_has_a_place(side)) {
    self.call(_play_sound, sound, uint32_t(0), int16_t(-1), pitch);
    return;
  }
  Frame<kLocationSize> frame(self);
  const uint32_t location = frame.local(0);
  self.call(calculate_line_midpoint, get_side(side).get(side_data::line_index), location);
  store<int16_t>(location + kLocationPolygon, get_side(side).get(side_data::polygon_index));
  self.call(_play_sound, sound, location, int16_t(-1), pitch);
}

// play_world_sound(polygon, point, sound): at the point, in the polygon.
VH_ROUTINE(play_world_sound) {
  const int16_t polygon = int16_t(s16(ctx.r[3]));
  Ref<point3d> point{ctx.r[4]};
  const int16_t sound = int16_t(s16(ctx.r[5]));
  Frame<kLocationSize> frame(self);
  const uint32_t location = frame.local(0);
  store<int16_t>(location, point.get(point3d::x));
  store<int16_t>(location + 2, point.get(point3d::y));
  store<int16_t>(location + kLocationZ, point.get(point3d::z));
  store<int16_t>(location + kLocationPolygon, polygon);
  self.call(_play_sound, sound, location, int16_t(-1), int32_t(kNormalPitch));
}

// handle_random_sound_image(): one tick of the random sound image of the polygon the
// viewed player's camera is in. Only that image counts down; it plays on the tick its phase
// is 0 and then waits its period plus a random extra. Only the cosmetic generator is drawn,
// so play stays replayable.
VH_ROUTINE(handle_random_sound_image) {
  Ref<player_data> player{current_player.get()};
  const int32_t image_index =
      get_polygon(player.get(player_data::camera_polygon)).get(polygon_data::random_sound_image_index);
  // An index outside the level's images (a map that names one it lacks) plays nothing.
  if (image_index < 0 || image_index >= world().get(world_state_data::random_sound_image_count)) return;
  Ref<random_sound_image_data> image = get_random_sound_image(image_index);

  if (image.get(random_sound_image_data::phase) == 0) {
    int32_t volume = image.get(random_sound_image_data::volume);
    if (image.get(random_sound_image_data::delta_volume) != 0)
      volume = wrap_add(volume, local_random_remainder(self, image.get(random_sound_image_data::delta_volume)));
    int32_t direction = image.get(random_sound_image_data::direction);
    if (image.get(random_sound_image_data::delta_direction) != 0)
      direction = wrap_add(image.get(random_sound_image_data::direction),
                           local_random_remainder(self, image.get(random_sound_image_data::delta_direction))) &
                  511;
    int32_t pitch = image.get(random_sound_image_data::pitch);
    if (image.get(random_sound_image_data::delta_pitch) != 0)
      pitch = wrap_add(image.get(random_sound_image_data::pitch),
                       local_random_remainder(self, image.get(random_sound_image_data::delta_pitch)));
    const int16_t sound =
        int16_t(s16(self.call(random_sound_index_to_sound_index, image.get(random_sound_image_data::sound_index))));
    const int16_t heard_from = (image.get(random_sound_image_data::flags) & kRandomSoundNondirectional)
                                   ? int16_t(-1)
                                   : int16_t(direction);
    self.call(direct_play_sound, sound, heard_from, int16_t(volume), pitch);
  }

  image.set(random_sound_image_data::phase, int16_t(image.get(random_sound_image_data::phase) - 1));
  if (image.get(random_sound_image_data::phase) < 0) {
    int32_t phase = image.get(random_sound_image_data::period);
    if (image.get(random_sound_image_data::delta_period) != 0)
      phase = wrap_add(image.get(random_sound_image_data::period),
                       local_random_remainder(self, image.get(random_sound_image_data::delta_period)));
    image.set(random_sound_image_data::phase, int16_t(phase));
  }
}
