// What the sound manager's tests share: GameTest with a fresh Sound Manager, a game volume
// in a temporary folder for the sounds file, a test tick clock, the definition tables, a
// listener, stand-ins for the routines of other modules, and offline mixing.
#pragma once
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "game/shell/shell.h"
#include "game/sound/sound.h"
#include "game/world/map.h"
#include "game/world/world.h"
#include "platform/platform.h"
#include "presentation/audio_device.h"
#include "presentation/mixer.h"
#include "presentation/sound_manager.h"
#include "runtime/registry.h"
#include "storage/file_manager.h"
#include "storage/vfs.h"
#include "support/game_fixture.h"
#include "support/guest.h"
#include "support/sounds_file_writer.h"

using game::Ref;

namespace sound_test {
using tick_clock::clock_ms;
using tick_clock::test_clock;
}  // namespace sound_test

struct SoundTest : GameTest {
  static constexpr uint16_t kBehaviors = 4;
  TempDir tmp;
  uint32_t parameters = 0;  // the caller's settings record handed to start-up
  uint32_t player = 0;      // the viewed player's record; its location at +48
  uint32_t behaviors = 0;
  Recorded* alerts = nullptr;
  Recorded* debug_messages = nullptr;
  bool obstructed = false;  // the answer of line_is_obstructed

  void SetUp() override {
    GameTest::SetUp();
    snd_reset();
    std::filesystem::create_directories(tmp.path / "game");
    vfs_init_at((tmp.path / "game").string());
    file_manager_reset();
    sound_test::clock_ms = 100000;
    tick_clock::clock_step = 0;
    platform::set_clocks(sound_test::test_clock, nullptr);
    record(game::get_file_spec, 0);
    record(game::free_music_channel);
    record(game::cause_ambient_sound_source_update);
    alerts = &record(game::alert_user);
    debug_messages = &record(game::dprintf);
    stand_in(game::line_is_obstructed, [this](GuestContext& c) { c.r[3] = obstructed; });
    // Behaviour 0: clear {256, 0, 0, 1024}, obstructed {128, 0, 0, 1024}.
    behaviors = new_global(kBehaviors * 16);
    put_curve(0, true, 256, 0, 0, 1024);
    put_curve(0, false, 128, 0, 0, 1024);
    set_toc_word(16928, behaviors);
    set_toc_half(16924, kBehaviors);
    // A listener at the origin facing angle 0, in polygon 0, while the game is playing.
    player = new_global(436);
    guest_write32(set_toc_slot(31124, 4), player);
    game::game_state_record().set(game::game_state_data::state, game::game_state_playing);
    uint32_t polygons = new_global(2 * 132);
    guest_write32(set_toc_slot(31132, 4), polygons);
    for (int i = 0; i < 2; ++i) guest_write16(polygons + 132 * i + 120, 0xFFFF);
    // A world record whose counts the table accessors hold the polygons to.
    set_toc_slot(31136, game::world_state_data::kSize);
    game::world().set(game::world_state_data::polygon_count, 2);
    guest_write32(set_toc_slot(31104, 4), new_global(16 * 42));
  }
  void TearDown() override {
    restore_handlers();
    bind_imports();
    snd_reset();
    file_manager_reset();
    platform::set_clocks(nullptr, nullptr);
    GameTest::TearDown();
  }

  void put_curve(int behavior, bool clear, int16_t a, int16_t n, int16_t b, int16_t f) {
    uint32_t at = behaviors + 16 * uint32_t(behavior) + (clear ? 8 : 0);
    guest_write16(at, uint16_t(a));
    guest_write16(at + 2, uint16_t(n));
    guest_write16(at + 4, uint16_t(b));
    guest_write16(at + 6, uint16_t(f));
  }

  // Starts the sound manager as the shell does, with the default settings but `flags` and
  // the volume level.
  void start(uint16_t flags = 0x002B, int16_t volume = 3) {
    parameters = new_global(34);
    call(game::default_sound_manager_parameters, {parameters});
    guest_write16(parameters + 4, flags);
    guest_write16(parameters + 2, uint16_t(volume));
    call(game::initialize_sound_manager, {parameters});
  }
  Ref<game::sound_manager_globals> globals() const { return game::current_sound_globals(); }
  Ref<game::sound_manager_parameters> current() const { return game::current_sound_parameters(); }
  Ref<game::channel_data> channel(int i) const { return game::sound_channel(i); }
  Ref<game::sound_definition> definition(int i) const { return game::get_sound_definition(i); }

  // Writes the sounds file into the game folder and the definitions into guest memory.
  SoundsFileImage install(const std::vector<SoundsFileSound>& sounds, const SoundsFileHeaderFields& header = {},
                          const std::string& name = "Sounds") {
    SoundsFileImage image = make_sounds_file(sounds, header);
    write_file(name, image.file);
    uint32_t table = new_global(uint32_t(image.definitions.size()) + 64, 4);
    std::memcpy(guest_ptr(table), image.definitions.data(), image.definitions.size());
    set_toc_word(16904, table);
    set_toc_half(16900, uint16_t(sounds.size()));
    return image;
  }
  void write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((tmp.path / "game" / name).string().c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  uint32_t spec(const std::string& name = "Sounds") {
    uint32_t s = new_global(70, 4);
    write_fsspec(s, HostFSSpec{-1, 2, name});
    return s;
  }
  int16_t open(const std::string& name = "Sounds") { return int16_t(call(game::open_sound_file, {spec(name)})); }

  // A sound of `frames` constant samples of value `sample`.
  static SoundsFileSound constant_sound(uint32_t frames = 4000, uint8_t sample = 0xC0) {
    SoundsFileSound s;
    s.permutations.push_back(std::vector<uint8_t>(frames, sample));
    s.sample_rate = 44100;
    return s;
  }

  void place_listener(int16_t x, int16_t y, int16_t facing = 0) {
    guest_write16(player + 48, uint16_t(x));
    guest_write16(player + 50, uint16_t(y));
    guest_write16(player + 56, uint16_t(facing));
  }
  // A location record in guest memory.
  uint32_t location(int16_t x, int16_t y, int16_t z = 0, int16_t polygon = 0) {
    uint32_t l = new_global(18, 4);
    guest_write16(l, uint16_t(x));
    guest_write16(l + 2, uint16_t(y));
    guest_write16(l + 4, uint16_t(z));
    guest_write16(l + 6, uint16_t(polygon));
    return l;
  }

  // Mixes `frames` stereo frames offline, as the audio thread would.
  std::vector<int16_t> mix(int frames) {
    std::vector<int16_t> out(2 * size_t(frames));
    std::lock_guard<std::mutex> lock(audio_mutex);
    snd_mix(out.data(), frames);
    return out;
  }
  // Delivers the queued callBack commands to the game, as the poll routine does.
  void deliver_callbacks() {
    ctx.r[1] = kInitialStackPointer;
    ctx.r[2] = kGameTocValue;
    snd_run_callbacks(ctx);
  }
};
