/*
 * Holds the smooth motion, widescreen and tall view choices and answers the presenter's two
 * questions about captured frames. The tall view and smooth motion settings are read from the
 * configuration once and cached, while widescreen is looked up at each call. Setters write the
 * configuration too, and those for the tall view and widescreen also raise a changed flag. The
 * queries combine the captured flags, set from outside through the enh_ functions, with the game
 * state and screen mode read from guest memory.
 */
#include "enhancements/port_options.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "enhancements/hires.h"
#include "presentation/presenter_hooks.h"
#include "runtime/config.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/startup.h"
#include "toolbox/dialog_port_options.h"

namespace {
bool g_hires_read = false;
int32_t g_hires_lines = 0;
bool g_interp_read = false;
bool g_interp = true;
bool g_tall_frame_fresh = false;
bool g_side_panels_captured = false;
bool g_settings_changed = false;

// The whole text must be a number: "1080" gives 1080, "1080p" gives 0. Anything up to 480 means
// off, and larger values stop at 4096, including those strtoll itself has to cap.
int32_t parse_hires(const char* v) {
  if (!v || !*v) return 0;
  char* end = nullptr;
  long long n = std::strtoll(v, &end, 10);
  if (end == v || *end != '\0') return 0;
  if (n <= 480) return 0;
  if (n > 4096) return 4096;
  return int32_t(n);
}

bool game_is_playing() { return guest_read16(kGameStateWordAddress) == kGameStatePlaying; }
}  // namespace

int32_t hires_lines() {
  if (!g_hires_read) {
    g_hires_read = true;
    g_hires_lines = parse_hires(cfg_get("VH_HIRES"));
  }
  return g_hires_lines;
}

void hires_set_lines(int32_t lines) {
  if (lines <= 480) lines = 0;
  // The world's bitmap has row addresses for 4,096 lines at most.
  if (lines > 4096) lines = 4096;
  // Comparing through hires_lines loads the configured value first if nothing has read it yet. An
  // unchanged choice writes nothing and raises no flag.
  if (lines == hires_lines()) return;
  cfg_set("VH_HIRES", std::to_string(lines));
  g_hires_lines = lines;
  // The frame captured so far has the old height, so hires_query answers false until a new one is
  // marked fresh.
  g_tall_frame_fresh = false;
  g_settings_changed = true;
  log_print(LOG_GFX, "hires %d\n", lines);
}

void hires_init() {
  set_side_panel_callback(side_panel_query);
  set_hires_callback(hires_query);
  hires_install_hooks();
  if (hires_lines() > 0) log_print(LOG_GFX, "hires: 3D view %d lines tall in Full Screen\n", hires_lines());
}
// Once the display is up: the presenter's queries must be in place before the first frame.
VH_REGISTER_STARTUP_STEP(10, hires_init);

namespace {
// The port options in the game's dialogs reach these settings through the Toolbox's own
// interface.
[[maybe_unused]] const bool kPortSettingsGiven =
    (set_port_settings({interp_enabled, interp_set_enabled, widescreen_enabled, widescreen_set, hires_lines,
                        hires_set_lines}),
     true);
}  // namespace

bool interp_enabled() {
  if (!g_interp_read) {
    g_interp_read = true;
    const char* v = cfg_get("VH_INTERPOLATE");
    // On unless the value starts with 0; an unset value counts as on.
    g_interp = !(v && v[0] == '0');
  }
  return g_interp;
}

void interp_set_enabled(bool on) {
  // Marks the setting as read, so that the first interp_enabled call does not replace the new
  // choice with the configured one.
  g_interp_read = true;
  g_interp = on;
  cfg_set("VH_INTERPOLATE", on ? "1" : "0");
  log_print(LOG_GFX, "interp: smooth motion %s\n", on ? "on" : "off");
}

bool widescreen_enabled() {
  const char* v = cfg_get("VH_WIDESCREEN");
  if (!v) return true;
  return std::strcmp(v, "0") != 0 && std::strcmp(v, "off") != 0;
}

void widescreen_set(bool on) {
  if (on) {
    const char* v = cfg_get("VH_WIDESCREEN");
    // A value that already means on is kept as it stands; "auto" replaces a missing one or one
    // that means off.
    bool usable = v && std::strcmp(v, "0") != 0 && std::strcmp(v, "off") != 0;
    cfg_set("VH_WIDESCREEN", usable ? std::string(v) : std::string("auto"));
  } else {
    cfg_set("VH_WIDESCREEN", "0");
  }
  apply_widescreen();
  g_settings_changed = true;
  log_print(LOG_GFX, "widescreen %s\n", on ? "on" : "off");
}

bool hires_query() {
  if (!g_tall_frame_fresh || !game_is_playing() || hires_lines() <= 0) return false;
  return guest_read16(kScreenModeAddress) == 0 && guest_read16(kScreenModeAddress + 2) == 0 &&
         guest_read8(kScreenModeAddress + 4) != 0;
}

bool side_panel_query() {
  if (!g_side_panels_captured || !game_is_playing() || side_margin_width() <= 0) return false;
  // Read unsigned, so a negative size fails the test below. Sizes 0 and 1 both pass here, whereas
  // hires_query accepts 0 alone.
  uint16_t size = guest_read16(kScreenModeAddress);
  return size <= 1 && guest_read16(kScreenModeAddress + 2) == 0 && guest_read8(kScreenModeAddress + 4) != 0;
}

void enh_set_tall_frame_fresh(bool fresh) { g_tall_frame_fresh = fresh; }
void enh_set_side_panels_captured(bool captured) { g_side_panels_captured = captured; }
bool enh_tall_frame_fresh() { return g_tall_frame_fresh; }
bool enh_side_panels_captured() { return g_side_panels_captured; }
bool enh_settings_changed() { return g_settings_changed; }
void enh_clear_settings_changed() { g_settings_changed = false; }
