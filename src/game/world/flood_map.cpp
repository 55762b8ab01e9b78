// The flood: the game's one incremental graph search over the polygons. A caller starts it
// from a polygon and then asks for one expanded polygon per call; a cost function of the
// caller's decides whether and at what cost each neighbour is entered. Afterwards the
// parent links walk back from the current node to the start.
#include "game/world/map.h"

namespace game {
namespace {
Ref<flood_node> node_at(int32_t i) {
  return table_element<flood_node>("node_at", flood_nodes.get(), i, [] { return kMaximumFloodNodes; });
}
uint32_t polygon_entry_address(int32_t polygon) { return flood_polygon_nodes.get() + 2 * uint32_t(polygon); }
// The polygon table has one entry per polygon index it can hold; no other index is ever
// added to a flood, so nothing is read or written past the table.
bool in_polygon_table(int32_t polygon) { return polygon >= 0 && polygon < kFloodPolygonTableEntries; }
}  // namespace
}  // namespace game

// allocate_flood_map_memory(): the node table and the polygon table, once at start-up.
VH_ROUTINE(allocate_flood_map_memory) {
  flood_nodes.set(self.call_import(Import::NewPtr, uint32_t(kMaximumFloodNodes * flood_node::kSize)));
  flood_polygon_nodes.set(self.call_import(Import::NewPtr, uint32_t(kFloodPolygonTableEntries * 2)));
}

// flood_map(first or -1, maximum cost, cost function or 0, mode, data) -> the polygon of
// the node expanded by this call, or -1 when the flood is exhausted.
VH_ROUTINE(flood_map) {
  int32_t first = s16(ctx.r[3]);
  int32_t max_cost = int32_t(ctx.r[4]);
  uint32_t cost_fn = ctx.r[5];
  int32_t mode = s16(ctx.r[6]);
  uint32_t data = ctx.r[7];
  Frame<4> frame(self);
  uint32_t working = frame.local(0);  // the user word handed to the cost function in mode 2

  if (first != -1) {
    std::memset(guest_span(flood_polygon_nodes.get(), kFloodPolygonTableEntries * 2), 0xFF,
                kFloodPolygonTableEntries * 2);
    flood_node_count.set(0);
    flood_current_node.set(-1);
    int32_t user = mode == kFloodFlaggedBreadthFirst ? load<int32_t>(data) : 0;
    self.call(add_node, int16_t(-1), int16_t(first), int16_t(0), int32_t(0), user);
  }

  int32_t chosen = -1;
  if (mode == kFloodBestFirst) {
    for (int32_t i = 0; i < flood_node_count.get(); ++i) {
      Ref<flood_node> node = node_at(i);
      if (!(node.get(flood_node::flags) & kFloodNodeExpanded) && node.get(flood_node::cost) < max_cost &&
          (chosen == -1 || node.get(flood_node::cost) < node_at(chosen).get(flood_node::cost)))
        chosen = i;
      self.poll();
    }
  } else {
    for (int32_t i = flood_current_node.get() + 1; i < flood_node_count.get(); ++i) {
      if (node_at(i).get(flood_node::cost) < max_cost) {
        chosen = i;
        break;
      }
      self.poll();
    }
  }
  if (chosen == -1) {
    ctx.r[3] = uint32_t(-1);
    return;
  }

  Ref<flood_node> node = node_at(chosen);
  flood_current_node.set(int16_t(chosen));
  node.set(flood_node::flags, uint16_t(node.get(flood_node::flags) | kFloodNodeExpanded));
  int16_t polygon_index = node.get(flood_node::polygon_index);
  uint32_t cost_data = mode == kFloodFlaggedBreadthFirst ? working : data;
  store<int32_t>(working, node.get(flood_node::user_flags));

  if (cost_fn != 0) {
    int16_t first_line = get_polygon(polygon_index).get(polygon_data::line_indexes, 0);
    self.call_pointer(cost_fn, polygon_index, first_line, polygon_index, cost_data);
  }
  for (int32_t i = 0; i < get_polygon(polygon_index).get(polygon_data::vertex_count); ++i) {
    Ref<polygon_data> polygon = get_polygon(polygon_index);
    int32_t adjacent = polygon.get(polygon_data::adjacent_polygon_indexes, i);
    bool skip = !in_polygon_table(adjacent) ||
                (max_cost == kFloodUnlimitedCost && load<int16_t>(polygon_entry_address(adjacent)) != -1);
    if (!skip) {
      store<int32_t>(working, node_at(chosen).get(flood_node::user_flags));
      int32_t cost;
      if (cost_fn != 0)
        cost = int32_t(self.call_pointer(cost_fn, polygon_index, polygon.get(polygon_data::line_indexes, i),
                                         int16_t(adjacent), cost_data));
      else
        cost = polygon.get(polygon_data::area);
      if (cost > 0) {
        Ref<flood_node> n = node_at(chosen);
        self.call(add_node, int16_t(chosen), int16_t(adjacent), int16_t(n.get(flood_node::depth) + 1),
                  wrap_add(n.get(flood_node::cost), cost), load<int32_t>(working));
      }
    }
    self.poll();
  }
  if (mode == kFloodFlaggedBreadthFirst) store<int32_t>(data, node_at(chosen).get(flood_node::user_flags));
  ctx.r[3] = uint32_t(int32_t(polygon_index));
}

// add_node(parent, polygon, depth, cost, user word): a new node for the polygon, or a
// cheaper route to its node while that is not yet expanded.
VH_ROUTINE(add_node) {
  int16_t parent = int16_t(s16(ctx.r[3]));
  int32_t polygon = s16(ctx.r[4]);
  int16_t depth = int16_t(s16(ctx.r[5]));
  int32_t cost = int32_t(ctx.r[6]);
  int32_t user = int32_t(ctx.r[7]);
  if (flood_node_count.get() >= kMaximumFloodNodes || !in_polygon_table(polygon)) return;
  int32_t index = load<int16_t>(polygon_entry_address(polygon));
  if (index == -1) {
    index = flood_node_count.get();
  } else {
    Ref<flood_node> existing = node_at(index);
    if ((existing.get(flood_node::flags) & kFloodNodeExpanded) || !(cost < existing.get(flood_node::cost))) return;
  }
  if (index == flood_node_count.get()) flood_node_count.set(int16_t(index + 1));
  Ref<flood_node> node = node_at(index);
  node.set(flood_node::flags, 0);
  node.set(flood_node::parent_node_index, parent);
  node.set(flood_node::polygon_index, int16_t(polygon));
  node.set(flood_node::depth, depth);
  node.set(flood_node::cost, cost);
  node.set(flood_node::user_flags, user);
  store<int16_t>(polygon_entry_address(polygon), int16_t(index));
}

// reverse_flood_map() -> the current node's polygon, stepping back to its parent; -1 once
// the walk has passed the first node.
VH_ROUTINE(reverse_flood_map) {
  int32_t current = flood_current_node.get();
  if (current == -1) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  Ref<flood_node> node = node_at(current);
  ctx.r[3] = uint32_t(int32_t(node.get(flood_node::polygon_index)));
  flood_current_node.set(node.get(flood_node::parent_node_index));
}

// flood_depth() -> the current node's depth, 0 when there is none.
VH_ROUTINE(flood_depth) {
  int32_t current = flood_current_node.get();
  ctx.r[3] = current == -1 ? 0 : uint32_t(int32_t(node_at(current).get(flood_node::depth)));
}

// choose_random_flood_node(bias or 0): makes a random expanded node current; with a bias
// the first ten draws are refused when they lie against its direction from the start.
VH_ROUTINE(choose_random_flood_node) {
  uint32_t bias = ctx.r[3];
  Frame<8> frame(self);
  uint32_t origin = frame.local(0), center = frame.local(4);
  self.call(find_center_of_polygon, node_at(0).get(flood_node::polygon_index), origin);
  if (flood_node_count.get() <= 1) return;
  int32_t tries = 10;
  for (;;) {
    int32_t drawn = remw(int32_t(u16(self.call(random))), flood_node_count.get());
    flood_current_node.set(int16_t(drawn));
    if (node_at(drawn).get(flood_node::flags) & kFloodNodeExpanded) {
      if (bias == 0) break;
      --tries;
      if (tries < 0) break;
      self.call(find_center_of_polygon, node_at(drawn).get(flood_node::polygon_index), center);
      Ref<point2d> b{bias}, c{center}, o{origin};
      int32_t dot = wrap_add(wrap_mul(b.get(point2d::x), c.get(point2d::x) - o.get(point2d::x)),
                             wrap_mul(b.get(point2d::y), c.get(point2d::y) - o.get(point2d::y)));
      if (dot >= 0) break;
    }
    self.poll();
  }
}
