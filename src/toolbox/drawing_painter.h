// The pattern painter behind every shape: the port's image, clip, colours, pattern and
// mode worked out once, then any number of rectangles painted through them. Internal to
// src/toolbox/drawing*.cpp; other modules use drawing.h.
#pragma once
#include <cstdint>

#include "toolbox/copybits.h"
#include "toolbox/drawing.h"

struct Painter {
  BitsView view;
  QdRect clip;         // the port's clip rectangle within the image's bounds
  uint32_t fg = 0, bg = 0, mask = 0;
  QdPattern pattern{};
  int op = 0;          // 0..7: copy, or, xor, bic, notCopy, notOr, notXor, notBic
  bool solid = false;  // copy with the all-ones pattern: every pixel is fg
};

// The painter of `pattern` in `mode` on the port as it stands now.
Painter painter_for(uint32_t port, const QdPattern& pattern, int16_t mode);
// Paints the rectangle (edges in 32 bits, so pen rectangles near the coordinate limits
// do not wrap) exactly as qd_fill_rect_pattern would.
void painter_fill(const Painter& p, int32_t top, int32_t left, int32_t bottom, int32_t right);

// The pen of a port: location, size, visibility and mode, read from the record.
struct Pen {
  int16_t loc_v = 0, loc_h = 0, size_v = 0, size_h = 0, vis = 0, mode = 0;
};
Pen pen_of(uint32_t port);
void pen_set_loc(uint32_t port, int16_t h, int16_t v);
