// Plausible values for the data-section constants that the 3D view's set-up reads, for a
// data section made without the user's copy: the projection's constants, the bias of the
// integer-to-double conversion beside them, and the debug text of a sort that meets too
// many aliases of one polygon.
#pragma once
#include <cstdint>

// The projection's constants as placed by place_view_constants: k1 (the arctangent's
// argument and the angles' rounding addend), k2 (with k1, half a turn in radians), k3
// (degrees to half turns), k4 (half, and the scales' rounding addend), k5 (half a turn in
// angle units).
struct ViewConstants {
  double k1 = 1.0, k2 = 4.0, k3 = 180.0, k4 = 0.5, k5 = 256.0;
};

// Writes the constants, the conversion bias 0x4330000080000000 and the debug format into
// the synthetic data section (guest memory must be in place).
void place_view_constants(const ViewConstants& k = ViewConstants{});

// The debug format text place_view_constants writes (a printf format taking the limit).
inline constexpr const char* kTooManyAliasesText = "aliases past %d";
