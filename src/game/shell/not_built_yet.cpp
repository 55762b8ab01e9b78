// Routines of this module that are not built yet. Each stops the program with "not built
// yet:" and its name, after recording its entry like every translated routine, so the
// call graph links and nothing pretends to work. Building a routine deletes its line here
// (a line left behind fails to link as a second definition).
#include "game/kit.h"

// Game keys and typed keywords
VH_NOT_BUILT(is_keypad)
VH_NOT_BUILT(handle_game_key)
VH_NOT_BUILT(unshift_key)
VH_NOT_BUILT(process_keyword_key)
VH_NOT_BUILT(handle_keyword)

// Beginning and ending a game
VH_NOT_BUILT(FadeInGameScreen)
VH_NOT_BUILT(load_and_start_game)
VH_NOT_BUILT(begin_game)
VH_NOT_BUILT(finish_game)
VH_NOT_BUILT(handle_load_game)
VH_NOT_BUILT(handle_network_game)
VH_NOT_BUILT(start_game)
VH_NOT_BUILT(do_preferences)

// Main menu
VH_NOT_BUILT(display_main_menu)
VH_NOT_BUILT(do_menu_item_command)
VH_NOT_BUILT(draw_menu_button_for_command)
VH_NOT_BUILT(enabled_item)
VH_NOT_BUILT(portable_process_screen_click)
VH_NOT_BUILT(VerifyAboutLevel)
VH_NOT_BUILT(DoMenuScreenAnimation)
VH_NOT_BUILT(DrawButton)
VH_NOT_BUILT(handle_interface_menu_screen_click)
VH_NOT_BUILT(point_in_rectangle)

// Interface screens and fades
VH_NOT_BUILT(paint_window_black)
VH_NOT_BUILT(display_credits)
VH_NOT_BUILT(display_epilogue)
VH_NOT_BUILT(display_introduction)
VH_NOT_BUILT(display_loading_map_error)
VH_NOT_BUILT(DisplayPrologue)
VH_NOT_BUILT(display_quit_screens)
VH_NOT_BUILT(display_screen)
VH_NOT_BUILT(force_system_colors)
VH_NOT_BUILT(next_game_screen)
VH_NOT_BUILT(try_and_display_chapter_screen)
VH_NOT_BUILT(DisposePictureCLUT)
VH_NOT_BUILT(interface_fade_out)
VH_NOT_BUILT(interface_fade_finished)
VH_NOT_BUILT(start_interface_fade)
VH_NOT_BUILT(stop_interface_fade)
VH_NOT_BUILT(update_interface_fades)

// Key setup dialog

// Interface panels
VH_NOT_BUILT(draw_interface)
VH_NOT_BUILT(initialize_game_window)
VH_NOT_BUILT(mark_interface_collections)
VH_NOT_BUILT(mark_access_display_as_dirty)
VH_NOT_BUILT(mark_armor_display_as_dirty)
VH_NOT_BUILT(mark_health_display_as_dirty)
VH_NOT_BUILT(mark_inventory_display_as_dirty)
VH_NOT_BUILT(mark_weapon_display_as_dirty)
VH_NOT_BUILT(mark_weapon_picture_display_as_dirty)
VH_NOT_BUILT(update_everything)
VH_NOT_BUILT(update_interface)
VH_NOT_BUILT(draw_bar)
VH_NOT_BUILT(draw_player_name)
VH_NOT_BUILT(number_to_string)
VH_NOT_BUILT(update_access)
VH_NOT_BUILT(update_armor)
VH_NOT_BUILT(update_health)
VH_NOT_BUILT(update_inventory_panel)
VH_NOT_BUILT(update_weapon_panel)
VH_NOT_BUILT(update_weapon_picture)
VH_NOT_BUILT(draw_panels)

// Level choice and quit confirmation dialogs
VH_NOT_BUILT(quit_without_saving)
VH_NOT_BUILT(GetAboutLevelNumber)
VH_NOT_BUILT(get_difficulty_level)
VH_NOT_BUILT(get_level_number_from_user)
VH_NOT_BUILT(GetMenuButtonRect)

// Movies
VH_NOT_BUILT(is_done_item_movie)
VH_NOT_BUILT(is_done_texture_movie)
VH_NOT_BUILT(machine_has_quicktime)
VH_NOT_BUILT(setup_texture_movie)
VH_NOT_BUILT(show_item_movie)
VH_NOT_BUILT(start_item_movie)
VH_NOT_BUILT(stop_item_movie)
VH_NOT_BUILT(stop_texture_movie)
VH_NOT_BUILT(show_movie)
VH_NOT_BUILT(SetMovieColors)

// Images and pictures
VH_NOT_BUILT(initialize_images_manager)
VH_NOT_BUILT(get_picture_resource_from_images)
VH_NOT_BUILT(set_scenario_images_file)
VH_NOT_BUILT(get_sound_resource_from_scenario)
VH_NOT_BUILT(get_picture_resource_from_scenario)
VH_NOT_BUILT(calculate_picture_clut)
VH_NOT_BUILT(build_8bit_system_color_table)
VH_NOT_BUILT(images_picture_exists)
VH_NOT_BUILT(scenario_picture_exists)
VH_NOT_BUILT(draw_full_screen_pict_resource_from_images)
VH_NOT_BUILT(draw_full_screen_pict_resource_from_scenario)
VH_NOT_BUILT(scroll_full_screen_pict_resource_from_scenario)
VH_NOT_BUILT(determine_pict_resource_id)
VH_NOT_BUILT(shutdown_images_handler)
VH_NOT_BUILT(draw_picture)

// Device choice dialog

