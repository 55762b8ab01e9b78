// Small helpers and constants several Toolbox sources share; for the Toolbox's own sources.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "runtime/guest_memory.h"
#include "toolbox/drawing.h"
#include "toolbox/quickdraw.h"
#include "toolbox/text.h"
#include "toolbox/window.h"

constexpr uint32_t kMenuType = 0x4D454E55;  // 'MENU'
constexpr uint32_t kNoBehind = 0xFFFFFFFF;  // in front of every window
constexpr QdRect kScreenRect{0, 0, int16_t(kScreenHeight), int16_t(kScreenWidth)};
constexpr QdRgb kBlack{0, 0, 0}, kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr QdRgb kGreyRgb{0x8888, 0x8888, 0x8888};
// Character codes of keys that dialogs answer.
constexpr uint8_t kCharEnter = 3, kCharBackspace = 8, kCharReturn = 13;

// Whether `window` is shown.
inline bool is_visible(uint32_t window) { return guest_read8(window + kWindowVisible) != 0; }

// The pixel map of graphics device `device`, or 0 for none.
inline uint32_t device_pixmap(uint32_t device) {
  uint32_t dev = qd_deref(device);
  return dev ? qd_deref(guest_read32(dev + kGdPMap)) : 0;
}

// The record of control `control` (a handle).
inline uint32_t control_record(uint32_t control) { return qd_deref(control); }

// Draws `text` in `colour` with its base line at v, starting at h.
inline void draw_text_at(uint32_t port, int32_t v, int32_t h, std::string_view text, const QdRgb& colour) {
  qd_set_port_rgb(port, PortColour::Fore, colour);
  guest_write16(port + kPortPnLoc, uint16_t(v));
  guest_write16(port + kPortPnLoc + 2, uint16_t(h));
  text_draw(port, text);
}

// A short wait between passes of a tracking loop.
inline void sleep_a_pass() { platform::sleep_ms(5); }
