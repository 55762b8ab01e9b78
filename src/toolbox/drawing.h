// QuickDraw's drawing on a port: the two rectangle painters every shape and every
// manager draws with, the pen, lines, rectangles, ovals and rounded rectangles, polygons,
// the port's colours, coordinate conversion and the origin.
//
// Every shape is painted as one-pixel-high (or pen-sized) rectangles through the same
// clipping as qd_fill_rect_pattern: the port's clip rectangle (portRect, visRgn and
// clipRgn boxes), the image's bounds, and, for a window's port on the screen, the pixels
// that window owns. Nothing is ever written outside the port's image. Main thread only.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "toolbox/quickdraw.h"
#include "toolbox/rect.h"

using QdPattern = std::array<uint8_t, 8>;
constexpr QdPattern kAllOnesPattern = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Pen and pattern transfer modes (8 to 15); 0 to 7 act as their pattern counterparts.
constexpr int16_t kPatOr = 9, kPatXor = 10, kPatBic = 11, kNotPatCopy = 12, kNotPatOr = 13,
                  kNotPatXor = 14, kNotPatBic = 15;

// The 8 pattern bytes at a guest address.
QdPattern qd_read_pattern(uint32_t addr);
// The port's pen pattern: pnPat of a basic port, the pattern of a colour port's
// pnPixPat (all ones when that handle or its master pointer is 0).
QdPattern qd_port_pen_pattern(uint32_t port);
// The port's background pattern, from bkPat or bkPixPat likewise.
QdPattern qd_port_back_pattern(uint32_t port);

// Paints `r` with the pattern in `mode`: bit set gives the foreground pixel, bit clear the
// background one (patCopy), or the or/xor/bic/not variants; the pattern is aligned to the
// image's pixel grid. Clipped as described above; an empty rectangle paints nothing.
void qd_fill_rect_pattern(uint32_t port, const QdRect& r, const QdPattern& pattern, int16_t mode);
// Fills `r`, clipped the same way, with the one pixel value nearest `rgb`.
void qd_fill_rect_rgb(uint32_t port, const QdRect& r, const QdRgb& rgb);
// Frames `r` with the pen: four bands pnSize thick, drawn with the pen pattern and mode.
void qd_frame_rect(uint32_t port, const QdRect& r);
// Paints or frames the oval inscribed in `r` (oval width and height -1) or the rounded
// rectangle with those corner diameters, with the pen pattern and mode.
void qd_draw_oval(uint32_t port, const QdRect& r, bool frame, int32_t oval_width, int32_t oval_height);
// Draws a line with the pen from pnLoc to (h, v), both ends included, and moves pnLoc
// there. While a polygon is open the point is recorded instead; while a region is open
// its box grows by the line's extent. Hidden (pnVis < 0) or empty pens draw nothing.
void qd_line_to(uint32_t port, int32_t h, int32_t v);

// The points of a Polygon handle as (h, v), in order; empty for a null handle.
std::vector<std::pair<int32_t, int32_t>> qd_poly_points(uint32_t polygon);
// Fills the polygon by the even-odd rule sampled at pixel centres, in patCopy.
// Nothing (and no port needed) for fewer than three points.
void qd_fill_poly(uint32_t polygon, const QdPattern& pattern);
// While a polygon is open, appends (h, v) to its points and returns true.
bool qd_poly_record(int32_t h, int32_t v);

// Which of a colour port's two colours qd_set_port_rgb sets.
enum class PortColour { Fore, Back };
// On a colour port: the RGB field and the matching pixel value of the port's image.
// A basic port is left unchanged.
void qd_set_port_rgb(uint32_t port, PortColour which, const QdRgb& rgb);

// Closes polygon recording and forgets its points (tests only).
void qd_drawing_reset_for_tests();
