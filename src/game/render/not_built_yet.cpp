// Routines of this module that are not built yet. Each stops the program with "not built
// yet:" and its name, after recording its entry like every translated routine, so the
// call graph links and nothing pretends to work. Building a routine deletes its line here
// (a line left behind fails to link as a second definition).
#include "game/kit.h"

// Frame driver of the 3D view

// Rasterising the render tree

// Screen messages

// Viewer sprite layer

// Render objects

// Placing render objects in the render tree

// Drawing render objects


// Shapes file and collection loading
