// A monster's mode (how it relates to its target) and action (what its body does, which
// also picks its shape through the game's table of shape cases).
#include "game/actors/monsters.h"
#include "game/world/objects.h"

namespace game {
namespace {
// A shape of the monster's collection: (collection word << 10) | shape; a shape of -1
// gives -1.
uint32_t plain_shape(uint32_t collection, int32_t shape) { return collection << 10 | uint32_t(shape); }

// A shape in the monster's collection with the collection's last colour table.
uint32_t last_colour_table_shape(Routine& self, uint32_t collection, int32_t shape) {
  uint32_t definition = self.call(get_collection_definition, int16_t(collection & 0x3FF));
  int32_t tables = load<int16_t>(definition + 8);
  return ((uint32_t(wrap_sub(tables, 1)) & 0x3F) << 10 | (collection & 0x3FF)) << 10 | uint32_t(shape);
}

void report_bad_action(Routine& self, int32_t action) {
  self.call(dprintf, bad_monster_action_format.address, int32_t(s16(uint32_t(action))));
}
}  // namespace
}  // namespace game

// set_monster_mode(monster, mode, target): locking on takes the target; unlocking drops it
// and asks for a path, as does leaving a lock without a path; other modes keep the target.
VH_ROUTINE(set_monster_mode) {
  int32_t i = s16(ctx.r[3]);
  int32_t mode = s16(ctx.r[4]);
  int32_t target = s16(ctx.r[5]);
  Ref<monster_data> m = get_monster(i);
  if (m.get(monster_data::mode) == kMonsterLocked && mode != kMonsterLocked && m.get(monster_data::path) == -1)
    self.call(monster_needs_path, int16_t(i), int16_t(0));
  if (mode == kMonsterLocked) {
    m.set(monster_data::target, int16_t(target));
    m.set(monster_data::flags, uint16_t(m.get(monster_data::flags) & ~kMonsterHitByTarget));
  } else if (mode == kMonsterUnlocked) {
    m.set(monster_data::target, -1);
    self.call(monster_needs_path, int16_t(i), int16_t(0));
  }
  m.set(monster_data::mode, int16_t(mode));
}

// set_monster_action(monster, action): the action and its shape, through the game's table
// of shape cases. An action outside 0..15 or a bad one is reported; one whose shape is -1
// changes nothing (the special ability's case takes the action first).
VH_ROUTINE(set_monster_action) {
  int32_t i = s16(ctx.r[3]);
  uint32_t action = u16(ctx.r[4]);
  if (action > 15) {
    report_bad_action(self, int32_t(action));
    return;
  }
  Ref<monster_data> m = get_monster(i);
  Ref<monster_definition> d = get_monster_definition(m.get(monster_data::type));
  auto collection = [&] { return uint32_t(d.get(monster_definition::collection)); };
  uint32_t physics = physics_globals.get();
  uint32_t shape;
  uint32_t target = kMonsterActionShapeTable.entry(action);
  switch (target) {
    case 0x0101CECC: {
      int32_t s = d.get(monster_definition::flaming_dying_shape);
      shape = s == -1 ? load<uint32_t>(physics + kPhysicsFlamingDyingShape) : plain_shape(collection(), s);
      break;
    }
    case 0x0101CEF4:
      shape = last_colour_table_shape(self, collection(), d.get(monster_definition::hard_dying_shape));
      break;
    case 0x0101CF28: {
      int32_t s = d.get(monster_definition::type1_dying_shape);
      shape = s == -1 ? load<uint32_t>(physics + kPhysicsType1DyingShape) : plain_shape(collection(), s);
      break;
    }
    case 0x0101CF50:
      m.set(monster_data::action, int16_t(action));
      shape = plain_shape(collection(), d.get(monster_definition::special_ability_shape));
      break;
    case 0x0101CF68:
      shape = plain_shape(collection(), d.get(monster_definition::stationary_shape));
      break;
    case 0x0101CF7C:
      shape = plain_shape(collection(), d.get(monster_definition::moving_shape));
      break;
    case 0x0101CF90:
      shape = plain_shape(collection(), d.get(monster_definition::melee_attack_shape));
      break;
    case 0x0101CFA4:
      shape = plain_shape(collection(), d.get(monster_definition::ranged_attack_shape));
      break;
    case 0x0101CFB8:
      shape = plain_shape(collection(), d.get(monster_definition::hit_shapes));
      break;
    case 0x0101CFCC:
      shape = plain_shape(collection(), d.get(monster_definition::hard_dying_shape));
      break;
    case 0x0101CFE0:
      shape = plain_shape(collection(), d.get(monster_definition::soft_dying_shape));
      break;
    case 0x0101CFF4:
      shape = last_colour_table_shape(self, collection(), d.get(monster_definition::stationary_shape));
      break;
    case 0x0101D028:
      report_bad_action(self, int32_t(action));
      shape = uint32_t(-1);
      break;
    default:
      self.dispatch(target);
      return;
  }
  if (shape == uint32_t(-1)) return;
  m.set(monster_data::action, int16_t(action));
  self.call(set_object_shape_and_transfer_mode, m.get(monster_data::object), shape, int16_t(-1));
}
