// The colour-table procedures that fades and fade effects apply, and gamma correction.
// Each procedure copies the count, then computes red, green and blue of every entry of the
// animated table from the same entry of the source (which may be the same table), in
// 32-bit wrapping integer arithmetic whose shifts and signed comparisons are part of the
// colours the player sees.
#include <algorithm>

#include "game/shell/fades.h"

namespace game {
namespace {

// A component's computation: source component c, the colour's component m, the strength.
// Returns the 32-bit value whose low 16 bits are stored.
template <class Component>
void for_each_component(Routine& self, uint32_t source, uint32_t animated, uint32_t color, Component component) {
  Ref<color_table> src{source}, dst{animated};
  Ref<rgb_color> rgb{color};
  dst.set(color_table::color_count, src.get(color_table::color_count));
  for (int32_t i = 0; i < src.get(color_table::color_count); ++i) {
    uint32_t k = 3 * uint32_t(i);
    dst.set(color_table::components, k, u16(uint32_t(component(src.get(color_table::components, k), rgb.get(rgb_color::red)))));
    dst.set(color_table::components, k + 1,
            u16(uint32_t(component(src.get(color_table::components, k + 1), rgb.get(rgb_color::green)))));
    dst.set(color_table::components, k + 2,
            u16(uint32_t(component(src.get(color_table::components, k + 2), rgb.get(rgb_color::blue)))));
    self.poll();
  }
}

}  // namespace
}  // namespace game

// tint_color_table(source, animated, colour, t): each component moves toward the colour by
// (t >> 8) / 256.
VH_ROUTINE(tint_color_table) {
  int32_t a = s16(uint32_t(int32_t(ctx.r[6]) >> 8));
  for_each_component(self, ctx.r[3], ctx.r[4], ctx.r[5], [a](int32_t c, int32_t m) {
    return wrap_add(c, wrap_mul(wrap_sub(m, c), a) >> 8);
  });
}

// randomize_color_table(source, animated, colour, t): adds random bits below the smallest
// all-ones mask that reaches t (clamped to 0..65535); the colour is not read.
VH_ROUTINE(randomize_color_table) {
  int32_t t = int32_t(ctx.r[6]);
  uint32_t u = t < 0 ? 0 : t > 0xFFFF ? 0xFFFF : uint32_t(t);
  uint32_t mask = 0;
  while (mask < u) mask = (mask << 1) | 1;
  Ref<color_table> src{ctx.r[3]}, dst{ctx.r[4]};
  dst.set(color_table::color_count, src.get(color_table::color_count));
  for (int32_t i = 0; i < src.get(color_table::color_count); ++i) {
    for (uint32_t k = 3 * uint32_t(i); k < 3 * uint32_t(i) + 3; ++k) {
      uint32_t seed = step_fades_random_seed();
      dst.set(color_table::components, k, u16(src.get(color_table::components, k) + (seed & mask)));
    }
    self.poll();
  }
}

// negate_color_table(source, animated, colour, t): each component moves toward c XOR m,
// components up to 0x8000 only upward, brighter ones only downward.
VH_ROUTINE(negate_color_table) {
  int32_t r = wrap_sub(0x10000, int32_t(ctx.r[6]));
  for_each_component(self, ctx.r[3], ctx.r[4], ctx.r[5], [r](int32_t c, int32_t m) {
    int32_t x = int32_t(u16(uint32_t(c ^ m)));
    if (uint32_t(c) <= 0x8000) {
      int32_t v = wrap_sub(x, r);
      return v >= c ? v : c;
    }
    int32_t v = wrap_add(x, r);
    return v <= c ? v : c;
  });
}

// dodge_color_table(source, animated, colour, t): 65535 - c x (m XOR 65535) / 65536 - t,
// when that is not above c.
VH_ROUTINE(dodge_color_table) {
  int32_t t = int32_t(ctx.r[6]);
  for_each_component(self, ctx.r[3], ctx.r[4], ctx.r[5], [t](int32_t c, int32_t m) {
    int32_t v = wrap_sub(wrap_sub(0xFFFF, wrap_mul(c, m ^ 0xFFFF) >> 16), t);
    return v <= c ? v : c;
  });
}

// burn_color_table(source, animated, colour, t): c x m / 65536 + (0x10000 - t), when that
// is not above c.
VH_ROUTINE(burn_color_table) {
  int32_t r = wrap_sub(0x10000, int32_t(ctx.r[6]));
  for_each_component(self, ctx.r[3], ctx.r[4], ctx.r[5], [r](int32_t c, int32_t m) {
    int32_t v = wrap_add(wrap_mul(c, m) >> 16, r);
    return v <= c ? v : c;
  });
}

// soft_tint_color_table(source, animated, colour, t): each component moves toward the
// colour scaled by the entry's own brightness.
VH_ROUTINE(soft_tint_color_table) {
  int32_t a = int32_t(u16(uint32_t(int32_t(ctx.r[6]) >> 8)));
  Ref<color_table> src{ctx.r[3]}, dst{ctx.r[4]};
  Ref<rgb_color> rgb{ctx.r[5]};
  dst.set(color_table::color_count, src.get(color_table::color_count));
  for (int32_t i = 0; i < src.get(color_table::color_count); ++i) {
    uint32_t k = 3 * uint32_t(i);
    uint32_t brightness = src.get(color_table::components, k);
    brightness = std::max<uint32_t>(brightness, src.get(color_table::components, k + 1));
    brightness = std::max<uint32_t>(brightness, src.get(color_table::components, k + 2));
    int32_t level = int32_t(brightness >> 8);
    int32_t m[3] = {rgb.get(rgb_color::red), rgb.get(rgb_color::green), rgb.get(rgb_color::blue)};
    for (uint32_t j = 0; j < 3; ++j) {
      int32_t c = src.get(color_table::components, k + j);
      int32_t goal = wrap_mul(m[j], level) >> 8;
      dst.set(color_table::components, k + j, u16(uint32_t(wrap_add(c, wrap_mul(wrap_sub(goal, c), a) >> 8))));
    }
    self.poll();
  }
}

// gamma_correct_color_table(uncorrected, corrected, level): each component becomes
// pow(c / S, g) x S for the level's exponent g, truncated.
VH_ROUTINE(gamma_correct_color_table) {
  uint32_t source = ctx.r[3], corrected = ctx.r[4];
  int32_t level = s16(ctx.r[5]);
  double g = double(load<float>(gamma_exponents.address + uint32_t(4 * level)));
  Ref<color_table> src{source}, dst{corrected};
  dst.set(color_table::color_count, src.get(color_table::color_count));
  for (int32_t i = 0; i < src.get(color_table::color_count); ++i) {
    for (uint32_t k = 3 * uint32_t(i); k < 3 * uint32_t(i) + 3; ++k) {
      uint64_t image = 0x4330000000000000ull | src.get(color_table::components, k);
      double x = std::bit_cast<double>(image) - gamma_conversion_bias.get();
      double scale = gamma_component_scale.get();
      double y = self.call_import_fp(Import::pow, x / scale, g) * gamma_component_scale.get();
      dst.set(color_table::components, k, u16(uint32_t(fctiwz(y))));
    }
    self.poll();
  }
}
