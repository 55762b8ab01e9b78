// Choosing and reading bitmap font strikes: the family's 'FOND' associations are weighed
// by size and style, the cheapest strike that exists is parsed from its 'NFNT' or 'FONT'
// resource, and failing that a 'FONT' numbered by family and size, a strike made from a
// host face (only when the system has no Mac fonts at all), or family 3's strike. Every
// answer is kept for the rest of the run.
#include <cstdlib>
#include <map>

#include "runtime/log.h"
#include "storage/resource_manager.h"
#include "toolbox/text.h"

namespace {

constexpr uint32_t kTypeFond = 0x464F4E44;  // 'FOND'
constexpr uint32_t kTypeNfnt = 0x4E464E54;  // 'NFNT'
constexpr uint32_t kTypeFont = 0x464F4E54;  // 'FONT'

constexpr int32_t kApplicationFont = 1;
constexpr int32_t kSystemFallbackFamily = 3;
constexpr int32_t kDefaultSize = 12;

// Offsets in a 'FOND': the association count (entries - 1) and the first entry.
constexpr size_t kFondAssocCount = 52, kFondAssocTable = 54, kFondAssocSize = 6;
// Offsets in a bitmap font record.
constexpr size_t kFontHeaderSize = 26;

int32_t be16s(const std::vector<uint8_t>& b, size_t at) { return int16_t(uint16_t(b[at] << 8 | b[at + 1])); }
uint32_t be16u(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at] << 8 | b[at + 1]); }

// Keyed by family, size and the bold and italic bits. Held in a std::map so that
// references handed out stay valid as strikes are added.
struct StrikeCache {
  std::map<uint64_t, FontStrike> strikes;
  bool decided = false;
  bool use_host_fonts = false;
};

StrikeCache& cache() {
  static StrikeCache c;
  return c;
}

uint64_t strike_key(int32_t family, int32_t size, int32_t style) {
  return uint64_t(uint16_t(family)) << 32 | uint64_t(uint16_t(size)) << 8 | uint64_t(style & 3);
}

// How far an association's style is from the one asked for.
int32_t style_cost(uint32_t font_style, int32_t asked) {
  if (font_style == uint32_t(asked)) return 0;
  if (font_style == 0) return 2;
  return 6;
}

// The strike of the family's cheapest association whose resource exists; valid false
// when the family offers none.
FontStrike strike_from_family(int32_t family, int32_t size, int32_t style) {
  int32_t best_cost = 0x40000000;
  uint32_t best_style = 0;
  std::vector<uint8_t> best_bytes;
  bool found = false;
  for (const std::vector<uint8_t>& fond : res_get_all_bytes(kTypeFond, int16_t(family))) {
    if (fond.size() <= kFondAssocTable) continue;
    int32_t count = be16s(fond, kFondAssocCount);
    if (count < 0) continue;
    for (int32_t k = 0; k <= count; ++k) {
      size_t at = kFondAssocTable + size_t(k) * kFondAssocSize;
      if (at + kFondAssocSize > fond.size()) break;
      int32_t font_size = int32_t(be16u(fond, at));
      uint32_t font_style = be16u(fond, at + 2);
      int16_t font_id = int16_t(be16u(fond, at + 4));
      if (font_size == 0) continue;  // an outline font
      int32_t cost = std::abs(font_size - size) * 8 + style_cost(font_style, style);
      if (cost >= best_cost) continue;
      std::vector<uint8_t> bytes;
      if (!res_get_bytes(kTypeNfnt, font_id, bytes) && !res_get_bytes(kTypeFont, font_id, bytes)) continue;
      best_cost = cost;
      best_style = font_style;
      best_bytes = std::move(bytes);
      found = true;
    }
  }
  if (!found) return {};
  FontStrike strike = font_strike_parse(best_bytes);
  strike.syntheticBold = (style & kFaceBold) && !(best_style & kFaceBold);
  strike.syntheticItalic = (style & kFaceItalic) && !(best_style & kFaceItalic);
  return strike;
}

// True when no open file carries family 0 or family 3: the system has no Mac fonts.
bool system_lacks_mac_fonts() {
  return res_get_all_bytes(kTypeFond, 0).empty() && res_get_all_bytes(kTypeFond, int16_t(kSystemFallbackFamily)).empty();
}

}  // namespace

FontStrike font_strike_parse(const std::vector<uint8_t>& b) {
  FontStrike s;
  if (b.size() < kFontHeaderSize) return s;
  int32_t first = be16s(b, 2), last = be16s(b, 4);
  int32_t height = be16s(b, 14), row_words = be16s(b, 24);
  uint32_t ow_loc = be16u(b, 16);
  int32_t entries = last - first + 3;
  // A strike needs at least its missing glyph, and a non-negative image.
  if (entries < 2 || height < 0 || row_words < 0) return s;
  size_t row_bytes = size_t(row_words) * 2;
  size_t image = row_bytes * size_t(height);
  size_t loc_at = kFontHeaderSize + image;
  size_t table = size_t(entries) * 2;
  if (loc_at + table > b.size()) return s;
  size_t ow_at = 16 + 2 * size_t(ow_loc);
  if (ow_at + table > b.size()) return s;

  s.firstChar = first;
  s.lastChar = last;
  s.widMax = be16s(b, 6);
  s.kernMax = be16s(b, 8);
  s.height = height;
  s.ascent = be16s(b, 18);
  s.descent = be16s(b, 20);
  s.leading = be16s(b, 22);
  s.rowBytes = int32_t(row_bytes);
  s.bitImage.assign(b.begin() + kFontHeaderSize, b.begin() + ptrdiff_t(loc_at));
  s.locTable.resize(size_t(entries));
  s.owTable.resize(size_t(entries));
  for (size_t i = 0; i < size_t(entries); ++i) {
    s.locTable[i] = int16_t(be16u(b, loc_at + 2 * i));
    s.owTable[i] = uint16_t(be16u(b, ow_at + 2 * i));
  }
  s.valid = true;
  return s;
}

const FontStrike& font_strike_cache(int32_t family, int32_t size, int32_t style) {
  family = int16_t(family);
  size = int16_t(size);
  if (family == kApplicationFont) family = kSystemFallbackFamily;
  if (size < 1) size = kDefaultSize;
  style &= kFaceBold | kFaceItalic;
  StrikeCache& c = cache();
  uint64_t key = strike_key(family, size, style);
  if (auto it = c.strikes.find(key); it != c.strikes.end()) return it->second;

  FontStrike strike = strike_from_family(family, size, style);
  if (!strike.valid) {
    std::vector<uint8_t> bytes;
    strike = {};
    if (res_get_bytes(kTypeFont, int16_t(family * 128 + size), bytes)) strike = font_strike_parse(bytes);
  }
  if (!c.decided) {
    c.decided = true;
    c.use_host_fonts = system_lacks_mac_fonts();
  }
  if (!strike.valid && c.use_host_fonts) {
    FontStrike made;
    if (windows_font_strike(family, size, (style & kFaceBold) != 0, (style & kFaceItalic) != 0, made)) {
      made.valid = true;
      made.syntheticBold = made.syntheticItalic = false;
      strike = std::move(made);
    }
  }
  if (!strike.valid && family != kSystemFallbackFamily) {
    log_print(LOG_GFX, "font family %d size %d missing; using Geneva\n", family, size);
    strike = font_strike_cache(kSystemFallbackFamily, size, style);
  }
  if (!strike.valid) strike = {};
  return c.strikes.emplace(key, std::move(strike)).first->second;
}

void text_reset_for_tests() {
  cache() = StrikeCache{};
}
