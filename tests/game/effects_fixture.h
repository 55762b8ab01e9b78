// ObjectTest with liquids and effects in place: the effect block, the liquid and effect
// definition tables behind their globals, the lights (whose intensities the liquids follow,
// set directly), a map of two rooms, and stand-ins for the sounds, fades and shape data
// (one animation for every shape).
#pragma once
#include <cstring>
#include <vector>

#include "game/world/effects.h"
#include "game/world/lights.h"
#include "game/world/media.h"
#include "support/guest.h"
#include "support/media_effect_writer.h"
#include "support/object_fixture.h"

namespace mew = media_effect_writer;

class EffectsTest : public ObjectTest {
 protected:
  static constexpr int kDefinitions = 8;

  void SetUp() override {
    ObjectTest::SetUp();
    build_trig_tables();
    std::vector<map_builder::PolygonDef> defs = map_builder::grid(2, 1024);
    defs.resize(2);
    // Polygon 1 names liquid 0, though SetUp creates no liquid: a test that needs one calls
    // new_media, which fills slot 0 first.
    defs[1].media = 0;
    load_map(map_builder::build(defs));
    effect_array = new_global(game::kEffectArraySize);
    game::effects.set(effect_array);
    light_array = new_global(game::kLightArraySize);
    game::lights.set(light_array);
    effect_table = new_global(kDefinitions * game::effect_definition::kSize);
    set_toc_word(16876, effect_table);
    set_toc_half(16872, kDefinitions);
    media_table = new_global(kDefinitions * game::media_definition::kSize);
    guest_write32(set_toc_slot(30900, 4), media_table);
    game::store<int16_t>(set_toc_slot(30904, 2), kDefinitions);
    animation = new_global(game::shape_animation_data::kSize + 64);
    animate_as(4, 1, -1, 0);
    // The request is logged as well as answered, so a test can check which shape was asked for and
    // also that no lookup took place.
    stand_in(game::get_shape_animation_data, [this](GuestContext& g) {
      shapes_asked.push_back(g.r[3]);
      g.r[3] = animation;
    });
    world_sounds = &record(game::play_world_sound);
    object_sounds = &record(game::play_object_sound);
    fades = &record(game::start_fade);
    record(game::orphan_sound);
  }

  // Every shape's animation: frames per view, ticks per frame, first-frame sound, transfer
  // period (of the shape's own transfer mode 1 when the period is not 0).
  void animate_as(int16_t frames, int16_t ticks, int16_t first_sound, int16_t transfer_period) {
    // These nine halfwords cover offsets 0 to 16 of the record. A transfer_period of 0 also sets
    // the transfer mode to 0, while a period of 3 sets mode 1.
    int16_t v[] = {0, frames, ticks, -1, int16_t(transfer_period ? 1 : 0), transfer_period, first_sound, -1, -1};
    for (int k = 0; k < 9; ++k) game::store<int16_t>(animation + 2 * k, v[k]);
    game::store<int16_t>(animation + 20, 0);
  }

  uint32_t put(const std::vector<uint8_t>& b) {
    uint32_t a = new_global(uint32_t(b.size()) + 2, 2);
    std::memcpy(guest_ptr(a), b.data(), b.size());
    return a;
  }
  void write(uint32_t a, const std::vector<uint8_t>& b) { std::memcpy(guest_ptr(a), b.data(), b.size()); }
  // The type must be below kDefinitions (8), as the offset is not checked against the table's end.
  void define_effect(int type, const mew::EffectDefinition& d) {
    write(effect_table + uint32_t(type) * game::effect_definition::kSize, mew::fxpx(d));
  }
  void define_media(int type, const mew::MediaDefinition& d) {
    write(media_table + uint32_t(type) * game::media_definition::kSize, mew::mdpx(d));
  }
  void set_intensity(int light, int32_t v) { game::get_light(light).set(game::light_data::intensity, v); }
  int32_t new_media(const mew::Media& m) { return int32_t(call(game::new_media, {put(mew::medi(m))})); }
  int32_t new_effect(int16_t type, int16_t polygon = 0, int16_t x = 512, int16_t y = 512, int16_t facing = 0) {
    // Each argument is sign-extended before it becomes a register value, so polygon -1 arrives as
    // 0xFFFFFFFF and not 0x0000FFFF.
    return int32_t(call(game::new_effect, {point(x, y, 0), uint32_t(int32_t(polygon)), uint32_t(int32_t(type)),
                                           uint32_t(int32_t(facing))}));
  }
  game::Ref<game::media_data> media(int i) const { return game::get_media(i); }
  game::Ref<game::effect_data> effect(int i) const { return game::get_effect(i); }
  int32_t effect_object(int i) const { return effect(i).get(game::effect_data::object_index); }
  bool effect_used(int i) const { return effect(i).get(game::effect_data::flags) & 0x8000; }
  // The tick count goes up after the update, so the first call runs with the count the test
  // started from.
  void tick() {
    game::Ref<game::world_state_data> w = game::world();
    call(game::update_effects);
    w.set(game::world_state_data::tick_count, w.get(game::world_state_data::tick_count) + 1);
  }

  uint32_t effect_array = 0, light_array = 0, effect_table = 0, media_table = 0, animation = 0;
  std::vector<uint32_t> shapes_asked;
  Recorded* world_sounds = nullptr;
  Recorded* object_sounds = nullptr;
  Recorded* fades = nullptr;
};
