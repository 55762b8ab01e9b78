// Clip data: the per-frame pools of endpoint clips (a vertex a ray grazes bounds the visible
// columns on one side) and line clips (a step in floor or ceiling bounds the visible rows
// over the columns a line spans), with the screen's own edges preset in each.
#include "game/render/view.h"

namespace game {
namespace {
int32_t clamp_to(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// The screen row of height difference `k` (already scaled by the y scale) at depth `depth`.
int32_t clip_row(Ref<view_data> view, int32_t k, int32_t depth) {
  return wrap_add(wrap_sub(view.get(view_data::half_screen_height), divw(k, depth)), view.get(view_data::dtanpitch));
}
}  // namespace
}  // namespace game

// initialize_clip_data(view): endpoint clips 0 and 1 (the screen's left and right edges),
// line clip 0 (its top and bottom), and no clipping windows.
VH_ROUTINE(initialize_clip_data) {
  Ref<view_data> view{ctx.r[3]};
  endpoint_clip_count.set(2);
  next_endpoint_clip.set(endpoint_clips.get() + 2 * endpoint_clip::kSize);
  Ref<endpoint_clip> left{endpoint_clips.get()};
  left.set(endpoint_clip::flags, kClipLeft);
  left.set(endpoint_clip::x, 0);
  left.set(endpoint_clip::vector_word, view.get(view_data::left_edge));
  Ref<endpoint_clip> right = left[1];
  right.set(endpoint_clip::flags, kClipRight);
  right.set(endpoint_clip::x, view.get(view_data::screen_width));
  right.set(endpoint_clip::vector_word, view.get(view_data::right_edge));

  line_clip_count.set(1);
  next_line_clip.set(line_clips.get() + line_clip::kSize);
  Ref<line_clip> screen{line_clips.get()};
  screen.set(line_clip::flags, kClipTop | kClipBottom);
  screen.set(line_clip::x0, 0);
  screen.set(line_clip::x1, view.get(view_data::screen_width));
  screen.set(line_clip::top_vector_word, view.get(view_data::top_edge));
  screen.set(line_clip::bottom_vector_word, view.get(view_data::bottom_edge));
  screen.set(line_clip::top_y, 0);
  screen.set(line_clip::bottom_y, view.get(view_data::screen_height));

  clipping_window_count.set(0);
  next_clipping_window.set(clipping_windows.get());
}

// calculate_line_clipping_information(view, line, flags): the line's clip, made once per
// frame (the line's flag 0x0010 says it exists and line_clip_by_line holds its index).
// With flags 0 it clips nothing: a line level with or behind the viewer, or seen end-on.
// A full pool or a line past the index table makes no clip and leaves the flag clear.
VH_ROUTINE(calculate_line_clipping_information) {
  Ref<view_data> view{ctx.r[3]};
  int32_t line_index = s16(ctx.r[4]);
  uint32_t flags = u16(ctx.r[5]);
  if (line_clip_count.get() >= int32_t(kMaximumLineClips)) {
    note_render_limit("line clips");
    return;
  }
  if (line_index < 0 || uint32_t(line_index) >= kLineClipByLineCount) {
    note_render_limit("line clip index table");
    return;
  }
  Ref<line_clip> clip{next_line_clip.get()};
  next_line_clip.set(clip.address + line_clip::kSize);

  Frame<8> frame(self);
  Ref<point2d> p0{frame.local(0)}, p1{frame.local(4)};
  Ref<line_data> line = get_line(line_index);
  Ref<endpoint_data> e0 = get_endpoint(line.get(line_data::endpoint0));
  Ref<endpoint_data> e1 = get_endpoint(line.get(line_data::endpoint1));
  p0.set(point2d::x, e0.get(endpoint_data::vertex_x));
  p0.set(point2d::y, e0.get(endpoint_data::vertex_y));
  p1.set(point2d::x, e1.get(endpoint_data::vertex_x));
  p1.set(point2d::y, e1.get(endpoint_data::vertex_y));
  self.call(transform_point2d, p0.address, view.address_of(view_data::origin_x), view.get(view_data::yaw));
  self.call(transform_point2d, p1.address, view.address_of(view_data::origin_x), view.get(view_data::yaw));

  raise_render_flags(line_index, kLineHasClipData);
  flags &= kClipTop | kClipBottom;
  store<int16_t>(line_clip_by_line.get() + 2 * uint32_t(line_index), int16_t(line_clip_count.get()));
  line_clip_count.set(line_clip_count.get() + 1);
  clip.set(line_clip::flags, 0);

  int32_t depth0 = p0.get(point2d::x), depth1 = p1.get(point2d::x);
  if (depth0 <= 0 || depth1 <= 0) return;

  int32_t width = view.get(view_data::screen_width);
  int32_t x0 = wrap_add(view.get(view_data::half_screen_width),
                        divw(wrap_mul(p0.get(point2d::y), view.get(view_data::world_to_screen_x)), depth0));
  int32_t x1 = wrap_add(view.get(view_data::half_screen_width),
                        divw(wrap_mul(p1.get(point2d::y), view.get(view_data::world_to_screen_x)), depth1));
  clip.set(line_clip::x0, clamp_to(x0, 0, width));
  clip.set(line_clip::x1, clamp_to(x1, 0, width));
  if (clip.get(line_clip::x1) < clip.get(line_clip::x0)) {
    int32_t t = clip.get(line_clip::x0);
    clip.set(line_clip::x0, clip.get(line_clip::x1));
    clip.set(line_clip::x1, t);
  }
  if (clip.get(line_clip::x0) >= clip.get(line_clip::x1)) return;

  int32_t height = view.get(view_data::screen_height);
  if (flags & kClipTop) {
    int32_t h = wrap_sub(line.get(line_data::lowest_adjacent_ceiling), view.get(view_data::origin_z));
    int32_t k = wrap_mul(view.get(view_data::world_to_screen_y), s16(uint32_t(h)));
    int32_t y0 = clip_row(view, k, depth0), y1 = clip_row(view, k, depth1);
    bool first = y0 < y1;
    int32_t y = first ? y0 : y1;
    if (y < 0) {
      flags &= ~uint32_t(kClipTop);
    } else {
      y = y < height ? y : height;
      if (y > 0) {
        clip.set(line_clip::top_vector_x, int16_t(-(first ? depth0 : depth1)));
        clip.set(line_clip::top_vector_y,
                 int16_t(wrap_sub(view.get(view_data::origin_z), line.get(line_data::lowest_adjacent_ceiling))));
        clip.set(line_clip::top_y, y);
      } else {
        flags &= ~uint32_t(kClipTop);
      }
    }
  }
  if (flags & kClipBottom) {
    int32_t h = wrap_sub(line.get(line_data::highest_adjacent_floor), view.get(view_data::origin_z));
    int32_t k = wrap_mul(view.get(view_data::world_to_screen_y), s16(uint32_t(h)));
    int32_t y0 = clip_row(view, k, depth0), y1 = clip_row(view, k, depth1);
    bool first = y0 > y1;
    int32_t y = clamp_to(first ? y0 : y1, 0, height);
    if (y < height) {
      clip.set(line_clip::bottom_vector_x, int16_t(first ? depth0 : depth1));
      clip.set(line_clip::bottom_vector_y,
               int16_t(wrap_sub(line.get(line_data::highest_adjacent_floor), view.get(view_data::origin_z))));
      clip.set(line_clip::bottom_y, y);
    } else {
      flags &= ~uint32_t(kClipBottom);
    }
  }
  clip.set(line_clip::flags, uint16_t(flags));
}

// calculate_endpoint_clipping_information(view, endpoint, flags) -> the index of a new
// endpoint clip bounding windows on the left (0x0001) or right (0x0002) along the vertex's
// view-space vector; -1 when the pool is full.
VH_ROUTINE(calculate_endpoint_clipping_information) {
  Ref<view_data> view{ctx.r[3]};
  int32_t endpoint_index = s16(ctx.r[4]);
  uint32_t flags = u16(ctx.r[5]) & (kClipLeft | kClipRight);
  if (endpoint_clip_count.get() >= int32_t(kMaximumEndpointClips)) {
    note_render_limit("endpoint clips");
    ctx.r[3] = uint32_t(-1);
    return;
  }
  Ref<endpoint_clip> clip{next_endpoint_clip.get()};
  next_endpoint_clip.set(clip.address + endpoint_clip::kSize);
  clip.set(endpoint_clip::flags, uint16_t(flags));
  Ref<endpoint_data> e = get_endpoint(endpoint_index);
  Ref<point2d> transformed = e.at(endpoint_data::transformed);
  if (flags == kClipRight) {
    clip.set(endpoint_clip::vector_word,
             (uint32_t(uint16_t(-transformed.get(point2d::x))) << 16) | uint16_t(-transformed.get(point2d::y)));
  } else if (flags == kClipLeft) {
    clip.set(endpoint_clip::vector_word,
             (uint32_t(uint16_t(transformed.get(point2d::x))) << 16) | uint16_t(transformed.get(point2d::y)));
  }
  int32_t column = load<int16_t>(endpoint_screen_columns.get() + 2 * uint32_t(endpoint_index));
  int32_t width = view.get(view_data::screen_width);
  clip.set(endpoint_clip::x, column < 0 ? 0 : column < width ? column : width);
  int32_t index = endpoint_clip_count.get();
  endpoint_clip_count.set(index + 1);
  ctx.r[3] = uint32_t(index);
}
