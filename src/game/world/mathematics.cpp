// World mathematics and random numbers: the trigonometric tables, angles, arctangent, point
// moves and transforms, distances with an integer square root, the two random generators
// and the evaluation of damage descriptions. All run-time geometry is 32-bit integer
// arithmetic on 10-bit fixed point; only the table construction uses floating point.
#include "game/world/mathematics.h"

namespace game {
namespace {
// The table construction's constants, doubles of the game's data section.
VH_TOC_VAR(double, kTrigC1, 28888);  // argument of atan
VH_TOC_VAR(double, kTrigC2, 28880);  // factor of atan(C1): the step
VH_TOC_VAR(double, kTrigC3, 28896);  // factor of i x step
VH_TOC_VAR(double, kTrigC4, 28912);  // scale of sin and cos
VH_TOC_VAR(double, kTrigC5, 28904);  // addend of sin and cos

// The low 16 bits of a 32-bit sum, stored into a 16-bit coordinate.
void add_to_coordinate(uint32_t address, int32_t delta) {
  store<int16_t>(address, int16_t(wrap_add(load<int16_t>(address), delta)));
}
}  // namespace
}  // namespace game

// Allocates the sine, cosine and tangent tables (2,048 bytes each, results not checked)
// and fills them from the data section's constants, with the quarter points exact.
VH_ROUTINE(build_trig_tables) {
  double step = kTrigC2.get() * self.call_import_fp(Import::atan, kTrigC1.get());
  sine_table.set(self.call_import(Import::NewPtr, 2048u));
  cosine_table.set(self.call_import(Import::NewPtr, 2048u));
  tangent_table.set(self.call_import(Import::NewPtr, 2048u));
  for (int32_t i = 0; i < kFullCircle; ++i) {
    double x = (double(i) * step) * kTrigC3.get();
    int32_t cosine = fctiwz(fmadd(kTrigC4.get(), self.call_import_fp(Import::cos, x), kTrigC5.get()));
    int32_t sine = fctiwz(fmadd(kTrigC4.get(), self.call_import_fp(Import::sin, x), kTrigC5.get()));
    switch (i) {
      case 0: sine = 0, cosine = kTrigMagnitude; break;
      case kQuarterCircle: sine = kTrigMagnitude, cosine = 0; break;
      case 2 * kQuarterCircle: sine = 0, cosine = -kTrigMagnitude; break;
      case 3 * kQuarterCircle: sine = -kTrigMagnitude, cosine = 0; break;
      default: break;
    }
    store<int32_t>(cosine_table.get() + 4 * i, cosine);
    store<int32_t>(sine_table.get() + 4 * i, sine);
    int32_t tangent = cosine != 0 ? divw(sine << kTrigShift, cosine) : INT32_MIN;
    store<int32_t>(tangent_table.get() + 4 * i, tangent);
    self.poll();
  }
}

// normalize_angle(angle) -> the angle brought into 0..511. The tests read the low 16 bits
// as signed; the result is the whole register after the additions or subtractions.
VH_ROUTINE(normalize_angle) {
  uint32_t a = ctx.r[3];
  while (s16(a) < 0) {
    a += kFullCircle;
    self.poll();
  }
  while (s16(a) >= kFullCircle) {
    a -= kFullCircle;
    self.poll();
  }
  ctx.r[3] = a;
}

// arctangent(x, y) -> angle 0..511 of the vector (x, y), by a search of the tangent table
// from the start of the quadrant for the entry closest to y / x.
VH_ROUTINE(arctangent) {
  int32_t x = s16(ctx.r[3]), y = s16(ctx.r[4]);
  if (x == 0) {
    ctx.r[3] = y < 0 ? 3 * kQuarterCircle : kQuarterCircle;
    return;
  }
  int32_t d = divw(y * kTrigMagnitude, x);
  if (d == 0) {
    ctx.r[3] = x < 0 ? 2 * kQuarterCircle : 0;
    return;
  }
  int32_t angle;
  if (d > 0) angle = y > 0 ? 1 : 2 * kQuarterCircle + 1;
  else angle = y > 0 ? kQuarterCircle + 1 : 3 * kQuarterCircle + 1;
  int32_t prev = wrap_sub(d, trig_entry(tangent_table.get(), angle - 1));
  for (int32_t step = 0; step < kQuarterCircle - 1; ++step) {
    int32_t g = wrap_sub(d, trig_entry(tangent_table.get(), angle));
    if ((prev <= 0 && g >= 0) || (prev >= 0 && g <= 0)) {
      ctx.r[3] = uint32_t(wrap_abs(prev) >= wrap_abs(g) ? angle : angle - 1);
      return;
    }
    prev = g;
    ++angle;
    self.poll();
  }
  ctx.r[3] = uint32_t(angle == kFullCircle ? 0 : angle);
}

// CalcDirection(p1, p2) -> arctangent(p2.x - p1.x, p2.y - p1.y)
VH_ROUTINE(CalcDirection) {
  Ref<point2d> p1{ctx.r[3]}, p2{ctx.r[4]};
  int32_t dx = p2.get(point2d::x) - p1.get(point2d::x);
  int32_t dy = p2.get(point2d::y) - p1.get(point2d::y);
  self.call(arctangent, dx, dy);
}

// CalcElevation(p1, p2) -> arctangent(distance2d(p1, p2), p2.z - p1.z)
VH_ROUTINE(CalcElevation) {
  Ref<point3d> p1{ctx.r[3]}, p2{ctx.r[4]};
  uint32_t distance = self.call(distance2d, p1.address, p2.address);
  int32_t dz = p2.get(point3d::z) - p1.get(point3d::z);
  self.call(arctangent, distance, dz);
}

// translate_point2d(p, distance, angle): moves p in place. The angle indexes the tables
// directly (callers pass 0..511).
VH_ROUTINE(translate_point2d) {
  Ref<point2d> p{ctx.r[3]};
  int32_t distance = s16(ctx.r[4]), angle = s16(ctx.r[5]);
  add_to_coordinate(p.address_of(point2d::x), wrap_mul(trig_entry(cosine_table.get(), angle), distance) >> kTrigShift);
  add_to_coordinate(p.address_of(point2d::y), wrap_mul(trig_entry(sine_table.get(), angle), distance) >> kTrigShift);
}

// translate_point3d(p, distance, azimuth, elevation): moves p in place.
VH_ROUTINE(translate_point3d) {
  Ref<point3d> p{ctx.r[3]};
  int32_t distance = s16(ctx.r[4]), azimuth = s16(ctx.r[5]), elevation = s16(ctx.r[6]);
  int32_t horizontal = s16(uint32_t(wrap_mul(trig_entry(cosine_table.get(), elevation), distance) >> kTrigShift));
  add_to_coordinate(p.address_of(point3d::x),
                    wrap_mul(trig_entry(cosine_table.get(), azimuth), horizontal) >> kTrigShift);
  add_to_coordinate(p.address_of(point3d::y), wrap_mul(trig_entry(sine_table.get(), azimuth), horizontal) >> kTrigShift);
  add_to_coordinate(p.address_of(point3d::z), wrap_mul(trig_entry(sine_table.get(), elevation), distance) >> kTrigShift);
}

// transform_point2d(p, origin, angle): p made relative to origin and rotated by -angle.
VH_ROUTINE(transform_point2d) {
  Ref<point2d> p{ctx.r[3]}, o{ctx.r[4]};
  int32_t angle = s16(ctx.r[5]);
  int32_t dx = p.get(point2d::x) - o.get(point2d::x);
  int32_t dy = p.get(point2d::y) - o.get(point2d::y);
  int32_t cosine = trig_entry(cosine_table.get(), angle), sine = trig_entry(sine_table.get(), angle);
  int32_t x = wrap_add(wrap_mul(dx, cosine) >> kTrigShift, wrap_mul(dy, sine) >> kTrigShift);
  int32_t y = wrap_sub(wrap_mul(dy, cosine) >> kTrigShift, wrap_mul(dx, sine) >> kTrigShift);
  p.set(point2d::x, int16_t(x));
  p.set(point2d::y, int16_t(y));
}

// guess_distance2d(p1, p2) -> the larger difference plus half the smaller, at most 32,767.
VH_ROUTINE(guess_distance2d) {
  Ref<point2d> p1{ctx.r[3]}, p2{ctx.r[4]};
  int32_t a = wrap_abs(p1.get(point2d::x) - p2.get(point2d::x));
  int32_t b = wrap_abs(p1.get(point2d::y) - p2.get(point2d::y));
  int32_t distance = b < a ? a + (b >> 1) : b + (a >> 1);
  ctx.r[3] = uint32_t(distance > INT16_MAX ? INT16_MAX : distance);
}

namespace game {
namespace {
// Square of a 16-bit difference, 32-bit like everything after it.
int32_t square(int32_t d) { return wrap_mul(d, d); }

void finish_distance(Routine& self, int32_t sum_of_squares) {
  uint32_t root = self.call(isqrt, sum_of_squares);
  self.ctx.r[3] = root > uint32_t(INT16_MAX) ? uint32_t(INT16_MAX) : root;
}
}  // namespace
}  // namespace game

// distance2d(p1, p2) -> isqrt of the sum of squares, at most 32,767
VH_ROUTINE(distance2d) {
  Ref<point2d> p1{ctx.r[3]}, p2{ctx.r[4]};
  int32_t sum = wrap_add(square(p1.get(point2d::x) - p2.get(point2d::x)),
                         square(p1.get(point2d::y) - p2.get(point2d::y)));
  finish_distance(self, sum);
}

// distance3d(p1, p2) -> isqrt of the sum of squares, at most 32,767
VH_ROUTINE(distance3d) {
  Ref<point3d> p1{ctx.r[3]}, p2{ctx.r[4]};
  int32_t sum = wrap_add(wrap_add(square(p1.get(point3d::x) - p2.get(point3d::x)),
                                  square(p1.get(point3d::y) - p2.get(point3d::y))),
                         square(p1.get(point3d::z) - p2.get(point3d::z)));
  finish_distance(self, sum);
}

// isqrt(n) -> the square root of the unsigned n, rounded to the nearest integer.
VH_ROUTINE(isqrt) {
  uint32_t n = ctx.r[3], root = 0, bit = 0x40000000;
  for (int round = 0; round < 16; ++round) {
    uint32_t trial = root + bit;
    if (trial <= n) {
      n -= trial;
      root += 2 * bit;
    }
    bit >>= 2;
    root >>= 1;
    self.poll();
  }
  ctx.r[3] = n > root ? root + 1 : root;
}

// set_random_seed(seed): the seed of `random`; 0 becomes 65005.
VH_ROUTINE(set_random_seed) {
  uint16_t seed = uint16_t(ctx.r[3]);
  random_seed.set(seed != 0 ? seed : 65005);
}

// get_random_seed() -> the seed of `random` (0..65535)
VH_ROUTINE(get_random_seed) { ctx.r[3] = random_seed.get(); }

namespace game {
namespace {
// One step of a 16-bit Galois shift register: shift right, xor 0xB400 when a 1 fell out.
uint16_t next_seed(uint16_t s) { return uint16_t((s >> 1) ^ ((s & 1) ? 0xB400 : 0)); }
}  // namespace
}  // namespace game

// random() -> the next value of the play generator (0..65535)
VH_ROUTINE(random) {
  uint16_t seed = next_seed(random_seed.get());
  random_seed.set(seed);
  ctx.r[3] = seed;
}

// local_random() -> the next value of the cosmetic generator (0..65535)
VH_ROUTINE(local_random) {
  uint16_t seed = next_seed(local_random_seed.get());
  local_random_seed.set(seed);
  ctx.r[3] = seed;
}

// calculate_damage(definition) -> (scale x amount) >> 16, where amount is the base plus,
// with a random range, random() modulo that range, cut to 16 bits.
VH_ROUTINE(calculate_damage) {
  Ref<damage_definition> def{ctx.r[3]};
  int32_t amount = def.get(damage_definition::base);
  if (def.get(damage_definition::random_range) != 0) {
    int32_t r = int32_t(self.call(random));
    int32_t range = def.get(damage_definition::random_range);  // read again after the call
    amount = wrap_add(amount, wrap_sub(r, wrap_mul(range, divw(r, range))));
  }
  ctx.r[3] = uint32_t(wrap_mul(def.get(damage_definition::scale), s16(uint32_t(amount))) >> 16);
}
