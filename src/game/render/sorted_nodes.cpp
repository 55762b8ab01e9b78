// Sorted nodes and clipping windows: the render tree flattened into one node per visible
// polygon, each after every polygon seen through it (so drawing them in order paints back
// to front), and for each the screen rectangles through which it may be drawn.
#include "game/render/view.h"

namespace game {
namespace {
Ref<endpoint_clip> endpoint_clip_at(int32_t index) { return Ref<endpoint_clip>{endpoint_clips.get()}[index]; }
Ref<line_clip> line_clip_at(int32_t index) { return Ref<line_clip>{line_clips.get()}[index]; }

// A list of 32-bit guest addresses in a frame, with its length kept by the host.
struct ClipList {
  uint32_t base;
  uint32_t length = 0;
  uint32_t at(uint32_t k) const { return load<uint32_t>(base + 4 * k); }
  bool contains(uint32_t clip) const {
    for (uint32_t k = 0; k < length; ++k)
      if (at(k) == clip) return true;
    return false;
  }
  void insert(uint32_t position, uint32_t clip) {
    for (uint32_t k = length; k > position; --k) store<uint32_t>(base + 4 * k, at(k - 1));
    store<uint32_t>(base + 4 * position, clip);
    ++length;
  }
};
}  // namespace
}  // namespace game

// sort_render_tree(view): emits a sorted node for a polygon once none of the nodes holding
// it (its aliases) has children left, unlinking the aliases from the tree; the viewer's
// polygon, the root, comes last.
VH_ROUTINE(sort_render_tree) {
  uint32_t view = ctx.r[3];
  Frame<4 * kMaximumNodeAliases> frame(self);
  uint32_t aliases = frame.local(0);
  sorted_node_count.set(0);
  next_sorted_node.set(sorted_nodes.get());
  uint32_t current = 0;
  // Each pass that finds its polygon blocked goes deeper into the tree; a tree holding a
  // polygon both above and below itself (a malformed map) would never unblock.
  uint32_t blocked_passes = 0;
  for (;;) {
    if (current == 0) current = render_nodes.get();
    while (Ref<render_node>{current}.get(render_node::children) != 0) {
      current = Ref<render_node>{current}.get(render_node::children);
      self.poll();
    }
    Ref<render_node> n{current};
    int32_t polygon = n.get(render_node::polygon_index);

    uint32_t alias_count = 0, blocked = 0;
    for (uint32_t a = render_nodes.get(); a < next_render_node.get(); a += render_node::kSize) {
      if (Ref<render_node>{a}.get(render_node::polygon_index) == polygon) {
        if (alias_count == kMaximumNodeAliases) {
          self.call(dprintf, too_many_aliases_format.address, int32_t(kMaximumNodeAliases));
          return;
        }
        store<uint32_t>(aliases + 4 * alias_count++, a);
        if (Ref<render_node>{a}.get(render_node::children) != 0) {
          blocked = a;
          break;
        }
      }
      self.poll();
    }
    if (blocked) {
      if (++blocked_passes > kMaximumRenderNodes) {
        note_render_limit("sort passes");
        return;
      }
      current = Ref<render_node>{blocked}.get(render_node::children);
      continue;
    }
    blocked_passes = 0;

    Ref<sorted_node> s{next_sorted_node.get()};
    if (s.address >= sorted_nodes.get() + kMaximumSortedNodes * sorted_node::kSize) {
      note_render_limit("sorted nodes");
      return;
    }
    next_sorted_node.set(s.address + sorted_node::kSize);
    sorted_node_count.set(sorted_node_count.get() + 1);
    s.set(sorted_node::polygon_index, polygon);
    s.set(sorted_node::interior_objects, 0);
    s.set(sorted_node::exterior_objects, 0);
    s.set(sorted_node::clipping_windows, self.call(build_clipping_windows, view, aliases, alias_count));
    if (has_sorted_node_link(polygon)) sorted_node_link_of(polygon).set(sorted_node_link::node, s.address);

    for (uint32_t k = 0; k < alias_count; ++k) {
      Ref<render_node> a{load<uint32_t>(aliases + 4 * k)};
      uint32_t reference = a.get(render_node::reference), sibling = a.get(render_node::siblings);
      if (reference != 0) store<uint32_t>(reference, sibling);
      if (sibling != 0) Ref<render_node>{sibling}.set(render_node::reference, reference);
    }
    current = Ref<render_node>{load<uint32_t>(aliases + 4 * (alias_count - 1))}.get(render_node::siblings);
    if (n.address == render_nodes.get()) return;
    self.poll();
  }
}

// build_clipping_windows(view, nodes, count) -> the first clipping window of the polygon
// of the nodes (0 none): its endpoint clips, and those of every ancestor, sorted by column
// and paired left with right; each pair that leaves columns open makes a window whose top
// and bottom come from the line clips along the same paths.
VH_ROUTINE(build_clipping_windows) {
  Ref<view_data> view{ctx.r[3]};
  uint32_t nodes = ctx.r[4];
  int32_t node_count = int32_t(ctx.r[5]);
  Frame<8 * kMaximumClipListEntries> frame(self);
  ClipList e_list{frame.local(0)}, l_list{frame.local(4 * kMaximumClipListEntries)};

  Ref<polygon_data> polygon = get_polygon(Ref<render_node>{load<uint32_t>(nodes)}.get(render_node::polygon_index));
  int32_t left = INT16_MAX, right = INT16_MIN;
  for (int32_t k = 0; k < polygon.get(polygon_data::vertex_count); ++k) {
    int32_t e = polygon.get(polygon_data::endpoint_indexes, uint32_t(k));
    if (!(render_flags_at(e) & kEndpointHasClipColumn)) {
      left = INT16_MIN;
      right = INT16_MAX;
      break;
    }
    int32_t column = load<int16_t>(endpoint_screen_columns.get() + 2 * uint32_t(e));
    left = column < left ? column : left;
    right = column > right ? column : right;
    self.poll();
  }

  e_list.insert(0, endpoint_clip_at(0).address);
  l_list.insert(0, line_clip_at(0).address);
  for (int32_t k = 0; k < node_count; ++k) {
    for (uint32_t n = load<uint32_t>(nodes + 4 * uint32_t(k)); n != 0; n = Ref<render_node>{n}.get(render_node::parent)) {
      Ref<render_node> node{n};
      for (int32_t j = 0; j < node.get(render_node::clipping_endpoint_count); ++j) {
        Ref<endpoint_clip> clip = endpoint_clip_at(node.get(render_node::clipping_endpoints, uint32_t(j)));
        if (e_list.contains(clip.address)) continue;
        // One entry stays free for the screen's right edge.
        if (e_list.length >= kMaximumClipListEntries - 1) {
          note_render_limit("endpoint clips in one window list");
          continue;
        }
        int32_t x = clip.get(endpoint_clip::x);
        bool bounds_left = clip.get(endpoint_clip::flags) == kClipLeft;
        uint32_t position = 0;
        while (position < e_list.length) {
          int32_t ex = Ref<endpoint_clip>{e_list.at(position)}.get(endpoint_clip::x);
          if ((ex == x && bounds_left) || ex > x) break;
          ++position;
        }
        e_list.insert(position, clip.address);
        self.poll();
      }
      for (int32_t j = 0; j < node.get(render_node::clipping_line_count); ++j) {
        uint32_t clip = line_clip_at(node.get(render_node::clipping_lines, uint32_t(j))).address;
        if (l_list.contains(clip)) continue;
        if (l_list.length >= kMaximumClipListEntries) {
          note_render_limit("line clips in one window list");
          continue;
        }
        l_list.insert(l_list.length, clip);
        self.poll();
      }
      self.poll();
    }
  }
  e_list.insert(e_list.length, endpoint_clip_at(1).address);

  uint32_t first = 0, previous = 0;
  int32_t state = 0;
  uint32_t left_clip = 0, right_clip = 0;
  for (uint32_t k = 0; k < e_list.length; ++k) {
    Ref<endpoint_clip> clip{e_list.at(k)};
    uint16_t flags = clip.get(endpoint_clip::flags);
    if (flags & kClipLeft) {
      left_clip = clip.address;
      state = 1;
    } else if ((flags & kClipRight) && state == 1) {
      right_clip = clip.address;
      state = 2;
    }
    if (state == 2) {
      Ref<endpoint_clip> l{left_clip}, r{right_clip};
      int32_t x0 = l.get(endpoint_clip::x), x1 = r.get(endpoint_clip::x);
      if (x0 < view.get(view_data::screen_width) && x1 > 0 && x0 < x1) {
        Ref<clipping_window> w{next_clipping_window.get()};
        if (w.address >= clipping_windows.get() + kMaximumClippingWindows * clipping_window::kSize) {
          note_render_limit("clipping windows");
        } else {
          next_clipping_window.set(w.address + clipping_window::kSize);
          clipping_window_count.set(clipping_window_count.get() + 1);
          if (previous != 0) Ref<clipping_window>{previous}.set(clipping_window::next_window, w.address);
          if (first == 0) first = w.address;
          previous = w.address;
          w.set(clipping_window::x0, x0);
          w.set(clipping_window::x1, x1);
          w.set(clipping_window::left_word, l.get(endpoint_clip::vector_word));
          w.set(clipping_window::right_word, r.get(endpoint_clip::vector_word));
          int32_t from = w.get(clipping_window::x0), to = w.get(clipping_window::x1);
          self.call(calculate_vertical_clip_data, l_list.base, l_list.length, w.address, from > left ? from : left,
                    to < right ? to : right);
          w.set(clipping_window::next_window, 0);
        }
      }
      state = 0;
    }
    self.poll();
  }
  ctx.r[3] = first;
}

// calculate_vertical_clip_data(line clips, count, window, x0, x1): the window's top and
// bottom. Stepping across the columns, each step takes the clip hiding the most there;
// the window keeps, of those, the one hiding the least. Over an empty column range the
// window takes the screen's own top and bottom (line clip 0).
VH_ROUTINE(calculate_vertical_clip_data) {
  uint32_t list = ctx.r[3];
  int32_t count = int32_t(ctx.r[4]);
  Ref<clipping_window> w{ctx.r[5]};
  int32_t x0 = int32_t(ctx.r[6]), x1 = int32_t(ctx.r[7]);
  if (x0 >= x1) {
    Ref<line_clip> screen = line_clip_at(0);
    w.set(clipping_window::top_word, screen.get(line_clip::top_vector_word));
    w.set(clipping_window::y0, screen.get(line_clip::top_y));
    w.set(clipping_window::bottom_word, screen.get(line_clip::bottom_vector_word));
    w.set(clipping_window::y1, screen.get(line_clip::bottom_y));
    return;
  }
  // One side at a time: `top` picks by the top row (greatest hides most), else by the
  // bottom row (smallest hides most).
  auto choose = [&](bool top) -> uint32_t {
    uint32_t chosen = 0;
    int32_t x = x0;
    do {
      uint32_t best = 0;
      for (int32_t k = 0; k < count; ++k) {
        Ref<line_clip> c{load<uint32_t>(list + 4 * uint32_t(k))};
        if (!(c.get(line_clip::flags) & (top ? kClipTop : kClipBottom))) continue;
        if (c.get(line_clip::x0) > x || x >= c.get(line_clip::x1)) continue;
        if (best == 0) {
          best = c.address;
        } else {
          Ref<line_clip> b{best};
          if (top ? c.get(line_clip::top_y) > b.get(line_clip::top_y) : c.get(line_clip::bottom_y) < b.get(line_clip::bottom_y))
            best = c.address;
        }
      }
      if (best == 0) break;  // a column no clip covers: line clip 0 covers the whole view
      Ref<line_clip> b{best};
      if (chosen == 0 || (top ? b.get(line_clip::top_y) < Ref<line_clip>{chosen}.get(line_clip::top_y)
                              : b.get(line_clip::bottom_y) > Ref<line_clip>{chosen}.get(line_clip::bottom_y)))
        chosen = best;
      x = b.get(line_clip::x1);
      self.poll();
    } while (x < x1);
    return chosen;
  };
  uint32_t top = choose(true);
  if (top == 0) top = line_clip_at(0).address;
  w.set(clipping_window::top_word, Ref<line_clip>{top}.get(line_clip::top_vector_word));
  w.set(clipping_window::y0, Ref<line_clip>{top}.get(line_clip::top_y));
  uint32_t bottom = choose(false);
  if (bottom == 0) bottom = line_clip_at(0).address;
  w.set(clipping_window::bottom_word, Ref<line_clip>{bottom}.get(line_clip::bottom_vector_word));
  w.set(clipping_window::y1, Ref<line_clip>{bottom}.get(line_clip::bottom_y));
}
