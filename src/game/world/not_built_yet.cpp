// Routines of this module that are not built yet. Each stops the program with "not built
// yet:" and its name, after recording its entry like every translated routine, so the
// call graph links and nothing pretends to work. Building a routine deletes its line here
// (a line left behind fails to link as a second definition).
#include "game/kit.h"

// Polygon entry triggers
VH_NOT_BUILT(changed_polygon)

// Lights
VH_NOT_BUILT(new_light)
VH_NOT_BUILT(update_lights)
VH_NOT_BUILT(get_light_intensity)
VH_NOT_BUILT(get_light_status)
VH_NOT_BUILT(set_light_status)
VH_NOT_BUILT(set_tagged_light_statuses)
VH_NOT_BUILT(change_light_state)
VH_NOT_BUILT(rephase_light)
VH_NOT_BUILT(get_lighting_function_specification)
VH_NOT_BUILT(lighting_function_dispatch)

// Liquids (media)
VH_NOT_BUILT(new_media)
VH_NOT_BUILT(update_medias)
VH_NOT_BUILT(update_one_media)
VH_NOT_BUILT(get_media_damage)
VH_NOT_BUILT(get_media_detonation_effect)
VH_NOT_BUILT(get_media_sound)
VH_NOT_BUILT(get_media_submerged_fade_effect)

// Visual effects
VH_NOT_BUILT(new_effect)
VH_NOT_BUILT(update_effects)
VH_NOT_BUILT(remove_effect)
VH_NOT_BUILT(remove_all_nonpersistent_effects)
VH_NOT_BUILT(mark_effect_collections)
VH_NOT_BUILT(teleport_object_in)

// Sounds in the map
VH_NOT_BUILT(play_object_sound)
VH_NOT_BUILT(play_polygon_sound)
VH_NOT_BUILT(_play_side_sound)
VH_NOT_BUILT(play_world_sound)
VH_NOT_BUILT(handle_random_sound_image)

// Object creation, purging and movement
VH_NOT_BUILT(legal_player_move)

// Scenery
VH_NOT_BUILT(initialize_scenery)
VH_NOT_BUILT(new_scenery)
VH_NOT_BUILT(get_scenery_dimensions)
VH_NOT_BUILT(randomize_scenery_shapes)
VH_NOT_BUILT(animate_scenery)
VH_NOT_BUILT(damage_scenery)

// Doors
VH_NOT_BUILT(try_to_move_scenery)
VH_NOT_BUILT(try_to_open_door)
VH_NOT_BUILT(slide_door)
VH_NOT_BUILT(swing_door)

// Area damage
VH_NOT_BUILT(damage_objects_in_radius)
VH_NOT_BUILT(damage_garbage)

// Player physics update
VH_NOT_BUILT(CycleElevatorPanel)
VH_NOT_BUILT(damage_player)

// Stains on floors, ceilings and walls
VH_NOT_BUILT(stain_the_floor_or_ceiling)
VH_NOT_BUILT(stain_the_wall)

// Platform records and creation
VH_NOT_BUILT(new_platform)
VH_NOT_BUILT(get_defaults_for_platform_type)
VH_NOT_BUILT(calculate_platform_extrema)
VH_NOT_BUILT(polygon_index_to_platform_index)
VH_NOT_BUILT(set_adjacent_platform_states)
VH_NOT_BUILT(initialize_control_panels_for_level)
VH_NOT_BUILT(platform_is_on)
VH_NOT_BUILT(get_platform_moving_sound)

// Platform motion
VH_NOT_BUILT(update_platforms)
VH_NOT_BUILT(change_polygon_height)
VH_NOT_BUILT(adjust_platform_endpoint_and_line_heights)
VH_NOT_BUILT(adjust_platform_sides)
VH_NOT_BUILT(adjust_platform_for_media)
VH_NOT_BUILT(take_out_the_garbage)
VH_NOT_BUILT(play_platform_sound)

// Platform states and triggers
VH_NOT_BUILT(set_platform_state)
VH_NOT_BUILT(try_and_change_platform_state)
VH_NOT_BUILT(try_and_change_tagged_platform_states)
VH_NOT_BUILT(platform_was_entered)
VH_NOT_BUILT(player_touch_platform_state)
VH_NOT_BUILT(platform_is_legal_player_target)
VH_NOT_BUILT(monster_can_enter_platform)
VH_NOT_BUILT(monster_can_leave_platform)

// Control panels
VH_NOT_BUILT(assume_correct_switch_position)
VH_NOT_BUILT(change_panel_state)
VH_NOT_BUILT(switch_can_be_toggled)
VH_NOT_BUILT(set_control_panel_texture)
VH_NOT_BUILT(play_control_panel_sound)
VH_NOT_BUILT(line_side_has_control_panel)

// Elevators
VH_NOT_BUILT(InitializeElevators)
VH_NOT_BUILT(LoadElevators)
VH_NOT_BUILT(UpdateElevators)
VH_NOT_BUILT(SetElevatorDestination)
VH_NOT_BUILT(HitElevatorButton)
VH_NOT_BUILT(DoorsClosed)
VH_NOT_BUILT(OpenElevatorDoors)

// The action key
VH_NOT_BUILT(update_action_key)
VH_NOT_BUILT(find_action_key_target)
VH_NOT_BUILT(line_is_within_range)
