// The colour tables built into every Macintosh: the standard colour tables of 1, 4 and 8
// bits and the grey ramps of 2, 4 and 8 bits. GetCTable answers them when no open
// resource file holds a 'clut' of that id, and the screen's 8-bit table is the standard one.
#pragma once
#include <cstdint>
#include <span>

#include "toolbox/quickdraw.h"

// The colours of built-in table `id`, entry i at index i: 1, 4 and 8 (the standard colour
// tables), 34, 36 and 40 (the grey ramps of 2, 4 and 8 bits). Empty for any other id.
std::span<const QdRgb> qd_standard_clut(int16_t id);
