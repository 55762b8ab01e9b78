// Regions and the rectangle and point utilities. Every region here is a rectangle: a
// 10-byte record of rgnSize (10) and its bounding box, and every region operation works on
// bounding boxes. Also the one region being recorded between OpenRgn and CloseRgn.
// Main thread only.
#pragma once
#include <cstdint>

#include "toolbox/rect.h"

// The region's bounding box; all zero for a null handle or master pointer.
QdRect qd_region_box(uint32_t region);

// Makes the region the rectangle: rgnSize 10 and the box, stored all zero when `r` is
// empty. Does nothing for a null handle or master pointer.
void qd_set_region_rect(uint32_t region, const QdRect& r);

// While a region is being recorded, grows its box to hold `r` (an empty box becomes `r`;
// an empty `r` leaves a non-empty box alone). Does nothing when no region is open.
void qd_region_grow(const QdRect& r);

// True between OpenRgn and CloseRgn.
bool qd_region_open();

// Closes any region recording (tests only).
void qd_region_reset_for_tests();
