// Colour tables, their seeds and colour matching; the screen palette and direct ramps the
// presenter converts the screen through; SetEntries, CTabChanged and GetCTSeed.
#include <algorithm>

#include "runtime/guest_memory.h"
#include "runtime/registry.h"
#include "toolbox/quickdraw.h"
#include "toolbox/quickdraw_state.h"
#include "toolbox/standard_color_tables.h"

namespace {

// The ColorSpec at `spec`: its value word and its colour.
uint16_t spec_value(uint32_t spec) { return guest_read16(spec); }
// The colour follows the 2-byte value word, so its components start at offset 2.
QdRgb spec_rgb(uint32_t spec) { return qd_read_rgb(spec + 2); }

// The colour table of a device's PixMap (a handle; 0 when there is none).
uint32_t device_ctab(uint32_t device) {
  uint32_t dev = qd_deref(device);
  if (!dev) return 0;
  uint32_t pm = qd_deref(guest_read32(dev + kGdPMap));
  return pm ? guest_read32(pm + kPmTable) : 0;
}

// Keeps the high byte of each 16-bit component, so 0x80FF becomes 0x80, and sets alpha to 0xFF.
uint32_t argb_of(const QdRgb& c) {
  return 0xFF000000u | uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8);
}

}  // namespace

// The counter starts at 1024 and is raised before it is returned, so the first fresh seed is 1025,
// clear of the fixed seed 8 on the screen's own table.
uint32_t qd_fresh_seed() { return ++qd_state().seed_counter; }

const std::vector<QdRgb>& qd_default_clut() {
  static const std::vector<QdRgb> clut = [] {
    std::span<const QdRgb> standard = qd_standard_clut(8);
    return std::vector<QdRgb>(standard.begin(), standard.end());
  }();
  return clut;
}

// Gives each entry its own position as value word. A `seed` of 0 asks for a fresh one, so 0 itself
// cannot be requested as a seed.
uint32_t qd_make_ctab(const std::vector<QdRgb>& colours, uint32_t seed) {
  uint32_t n = uint32_t(colours.size());
  uint32_t h = qd_new_zeroed_handle(kCtTable + kColorSpecSize * n);
  uint32_t p = qd_deref(h);
  guest_write32(p + kCtSeed, seed ? seed : qd_fresh_seed());
  guest_write16(p + kCtFlags, 0);
  // The size field holds the last index, not the count: 256 colours store 255. An empty list
  // stores 0xFFFF, which qd_read_ctab reads as -1 and returns as no colours.
  guest_write16(p + kCtSize, uint16_t(n - 1));
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t e = p + kCtTable + kColorSpecSize * i;
    guest_write16(e, uint16_t(i));
    qd_write_rgb(e + 2, colours[i]);
  }
  return h;
}

// Returns the colours indexed by pixel value. With the device flag set an entry's position is its
// index; otherwise the low byte of its value word is, and a later duplicate replaces an earlier
// one. A null table gives an empty vector.
std::vector<QdRgb> qd_read_ctab(uint32_t ctab) {
  uint32_t p = qd_deref(ctab);
  if (!p) return {};
  int32_t size = int16_t(guest_read16(p + kCtSize));
  bool by_position = (guest_read16(p + kCtFlags) & kCtDeviceFlag) != 0;
  std::vector<QdRgb> out;
  // Slots that no entry names keep QdRgb{}. A table of two entries with values 0 and 255 starts
  // with two slots and grows to 256 in the loop.
  if (size >= 0 && size <= 255) out.assign(size_t(size) + 1, QdRgb{});
  // Reads at most 256 entries; a negative size skips the loop.
  for (int32_t j = 0; j <= std::min(size, 255); ++j) {
    uint32_t e = p + kCtTable + kColorSpecSize * uint32_t(j);
    size_t index = by_position ? size_t(j) : size_t(spec_value(e) & 0xFF);
    if (index >= out.size()) out.resize(index + 1);
    out[index] = spec_rgb(e);
  }
  return out;
}

uint32_t qd_ctab_seed(uint32_t ctab) {
  uint32_t p = qd_deref(ctab);
  return p ? guest_read32(p + kCtSeed) : 0;
}

// Picks the smallest sum of squared component differences. The strict comparison keeps the lowest
// index on a tie. An empty list also gives 0, so a caller that must tell the two apart checks for
// it first.
int32_t qd_nearest_colour_index(const std::vector<QdRgb>& colours, const QdRgb& rgb) {
  int32_t best = 0;
  uint64_t best_d = UINT64_MAX;
  for (size_t i = 0; i < colours.size(); ++i) {
    // A difference can reach 65535, whose square does not fit in a signed 32-bit integer, so the
    // sums are done in 64 bits.
    int64_t dr = int64_t(rgb.red) - colours[i].red;
    int64_t dg = int64_t(rgb.green) - colours[i].green;
    int64_t db = int64_t(rgb.blue) - colours[i].blue;
    uint64_t d = uint64_t(dr * dr + dg * dg + db * db);
    if (d < best_d) {
      best_d = d;
      best = int32_t(i);
    }
  }
  return best;
}

int32_t qd_closest_index(uint32_t ctab, const QdRgb& rgb) {
  QdState& s = qd_state();
  // The table is identified by its handle and its seed together: a fresh seed means new
  // colours, and two tables never share an entry however their numbers combine.
  ClosestKey key{ctab, qd_ctab_seed(ctab), rgb};
  // A hit returns without reading the entries, so whoever changes a table's colours must also
  // change its seed, as qd_device_set_entries and CTabChanged do. Otherwise the old match keeps
  // coming back.
  if (auto it = s.closest_cache.find(key); it != s.closest_cache.end()) return it->second;
  std::vector<QdRgb> colours = qd_read_ctab(ctab);
  // The fallback 0 for an unreadable table is not cached, so a later call tries again.
  if (colours.empty()) return 0;
  int32_t best = qd_nearest_colour_index(colours, rgb);
  if (s.closest_cache.size() > kClosestCacheLimit) s.closest_cache.clear();
  s.closest_cache.emplace(key, best);
  return best;
}

// Replaces the whole host palette, so colours stored only through qd_set_screen_entries are lost.
void qd_palette_from_device() {
  qd_init_screen();
  qd_state().screen_palette = qd_read_ctab(device_ctab(qd_main_device()));
}

std::vector<QdRgb> qd_get_screen_palette() {
  // An empty palette means it has not been loaded yet.
  if (qd_state().screen_palette.empty()) qd_palette_from_device();
  return qd_state().screen_palette;
}

// `count` is the last offset, not a number of entries: start 10 with count 2 stores 10, 11 and 12.
// A negative start, such as -1, takes each index from the entry's value word instead.
void qd_set_screen_entries(int16_t start, int16_t count, uint32_t specs) {
  QdState& s = qd_state();
  if (s.screen_palette.empty()) qd_palette_from_device();
  if (count < 0) return;
  int64_t size = int64_t(s.screen_palette.size());
  for (int32_t j = 0; j <= count; ++j) {
    uint32_t e = specs + kColorSpecSize * uint32_t(j);
    int64_t index = (start & 0x8000) ? int64_t(spec_value(e) & 0xFF) : int64_t(start) + j;
    // An index outside the palette is skipped, and the entries after it are still stored.
    if (index < 0 || index >= size) continue;
    s.screen_palette[size_t(index)] = spec_rgb(e);
  }
}

int32_t qd_direct_set_entries(int16_t start, int16_t count, uint32_t specs) {
  QdState& s = qd_state();
  int32_t a = (start & 0x8000) ? 0 : start;
  // The ramp length follows from the last index written: start 0 with count 31 gives 32 entries,
  // count 255 gives 256. qd_get_direct_ramps uses the stored ramps only when this length matches
  // its depth.
  int32_t n = std::clamp(count + a + 1, 0, 256);
  // A change of length discards all earlier ramp values; at the same length, entries outside the
  // written range survive.
  if (s.direct_ramps.size() != size_t(n)) s.direct_ramps.assign(size_t(n), QdRgb{});
  int32_t stored = 0;
  for (int32_t i = 0; i <= count && a + i < n; ++i) {
    if (a + i < 0) continue;
    s.direct_ramps[size_t(a + i)] = spec_rgb(specs + kColorSpecSize * uint32_t(i));
    ++stored;
  }
  return stored;
}

DirectRamps qd_get_direct_ramps(int32_t depth) {
  const std::vector<QdRgb>& ramps = qd_state().direct_ramps;
  DirectRamps out;
  out.count = depth == 16 ? 32 : 256;
  bool stored = ramps.size() == size_t(out.count);
  for (int32_t i = 0; i < out.count; ++i) {
    if (stored) {
      out.red[i] = uint8_t(ramps[i].red >> 8);
      out.green[i] = uint8_t(ramps[i].green >> 8);
      out.blue[i] = uint8_t(ramps[i].blue >> 8);
    } else {
      // Widens 5 bits to 8 by repeating the top bits below, so 31 becomes 255 and 16 becomes 132.
      // Other depths map each value to itself.
      uint8_t v = depth == 16 ? uint8_t((i << 3) | (i >> 2)) : uint8_t(i);
      out.red[i] = out.green[i] = out.blue[i] = v;
    }
  }
  return out;
}

uint32_t qd_screen_black_argb() {
  int32_t depth = qd_screen_info().depth;
  if (depth == 16 || depth == 32) {
    DirectRamps r = qd_get_direct_ramps(depth);
    return 0xFF000000u | uint32_t(r.red[0]) << 16 | uint32_t(r.green[0]) << 8 | r.blue[0];
  }
  if (depth != 8) return 0xFF000000u;
  uint32_t table = device_ctab(qd_main_device());
  // The index is matched in the guest's table, but the colour comes from the host palette, because
  // that is what the screen is converted through.
  int32_t k = table ? qd_closest_index(table, QdRgb{0, 0, 0}) : 255;
  std::vector<QdRgb> palette = qd_get_screen_palette();
  return size_t(k) < palette.size() ? argb_of(palette[size_t(k)]) : 0xFF000000u;
}

// Updates the host palette only for the main device, then the device's own table in guest memory.
// Both loops choose indices in the same way, so the two stay in step.
void qd_device_set_entries(uint32_t device, int16_t start, int16_t count, uint32_t specs) {
  qd_init_screen();
  if (device && device == qd_main_device()) qd_set_screen_entries(start, count, specs);
  uint32_t table = qd_deref(device_ctab(device));
  if (!table) return;
  if (count >= 0) {
    int64_t size = int64_t(int16_t(guest_read16(table + kCtSize))) + 1;
    for (int32_t j = 0; j <= count; ++j) {
      uint32_t e = specs + kColorSpecSize * uint32_t(j);
      int64_t index = (start & 0x8000) ? int64_t(spec_value(e) & 0xFF) : int64_t(start) + j;
      if (index < 0 || index >= size) continue;
      uint32_t dst = table + kCtTable + kColorSpecSize * uint32_t(index);
      // The value word is set to the position, so the entry reads back at the same index with or
      // without the device flag.
      guest_write16(dst, uint16_t(index));
      qd_write_rgb(dst + 2, spec_rgb(e));
    }
  }
  // The seed changes even when a negative count stored nothing; it makes cached matches for the
  // old colours miss.
  guest_write32(table + kCtSeed, qd_fresh_seed());
}

namespace {

void h_set_entries(GuestContext& ctx) {
  qd_device_set_entries(qd_current_device(), int16_t(ctx.r[3]), int16_t(ctx.r[4]), ctx.r[5]);
}

void h_ctab_changed(GuestContext& ctx) {
  uint32_t p = qd_deref(ctx.r[3]);
  if (p) guest_write32(p + kCtSeed, qd_fresh_seed());
}

void h_get_ct_seed(GuestContext& ctx) { ctx.r[3] = qd_fresh_seed(); }

VH_REGISTER_HANDLER("SetEntries", h_set_entries);
VH_REGISTER_HANDLER("CTabChanged", h_ctab_changed);
VH_REGISTER_HANDLER("GetCTSeed", h_get_ct_seed);

}  // namespace
