// Render effects: short animations of the view's projection over a fixed number of ticks
// (a squeeze of the scales, a change of the field of view, a shake of the viewer), one at a
// time, advanced once per frame while one runs.
#include "game/render/view.h"

namespace game {
namespace {
// Duration in ticks of each effect; 0 for a number that is no effect.
int32_t effect_duration(int32_t effect) {
  switch (effect) {
    case 0:
    case 1: return 15;
    case 2:
    case 3:
    case 4: return 30;
    default: return 0;
  }
}
}  // namespace
}  // namespace game

// start_render_effect(view, effect): the effect starts at its next update with phase 0.
VH_ROUTINE(start_render_effect) {
  Ref<view_data> view{ctx.r[3]};
  view.set(view_data::effect, int32_t(ctx.r[4]));
  view.set(view_data::effect_phase, -1);
}

// update_render_effect(view): advances the running effect by the ticks elapsed and applies
// it; past its duration it ends without applying, leaving what was applied last.
VH_ROUTINE(update_render_effect) {
  Ref<view_data> view{ctx.r[3]};
  int32_t phase = view.get(view_data::effect_phase);
  phase = phase == -1 ? 0 : wrap_add(phase, view.get(view_data::ticks_elapsed));
  view.set(view_data::effect_phase, phase);
  int32_t effect = view.get(view_data::effect);
  int32_t duration = effect_duration(effect);
  if (duration == 0) return;
  if (phase > duration) {
    view.set(view_data::effect, kNoRenderEffect);
    return;
  }
  switch (effect) {
    case 0:
    case 1: {
      int32_t u = effect == 0 ? duration - phase : phase;
      int32_t s = view.get(view_data::real_world_to_screen_x);
      int32_t r = view.get(view_data::real_world_to_screen_y);
      view.set(view_data::world_to_screen_x, wrap_add(s, divw(wrap_mul(u, wrap_mul(s, 4)), duration)));
      view.set(view_data::world_to_screen_y, wrap_sub(r, divw(wrap_mul(r, u), duration + duration / 4)));
      break;
    }
    case 2:
    case 3: {
      int32_t t = effect == 2 ? phase : duration - phase;
      view.set(view_data::field_of_view, 80 + divw(wrap_mul(t, 50), duration));
      // The whole entry of initialize_view_data (its entry record and hook included),
      // which also clears the effect number: put it back.
      self.call(initialize_view_data, view.address);
      view.set(view_data::effect, effect);
      break;
    }
    case 4:
      self.call(shake_view_origin, view.address, int16_t(85 - divw(wrap_mul(phase, 42), duration)));
      break;
  }
}

// shake_view_origin(view, amplitude): moves the viewer by the same amount on each axis,
// unless the moved point leaves the viewer's polygon.
VH_ROUTINE(shake_view_origin) {
  Ref<view_data> view{ctx.r[3]};
  int32_t amplitude = s16(ctx.r[4]);
  Frame<8> frame(self);
  Ref<point3d> p{frame.local(0)};
  p.set(point3d::x, view.get(view_data::origin_x));
  p.set(point3d::y, view.get(view_data::origin_y));
  p.set(point3d::z, view.get(view_data::origin_z));
  // The table index is formed from the tick count but entry 0 is what is read.
  int32_t s = trig_entry(sine_table.get(), 0);
  int32_t delta = wrap_sub(amplitude >> 1, wrap_mul(s, amplitude) >> 10);
  p.set(point3d::x, int16_t(wrap_add(p.get(point3d::x), delta)));
  p.set(point3d::y, int16_t(wrap_add(p.get(point3d::y), delta)));
  p.set(point3d::z, int16_t(wrap_add(p.get(point3d::z), delta)));
  int32_t line = s16(self.call(find_line_crossed_leaving_polygon, int16_t(view.get(view_data::origin_polygon_index)),
                               view.address_of(view_data::origin_x), p.address));
  if (line == -1) {
    view.set(view_data::origin_x, p.get(point3d::x));
    view.set(view_data::origin_y, p.get(point3d::y));
    view.set(view_data::origin_z, p.get(point3d::z));
  }
}
