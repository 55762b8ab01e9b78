// Routines of this module that are not built yet. Each stops the program with "not built
// yet:" and its name, after recording its entry like every translated routine, so the
// call graph links and nothing pretends to work. Building a routine deletes its line here
// (a line left behind fails to link as a second definition).
#include "game/kit.h"

// Frame driver of the 3D view
VH_NOT_BUILT(render_view)

// Rasterising the render tree
VH_NOT_BUILT(render_tree)

// Screen messages
VH_NOT_BUILT(set_message)

// Viewer sprite layer

// Render objects
VH_NOT_BUILT(build_render_object)
VH_NOT_BUILT(rescale_shape_information)
VH_NOT_BUILT(build_base_node_list)

// Placing render objects in the render tree
VH_NOT_BUILT(build_render_object_list)
VH_NOT_BUILT(build_aggregate_render_object_clipping_window)
VH_NOT_BUILT(sort_render_object_into_tree)
VH_NOT_BUILT(object_is_deeper)

// Drawing render objects
VH_NOT_BUILT(render_node_object)
VH_NOT_BUILT(render_object_3d)
VH_NOT_BUILT(render_object_door)
VH_NOT_BUILT(render_object_side)
VH_NOT_BUILT(render_object_top_or_bottom)

// Overhead map
VH_NOT_BUILT(_render_overhead_map)
VH_NOT_BUILT(transform_endpoints_for_overhead_map)

// Overhead map drawing primitives
VH_NOT_BUILT(draw_overhead_polygon)
VH_NOT_BUILT(draw_overhead_line)
VH_NOT_BUILT(draw_overhead_thing)
VH_NOT_BUILT(draw_overhead_player)
VH_NOT_BUILT(draw_overhead_annotation)
VH_NOT_BUILT(draw_map_name)

// Valkyrie video path
VH_NOT_BUILT(DrawItemValkyrie)
VH_NOT_BUILT(DrawMovieValkyrie)

// Shapes file and collection loading
VH_NOT_BUILT(initialize_shape_handler)
