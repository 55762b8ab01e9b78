// Transfer modes: how a surface or sprite is drawn this frame (plainly, sliding, wandering,
// pulsing, as the sky, as static, tinted, folding), turned into the texture mappers'
// settings through the game's jump tables of case bodies.
#include "game/render/surfaces.h"
#include "game/world/mathematics.h"

namespace game {
namespace {

constexpr uint32_t kModesViewTick = 38;       // view_data +38
constexpr uint32_t kModesViewShadingMode = 104;
constexpr uint32_t kViewTransferOverride = 124;
constexpr int32_t kNoTransferOverride = -1;
constexpr int32_t kModePulse = 4;        // the pulse body's wall mode that slides the texture
constexpr int32_t kModeFastPulse = 6;    // ... and its mode at fifteen times the phase
constexpr int32_t kRectangleModeLight = 2;   // the tint body's mode with tint index 15
constexpr int32_t kRectangleModeFullStatic = 7;

using P = textured_polygon;
using R = textured_rectangle;

int32_t sine(int32_t i) { return trig_entry(sine_table.get(), i); }
int32_t cosine(int32_t i) { return trig_entry(cosine_table.get(), i); }

// L = |direction| of a wall's texture vector, taken as 16-bit.
int32_t wall_length(Routine& self, Ref<P> p) {
  const int32_t vx = p.get(P::vector_x), vy = p.get(P::vector_y);
  return s16(self.call(isqrt, uint32_t(wrap_add(wrap_mul(vx, vx), wrap_mul(vy, vy)))));
}

// A timed or sliding body: the offsets by the phase. Returns false for an address that is
// none of them.
bool offsets_of(uint32_t body, int32_t p, int32_t& dx, int32_t& dy) {
  using namespace transfer_body;
  switch (body) {
    case kFastSlideX: p = int32_t(uint32_t(p) << 1); [[fallthrough]];
    case kSlideX: dx = (p & 0xFF) << 2; return true;
    case kFastSlideY: p = int32_t(uint32_t(p) << 1); [[fallthrough]];
    case kSlideY: dy = (p & 0xFF) << 2; return true;
    case kFastReverseSlideX: p = int32_t(uint32_t(p) << 1); [[fallthrough]];
    case kReverseSlideX: dx = wrap_sub(0x400, int32_t(uint32_t(p) << 2)) & 0x3FF; return true;
    case kFastReverseSlideY: p = int32_t(uint32_t(p) << 1); [[fallthrough]];
    case kReverseSlideY: dy = 0x400 - ((p & 0xFF) << 2); return true;
    case kFastWander: p = int32_t(uint32_t(p) << 1); [[fallthrough]];
    case kWander: {
      const int32_t a = remw(p, 5120), b = remw(p, 3072);
      dx = wrap_add(wrap_add(cosine(wrap_mul(2, a) & 0x1FF) >> 1, cosine(wrap_mul(5, a) & 0x1FF) >> 1),
                    cosine(a & 0x1FF)) >> 2;
      dy = wrap_add(wrap_add(sine(wrap_mul(2, b) & 0x1FF) >> 1, sine(wrap_mul(3, b) & 0x1FF) >> 1),
                    sine(b & 0x1FF)) >> 2;
      return true;
    }
    default: return false;
  }
}

}  // namespace
}  // namespace game

using namespace game;

// r3 view, r4 textured_polygon, r5 transfer mode, r6 phase, r7 horizontal (low byte).
VH_ROUTINE(instantiate_polygon_transfer_mode) {
  using namespace transfer_body;
  const uint32_t view = ctx.r[3];
  const Ref<P> poly{ctx.r[4]};
  int32_t mode = int32_t(ctx.r[5]), p = int32_t(ctx.r[6]);
  const bool horizontal = u8(ctx.r[7]) != 0;

  const int32_t override_mode = load<int32_t>(view + kViewTransferOverride);
  if (override_mode != kNoTransferOverride) mode = override_mode;
  poly.set(P::mapper_mode, kMapperTextured);
  if (uint32_t(mode) > uint32_t(kPolygonTransferModeCount - 1)) return;

  int32_t dx = 0, dy = 0;
  uint32_t body = polygon_transfer_mode_table.entry(uint32_t(mode));
  for (bool timed_run = false;; timed_run = true) {
    switch (body) {
      case kTimed: {
        if (timed_run) break;  // a timed entry naming the timed body: no case of it
        p = load<int32_t>(view + kModesViewTick);
        const uint32_t timed = uint32_t(wrap_sub(mode, kFirstTimedTransferMode));
        if (timed < uint32_t(kTimedTransferModeCount)) {
          body = timed_transfer_mode_table.entry(timed);
          continue;
        }
        goto offsets;
      }
      case kPulse: {
        if (mode == kModeFastPulse) p = wrap_mul(15, p);
        const int32_t q = p & 63;
        const int32_t t = q < 32 ? q - 16 : 48 - q;
        if (horizontal) {
          poly.set(P::origin_z, int16_t(poly.get(P::origin_z) + t));
        } else if (mode == kModePulse) {
          const int32_t length = wall_length(self, poly);
          poly.set(P::origin_x, int16_t(poly.get(P::origin_x) + divw(wrap_mul(poly.get(P::vector_y), t), length)));
          poly.set(P::origin_y, int16_t(poly.get(P::origin_y) + divw(wrap_mul(poly.get(P::vector_x), t), length)));
        } else {
          poly.set(P::vector_x, int16_t(poly.get(P::vector_x) + t));
          poly.set(P::vector_y, int16_t(poly.get(P::vector_y) + t));
        }
        return;
      }
      case kHidden: poly.set(P::mapper_mode, int16_t(1)); return;
      case kStatic:
        poly.set(P::mapper_mode, kMapperStatic);
        poly.set(P::mapper_data, int16_t(0));
        return;
      case kLandscape: poly.set(P::mapper_mode, kMapperLandscape); return;
      case kPlain: return;
      default:
        if (offsets_of(body, p, dx, dy)) goto offsets;
        break;
    }
    // No case of the routine: an indirect branch of the game.
    self.dispatch(body);
    return;
  }

offsets:
  // The offsets: a floor's texture slides in x and y; a wall's along the wall by dx and
  // down by dy.
  if (horizontal) {
    poly.set(P::origin_x, int16_t(poly.get(P::origin_x) + dx));
    poly.set(P::origin_y, int16_t(poly.get(P::origin_y) + dy));
  } else {
    const int32_t length = wall_length(self, poly);
    const int32_t e = s16(uint32_t(dx));
    poly.set(P::origin_x, int16_t(poly.get(P::origin_x) + divw(wrap_mul(poly.get(P::vector_x), e), length)));
    poly.set(P::origin_y, int16_t(poly.get(P::origin_y) + divw(wrap_mul(poly.get(P::vector_y), e), length)));
    poly.set(P::origin_z, int16_t(poly.get(P::origin_z) - dy));
  }
}

// r3 view, r4 textured_rectangle, r5 transfer mode, r6 phase (16.16 of the period).
VH_ROUTINE(instantiate_rectangle_transfer_mode) {
  using namespace transfer_body;
  const uint32_t view = ctx.r[3];
  const Ref<R> rect{ctx.r[4]};
  const int32_t mode = int32_t(ctx.r[5]);
  int32_t p = int32_t(ctx.r[6]);
  if (uint32_t(mode) > uint32_t(kRectangleTransferModeCount - 1)) return;

  uint32_t body = rectangle_transfer_mode_table.entry(uint32_t(mode));
  if (body == kTint && load<int32_t>(view + kModesViewShadingMode) == 1) body = kTextured;
  switch (body) {
    case kTint:
      rect.set(R::mapper_mode, kMapperTinted);
      rect.set(R::shading_tables, self.call(get_global_shading_table));
      rect.set(R::mapper_data, int16_t(mode == kRectangleModeLight ? 15 : 24));
      return;
    case kTextured: rect.set(R::mapper_mode, kMapperTextured); return;
    case kStaticFixed:
      rect.set(R::mapper_mode, kMapperStatic);
      rect.set(R::mapper_data, int16_t(mode == kRectangleModeFullStatic ? 0 : 0x8000));
      return;
    case kStaticByPhase:
      rect.set(R::mapper_mode, kMapperStatic);
      rect.set(R::mapper_data, int16_t(p));
      return;
    case kStaticPulsing: {
      rect.set(R::mapper_mode, kMapperStatic);
      // The phase as a 512-unit angle. Masked to the table: phases of a whole period or
      // more would otherwise index past it (the callers' phases give the same index).
      const int32_t i = s16(uint32_t(int32_t(uint32_t(p) << 9) >> 16)) & 0x1FF;
      rect.set(R::mapper_data, int16_t(0x8000 + (int32_t(uint32_t(wrap_mul(3, sine(i))) << 13) >> 10)));
      return;
    }
    case kFoldOut: p = wrap_sub(0x10000, p); [[fallthrough]];
    case kFoldIn: {
      rect.set(R::mapper_mode, kMapperStatic);
      rect.set(R::mapper_data, int16_t(p >> 1));
      const int32_t half = ((rect.get(R::x1) - rect.get(R::x0)) >> 1) - 1;
      const int32_t e = s16(uint32_t(wrap_mul(half, p) >> 16));
      rect.set(R::x0, int16_t(rect.get(R::x0) + e));
      rect.set(R::x1, int16_t(rect.get(R::x1) - e));
      return;
    }
    case kNothing: return;
    default: self.dispatch(body); return;
  }
}
