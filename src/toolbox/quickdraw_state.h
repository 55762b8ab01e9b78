// The host state QuickDraw's screen, ports and colour files share. Internal to
// src/toolbox/quickdraw_*.cpp; other modules use quickdraw.h.
#pragma once
#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "toolbox/quickdraw.h"

// Key of one cached colour match: the table (handle and seed as a pair) and the colour.
struct ClosestKey {
  uint32_t ctab = 0;
  uint32_t seed = 0;
  QdRgb rgb;
  bool operator==(const ClosestKey&) const = default;
};
struct ClosestKeyHash {
  size_t operator()(const ClosestKey& k) const {
    uint64_t a = (uint64_t(k.ctab) << 32) | k.seed;
    uint64_t b = (uint64_t(k.rgb.red) << 32) | (uint64_t(k.rgb.green) << 16) | k.rgb.blue;
    uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
    return size_t(h ^ (h >> 29));
  }
};

struct QdState {
  uint32_t globals_ptr = 0;     // P of the last InitGraf
  uint32_t default_port = 0;
  uint32_t main_device = 0;
  uint32_t current_device = 0;
  uint32_t screen_base = 0;
  uint32_t gray_region = 0;
  // Every PixMap record that describes the screen; SetDepth rewrites them all.
  std::set<uint32_t> screen_pixmaps;
  uint32_t seed_counter = 1024;
  std::vector<QdRgb> screen_palette;
  std::vector<QdRgb> direct_ramps;
  std::unordered_map<ClosestKey, int32_t, ClosestKeyHash> closest_cache;
};

QdState& qd_state();

// Past this many entries the colour-match cache starts over.
constexpr size_t kClosestCacheLimit = 200000;
