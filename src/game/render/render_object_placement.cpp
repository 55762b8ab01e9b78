// The frame's render objects placed into the sorted render tree: each chain made, given the
// clipping windows it is drawn through, and linked into the drawing list of one sorted node
// so that far things are painted before near ones.
#include <algorithm>

#include "game/render/render_objects.h"
#include "game/world/lights.h"
#include "game/world/map.h"
#include "game/world/objects.h"
#include "game/world/world.h"

namespace game {
namespace {

using RO = render_object;
using CW = clipping_window;

constexpr int32_t kMaximumBaseNodes = 6;
constexpr int32_t kFrontEdgeSpan = 100;  // a 3D object's front edge narrower than this is ignored

uint32_t node_window(uint32_t nodes, int32_t k) {
  return Ref<sorted_node>{load<uint32_t>(nodes + 4 * uint32_t(k))}.get(sorted_node::clipping_windows);
}

// Inserts v into the ascending list (before the first element greater than it).
void insert_ascending(int32_t* list, int32_t& count, int32_t v) {
  int32_t i = 0;
  while (i < count && list[i] <= v) ++i;
  for (int32_t k = count; k > i; --k) list[k] = list[k - 1];
  list[i] = v;
  ++count;
}

bool deeper(Routine& self, uint32_t a, uint32_t b) { return self.call(object_is_deeper, a, b) != 0; }

}  // namespace
}  // namespace game

using namespace game;

// r3 view: the render objects of every sorted node's polygon, nearest node first, each
// given its windows and its place in a drawing list.
VH_ROUTINE(build_render_object_list) {
  Frame<4 * kMaximumBaseNodes + 4> frame(self);
  const uint32_t view = ctx.r[3];
  const uint32_t nodes = frame.local(0), count_at = frame.local(4 * kMaximumBaseNodes);
  render_object_count.set(0);
  next_render_object.set(render_objects.get());
  for (uint32_t node = next_sorted_node.get() - sorted_node::kSize; node >= sorted_nodes.get(); node -= sorted_node::kSize) {
    const Ref<polygon_data> p = get_polygon(Ref<sorted_node>{node}.get(sorted_node::polygon_index));
    const int32_t light = int32_t(self.call(get_light_intensity, p.get(polygon_data::floor_lightsource_index)));
    int32_t steps = 0;
    for (int16_t object = p.get(polygon_data::first_object);
         object != -1 && !object_walk_looped(steps++, "build_render_object_list");
         object = get_object(object).get(map_object::next_object)) {
      const uint32_t head = self.call(build_render_object, view, 0u, light, nodes, count_at, object);
      if (head != 0) {
        self.call(build_aggregate_render_object_clipping_window, head, nodes, load<int32_t>(count_at));
        self.call(sort_render_object_into_tree, head, nodes, load<int32_t>(count_at));
      }
      self.poll();
    }
    self.poll();
  }
}

// r3 chain head, r4 base nodes, r5 their count: the chain's windows. One base node: its
// own windows. More: new windows over the spans between occluding edges nearer than the
// object, in front of the first base node's windows.
VH_ROUTINE(build_aggregate_render_object_clipping_window) {
  const uint32_t head = ctx.r[3], nodes = ctx.r[4];
  const int32_t n = int32_t(ctx.r[5]);
  uint32_t w = node_window(nodes, 0);
  if (n != 1) {
    const int32_t d = Ref<RO>{head}.get(RO::depth);
    int32_t top = 0x7FFF, bottom = -0x8000;
    int32_t lefts[kMaximumBaseNodes], rights[kMaximumBaseNodes], nl = 0, nr = 0;
    for (int32_t k = 0; k < n && k < kMaximumBaseNodes; ++k) {
      const Ref<CW> window{node_window(nodes, k)};
      top = std::min(top, window.get(CW::y0));
      bottom = std::max(bottom, window.get(CW::y1));
      if (wrap_abs(load<int16_t>(window.address + 0)) < d) insert_ascending(lefts, nl, window.get(CW::x0));
      if (wrap_abs(load<int16_t>(window.address + 4)) < d) insert_ascending(rights, nr, window.get(CW::x1));
      self.poll();
    }
    int32_t i = 0, j = 0;
    while (i < nl && j < nr) {
      if (i != nl - 1 && lefts[i + 1] <= rights[j]) {
        ++i;
        continue;
      }
      // A full table makes no more windows: the chain keeps those it has.
      if (lefts[i] < rights[j] && clipping_window_count.get() < int32_t(kMaximumClippingWindows)) {
        const Ref<CW> x{next_clipping_window.get()};
        next_clipping_window.set(x.address + CW::kSize);
        clipping_window_count.set(clipping_window_count.get() + 1);
        x.set(CW::x0, lefts[i]);
        x.set(CW::x1, rights[j]);
        x.set(CW::y0, top);
        x.set(CW::y1, bottom);
        x.set(CW::next_window, w);
        w = x.address;
      } else if (lefts[i] < rights[j]) {
        note_render_limit("clipping windows");
      }
      ++i;
      while (i < nl && j < nr && lefts[i] > rights[j]) ++j;
      self.poll();
    }
  }
  for (uint32_t member = head; member != 0; member = Ref<RO>{member}.get(RO::next_object)) {
    Ref<RO>{member}.set(RO::clipping_windows, w);
    self.poll();
  }
}

// r3 chain head, r4 base nodes, r5 their count: the chain's node, and its place in that
// node's drawing list (deepest first) against the overlapping objects made before it.
VH_ROUTINE(sort_render_object_into_tree) {
  const uint32_t head = ctx.r[3], nodes = ctx.r[4];
  const int32_t n = int32_t(ctx.r[5]);
  const Ref<RO> r{head};
  uint32_t tail = head, first = head;
  for (uint32_t m = head; m != 0; m = Ref<RO>{m}.get(RO::next_object)) {
    tail = m;
    first = std::min(first, m);
    self.poll();
  }

  uint32_t front = 0, behind = 0;
  for (uint32_t o = render_objects.get(); o < first; o += RO::kSize) {
    const Ref<RO> other{o};
    if (r.get(RO::x0) < other.get(RO::x1) && other.get(RO::x0) < r.get(RO::x1) && r.get(RO::y0) < other.get(RO::y1) &&
        other.get(RO::y0) < r.get(RO::y1)) {
      if (deeper(self, o, head)) {
        if (behind == 0 || deeper(self, behind, o)) behind = o;
      } else if (deeper(self, head, o)) {
        if (front == 0 || !deeper(self, front, o)) front = o;
      }
    }
    self.poll();
  }

  uint32_t node = 0;
  for (int32_t k = 0; k < n; ++k) node = std::max(node, load<uint32_t>(nodes + 4 * uint32_t(k)));
  if (front != 0 && node >= Ref<RO>{front}.get(RO::node)) {
    node = Ref<RO>{front}.get(RO::node);
    behind = 0;
  } else {
    front = 0;
    if (behind != 0 && Ref<RO>{behind}.get(RO::node) >= node) node = Ref<RO>{behind}.get(RO::node);
    else behind = 0;
  }
  for (uint32_t m = head; m != 0; m = Ref<RO>{m}.get(RO::next_object)) {
    Ref<RO>{m}.set(RO::node, node);
    self.poll();
  }

  if (behind != 0) {
    uint32_t after = behind;
    for (uint32_t next = Ref<RO>{after}.get(RO::next_object); next != 0 && deeper(self, next, head);
         next = Ref<RO>{after}.get(RO::next_object)) {
      after = next;
      self.poll();
    }
    Ref<RO>{tail}.set(RO::next_object, Ref<RO>{after}.get(RO::next_object));
    Ref<RO>{after}.set(RO::next_object, head);
  } else {
    uint32_t link = node + 8;  // sorted_node::exterior_objects
    uint32_t t = load<uint32_t>(link);
    while (t != front && t != 0 && deeper(self, t, head)) {
      link = t + 8;
      t = load<uint32_t>(link);
      self.poll();
    }
    Ref<RO>{tail}.set(RO::next_object, t);
    store<uint32_t>(link, head);
  }
}

// r3 render object A, r4 render object B -> 1 when A is drawn before B.
VH_ROUTINE(object_is_deeper) {
  const Ref<RO> a{ctx.r[3]}, b{ctx.r[4]};
  const bool a_sprite = a.get(RO::nearest_corner) == -1, b_sprite = b.get(RO::nearest_corner) == -1;
  const int32_t ad = a.get(RO::depth), bd = b.get(RO::depth);
  auto corner_x = [](Ref<RO> o, int32_t k) { return int32_t(load<int16_t>(o.address + kRenderObjectCorners + 6 * uint32_t(k))); };
  auto corner_y = [](Ref<RO> o, int32_t k) { return int32_t(load<int16_t>(o.address + kRenderObjectCorners + 6 * uint32_t(k) + 2)); };
  // Whether the sprite lies beyond the 3D object's front edge on its side, seen from the
  // viewer; `wide_only` answers when the edge spans too little across the view.
  auto beyond_front_edge = [&](Ref<RO> sprite, Ref<RO> box, bool narrow_answer, bool greater) -> bool {
    const int32_t m = box.get(RO::nearest_corner);
    const int32_t mx = corner_x(box, m), my = corner_y(box, m);
    const int32_t sx = sprite.get(RO::location_x), sy = sprite.get(RO::location_y);
    const int32_t dx = wrap_sub(sx, mx), dy = wrap_sub(sy, my);
    int32_t lhs, rhs;
    if (sy < my) {
      const int32_t k = (m + 1) % 4;
      if (corner_y(box, k) - my >= -kFrontEdgeSpan) return narrow_answer;
      lhs = wrap_mul(my - corner_y(box, k), dx);
      rhs = wrap_mul(mx - corner_x(box, k), dy);
    } else {
      const int32_t k = (m + 3) % 4;
      if (corner_y(box, k) - my <= kFrontEdgeSpan) return narrow_answer;
      lhs = wrap_mul(corner_y(box, k) - my, dx);
      rhs = wrap_mul(corner_x(box, k) - mx, dy);
    }
    return greater ? lhs > rhs : lhs < rhs;
  };
  bool result;
  if (a_sprite == b_sprite) {
    result = ad > bd;
  } else if (a_sprite) {
    if (ad < bd) result = false;
    else if (ad > corner_x(b, b.get(RO::farthest_corner))) result = true;
    else result = beyond_front_edge(a, b, true, true);
  } else {
    if (bd < ad) result = true;
    else if (bd > corner_x(a, a.get(RO::farthest_corner))) result = false;
    else result = beyond_front_edge(b, a, false, false);
  }
  ctx.r[3] = result ? 1 : 0;
}
