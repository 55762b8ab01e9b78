// The collision test of one mover against 64 candidates (48 cylinders and 16 door
// footprints) through the translated object_intersects_object, against the same cylinder
// and footprint arithmetic written as plain host code over host copies of the records.
// BM_CollisionRatio reports routine time / host time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/stand_ins.h"
#include "game/world/objects.h"
#include "game/world/physics.h"

namespace VH_BENCH_UNIT {

namespace {

constexpr uint32_t kHeap = 0x04000000;  // clear of the other benchmarks' tables
constexpr int kCandidates = 64;
// The doors take the last indices, 49 to 64; the cylinders are 1 to 48 and index 0 is the mover.
constexpr int kDoors = 16;

uint32_t g_objects = 0, g_scenery = 0, g_target = 0;

// Hands out zeroed guest memory from top upwards and rounds the next start up to 16 bytes, so a
// 2-byte request uses 16. Nothing is ever given back, and the guest memory must be reserved first.
uint32_t place(uint32_t& top, uint32_t size) {
  uint32_t at = top;
  std::memset(guest_base + at, 0, size);
  top += (size + 15) & ~15u;
  return at;
}
// Sets up a global reached in two steps: the entry below the TOC base holds the address of a
// variable, and the variable holds the value. The tangent table and the definition count are
// written without it, as their entries point straight at the data.
void slot(uint32_t& top, uint32_t below, uint32_t value) {
  uint32_t variable = place(top, 4);
  guest_write32(variable, value);
  guest_write32(kGameTocValue - below, variable);
}

GuestContext make_context() {
  GuestContext ctx{};
  ctx.r[1] = kInitialStackPointer;
  ctx.r[2] = kGameTocValue;
  return ctx;
}

// The host's copies: the trigonometric tables and the records the test reads.
std::vector<int32_t> g_cos(512), g_sin(512), g_tan(512);
// Records are widened to 32 bits here; kind is the low three bits of the object's flags, and 1
// means a door.
struct HostObject {
  int32_t x, y, z, facing, kind, radius, height;
  uint16_t definition_flags;
};
std::vector<HostObject> g_host;  // index 0 is the mover
struct Target {
  int16_t x, y, z;
};
std::vector<Target> g_targets;  // per candidate: where the mover wants to go

void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  reserve_guest_memory();
  uint32_t top = kHeap;
  uint32_t sine = place(top, 2048), cosine = place(top, 2048), tangent = place(top, 2048);
  for (int i = 0; i < 512; ++i) {
    double x = i * 2 * M_PI / 512;
    // Values have 10 fraction bits, so 1024 is one. Adding a half and then truncating treats the
    // signs differently: at 45 degrees the cosine is 724, at 135 degrees -723. Host and guest
    // tables share these values, so both sides see the same rounding.
    int32_t c = int32_t(std::trunc(1024 * std::cos(x) + 0.5)), s = int32_t(std::trunc(1024 * std::sin(x) + 0.5));
    // The quarter turns are written exactly, because the formula above would turn -1024 into
    // -1023.
    if (i % 128 == 0) {
      int q = i / 128;
      c = q == 0 ? 1024 : q == 2 ? -1024 : 0;
      s = q == 1 ? 1024 : q == 3 ? -1024 : 0;
    }
    g_cos[size_t(i)] = c, g_sin[size_t(i)] = s;
    // A zero cosine has no tangent, so INT32_MIN stands in its place. The angle search relies on
    // it being below every slope when it starts a quadrant at entry 128 or 384.
    g_tan[size_t(i)] = c != 0 ? (s << 10) / c : INT32_MIN;
    game::store<int32_t>(cosine + 4 * uint32_t(i), c);
    game::store<int32_t>(sine + 4 * uint32_t(i), s);
    game::store<int32_t>(tangent + 4 * uint32_t(i), g_tan[size_t(i)]);
  }
  slot(top, 30800, sine);
  slot(top, 30812, cosine);
  guest_write32(kGameTocValue - 28924, tangent);

  g_objects = place(top, game::kMapObjectArraySize);
  slot(top, 31044, g_objects);
  g_scenery = place(top, 8 * game::scenery_definition::kSize);
  slot(top, 30888, g_scenery);
  uint32_t count = place(top, 2);
  game::store<int16_t>(count, 8);
  guest_write32(kGameTocValue - 30892, count);
  g_target = place(top, 8);
  // Doors: type 1, a sliding door 512 x 32, 600 around, 256 tall.
  game::Ref<game::scenery_definition> door = game::get_scenery_definition(1);
  door.set(game::scenery_definition::flags, 0x0040);
  // The radius and height are repeated as 600 and 256 in the host records below, so the two places
  // must change together.
  door.set(game::scenery_definition::radius, 600);
  door.set(game::scenery_definition::height, 256);
  // Answers the routine's request for dimensions from the definition itself: the index comes in r3
  // and the two results go to the addresses in r4 and r5.
  game::set_stand_in(game::entry::get_scenery_dimensions, [](GuestContext& c) {
    game::Ref<game::scenery_definition> d = game::get_scenery_definition(int16_t(c.r[3]));
    game::store<int16_t>(c.r[4], d.get(game::scenery_definition::radius));
    game::store<int16_t>(c.r[5], d.get(game::scenery_definition::height));
  });

  // The mover (an item, 128 x 128) at the origin; cylinders around it; doors placed so
  // that the mover either misses them or moves within them.
  auto put = [](int i, int16_t x, int16_t y, int16_t z, int16_t facing, uint16_t flags, int16_t owner) {
    game::Ref<game::map_object> o = game::get_object(i);
    o.set(game::map_object::x, x);
    o.set(game::map_object::y, y);
    o.set(game::map_object::z, z);
    o.set(game::map_object::facing, facing);
    o.set(game::map_object::flags, uint16_t(0x8000 | flags));
    o.set(game::map_object::owner_index, owner);
  };
  put(0, 0, 0, 0, 0, 5, 0);
  // A fixed seed gives the same layout on every run, which keeps the mix of hits and misses
  // comparable.
  uint32_t seed = 7;
  auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    // The low 8 bits are dropped because the low bits of this kind of generator repeat after short
    // periods.
    return int((seed >> 8) % uint32_t(range));
  };
  for (int k = 1; k <= kCandidates; ++k) {
    bool is_door = k > kCandidates - kDoors;
    // The three draws are made for odd doors too, although their position is then replaced;
    // removing them would shift every later candidate and target.
    int16_t x = int16_t(next(1200) - 600), y = int16_t(next(1200) - 600), z = int16_t(next(300) - 150);
    if (is_door) {
      // Every other door holds the mover (its near corner just behind it).
      if (k % 2) x = -200, y = 10, z = 0;
      put(k, x, y, z, int16_t(k % 2 ? 0 : next(512)), 1 | 0x0010, 1);
    } else {
      put(k, x, y, z, 0, uint16_t(k % 2 ? 5 : 7), 0);
    }
    // Targets stay close to the mover: x from -100 to 99, y from -19 to 0, z from -30 to 29. This
    // keeps them inside the odd doors' grown rectangles.
    g_targets.push_back({int16_t(next(200) - 100), int16_t(-next(20)), int16_t(next(60) - 30)});
  }
  // The host records are read back from guest memory, so both sides start from the values as
  // stored in 16 bits.
  for (int k = 0; k <= kCandidates; ++k) {
    game::Ref<game::map_object> o = game::get_object(k);
    int kind = o.get(game::map_object::flags) & 7;
    HostObject h{o.get(game::map_object::x), o.get(game::map_object::y), o.get(game::map_object::z),
                 o.get(game::map_object::facing), kind, kind == 1 ? 600 : 128, kind == 1 ? 256 : 128,
                 kind == 1 ? uint16_t(0x0040) : uint16_t(0)};
    g_host.push_back(h);
  }
}

// --- The routine: each candidate tested with a fresh target.
uint32_t kit_tests(GuestContext& ctx, std::vector<int32_t>* out) {
  uint32_t hits = 0;
  for (int k = 1; k <= kCandidates; ++k) {
    const Target& t = g_targets[size_t(k - 1)];
    // The routine may push the target where it lies, so it is written afresh for every candidate;
    // otherwise one push would carry over into the next test.
    game::store<int16_t>(g_target, t.x);
    game::store<int16_t>(g_target + 2, t.y);
    game::store<int16_t>(g_target + 4, t.z);
    ctx.r[3] = uint32_t(k);
    ctx.r[4] = 0;
    ctx.r[5] = g_target;
    ctx.r[6] = 0;
    ctx.r[7] = 0;
    game::object_intersects_object(ctx);
    hits += ctx.r[3];
    // Four values go out per candidate, the result and then the target's x, y and z, in the order
    // host_tests uses. Timed calls pass null and so skip the vector's cost.
    if (out) {
      out->push_back(int32_t(ctx.r[3]));
      for (uint32_t c = 0; c < 3; ++c) out->push_back(game::load<int16_t>(g_target + 2 * c));
    }
  }
  return hits;
}

// --- The same arithmetic in plain host code.
int32_t host_arctangent(int32_t x, int32_t y) {
  // A vertical direction has no slope and would divide by zero, so it gives 128 or 384, a quarter
  // or three quarters of the 512-step turn.
  if (x == 0) return y < 0 ? 384 : 128;
  int32_t d = (y * 1024) / x;
  if (d == 0) return x < 0 ? 256 : 0;
  // The signs of the slope and of y pick the quadrant, and the search starts one step into it. For
  // x = y = 100 the slope is 1024 and the search runs from 1 to 64, where the table also holds
  // 1024.
  int32_t angle = d > 0 ? (y > 0 ? 1 : 257) : (y > 0 ? 129 : 385);
  int32_t prev = d - g_tan[size_t(angle - 1)];
  // At most 127 steps stay within one quadrant, so the INT32_MIN entry is never subtracted from a
  // positive slope, which would overflow.
  for (int32_t step = 0; step < 127; ++step) {
    int32_t g = d - g_tan[size_t(angle)];
    // The slope lies between two neighbouring entries once the difference changes sign or reaches
    // zero; the nearer entry wins, and a tie goes to the later angle.
    if ((prev <= 0 && g >= 0) || (prev >= 0 && g <= 0)) return std::abs(prev) >= std::abs(g) ? angle : angle - 1;
    prev = g;
    ++angle;
  }
  return angle == 512 ? 0 : angle;
}
void host_translate(int32_t& x, int32_t& y, int32_t distance, int32_t angle) {
  // The shift rounds down, not towards zero: a distance of -257 at angle 64 gives -182, not -181.
  // The cast then wraps the coordinate to 16 bits as in a guest record.
  x = int16_t(x + ((g_cos[size_t(angle)] * distance) >> 10));
  y = int16_t(y + ((g_sin[size_t(angle)] * distance) >> 10));
}
// The mask also wraps negative angles, so -128 becomes 384.
int32_t host_normalize(int32_t a) { return a & 511; }
// Returns the result; p is the target, pushed as the routine pushes it. Only the paths
// the benchmark's layout takes are written (a crossing into a door is not among them).
int32_t host_test(const HostObject& a, const HostObject& b, int32_t p[3], bool* unsupported) {
  // Here a is the candidate and b the mover, so the distance is measured from the candidate to the
  // target and not to where the mover stands.
  int32_t dx = p[0] - a.x, dy = p[1] - a.y;
  uint32_t d2 = uint32_t(dx * dx + dy * dy);
  // The bounds are inclusive, so bodies that just touch in height count as overlapping.
  auto overlaps = [&](int32_t z) { return a.z <= z + b.height && z <= a.z + a.height; };
  if (a.kind != 1) {
    int32_t reach = a.radius + b.radius;
    if (d2 < uint32_t(reach * reach) && overlaps(p[2])) {
      p[0] = a.x, p[1] = a.y;
      // The push starts at the candidate's centre and goes back towards the mover's present
      // position. With two radii of 128 it goes 257 units, one more than the reach at which a hit
      // is reported.
      host_translate(p[0], p[1], -(reach + 1), host_arctangent(int16_t(a.x - b.x), int16_t(a.y - b.y)));
      return 1;
    }
    return 0;
  }
  // The grown rectangle, corner by corner.
  int32_t r = b.radius, f = a.facing;
  int32_t plus = host_normalize(f + 128), minus = host_normalize(f - 128);
  // The fifth corner closes the outline, so that edge 3 can be handled like the others.
  int32_t cx[5], cy[5];
  cx[0] = a.x, cy[0] = a.y;
  host_translate(cx[0], cy[0], -r, f);
  host_translate(cx[0], cy[0], r, plus);
  // The signed lengths walk round the door grown by the mover's radius. A door at (-200, 10)
  // facing 0 starts at (-328, 138), goes on to (440, 138), then (440, -150) and (-328, -150), and
  // so encloses a mover at the origin.
  int32_t lengths[4] = {512 + 2 * r, 32 + 2 * r, -(512 + 2 * r), 32 + 2 * r};
  int32_t angles[4] = {f, minus, f, plus};
  for (int k = 0; k < 4; ++k) {
    cx[k + 1] = cx[k], cy[k + 1] = cy[k];
    host_translate(cx[k + 1], cy[k + 1], lengths[k], angles[k]);
  }
  auto side = [&](int k, int32_t qx, int32_t qy) {
    // This cross product is positive inside the rectangle, zero on the edge and negative outside.
    return int16_t(cy[k + 1] - cy[k]) * int16_t(qx - cx[k]) - int16_t(qy - cy[k]) * int16_t(cx[k + 1] - cx[k]);
  };
  for (int k = 0; k < 4; ++k)
    if (side(k, p[0], p[1]) < 0) return 0;
  if (!overlaps(p[2])) return 0;
  // The mover is now wholly above or below the door, so only the target's height changes and no
  // hit is reported. With the door at 140 and the mover at 0 and 128 tall, a target height of 20
  // becomes 11.
  if (!overlaps(b.z)) {
    p[2] = b.z + b.height < a.z ? a.z - b.height - 1 : a.z + a.height + 1;
    return 0;
  }
  // A target inside with the mover still outside or on an edge is the crossing this code does not
  // compute; the flag makes the ratio benchmark refuse such a layout.
  for (int k = 0; k < 4; ++k)
    if (side(k, b.x, b.y) <= 0) *unsupported = true;
  return 1;
}

uint32_t host_tests(std::vector<int32_t>* out, bool* unsupported) {
  uint32_t hits = 0;
  for (int k = 1; k <= kCandidates; ++k) {
    const Target& t = g_targets[size_t(k - 1)];
    int32_t p[3] = {t.x, t.y, t.z};
    int32_t r = host_test(g_host[size_t(k)], g_host[0], p, unsupported);
    hits += uint32_t(r);
    if (out) {
      out->push_back(r);
      for (int c = 0; c < 3; ++c) out->push_back(int16_t(p[c]));
    }
  }
  return hits;
}

void BM_CollisionRoutine(benchmark::State& state) {
  setup();
  GuestContext ctx = make_context();
  for (auto _ : state) benchmark::DoNotOptimize(kit_tests(ctx, nullptr));
  state.SetItemsProcessed(state.iterations() * kCandidates);
}
BENCHMARK(BM_CollisionRoutine);

void BM_CollisionHost(benchmark::State& state) {
  setup();
  bool unsupported = false;
  for (auto _ : state) benchmark::DoNotOptimize(host_tests(nullptr, &unsupported));
  state.SetItemsProcessed(state.iterations() * kCandidates);
}
BENCHMARK(BM_CollisionHost);

// Both must give the same results and pushed points before a ratio is given.
void BM_CollisionRatio(benchmark::State& state) {
  setup();
  GuestContext ctx = make_context();
  std::vector<int32_t> a, b;
  bool unsupported = false;
  uint32_t hits = kit_tests(ctx, &a);
  host_tests(&b, &unsupported);
  // A layout without hits is refused as well, since it would never exercise the push.
  if (a != b || unsupported || hits == 0) {
    state.SkipWithError("the routine and the host arithmetic differ");
    return;
  }
  using clock = std::chrono::steady_clock;
  double kit = 0, host = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    benchmark::DoNotOptimize(kit_tests(ctx, nullptr));
    auto t1 = clock::now();
    benchmark::DoNotOptimize(host_tests(nullptr, &unsupported));
    auto t2 = clock::now();
    kit += std::chrono::duration<double>(t1 - t0).count();
    host += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["routine_over_host"] = kit / host;
  state.counters["hits"] = double(hits);
}
BENCHMARK(BM_CollisionRatio)->Iterations(2000);

}  // namespace

}  // namespace VH_BENCH_UNIT
