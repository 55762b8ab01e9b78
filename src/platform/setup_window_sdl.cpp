// The setup window through SDL2: a fixed-size window whose surface is painted in
// software, so it needs no renderer. SDL's video subsystem is held only while the window
// lives; the display proper starts afresh later.
#include <SDL.h>

#include <vector>

#include "platform/setup_window.h"

namespace platform {

struct SetupWindow {
  SDL_Window* window = nullptr;
  std::vector<uint32_t> pixels;
};

namespace {

void present(SetupWindow* w) {
  SDL_Surface* target = SDL_GetWindowSurface(w->window);
  if (!target) return;
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(w->pixels.data(), kSetupWindowWidth, kSetupWindowHeight,
                                                           32, kSetupWindowWidth * 4, SDL_PIXELFORMAT_RGB888);
  if (!source) return;
  SDL_BlitSurface(source, nullptr, target, nullptr);
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurface(w->window);
}

}  // namespace

SetupWindow* setup_window_open(const std::string& title) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kSetupWindowWidth, kSetupWindowHeight, SDL_WINDOW_SHOWN);
  if (!window) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SetupWindow* w = new SetupWindow;
  w->window = window;
  setup_window_show(w, "", 0);
  return w;
}

void setup_window_show(SetupWindow* w, const std::string& status, int32_t progress) {
  if (!w) return;
  setup_window_render(status, progress, kSetupWindowWidth, kSetupWindowHeight, w->pixels);
  present(w);
}

void setup_window_wait(SetupWindow* w, uint32_t ms) {
  if (!w) return;
  const uint64_t deadline = SDL_GetTicks64() + ms;
  for (;;) {
    const uint64_t now = SDL_GetTicks64();
    if (now >= deadline) break;
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, int(deadline - now))) continue;
    // The import cannot be stopped halfway by the user: close requests (a window's
    // close event, or the quit event SDL makes of it) are dropped like everything else,
    // except that an exposed window is shown again.
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) present(w);
  }
}

void setup_window_close(SetupWindow* w) {
  if (!w) return;
  SDL_DestroyWindow(w->window);
  delete w;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace platform
