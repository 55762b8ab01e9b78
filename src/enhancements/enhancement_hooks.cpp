// The hooks, the revisit guards and the host's transition vectors (see enhancement_hooks.h).
#include "enhancements/enhancement_hooks.h"

#include "enhancements/mouse_look.h"
#include "enhancements/smooth_motion.h"
#include "game/hooks.h"
#include "game/routines.h"
#include "runtime/log.h"
#include "runtime/startup.h"
#include "runtime/translated.h"

namespace {
// Connects the enhancements to the game in both directions. Startup step 20 registers seven hooks
// on game routines, two of which are the guards below: a guard returns 1 to take the place of its
// routine and 0 to let the routine run. For calls the other way, game code addresses are wrapped
// in transition vectors in guest memory, built on the first request and shared through g_vectors.
constexpr uint32_t kRenderViewCode = 0x0103177C;
constexpr uint32_t kUpdateScreenCode = 0x01041A24;
constexpr uint32_t kFindNewObjectPolygonCode = 0x01014484;
constexpr uint32_t kLastRevisitedLevel = 27;

InterpVectors g_vectors;

// A PowerPC transition vector is two words: the code address, then the TOC value the called
// routine runs with.
uint32_t new_vector(uint32_t code) {
  const uint32_t v = system_alloc(8, 4);
  guest_write32(v, code);
  guest_write32(v + 4, kGameTocValue);
  return v;
}
}  // namespace

void enhancement_hooks_install() {
  using game::Hooked;
  game::set_routine_hook(Hooked::test_mouse, mouse_look_hook);
  game::set_routine_hook(Hooked::SaveLevel, save_level_guard);
  game::set_routine_hook(Hooked::PlaceRevisitedLevelObjects, revisit_record_guard);
  game::set_routine_hook(Hooked::idle_game_state, interp_idle_hook);
  game::set_routine_hook(Hooked::render_screen, interp_render_screen_hook);
  game::set_routine_hook(Hooked::update_view_data, interp_view_data_hook);
  game::set_routine_hook(Hooked::_prelandscape_horizontal_polygon_lines, interp_landscape_hook);
}
// After hires_init (its hooks come first).
VH_REGISTER_STARTUP_STEP(20, enhancement_hooks_install);

// The low half of r3 is compared unsigned, so -1 reads as 65535 and is skipped as well, while 27
// is still saved.
uint32_t save_level_guard(GuestContext& ctx) { return uint16_t(ctx.r[3]) > kLastRevisitedLevel ? 1 : 0; }

uint32_t revisit_record_guard(GuestContext& ctx) {
  const uint32_t record = ctx.r[3];
  if (record >= kRevisitRecordsFirst && record <= kRevisitRecordsLast) return 0;
  log_print(LOG_GFX, "level beyond the revisit records: placing its objects afresh\n");
  game::place_initial_objects(ctx);
  return 1;
}

const InterpVectors& interp_transition_vectors() {
  // render_view doubles as the "already built" mark, so all four fields must be filled together
  // here.
  if (g_vectors.render_view == 0) {
    g_vectors.render_view = new_vector(kRenderViewCode);
    g_vectors.update_screen = new_vector(kUpdateScreenCode);
    g_vectors.find_new_object_polygon = new_vector(kFindNewObjectPolygonCode);
    g_vectors.point_block = system_alloc(8, 4);
  }
  return g_vectors;
}

void interp_vectors_reset_for_tests() { g_vectors = InterpVectors{}; }
