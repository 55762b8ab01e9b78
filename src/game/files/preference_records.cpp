// The six preference records: their default and correction procedures and the get-data
// routines through which the start-up and the preferences dialog fetch them.
#include <cstring>
#include <type_traits>

#include "game/files/file_field_rows.h"
#include "game/files/preferences.h"
#include "game/files/preferences_fields.h"
#include "game/sound/sound.h"
#include "runtime/memory_manager.h"

namespace game {
namespace {
bool answered(uint32_t r) { return uint8_t(r) != 0; }

// The rows' offsets, widths and signedness are the record declarations' own.
using namespace preferences_fields;
static_assert(has_row(kPreferencesFields, kGraphics, graphics_preferences_data::size));
static_assert(has_row(kPreferencesFields, kGraphics, graphics_preferences_data::bit_depth));
static_assert(has_row(kPreferencesFields, kGraphics, graphics_preferences_data::gamma_level));
static_assert(has_row(kPreferencesFields, kPlayer, player_preferences_data::name.offset, kPlayerSize, 1, false));
static_assert(has_row(kPreferencesFields, kPlayer, player_preferences_data::color));
static_assert(has_row(kPreferencesFields, kPlayer, player_preferences_data::team));
static_assert(has_row(kPreferencesFields, kPlayer, player_preferences_data::difficulty_level));
static_assert(has_row(kPreferencesFields, kInput, input_preferences_data::input_device));
static_assert(has_row(kPreferencesFields, kInput, input_preferences_data::keycodes));
static_assert(has_row(kPreferencesFields, kSound, sound_manager_parameters::channel_count));
static_assert(has_row(kPreferencesFields, kSound, sound_manager_parameters::volume));
static_assert(has_row(kPreferencesFields, kSound, sound_manager_parameters::music_volume));
static_assert(has_row(kPreferencesFields, kNetwork, network_preferences_data::network_speed));
static_assert(has_row(kPreferencesFields, kNetwork, network_preferences_data::game_type));
static_assert(has_row(kPreferencesFields, kNetwork, network_preferences_data::difficulty_level));
static_assert(has_row(kPreferencesFields, kNetwork, network_preferences_data::entry_point));
static_assert(kGraphicsSize == graphics_preferences_data::kSize && kPlayerSize == player_preferences_data::kSize &&
              kInputSize == input_preferences_data::kSize && kSoundSize == sound_manager_parameters::kSize &&
              kNetworkSize == network_preferences_data::kSize &&
              kEnvironmentSize == environment_preferences_data::kSize);
static_assert(kKeyActions == input_preferences_data::keycodes.count);

uint32_t fetch(Routine& self, uint32_t tag, uint32_t size, const TocFunction& defaults, uint32_t correction) {
  return self.call(w_get_data_from_preferences, tag, int16_t(size), defaults.vector(), correction);
}
}  // namespace
}  // namespace game

// default_graphics_preferences(record): the standard device, gamma 2, and the accelerator's
// settings when it is there, else 8 bits with high resolution on fast machines.
VH_ROUTINE(default_graphics_preferences) {
  Ref<graphics_preferences_data> g{ctx.r[3]};
  Ref<gd_spec> device{g.at(graphics_preferences_data::device).address};
  device.set(gd_spec::slot, -1);
  device.set(gd_spec::flags, 1);
  device.set(gd_spec::bit_depth, 8);
  device.set(gd_spec::width, 640);
  device.set(gd_spec::height, 480);
  g.set(graphics_preferences_data::gamma_level, 2);
  if (int16_t(s16(self.call(hardware_acceleration_code, device.address))) == 1) {
    g.set(graphics_preferences_data::size, 1);
    g.set(graphics_preferences_data::bit_depth, 16);
    g.set(graphics_preferences_data::high_resolution, 0);
    g.set(graphics_preferences_data::acceleration, 1);
  } else {
    g.set(graphics_preferences_data::size, 1);
    g.set(graphics_preferences_data::high_resolution,
          system_info().get(system_information_data::processor_68k) != 0 ? 0 : 1);
    g.set(graphics_preferences_data::acceleration, 0);
    g.set(graphics_preferences_data::bit_depth, 8);
  }
  g.set(graphics_preferences_data::byte_7, 0);
}

// validate_graphics_preferences(record) -> changed: gamma in range, the accelerator's
// settings only while it is there, and a depth the device can show.
VH_ROUTINE(validate_graphics_preferences) {
  Ref<graphics_preferences_data> g{ctx.r[3]};
  uint32_t device = g.at(graphics_preferences_data::device).address;
  bool changed = false;
  int16_t gamma = g.get(graphics_preferences_data::gamma_level);
  if (gamma < 0 || gamma > 7) {
    g.set(graphics_preferences_data::gamma_level, 2);
    changed = true;
  }
  if (g.get(graphics_preferences_data::acceleration) == 1) {
    if (int16_t(s16(self.call(hardware_acceleration_code, device))) == 1) {
      if (g.get(graphics_preferences_data::high_resolution) != 0) {
        g.set(graphics_preferences_data::high_resolution, 0);
        changed = true;
      }
      if (g.get(graphics_preferences_data::bit_depth) != 16) {
        g.set(graphics_preferences_data::bit_depth, 16);
        changed = true;
      }
      if (g.get(graphics_preferences_data::byte_7) != 0) {
        g.set(graphics_preferences_data::byte_7, 0);
        changed = true;
      }
    } else {
      g.set(graphics_preferences_data::size, 1);
      g.set(graphics_preferences_data::bit_depth, 8);
      g.set(graphics_preferences_data::high_resolution, 0);
      g.set(graphics_preferences_data::acceleration, 0);
      changed = true;
    }
  }
  if (g.get(graphics_preferences_data::bit_depth) == 32 && !answered(self.call(machine_supports_32bit, device))) {
    g.set(graphics_preferences_data::bit_depth, 16);
    changed = true;
  }
  if (g.get(graphics_preferences_data::acceleration) != 1 && g.get(graphics_preferences_data::bit_depth) == 16 &&
      !answered(self.call(machine_supports_16bit, device))) {
    g.set(graphics_preferences_data::bit_depth, 8);
    changed = true;
  }
  // The screen runs at 8, 16 or 32 bits only; a depth that names none of them (a damaged
  // file) is stored as 8, as when neither 32 nor 16 bits can be shown.
  if (const int16_t depth = g.get(graphics_preferences_data::bit_depth); depth != 8 && depth != 16 && depth != 32) {
    g.set(graphics_preferences_data::bit_depth, 8);
    changed = true;
  }
  ctx.r[3] = changed ? 1 : 0;
}

// default_network_preferences(record): the network game set-up's starting values.
VH_ROUTINE(default_network_preferences) {
  Ref<network_preferences_data> n{ctx.r[3]};
  n.set(network_preferences_data::time_limit, 18000);
  n.set(network_preferences_data::network_speed, 3);
  n.set(network_preferences_data::game_type, 0);
  n.set(network_preferences_data::difficulty_level, 2);
  n.set(network_preferences_data::game_options, 0x159F);
  n.set(network_preferences_data::kill_limit, 10);
  n.set(network_preferences_data::entry_point, 0);
  n.set(network_preferences_data::untimed, 0);
}

// validate_network_preferences(record) -> changed: network speed, untimed flag, game type.
VH_ROUTINE(validate_network_preferences) {
  Ref<network_preferences_data> n{ctx.r[3]};
  bool changed = false;
  int16_t speed = n.get(network_preferences_data::network_speed);
  if (speed < 0 || speed > 3) {
    bool ethernet = answered(self.call(ethernet_active));
    n.set(network_preferences_data::network_speed, int16_t(ethernet ? 3 : 1));
    changed = true;
  }
  uint8_t untimed = n.get(network_preferences_data::untimed);
  if (untimed != 0 && untimed != 1) {
    n.set(network_preferences_data::untimed, 0);
    changed = true;
  }
  int16_t type = n.get(network_preferences_data::game_type);
  if (type < 0 || type > 4) {
    n.set(network_preferences_data::game_type, 0);
    changed = true;
  }
  ctx.r[3] = changed ? 1 : 0;
}

// default_player_preferences(record): cleared, dated now, difficulty 2, the owner's name.
VH_ROUTINE(default_player_preferences) {
  Ref<player_preferences_data> p{ctx.r[3]};
  std::memset(guest_span(p.address, player_preferences_data::kSize), 0, player_preferences_data::kSize);
  self.call_import(Import::GetDateTime, p.address_of(player_preferences_data::last_start));
  p.set(player_preferences_data::difficulty_level, 2);
  self.call(get_name_from_system, p.address);
}

// validate_player_preferences(record) -> changed: a name longer than the field holds is
// cut to 32 characters (a longer length byte would run into the colour field), and a
// colour or team outside the eight the game has becomes 0 (the player's colour picks its
// arrow on the overhead map and its place in the statistics' colours, by index).
VH_ROUTINE(validate_player_preferences) {
  Ref<player_preferences_data> p{ctx.r[3]};
  bool changed = false;
  if (load<uint8_t>(p.address) > kMaxPlayerNameLength) {
    store<uint8_t>(p.address, kMaxPlayerNameLength);
    changed = true;
  }
  auto keep_a_colour = [&](auto field) {
    const int16_t value = p.get(field);
    if (value < 0 || value >= kPlayerPreferenceColors) {
      p.set(field, 0);
      changed = true;
    }
  };
  keep_a_colour(player_preferences_data::color);
  keep_a_colour(player_preferences_data::team);
  ctx.r[3] = changed ? 1 : 0;
}

// get_name_from_system(name): the system's owner name, at most 32 characters; empty when
// the system has none.
VH_ROUTINE(get_name_from_system) {
  uint32_t name = ctx.r[3];
  uint32_t handle = self.call_import(Import::GetString, int16_t(kOwnerNameString));
  if (handle == 0) return;
  int8_t state = int8_t(s16(self.call_import(Import::HGetState, handle)));
  self.call_import(Import::HLock, handle);
  uint32_t text = load<uint32_t>(handle);
  uint8_t length = load<uint8_t>(text);
  if (length > kMaxPlayerNameLength) length = kMaxPlayerNameLength;
  guest_move_bytes(text + 1, name + 1, length);
  store<uint8_t>(name, length);
  self.call_import(Import::HSetState, handle, state);
}

// default_input_preferences(record): keyboard only, the standard key layout 0.
VH_ROUTINE(default_input_preferences) {
  Ref<input_preferences_data> in{ctx.r[3]};
  in.set(input_preferences_data::input_device, 0);
  self.call(set_default_keys, in.address + input_preferences_data::keycodes.offset, int16_t(0));
}

// validate_input_preferences(record) -> false.
VH_ROUTINE(validate_input_preferences) { ctx.r[3] = 0; }

// ethernet_active() -> Boolean: the network driver opens.
VH_ROUTINE(ethernet_active) {
  Frame<4> frame(self);
  uint32_t refnum = frame.local(0);
  int16_t r = int16_t(s16(self.call_import(Import::OpenDriver, ethernet_driver_name.address, refnum)));
  ctx.r[3] = r == 0 ? 1 : 0;
}

// default_environment_preferences(record): the default map and physics files, the shapes
// and sounds files of the game's folders, their checksums and dates; the rest 0xFF.
VH_ROUTINE(default_environment_preferences) {
  Ref<environment_preferences_data> e{ctx.r[3]};
  std::memset(guest_span(e.address, environment_preferences_data::kSize), 0xFF, environment_preferences_data::kSize);
  uint32_t map = e.at(environment_preferences_data::map_file).address;
  uint32_t physics = e.at(environment_preferences_data::physics_file).address;
  uint32_t shapes = e.at(environment_preferences_data::shapes_file).address;
  uint32_t sounds = e.at(environment_preferences_data::sounds_file).address;
  self.call(get_default_map_spec, map);
  self.call(get_default_physics_spec, physics);
  self.call(get_file_spec, shapes, kFileNameStrings, kShapesFileNameIndex, kFolderListStrings);
  self.call(get_file_spec, sounds, kFileNameStrings, kSoundsFileNameIndex, kFolderListStrings);
  e.set(environment_preferences_data::map_checksum, self.call(read_wad_file_checksum, map));
  e.set(environment_preferences_data::physics_checksum, self.call(read_wad_file_checksum, physics));
  e.set(environment_preferences_data::shapes_modification_date, self.call(get_file_modification_date, shapes));
  e.set(environment_preferences_data::sounds_modification_date, self.call(get_file_modification_date, sounds));
}

// validate_environment_preferences(record) -> false.
VH_ROUTINE(validate_environment_preferences) { ctx.r[3] = 0; }

// The get-data routines: the record's tag, size and procedures.
VH_ROUTINE(get_graphics_pref_data) {
  ctx.r[3] = fetch(self, kGraphicsTag, graphics_preferences_data::kSize, default_graphics_preferences_vector,
                   validate_graphics_preferences_vector.vector());
}
VH_ROUTINE(get_player_pref_data) {
  ctx.r[3] = fetch(self, kPlayerTag, player_preferences_data::kSize, default_player_preferences_vector,
                   validate_player_preferences_vector.vector());
}
VH_ROUTINE(get_sound_pref_data) {
  ctx.r[3] = fetch(self, kSoundTag, sound_manager_parameters::kSize, default_sound_parameters_vector, 0);
}
VH_ROUTINE(get_input_pref_data) {
  ctx.r[3] = fetch(self, kInputTag, input_preferences_data::kSize, default_input_preferences_vector,
                   validate_input_preferences_vector.vector());
}
VH_ROUTINE(get_environment_pref_data) {
  ctx.r[3] = fetch(self, kEnvironmentTag, environment_preferences_data::kSize, default_environment_preferences_vector,
                   validate_environment_preferences_vector.vector());
}
