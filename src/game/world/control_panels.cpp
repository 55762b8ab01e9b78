// Control panels: wall sides that the player operates with the action key (light switches,
// platform switches and tag switches), their level-start state, their shapes and sounds,
// and keeping every panel in step with the light or platform it shows.
#include "game/world/platforms.h"

namespace game {
namespace {
// The definition of a side's panel type, or an empty reference when the type names no
// definition of the physics file (such a side is no panel).
Ref<control_panel_definition> panel_definition(int32_t side) {
  int16_t type = get_side(side).get(side_data::control_panel_type);
  if (type < 0 || type >= number_of_control_panel_definitions.get()) return Ref<control_panel_definition>{0};
  return Ref<control_panel_definition>{control_panel_definitions.get()}[type];
}
int32_t side_index_of(uint32_t side_address) {
  return int32_t((side_address - sides.get()) / side_data::kSize);
}
void set_panel_on(int32_t side, bool on) {
  Ref<side_data> s = get_side(side);
  uint16_t f = s.get(side_data::flags);
  s.set(side_data::flags, on ? uint16_t(f | kSidePanelOn) : uint16_t(f & ~kSidePanelOn));
}
}  // namespace
}  // namespace game

// initialize_control_panels_for_level(): every panel shows the state of its light or
// platform (a tag switch keeps its own), with the matching shape.
VH_ROUTINE(initialize_control_panels_for_level) {
  for (int32_t i = 0; i < world().get(world_state_data::side_count); ++i) {
    Ref<control_panel_definition> def = panel_definition(i);
    if ((get_side(i).get(side_data::flags) & kSideControlPanel) && def.address != 0) {
      int16_t permutation = get_side(i).get(side_data::control_panel_permutation);
      bool status = false;
      switch (def.get(control_panel_definition::panel_class)) {
        case kPanelLightSwitch: status = self.call(get_light_status, permutation) & 0xFF; break;
        case kPanelPlatformSwitch:
          status = self.call(platform_is_on, get_polygon(permutation).get(polygon_data::permutation)) & 0xFF;
          break;
        case kPanelTagSwitch: status = get_side(i).get(side_data::flags) & kSidePanelOn; break;
        default: break;
      }
      set_panel_on(i, status);
      self.call(set_control_panel_texture, get_side(i).address);
    }
    self.poll();
  }
}

// assume_correct_switch_position(class, permutation, status): every panel of the class
// showing that light or platform turns to the status, with its sound and shape.
VH_ROUTINE(assume_correct_switch_position) {
  int16_t panel_class = int16_t(s16(ctx.r[3]));
  int16_t permutation = int16_t(s16(ctx.r[4]));
  bool status = u8(ctx.r[5]) != 0;
  for (int32_t i = 0; i < world().get(world_state_data::side_count); ++i) {
    Ref<side_data> side = get_side(i);
    Ref<control_panel_definition> def = panel_definition(i);
    if ((side.get(side_data::flags) & kSideControlPanel) && def.address != 0 &&
        side.get(side_data::control_panel_permutation) == permutation &&
        def.get(control_panel_definition::panel_class) == panel_class) {
      self.call(play_control_panel_sound, int16_t(i), status ? kPanelActivatingSound : kPanelDeactivatingSound);
      set_panel_on(i, status);
      self.call(set_control_panel_texture, get_side(i).address);
    }
    self.poll();
  }
}

// change_panel_state(player, side): the player operated the panel: a light switch or a
// platform switch asks its light or platform to change (which turns the panels); a tag
// switch works the lights and platforms of its tag, taking its item to be turned on. Each
// change is heard.
VH_ROUTINE(change_panel_state) {
  int16_t player = int16_t(s16(ctx.r[3]));
  int32_t side = s16(ctx.r[4]);
  Ref<control_panel_definition> def = panel_definition(side);
  if (def.address == 0) return;
  bool old = get_side(side).get(side_data::flags) & kSidePanelOn;
  bool state = !old;
  bool changed = false;
  int16_t permutation = get_side(side).get(side_data::control_panel_permutation);
  switch (def.get(control_panel_definition::panel_class)) {
    case kPanelLightSwitch: changed = self.call(set_light_status, permutation, state) & 0xFF; break;
    case kPanelPlatformSwitch:
      changed = self.call(try_and_change_platform_state, get_polygon(permutation).get(polygon_data::permutation), state) &
                0xFF;
      break;
    case kPanelTagSwitch: {
      int16_t item = def.get(control_panel_definition::item_type);
      if (item != -1) {
        if (old) return;
        if (!(self.call(try_and_subtract_player_item, player, item) & 0xFF)) return;
      }
      changed = self.call(set_tagged_light_statuses, permutation, state) & 0xFF;
      if (self.call(try_and_change_tagged_platform_states, permutation, state) & 0xFF) changed = true;
      if (permutation == 0) changed = true;
      if (changed) {
        set_panel_on(side, state);
        self.call(set_control_panel_texture, get_side(side).address);
      }
      break;
    }
    default: break;
  }
  if (changed) self.call(play_control_panel_sound, int16_t(side), state ? kPanelActivatingSound : kPanelDeactivatingSound);
}

// switch_can_be_toggled(side, by a player) -> whether the panel may be used now: a panel
// that takes an item answers only a player. A one-use panel stops being a panel at its
// first usable touch.
VH_ROUTINE(switch_can_be_toggled) {
  int32_t side = s16(ctx.r[3]);
  bool by_player = u8(ctx.r[4]) != 0;
  Ref<control_panel_definition> def = panel_definition(side);
  if (def.address == 0) {
    ctx.r[3] = 0;
    return;
  }
  bool usable = !(def.get(control_panel_definition::item_type) != -1 && !by_player);
  Ref<side_data> s = get_side(side);
  if (usable && (s.get(side_data::flags) & kSidePanelOneUse))
    s.set(side_data::flags, uint16_t(s.get(side_data::flags) & ~kSideControlPanel));
  ctx.r[3] = usable ? 1 : 0;
}

// set_control_panel_texture(side address): the side shows its panel's on or off shape.
VH_ROUTINE(set_control_panel_texture) {
  uint32_t address = ctx.r[3];
  Ref<control_panel_definition> def = panel_definition(side_index_of(address));
  if (def.address == 0) return;
  Ref<side_data> side{address};
  int32_t shape = (side.get(side_data::flags) & kSidePanelOn) ? def.get(control_panel_definition::on_shape)
                                                               : def.get(control_panel_definition::off_shape);
  uint32_t texture = (uint32_t(int32_t(def.get(control_panel_definition::panel_collection))) << 10) | uint32_t(shape);
  store<uint32_t>(address + side_data::primary_texture.offset + side_texture_definition::texture.offset, texture);
}

// play_control_panel_sound(side, sound 0 activating, 1 deactivating, 2 unusable): at the
// side, with the panel's pitch.
VH_ROUTINE(play_control_panel_sound) {
  int32_t side = s16(ctx.r[3]);
  int32_t which = s16(ctx.r[4]);
  Ref<control_panel_definition> def = panel_definition(side);
  if (def.address == 0) return;
  self.call(_play_side_sound, int16_t(side), def.get(control_panel_definition::panel_sounds, uint32_t(which)),
            def.get(control_panel_definition::sound_pitch));
}

// line_side_has_control_panel(line, polygon, &side) -> 1, with the side stored, when the
// line's side facing the polygon is a control panel; else 0.
VH_ROUTINE(line_side_has_control_panel) {
  Ref<line_data> line = get_line(s16(ctx.r[3]));
  int16_t polygon = int16_t(s16(ctx.r[4]));
  uint32_t out = ctx.r[5];
  int16_t side = line.get(line_data::clockwise_polygon_owner) == polygon ? line.get(line_data::clockwise_polygon_side_index)
                                                                         : line.get(line_data::counterclockwise_polygon_side_index);
  uint32_t result = 0;
  if (side != -1 && (get_side(side).get(side_data::flags) & kSideControlPanel) && panel_definition(side).address != 0) {
    store<int16_t>(out, side);
    result = 1;
  }
  ctx.r[3] = result;
}
