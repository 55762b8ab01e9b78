// Blended frames: the camera and the world's moving values for a moment between two
// ticks, the undo list that puts the world back, the trigonometric patch for a fractional
// yaw, and the two view hooks that show the fractional angles.
#include <cmath>
#include <cstdlib>

#include "enhancements/enhancement_hooks.h"
#include "enhancements/mouse_look.h"
#include "enhancements/smooth_motion.h"
#include "game/hooks.h"
#include "game/render/screen.h"
#include "runtime/translated.h"

namespace {

constexpr double kShownBehind = 1.5;  // ticks the world is shown behind the time base
// A fraction of a yaw or pitch unit below this counts as none, and the game's whole-unit results
// are left alone.
constexpr double kMinFraction = 0.0001;
constexpr uint32_t kObjectStride = 50;
constexpr int32_t kProjectileOwner = 3;
constexpr int32_t kMaxLandscapeLines = 4096;
constexpr uint32_t kNoPolygon = 0x8000;

// The game's own bodies, called through pointers so that tests can put others in their place.
InterpBody g_render_screen_body = game::render_screen_body;
InterpBody g_view_data_body = game::update_view_data_body;
InterpBody g_landscape_body = game::_prelandscape_horizontal_polygon_lines_body;

// A signed angle of 512 to the turn: 256 and above are negative.
double signed_angle(int16_t v) {
  const int32_t u = uint16_t(v);
  return u >= 256 ? double(u - 512) : double(u);
}

int32_t floor_int(double v) { return std::isnan(v) ? 0 : interp_nearest(std::floor(v)); }

// The % operator keeps the sign of its left side, hence the second step: -1 gives 511.
int32_t mod512(int32_t v) { return ((v % 512) + 512) % 512; }

// The defaults name sample 0 twice with f at 1, which is what bracket returns while the history
// holds fewer than two samples.
struct Bracket {
  int older = 0, newer = 0;
  double f = 1;
};

// The two kept samples around due time `due` and how far between them it lies.
Bracket bracket(int64_t due) {
  const SmoothMotion& sm = smooth_motion();
  Bracket b;
  if (sm.history_count < 2) return b;
  // The due time counted in ticks, less the delay. If it falls at tick 101.9, p is 100.4, and with
  // samples at 100 and 101 the result is that pair with f = 0.4.
  const double p = (double(due) / 1e9 - sm.time_base) / kTickSeconds - kShownBehind;
  // The search starts at the newest pair and walks back. A p outside the history ends at its first
  // or last pair, where f is clamped to 0 or 1, so nothing is extrapolated.
  int i = sm.history_count - 2;
  while (i > 0 && !(p >= double(sm.samples[i].tick))) --i;
  b.older = i;
  b.newer = i + 1;
  const uint32_t span = sm.samples[i + 1].tick - sm.samples[i].tick;
  // Two samples of the same tick: the newer one is shown.
  if (span == 0) return b;
  double f = (p - double(sm.samples[i].tick)) / double(span);
  if (std::isnan(f)) f = 0;
  b.f = f < 0 ? 0 : f > 1 ? 1 : f;
  return b;
}

// The difference is taken in 32 bits, since two int16_t values can lie 65,535 apart. From 100 to
// 107 at f = 0.5 the step 3.5 rounds to 4, giving 104.
int16_t blend16(int16_t older, int16_t newer, double f) {
  return int16_t(int32_t(older) + interp_nearest(double(int32_t(newer) - int32_t(older)) * f));
}

int32_t table_entry(uint32_t table, int32_t k) { return int32_t(guest_read32(table + 4 * uint32_t(k))); }

// s x sine[k] / cosine[k] in 32-bit integer arithmetic; 0 when the cosine is 0.
int32_t pitch_offset_for(int32_t s, int32_t k) {
  const uint32_t sine = guest_read32(kSineTableVariable), cosine = guest_read32(kCosineTableVariable);
  if (sine == 0 || cosine == 0) return 0;
  const int32_t c = table_entry(cosine, k);
  if (c == 0) return 0;
  // Multiplied unsigned so that an overflow wraps; in signed arithmetic it would be undefined.
  const int32_t product = int32_t(uint32_t(s) * uint32_t(table_entry(sine, k)));
  // This one quotient does not fit int32_t, and the division would be undefined.
  if (c == -1 && product == INT32_MIN) return INT32_MIN;
  return product / c;
}

}  // namespace

// Rounds halves away from zero (2.5 to 3, -2.5 to -3) and saturates at the int32_t limits, so the
// cast is defined for huge values as well.
int32_t interp_nearest(double v) {
  if (std::isnan(v)) return 0;
  const double r = v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5);
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return int32_t(r);
}

// Starts from the newer sample and replaces what can be blended. Position and phase come from the
// bracketing pair; the angles come from the latest sample plus pending mouse motion, or from the
// pair when no look is pending. May call the game to find the polygon under the blended point.
CameraSample interp_camera_blend(GuestContext& ctx, int64_t due) {
  const SmoothMotion& sm = smooth_motion();
  const Bracket b = bracket(due);
  const CameraSample& older = sm.samples[b.older];
  const CameraSample& newer = sm.samples[b.newer];
  const double f = b.f;
  CameraSample out = newer;

  out.x = blend16(older.x, newer.x, f);
  out.y = blend16(older.y, newer.y, f);
  out.z = blend16(older.z, newer.z, f);

  if (older.phase <= 0x10000 && newer.phase <= 0x10000) {
    // The phase is a circle of 0x10000 and is blended the short way round. From 0xF000 to 0x1000,
    // d becomes 0x2000, and f = 0.5 gives 0. A step of more than a quarter circle is not blended
    // and the newer phase stands.
    int64_t d = int64_t(newer.phase) - int64_t(older.phase);
    if (d < -0x8000) d += 0x10000;
    if (d > 0x8000) d -= 0x10000;
    if (d >= -0x4000 && d <= 0x4000) out.phase = uint32_t(int64_t(older.phase) + interp_nearest(double(d) * f)) & 0xFFFF;
  }

  double yaw = 0, pitch = 0;
  double look_yaw = 0, look_pitch = 0;
  if (mouse_look_pending(look_yaw, look_pitch) && uint16_t(sm.latest.yaw) <= 511) {
    // Pending mouse motion is added to the latest sample, not the delayed pair, so the view
    // answers the hand without the 1.5 ticks of delay.
    yaw = double(sm.latest.yaw) + look_yaw;
    pitch = signed_angle(sm.latest.pitch) + look_pitch;
    if (pitch < -64) pitch = -64;
    if (pitch > 64) pitch = 64;
  } else {
    if (uint16_t(older.yaw) > 511 || uint16_t(newer.yaw) > 511) {
      yaw = double(newer.yaw);
    } else {
      // Turns the short way: from 510 to 4, d is -506 and becomes 6. At f = 0.5 the yaw is 513,
      // which the fmod below brings to 1.
      int32_t d = int32_t(newer.yaw) - int32_t(older.yaw);
      if (d > 256) d -= 512;
      if (d < -256) d += 512;
      yaw = double(older.yaw) + double(d) * f;
    }
    const double po = signed_angle(older.pitch), pn = signed_angle(newer.pitch);
    pitch = po + (pn - po) * f;
  }
  out.pitch_exact = pitch;
  out.pitch = int16_t(floor_int(pitch) & 0x1FF);
  double yaw_exact = std::fmod(std::fmod(yaw, 512.0) + 512.0, 512.0);
  if (std::isnan(yaw_exact)) yaw_exact = 0;
  out.yaw_exact = yaw_exact;
  out.yaw = int16_t(floor_int(yaw_exact) & 0x1FF);

  // The polygon must be the one containing the blended point. Where the point coincides with a
  // sample, that sample's polygon is known and the search is spared.
  if (out.x == older.x && out.y == older.y) {
    out.polygon = older.polygon;
  } else if (out.x == newer.x && out.y == newer.y) {
    out.polygon = newer.polygon;
  } else {
    const InterpVectors& v = interp_transition_vectors();
    // The search receives guest addresses, so both points are laid out in guest memory: the newer
    // sample's first, then the blended one, with the newer polygon to start from.
    guest_write16(v.point_block + 0, uint16_t(newer.x));
    guest_write16(v.point_block + 2, uint16_t(newer.y));
    guest_write16(v.point_block + 4, uint16_t(out.x));
    guest_write16(v.point_block + 6, uint16_t(out.y));
    const uint32_t args[3] = {v.point_block, v.point_block + 4, uint32_t(int32_t(newer.polygon))};
    const uint32_t found = call_guest(ctx, v.find_new_object_polygon, args, 3);
    if ((found & kNoPolygon) != 0) {
      // The blended point lies off the map: the newer sample is shown as it was.
      out.x = newer.x;
      out.y = newer.y;
      out.z = newer.z;
      out.polygon = newer.polygon;
    } else {
      out.polygon = int16_t(found);
    }
  }
  return out;
}

// Writes blended values into the live records through the undo list. The lists hold offsets.size()
// values per record: with offsets 48 and 50 and stride 132, j = 5 is record 2, field 50, at base +
// 314. Lists of unequal length, as when a record count has changed, are left unblended.
void blend_values(const std::vector<int16_t>& older, const std::vector<int16_t>& newer,
                  const std::vector<int16_t>& latest, uint32_t base_variable, uint32_t stride,
                  const std::vector<uint32_t>& offsets, double f) {
  if (older.size() != newer.size() || newer.size() != latest.size() || offsets.empty() || older.empty()) return;
  const uint32_t base = guest_read32(base_variable);
  if (base == 0) return;
  const size_t n = offsets.size();
  for (size_t j = 0; j < older.size(); ++j) {
    if (older[j] == newer[j] && newer[j] == latest[j]) continue;
    const int16_t v = blend16(older[j], newer[j], f);
    // The latest snapshot stands for what the record holds now, so a blend equal to it needs no
    // write and no undo entry.
    if (v != latest[j]) interp_undo_write(base + stride * uint32_t(j / n) + offsets[j % n], v);
  }
}

// Moves the world's values to the same moment that interp_camera_blend picks for this due time.
// The caller must run interp_undo_restore after drawing, before the game uses the values again:
// the next call clears the list without restoring.
void interp_world_blend(int64_t due) {
  SmoothMotion& sm = smooth_motion();
  sm.undo.clear();
  if (sm.history_count < 2) return;
  const Bracket b = bracket(due);
  const WorldSnapshot& o = sm.snapshots[b.older];
  const WorldSnapshot& n = sm.snapshots[b.newer];
  const WorldSnapshot& l = sm.snapshots[sm.history_count - 1];
  static const std::vector<uint32_t> kPolygonOffsets{48, 50}, kLineOffsets{8, 10}, kSideOffsets{6};
  blend_values(o.polygons, n.polygons, l.polygons, kMapPolygonsVariable, 132, kPolygonOffsets, b.f);
  blend_values(o.lines, n.lines, l.lines, kMapLinesVariable, 32, kLineOffsets, b.f);
  blend_values(o.sides, n.sides, l.sides, kMapSidesVariable, 70, kSideOffsets, b.f);

  const uint32_t base = guest_read32(kMapObjectsVariable);
  if (o.objects.size() != n.objects.size() || n.objects.size() != l.objects.size() || base == 0) return;
  for (size_t k = 0; k * 4 + 3 < o.objects.size(); ++k) {
    const int16_t* vo = &o.objects[k * 4];
    const int16_t* vn = &n.objects[k * 4];
    const int16_t* vl = &l.objects[k * 4];
    // The fourth value is a flags word whose sign bit marks a slot in use. The slot must be in use
    // with the same low three bits in the three snapshots; otherwise it may hold a different
    // object by now.
    if (vo[3] >= 0 || vn[3] >= 0 || vl[3] >= 0) continue;
    const int32_t owner = vo[3] & 7;
    if ((vn[3] & 7) != owner || (vl[3] & 7) != owner) continue;
    if (vo[0] == vn[0] && vn[0] == vl[0] && vo[1] == vn[1] && vn[1] == vl[1] && vo[2] == vn[2] && vn[2] == vl[2])
      continue;
    // Longest step still blended, in x plus y and in z separately. A larger one is taken for a
    // jump or a reused slot, and the object is drawn where it is now. From newer to latest three
    // times as much is allowed, since more ticks can lie between them.
    const int32_t a = owner == kProjectileOwner ? 1024 : 512;
    const int32_t far = owner == kProjectileOwner ? 3072 : 1536;
    if (std::abs(vo[0] - vn[0]) + std::abs(vo[1] - vn[1]) > a || std::abs(vo[2] - vn[2]) > a) continue;
    if (std::abs(vn[0] - vl[0]) + std::abs(vn[1] - vl[1]) > far || std::abs(vn[2] - vl[2]) > far) continue;
    for (uint32_t c = 0; c < 3; ++c) {
      const int16_t v = blend16(vo[c], vn[c], b.f);
      if (v != vl[c]) interp_undo_write(base + kObjectStride * uint32_t(k) + 2 * c, v);
    }
  }
}

void interp_undo_write(uint32_t address, int16_t value) {
  // The old value has to be recorded before the write below replaces it.
  smooth_motion().undo.push_back({address, int16_t(guest_read16(address))});
  guest_write16(address, uint16_t(value));
}

void interp_undo_restore() {
  SmoothMotion& sm = smooth_motion();
  sm.undo_total += sm.undo.size();
  // Newest first, so an address written twice ends with the value it had before the first write.
  for (size_t i = sm.undo.size(); i-- > 0;) guest_write16(sm.undo[i].address, uint16_t(sm.undo[i].old));
  sm.undo.clear();
}

namespace {
void trig_patch_restore() {
  // An entry address of 0 means no patch is in place. Clearing the record afterwards makes a
  // repeated call do nothing.
  SmoothMotion::TrigPatch& p = smooth_motion().trig_patch;
  if (p.cosine_entry != 0) guest_write32(p.cosine_entry, p.cosine_saved);
  if (p.sine_entry != 0) guest_write32(p.sine_entry, p.sine_saved);
  p = SmoothMotion::TrigPatch{};
}
}  // namespace

void interp_trig_patch_apply(int32_t yaw, double fraction) {
  // An earlier patch is undone first; otherwise its values would be saved as the originals.
  trig_patch_restore();
  const uint32_t sine = guest_read32(kSineTableVariable), cosine = guest_read32(kCosineTableVariable);
  if (!(fraction >= kMinFraction) || yaw > 511 || yaw < 0 || sine == 0 || cosine == 0) return;
  SmoothMotion::TrigPatch& p = smooth_motion().trig_patch;
  // Entry 511 blends toward entry 0, a full turn on.
  const int32_t next = (yaw + 1) % 512;
  p.cosine_entry = cosine + 4 * uint32_t(yaw);
  p.sine_entry = sine + 4 * uint32_t(yaw);
  p.cosine_saved = guest_read32(p.cosine_entry);
  p.sine_saved = guest_read32(p.sine_entry);
  for (uint32_t table : {cosine, sine}) {
    const double e0 = table_entry(table, yaw), e1 = table_entry(table, next);
    guest_write32(table + 4 * uint32_t(yaw), uint32_t(interp_nearest(e0 + (e1 - e0) * fraction)));
  }
}

// Publishes the fractional angles for the view and landscape hooks and patches the tables. Pair it
// with interp_leave_blending, which removes the patch and turns the hooks' adjustments off.
void interp_enter_blending(const CameraSample& camera) {
  SmoothMotion& sm = smooth_motion();
  sm.pitch_exact = camera.pitch_exact;
  sm.blending = true;
  sm.yaw_fraction = camera.yaw_exact - std::floor(camera.yaw_exact);
  interp_trig_patch_apply(camera.yaw, sm.yaw_fraction);
}

void interp_leave_blending() {
  trig_patch_restore();
  smooth_motion().blending = false;
}

uint32_t interp_view_data_hook(GuestContext& ctx) {
  const uint32_t v = ctx.r[3];
  // The game's body runs first, because the adjustments below correct the fields it leaves in the
  // view.
  g_view_data_body(ctx);
  SmoothMotion& sm = smooth_motion();
  sm.view_pitch_offset = int32_t(guest_read32(v + 100));
  if (!sm.blending || v != guest_read32(game::kWorldViewVariable)) return 1;

  const uint32_t sine = guest_read32(kSineTableVariable), cosine = guest_read32(kCosineTableVariable);
  if (sm.yaw_fraction >= kMinFraction && sine != 0 && cosine != 0) {
    // The right cone edge one unit further, so that the fractional turn draws no gap.
    const int32_t b = mod512(int32_t(int16_t(guest_read16(v + 42))) + int32_t(int16_t(guest_read16(v + 48))) + 1);
    guest_write16(v + 12, uint16_t(table_entry(cosine, b)));
    guest_write16(v + 14, uint16_t(table_entry(sine, b)));
  }
  const double c_exact = std::floor(sm.pitch_exact);
  const double g = sm.pitch_exact - c_exact;
  const int32_t c = floor_int(sm.pitch_exact);
  // The view must carry the whole pitch of the blended camera; with another one the fraction does
  // not belong to it.
  if (!(g >= kMinFraction) || int32_t(int16_t(guest_read16(v + 44))) != mod512(c)) return 1;
  const int32_t s = int32_t(guest_read32(v + 96));
  const int32_t o0 = pitch_offset_for(s, mod512(c)), o1 = pitch_offset_for(s, mod512(c + 1));
  // The formula has to reproduce the offset found in the view before a blend between it and the
  // next pitch can replace it.
  if (int32_t(guest_read32(v + 100)) != o0) return 1;
  const int32_t l = interp_nearest(double(o0) + (double(o1) - double(o0)) * g);
  sm.view_pitch_offset = l;
  guest_write32(v + 100, uint32_t(l));
  const int32_t m = int32_t(guest_read32(v + 88));
  // These two fields follow from the offset and are rewritten to agree with it. With m = 240 and l
  // = 104 they become -344 and -136.
  guest_write16(v + 18, uint16_t(-(m + l)));
  guest_write16(v + 22, uint16_t(l - m));
  return 1;
}

uint32_t interp_landscape_hook(GuestContext& ctx) {
  // Arguments are fetched before the body runs, as it may reuse the registers.
  const uint32_t view = ctx.r[4], lines = ctx.r[5];
  const int32_t count = int32_t(ctx.r[8]);
  g_landscape_body(ctx);
  const SmoothMotion& sm = smooth_motion();
  if (!sm.blending || !(sm.yaw_fraction >= kMinFraction) || view != guest_read32(game::kWorldViewVariable)) return 1;
  // One yaw unit is 0x800000 in the line's first word: 512 units make 2^32.
  const uint32_t shift = uint32_t(interp_nearest(sm.yaw_fraction * 0x800000));
  const int32_t n = count < kMaxLandscapeLines ? count : kMaxLandscapeLines;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t word = lines + 20 * uint32_t(i);
    // The unsigned sum wraps at 2^32, which is one full turn, so a line near the end of the circle
    // comes out right.
    guest_write32(word, guest_read32(word) + shift);
  }
  return 1;
}

void interp_run_render_screen_body(GuestContext& ctx) { g_render_screen_body(ctx); }

void interp_set_bodies_for_tests(InterpBody render_screen, InterpBody update_view_data, InterpBody landscape) {
  // A null pointer puts the game's own body back.
  g_render_screen_body = render_screen ? render_screen : game::render_screen_body;
  g_view_data_body = update_view_data ? update_view_data : game::update_view_data_body;
  g_landscape_body = landscape ? landscape : game::_prelandscape_horizontal_polygon_lines_body;
}
