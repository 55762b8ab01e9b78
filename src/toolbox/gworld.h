// Offscreen graphics worlds: colour ports whose pixels live in the application heap. A
// world is four guest records (pixel block, PixMap, GDevice, port block) tied together by
// one host entry keyed by the port's address; that entry is what marks a port as a world.
#pragma once
#include <cstdint>

#include "toolbox/rect.h"

struct GWorldInfo {
  uint32_t pixels = 0;  // guest address of the pixel block
  uint32_t device = 0;  // the world's GDevice handle
  int32_t depth = 0;    // bits per pixel
};

constexpr int16_t kParamErr = -50;
constexpr int16_t kGWorldMemFullErr = -108;
// UpdateGWorld's answer when it made a new world: the newDepth and reallocPix flags.
constexpr uint32_t kGWorldRebuilt = 0x120000;
// Bytes of the port block; its first 108 are the colour port.
constexpr uint32_t kGWorldPortBlockSize = 172;

// Makes a world of `depth` bits per pixel (0: the screen's depth) over `bounds`; `ctab`
// (0: none) is copied for depths up to 8. On success writes the port to `out` and
// returns 0. Returns -50 for empty bounds or a depth other than 1, 2, 4, 8, 16 or 32, and
// -108 when the heap has no room; then nothing is made and `out` is unchanged.
int16_t qd_new_gworld(uint32_t& out, int32_t depth, const QdRect& bounds, uint32_t ctab);

// Frees a world's pixel block and port block and forgets it. The PixMap, its table, the
// device and the port's regions and patterns stay. A port that is not a world is ignored.
void qd_dispose_gworld(uint32_t port);

// UpdateGWorld on the world stored at `port_ptr`: 0 when it already has this depth (0: the
// screen's) and size; otherwise a new, cleared world replaces it (the old one is disposed
// of and the new port stored at `port_ptr`) and the result is kGWorldRebuilt, or the error
// of qd_new_gworld with the old world kept.
uint32_t qd_update_gworld(uint32_t port_ptr, int32_t depth, const QdRect& bounds, uint32_t ctab);

// The world's entry, or null when `port` is not a world.
const GWorldInfo* qd_gworld_info(uint32_t port);

// SetGWorld: makes `port` current, and the world's device (for a world), else `device`
// when not 0, else the main device, the current device.
void qd_set_gworld(uint32_t port, uint32_t device);
