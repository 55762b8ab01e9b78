// Game routines that no module has built yet. Each stops the program with "not built yet:"
// and its name, after recording its entry like every translated routine, so the call graph
// links and nothing pretends to work. A module that builds a routine deletes its line here
// (a line left behind fails to link as a second definition).
#include "game/kit.h"

// The bodies of the hooked routines (their entries are in game/hooks.cpp).
VH_NOT_BUILT_BODY(idle_game_state)
VH_NOT_BUILT_BODY(SaveLevel)
VH_NOT_BUILT_BODY(test_mouse)
VH_NOT_BUILT_BODY(PlaceRevisitedLevelObjects)
VH_NOT_BUILT_BODY(initialize_view_data)
VH_NOT_BUILT_BODY(update_view_data)
VH_NOT_BUILT_BODY(_prelandscape_horizontal_polygon_lines)
VH_NOT_BUILT_BODY(calculate_destination_frame)
VH_NOT_BUILT_BODY(darken_world_window)
VH_NOT_BUILT_BODY(blackout_world_window)
VH_NOT_BUILT_BODY(render_screen)
VH_NOT_BUILT_BODY(update_screen)

// shell: Application start-up
VH_NOT_BUILT(main)
VH_NOT_BUILT(FreeAllDataStructures)
VH_NOT_BUILT(free_and_unlock_memory)
VH_NOT_BUILT(networking_available)
VH_NOT_BUILT(required_appleevent_check)
VH_NOT_BUILT(initialize_application_heap)
VH_NOT_BUILT(initialize_core_events)
VH_NOT_BUILT(initialize_system_information)
VH_NOT_BUILT(verify_environment)

// shell: Main event loop and event dispatch
VH_NOT_BUILT(global_idle_proc)
VH_NOT_BUILT(handle_high_level_event)
VH_NOT_BUILT(handle_open_document)
VH_NOT_BUILT(handle_quit_application)
VH_NOT_BUILT(handle_print_document)
VH_NOT_BUILT(handle_open_application)
VH_NOT_BUILT(main_event_loop)
VH_NOT_BUILT(drovane_dialog_header_proc)
VH_NOT_BUILT(process_event)
VH_NOT_BUILT(process_key)
VH_NOT_BUILT(process_screen_click)
VH_NOT_BUILT(ProcessHighLevelEvent)

// shell: Game keys and typed keywords
VH_NOT_BUILT(is_keypad)
VH_NOT_BUILT(handle_game_key)
VH_NOT_BUILT(unshift_key)
VH_NOT_BUILT(process_keyword_key)
VH_NOT_BUILT(handle_keyword)

// shell: Game state machine
VH_NOT_BUILT(check_level_change)
VH_NOT_BUILT(force_game_state_change)
VH_NOT_BUILT(get_game_controller)
VH_NOT_BUILT(get_game_state)
VH_NOT_BUILT(initialize_game_state)
VH_NOT_BUILT(pause_game)
VH_NOT_BUILT(player_controlling_game)
VH_NOT_BUILT(resume_game)
VH_NOT_BUILT(set_change_level_destination)
VH_NOT_BUILT(set_game_state)
VH_NOT_BUILT(suppress_background_events)
VH_NOT_BUILT(toggle_suppression_of_background_tasks)
VH_NOT_BUILT(update_interface_display)
VH_NOT_BUILT(transfer_to_new_level)
VH_NOT_BUILT(exit_networking)

// shell: Beginning and ending a game
VH_NOT_BUILT(FadeInGameScreen)
VH_NOT_BUILT(load_and_start_game)
VH_NOT_BUILT(begin_game)
VH_NOT_BUILT(finish_game)
VH_NOT_BUILT(handle_load_game)
VH_NOT_BUILT(handle_network_game)
VH_NOT_BUILT(start_game)
VH_NOT_BUILT(do_preferences)

// shell: Main menu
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

// shell: Interface screens and fades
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

// shell: Keyboard controller and action flags
VH_NOT_BUILT(initialize_keyboard_controller)
VH_NOT_BUILT(set_keyboard_controller_status)
VH_NOT_BUILT(get_keyboard_controller_status)
VH_NOT_BUILT(get_heartbeat_count)
VH_NOT_BUILT(sync_heartbeat_count)
VH_NOT_BUILT(find_key_setup)
VH_NOT_BUILT(set_default_keys)
VH_NOT_BUILT(set_keys)
VH_NOT_BUILT(input_controller)
VH_NOT_BUILT(process_action_flags)
VH_NOT_BUILT(precalculate_key_information)
VH_NOT_BUILT(remove_input_controller)
VH_NOT_BUILT(parse_keymap)
VH_NOT_BUILT(set_keys_to_match_preferences)
VH_NOT_BUILT(install_timer_task)
VH_NOT_BUILT(remove_timer_task)

// shell: Periodic tasks
VH_NOT_BUILT(myTimeManagerSetup)
VH_NOT_BUILT(myTMReset)
VH_NOT_BUILT(myTMRemove)
VH_NOT_BUILT(myTMTaskProc)
VH_NOT_BUILT(myInsTime)

// shell: Mouse steering
VH_NOT_BUILT(enter_mouse)
VH_NOT_BUILT(SetMouseLocation)

// shell: Key setup dialog
VH_NOT_BUILT(configure_key_setup)
VH_NOT_BUILT(key_setup_filter_proc)
VH_NOT_BUILT(setup_key_dialog)
VH_NOT_BUILT(set_current_keyboard_layout)
VH_NOT_BUILT(fill_in_key_name)
VH_NOT_BUILT(find_key_hit)
VH_NOT_BUILT(find_duplicate_keycode)
VH_NOT_BUILT(keycode_to_charcode)
VH_NOT_BUILT(is_pressed)

// shell: Pending game error
VH_NOT_BUILT(set_game_error)
VH_NOT_BUILT(get_game_error)
VH_NOT_BUILT(error_pending)
VH_NOT_BUILT(clear_game_error)

// shell: Interface panels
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

// shell: Level choice and quit confirmation dialogs
VH_NOT_BUILT(quit_without_saving)
VH_NOT_BUILT(GetAboutLevelNumber)
VH_NOT_BUILT(get_difficulty_level)
VH_NOT_BUILT(get_level_number_from_user)
VH_NOT_BUILT(GetMenuButtonRect)

// shell: Event polling, cursor and menu bar
VH_NOT_BUILT(get_mouse_position)
VH_NOT_BUILT(has_cheat_modifiers)
VH_NOT_BUILT(hide_cursor)
VH_NOT_BUILT(mouse_still_down)
VH_NOT_BUILT(process_game_key)
VH_NOT_BUILT(show_cursor)
VH_NOT_BUILT(toggle_menus)
VH_NOT_BUILT(try_for_event)
VH_NOT_BUILT(update_game_window)
VH_NOT_BUILT(SetSystemColors)

// shell: Movies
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

// shell: Offscreen worlds
VH_NOT_BUILT(initialize_my_32bqd)
VH_NOT_BUILT(myNewGWorld)
VH_NOT_BUILT(myDisposeGWorld)
VH_NOT_BUILT(myLockPixels)
VH_NOT_BUILT(myUnlockPixels)
VH_NOT_BUILT(myGetGWorldPixMap)
VH_NOT_BUILT(myGetPixBaseAddr)
VH_NOT_BUILT(myGetGWorld)
VH_NOT_BUILT(mySetGWorld)
VH_NOT_BUILT(myUpdateGWorld)

// shell: Images and pictures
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

// shell: Graphics devices and GDSpec
VH_NOT_BUILT(BestDevice)
VH_NOT_BUILT(build_color_table)
VH_NOT_BUILT(BuildExplicitGDSpec)
VH_NOT_BUILT(BuildGDSpec)
VH_NOT_BUILT(build_macintosh_color_table)
VH_NOT_BUILT(EqualGDSpec)
VH_NOT_BUILT(GetNameFromGDevice)
VH_NOT_BUILT(GetSlotFromGDevice)
VH_NOT_BUILT(HasDepthGDSpec)
VH_NOT_BUILT(HideMenuBar)
VH_NOT_BUILT(LowLevelSetEntries)
VH_NOT_BUILT(MatchGDSpec)
VH_NOT_BUILT(MostDevice)
VH_NOT_BUILT(ShowMenuBar)
VH_NOT_BUILT(SetDepthGDSpec)

// shell: Device choice dialog
VH_NOT_BUILT(display_device_dialog)
VH_NOT_BUILT(device_dialog_instantiate_proc)
VH_NOT_BUILT(device_dialog_filter_proc)
VH_NOT_BUILT(draw_device_area)
VH_NOT_BUILT(click_in_device_area)
VH_NOT_BUILT(get_device_area_offset)
VH_NOT_BUILT(get_device_area_frame)

// shell: Colour-table fades
VH_NOT_BUILT(initialize_fades)
VH_NOT_BUILT(update_fades)
VH_NOT_BUILT(set_fade_effect)
VH_NOT_BUILT(start_fade)
VH_NOT_BUILT(explicit_start_fade)
VH_NOT_BUILT(stop_fade)
VH_NOT_BUILT(fade_finished)
VH_NOT_BUILT(full_fade)
VH_NOT_BUILT(get_fade_definition)
VH_NOT_BUILT(get_fade_effect_definition)
VH_NOT_BUILT(recalculate_and_display_color_table)

// shell: Colour-table effects and gamma
VH_NOT_BUILT(gamma_correct_color_table)
VH_NOT_BUILT(tint_color_table)
VH_NOT_BUILT(randomize_color_table)
VH_NOT_BUILT(negate_color_table)
VH_NOT_BUILT(dodge_color_table)
VH_NOT_BUILT(burn_color_table)
VH_NOT_BUILT(soft_tint_color_table)

// shell: Dialog utilities
VH_NOT_BUILT(CmdPeriodEvent)
VH_NOT_BUILT(extract_number_from_text_item)
VH_NOT_BUILT(general_filter_proc)
VH_NOT_BUILT(get_general_filter_upp)
VH_NOT_BUILT(hit_dialog_button)
VH_NOT_BUILT(insert_number_into_text_item)
VH_NOT_BUILT(modify_control)
VH_NOT_BUILT(modify_radio_button_family)
VH_NOT_BUILT(MyDisposeDialog)
VH_NOT_BUILT(myGetNewDialog)
VH_NOT_BUILT(set_dialog_cursor_tracking)
VH_NOT_BUILT(set_dialog_header_proc)
VH_NOT_BUILT(dialog_has_edit_items)
VH_NOT_BUILT(dialog_keyboard_equivilents)
VH_NOT_BUILT(draw_broken_frame)
VH_NOT_BUILT(draw_dialog_frames)
VH_NOT_BUILT(draw_dialog_header)
VH_NOT_BUILT(handle_shift_tab)
VH_NOT_BUILT(position_window)
VH_NOT_BUILT(track_dialog_cursor)

// shell: Macintosh utility library
VH_NOT_BUILT(AdjustRect)
VH_NOT_BUILT(alert_user)
VH_NOT_BUILT(countstr)
VH_NOT_BUILT(dprintf)
VH_NOT_BUILT(FSFlush)
VH_NOT_BUILT(getcstr)
VH_NOT_BUILT(get_file_name_spec)
VH_NOT_BUILT(get_file_spec)
VH_NOT_BUILT(GetFont)
VH_NOT_BUILT(get_my_fsspec)
VH_NOT_BUILT(GetNewTextSpec)
VH_NOT_BUILT(getpstr)
VH_NOT_BUILT(get_window_frame)
VH_NOT_BUILT(hold_for_visible_delay)
VH_NOT_BUILT(kill_screen_saver)
VH_NOT_BUILT(psprintf)
VH_NOT_BUILT(pstrcat)
VH_NOT_BUILT(pstrcpy)
VH_NOT_BUILT(restore_screen_saver)
VH_NOT_BUILT(ScaleRect)
VH_NOT_BUILT(SetFont)
VH_NOT_BUILT(wait_for_click_or_keypress)
VH_NOT_BUILT(update_any_window)

// files: Wad file format and reading
VH_NOT_BUILT(read_wad_header)
VH_NOT_BUILT(read_indexed_wad_from_file)
VH_NOT_BUILT(extract_type_from_wad)
VH_NOT_BUILT(wad_file_has_checksum)
VH_NOT_BUILT(read_wad_file_checksum)
VH_NOT_BUILT(read_wad_file_parent_checksum)
VH_NOT_BUILT(get_size_of_directory_data)
VH_NOT_BUILT(get_indexed_directory_data)
VH_NOT_BUILT(read_directory_data)
VH_NOT_BUILT(size_of_indexed_wad)
VH_NOT_BUILT(calculate_directory_offset)
VH_NOT_BUILT(get_entry_header_length)
VH_NOT_BUILT(get_directory_base_length)
VH_NOT_BUILT(read_indexed_directory_data)
VH_NOT_BUILT(read_indexed_wad_from_file_into_buffer)

// files: Wads in memory, writing and patching
VH_NOT_BUILT(create_empty_wad)
VH_NOT_BUILT(fill_default_wad_header)
VH_NOT_BUILT(write_wad_header)
VH_NOT_BUILT(write_directorys)
VH_NOT_BUILT(set_indexed_directory_offset_and_length)
VH_NOT_BUILT(append_data_to_wad)
VH_NOT_BUILT(write_wad)
VH_NOT_BUILT(free_wad)
VH_NOT_BUILT(calculate_wad_length)
VH_NOT_BUILT(get_flat_data)
VH_NOT_BUILT(get_flat_data_length)
VH_NOT_BUILT(inflate_flat_data)
VH_NOT_BUILT(convert_wad_from_raw)
VH_NOT_BUILT(convert_wad_from_raw_modifiable)
VH_NOT_BUILT(count_raw_tags)
VH_NOT_BUILT(patch_wad_from_raw)
VH_NOT_BUILT(calculate_raw_wad_length)

// files: File access and internal file ids
VH_NOT_BUILT(create_file)
VH_NOT_BUILT(open_file_for_reading)
VH_NOT_BUILT(open_file_for_writing)
VH_NOT_BUILT(close_file)
VH_NOT_BUILT(set_fpos)
VH_NOT_BUILT(read_file)
VH_NOT_BUILT(write_file)
VH_NOT_BUILT(delete_file)
VH_NOT_BUILT(find_preferences_location)
VH_NOT_BUILT(create_wadfile)
VH_NOT_BUILT(open_wad_file_for_reading)
VH_NOT_BUILT(open_wad_file_for_writing)
VH_NOT_BUILT(close_wad_file)
VH_NOT_BUILT(get_internal_data_for_file_id)
VH_NOT_BUILT(free_internal_data_for_file_id)
VH_NOT_BUILT(write_to_file)
VH_NOT_BUILT(read_from_file)

// files: Application file and file search
VH_NOT_BUILT(add_application_name_to_fsspec)
VH_NOT_BUILT(get_application_filedesc)
VH_NOT_BUILT(memory_error)
VH_NOT_BUILT(find_files)
VH_NOT_BUILT(enumerate_files)
VH_NOT_BUILT(alphabetical_names)
VH_NOT_BUILT(find_wad_file_that_has_checksum)
VH_NOT_BUILT(find_file_with_modification_date)
VH_NOT_BUILT(get_directories_parID)
VH_NOT_BUILT(match_wad_checksum_callback)
VH_NOT_BUILT(find_wad_file_with_checksum_in_directory)
VH_NOT_BUILT(find_file_with_modification_date_in_directory)
VH_NOT_BUILT(match_modification_date_callback)

// files: Level loading from map files
VH_NOT_BUILT(allocate_map_for_counts)
VH_NOT_BUILT(complete_loading_level)
VH_NOT_BUILT(get_indexed_entry_point)
VH_NOT_BUILT(get_player_starting_location_and_facing)
VH_NOT_BUILT(load_ambient_sound_images)
VH_NOT_BUILT(load_annotations)
VH_NOT_BUILT(load_level_from_map)
VH_NOT_BUILT(load_points)
VH_NOT_BUILT(load_lines)
VH_NOT_BUILT(load_sides)
VH_NOT_BUILT(load_polygons)
VH_NOT_BUILT(load_lights)
VH_NOT_BUILT(load_objects)
VH_NOT_BUILT(load_map_info)
VH_NOT_BUILT(load_media)
VH_NOT_BUILT(load_random_sound_images)
VH_NOT_BUILT(recalculate_redundant_map)
VH_NOT_BUILT(set_map_file)
VH_NOT_BUILT(set_to_default_map)
VH_NOT_BUILT(use_map_file)
VH_NOT_BUILT(allocate_map_structure_for_map)
VH_NOT_BUILT(load_redundant_map_data)
VH_NOT_BUILT(process_map_wad)
VH_NOT_BUILT(scan_and_add_platforms)
VH_NOT_BUILT(scan_and_add_scenery)

// files: New game, level change and revert
VH_NOT_BUILT(get_current_saved_game_name)
VH_NOT_BUILT(goto_level)
VH_NOT_BUILT(new_game)
VH_NOT_BUILT(revert_game)
VH_NOT_BUILT(setup_revert_game_info)

// files: Saved games and revisit records
VH_NOT_BUILT(load_game_from_file)
VH_NOT_BUILT(save_game_file)
VH_NOT_BUILT(build_save_game_wad)
VH_NOT_BUILT(complete_restoring_level)
VH_NOT_BUILT(tag_to_global_array_and_size)
VH_NOT_BUILT(choose_saved_game_to_load)
VH_NOT_BUILT(save_game)
VH_NOT_BUILT(add_finishing_touches_to_save_file)

// files: Physics file
VH_NOT_BUILT(set_physics_file)
VH_NOT_BUILT(set_to_default_physics_file)
VH_NOT_BUILT(import_definition_structures)
VH_NOT_BUILT(get_physics_wad_data)
VH_NOT_BUILT(import_physics_wad_data)

// files: Network transfer of maps and physics
VH_NOT_BUILT(get_net_map_data_length)
VH_NOT_BUILT(process_net_map_data)
VH_NOT_BUILT(get_map_for_net_transfer)
VH_NOT_BUILT(get_network_physics_buffer)
VH_NOT_BUILT(process_network_physics_model)

// files: Preferences file
VH_NOT_BUILT(initialize_preferences)
VH_NOT_BUILT(handle_preferences)
VH_NOT_BUILT(write_preferences)
VH_NOT_BUILT(w_open_preferences_file)
VH_NOT_BUILT(w_get_data_from_preferences)
VH_NOT_BUILT(w_write_preferences_file)
VH_NOT_BUILT(load_preferences)

// files: Preference records
VH_NOT_BUILT(default_graphics_preferences)
VH_NOT_BUILT(validate_graphics_preferences)
VH_NOT_BUILT(default_network_preferences)
VH_NOT_BUILT(validate_network_preferences)
VH_NOT_BUILT(default_player_preferences)
VH_NOT_BUILT(validate_player_preferences)
VH_NOT_BUILT(get_name_from_system)
VH_NOT_BUILT(default_input_preferences)
VH_NOT_BUILT(validate_input_preferences)
VH_NOT_BUILT(ethernet_active)
VH_NOT_BUILT(get_graphics_pref_data)
VH_NOT_BUILT(get_player_pref_data)
VH_NOT_BUILT(get_sound_pref_data)
VH_NOT_BUILT(get_input_pref_data)
VH_NOT_BUILT(default_environment_preferences)
VH_NOT_BUILT(validate_environment_preferences)
VH_NOT_BUILT(get_environment_pref_data)

// files: Preferences dialog
VH_NOT_BUILT(setup_graphics_dialog)
VH_NOT_BUILT(hit_graphics_item)
VH_NOT_BUILT(teardown_graphics_dialog)
VH_NOT_BUILT(setup_player_dialog)
VH_NOT_BUILT(hit_player_item)
VH_NOT_BUILT(teardown_player_dialog)
VH_NOT_BUILT(setup_sound_dialog)
VH_NOT_BUILT(hit_sound_item)
VH_NOT_BUILT(teardown_sound_dialog)
VH_NOT_BUILT(setup_input_dialog)
VH_NOT_BUILT(hit_input_item)
VH_NOT_BUILT(teardown_input_dialog)
VH_NOT_BUILT(setup_environment_dialog)
VH_NOT_BUILT(hit_environment_item)
VH_NOT_BUILT(teardown_environment_dialog)
VH_NOT_BUILT(set_popup_enabled_state)
VH_NOT_BUILT(get_popup_menu_handle)
VH_NOT_BUILT(set_preferences)
VH_NOT_BUILT(handle_switch)
VH_NOT_BUILT(preferences_filter_proc)

// files: Environment files
VH_NOT_BUILT(load_environment_from_preferences)
VH_NOT_BUILT(get_file_modification_date)
VH_NOT_BUILT(allocate_extensions_memory)
VH_NOT_BUILT(free_extensions_memory)
VH_NOT_BUILT(file_is_extension_and_add_callback)
VH_NOT_BUILT(build_extensions_list)
VH_NOT_BUILT(search_from_directory)
VH_NOT_BUILT(fill_in_popup_with_filetype)
VH_NOT_BUILT(find_checksum_and_file_spec_from_dialog)
VH_NOT_BUILT(get_default_map_spec)
VH_NOT_BUILT(get_default_physics_spec)

// world: World state and the world tick
VH_NOT_BUILT(update_world)
VH_NOT_BUILT(game_timed_out)

// world: Map memory and level set-up
VH_NOT_BUILT(allocate_map_memory)
VH_NOT_BUILT(reallocate_map_structure_memory)
VH_NOT_BUILT(get_map_structure_chunk)
VH_NOT_BUILT(set_map_index_buffer_size)
VH_NOT_BUILT(recalculate_map_counts)
VH_NOT_BUILT(initialize_map_for_new_game)
VH_NOT_BUILT(initialize_map_for_new_level)
VH_NOT_BUILT(get_next_map_annotation)
VH_NOT_BUILT(level_transition_malloc)
VH_NOT_BUILT(FreeMapDataStructures)

// world: Start-up, level entry and exit, level completion
VH_NOT_BUILT(initialize_tessaron)
VH_NOT_BUILT(entering_map)
VH_NOT_BUILT(leaving_map)
VH_NOT_BUILT(mark_environment_collections)
VH_NOT_BUILT(calculate_level_completion_state)

// world: Polygon entry triggers
VH_NOT_BUILT(changed_polygon)

// world: Lights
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

// world: Liquids (media)
VH_NOT_BUILT(new_media)
VH_NOT_BUILT(update_medias)
VH_NOT_BUILT(update_one_media)
VH_NOT_BUILT(get_media_damage)
VH_NOT_BUILT(get_media_detonation_effect)
VH_NOT_BUILT(get_media_sound)
VH_NOT_BUILT(get_media_submerged_fade_effect)

// world: Visual effects
VH_NOT_BUILT(new_effect)
VH_NOT_BUILT(update_effects)
VH_NOT_BUILT(remove_effect)
VH_NOT_BUILT(remove_all_nonpersistent_effects)
VH_NOT_BUILT(mark_effect_collections)
VH_NOT_BUILT(teleport_object_in)

// world: Flood map
VH_NOT_BUILT(allocate_flood_map_memory)
VH_NOT_BUILT(flood_map)
VH_NOT_BUILT(add_node)
VH_NOT_BUILT(reverse_flood_map)
VH_NOT_BUILT(flood_depth)
VH_NOT_BUILT(choose_random_flood_node)

// world: Sounds in the map
VH_NOT_BUILT(play_object_sound)
VH_NOT_BUILT(play_polygon_sound)
VH_NOT_BUILT(_play_side_sound)
VH_NOT_BUILT(play_world_sound)
VH_NOT_BUILT(handle_random_sound_image)

// world: Map geometry records
VH_NOT_BUILT(find_adjacent_polygon)
VH_NOT_BUILT(find_adjacent_side)
VH_NOT_BUILT(clockwise_endpoint_in_line)
VH_NOT_BUILT(find_shared_line)
VH_NOT_BUILT(find_center_of_polygon)
VH_NOT_BUILT(calculate_line_midpoint)
VH_NOT_BUILT(line_has_variable_height)
VH_NOT_BUILT(line_is_landscaped)

// world: Map precalculation
VH_NOT_BUILT(recalculate_redundant_polygon_data)
VH_NOT_BUILT(recalculate_redundant_line_data)
VH_NOT_BUILT(recalculate_redundant_side_data)
VH_NOT_BUILT(recalculate_redundant_endpoint_data)
VH_NOT_BUILT(calculate_clockwise_endpoints)
VH_NOT_BUILT(calculate_adjacent_polygons)
VH_NOT_BUILT(calculate_adjacent_sides)
VH_NOT_BUILT(calculate_polygon_area)
VH_NOT_BUILT(push_out_line)
VH_NOT_BUILT(guess_side_lightsource_indexes)

// world: Map indexes and polygon sound sources
VH_NOT_BUILT(add_map_index)
VH_NOT_BUILT(precalculate_map_indexes)
VH_NOT_BUILT(find_intersecting_endpoints_and_lines)
VH_NOT_BUILT(intersecting_flood_proc)
VH_NOT_BUILT(precalculate_polygon_sound_sources)
VH_NOT_BUILT(calculate_endpoint_line_owners)
VH_NOT_BUILT(calculate_endpoint_polygon_owners)

// world: Crossing lines and finding polygons
VH_NOT_BUILT(find_new_object_polygon)
VH_NOT_BUILT(find_line_crossed_leaving_polygon)
VH_NOT_BUILT(_find_line_crossed_leaving_polygon)
VH_NOT_BUILT(line_is_obstructed)
VH_NOT_BUILT(find_line_intersection)
VH_NOT_BUILT(find_floor_or_ceiling_intersection)
VH_NOT_BUILT(ray_to_line_segment)

// world: Keeping moving things out of walls
VH_NOT_BUILT(keep_line_segment_out_of_walls)
VH_NOT_BUILT(closest_point_on_line)
VH_NOT_BUILT(closest_point_on_circle)
VH_NOT_BUILT(point_to_line_distance_squared)
VH_NOT_BUILT(point_to_line_segment_distance_squared)

// world: Visibility and obstruction
VH_NOT_BUILT(point_is_monster_visible)
VH_NOT_BUILT(point_is_player_visible)
VH_NOT_BUILT(random_point_on_circle)

// world: Map objects
VH_NOT_BUILT(new_map_object)
VH_NOT_BUILT(new_map_object3d)
VH_NOT_BUILT(remove_map_object)
VH_NOT_BUILT(translate_map_object)
VH_NOT_BUILT(attach_parasitic_object)
VH_NOT_BUILT(remove_parasitic_object)
VH_NOT_BUILT(get_object_dimensions)

// world: Object lists and owners
VH_NOT_BUILT(initialize_object_links)
VH_NOT_BUILT(build_links_from_objects)
VH_NOT_BUILT(get_first_object_link)
VH_NOT_BUILT(get_link)
VH_NOT_BUILT(set_object_owner)
VH_NOT_BUILT(remove_object_links)

// world: Object creation, purging and movement
VH_NOT_BUILT(new_object)
VH_NOT_BUILT(purge_objects)
VH_NOT_BUILT(purge_specific_objects)
VH_NOT_BUILT(turn_object_to_shit)
VH_NOT_BUILT(move_objects)
VH_NOT_BUILT(legal_player_move)
VH_NOT_BUILT(move_object)
VH_NOT_BUILT(apply_gravity_to_object)
VH_NOT_BUILT(DetermineObjectGravity)

// world: Scenery
VH_NOT_BUILT(initialize_scenery)
VH_NOT_BUILT(new_scenery)
VH_NOT_BUILT(get_scenery_dimensions)
VH_NOT_BUILT(randomize_scenery_shapes)
VH_NOT_BUILT(animate_scenery)
VH_NOT_BUILT(damage_scenery)

// world: Doors
VH_NOT_BUILT(try_to_move_scenery)
VH_NOT_BUILT(try_to_open_door)
VH_NOT_BUILT(slide_door)
VH_NOT_BUILT(swing_door)

// world: Object animation and views
VH_NOT_BUILT(animate_object)
VH_NOT_BUILT(set_object_shape_and_transfer_mode)
VH_NOT_BUILT(randomize_object_sequence)
VH_NOT_BUILT(get_object_shape_and_transfer_mode)

// world: Object collision tests
VH_NOT_BUILT(possible_intersecting_objects)
VH_NOT_BUILT(object_intersects_object)
VH_NOT_BUILT(line_intersects_object)

// world: Object translation and impacts
VH_NOT_BUILT(translate_object)
VH_NOT_BUILT(DeflectObject)
VH_NOT_BUILT(CalcObjectImpactDamage)

// world: Area damage
VH_NOT_BUILT(damage_objects_in_radius)
VH_NOT_BUILT(damage_garbage)

// world: Physics constants and the player's physics variables
VH_NOT_BUILT(get_physics_constants_for_model)
VH_NOT_BUILT(initialize_player_physics_variables)
VH_NOT_BUILT(update_player_physics_variables)
VH_NOT_BUILT(get_player_forward_velocity_scale)
VH_NOT_BUILT(adjust_player_for_polygon_height_change)

// world: Player physics update
VH_NOT_BUILT(CycleElevatorPanel)
VH_NOT_BUILT(DecelerateObject)
VH_NOT_BUILT(damage_player)
VH_NOT_BUILT(physics_update)

// world: Object acceleration, friction and momentum
VH_NOT_BUILT(accelerate_object)
VH_NOT_BUILT(accelerate_player)
VH_NOT_BUILT(CalcAccurateVelocityVector)
VH_NOT_BUILT(CalculateVelocityVector)
VH_NOT_BUILT(TransferMomentum)

// world: Stains on floors, ceilings and walls
VH_NOT_BUILT(stain_the_floor_or_ceiling)
VH_NOT_BUILT(stain_the_wall)

// world: Player body, camera and floor from the physics variables
VH_NOT_BUILT(instantiate_physics_variables)

// world: Platform records and creation
VH_NOT_BUILT(new_platform)
VH_NOT_BUILT(get_defaults_for_platform_type)
VH_NOT_BUILT(calculate_platform_extrema)
VH_NOT_BUILT(polygon_index_to_platform_index)
VH_NOT_BUILT(set_adjacent_platform_states)
VH_NOT_BUILT(initialize_control_panels_for_level)
VH_NOT_BUILT(platform_is_on)
VH_NOT_BUILT(get_platform_moving_sound)

// world: Platform motion
VH_NOT_BUILT(update_platforms)
VH_NOT_BUILT(change_polygon_height)
VH_NOT_BUILT(adjust_platform_endpoint_and_line_heights)
VH_NOT_BUILT(adjust_platform_sides)
VH_NOT_BUILT(adjust_platform_for_media)
VH_NOT_BUILT(take_out_the_garbage)
VH_NOT_BUILT(play_platform_sound)

// world: Platform states and triggers
VH_NOT_BUILT(set_platform_state)
VH_NOT_BUILT(try_and_change_platform_state)
VH_NOT_BUILT(try_and_change_tagged_platform_states)
VH_NOT_BUILT(platform_was_entered)
VH_NOT_BUILT(player_touch_platform_state)
VH_NOT_BUILT(platform_is_legal_player_target)
VH_NOT_BUILT(monster_can_enter_platform)
VH_NOT_BUILT(monster_can_leave_platform)

// world: Control panels
VH_NOT_BUILT(assume_correct_switch_position)
VH_NOT_BUILT(change_panel_state)
VH_NOT_BUILT(switch_can_be_toggled)
VH_NOT_BUILT(set_control_panel_texture)
VH_NOT_BUILT(play_control_panel_sound)
VH_NOT_BUILT(line_side_has_control_panel)

// world: Elevators
VH_NOT_BUILT(InitializeElevators)
VH_NOT_BUILT(LoadElevators)
VH_NOT_BUILT(UpdateElevators)
VH_NOT_BUILT(SetElevatorDestination)
VH_NOT_BUILT(HitElevatorButton)
VH_NOT_BUILT(DoorsClosed)
VH_NOT_BUILT(OpenElevatorDoors)

// world: The action key
VH_NOT_BUILT(update_action_key)
VH_NOT_BUILT(find_action_key_target)
VH_NOT_BUILT(line_is_within_range)

// actors: Monster records and creation
VH_NOT_BUILT(new_monster)
VH_NOT_BUILT(initialize_monsters)
VH_NOT_BUILT(initialize_monsters_for_new_level)
VH_NOT_BUILT(RandomizeMonsterLocation)
VH_NOT_BUILT(get_monster_dimensions)
VH_NOT_BUILT(get_monster_height)
VH_NOT_BUILT(get_monster_impact_effect)
VH_NOT_BUILT(move_projectile)
VH_NOT_BUILT(load_monster_sounds)
VH_NOT_BUILT(mark_monster_collections)
VH_NOT_BUILT(live_aliens_on_map)

// actors: Monster activation and alerts
VH_NOT_BUILT(activate_monster)
VH_NOT_BUILT(deactivate_monster)
VH_NOT_BUILT(activate_nearby_monsters)
VH_NOT_BUILT(monster_activation_flood_proc)

// actors: Monster modes and actions
VH_NOT_BUILT(set_monster_mode)
VH_NOT_BUILT(set_monster_action)

// actors: Monster damage and death
VH_NOT_BUILT(damage_monster)
VH_NOT_BUILT(monster_died)
VH_NOT_BUILT(kill_monster)

// actors: Monster attacks and line of sight
VH_NOT_BUILT(clear_line_of_sight)
VH_NOT_BUILT(try_monster_attack)
VH_NOT_BUILT(execute_monster_attack)
VH_NOT_BUILT(fire_monster_weapon)
VH_NOT_BUILT(position_monster_projectile)

// actors: Monster morale, special abilities and monsters in a radius
VH_NOT_BUILT(AffectMorale)
VH_NOT_BUILT(MoraleCheck)
VH_NOT_BUILT(move_monsters)
VH_NOT_BUILT(FailMorale)
VH_NOT_BUILT(ExecuteSpecialAbility)
VH_NOT_BUILT(MonstersInRadius)
VH_NOT_BUILT(SpawnProjectiles)
VH_NOT_BUILT(test_for_monsters_in_radius)

// actors: Monster tick
VH_NOT_BUILT(handle_moving_or_stationary_monster)
VH_NOT_BUILT(monster_moved)
VH_NOT_BUILT(bump_monster)
VH_NOT_BUILT(accelerate_monster)

// actors: Moving a monster
VH_NOT_BUILT(translate_monster)
VH_NOT_BUILT(legal_monster_move)
VH_NOT_BUILT(update_monster_physics_model)
VH_NOT_BUILT(legal_polygon_height_change)
VH_NOT_BUILT(adjust_monster_for_polygon_height_change)
VH_NOT_BUILT(find_obstructing_terrain_feature)
VH_NOT_BUILT(attempt_evasive_manouvers)

// actors: Monster physics
VH_NOT_BUILT(update_monster_vertical_physics_model)

// actors: Monster paths
VH_NOT_BUILT(monster_needs_path)
VH_NOT_BUILT(generate_new_path_for_monster)
VH_NOT_BUILT(advance_monster_path)
VH_NOT_BUILT(monster_pathfinding_cost_function)
VH_NOT_BUILT(nearest_goal_polygon_index)
VH_NOT_BUILT(nearest_goal_cost_function)

// actors: Monster targeting
VH_NOT_BUILT(get_monster_attitude)
VH_NOT_BUILT(find_closest_appropriate_target)
VH_NOT_BUILT(change_monster_target)
VH_NOT_BUILT(switch_target_check)

// actors: Items
VH_NOT_BUILT(get_item_kind)
VH_NOT_BUILT(get_item_shape)
VH_NOT_BUILT(item_valid_in_current_environment)
VH_NOT_BUILT(mark_item_collections)
VH_NOT_BUILT(new_item)
VH_NOT_BUILT(unretrieved_items_on_map)
VH_NOT_BUILT(does_player_have_a_ball)
VH_NOT_BUILT(get_item_display_information)

// actors: Picking up items
VH_NOT_BUILT(swipe_nearby_items)
VH_NOT_BUILT(test_item_retrieval)
VH_NOT_BUILT(get_item)
VH_NOT_BUILT(try_and_add_player_item)
VH_NOT_BUILT(trigger_nearby_items)
VH_NOT_BUILT(item_trigger_cost_function)

// actors: Player records and action queues
VH_NOT_BUILT(allocate_player_memory)
VH_NOT_BUILT(initialize_players)
VH_NOT_BUILT(new_player)
VH_NOT_BUILT(set_current_player_index)
VH_NOT_BUILT(set_local_player_index)
VH_NOT_BUILT(monster_index_to_player_index)
VH_NOT_BUILT(queue_action_flags)
VH_NOT_BUILT(dequeue_action_flags)
VH_NOT_BUILT(get_action_queue_size)
VH_NOT_BUILT(reset_player_queues)
VH_NOT_BUILT(recreate_players_for_new_level)
VH_NOT_BUILT(calculate_player_team)

// actors: The per-tick player update
VH_NOT_BUILT(update_players)
VH_NOT_BUILT(update_player_media)
VH_NOT_BUILT(update_player_teleport)
VH_NOT_BUILT(dead_player_minimum_polygon_height)
VH_NOT_BUILT(get_polygon_index_supporting_player)

// actors: Powerups, inventory cursor and access levels
VH_NOT_BUILT(process_player_powerup)
VH_NOT_BUILT(go_to_next_inventory_item)
VH_NOT_BUILT(go_to_previous_inventory_item)
VH_NOT_BUILT(try_and_subtract_player_item)
VH_NOT_BUILT(try_and_strip_player_items)
VH_NOT_BUILT(player_has_access_level)
VH_NOT_BUILT(set_player_access_level)

// actors: Player cameras, shapes and the viewed player
VH_NOT_BUILT(set_player_shapes)
VH_NOT_BUILT(set_player_dead_shape)
VH_NOT_BUILT(get_player_transfer_mode)
VH_NOT_BUILT(mark_player_collections)
VH_NOT_BUILT(SetTrailerCamera)
VH_NOT_BUILT(SetMonsterCamera)
VH_NOT_BUILT(walk_player_list)

// actors: Teleporting players
VH_NOT_BUILT(TeleportPlayer)

// actors: Death, revival and re-creation of players
VH_NOT_BUILT(kill_player)
VH_NOT_BUILT(remove_dead_player_items)
VH_NOT_BUILT(revive_player)
VH_NOT_BUILT(recreate_player)
VH_NOT_BUILT(give_player_initial_items)

// actors: Weapon records and accessors
VH_NOT_BUILT(initialize_weapon_manager)
VH_NOT_BUILT(reset_player_weapon_data)
VH_NOT_BUILT(initialize_player_weapons)
VH_NOT_BUILT(mark_weapon_collections)
VH_NOT_BUILT(calculate_weapon_array_length)
VH_NOT_BUILT(get_weapon_array)
VH_NOT_BUILT(GetPlayerWeaponTable)
VH_NOT_BUILT(get_player_desired_weapon)
VH_NOT_BUILT(get_player_weapon_ammo_count)
VH_NOT_BUILT(GetPlayerCurrentWeapon)
VH_NOT_BUILT(GetTriggerData)
VH_NOT_BUILT(GetPlayerCurrentTriggerData)
VH_NOT_BUILT(get_current_weapon_definition)
VH_NOT_BUILT(get_trigger_definition)
VH_NOT_BUILT(get_player_trigger_definition)
VH_NOT_BUILT(player_has_valid_weapon)
VH_NOT_BUILT(ItemTypeToWeaponType)

// actors: Weapon tick and state machine
VH_NOT_BUILT(update_player_weapons)
VH_NOT_BUILT(idle_weapon)
VH_NOT_BUILT(raise_weapon)
VH_NOT_BUILT(lower_weapon)
VH_NOT_BUILT(change_to_desired_weapon)
VH_NOT_BUILT(update_sequence)
VH_NOT_BUILT(calculate_ticks_from_shapes)

// actors: Triggers and firing
VH_NOT_BUILT(handle_trigger_down)
VH_NOT_BUILT(handle_trigger_up)
VH_NOT_BUILT(fire_weapon)
VH_NOT_BUILT(calculate_weapon_origin_and_vector)
VH_NOT_BUILT(automatic_still_firing)
VH_NOT_BUILT(discharge_charged_weapons)
VH_NOT_BUILT(play_weapon_sound)
VH_NOT_BUILT(get_player_weapon_mode_and_type)

// actors: Ammunition and reloading
VH_NOT_BUILT(process_new_item_for_reloading)
VH_NOT_BUILT(put_rounds_into_weapon)
VH_NOT_BUILT(reload_weapon)
VH_NOT_BUILT(check_reload)
VH_NOT_BUILT(player_weapon_has_ammo)
VH_NOT_BUILT(destroy_current_weapon)

// actors: Weapon choice
VH_NOT_BUILT(ready_weapon)
VH_NOT_BUILT(should_switch_to_weapon)
VH_NOT_BUILT(select_next_best_weapon)
VH_NOT_BUILT(find_weapon_power_index)
VH_NOT_BUILT(weapon_works_in_current_environment)
VH_NOT_BUILT(check_player_weapons_for_environment_change)

// actors: Weapon display information
VH_NOT_BUILT(get_weapon_display_information)
VH_NOT_BUILT(get_weapon_data_type_for_count)
VH_NOT_BUILT(calculate_weapon_position_for_idle)
VH_NOT_BUILT(add_random_flutter)
VH_NOT_BUILT(update_automatic_sequence)

// actors: Shell casings
VH_NOT_BUILT(new_shell_casing)
VH_NOT_BUILT(update_shell_casings)
VH_NOT_BUILT(get_shell_casing_display_data)
VH_NOT_BUILT(play_shell_casing_sound)

// actors: Projectile records and creation
VH_NOT_BUILT(new_projectile)
VH_NOT_BUILT(adjust_projectile_type)
VH_NOT_BUILT(remove_projectile)
VH_NOT_BUILT(remove_all_projectiles)
VH_NOT_BUILT(orphan_projectiles)
VH_NOT_BUILT(load_projectile_sounds)
VH_NOT_BUILT(mark_projectile_collections)

// actors: Projectile path through the map
VH_NOT_BUILT(translate_projectile)
VH_NOT_BUILT(preflight_projectile)

// actors: Guided and heat-seeking projectiles
VH_NOT_BUILT(update_guided_projectile)
VH_NOT_BUILT(HeatSeekTarget)
VH_NOT_BUILT(heat_seek_translate_projectile)

// actors: Shrapnel, spawning, area tests and freezing
VH_NOT_BUILT(CreateShrapnel)
VH_NOT_BUILT(test_for_projectiles_in_radius)
VH_NOT_BUILT(FreezeMedia)

// actors: Object placement
VH_NOT_BUILT(load_placement_data)
VH_NOT_BUILT(get_placement_info)
VH_NOT_BUILT(place_initial_objects)
VH_NOT_BUILT(add_objects)
VH_NOT_BUILT(pick_random_initial_location_of_type)
VH_NOT_BUILT(choose_invisible_random_point)
VH_NOT_BUILT(pick_random_facing)
VH_NOT_BUILT(polygon_is_valid_for_object_drop)
VH_NOT_BUILT(object_was_just_added)
VH_NOT_BUILT(object_was_just_destroyed)
VH_NOT_BUILT(mark_all_monster_collections)
VH_NOT_BUILT(load_all_monster_sounds)

// actors: Respawning and player starting locations
VH_NOT_BUILT(recreate_objects)
VH_NOT_BUILT(_recreate_monsters)
VH_NOT_BUILT(_recreate_objects)
VH_NOT_BUILT(get_random_player_starting_location_and_facing)

// actors: Monster paths
VH_NOT_BUILT(allocate_pathfinding_memory)
VH_NOT_BUILT(reset_paths)
VH_NOT_BUILT(new_path)
VH_NOT_BUILT(move_along_path)
VH_NOT_BUILT(delete_path)
VH_NOT_BUILT(path_peek)
VH_NOT_BUILT(calculate_midpoint_of_shared_line)

// render: Render memory and view data
VH_NOT_BUILT(allocate_render_memory)

// render: Render effects
VH_NOT_BUILT(start_render_effect)
VH_NOT_BUILT(update_render_effect)
VH_NOT_BUILT(shake_view_origin)

// render: Clip data
VH_NOT_BUILT(initialize_clip_data)
VH_NOT_BUILT(calculate_line_clipping_information)
VH_NOT_BUILT(calculate_endpoint_clipping_information)

// render: Render tree by ray casting
VH_NOT_BUILT(render_view)
VH_NOT_BUILT(build_render_tree)
VH_NOT_BUILT(cast_render_ray)
VH_NOT_BUILT(next_polygon_along_line)
VH_NOT_BUILT(decide_where_vertex_leads)

// render: Sorted nodes and clipping windows
VH_NOT_BUILT(sort_render_tree)
VH_NOT_BUILT(build_clipping_windows)
VH_NOT_BUILT(calculate_vertical_clip_data)
VH_NOT_BUILT(render_tree)

// render: Screen messages
VH_NOT_BUILT(set_message)

// render: Viewer sprite layer
VH_NOT_BUILT(render_viewer_sprite_layer)
VH_NOT_BUILT(position_sprite_axis)

// render: Render objects
VH_NOT_BUILT(build_render_object)
VH_NOT_BUILT(rescale_shape_information)
VH_NOT_BUILT(build_base_node_list)

// render: Placing render objects in the render tree
VH_NOT_BUILT(build_render_object_list)
VH_NOT_BUILT(build_aggregate_render_object_clipping_window)
VH_NOT_BUILT(sort_render_object_into_tree)
VH_NOT_BUILT(object_is_deeper)

// render: Drawing render objects
VH_NOT_BUILT(render_node_object)
VH_NOT_BUILT(render_object_3d)
VH_NOT_BUILT(render_object_door)
VH_NOT_BUILT(render_object_side)
VH_NOT_BUILT(render_object_top_or_bottom)

// render: Rasterising the render tree
VH_NOT_BUILT(render_node_floor_or_ceiling)
VH_NOT_BUILT(render_node_side)

// render: Polygon and line clippers
VH_NOT_BUILT(xy_clip_horizontal_polygon)
VH_NOT_BUILT(z_clip_horizontal_polygon)
VH_NOT_BUILT(xz_clip_vertical_polygon)
VH_NOT_BUILT(xy_clip_line)
VH_NOT_BUILT(xy_clip_flagged_world_points)
VH_NOT_BUILT(z_clip_flagged_world_points)
VH_NOT_BUILT(xz_clip_flagged_world_points)

// render: Transfer modes
VH_NOT_BUILT(instantiate_polygon_transfer_mode)
VH_NOT_BUILT(instantiate_rectangle_transfer_mode)

// render: Texture-mapper records, tables and entry points
VH_NOT_BUILT(allocate_texture_tables)
VH_NOT_BUILT(texture_horizontal_polygon)
VH_NOT_BUILT(texture_vertical_polygon)
VH_NOT_BUILT(texture_rectangle)
VH_NOT_BUILT(build_x_table)
VH_NOT_BUILT(build_y_table)

// render: Horizontal surfaces and the landscape
VH_NOT_BUILT(_pretexture_horizontal_polygon_lines)

// render: Vertical surfaces
VH_NOT_BUILT(_pretexture_vertical_polygon_lines)

// render: Horizontal line fillers
VH_NOT_BUILT(_texture_horizontal_polygon_lines8)
VH_NOT_BUILT(_texture_horizontal_polygon_lines16)
VH_NOT_BUILT(_texture_horizontal_polygon_lines32)
VH_NOT_BUILT(_transparent_texture_horizontal_polygon_lines8)
VH_NOT_BUILT(_transparent_texture_horizontal_polygon_lines16)
VH_NOT_BUILT(_transparent_texture_horizontal_polygon_lines32)
VH_NOT_BUILT(_landscape_horizontal_polygon_lines8)
VH_NOT_BUILT(_landscape_horizontal_polygon_lines16)
VH_NOT_BUILT(_landscape_horizontal_polygon_lines32)

// render: Vertical line fillers
VH_NOT_BUILT(_texture_vertical_polygon_lines8)
VH_NOT_BUILT(_texture_vertical_polygon_lines16)
VH_NOT_BUILT(_texture_vertical_polygon_lines32)
VH_NOT_BUILT(_transparent_texture_vertical_polygon_lines8)
VH_NOT_BUILT(_transparent_texture_vertical_polygon_lines16)
VH_NOT_BUILT(_transparent_texture_vertical_polygon_lines32)
VH_NOT_BUILT(_tint_vertical_polygon_lines8)
VH_NOT_BUILT(_tint_vertical_polygon_lines16)
VH_NOT_BUILT(_tint_vertical_polygon_lines32)
VH_NOT_BUILT(_randomize_vertical_polygon_lines8)
VH_NOT_BUILT(_randomize_vertical_polygon_lines16)
VH_NOT_BUILT(_randomize_vertical_polygon_lines32)

// render: Overhead map
VH_NOT_BUILT(_render_overhead_map)
VH_NOT_BUILT(transform_endpoints_for_overhead_map)

// render: Overhead map drawing primitives
VH_NOT_BUILT(draw_overhead_polygon)
VH_NOT_BUILT(draw_overhead_line)
VH_NOT_BUILT(draw_overhead_thing)
VH_NOT_BUILT(draw_overhead_player)
VH_NOT_BUILT(draw_overhead_annotation)
VH_NOT_BUILT(draw_map_name)

// render: Screen set-up and screen modes
VH_NOT_BUILT(change_screen_mode)
VH_NOT_BUILT(initialize_screen)
VH_NOT_BUILT(enter_screen)
VH_NOT_BUILT(exit_screen)
VH_NOT_BUILT(set_old_screen_mode)
VH_NOT_BUILT(toggle_old_high_resolution)
VH_NOT_BUILT(game_window_is_full_screen)
VH_NOT_BUILT(hardware_acceleration_code)
VH_NOT_BUILT(machine_supports_16bit)
VH_NOT_BUILT(machine_supports_32bit)
VH_NOT_BUILT(calculate_screen_options)

// render: World window frames
VH_NOT_BUILT(calculate_source_frame)
VH_NOT_BUILT(calculate_adjusted_source_frame)
VH_NOT_BUILT(validate_world_window)
VH_NOT_BUILT(update_screen_window)

// render: Colour tables and gamma
VH_NOT_BUILT(change_interface_clut)
VH_NOT_BUILT(change_screen_clut)
VH_NOT_BUILT(change_gamma_level)
VH_NOT_BUILT(build_direct_color_table)
VH_NOT_BUILT(assert_world_color_table)
VH_NOT_BUILT(animate_screen_clut)
VH_NOT_BUILT(start_extravision_effect)

// render: Item graphic and item movie overlays
VH_NOT_BUILT(toggle_player_item)
VH_NOT_BUILT(item_is_not_open)
VH_NOT_BUILT(CloseOpenScreenItem)
VH_NOT_BUILT(render_item_graphic)
VH_NOT_BUILT(render_item_movie)

// render: Overhead map controls
VH_NOT_BUILT(get_overhead_map_active)
VH_NOT_BUILT(get_overhead_map_follow_mode)
VH_NOT_BUILT(toggle_overhead_map_follow_mode)
VH_NOT_BUILT(move_overhead_map_origin)
VH_NOT_BUILT(zoom_overhead_map_in)
VH_NOT_BUILT(zoom_overhead_map_out)
VH_NOT_BUILT(render_overhead_map)

// render: Frame copy to the screen
VH_NOT_BUILT(copy_frame_doubled)

// render: Valkyrie video path
VH_NOT_BUILT(DrawItemValkyrie)
VH_NOT_BUILT(DrawMovieValkyrie)
VH_NOT_BUILT(valkyrie_initialize)
VH_NOT_BUILT(valkyrie_begin)
VH_NOT_BUILT(valkyrie_end)
VH_NOT_BUILT(valkyrie_restore)
VH_NOT_BUILT(valkyrie_initialize_invisible_video_buffer)
VH_NOT_BUILT(valkyrie_switch_to_invisible_video_buffer)
VH_NOT_BUILT(valkyrie_erase_video_buffers)
VH_NOT_BUILT(valkyrie_erase_graphic_key_frame)
VH_NOT_BUILT(valkyrie_change_video_clut)
VH_NOT_BUILT(machine_has_valkyrie)
VH_NOT_BUILT(valkyrie_change_clut)
VH_NOT_BUILT(vbl_proc)

// render: Shapes file and collection loading
VH_NOT_BUILT(initialize_shape_handler)
VH_NOT_BUILT(open_shapes_file)
VH_NOT_BUILT(close_shapes_file)
VH_NOT_BUILT(shutdown_shape_handler)
VH_NOT_BUILT(load_collection)
VH_NOT_BUILT(read_handle_from_file)
VH_NOT_BUILT(strip_collection_handle)
VH_NOT_BUILT(unload_collection)
VH_NOT_BUILT(lock_collection)
VH_NOT_BUILT(unlock_collection)
VH_NOT_BUILT(collection_loaded)
VH_NOT_BUILT(get_collection_definition)
VH_NOT_BUILT(_get_collection_definition)
VH_NOT_BUILT(get_collection_shading_tables)
VH_NOT_BUILT(get_collection_tint_tables)
VH_NOT_BUILT(get_shape_pixmap)
VH_NOT_BUILT(release_shape_pixmap)

// render: Collection marking and shape access
VH_NOT_BUILT(mark_collection)
VH_NOT_BUILT(strip_collection)
VH_NOT_BUILT(load_collections)
VH_NOT_BUILT(unload_all_collections)
VH_NOT_BUILT(collection_exists)
VH_NOT_BUILT(get_collection_header)
VH_NOT_BUILT(collection_offset)
VH_NOT_BUILT(get_collection_colors)
VH_NOT_BUILT(get_high_level_shape_definition)
VH_NOT_BUILT(get_low_level_shape_definition)
VH_NOT_BUILT(get_bitmap_definition)
VH_NOT_BUILT(extended_get_shape_information)
VH_NOT_BUILT(extended_get_shape_bitmap_and_shading_table)
VH_NOT_BUILT(get_shape_animation_data)
VH_NOT_BUILT(process_collection_sounds)

// render: Colour environment and shading tables
VH_NOT_BUILT(precalculate_bit_depth_constants)
VH_NOT_BUILT(get_shading_table_size)
VH_NOT_BUILT(update_color_environment)
VH_NOT_BUILT(find_or_add_color)
VH_NOT_BUILT(get_next_color_run)
VH_NOT_BUILT(new_color_run)
VH_NOT_BUILT(_change_clut)
VH_NOT_BUILT(build_shading_tables8)
VH_NOT_BUILT(build_shading_tables16)
VH_NOT_BUILT(build_shading_tables32)
VH_NOT_BUILT(build_global_shading_table16)
VH_NOT_BUILT(build_global_shading_table32)
VH_NOT_BUILT(get_global_shading_table)

// render: Tinting tables
VH_NOT_BUILT(build_collection_tinting_table)
VH_NOT_BUILT(build_tinting_table8)
VH_NOT_BUILT(build_tinting_table16)
VH_NOT_BUILT(build_tinting_table32)

// render: Bitmap helpers
VH_NOT_BUILT(calculate_bitmap_origin)
VH_NOT_BUILT(precalculate_bitmap_row_addresses)
VH_NOT_BUILT(remap_bitmap)
VH_NOT_BUILT(map_bytes)

// render: Interface drawing helpers
VH_NOT_BUILT(initialize_screen_drawing)
VH_NOT_BUILT(load_interface_rectangles)
VH_NOT_BUILT(load_screen_interface_colors)
VH_NOT_BUILT(get_interface_rectangle)
VH_NOT_BUILT(_get_interface_color)
VH_NOT_BUILT(_get_player_color)
VH_NOT_BUILT(_get_font_line_height)
VH_NOT_BUILT(_get_font_height)
VH_NOT_BUILT(_get_font_line_spacing)
VH_NOT_BUILT(_text_width)
VH_NOT_BUILT(_draw_screen_text)
VH_NOT_BUILT(_fill_rect)
VH_NOT_BUILT(_erase_screen)
VH_NOT_BUILT(_offset_screen_rect)
VH_NOT_BUILT(_set_port_to_screen_window)
VH_NOT_BUILT(_set_port_to_gworld)
VH_NOT_BUILT(_restore_port)
VH_NOT_BUILT(_draw_screen_shape)
VH_NOT_BUILT(_draw_screen_shape_scaled)

// render: Screen item and overhead-map status
VH_NOT_BUILT(set_item_graphic_status)
VH_NOT_BUILT(set_item_movie_status)
VH_NOT_BUILT(set_overhead_map_status)
VH_NOT_BUILT(load_item_collection)
VH_NOT_BUILT(unload_item_collection)
VH_NOT_BUILT(restore_world_device)

// sound: Sound manager parameters and status
VH_NOT_BUILT(default_sound_manager_parameters)
VH_NOT_BUILT(verify_sound_manager_parameters)
VH_NOT_BUILT(set_sound_manager_parameters)
VH_NOT_BUILT(set_sound_manager_status)
VH_NOT_BUILT(initialize_sound_manager)
VH_NOT_BUILT(initialize_machine_sound_manager)
VH_NOT_BUILT(available_sound_manager_flags)
VH_NOT_BUILT(adjust_sound_volume_down)
VH_NOT_BUILT(adjust_sound_volume_up)
VH_NOT_BUILT(test_sound_volume)
VH_NOT_BUILT(sound_level_to_sound_volume)
VH_NOT_BUILT(shutdown_sound_manager)

// sound: Sounds file and sound loading
VH_NOT_BUILT(open_sound_file)
VH_NOT_BUILT(close_sound_file)
VH_NOT_BUILT(read_sound_from_file)
VH_NOT_BUILT(_load_sound)
VH_NOT_BUILT(load_sound)
VH_NOT_BUILT(load_sounds)
VH_NOT_BUILT(load_all_game_sounds)
VH_NOT_BUILT(_release_least_useful_sound)
VH_NOT_BUILT(unlock_locked_sounds)
VH_NOT_BUILT(unlock_sound)
VH_NOT_BUILT(dispose_sound)
VH_NOT_BUILT(unload_all_sounds)

// sound: Playing sounds on channels
VH_NOT_BUILT(_play_sound)
VH_NOT_BUILT(direct_play_sound)
VH_NOT_BUILT(stop_sound)
VH_NOT_BUILT(orphan_sound)
VH_NOT_BUILT(sound_is_playing)
VH_NOT_BUILT(BestChannel)
VH_NOT_BUILT(_sound_listener_proc)
VH_NOT_BUILT(_sound_obstructed_proc)
VH_NOT_BUILT(angle_and_volume_to_stereo_volume)
VH_NOT_BUILT(calculate_initial_sound_variables)
VH_NOT_BUILT(calculate_pitch_modifier)
VH_NOT_BUILT(calculate_sound_variables)
VH_NOT_BUILT(distance_to_volume)
VH_NOT_BUILT(get_random_sound_permutation)
VH_NOT_BUILT(instantiate_sound_variables)
VH_NOT_BUILT(ChannelAllocate)
VH_NOT_BUILT(ChannelDispose)
VH_NOT_BUILT(buffer_sound)
VH_NOT_BUILT(channel_busy)
VH_NOT_BUILT(free_channel)
VH_NOT_BUILT(quiet_channel)
VH_NOT_BUILT(sound_callback_proc)
VH_NOT_BUILT(sound_manager_idle_proc)
VH_NOT_BUILT(track_stereo_sounds)

// sound: Ambient and random sound sources
VH_NOT_BUILT(cause_ambient_sound_source_update)
VH_NOT_BUILT(update_ambient_sound_sources)
VH_NOT_BUILT(_sound_add_ambient_sources_proc)
VH_NOT_BUILT(add_one_ambient_sound_source)
VH_NOT_BUILT(random_sound_index_to_sound_index)

// sound: Music and the CD soundtrack
VH_NOT_BUILT(initialize_music_handler)
VH_NOT_BUILT(queue_song)
VH_NOT_BUILT(fade_out_music)
VH_NOT_BUILT(music_playing)
VH_NOT_BUILT(music_idle_proc)
VH_NOT_BUILT(pause_music)
VH_NOT_BUILT(stop_music)
VH_NOT_BUILT(CloseCurrentSong)
VH_NOT_BUILT(free_music_channel)
VH_NOT_BUILT(ConvertSongIndex)
VH_NOT_BUILT(BCD2Decimal)
VH_NOT_BUILT(Decimal2BCD)
VH_NOT_BUILT(GenerateTimeTable)
VH_NOT_BUILT(GetPrefsVolume)
VH_NOT_BUILT(SetOutputVolume)
VH_NOT_BUILT(QueueCDTrack)
VH_NOT_BUILT(PlayQueuedTrack)
VH_NOT_BUILT(SetupCDMusic)
VH_NOT_BUILT(ValidateSoundPath)
VH_NOT_BUILT(ValidateCDSourceID)
VH_NOT_BUILT(PrepMusicPrefs)
VH_NOT_BUILT(ProcessPrefsButton)
VH_NOT_BUILT(shutdown_music_handler)
VH_NOT_BUILT(TrackEndingCallback)

// network: Network entry and topology
VH_NOT_BUILT(NetEnter)
VH_NOT_BUILT(NetExit)
VH_NOT_BUILT(NetInitializeTopology)
VH_NOT_BUILT(NetLocalAddrBlock)
VH_NOT_BUILT(NetUpdateTopology)
VH_NOT_BUILT(NetSetServerIdentifier)
VH_NOT_BUILT(NetGetLocalPlayerIndex)
VH_NOT_BUILT(NetGetNumberOfPlayers)
VH_NOT_BUILT(NetGetPlayerIdentifier)
VH_NOT_BUILT(NetGetPlayerData)
VH_NOT_BUILT(NetGetGameData)
VH_NOT_BUILT(NetGetPlayerADSPAddress)
VH_NOT_BUILT(NetNumberOfPlayerIsValid)
VH_NOT_BUILT(NetEntityNotInGame)

// network: Ring protocol
VH_NOT_BUILT(NetSetInitialParameters)
VH_NOT_BUILT(NetSync)
VH_NOT_BUILT(NetUnSync)
VH_NOT_BUILT(NetGetNetTime)
VH_NOT_BUILT(NetSizeofLocalQueue)
VH_NOT_BUILT(NetSetSelfSend)
VH_NOT_BUILT(NetDDPPacketHandler)
VH_NOT_BUILT(NetAddFlagsToPacket)
VH_NOT_BUILT(NetPacketSize)
VH_NOT_BUILT(NetProcessIncomingBuffer)
VH_NOT_BUILT(process_flags)
VH_NOT_BUILT(process_packet_buffer_flags)
VH_NOT_BUILT(NetBuildFirstRingPacket)
VH_NOT_BUILT(NetBuildRingPacket)
VH_NOT_BUILT(NetRebuildRingPacket)
VH_NOT_BUILT(NetSendAcknowledgement)
VH_NOT_BUILT(NetSendRingPacket)
VH_NOT_BUILT(NetProcessLossyDistribution)
VH_NOT_BUILT(NetCheckResendRingPacket)
VH_NOT_BUILT(NetQueueingTask)
VH_NOT_BUILT(NetServerTask)
VH_NOT_BUILT(NetAdjustUpringAddressUpwards)
VH_NOT_BUILT(drop_upring_player)

// network: Joining, topology distribution and game-data transfer
VH_NOT_BUILT(NetGather)
VH_NOT_BUILT(NetGatherPlayer)
VH_NOT_BUILT(NetCancelGather)
VH_NOT_BUILT(NetStart)
VH_NOT_BUILT(net_compare)
VH_NOT_BUILT(NetDistributeTopology)
VH_NOT_BUILT(NetGameJoin)
VH_NOT_BUILT(NetCancelJoin)
VH_NOT_BUILT(NetUpdateJoinState)
VH_NOT_BUILT(NetChangeMap)
VH_NOT_BUILT(NetDistributeGameDataToAllPlayers)
VH_NOT_BUILT(NetReceiveGameData)
VH_NOT_BUILT(send_stream_data)
VH_NOT_BUILT(receive_stream_data)

// network: Stream transport layer
VH_NOT_BUILT(NetSendStreamPacket)
VH_NOT_BUILT(NetReceiveStreamPacket)
VH_NOT_BUILT(stream_write)
VH_NOT_BUILT(stream_read)
VH_NOT_BUILT(NetOpenStreamToPlayer)
VH_NOT_BUILT(NetCloseStreamConnection)
VH_NOT_BUILT(NetStreamEstablishConnectionEnd)
VH_NOT_BUILT(NetStreamDisposeConnectionEnd)
VH_NOT_BUILT(NetStreamCheckConnectionStatus)
VH_NOT_BUILT(NetStreamWaitForConnection)
VH_NOT_BUILT(NetGetStreamAddress)
VH_NOT_BUILT(NetGetStreamSocketNumber)
VH_NOT_BUILT(NetGetTransportType)
VH_NOT_BUILT(MaxStreamPacketLength)
VH_NOT_BUILT(NetStreamPacketLength)
VH_NOT_BUILT(NetTransportAvailable)

// network: ADSP stream transport
VH_NOT_BUILT(NetADSPOpen)
VH_NOT_BUILT(NetADSPClose)
VH_NOT_BUILT(NetADSPEstablishConnectionEnd)
VH_NOT_BUILT(NetADSPDisposeConnectionEnd)
VH_NOT_BUILT(NetADSPOpenConnection)
VH_NOT_BUILT(NetADSPCloseConnection)
VH_NOT_BUILT(NetADSPWaitForConnection)
VH_NOT_BUILT(NetADSPCheckConnectionStatus)
VH_NOT_BUILT(NetADSPWrite)
VH_NOT_BUILT(NetADSPRead)

// network: DDP datagram transport
VH_NOT_BUILT(NetDDPOpen)
VH_NOT_BUILT(NetDDPClose)
VH_NOT_BUILT(NetDDPOpenSocket)
VH_NOT_BUILT(NetDDPCloseSocket)
VH_NOT_BUILT(NetDDPNewFrame)
VH_NOT_BUILT(NetDDPDisposeFrame)
VH_NOT_BUILT(NetDDPSendFrame)

// network: Name-binding lookup and zones
VH_NOT_BUILT(NetLookupOpen)
VH_NOT_BUILT(NetLookupClose)
VH_NOT_BUILT(NetLookupUpdate)
VH_NOT_BUILT(NetLookupRemove)
VH_NOT_BUILT(NetLookupInformation)
VH_NOT_BUILT(NetRegisterName)
VH_NOT_BUILT(NetUnRegisterName)
VH_NOT_BUILT(NetGetZonePopupMenu)
VH_NOT_BUILT(NetGetZoneList)
VH_NOT_BUILT(NetGetLocalZoneName)
VH_NOT_BUILT(zone_name_compare)

// network: Gather and join dialogs
VH_NOT_BUILT(network_gather)
VH_NOT_BUILT(network_join)
VH_NOT_BUILT(gather_dialog_filter_proc)
VH_NOT_BUILT(join_dialog_filter_proc)
VH_NOT_BUILT(setup_network_list_box)
VH_NOT_BUILT(network_list_box_update_proc)
VH_NOT_BUILT(dispose_network_list_box)
VH_NOT_BUILT(update_player_list_item)
VH_NOT_BUILT(draw_player_box_with_team)
VH_NOT_BUILT(reassign_player_colors)

// network: Game-setup dialog
VH_NOT_BUILT(network_game_setup)
VH_NOT_BUILT(fill_in_game_setup_dialog)
VH_NOT_BUILT(extract_setup_dialog_information)
VH_NOT_BUILT(check_setup_information)
VH_NOT_BUILT(game_setup_filter_proc)
VH_NOT_BUILT(fill_in_entry_points)
VH_NOT_BUILT(menu_index_to_level_entry)
VH_NOT_BUILT(setup_dialog_for_game_type)
VH_NOT_BUILT(setup_for_timed_game)
VH_NOT_BUILT(setup_for_untimed_game)
VH_NOT_BUILT(get_dialog_game_options)
VH_NOT_BUILT(set_dialog_game_options)
VH_NOT_BUILT(get_game_duration_radio)
VH_NOT_BUILT(get_dialog_control_value)

// network: Network game rules and scoring
VH_NOT_BUILT(initialize_net_game)
VH_NOT_BUILT(update_net_game)
VH_NOT_BUILT(game_is_over)
VH_NOT_BUILT(player_killed_player)
VH_NOT_BUILT(player_recovered_evidence)
VH_NOT_BUILT(get_player_net_ranking)
VH_NOT_BUILT(calculate_player_rankings)
VH_NOT_BUILT(calculate_ranking_text)
VH_NOT_BUILT(calculate_ranking_text_for_post_game)
VH_NOT_BUILT(get_network_score_text_for_postgame)
VH_NOT_BUILT(current_net_game_has_scores)
VH_NOT_BUILT(current_game_has_balls)
VH_NOT_BUILT(get_network_joined_message)
VH_NOT_BUILT(get_entry_point_flags_for_game_type)

// network: Progress dialog of the game-data transfer
VH_NOT_BUILT(open_progress_dialog)
VH_NOT_BUILT(set_progress_dialog_message)
VH_NOT_BUILT(draw_progress_bar)
VH_NOT_BUILT(reset_progress_bar)
VH_NOT_BUILT(close_progress_dialog)
VH_NOT_BUILT(draw_distribute_progress)

// network: Post-game statistics
VH_NOT_BUILT(display_net_game_stats)
VH_NOT_BUILT(calculate_rankings)
VH_NOT_BUILT(create_graph_popup_menu)
VH_NOT_BUILT(find_graph_mode)
VH_NOT_BUILT(will_new_mode_reorder_dialog)
VH_NOT_BUILT(display_net_stats_proc)
VH_NOT_BUILT(update_damage_item)
VH_NOT_BUILT(rank_compare)
VH_NOT_BUILT(score_rank_compare)
VH_NOT_BUILT(team_rank_compare)
VH_NOT_BUILT(key_is_down)
VH_NOT_BUILT(setup_network_speed_for_gather)

// network: Statistics graphs
VH_NOT_BUILT(draw_beveled_box)
VH_NOT_BUILT(draw_beveled_text_box)
VH_NOT_BUILT(draw_beveled_meter_box)
VH_NOT_BUILT(draw_beveled_kill_box)
VH_NOT_BUILT(draw_names)
VH_NOT_BUILT(draw_kill_bars)
VH_NOT_BUILT(draw_score_bars)
VH_NOT_BUILT(draw_total_scores_graph)
VH_NOT_BUILT(draw_team_totals_graph)
VH_NOT_BUILT(draw_team_total_scores_graph)
