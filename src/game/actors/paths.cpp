// The path table and the routines that make, hand out, drop and show paths. The search is
// the flood over the polygons; a path's waypoints are written from its far end back, one
// on each shared line crossed, with the goal point last when the flood reached it.
#include "game/actors/paths.h"
#include "game/world/map.h"
#include "game/world/world.h"
#include "runtime/fatal.h"

// allocate_pathfinding_memory(): the table, once at start-up.
VH_ROUTINE(allocate_pathfinding_memory) {
  paths.set(self.call_import(Import::NewPtr, kPathTableSize));
  // Without it every path would be written through address 0.
  if (paths.get() == 0) fatal_error("no memory for the monster paths (%u bytes)", kPathTableSize);
}

// reset_paths(): every record free, at each level start.
VH_ROUTINE(reset_paths) {
  for (int32_t i = 0; i < kMaximumPaths; ++i) {
    get_path(i).set(path_data::step_count, kPathFree);
    self.poll();
  }
}

namespace game {
namespace {

// A step between two polygons that the flood crossed by their neighbour lists but that
// share no line (the lines of a damaged level may name other polygons) has no waypoint:
// it is dropped, the waypoints written past it move down one, and the path is a step
// shorter.
void drop_path_step(Routine& self, int32_t index, int32_t k) {
  get_path(index).set(path_data::step_count, int16_t(get_path(index).get(path_data::step_count) - 1));
  for (int32_t j = k; j < get_path(index).get(path_data::step_count); ++j) {
    store<uint32_t>(path_waypoint_address(index, j), load<uint32_t>(path_waypoint_address(index, j + 1)));
    self.poll();
  }
}

}  // namespace
}  // namespace game

// new_path(source point, source polygon, destination point or bias vector, destination
// polygon or -1, minimum separation, cost function, caller data) -> the path's index, or -1
// when no record is free or no waypoint results.
VH_ROUTINE(new_path) {
  const int16_t source_polygon = int16_t(s16(ctx.r[4]));
  const uint32_t destination = ctx.r[5];
  const int16_t destination_polygon = int16_t(s16(ctx.r[6]));
  const int16_t separation = int16_t(s16(ctx.r[7]));
  const uint32_t cost_function = ctx.r[8];
  const uint32_t data = ctx.r[9];

  int32_t index = 0;
  while (index < kMaximumPaths && get_path(index).get(path_data::step_count) != kPathFree) {
    ++index;
    self.poll();
  }
  if (index == kMaximumPaths) {
    ctx.r[3] = uint32_t(-1);
    return;
  }

  // Breadth first by lines crossed; the cost function only keeps polygons out.
  int32_t polygon = s16(self.call(flood_map, source_polygon, kFloodUnlimitedCost, cost_function,
                                  int16_t(kFloodBreadthFirst), data));
  while (polygon != destination_polygon && polygon != -1) {
    polygon = s16(self.call(flood_map, int16_t(-1), kFloodUnlimitedCost, cost_function, int16_t(kFloodBreadthFirst), data));
    self.poll();
  }
  bool reached = false;
  if (destination_polygon == -1) self.call(choose_random_flood_node, destination);
  else reached = polygon != -1;

  int32_t n = wrap_add(int32_t(self.call(flood_depth)), reached ? 1 : 0);
  if (s16(uint32_t(n)) <= 0) {
    ctx.r[3] = uint32_t(-1);
    return;
  }

  Ref<path_data> path = get_path(index);
  self.call(memset, path.address, int32_t(kNewPathFill), int32_t(path_data::kSize));
  path.set(path_data::step_count, int16_t(n < kMaximumPathWaypoints ? n : kMaximumPathWaypoints));
  path.set(path_data::current_step, 0);

  int32_t k = n;
  if (reached) {
    --k;
    if (k < kMaximumPathWaypoints) store<uint32_t>(path_waypoint_address(index, k), load<uint32_t>(destination));
  }
  int32_t p = s16(self.call(reverse_flood_map));
  for (;;) {
    int32_t q = s16(self.call(reverse_flood_map));
    if (q == -1) break;
    --k;
    if (k < kMaximumPathWaypoints &&
        s16(self.call(calculate_midpoint_of_shared_line, int16_t(p), int16_t(q), separation,
                      path_waypoint_address(index, k))) == -1)
      drop_path_step(self, index, k);
    p = q;
    self.poll();
  }
  // Every step dropped: no waypoint results.
  if (get_path(index).get(path_data::step_count) == 0) {
    get_path(index).set(path_data::step_count, kPathFree);
    ctx.r[3] = uint32_t(-1);
    return;
  }
  ctx.r[3] = uint32_t(index);
}

// move_along_path(path, point) -> 0 with the next waypoint copied to the point, or 1 once
// the path is exhausted (and now free).
VH_ROUTINE(move_along_path) {
  const int32_t index = s16(ctx.r[3]);
  const uint32_t point = ctx.r[4];
  Ref<path_data> path = get_path(index);
  const int32_t step = path.get(path_data::current_step);
  if (step == path.get(path_data::step_count)) {
    path.set(path_data::step_count, kPathFree);
    ctx.r[3] = 1;
    return;
  }
  store<uint32_t>(point, load<uint32_t>(path_waypoint_address(index, step)));
  path.set(path_data::current_step, int16_t(step + 1));
  ctx.r[3] = 0;
}

// delete_path(path): -1 does nothing; otherwise the record becomes free.
VH_ROUTINE(delete_path) {
  const int32_t index = s16(ctx.r[3]);
  if (index != -1) get_path(index).set(path_data::step_count, kPathFree);
}

// path_peek(path, count) -> 0 for a free record; else the address of waypoint 0, with the
// step count stored through `count`.
VH_ROUTINE(path_peek) {
  const int32_t index = s16(ctx.r[3]);
  Ref<path_data> path = get_path(index);
  const int16_t count = path.get(path_data::step_count);
  if (count == kPathFree) {
    ctx.r[3] = 0;
    return;
  }
  store<int16_t>(ctx.r[4], count);
  ctx.r[3] = path_waypoint_address(index, 0);
}

// calculate_midpoint_of_shared_line(a, b, separation, point) -> the line the two polygons
// share, with a waypoint on it written to the point, kept `separation` from an endpoint
// where the floor height changes; -1 with the point left alone when they share none.
VH_ROUTINE(calculate_midpoint_of_shared_line) {
  const int16_t a = int16_t(s16(ctx.r[3])), b = int16_t(s16(ctx.r[4]));
  const int32_t separation = s16(ctx.r[5]);
  const uint32_t point = ctx.r[6];

  const int32_t line_index = s16(self.call(find_shared_line, a, b));
  if (line_index == -1) {
    ctx.r[3] = uint32_t(-1);
    return;
  }
  Ref<line_data> line = get_line(line_index);
  Ref<endpoint_data> e0 = get_endpoint(line.get(line_data::endpoint0));
  Ref<endpoint_data> e1 = get_endpoint(line.get(line_data::endpoint1));
  const int32_t length = line.get(line_data::length);

  int32_t usable = length, start = 0;
  if (e0.get(endpoint_data::flags) & kEndpointHasVariableElevation) {
    usable = wrap_sub(usable, separation);
    start = separation;
  }
  if (e1.get(endpoint_data::flags) & kEndpointHasVariableElevation) usable = wrap_sub(usable, separation);

  int32_t x, y;
  if (s16(uint32_t(usable)) <= 0) {
    x = wrap_add(e0.get(endpoint_data::vertex_x), divw(wrap_sub(e1.get(endpoint_data::vertex_x), e0.get(endpoint_data::vertex_x)), 2));
    y = wrap_add(e0.get(endpoint_data::vertex_y), divw(wrap_sub(e1.get(endpoint_data::vertex_y), e0.get(endpoint_data::vertex_y)), 2));
  } else {
    const int32_t r = int32_t(u16(self.call(random)));
    // The line is read again after the call.
    line = get_line(line_index);
    e0 = get_endpoint(line.get(line_data::endpoint0));
    e1 = get_endpoint(line.get(line_data::endpoint1));
    const int32_t len = line.get(line_data::length);
    const int32_t d = s16(uint32_t(wrap_add(start, wrap_mul(r, usable) >> 16)));
    const int32_t dx = s16(uint32_t(wrap_sub(e1.get(endpoint_data::vertex_x), e0.get(endpoint_data::vertex_x))));
    const int32_t dy = s16(uint32_t(wrap_sub(e1.get(endpoint_data::vertex_y), e0.get(endpoint_data::vertex_y))));
    x = wrap_add(e0.get(endpoint_data::vertex_x), divw(wrap_mul(dx, d), len));
    y = wrap_add(e0.get(endpoint_data::vertex_y), divw(wrap_mul(dy, d), len));
  }
  store<int16_t>(point, int16_t(x));
  store<int16_t>(point + 2, int16_t(y));
  ctx.r[3] = uint32_t(line_index);
}
