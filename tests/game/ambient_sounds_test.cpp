// Ambient and random sound sources: the sources gathered around the listener, folded into
// the table of five, the two kept by volume on the ambient channels, and the channels kept
// supplied so that they loop without a gap, heard through the mixer rendering offline.
#include <set>

#include "game/files/saved_games.h"
#include "sound_fixture.h"

namespace VH_TEST_UNIT {

namespace {

using game::channel_data;
using game::sound_variables;

constexpr int kFirstAmbient = 4;  // after the four normal channels
constexpr int32_t kPerVolume = 64;  // a constant 0xC0 sample at level 8 sounds as 64 per volume unit

struct AmbientTest : SoundTest {
  uint32_t polygons = 0, medias = 0, indexes = 0, objects = 0, images = 0, platforms = 0;
  int object_count = 0;

  void SetUp() override {
    SoundTest::SetUp();
    game::set_stand_in(game::entry::cause_ambient_sound_source_update, {});
    // Ambient numbers 0..3 name sounds 0..3; number 4 names none.
    uint32_t ambient = put_halves({0, 1, 2, 3, 0xFFFF});
    set_toc_word(16920, ambient);
    set_toc_half(16916, 5);
    set_toc_word(16912, put_halves({2, 0xFFFF, 1}));
    set_toc_half(16908, 3);
    polygons = guest_read32(guest_read32(toc_address(31132)));
    medias = guest_read32(guest_read32(toc_address(31104)));
    indexes = new_global(64);
    guest_write32(set_toc_slot(31108, 4), indexes);
    game::map_index_capacity.set(32);
    guest_write16(indexes, 0xFFFF);  // index 0: an empty list
    objects = new_global(16 * 16);
    guest_write32(set_toc_slot(31120, 4), objects);
    game::world().set(game::world_state_data::saved_object_count, 16);
    images = new_global(4 * 16);
    guest_write32(set_toc_slot(31112, 4), images);
    game::world().set(game::world_state_data::ambient_sound_image_count, 4);
    platforms = new_global(4 * 142);
    guest_write32(set_toc_slot(31116, 4), platforms);
    for (int p = 0; p < 2; ++p) {
      polygon(p, 120, -1);  // no liquid
      polygon(p, 124, 0);   // no sources
      polygon(p, 126, -1);  // no sound image
    }
  }

  uint32_t put_halves(std::initializer_list<uint16_t> values) {
    uint32_t at = new_global(2 * uint32_t(values.size()), 4), a = at;
    for (uint16_t v : values) guest_write16(a, v), a += 2;
    return at;
  }
  void polygon(int p, uint32_t field, int16_t v) { guest_write16(polygons + 132 * uint32_t(p) + field, uint16_t(v)); }
  void media(int m, uint32_t field, int16_t v) { guest_write16(medias + 42 * uint32_t(m) + field, uint16_t(v)); }
  // A placed sound source; returns its object number. Polygon 0's list is rebuilt.
  int source(int16_t number, int16_t volume, int16_t polygon_index, int16_t x, int16_t y, int16_t z, uint16_t flags) {
    uint32_t o = objects + 16 * uint32_t(object_count);
    const int16_t fields[] = {5, number, volume, polygon_index, x, y, z, int16_t(flags)};
    for (int i = 0; i < 8; ++i) guest_write16(o + 2 * uint32_t(i), uint16_t(fields[i]));
    ++object_count;
    // List at index 1 of the map indexes: every object so far, then -1.
    for (int i = 0; i < object_count; ++i) guest_write16(indexes + 2 + 2 * uint32_t(i), uint16_t(i));
    guest_write16(indexes + 2 + 2 * uint32_t(object_count), 0xFFFF);
    polygon(0, 124, 1);
    return object_count - 1;
  }
  // The manager on at level 8 (mono unless `flags` says otherwise) with four sounds of
  // constant samples.
  void begin(uint16_t flags = 0x0008) {
    start(flags, 8);
    install({constant_sound(4000), constant_sound(4000), constant_sound(4000), constant_sound(4000)});
    ASSERT_EQ(open(), 0);
  }
  uint32_t new_table() {
    uint32_t t = new_global(5 * 24, 4);
    for (int i = 0; i < 5; ++i) guest_write16(t + 24 * uint32_t(i) + 2, 0xFFFF);
    return t;
  }
  void add(uint32_t table, uint32_t location, int16_t number, int16_t volume) {
    call(game::add_one_ambient_sound_source,
         {table, location, player + 48, uint32_t(int32_t(number)), uint32_t(int32_t(volume))});
  }
  struct Entry {
    bool used;
    int16_t sound, volume, left, right;
    bool operator==(const Entry&) const = default;
  };
  static Entry entry(uint32_t table, int i) {
    uint32_t e = table + 24 * uint32_t(i);
    return {(guest_read16(e) & 0x8000) != 0, int16_t(guest_read16(e + 2)), int16_t(guest_read16(e + 4)),
            int16_t(guest_read16(e + 6)), int16_t(guest_read16(e + 8))};
  }
  // The sounds the two ambient channels hold.
  std::set<int> ambient_sounds() {
    std::set<int> s;
    for (int a = 0; a < 2; ++a)
      if (channel(kFirstAmbient + a).get(channel_data::flags) & 0x8000)
        s.insert(channel(kFirstAmbient + a).get(channel_data::sound_index));
    return s;
  }
  // Buffers playing or waiting on a Sound Manager channel.
  int buffers(int c) {
    std::lock_guard<std::mutex> lock(audio_mutex);
    const SoundChannelState& st = sound_channels.at(channel(c).get(channel_data::sound_channel));
    int n = st.playing ? 1 : 0;
    for (const SndCommand& cmd : st.queue) n += (cmd.cmd & 0x7FFF) == kBufferCmd;
    return n;
  }
};

TEST_F(AmbientTest, SourcesOfOneSoundAddUpToACap) {
  begin();
  place_listener(0, 0);
  uint32_t t = new_table();
  for (int i = 0; i < 3; ++i) add(t, 0, 1, 200);
  add(t, 0, 2, 500);
  EXPECT_EQ(entry(t, 0), (Entry{true, 1, 384, 384, 384})) << "three at 200";
  EXPECT_EQ(entry(t, 1), (Entry{true, 2, 500, 500, 500})) << "one louder than the cap keeps its own";
  // Numbers that name no sound: -1, one the table maps to -1, and one outside the table.
  for (int16_t none : {int16_t(-1), int16_t(4), int16_t(5), int16_t(300)}) add(t, 0, none, 200);
  EXPECT_FALSE(entry(t, 2).used);
  // A source at the far distance of the clear curve {256, 0, 64, 1024} claims an entry but
  // adds nothing, though the curve there is 64; at 512 it adds 160, scaled by its volume.
  put_curve(0, true, 256, 0, 64, 1024);
  add(t, location(1024, 0), 3, 256);
  EXPECT_EQ(entry(t, 2), (Entry{true, 3, 0, 0, 0}));
  add(t, location(0, 512), 3, 128);
  EXPECT_EQ(entry(t, 2), (Entry{true, 3, 80, 80, 80}));
  // With all five entries taken by other sounds, a new one is ignored.
  uint32_t full = new_table();
  for (uint32_t i = 0; i < 5; ++i) {
    guest_write16(full + 24 * i, 0x8000);
    guest_write16(full + 24 * i + 2, uint16_t(10 + i));
  }
  std::vector<Entry> before;
  for (int i = 0; i < 5; ++i) before.push_back(entry(full, i));
  add(full, 0, 0, 100);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(entry(full, i), before[i]) << i;
}

TEST_F(AmbientTest, TheTwoLoudestKeepTheChannelsByTheDropRule) {
  struct Case {
    int16_t volumes[3];
    std::set<int> kept;
  };
  const Case cases[] = {{{300, 280, 100}, {0, 1}}, {{300, 260, 250}, {0, 1}}, {{300, 280, 290}, {1, 2}}};
  begin();
  place_listener(0, 0);
  for (const Case& c : cases) {
    object_count = 0;
    for (int16_t n = 0; n < 3; ++n) source(n, c.volumes[n], 0, 0, 0, 0, 0);
    call(game::update_ambient_sound_sources);
    EXPECT_EQ(ambient_sounds(), c.kept) << c.volumes[0] << " " << c.volumes[1] << " " << c.volumes[2];
    for (int a = 0; a < 2; ++a) {
      Ref<channel_data> ch = channel(kFirstAmbient + a);
      int sound = ch.get(channel_data::sound_index);
      EXPECT_EQ(ch.at(channel_data::variables).get(sound_variables::volume), c.volumes[sound]);
      EXPECT_EQ(ch.get(channel_data::identifier), -1);
    }
    call(game::stop_sound, {0xFFFFFFFF, 0xFFFFFFFF});
  }
  // A source out of reach keeps an entry at volume 0, which is freed before channels are
  // handed out.
  object_count = 0;
  source(0, 300, 0, 0, 0, 0, 0);
  source(3, 300, 0, 3000, 0, 0, 0);
  call(game::update_ambient_sound_sources);
  EXPECT_EQ(ambient_sounds(), std::set<int>{0});
  // Normal channels are never used for ambient sounds.
  for (int i = 0; i < kFirstAmbient; ++i) EXPECT_EQ(channel(i).get(channel_data::flags) & 0x8000, 0) << i;
}

TEST_F(AmbientTest, GatheringWadingAndSubmerged) {
  begin();
  struct Added {
    uint32_t location;
    int16_t z, number, volume;
  };
  std::vector<Added> added;
  stand_in(game::add_one_ambient_sound_source, [&](GuestContext& c) {
    EXPECT_EQ(c.r[5], player + 48);
    added.push_back({c.r[4], c.r[4] ? int16_t(guest_read16(c.r[4] + 4)) : int16_t(0), int16_t(c.r[6]),
                     int16_t(c.r[7])});
  });
  stand_in(game::get_media_sound, [](GuestContext& c) { c.r[3] = 20 + c.r[4] + 10 * c.r[3]; });
  stand_in(game::get_platform_moving_sound, [](GuestContext& c) { c.r[3] = 40 + c.r[3]; });
  stand_in(game::get_light_intensity, [](GuestContext& c) { c.r[3] = c.r[3] == 3 ? 0x8000 : 0; });
  // Polygon 0: a platform polygon over platform 1, floor 0, ceiling 300, liquid 0 with its
  // surface at 50, sound image 2. Polygon 1: ceiling 200, liquid 1 at 70.
  polygon(0, 0, 5);
  polygon(0, 4, 1);
  polygon(0, 50, 300);
  polygon(0, 120, 0);
  polygon(0, 126, 2);
  polygon(1, 50, 200);
  polygon(1, 48, 10);
  polygon(1, 120, 1);
  media(0, 18, 50);
  media(1, 18, 70);
  guest_write16(images + 2 * 16 + 2, 3);
  guest_write16(images + 2 * 16 + 4, 128);
  guest_write16(platforms + 142 + 20, 0x0005);  // active and moving
  source(1, 100, 1, 10, 10, 10, 0x0002);        // from polygon 1's ceiling: 210
  source(2, -3, 1, 20, 20, 5, 0x0010);          // light 3 at half: 128; from liquid 1's surface: 75
  source(3, 90, 1, 30, 30, 5, 0x0001);          // a platform sound off any platform: skipped
  source(0, 80, 0, 40, 40, 0, 0x0001);          // the moving platform's sound at the listener's height
  source(2, 70, 0, 50, 50, 20, 0x0010);         // 20 above the surface of the listener's liquid
  source(3, 60, 0, 60, 60, 20, 0x0000);         // 20 above the listener's floor

  place_listener(0, 0);
  guest_write16(player + 52, 60);  // wading: above the surface
  call(game::_sound_add_ambient_sources_proc, {0x1234, game::add_one_ambient_sound_source_vector.vector()});
  struct Want {
    bool located;
    int16_t z, number, volume;
  };
  const std::vector<Want> wading = {{false, 0, 3, 128}, {true, 50, 25, 256}, {true, 0, 41, 256}, {true, 210, 1, 100},
                                    {true, 75, 2, 128}, {true, 60, 41, 80},  {true, 70, 2, 70},   {true, 20, 3, 60}};
  auto check = [&](const std::vector<Want>& want, const char* what) {
    ASSERT_EQ(added.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(added[i].location != 0, want[i].located) << what << " " << i;
      if (want[i].located) {
        EXPECT_EQ(added[i].z, want[i].z) << what << " " << i;
      }
      EXPECT_EQ(added[i].number, want[i].number) << what << " " << i;
      EXPECT_EQ(added[i].volume, want[i].volume) << what << " " << i;
    }
  };
  check(wading, "wading");

  // With the surface below the floor and the liquid's flag 0x0001 set, it is not heard.
  added.clear();
  media(0, 2, 1);
  media(0, 18, -10);
  call(game::_sound_add_ambient_sources_proc, {0x1234, game::add_one_ambient_sound_source_vector.vector()});
  EXPECT_EQ(added.size(), wading.size() - 1);
  EXPECT_EQ(added[1].number, 41);

  // Submerged: the under-liquid sound at full volume, the platform, and only the placed
  // sources inside the same liquid and below its surface.
  added.clear();
  media(0, 18, 100);
  guest_write16(player + 52, 30);
  call(game::_sound_add_ambient_sources_proc, {0x1234, game::add_one_ambient_sound_source_vector.vector()});
  check({{false, 0, 26, 256}, {true, 0, 41, 256}, {true, 30, 41, 80}, {true, 20, 3, 60}}, "submerged");

  // Without a listener nothing is gathered.
  added.clear();
  game::game_state_record().set(game::game_state_data::state, game::game_state_main_menu);
  call(game::_sound_add_ambient_sources_proc, {0x1234, game::add_one_ambient_sound_source_vector.vector()});
  EXPECT_TRUE(added.empty());
}

TEST_F(AmbientTest, ChannelsLoopWithOneBufferWaitingAndAreFreedWithoutAListener) {
  begin();
  place_listener(0, 0);
  polygon(0, 126, 0);
  guest_write16(images + 2, 2);    // ambient number 2: sound 2
  guest_write16(images + 4, 128);
  call(game::cause_ambient_sound_source_update);
  ASSERT_EQ(ambient_sounds(), std::set<int>{2});
  int c = channel(kFirstAmbient).get(channel_data::flags) & 0x8000 ? kFirstAmbient : kFirstAmbient + 1;
  EXPECT_EQ(buffers(c), 2) << "a new channel gets two buffers at once";
  EXPECT_EQ(channel(c).get(channel_data::callback_count), 0);
  call(game::cause_ambient_sound_source_update);
  EXPECT_EQ(buffers(c), 2) << "no completion, no new buffer";

  // Heard: the hum goes on across buffer ends, one buffer queued per completion.
  std::vector<int16_t> heard;
  for (int k = 0; k < 14; ++k) {
    std::vector<int16_t> part = mix(1100);  // buffer ends fall inside the parts
    heard.insert(heard.end(), part.begin(), part.end());
    deliver_callbacks();
    call(game::sound_manager_idle_proc);
    ASSERT_EQ(buffers(c), 2) << "after part " << k;
  }
  // The mixer gives the frame in which a buffer ends to running the queue, so each buffer
  // of 4000 frames is followed by one silent frame; the hum never stops for longer.
  for (size_t f = 0; f < heard.size() / 2; ++f)
    ASSERT_EQ(heard[2 * f] / kPerVolume, f % 4001 == 4000 ? 0 : 128) << "frame " << f;
  EXPECT_EQ(buffers(c), 2);

  // The option off: nothing is updated; no listener: both channels are freed.
  guest_write16(current().address + 4, 0x0000);
  guest_write16(images + 4, 200);
  call(game::cause_ambient_sound_source_update);
  EXPECT_EQ(channel(c).at(channel_data::variables).get(sound_variables::volume), 128);
  guest_write16(current().address + 4, 0x0008);
  game::game_state_record().set(game::game_state_data::state, game::game_state_main_menu);
  call(game::cause_ambient_sound_source_update);
  EXPECT_TRUE(ambient_sounds().empty());
  // quietCmd lets the waiting buffer start before flushCmd empties the queue: it plays out.
  mix(4001);
  std::vector<int16_t> quiet = mix(64);
  for (int16_t s : quiet) ASSERT_EQ(s, 0);
}

TEST_F(AmbientTest, RandomSoundNumbersOutsideTheTableNameNoSound) {
  const std::pair<int16_t, int32_t> cases[] = {{0, 2}, {1, -1}, {2, 1}, {3, -1}, {-1, -1}, {-200, -1}};
  for (auto [number, sound] : cases)
    EXPECT_EQ(int32_t(call(game::random_sound_index_to_sound_index, {uint32_t(int32_t(number))})), sound) << number;
}

}  // namespace

}  // namespace VH_TEST_UNIT
