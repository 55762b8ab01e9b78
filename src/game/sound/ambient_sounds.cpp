// Ambient and random sound sources: the liquid, the polygon's sound image, a moving
// platform and the placed sources around the listener are gathered into a table of five,
// the two loudest are kept and played on the two ambient channels, each looping its sound
// with one buffer always waiting. Also the lookup of a random sound image's sound.
#include "game/sound/sound.h"

#include "game/files/saved_games.h"
#include "game/world/map.h"
#include "game/world/mathematics.h"
#include "game/world/objects.h"
#include "game/world/platforms.h"
#include "game/world/world.h"

namespace game {
namespace {

constexpr uint32_t kNormalPitch = 0x00010000;
// Volumes are scaled in 256ths: add_one_ambient_sound_source multiplies by this and shifts right
// by 8, so 256 leaves the volume found from the distance unchanged. A source given without a
// location uses the number directly.
constexpr int16_t kFullVolume = 256;
constexpr int32_t kAccumulatedVolumeCap = 384;
// A later entry displaces the drop candidate only when quieter by more than this.
constexpr int32_t kDropVolumeMargin = 42;
constexpr int16_t kSurfaceSound = 5, kUnderLiquidSound = 6;  // get_media_sound's kinds
constexpr uint16_t kLiquidSurfaceAudible = 0x0001;  // media flag: the surface is heard only above the floor
constexpr uint16_t kAmbientChannelNew = 0x0001;
// A newly assigned channel starts out owing two buffers, one to play and one to wait behind it.
// The supply loop at the end of update_ambient_sound_sources pays them in the same update.
constexpr uint16_t kAmbientChannelBuffers = 2;

Ref<ambient_sound_source> source_entry(uint32_t table, int32_t i) { return Ref<ambient_sound_source>{table}[i]; }
Ref<sound_variables> entry_variables(Ref<ambient_sound_source> e) { return e.at(ambient_sound_source::variables); }
bool entry_used(Ref<ambient_sound_source> e) { return (e.get(ambient_sound_source::flags) & kAmbientSourceUsed) != 0; }
// Clears just the used bit. The sound index and volumes stay behind and the table is not closed
// up, so each loop over it must test entry_used before reading the rest.
void free_entry(Ref<ambient_sound_source> e) {
  e.set(ambient_sound_source::flags, uint16_t(e.get(ambient_sound_source::flags) & ~kAmbientSourceUsed));
}
// Ambient channel a (0 or 1), after the normal channels.
Ref<channel_data> ambient_channel(int32_t a) {
  return sound_channel(current_sound_parameters().get(sound_manager_parameters::channel_count) + a);
}
bool channel_holds_sound(Ref<channel_data> c) { return (c.get(channel_data::flags) & kChannelActive) != 0; }

void copy_location(uint32_t to, uint32_t from) {
  for (uint32_t i = 0; i < source_location::kSize; ++i) store<uint8_t>(to + i, load<uint8_t>(from + i));
}

int32_t min32(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t max32(int32_t a, int32_t b) { return a > b ? a : b; }

}  // namespace
}  // namespace game

using namespace game;

// Does nothing unless the sound manager is active, the volume is above zero, there is at least one
// channel and the ambient flag is set. update_ambient_sound_sources repeats none of these tests.
VH_ROUTINE(cause_ambient_sound_source_update) {
  if (sound_manager_active.get() != 0 && current_sound_parameters().get(sound_manager_parameters::volume) > 0 &&
      current_sound_globals().get(sound_manager_globals::channel_count) > 0 &&
      (current_sound_parameters().get(sound_manager_parameters::flags) & kSoundAmbient))
    self.call(update_ambient_sound_sources);
}

// Rebuilds the table from nothing on each call; the channels alone carry state from one update to
// the next. The order matters: gather, drop the silent and surplus entries, match entries to
// channels already playing them, assign the rest, free what is left over, then queue buffers.
VH_ROUTINE(update_ambient_sound_sources) {
  Frame<kMaximumAmbientSources * ambient_sound_source::kSize> frame(self);
  uint32_t table = frame.local(0);
  // matched marks table entries that already have a channel, kept marks channels that already have
  // an entry. The second pass needs both to leave the first pass's pairs alone.
  bool matched[kMaximumAmbientSources] = {};
  bool kept[kAmbientChannels] = {};
  // The sound variables are not cleared here; add_one_ambient_sound_source zeroes the volumes when
  // it claims an entry. They hold nothing meaningful while the entry is unused.
  for (int32_t i = 0; i < kMaximumAmbientSources; ++i) {
    source_entry(table, i).set(ambient_sound_source::flags, 0);
    source_entry(table, i).set(ambient_sound_source::sound_index, -1);
  }
  // The gathering routine gets add_one_ambient_sound_source as a callback and calls it once for
  // each source it finds, passing the table through.
  self.call(_sound_add_ambient_sources_proc, table, add_one_ambient_sound_source_vector.vector());

  // An entry is claimed before its source is known to be audible, so one out of hearing leaves a
  // used entry of volume 0. Such entries must go before the count below, or they could push out
  // audible ones.
  for (int32_t i = 0; i < kMaximumAmbientSources; ++i) {
    Ref<ambient_sound_source> e = source_entry(table, i);
    if (entry_used(e) && entry_variables(e).get(sound_variables::volume) == 0) free_entry(e);
  }
  // Drop entries until two remain.
  for (;;) {
    int32_t used = 0;
    for (int32_t i = 0; i < kMaximumAmbientSources; ++i) used += entry_used(source_entry(table, i));
    if (used <= kAmbientChannels) break;
    int32_t candidate = -1;
    // The first used entry is the candidate to begin with. With volumes 100, 80 and 50, the second
    // stays (80 + 42 is not below 100) and the third becomes the candidate (50 + 42 = 92). With
    // 100, 80 and 70 the first is dropped, so the order of gathering counts among close volumes.
    for (int32_t i = 0; i < kMaximumAmbientSources; ++i) {
      Ref<ambient_sound_source> e = source_entry(table, i);
      if (!entry_used(e)) continue;
      if (candidate < 0 ||
          entry_variables(e).get(sound_variables::volume) + kDropVolumeMargin <
              entry_variables(source_entry(table, candidate)).get(sound_variables::volume))
        candidate = i;
    }
    free_entry(source_entry(table, candidate));
    self.poll();
  }

  // Entries whose sound already plays on an ambient channel keep that channel.
  for (int32_t i = 0; i < kMaximumAmbientSources; ++i, self.poll()) {
    Ref<ambient_sound_source> e = source_entry(table, i);
    if (!entry_used(e)) continue;
    for (int32_t a = 0; a < kAmbientChannels; ++a) {
      Ref<channel_data> c = ambient_channel(a);
      // This pass runs over the whole table before any channel is reassigned. Otherwise a new
      // sound early in the table could take the channel on which a later entry is already playing,
      // and cut off its loop.
      if (channel_holds_sound(c) && c.get(channel_data::sound_index) == e.get(ambient_sound_source::sound_index)) {
        // The last argument is 0 for a channel that goes on playing and 1 for one just given a new
        // sound. Only the volumes and the like are refreshed here; the channel's buffer count is
        // left as it is.
        self.call(instantiate_sound_variables, entry_variables(e).address, c.address, int16_t(0));
        kept[a] = true;
        matched[i] = true;
        break;
      }
    }
  }
  // The others take a channel not kept.
  for (int32_t i = 0; i < kMaximumAmbientSources; ++i, self.poll()) {
    Ref<ambient_sound_source> e = source_entry(table, i);
    if (!entry_used(e) || matched[i]) continue;
    // A free choice is always found: at most two entries remain, each sound has only one entry,
    // and each matched entry holds just one of the two channels.
    for (int32_t a = 0; a < kAmbientChannels; ++a) {
      if (kept[a]) continue;
      Ref<channel_data> c = ambient_channel(a);
      // The channel may still hold a sound that is no longer among the chosen entries; it is
      // released before its fields are filled for the new one.
      if (channel_holds_sound(c)) self.call(free_channel, c.address);
      c = ambient_channel(a);
      c.set(channel_data::flags, uint16_t(c.get(channel_data::flags) | kAmbientChannelNew));
      c.set(channel_data::callback_count, kAmbientChannelBuffers);
      c.set(channel_data::sound_index, e.get(ambient_sound_source::sound_index));
      c.set(channel_data::identifier, -1);
      c.set(channel_data::source, 0);
      c.set(channel_data::flags, uint16_t(c.get(channel_data::flags) | kChannelActive));
      kept[a] = true;
      self.call(instantiate_sound_variables, entry_variables(e).address, c.address, int16_t(1));
      break;
    }
  }
  // Silences channels whose sound was not chosen this time. When nothing was gathered, this frees
  // both.
  for (int32_t a = 0; a < kAmbientChannels; ++a) {
    Ref<channel_data> c = ambient_channel(a);
    if (channel_holds_sound(c) && !kept[a]) self.call(free_channel, c.address);
  }
  // Keep every ambient channel supplied: one buffer per completion since the last update.
  for (int32_t a = 0; a < kAmbientChannels; ++a) {
    Ref<channel_data> c = ambient_channel(a);
    if (!channel_holds_sound(c)) continue;
    // When the sound cannot be loaded, the count of owed buffers is left untouched, so a later
    // update can try again.
    if (!(self.call(_load_sound, c.get(channel_data::sound_index)) & 0xFF)) continue;
    // callback_count is the number of buffers still owed. It is read afresh on each round and
    // lowered only after a buffer has been queued.
    for (;;) {
      c = ambient_channel(a);
      if (c.get(channel_data::callback_count) == 0) break;
      self.call(buffer_sound, c.address, c.get(channel_data::sound_index), kNormalPitch);
      c = ambient_channel(a);
      c.set(channel_data::callback_count, uint16_t(c.get(channel_data::callback_count) - 1));
      self.poll();
    }
  }
}

// Calls the callback for each source heard at the listener's position. Without a listener it adds
// nothing, and the update then stops the ambient channels.
VH_ROUTINE(_sound_add_ambient_sources_proc) {
  uint32_t sources = ctx.r[3];
  uint32_t add = ctx.r[4];
  Ref<source_location> listener{self.call(_sound_listener_proc)};
  if (listener.address == 0) return;
  Frame<source_location::kSize> frame(self);
  Ref<source_location> location{frame.local(0)};
  int32_t polygon = listener.get(source_location::polygon_index);
  int16_t media = get_polygon(polygon).get(polygon_data::media_index);
  bool submerged = false;

  // Below the liquid's surface, its under-liquid sound replaces both the polygon's sound image and
  // the surface sound. The flag also restricts the placed sources further down.
  if (media != -1 && listener.get(source_location::z) < get_media(media).get(media_data::height)) {
    int16_t sound = int16_t(s16(self.call(get_media_sound, media, kUnderLiquidSound)));
    // A zero location means a sound from everywhere: it has no distance or direction and plays
    // equally on both sides.
    self.call_pointer(add, sources, uint32_t(0), listener.address, sound, kFullVolume);
    submerged = true;
  } else {
    int16_t image_index = get_polygon(polygon).get(polygon_data::ambient_sound_image_index);
    if (image_index != -1) {
      Ref<ambient_sound_image_data> image = ambient_sound_image(image_index);
      self.call_pointer(add, sources, uint32_t(0), listener.address, image.get(ambient_sound_image_data::sound_index),
                        image.get(ambient_sound_image_data::volume));
    }
    media = get_polygon(polygon).get(polygon_data::media_index);
    if (media != -1 && (get_media(media).get(media_data::height) >= get_polygon(polygon).get(polygon_data::floor_height) ||
                        !(get_media(media).get(media_data::flags) & kLiquidSurfaceAudible))) {
      // The source sits straight above or below the listener, with the same x and y, so only the
      // height affects its volume and it stays centred.
      copy_location(location.address, listener.address);
      location.set(source_location::z, get_media(media).get(media_data::height));
      int16_t sound = int16_t(s16(self.call(get_media_sound, media, kSurfaceSound)));
      self.call_pointer(add, sources, location.address, listener.address, sound, kFullVolume);
    }
  }

  // For a platform polygon, permutation is the platform's index. The sound comes from the current
  // floor height, and only while the platform is both active and moving.
  if (get_polygon(polygon).get(polygon_data::type) == kPolygonPlatform) {
    int16_t platform = get_polygon(polygon).get(polygon_data::permutation);
    uint16_t dynamic = get_platform(platform).get(platform_data::dynamic_flags);
    if ((dynamic & kPlatformActive) && (dynamic & kPlatformMoving)) {
      copy_location(location.address, listener.address);
      location.set(source_location::z, get_polygon(polygon).get(polygon_data::floor_height));
      int16_t sound = int16_t(s16(self.call(get_platform_moving_sound, platform)));
      self.call_pointer(add, sources, location.address, listener.address, sound, kFullVolume);
    }
  }

  // The polygon's list holds 16-bit saved object indexes and ends with -1; the loop has no other
  // limit.
  for (uint32_t at = map_index_address(get_polygon(polygon).get(polygon_data::sound_source_indexes));;
       at += 2, self.poll()) {
    int16_t o = load<int16_t>(at);
    if (o == -1) break;
    // A sound object keeps its volume in facing. A negative value names a light instead: -3 takes
    // light 3, and an intensity of 32768 becomes 128, half of full volume. Zero is plain silence,
    // so light 0 cannot be named this way.
    int32_t volume = get_saved_object(o).get(saved_object::facing);
    if (volume < 0) volume = int32_t(self.call(get_light_intensity, int16_t(-volume))) >> 8;
    Ref<saved_object> s = get_saved_object(o);
    int32_t q = s.get(saved_object::polygon_index);
    int16_t sound = s.get(saved_object::index);
    Ref<point2d> where = s.at(saved_object::location);
    location.set(source_location::x, where.get(point2d::x));
    location.set(source_location::y, where.get(point2d::y));
    location.set(source_location::polygon_index, int16_t(q));
    uint16_t flags = s.get(saved_object::flags);
    int32_t z = s.get(saved_object::z);
    Ref<polygon_data> qp = get_polygon(q);
    int16_t n = qp.get(polygon_data::media_index);
    // The object's z is an offset from the ceiling, the liquid or the floor. The ceiling flag wins
    // over the liquid flag, and a liquid flag in a polygon without liquid falls back to the floor.
    if (flags & kSoundSourceFromCeiling) z += qp.get(polygon_data::ceiling_height);
    else if (!(flags & kSoundSourceFromLiquid)) z += qp.get(polygon_data::floor_height);
    else z += n != -1 ? get_media(n).get(media_data::height) : qp.get(polygon_data::floor_height);
    location.set(source_location::z, int16_t(z));
    // Such a source borrows the moving sound of the platform in its own polygon and is skipped
    // while that platform stands still. Taking the listener's height leaves only the horizontal
    // distance to count.
    if (flags & kSoundSourcePlatformSound) {
      if (qp.get(polygon_data::type) != kPolygonPlatform ||
          !(get_platform(qp.get(polygon_data::permutation)).get(platform_data::dynamic_flags) & kPlatformMoving))
        continue;
      sound = int16_t(s16(self.call(get_platform_moving_sound, get_polygon(q).get(polygon_data::permutation))));
      location.set(source_location::z, listener.get(source_location::z));
    }
    // A submerged listener hears only sources in polygons with the same liquid index, and only
    // those below its surface.
    if (submerged) {
      int16_t listener_media = get_polygon(listener.get(source_location::polygon_index)).get(polygon_data::media_index);
      if (get_polygon(q).get(polygon_data::media_index) != listener_media ||
          location.get(source_location::z) >= get_media(listener_media).get(media_data::height))
        continue;
    }
    self.call_pointer(add, sources, location.address, listener.address, sound, int16_t(volume));
  }
}

// Adds one source to the table. Sources with the same sound share an entry and their volumes are
// summed, so several nearby sources of one sound need only one channel.
VH_ROUTINE(add_one_ambient_sound_source) {
  uint32_t sources = ctx.r[3];
  Ref<source_location> location{ctx.r[4]};
  Ref<source_location> listener{ctx.r[5]};
  int32_t ambient_number = s16(ctx.r[6]);
  int32_t volume = s16(ctx.r[7]);
  // A number outside the ambient table, like -1, names no sound.
  if (ambient_number < 0 || ambient_number >= number_of_ambient_sound_definitions.get()) return;
  int16_t sound_index = load<int16_t>(ambient_sound_definitions.get() + 2 * uint32_t(ambient_number));
  if (!sound_index_valid(sound_index)) return;
  if (get_sound_definition(sound_index).get(sound_definition::sound_code) == -1) return;
  int32_t distance = 0;
  if (location.address != 0) distance = s16(self.call(distance3d, location.address, listener.address));

  Ref<ambient_sound_source> entry{0};
  // Entries fill from the front and none is freed while gathering, so a match is met before the
  // first unused entry. Once five different sounds are in, a sixth is ignored however loud it is.
  for (int32_t i = 0; i < kMaximumAmbientSources; ++i) {
    Ref<ambient_sound_source> e = source_entry(sources, i);
    if (!entry_used(e)) {
      e.set(ambient_sound_source::flags, kAmbientSourceUsed);
      e.set(ambient_sound_source::sound_index, sound_index);
      Ref<sound_variables> v = entry_variables(e);
      v.set(sound_variables::priority, get_sound_definition(sound_index).get(sound_definition::behavior_index));
      v.set(sound_variables::volume, 0);
      v.set(sound_variables::left_volume, 0);
      v.set(sound_variables::right_volume, 0);
      entry = e;
      break;
    }
    if (e.get(ambient_sound_source::sound_index) == sound_index) {
      entry = e;
      break;
    }
  }
  if (entry.address == 0) return;

  int32_t v, left, right;
  if (location.address != 0) {
    Ref<sound_definition> def = get_sound_definition(sound_index);
    // A source whose behaviour index names no behaviour is out of hearing.
    const int16_t behavior_index = def.get(sound_definition::behavior_index);
    if (behavior_index < 0 || behavior_index >= number_of_sound_behavior_definitions.get()) return;
    Ref<sound_behavior_definition> behavior = get_sound_behavior_definition(behavior_index);
    // Hearing range is judged by the last point used here of the unobstructed curve, before
    // obstruction is worked out. Returning leaves the entry used, possibly at volume 0, for the
    // update to free.
    if (distance >= behavior.get(sound_behavior_definition::clear_curve, 3)) return;
    int32_t obstruction = s16(self.call(_sound_obstructed_proc, location.address));
    v = s16(self.call(distance_to_volume, get_sound_definition(sound_index).address, int16_t(distance),
                      int16_t(obstruction)));
    // Scales the distance volume by the source's own: 200 at a source volume of 128 gives 200 *
    // 128 >> 8 = 100.
    v = wrap_mul(v, volume) >> 8;
    int16_t dx = int16_t(listener.get(source_location::x) - location.get(source_location::x));
    int16_t dy = int16_t(listener.get(source_location::y) - location.get(source_location::y));
    // With no horizontal offset there is no direction to take an angle from, so both sides get the
    // same volume.
    if (dx == 0 && dy == 0) {
      left = right = v;
    } else {
      Frame<4> frame(self);
      uint32_t right_at = frame.local(0), left_at = frame.local(2);
      int32_t angle = s16(self.call(arctangent, dx, dy));
      // The listener's facing is subtracted to make the angle relative to where the listener
      // looks. The routine writes its two results through the addresses, right first.
      self.call(angle_and_volume_to_stereo_volume, int16_t(angle - listener.get(source_location::facing)), int16_t(v),
                right_at, left_at);
      right = load<int16_t>(right_at);
      left = load<int16_t>(left_at);
    }
  } else {
    v = left = right = volume;
  }
  Ref<sound_variables> sum = entry_variables(entry);
  // Two contributions of 256 stop at 384 instead of 512. A single one of 400 enters a fresh entry
  // whole, since the limit is the larger of the cap and the contribution. Left and right are
  // limited separately in the same way.
  sum.set(sound_variables::volume,
          int16_t(min32(sum.get(sound_variables::volume) + v, max32(v, kAccumulatedVolumeCap))));
  sum.set(sound_variables::left_volume,
          int16_t(min32(sum.get(sound_variables::left_volume) + left, max32(left, kAccumulatedVolumeCap))));
  sum.set(sound_variables::right_volume,
          int16_t(min32(sum.get(sound_variables::right_volume) + right, max32(right, kAccumulatedVolumeCap))));
}

// Returns the sound index in r3, or -1 for a number outside the table. Entries are signed 16-bit
// values, so a -1 stored in the table comes back as -1 too.
VH_ROUTINE(random_sound_index_to_sound_index) {
  int32_t n = s16(ctx.r[3]);
  // A number outside the table names no sound.
  if (n < 0 || n >= number_of_random_sound_definitions.get()) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  ctx.r[3] = uint32_t(int32_t(load<int16_t>(random_sound_definitions.get() + 2 * uint32_t(n))));
}
