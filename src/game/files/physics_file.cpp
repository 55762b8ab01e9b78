// The physics file: naming it, reading its wad 0 and installing the model's sixteen
// definition tables by pointer into that wad.
#include "game/files/saved_games.h"
#include "game/shell/utilities.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "storage/mac_roman.h"
#include "toolbox/dialog.h"
#include "game/sound/sound.h"
#include "game/world/objects.h"
#include "game/world/physics.h"
#include "game/world/platforms.h"
#include "game/world/world.h"

namespace game {
namespace {
// The name of the file an FSSpec names, for the log.
std::string physics_spec_name(uint32_t spec) { return mac_roman_to_utf8(fs_spec_name(spec)); }
}  // namespace

void physics_tables(PhysicsTable (&t)[kPhysicsTableCount]) {
  auto tag = [](const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
  };
  uint32_t i = 0;
  t[i++] = {tag("MIpx"), 0, physics_globals.address(), 0};
  t[i++] = {tag("MNpx"), 266, monster_definitions.address(), number_of_monster_definitions.address()};
  t[i++] = {tag("FXpx"), 16, effect_definitions.address, number_of_effect_definitions.address};
  t[i++] = {tag("PRpx"), 62, projectile_definitions.address(), number_of_projectile_definitions.address()};
  t[i++] = {tag("PXpx"), 108, physics_models.address(), number_of_physics_constants.address()};
  t[i++] = {tag("WPpx"), 96, weapon_definitions.address(), number_of_weapon_definitions.address()};
  t[i++] = {tag("CSpx"), 28, shell_casing_definitions.address(), number_of_shell_casing_definitions.address()};
  t[i++] = {tag("ITpx"), 68, item_definitions.address, number_of_item_definitions.address};
  t[i++] = {tag("SCpx"), 50, scenery_definitions.address(), number_of_scenery_definitions.address()};
  t[i++] = {tag("EVpx"), 38, environment_definitions.address, number_of_environment_definitions.address};
  t[i++] = {tag("MDpx"), 84, media_definitions.address(), number_of_media_definitions.address()};
  t[i++] = {tag("CPpx"), 46, control_panel_definitions.address(), number_of_control_panel_definitions.address()};
  t[i++] = {tag("SNpx"), 64, sound_definitions.address, number_of_sound_definitions.address};
  t[i++] = {tag("SRpx"), 2, random_sound_definitions.address, number_of_random_sound_definitions.address};
  t[i++] = {tag("SApx"), 2, ambient_sound_definitions.address, number_of_ambient_sound_definitions.address};
  t[i++] = {tag("SBpx"), 16, sound_behavior_definitions.address, number_of_sound_behavior_definitions.address};
}

}  // namespace game

// set_physics_file(spec): the current physics file.
VH_ROUTINE(set_physics_file) { guest_move_bytes(ctx.r[3], physics_file_spec.address, fs_spec::kSize); }

// set_to_default_physics_file(): the environment's default physics file becomes current.
VH_ROUTINE(set_to_default_physics_file) { self.call(get_default_physics_spec, physics_file_spec.address); }

// get_physics_wad_data(version_0 out) -> wad 0 of the physics file, or nil. Only data
// versions 0 and 1 are read; nothing the open or the reads recorded stays pending.
VH_ROUTINE(get_physics_wad_data) {
  Frame<wad_header::kSize> frame(self);
  Ref<wad_header> header{frame.local(0)};
  uint32_t version_0 = ctx.r[3];
  uint32_t wad = 0;
  int16_t id = int16_t(s16(self.call(open_wad_file_for_reading, physics_file_spec.address)));
  if (id != -1) {
    if (u8(self.call(read_wad_header, id, header.address)) != 0) {
      int16_t data_version = header.get(wad_header::data_version);
      if (data_version == 0 || data_version == 1) {
        wad = self.call(read_indexed_wad_from_file, id, header.address, int16_t(0), true);
        store<uint8_t>(version_0, header.get(wad_header::data_version) == 0 ? 1 : 0);
      }
    }
    self.call(close_wad_file, id);
  }
  self.call(set_game_error, int16_t(0), int16_t(0));
  ctx.r[3] = wad;
}

// import_physics_wad_data(wad): each table's pointer to its chunk's data inside the wad,
// its count the whole records the chunk holds (a missing chunk: nil and 0).
VH_ROUTINE(import_physics_wad_data) {
  Frame<4> frame(self);
  uint32_t length = frame.local(0);
  uint32_t wad = ctx.r[3];
  for (uint32_t i = 0; i < kPhysicsTableCount; ++i) {
    PhysicsTable tables[kPhysicsTableCount];
    physics_tables(tables);  // slots read again on every pass
    const PhysicsTable& t = tables[i];
    uint32_t data = self.call(extract_type_from_wad, wad, t.tag, length);
    physics_tables(tables);
    store<uint32_t>(tables[i].pointer, data);
    if (t.count != 0) store<int16_t>(tables[i].count, int16_t(load<uint32_t>(length) / t.record_size));
    self.poll();
  }
}

// import_definition_structures(): reads and installs the current physics file's model; the
// previous wad is released only after the new tables are in place. A file that cannot be
// read, or a damaged one (a table missing, or records naming entries past another table),
// leaves the installed model as it is, after a warning and a log line naming the file: the
// game then plays with a model the player did not choose.
VH_ROUTINE(import_definition_structures) {
  Frame<4> frame(self);
  uint32_t version_0 = frame.local(0);
  store<uint8_t>(version_0, 0);
  uint32_t wad = self.call(get_physics_wad_data, version_0);
  if (wad == 0) {
    log_print(LOG_START, "physics file \"%s\" cannot be read; the model in force stays\n",
              physics_spec_name(physics_file_spec.address).c_str());
    alert_name_file(fs_spec_name(physics_file_spec.address));
    self.call(alert_user, int16_t(1), kAlertStrings, kDamagedPhysicsFileMessage, int16_t(0));
    return;
  }
  uint32_t failed_tag = 0;
  const std::string why = physics_wad_problem(wad, &failed_tag);
  if (!why.empty()) {
    log_print(LOG_START, "physics file \"%s\" is damaged: %s; the model in force stays\n",
              physics_spec_name(physics_file_spec.address).c_str(), why.c_str());
    self.call(free_wad, wad);
    // The code is the failing table's tag's first two letters, as the level loader's codes.
    alert_name_file(fs_spec_name(physics_file_spec.address));
    self.call(alert_user, int16_t(1), kAlertStrings, kDamagedPhysicsFileMessage, int16_t(failed_tag >> 16));
    return;
  }
  forget_physics_run_time_state(wad);
  if (load<uint8_t>(version_0) == 0 && physics_warning_shown.get() == 0) {
    self.call(alert_user, int16_t(1), kAlertStrings, kPhysicsVersionWarning, int16_t(0));
    physics_warning_shown.set(1);
  }
  self.call(import_physics_wad_data, wad);
  if (physics_wad.get() != 0) self.call(free_wad, physics_wad.get());
  physics_wad.set(wad);
}
