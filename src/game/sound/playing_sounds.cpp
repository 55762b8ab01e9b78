// Playing sounds on channels: the volume and direction of a sound from where it is heard,
// the choice of a channel by volume and priority, queuing a sound's data with a completion
// callback, stopping and orphaning sounds, the Sound Manager channels themselves and the
// idle work that frees finished channels and follows moving sources.
#include "game/sound/sound.h"

#include "game/files/saved_games.h"
#include "game/world/map.h"
#include "game/world/world.h"

namespace game {
namespace {

constexpr uint32_t kPlayingSoundsNormalPitch = 0x00010000;
constexpr int16_t kGamePlaying = 7;
// At equal priority a new sound may replace one that is up to 42 louder: 110 displaces 150, since
// 150 <= 152, but 100 does not.
constexpr int16_t kReplaceVolumeMargin = 42;
constexpr uint32_t kRestartTicks = 5;
constexpr int16_t kSampledSynth = 5;
constexpr uint16_t kChannelQueueLength = 128;
constexpr uint32_t kSndChannelUserInfo = 12, kSndChannelQueueLength = 30;
// Sound commands.
constexpr uint16_t kQuietCmd = 3, kFlushCmd = 4, kCallBackCmd = 13, kVolumeCmd = 46, kBufferCmd = 81, kRateCmd = 82,
                   kGetRateCmd = 85;
// The smallest sound header the Sound Manager reads.
constexpr uint32_t kSoundHeaderSize = 22;
// The size of an extended header, after which its samples start when it holds no pointer to them.
constexpr uint32_t kExtendedSoundHeaderSize = 64;
constexpr uint8_t kStandardEncoding = 0x00, kExtendedEncoding = 0xFF;

// Whether the sound header `offset` bytes into a block of `size` bytes at `block` lies
// within the block together with its samples, read as the mixer reads them: the mixer plays
// those bytes for as long as the sound lasts, so a header whose frames run past the sound's
// data would play (and hold on to) whatever memory follows it. Encodings the mixer does not
// play are its own to refuse.
bool sound_header_within(uint32_t block, uint32_t size, uint32_t offset) {
  // The sum is made in 64 bits, so that a huge offset cannot wrap round and seem to fit. The
  // smallest header must fit before its encoding byte is read.
  if (int32_t(size) < 0 || uint64_t(offset) + kSoundHeaderSize > size) return false;
  const uint32_t header = block + offset;
  const uint8_t encode = load<uint8_t>(header + 20);
  if (encode != kStandardEncoding && encode != kExtendedEncoding) return true;
  const uint32_t header_size = encode == kExtendedEncoding ? kExtendedSoundHeaderSize : kSoundHeaderSize;
  if (uint64_t(offset) + header_size > size) return false;
  // In a standard header this field is the sample length in bytes. An extended header keeps its
  // channel count here and a frame count at 22: 1000 frames of 16-bit stereo make 1000 * 2 * 2 =
  // 4000 bytes.
  uint64_t bytes = load<uint32_t>(header + 4);
  if (encode == kExtendedEncoding) {
    const uint32_t channels = load<uint32_t>(header + 4);
    const bool sixteen_bits = load<int16_t>(header + 48) == 16;
    bytes = uint64_t(load<uint32_t>(header + 22)) * (channels == 2 ? 2u : 1u) * (sixteen_bits ? 2u : 1u);
  }
  // A zero pointer means that the samples follow the header directly. A standard header at offset
  // 0 with 1000 bytes of samples therefore needs a block of 1022.
  uint32_t samples = load<uint32_t>(header);
  if (samples == 0) samples = header + header_size;
  return samples >= block && uint64_t(samples - block) + bytes <= size;
}

// Writes a sound command {cmd, param1, param2} at `at`.
void put_command(uint32_t at, uint16_t cmd, int16_t param1, uint32_t param2) {
  store<uint16_t>(at, cmd);
  store<int16_t>(at + 2, param1);
  store<uint32_t>(at + 4, param2);
}

// Sounds are started only with the manager on, a volume above 0 and at least one channel
// allocated.
bool manager_playing() {
  return sound_manager_active.get() != 0 &&
         current_sound_parameters().get(sound_manager_parameters::volume) > 0 &&
         current_sound_globals().get(sound_manager_globals::channel_count) > 0;
}

// Fills a channel that was just chosen for `sound_index`, up to queuing the sound.
void start_channel(Routine& self, Ref<channel_data> channel, uint16_t flags, int16_t sound_index,
                   int16_t identifier, uint32_t source) {
  channel.set(channel_data::flags, flags);
  // Zero is what channel_busy reads as still playing, so it must be set before buffer_sound queues
  // the callback that counts it up.
  channel.set(channel_data::callback_count, 0);
  channel.set(channel_data::start_tick, self.call_import(Import::TickCount));
  channel.set(channel_data::sound_index, sound_index);
  channel.set(channel_data::identifier, identifier);
  channel.set(channel_data::source, source);
  channel.set(channel_data::flags, uint16_t(channel.get(channel_data::flags) | kChannelActive));
}

void copy_bytes(uint32_t to, uint32_t from, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) store<uint8_t>(to + i, load<uint8_t>(from + i));
}

}  // namespace
}  // namespace game

using namespace game;

// Starts a sound at `location`, or unpositioned when that is 0. The sound is loaded before a
// channel is chosen, so a failed load does not cost a playing sound its channel. The call returns
// quietly if the index is invalid, the load fails or BestChannel gives no channel.
VH_ROUTINE(_play_sound) {
  int16_t sound_index = int16_t(s16(ctx.r[3]));
  uint32_t location = ctx.r[4];
  int16_t identifier = int16_t(s16(ctx.r[5]));
  uint32_t pitch = ctx.r[6];
  if (!sound_index_valid(sound_index) || !manager_playing()) return;
  // The record starts zeroed: an unpositioned sound has priority 0.
  Frame<sound_variables::kSize> frame(self);
  Ref<sound_variables> variables{frame.local(0)};
  for (uint32_t i = 0; i < sound_variables::kSize; ++i) store<uint8_t>(variables.address + i, 0);
  self.call(calculate_initial_sound_variables, sound_index, location, variables.address, pitch);
  if (!(self.call(_load_sound, sound_index) & 0xFF)) return;
  Ref<channel_data> channel{self.call(BestChannel, sound_index, variables.address)};
  if (channel.address == 0) return;
  // Forced, because the channel still holds the values of its previous sound. It comes before
  // buffer_sound so that the first samples are heard at the right volume.
  self.call(instantiate_sound_variables, variables.address, channel.address, int16_t(1));
  // The caller's location address is kept only for a sound with an identifier, as orphan_sound can
  // find that one and drop the address before it goes stale.
  start_channel(self, channel, 0, sound_index, identifier, identifier != -1 ? location : 0);
  self.call(buffer_sound, channel.address, sound_index, pitch);
  if (location != 0) {
    // The channel's own copy lets track_stereo_sounds place the sound when no live source is kept.
    copy_bytes(channel.address + channel_data::location.offset, location, source_location::kSize);
  } else {
    channel.set(channel_data::flags, uint16_t(channel.get(channel_data::flags) | kChannelUnpositioned));
  }
}

// Plays a sound at a given volume instead of deriving one from distance. Direction -1, or no
// listener, gives both sides the same volume. The channel is marked unpositioned, so the balance
// stays as it was at the start even if the listener turns.
VH_ROUTINE(direct_play_sound) {
  int16_t sound_index = int16_t(s16(ctx.r[3]));
  int16_t direction = int16_t(s16(ctx.r[4]));
  int16_t volume = int16_t(s16(ctx.r[5]));
  uint32_t pitch = ctx.r[6];
  if (!sound_index_valid(sound_index) || !manager_playing()) return;
  if (!(self.call(_load_sound, sound_index) & 0xFF)) return;
  Frame<sound_variables::kSize> frame(self);
  Ref<sound_variables> variables{frame.local(0)};
  for (uint32_t i = 0; i < sound_variables::kSize; ++i) store<uint8_t>(variables.address + i, 0);
  variables.set(sound_variables::volume, volume);
  variables.set(sound_variables::priority, 0);
  uint32_t listener = direction != -1 ? self.call(_sound_listener_proc) : 0;
  if (listener != 0) {
    // The difference may be negative, which the stereo routine's mask takes care of: direction 10
    // with facing 500 gives -490, and -490 & 511 is 22.
    int16_t angle = int16_t(direction - load<int16_t>(listener + source_location::facing.offset));
    self.call(angle_and_volume_to_stereo_volume, angle, volume, variables.address_of(sound_variables::right_volume),
              variables.address_of(sound_variables::left_volume));
  } else {
    variables.set(sound_variables::left_volume, volume);
    variables.set(sound_variables::right_volume, volume);
  }
  Ref<channel_data> channel{self.call(BestChannel, sound_index, variables.address)};
  if (channel.address == 0) return;
  self.call(instantiate_sound_variables, variables.address, channel.address, int16_t(1));
  start_channel(self, channel, kChannelUnpositioned, sound_index, -1, 0);
  self.call(buffer_sound, channel.address, sound_index, pitch);
}

// Stops the sounds that match both arguments, where -1 matches anything.
VH_ROUTINE(stop_sound) {
  int16_t identifier = int16_t(s16(ctx.r[3]));
  int16_t sound_index = int16_t(s16(ctx.r[4]));
  if (sound_manager_active.get() == 0 || current_sound_globals().get(sound_manager_globals::channel_count) <= 0) return;
  if (identifier == -1 && sound_index == -1 &&
      (current_sound_parameters().get(sound_manager_parameters::flags) & kSoundAmbient)) {
    // Ambient sounds use the two channels after the ordinary ones, which the loop below does not
    // reach. They are stopped only when everything is, with both arguments -1.
    int32_t first = current_sound_parameters().get(sound_manager_parameters::channel_count);
    self.call(free_channel, sound_channel(first).address);
    self.call(free_channel, sound_channel(first + 1).address);
  }
  for (int32_t i = 0; i < current_sound_parameters().get(sound_manager_parameters::channel_count); ++i) {
    Ref<channel_data> channel = sound_channel(i);
    if ((identifier == -1 || channel.get(channel_data::identifier) == identifier) &&
        (sound_index == -1 || channel.get(channel_data::sound_index) == sound_index))
      self.call(free_channel, channel.address);
    self.poll();
  }
}

// Lets matching sounds play on without their owner; -1 takes all of them. With the source address
// cleared, tracking uses the location last copied into the channel and no longer reads the owner's
// memory. With the identifier gone, stop_sound cannot find the sound by its owner.
VH_ROUTINE(orphan_sound) {
  int16_t identifier = int16_t(s16(ctx.r[3]));
  if (sound_manager_active.get() == 0) return;
  for (int32_t i = 0; i < current_sound_parameters().get(sound_manager_parameters::channel_count); ++i) {
    Ref<channel_data> channel = sound_channel(i);
    if (identifier == -1 || channel.get(channel_data::identifier) == identifier) {
      channel.set(channel_data::source, 0);
      channel.set(channel_data::identifier, -1);
    }
  }
}

// Tests the active flag and not channel_busy, so a sound that has finished still counts until its
// channel is freed.
VH_ROUTINE(sound_is_playing) {
  int16_t sound_index = int16_t(s16(ctx.r[3]));
  if (sound_manager_active.get() == 0) {
    ctx.r[3] = 0;
    return;
  }
  bool playing = false;
  for (int32_t i = 0; i < current_sound_globals().get(sound_manager_globals::channel_count); ++i) {
    Ref<channel_data> channel = sound_channel(i);
    if ((channel.get(channel_data::flags) & kChannelActive) && channel.get(channel_data::sound_index) == sound_index)
      playing = true;
  }
  // Runs after the search, so the answer describes the channels as they were on entry.
  if (current_sound_globals().get(sound_manager_globals::channel_count) > 0) self.call(unlock_locked_sounds);
  ctx.r[3] = playing;
}

// Chooses a channel for a new sound and returns it already freed, or returns 0 to drop the sound.
// A free or finished channel is preferred to interrupting one, but the search goes on after
// finding it, because a copy of the same sound on a later channel can still cause the new one to
// be dropped or take its place.
VH_ROUTINE(BestChannel) {
  int16_t sound_index = int16_t(s16(ctx.r[3]));
  Ref<sound_variables> variables{ctx.r[4]};
  uint16_t chance = get_sound_definition(sound_index).get(sound_definition::chance);
  // `chance` works against the sound: a random value up to and including it drops the sound, and 0
  // skips the test. With 32768, draws from 0 to 32768 are dropped.
  if (chance != 0 && u16(self.call(local_random)) <= chance) {
    ctx.r[3] = 0;
    return;
  }
  uint32_t best = 0;
  for (int32_t i = 0; i < current_sound_parameters().get(sound_manager_parameters::channel_count); ++i, self.poll()) {
    Ref<channel_data> channel = sound_channel(i);
    uint16_t flags = channel.get(channel_data::flags);
    if (!(flags & kChannelActive) || !(self.call(channel_busy, channel.address) & 0xFF)) {
      // A finished channel is freed right here, without waiting for the idle work.
      if (channel.get(channel_data::flags) & kChannelActive) self.call(free_channel, channel.address);
      best = channel.address;
      continue;
    }
    int16_t playing = channel.get(channel_data::sound_index);
    // Such a sound keeps its channel whatever the new one's priority.
    if (get_sound_definition(playing).get(sound_definition::flags) & kSoundCannotBeInterrupted) continue;
    Ref<sound_variables> sent = channel.at(channel_data::variables);
    int32_t priority = sent.get(sound_variables::priority), new_priority = variables.get(sound_variables::priority);
    // A lower priority can be replaced at any volume. At equal priority the playing sound must not
    // be more than the margin louder, and a higher one keeps its channel.
    bool replaceable = priority < new_priority ||
                       (priority == new_priority &&
                        sent.get(sound_variables::volume) <= variables.get(sound_variables::volume) + kReplaceVolumeMargin);
    uint16_t definition_flags = get_sound_definition(sound_index).get(sound_definition::flags);
    bool same = playing == sound_index;
    if (!replaceable) {
      // A stronger copy of the same sound is already playing, so the new one is dropped altogether
      // unless its definition allows several at once.
      if (same && !(definition_flags & kSoundDoesNotSelfAbort)) {
        ctx.r[3] = 0;
        return;
      }
      continue;
    }
    if (same) {
      // This flag drops the new sound while a replaceable copy of it is still playing.
      if (definition_flags & kSoundCannotBeRestarted) {
        ctx.r[3] = 0;
        return;
      }
      if (!(definition_flags & kSoundDoesNotSelfAbort)) {
        // A restart within a few ticks of the start is dropped.
        uint32_t now = self.call_import(Import::TickCount);
        // A sound started at tick 100 drops new copies up to tick 105; from 106 on it is
        // restarted.
        if (channel.get(channel_data::start_tick) + kRestartTicks >= now) {
          ctx.r[3] = 0;
          return;
        }
        // The restart takes the sound's own channel, even if a free one was found before, so that
        // the two copies do not overlap.
        best = channel.address;
        break;
      }
    }
    // The first replaceable channel is taken as it comes; later ones are compared with it.
    if (best == 0) {
      best = channel.address;
    } else {
      Ref<channel_data> chosen{best};
      // A choice that is already free is not given up for a channel that would have to be
      // interrupted.
      if (chosen.get(channel_data::flags) & kChannelActive) {
        Ref<sound_variables> chosen_sent = chosen.at(channel_data::variables);
        if (chosen_sent.get(sound_variables::volume) > sent.get(sound_variables::volume) ||
            chosen_sent.get(sound_variables::priority) < sent.get(sound_variables::priority))
          best = channel.address;
      }
    }
  }
  // Stops whatever the channel was playing and may unlock its data, so the caller can fill the
  // channel at once.
  if (best != 0) self.call(free_channel, best);
  ctx.r[3] = best;
}

// Returns the address of the current player's location inside the player record, or 0 when no game
// is being played. Callers take 0 to mean that nobody is listening.
VH_ROUTINE(_sound_listener_proc) {
  if (s16(self.call(get_game_state)) == kGamePlaying) ctx.r[3] = current_player.get() + kPlayerLocation;
  else ctx.r[3] = 0;
}

// Tells what lies between a sound and the listener: a wall, a liquid or nothing, and 0 also
// without a listener. A wall is tested first and ends the search, so its flag is not combined with
// those for liquids.
VH_ROUTINE(_sound_obstructed_proc) {
  Ref<source_location> source{ctx.r[3]};
  Ref<source_location> listener{self.call(_sound_listener_proc)};
  if (listener.address == 0) {
    ctx.r[3] = 0;
    return;
  }
  if (self.call(line_is_obstructed, source.get(source_location::polygon_index), source.address,
                listener.get(source_location::polygon_index), listener.address) &
      0xFF) {
    ctx.r[3] = kSoundObstructed;
    return;
  }
  // Whether the point lies below its polygon's liquid; `media` receives the liquid.
  auto under_liquid = [](Ref<source_location> at, int16_t& media) {
    media = get_polygon(at.get(source_location::polygon_index)).get(polygon_data::media_index);
    if (media == -1) return false;
    int16_t height = get_media(media).get(media_data::height);
    return at.get(source_location::z) < height;
  };
  int16_t source_media = -1, listener_media = -1;
  bool source_under = under_liquid(source, source_media);
  bool listener_under = under_liquid(listener, listener_media);
  // Both in the same liquid only muffles the sound. In two different liquids, or with just one of
  // them under a surface, the sound counts as obstructed.
  if (source_under && listener_under) ctx.r[3] = source_media == listener_media ? kSoundMediaMuffled : kSoundMediaObstructed;
  else if (source_under || listener_under) ctx.r[3] = kSoundMediaObstructed;
  else ctx.r[3] = 0;
}

// Spreads a volume over both sides by an angle of 512 units to the circle. For volume 256, right
// and left are 192 and 192 at angle 0, 64 and 384 at 128, 256 and 256 at 256, and 384 and 64 at
// 384. Without stereo both sides get the volume itself.
VH_ROUTINE(angle_and_volume_to_stereo_volume) {
  int32_t angle = s16(ctx.r[3]);
  int32_t v = s16(ctx.r[4]);
  uint32_t right_out = ctx.r[5], left_out = ctx.r[6];
  if (!(current_sound_parameters().get(sound_manager_parameters::flags) & kSoundStereo)) {
    store<int16_t>(right_out, int16_t(v));
    store<int16_t>(left_out, int16_t(v));
    return;
  }
  int32_t quarter = s16(uint32_t(v >> 2));
  int32_t loud = s16(uint32_t(v + (v >> 1)));
  int32_t three_quarters = s16(uint32_t(v - quarter));
  // The mask brings negative angles and those beyond a full circle into 0..511, which makes four
  // quadrants of 128 units.
  int32_t quadrant = (angle & 511) >> 7;
  int32_t f = angle & 127;
  // Goes in a straight line from a to b over the quadrant. At angle 64 and volume 256 the right
  // side is 192 + ((64 - 192) * 64 >> 7) = 128 and the left 192 + (192 * 64 >> 7) = 288. Each
  // quadrant starts from the values the one before leads to, so the balance does not jump.
  auto across = [f](int32_t a, int32_t b) { return int16_t(a + ((s16(uint32_t(b - a)) * f) >> 7)); };
  int16_t right = 0, left = 0;
  switch (quadrant) {
    case 0: right = across(three_quarters, quarter); left = across(three_quarters, loud); break;
    case 1: right = across(quarter, v); left = across(loud, v); break;
    case 2: right = across(v, loud); left = across(v, quarter); break;
    default: right = across(loud, three_quarters); left = across(quarter, three_quarters); break;
  }
  store<int16_t>(right_out, right);
  store<int16_t>(left_out, left);
}

VH_ROUTINE(calculate_initial_sound_variables) {
  int16_t sound_index = int16_t(s16(ctx.r[3]));
  uint32_t location = ctx.r[4];
  Ref<sound_variables> variables{ctx.r[5]};
  // Full volume unless the location and a listener say otherwise: a positioned sound
  // with nobody to hear it plays as an unpositioned one.
  variables.set(sound_variables::volume, 256);
  variables.set(sound_variables::left_volume, 256);
  variables.set(sound_variables::right_volume, 256);
  self.call(calculate_sound_variables, sound_index, location, variables.address);
  // Must come after calculate_sound_variables, which sets the priority from the behaviour index
  // and would overwrite this one.
  if (get_sound_definition(sound_index).get(sound_definition::flags) & kSoundCannotBeInterrupted)
    variables.set(sound_variables::priority, kUninterruptiblePriority);
}

// Turns the requested pitch into the 16.16 factor for the playback rate. A sound that cannot
// change pitch gets 1.0, and one with kSoundResistsPitchChanges gets the pitch as given. The rest
// go halfway back to 1.0: 0x18000 (1.5) becomes 0x18000 - 0x4000 = 0x14000 (1.25).
VH_ROUTINE(calculate_pitch_modifier) {
  int16_t sound_index = int16_t(s16(ctx.r[3]));
  int32_t pitch = int32_t(ctx.r[4]);
  uint16_t flags = get_sound_definition(sound_index).get(sound_definition::flags);
  if (flags & kSoundCannotChangePitch) ctx.r[3] = kPlayingSoundsNormalPitch;
  else if (flags & kSoundResistsPitchChanges) ctx.r[3] = uint32_t(pitch);
  else ctx.r[3] = uint32_t(wrap_add(pitch, wrap_sub(int32_t(kPlayingSoundsNormalPitch), pitch) >> 1));
}

// Derives priority, volume and balance from the positions of the sound and the listener. Without
// either it returns with `variables` untouched, so callers must fill the record first:
// calculate_initial_sound_variables with full volume, track_stereo_sounds with the values last
// sent.
VH_ROUTINE(calculate_sound_variables) {
  int16_t sound_index = int16_t(s16(ctx.r[3]));
  Ref<source_location> source{ctx.r[4]};
  Ref<sound_variables> variables{ctx.r[5]};
  Ref<source_location> listener{self.call(_sound_listener_proc)};
  if (source.address == 0 || listener.address == 0) return;
  int16_t distance = int16_t(s16(self.call(distance3d, source.address, listener.address)));
  // The vector points from the sound to the listener. A sound straight ahead therefore comes out
  // at a relative angle of 256, where both sides get the full volume, and one straight behind at
  // 0, where they get three quarters.
  int16_t dx = int16_t(listener.get(source_location::x) - source.get(source_location::x));
  int16_t dy = int16_t(listener.get(source_location::y) - source.get(source_location::y));
  variables.set(sound_variables::priority, get_sound_definition(sound_index).get(sound_definition::behavior_index));
  int32_t obstruction = int32_t(self.call(_sound_obstructed_proc, source.address));
  int16_t volume = int16_t(s16(self.call(distance_to_volume, get_sound_definition(sound_index).address, distance,
                                         int16_t(obstruction))));
  variables.set(sound_variables::volume, volume);
  // At the same x and y there is no direction to take an angle from, so both sides are equal.
  if (dx != 0 || dy != 0) {
    int32_t angle = s16(self.call(arctangent, dx, dy));
    self.call(angle_and_volume_to_stereo_volume, int16_t(angle - listener.get(source_location::facing)), volume,
              variables.address_of(sound_variables::right_volume), variables.address_of(sound_variables::left_volume));
  } else {
    variables.set(sound_variables::left_volume, volume);
    variables.set(sound_variables::right_volume, volume);
  }
}

// Looks a volume up on the curve of the sound's behaviour: constant up to the near distance,
// constant beyond the far one and a straight line between them.
VH_ROUTINE(distance_to_volume) {
  Ref<sound_definition> def{ctx.r[3]};
  int32_t d = s16(ctx.r[4]);
  int32_t obstruction = s16(ctx.r[5]);
  uint16_t flags = def.get(sound_definition::flags);
  // A behaviour index naming no behaviour gives no curve to follow: the sound is not heard.
  const int16_t behavior_index = def.get(sound_definition::behavior_index);
  if (behavior_index < 0 || behavior_index >= number_of_sound_behavior_definitions.get()) {
    ctx.r[3] = 0;
    return;
  }
  Ref<sound_behavior_definition> behavior = get_sound_behavior_definition(behavior_index);
  // Each kind of obstruction counts only if the sound's definition does not exempt it.
  bool obstructed = ((obstruction & kSoundObstructed) && !(flags & kSoundCannotBeObstructed)) ||
                    ((obstruction & kSoundMediaObstructed) && !(flags & kSoundCannotBeMediaObstructed));
  // A behaviour holds two curves of four 16-bit values, the obstructed one first and the clear one
  // at byte 8. Each is near volume, near distance, far volume, far distance.
  uint32_t curve = behavior.address + (obstructed ? 0 : 8);
  int32_t near_volume = load<int16_t>(curve), near_distance = load<int16_t>(curve + 2);
  int32_t far_volume = load<int16_t>(curve + 4), far_distance = load<int16_t>(curve + 6);
  int32_t volume;
  // With 256 at distance 1000 and 0 at 5000, a distance of 2000 gives 0 - (3000 * -256) / 4000 =
  // 192.
  if (d <= near_distance) volume = near_volume;
  else if (d > far_distance) volume = far_volume;
  else if (far_distance == near_distance) volume = far_volume;
  else
    volume = far_volume - divw(wrap_mul(far_distance - d, far_volume - near_volume), far_distance - near_distance);
  volume = s16(uint32_t(volume));
  // Muffling halves the result instead of choosing the other curve: 192 becomes 96.
  if ((obstruction & kSoundMediaMuffled) && !(flags & kSoundCannotBeMediaObstructed)) volume >>= 1;
  ctx.r[3] = uint32_t(volume);
}

// Picks which recording of a sound to play. With kSoundMorePermutations set, a bit per permutation
// records what has been played, so each is heard once before any repeats; without it the answer is
// 0. The time of playing is noted either way.
VH_ROUTINE(get_random_sound_permutation) {
  int16_t sound_index = int16_t(s16(ctx.r[3]));
  int32_t p = 0;
  if (current_sound_parameters().get(sound_manager_parameters::flags) & kSoundMorePermutations) {
    // A count outside 1..5 is taken as the nearest of them.
    int32_t n = get_sound_definition(sound_index).get(sound_definition::permutations);
    n = n < 1 ? 1 : n > kMaximumPermutations ? kMaximumPermutations : n;
    // One bit for each permutation: three of them give 0b111.
    uint16_t all = uint16_t((1u << n) - 1);
    Ref<sound_definition> def = get_sound_definition(sound_index);
    // Once all have been played the record is emptied. This also guarantees a clear bit for the
    // loop below, which would not end otherwise.
    if ((def.get(sound_definition::permutations_played) & all) == all) def.set(sound_definition::permutations_played, 0);
    p = int32_t(remwu(u16(self.call(local_random)), uint32_t(n)));
    def = get_sound_definition(sound_index);
    // Walks on from the random start to the next unplayed one, going round at the end. With three
    // permutations, 0b011 played and a start at 0, it passes 1 and settles on 2.
    while (def.get(sound_definition::permutations_played) & (1u << p)) {
      p = p + 1 == n ? 0 : p + 1;
      self.poll();
    }
    def.set(sound_definition::permutations_played, uint16_t(def.get(sound_definition::permutations_played) | (1u << p)));
  }
  uint32_t now = self.call_import(Import::TickCount);
  get_sound_definition(sound_index).set(sound_definition::last_played, now);
  ctx.r[3] = uint32_t(p);
}

// Sends a channel its left and right volumes and remembers them as the values in effect. Unless
// forced, it sends nothing when both sides are unchanged, which spares a command for every steady
// sound on each tracking pass.
VH_ROUTINE(instantiate_sound_variables) {
  Ref<sound_variables> variables{ctx.r[3]};
  Ref<channel_data> channel{ctx.r[4]};
  bool force = (ctx.r[5] & 0xFF) != 0;
  Frame<8> frame(self);
  Ref<sound_variables> sent = channel.at(channel_data::variables);
  if (force || variables.get(sound_variables::right_volume) != sent.get(sound_variables::right_volume) ||
      variables.get(sound_variables::left_volume) != sent.get(sound_variables::left_volume)) {
    uint32_t command = frame.local(0);
    // The right volume goes in the high word and the left in the low one: right 64 and left 384
    // make 0x00400180.
    put_command(command, kVolumeCmd, 0,
                (uint32_t(u16(uint32_t(variables.get(sound_variables::right_volume)))) << 16) |
                    u16(uint32_t(variables.get(sound_variables::left_volume))));
    self.call_import(Import::SndDoImmediate, channel.get(channel_data::sound_channel), command);
  }
  // Copied even if nothing was sent, since priority and overall volume may have changed and
  // BestChannel compares them.
  copy_bytes(sent.address, variables.address, sound_variables::kSize);
}

// Queues one permutation of a loaded sound, then a callback command behind it, and finally adjusts
// the rate if a pitch other than normal is wanted. The channel must already be set up by
// start_channel, since the callback changes its callback_count.
VH_ROUTINE(buffer_sound) {
  Ref<channel_data> channel{ctx.r[3]};
  int16_t sound_index = int16_t(s16(ctx.r[4]));
  uint32_t pitch = ctx.r[5];
  Frame<12> frame(self);
  uint32_t command = frame.local(0), rate_at = frame.local(8);
  int32_t p = s16(self.call(get_random_sound_permutation, sound_index));
  uint32_t h = get_sound_definition(sound_index).get(sound_definition::handle);
  // A permutation whose header or samples would lie outside the loaded data is not queued;
  // the channel counts as finished so the next idle frees it.
  uint32_t offset = get_sound_definition(sound_index).get(sound_definition::sound_offsets, uint32_t(p));
  uint32_t size = self.call_import(Import::GetHandleSize, h);
  if (!sound_header_within(load<uint32_t>(h), size, offset)) {
    channel.set(channel_data::callback_count, 1);
    return;
  }
  // Locked for as long as the sound plays, as the mixer reads the samples from this address. The
  // header's address is worked out only afterwards, because HLockHi may move the block.
  self.call_import(Import::HLockHi, h);
  uint32_t header = load<uint32_t>(h) + get_sound_definition(sound_index).get(sound_definition::sound_offsets, uint32_t(p));
  put_command(command, kBufferCmd, 0, header);
  if (s16(self.call_import(Import::SndDoCommand, channel.get(channel_data::sound_channel), command, false)) != 0) return;
  // The channel takes its commands in order, so this one is reached when the samples have been
  // played, and sound_callback_proc then marks the channel as finished.
  put_command(command, kCallBackCmd, 0, 0);
  if (s16(self.call_import(Import::SndDoCommand, channel.get(channel_data::sound_channel), command, false)) != 0) return;
  if (pitch == kPlayingSoundsNormalPitch) return;
  // Asks for the rate now in use and scales it, so the modifier applies to the sound's own
  // sampling rate. The buffer must be queued before, or there would be no rate of this sound to
  // read.
  put_command(command, kGetRateCmd, 0, rate_at);
  if (s16(self.call_import(Import::SndDoImmediate, channel.get(channel_data::sound_channel), command)) != 0) return;
  uint32_t modifier = self.call(calculate_pitch_modifier, sound_index, pitch);
  uint32_t rate = self.call_import(Import::FixMul, load<uint32_t>(rate_at), modifier);
  put_command(command, kRateCmd, 0, rate);
  self.call_import(Import::SndDoImmediate, channel.get(channel_data::sound_channel), command);
}

// The count stays 0 until the sound's callback has run. It says nothing about a channel that was
// never started, so callers test kChannelActive first.
VH_ROUTINE(channel_busy) { ctx.r[3] = Ref<channel_data>{ctx.r[3]}.get(channel_data::callback_count) == 0; }

// Silences an active channel and makes it available; an inactive one is left alone. The sound is
// stopped before its data can be unlocked, as the mixer would otherwise go on reading a block that
// may move.
VH_ROUTINE(free_channel) {
  Ref<channel_data> channel{ctx.r[3]};
  if (!(channel.get(channel_data::flags) & kChannelActive)) return;
  int16_t sound_index = channel.get(channel_data::sound_index);
  self.call(quiet_channel, channel.address);
  channel.set(channel_data::sound_index, -1);
  channel.set(channel_data::flags, uint16_t(channel.get(channel_data::flags) & 0x7FFF));
  // The index of this channel is already -1, so sound_is_playing finds only other channels. The
  // data stays locked while one of them still uses the same sound.
  if (!(self.call(sound_is_playing, sound_index) & 0xFF)) self.call(unlock_sound, sound_index);
}

// Stops the sound being played and then empties the queue. Without the flush a waiting callback
// command could still run and mark the channel's next sound as finished.
VH_ROUTINE(quiet_channel) {
  Ref<channel_data> channel{ctx.r[3]};
  Frame<8> frame(self);
  uint32_t command = frame.local(0);
  put_command(command, kQuietCmd, 0, 0);
  int16_t error = int16_t(s16(self.call_import(Import::SndDoImmediate, channel.get(channel_data::sound_channel), command)));
  if (error == 0) {
    put_command(command, kFlushCmd, 0, 0);
    error = int16_t(s16(self.call_import(Import::SndDoImmediate, channel.get(channel_data::sound_channel), command)));
  }
  ctx.r[3] = uint32_t(int32_t(error));
}

VH_ROUTINE(ChannelAllocate) {
  Ref<channel_data> channel{ctx.r[3]};
  uint32_t init = ctx.r[4];
  channel.set(channel_data::flags, 0);
  channel.set(channel_data::callback_count, 0);
  channel.set(channel_data::sound_index, -1);
  // SndNewChannel allocates a channel when the field holds 0 and otherwise uses the memory it
  // points to, so the field must have a proper value on entry.
  int16_t error = int16_t(s16(self.call_import(Import::SndNewChannel, channel.address_of(channel_data::sound_channel),
                                               kSampledSynth, init,
                                               current_sound_globals().get(sound_manager_globals::callback_routine))));
  if (error == 0) {
    uint32_t sound_channel = channel.get(channel_data::sound_channel);
    store<uint16_t>(sound_channel + kSndChannelQueueLength, kChannelQueueLength);
    // The callback receives only the Sound Manager's channel, and this pointer leads it to the
    // count it has to raise.
    store<uint32_t>(sound_channel + kSndChannelUserInfo, channel.address_of(channel_data::callback_count));
  }
  ctx.r[3] = uint32_t(int32_t(error));
}

VH_ROUTINE(ChannelDispose) {
  Ref<channel_data> channel{ctx.r[3]};
  if (channel.get(channel_data::sound_channel) == 0) return;
  // The true argument silences the channel at once instead of letting its queue play out. Clearing
  // the field afterwards makes a second call do nothing.
  self.call_import(Import::SndDisposeChannel, channel.get(channel_data::sound_channel), true);
  channel.set(channel_data::sound_channel, 0);
}

// Can run at interrupt time, so it only raises a counter; freeing the channel and unlocking the
// sound wait until ordinary code finds the count nonzero.
VH_ROUTINE(sound_callback_proc) {
  uint32_t count = load<uint32_t>(ctx.r[3] + kSndChannelUserInfo);
  store<uint16_t>(count, uint16_t(load<uint16_t>(count) + 1));
}

// Brings the volume and balance of the playing positioned sounds up to date with where they and
// the listener are now. It does so only if dynamic tracking is switched on.
VH_ROUTINE(track_stereo_sounds) {
  if (sound_manager_active.get() == 0 || current_sound_globals().get(sound_manager_globals::channel_count) <= 0 ||
      !(current_sound_parameters().get(sound_manager_parameters::flags) & kSoundDynamicTracking))
    return;
  Frame<sound_variables::kSize> frame(self);
  Ref<sound_variables> variables{frame.local(0)};
  for (int32_t i = 0; i < current_sound_parameters().get(sound_manager_parameters::channel_count); ++i, self.poll()) {
    Ref<channel_data> channel = sound_channel(i);
    uint16_t flags = channel.get(channel_data::flags);
    if (!(flags & kChannelActive) || (flags & kChannelUnpositioned) || !(self.call(channel_busy, channel.address) & 0xFF))
      continue;
    // Starting from the values last sent means that nothing changes if there is no listener.
    copy_bytes(variables.address, channel.at(channel_data::variables).address, sound_variables::kSize);
    uint32_t source = channel.get(channel_data::source);
    // A sound with a live source follows it. One without, whether orphaned or started without an
    // identifier, stays at its last copied location, though the listener's own movement still
    // counts.
    if (source != 0) copy_bytes(channel.address + channel_data::location.offset, source, source_location::kSize);
    self.call(calculate_sound_variables, channel.get(channel_data::sound_index),
              channel.address + channel_data::location.offset, variables.address);
    self.call(instantiate_sound_variables, variables.address, channel.address, int16_t(0));
  }
}

// Each call gives moving sounds one update, so the balance follows them only as smoothly as this
// is called. BestChannel frees finished channels by itself, so new sounds do not depend on it.
VH_ROUTINE(sound_manager_idle_proc) {
  if (sound_manager_active.get() == 0 || current_sound_globals().get(sound_manager_globals::channel_count) <= 0) return;
  self.call(unlock_locked_sounds);
  self.call(track_stereo_sounds);
  self.call(cause_ambient_sound_source_update);
}
