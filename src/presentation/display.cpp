// The SDL2 window, renderer and presenter.
#include "presentation/display.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_path.h"
#include "platform/platform.h"
#include "presentation/audio_device.h"
#include "presentation/display_convert.h"
#include "presentation/presenter_hooks.h"
#include "runtime/config.h"
#include "runtime/entered_routines.h"
#include "runtime/fatal.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/services.h"
#include "toolbox/quickdraw.h"

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

constexpr uint32_t kMouseButtonStateGlobal = 0x0172;  // MBState
constexpr uint8_t kButtonReleased = 0x80;
constexpr int32_t kSoftwareBandBytes = 64 * 1024;

struct Presenter {
  int32_t width = kMinFrameWidth;  // W
  int32_t margin = 0;              // (W - 640) / 2
  double mouse_scale = 1.0;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* screen_texture = nullptr;
  int32_t screen_texture_w = 0, screen_texture_h = 0;
  SDL_Texture* hires_texture = nullptr;
  int32_t hires_texture_w = 0, hires_texture_h = 0;
  // The renderer draws on the processor: frames are then scaled as they are converted and
  // copied to the window 1:1, since its own scaling is far slower.
  bool software = false;
  // ARGB8888, or on the processor the window's XRGB8888 when it has that: the same words
  // with the top byte unused, and a copy in the window's own format is a plain copy.
  uint32_t texture_format = SDL_PIXELFORMAT_ARGB8888;
  // Room for the widest frame; used as W by 480 with row stride W. Filled only for a
  // screenshot: the textures are converted into directly.
  std::vector<uint32_t> host_frame = std::vector<uint32_t>(size_t(kMaxFrameWidth) * kFrameHeight, 0);
  std::vector<uint32_t> row_room;  // one source row while a frame is scaled
  std::vector<uint32_t> side_panel = std::vector<uint32_t>(size_t(kFrameHeight) * kSidePanelWords, 0);
  std::vector<uint8_t> hires_pixels;
  std::vector<uint32_t> hires_argb;
  int32_t hires_w = 0, hires_h = 0, hires_depth = 0;
  uint8_t cursor_image[68] = {};
  bool cursor_image_valid = false;
  int32_t cursor_level = 0;
  bool remembered_fullscreen = false;
  uint64_t last_present_ms = 0, last_forced_present_ms = 0;
  SteadyTime present_before{}, present_after{};
  int32_t shot_counter = 0;
  uint64_t last_shot_ms = 0;
};

Presenter& presenter() {
  static Presenter p;
  return p;
}

DisplayClock g_clock = nullptr;
uint64_t now_ms() { return g_clock ? g_clock() : SDL_GetTicks64(); }

// The screenshot times set by display_set_shot_times, and the first not yet taken.
std::vector<uint64_t> g_shot_times;
size_t g_next_shot_time = 0;

// The three environment values read once, at the first present.
struct PresenterEnv {
  bool shots = false;
  std::string shot_dir;
  uint64_t shot_ms = 2000;
  bool timed = false;
  double run_seconds = 0;
};

std::mutex g_env_mutex;
bool g_env_read = false;

const PresenterEnv& presenter_env() {
  static PresenterEnv env;
  std::lock_guard<std::mutex> lock(g_env_mutex);
  if (g_env_read) return env;
  g_env_read = true;
  env = PresenterEnv{};
  if (std::getenv("VH_SHOT_DIR")) {
    env.shots = true;
    env.shot_dir = platform::env_utf8("VH_SHOT_DIR");  // SDL takes file names in UTF-8
  }
  if (const char* ms = std::getenv("VH_SHOT_MS")) {
    char* end = nullptr;
    long long v = std::strtoll(ms, &end, 10);
    if (end != ms && *end == '\0' && v >= 0) {
      env.shot_ms = uint64_t(v);
    } else {
      std::fprintf(stderr, "VH_SHOT_MS: \"%s\" is not a number of milliseconds; using 2000\n", ms);
    }
  }
  if (const char* secs = std::getenv("VH_RUN_SECONDS")) {
    env.timed = true;
    char* end = nullptr;
    double v = std::strtod(secs, &end);
    if (end == secs || !std::isfinite(v)) {
      std::fprintf(stderr, "VH_RUN_SECONDS: \"%s\" is not a number of seconds; the run ends at once\n", secs);
      v = 0;
    }
    env.run_seconds = v;
  }
  return env;
}

bool begins_with_0(const char* value) { return value && value[0] == '0'; }

bool window_is_fullscreen() {
  Presenter& p = presenter();
  return p.window && (SDL_GetWindowFlags(p.window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP));
}

// `texture` at w x h: made anew when missing or of another size. The frames are opaque, so
// the texture is copied without blending.
SDL_Texture* sized_texture(SDL_Texture*& texture, int32_t& texture_w, int32_t& texture_h, int32_t w, int32_t h) {
  if (texture && texture_w == w && texture_h == h) return texture;
  if (texture) SDL_DestroyTexture(texture);
  texture = SDL_CreateTexture(presenter().renderer, presenter().texture_format, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  texture_w = texture ? w : 0;
  texture_h = texture ? h : 0;
  return texture;
}

void write_screenshot(const uint32_t* pixels, int32_t w, int32_t h, const ScreenInfo& info) {
  Presenter& p = presenter();
  const PresenterEnv& env = presenter_env();
  std::vector<char> path(env.shot_dir.size() + 32);
  std::snprintf(path.data(), path.size(), "%s/shot_%03d.bmp", env.shot_dir.c_str(), p.shot_counter);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), w, h, 32, w * 4,
                                                            SDL_PIXELFORMAT_ARGB8888);
  if (surface) {
    SDL_SaveBMP(surface, path.data());  // a shot that cannot be written is skipped
    SDL_FreeSurface(surface);
  }
  int32_t number = p.shot_counter++;
  if (info.depth == 8) {
    std::vector<QdRgb> palette = qd_get_screen_palette();
    ShotFigures f = shot_figures(info, palette);
    std::fprintf(stderr,
                 "[shot %d] most common index %d (%u px) rgb %04X %04X %04X; %u non-black palette entries\n",
                 number, f.common_index, f.common_count, f.common_rgb.red, f.common_rgb.green, f.common_rgb.blue,
                 f.non_black);
    std::fflush(stderr);
  }
}

void hires_to_argb() {
  Presenter& p = presenter();
  std::vector<QdRgb> palette;
  DirectRamps r16, r32;
  if (p.hires_depth == 8) palette = qd_get_screen_palette();
  else if (p.hires_depth == 16) r16 = qd_get_direct_ramps(16);
  else r32 = qd_get_direct_ramps(32);
  hires_pixels_to_argb(p.hires_pixels.data(), p.hires_pixels.size(), p.hires_w, p.hires_h, p.hires_depth, palette,
                       r16, r32, p.hires_argb.data());
}

// What one present shows: the host frame (the screen under its layers) or the hires frame.
struct FrameSource {
  const ScreenRows* screen = nullptr;
  const FrameLayers* layers = nullptr;
  const HiresRows* hires = nullptr;  // set for the hires frame
};

const uint32_t* host_frame_row(const void* context, int32_t y, uint32_t* room) {
  const FrameSource& f = *static_cast<const FrameSource*>(context);
  compose_frame_row(*f.screen, *f.layers, y, room);
  return room;
}

const uint32_t* hires_frame_row(const void* context, int32_t y, uint32_t* room) {
  const Presenter& p = presenter();
  // Pixels past the buffer's end (a depth the buffer was not sized for) show black.
  const size_t bytes_per_pixel = p.hires_depth == 8 ? 1 : p.hires_depth == 16 ? 2 : 4;
  if (size_t(y + 1) * size_t(p.hires_w) * bytes_per_pixel > p.hires_pixels.size())
    std::fill(room, room + p.hires_w, kOpaqueBlack);
  static_cast<const FrameSource*>(context)->hires->convert(y, room);
  return room;
}

// The host frame as W by 480 words in host_frame, for a screenshot.
void compose_host_frame(const FrameSource& f) {
  Presenter& p = presenter();
  for (int32_t y = 0; y < kFrameHeight; ++y)
    compose_frame_row(*f.screen, *f.layers, y, p.host_frame.data() + size_t(y) * size_t(p.width));
}

// Clears the parts of the output that `shown` leaves uncovered.
void clear_bars(int32_t out_w, int32_t out_h, const ShownRect& shown) {
  const SDL_Rect bars[4] = {{0, 0, out_w, shown.y},
                            {0, shown.y + shown.h, out_w, out_h - shown.y - shown.h},
                            {0, shown.y, shown.x, shown.h},
                            {shown.x + shown.w, shown.y, out_w - shown.x - shown.w, shown.h}};
  for (const SDL_Rect& bar : bars)
    if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(presenter().renderer, &bar);
}

void render(const FrameSource& frame) {
  Presenter& p = presenter();
  if (!p.renderer) return;
  const bool hires = frame.hires != nullptr;
  const int32_t src_w = hires ? p.hires_w : p.width, src_h = hires ? p.hires_h : kFrameHeight;
  // A GPU scales the frame's own size onto the logical area; on the processor the frame is
  // scaled while it is converted, to the size it is shown at, and copied 1:1.
  int out_w = 0, out_h = 0;
  const bool software =
      p.software && SDL_GetRendererOutputSize(p.renderer, &out_w, &out_h) == 0 && out_w > 0 && out_h > 0;
  const ShownRect shown = software ? letterbox(out_w, out_h, p.width, kFrameHeight) : ShownRect{0, 0, src_w, src_h};
  // On the processor the texture is one band of the shown frame, filled and copied to the
  // window band after band: small enough to stay in the processor's cache throughout.
  const int32_t band = software ? std::min(shown.h, std::max(1, kSoftwareBandBytes / (shown.w * 4))) : shown.h;
  SDL_Texture* texture =
      hires ? sized_texture(p.hires_texture, p.hires_texture_w, p.hires_texture_h, shown.w, band)
            : sized_texture(p.screen_texture, p.screen_texture_w, p.screen_texture_h, shown.w, band);
  if (p.row_room.size() < size_t(src_w)) p.row_room.resize(size_t(src_w));
  const RowSource source = hires ? hires_frame_row : host_frame_row;
  void* pixels = nullptr;
  int pitch = 0;
  if (software) {
    // The logical size stays set between presents: the mouse's coordinates go through it.
    SDL_RenderSetLogicalSize(p.renderer, 0, 0);
    clear_bars(out_w, out_h, shown);
    for (int32_t top = 0; texture && top < shown.h; top += band) {
      const SDL_Rect part{0, 0, shown.w, std::min(band, shown.h - top)};
      if (SDL_LockTexture(texture, &part, &pixels, &pitch) != 0) break;
      scale_frame(src_w, src_h, source, &frame, p.row_room.data(), static_cast<uint32_t*>(pixels), pitch / 4, shown.w,
                  shown.h, top, part.h);
      SDL_UnlockTexture(texture);
      const SDL_Rect dst{shown.x, shown.y + top, part.w, part.h};
      SDL_RenderCopy(p.renderer, texture, &part, &dst);
      SDL_RenderFlush(p.renderer);  // copied now, before the next band overwrites the texture
    }
    SDL_RenderSetLogicalSize(p.renderer, p.width, kFrameHeight);
  } else {
    if (texture && SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
      scale_frame(src_w, src_h, source, &frame, p.row_room.data(), static_cast<uint32_t*>(pixels), pitch / 4, shown.w,
                  shown.h);
      SDL_UnlockTexture(texture);
    }
    SDL_RenderClear(p.renderer);
    if (texture) SDL_RenderCopy(p.renderer, texture, nullptr, nullptr);
  }
  p.present_before = std::chrono::steady_clock::now();
  SDL_RenderPresent(p.renderer);
  p.present_after = std::chrono::steady_clock::now();
}

}  // namespace

int32_t screen_width() { return presenter().width; }
int32_t side_margin_width() { return presenter().margin; }
double mouse_scale() { return presenter().mouse_scale; }
void display_set_clock(DisplayClock clock) { g_clock = clock; }
void display_set_shot_times(std::vector<uint64_t> times_ms) {
  std::sort(times_ms.begin(), times_ms.end());
  g_shot_times = std::move(times_ms);
  g_next_shot_time = 0;
}

void display_reset_for_tests() {
  Presenter& p = presenter();
  p.last_present_ms = p.last_forced_present_ms = p.last_shot_ms = 0;
  p.shot_counter = 0;
  g_next_shot_time = 0;
  p.hires_pixels.clear();
  p.hires_argb.clear();
  p.hires_w = p.hires_h = p.hires_depth = 0;
  p.cursor_image_valid = false;
  p.cursor_level = 0;
  p.remembered_fullscreen = false;
  std::lock_guard<std::mutex> lock(g_env_mutex);
  g_env_read = false;
}

void widescreen_setup() {
  Presenter& p = presenter();
  const char* value = cfg_get("VH_WIDESCREEN");
  SDL_DisplayMode mode{};
  bool desktop_ok = SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0;
  FrameShape shape = frame_shape(value ? value : "auto", desktop_ok, mode.w, mode.h);
  p.width = shape.width;
  p.margin = (shape.width - kMinFrameWidth) / 2;
  log_print(LOG_GFX, "screen: %dx480 (aspect %.3f)\n", p.width, shape.aspect);
}

void init_display() {
  Presenter& p = presenter();
  SDL_SetMainReady();
  SDL_SetHint("SDL_MOUSE_RELATIVE_SCALING", "0");
  if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    fatal_error("SDL_Init: %s", SDL_GetError());

  SDL_DisplayMode desktop{};
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.h > kFrameHeight)
    p.mouse_scale = double(desktop.h) / double(kFrameHeight);

  int scale = 2;
  if (const char* s = cfg_get("VH_SCALE")) {
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (end != s && *end == '\0' && v > 0 && v <= 1000) scale = int(v);
  }
  widescreen_setup();

  p.window = SDL_CreateWindow("Vexhold", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, p.width * scale,
                              kFrameHeight * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!p.window) fatal_error("SDL_CreateWindow: %s", SDL_GetError());

  if (!begins_with_0(cfg_get("VH_MOUSE_GRAB"))) SDL_SetWindowGrab(p.window, SDL_TRUE);
  if (const char* fs = cfg_get("VH_FULLSCREEN"); fs && fs[0] == '1') set_fullscreen(true);

  uint32_t flags = SDL_RENDERER_ACCELERATED | (vsync_enabled() ? SDL_RENDERER_PRESENTVSYNC : 0);
  p.renderer = SDL_CreateRenderer(p.window, -1, flags);
  if (!p.renderer) p.renderer = SDL_CreateRenderer(p.window, -1, flags & ~uint32_t(SDL_RENDERER_ACCELERATED));
  if (!p.renderer) p.renderer = SDL_CreateRenderer(p.window, -1, 0);

  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (p.renderer) {
    SDL_RendererInfo info{};
    p.software = SDL_GetRendererInfo(p.renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    if (p.software && SDL_GetWindowPixelFormat(p.window) == SDL_PIXELFORMAT_RGB888)
      p.texture_format = SDL_PIXELFORMAT_RGB888;
    SDL_RenderSetLogicalSize(p.renderer, p.width, kFrameHeight);
    sized_texture(p.screen_texture, p.screen_texture_w, p.screen_texture_h, p.width, kFrameHeight);
  }

  SDL_ShowCursor(SDL_DISABLE);
  open_audio_device();
  guest_write8(kMouseButtonStateGlobal, kButtonReleased);
}

void apply_widescreen() {
  Presenter& p = presenter();
  int32_t old_width = p.width;
  widescreen_setup();
  if (!p.renderer || p.width == old_width) return;
  SDL_RenderSetLogicalSize(p.renderer, p.width, kFrameHeight);
  if (!p.software) sized_texture(p.screen_texture, p.screen_texture_w, p.screen_texture_h, p.width, kFrameHeight);
  std::fill(p.host_frame.begin(), p.host_frame.end(), kOpaqueBlack);
  if (!window_is_fullscreen() && !std::getenv("VH_NO_FULLSCREEN")) {
    int w = 0, h = 0;
    SDL_GetWindowSize(p.window, &w, &h);
    SDL_SetWindowSize(p.window, int(double(p.width) * h / kFrameHeight + 0.5), h);
  }
  present_frame(true);
}

void present_frame(bool force) {
  Presenter& p = presenter();
  uint64_t now = now_ms();
  if (force) {
    p.last_forced_present_ms = now;
  } else if (now - p.last_present_ms < 15 || now - p.last_forced_present_ms < 100) {
    return;
  }
  p.last_present_ms = now;

  ScreenInfo info = qd_screen_info();
  std::vector<QdRgb> palette;
  DirectRamps r16, r32;
  if (info.depth == 8) palette = qd_get_screen_palette();
  else if (info.depth == 16) r16 = qd_get_direct_ramps(16);
  else if (info.depth == 32) r32 = qd_get_direct_ramps(32);
  const ScreenRows screen(info, palette, r16, r32);

  // The frame is converted where it is shown (the texture), and into host_frame only for a
  // screenshot; what lies over the screen is settled here, once per present.
  FrameLayers layers;
  layers.width = p.width;
  layers.margin = p.margin;
  if (p.margin) {
    PresenterQuery panels = side_panel_callback();
    bool use_panels = panels && panels();
    layers.side_panel = use_panels ? p.side_panel.data() : nullptr;
    layers.background = qd_screen_black_argb();
  }
  if (p.cursor_image_valid && p.cursor_level >= 0) {
    int16_t v = 0, h = 0;
    mouse_position(v, h);
    layers.cursor = p.cursor_image;
    layers.mouse_h = h;
    layers.mouse_v = v;
  }

  const PresenterEnv& env = presenter_env();

  PresenterQuery hires_query = hires_callback();
  bool hires = hires_query && p.hires_w > 0 && hires_query();
  std::vector<QdRgb> hires_palette;
  DirectRamps hires_r16, hires_r32;
  if (hires) {
    if (p.hires_depth == 8) hires_palette = qd_get_screen_palette();
    else if (p.hires_depth == 16) hires_r16 = qd_get_direct_ramps(16);
    else hires_r32 = qd_get_direct_ramps(32);
  }
  std::optional<HiresRows> hires_rows;
  if (hires)
    hires_rows.emplace(p.hires_pixels.data(), p.hires_pixels.size(), p.hires_w, p.hires_depth, hires_palette, hires_r16,
                       hires_r32);
  FrameSource frame{&screen, &layers, hires_rows ? &*hires_rows : nullptr};

  // One shot at the interval, or one for every listed time now passed (the same frame for
  // times that no present came between, so that shot n stays the n-th time's).
  int shots = 0;
  if (env.shots && !g_shot_times.empty()) {
    for (; g_next_shot_time < g_shot_times.size() && g_shot_times[g_next_shot_time] <= now; ++g_next_shot_time) ++shots;
  } else if (env.shots && now - p.last_shot_ms >= env.shot_ms) {
    shots = 1;
  }
  if (shots > 0) {
    if (hires) hires_to_argb();
    else compose_host_frame(frame);
  }
  for (int i = 0; i < shots; ++i) {
    p.last_shot_ms = now;
    if (hires) write_screenshot(p.hires_argb.data(), p.hires_w, p.hires_h, info);
    else write_screenshot(p.host_frame.data(), p.width, kFrameHeight, info);
  }

  if (env.timed && env.run_seconds * 1000.0 < double(now)) {
    SDL_Quit();
    save_entered_routines();
    platform::exit_process(0);
  }

  render(frame);
}

uint8_t* hires_resize_buffer(int32_t width, int32_t height, int32_t depth) {
  Presenter& p = presenter();
  if (width != p.hires_w || height != p.hires_h || depth != p.hires_depth) {
    size_t pixels = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    p.hires_pixels.assign(pixels * size_t(std::max(depth, 0) / 8), 0);
    p.hires_argb.assign(pixels, kOpaqueBlack);
    p.hires_w = width;
    p.hires_h = height;
    p.hires_depth = depth;
  }
  return p.hires_pixels.data();
}

uint32_t* side_panel_row(int32_t row) {
  if (uint32_t(row) >= uint32_t(kFrameHeight)) return nullptr;
  return presenter().side_panel.data() + size_t(row) * kSidePanelWords;
}

void set_fullscreen(bool on) {
  Presenter& p = presenter();
  if (!p.window) return;
  bool held = std::getenv("VH_NO_FULLSCREEN") != nullptr;
  if (on == fullscreen_on()) return;
  log_print(LOG_GFX, "window: %s\n", on ? "full screen" : "windowed");
  if (held) p.remembered_fullscreen = on;
  else SDL_SetWindowFullscreen(p.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool fullscreen_on() {
  Presenter& p = presenter();
  if (!p.window) return false;
  return std::getenv("VH_NO_FULLSCREEN") ? p.remembered_fullscreen : window_is_fullscreen();
}

int32_t display_refresh_rate() {
  Presenter& p = presenter();
  int index = p.window ? SDL_GetWindowDisplayIndex(p.window) : 0;
  if (index < 0) index = 0;
  SDL_DisplayMode mode{};
  if (SDL_GetCurrentDisplayMode(index, &mode) != 0 || mode.refresh_rate <= 0) return 60;
  return mode.refresh_rate;
}

bool vsync_enabled() { return !begins_with_0(cfg_get("VH_VSYNC")); }

void last_present_times(SteadyTime& before, SteadyTime& after) {
  before = presenter().present_before;
  after = presenter().present_after;
}

void set_cursor_image(const uint8_t* record) {
  std::memcpy(presenter().cursor_image, record, sizeof presenter().cursor_image);
  presenter().cursor_image_valid = true;
}

int32_t cursor_level() { return presenter().cursor_level; }
void set_cursor_level(int32_t level) { presenter().cursor_level = level; }
void cursor_reset() { presenter().cursor_level = 0; }
