// Routines of this module that are not built yet. Each stops the program with "not built
// yet:" and its name, after recording its entry like every translated routine, so the
// call graph links and nothing pretends to work. Building a routine deletes its line here
// (a line left behind fails to link as a second definition).
#include "game/kit.h"

// Frame driver of the 3D view

// Rasterising the render tree

// Screen messages

// Viewer sprite layer
VH_NOT_BUILT(render_viewer_sprite_layer)
VH_NOT_BUILT(position_sprite_axis)

// Render objects

// Placing render objects in the render tree

// Drawing render objects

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

// Shapes file and collection loading
VH_NOT_BUILT(initialize_shape_handler)
