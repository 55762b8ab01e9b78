// Bitmap fonts built at test time as resource bytes ('NFNT'/'FONT' strikes and 'FOND'
// families), a resource file holding them, and an 8-bit offscreen port to draw into with
// its pixels read back as text pictures.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/guest_memory.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "storage/resource_fork.h"
#include "storage/resource_manager.h"
#include "support/guest.h"
#include "support/handlers.h"
#include "toolbox/copybits.h"
#include "toolbox/gworld.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scrap.h"
#include "toolbox/text.h"

namespace text_test {

constexpr uint32_t kFond = 0x464F4E44, kNfnt = 0x4E464E54, kFont = 0x464F4E54;

// One glyph: rows of '#' (ink) and '.', all of one width, from the strike's top row
// (missing rows are blank); offset is added to kernMax when drawn.
struct Glyph {
  int ch = 0;
  std::vector<std::string> rows;
  int advance = 0;
  int offset = 0;
};

struct Font {
  int first = 32, last = 126;
  int ascent = 6, descent = 2, leading = 1, kernMax = 0, widMax = 0;
  std::vector<Glyph> glyphs;  // characters without a glyph are missing
  Glyph missing;
};

inline void be16(std::vector<uint8_t>& out, int v) { put_be16(out, uint16_t(v)); }

// The font as a bitmap font resource.
inline std::vector<uint8_t> font_bytes(const Font& f) {
  const int height = f.ascent + f.descent;
  const int n = f.last - f.first + 3;
  std::vector<const Glyph*> by_index(size_t(n - 1), nullptr);  // characters, then the missing glyph
  for (const Glyph& g : f.glyphs) by_index[size_t(g.ch - f.first)] = &g;
  by_index[size_t(n - 2)] = &f.missing;
  int columns = 0;
  for (const Glyph* g : by_index)
    if (g && !g->rows.empty()) columns += int(g->rows[0].size());
  const int row_words = (columns + 15) / 16;
  std::vector<uint8_t> image(size_t(row_words) * 2 * size_t(height), 0);
  std::vector<int> loc, ow;
  int m = 0;
  for (const Glyph* g : by_index) {
    loc.push_back(m);
    if (!g) {
      ow.push_back(-1);
      continue;
    }
    ow.push_back(g->offset << 8 | g->advance);
    int w = g->rows.empty() ? 0 : int(g->rows[0].size());
    for (size_t r = 0; r < g->rows.size(); ++r)
      for (int c = 0; c < w; ++c)
        if (g->rows[r][size_t(c)] == '#') image[r * size_t(row_words) * 2 + size_t((m + c) / 8)] |= uint8_t(0x80 >> ((m + c) % 8));
    m += w;
  }
  loc.push_back(m);  // the entry closing the missing glyph's columns
  ow.push_back(-1);
  std::vector<uint8_t> out;
  be16(out, 0x9000);  // fontType
  be16(out, f.first);
  be16(out, f.last);
  be16(out, f.widMax);
  be16(out, f.kernMax);
  be16(out, -f.descent);
  be16(out, 8);  // fRectWidth
  be16(out, height);
  const size_t ow_at = 26 + image.size() + loc.size() * 2;
  be16(out, int((ow_at - 16) / 2));
  be16(out, f.ascent);
  be16(out, f.descent);
  be16(out, f.leading);
  be16(out, row_words);
  out.insert(out.end(), image.begin(), image.end());
  for (int v : loc) be16(out, v);
  for (int v : ow) be16(out, v);
  return out;
}

struct Assoc {
  int size, style, id;
};
// A 'FOND' with the given associations (and the count word as they give it).
inline std::vector<uint8_t> fond_bytes(std::initializer_list<Assoc> entries) {
  std::vector<uint8_t> out(52, 0);
  be16(out, int(entries.size()) - 1);
  for (const Assoc& a : entries) {
    be16(out, a.size);
    be16(out, a.style);
    be16(out, a.id);
  }
  return out;
}

// The standard test face: ascent 6, descent 2, leading 1; characters 32 to 0xC9 with
// space (advance 4), 'I' (a bar one column wide at offset 1, advance 3), 'W' (a 5 by 6
// block, advance 6), 'a' to 'z' (2 by 4 blocks, advance 3) and the ellipsis (advance 5);
// the missing glyph is a 3-column hollow box with advance 4.
inline Font standard_font() {
  Font f;
  f.last = 0xC9;
  f.widMax = 6;
  f.glyphs.push_back({' ', {}, 4, 0});
  f.glyphs.push_back({'I', {"#", "#", "#", "#", "#", "#"}, 3, 1});
  f.glyphs.push_back({'W', {"#####", "#####", "#####", "#####", "#####", "#####"}, 6, 0});
  for (int c = 'a'; c <= 'z'; ++c) f.glyphs.push_back({c, {"..", "..", "##", "##", "##", "##"}, 3, 0});
  f.glyphs.push_back({0xC9, {"....", "....", "....", "....", "....", "#.#."}, 5, 0});
  f.missing = {0, {"...", "###", "#.#", "#.#", "#.#", "###"}, 4, 0};
  return f;
}

inline ResourceEntry resource(uint32_t type, int id, std::vector<uint8_t> data) {
  ResourceEntry e;
  e.type = type;
  e.id = int16_t(id);
  e.data = std::move(data);
  return e;
}

using handlers::run;

constexpr uint32_t kThePort = 0x01120000;
constexpr uint32_t kScratch = 0x01120100;  // guest scratch for strings and records

// Fresh QuickDraw, heap, resources and text state; an 8-bit world of 64 by 32 pixels,
// painted with the background, as the current port.
struct TextTest : ::testing::Test {
  uint32_t port = 0;
  uint32_t fore = 0, back = 0;
  void SetUp() override {
    ensure_guest_memory();
    mm_seed_free_ranges();
    qd_reset_for_tests();
    resource_manager_reset();
    text_reset_for_tests();
    scrap_reset_for_tests();
    guest_write32(kThePort, 0);
    qd_init_graf(kThePort);
    ASSERT_EQ(qd_new_gworld(port, 8, {0, 0, 32, 64}, 0), 0);
    qd_set_port(port);
    BitsView v = qd_bits_view(port);
    fore = qd_rgb_to_pixel(v, qd_port_fore_rgb(port));
    back = qd_rgb_to_pixel(v, qd_port_back_rgb(port));
    clear(back);
  }
  void TearDown() override { resource_manager_reset(); }

  // Puts resources into the chain as one system file.
  static void install(std::vector<ResourceEntry> entries) {
    static int16_t next_ref = 100;
    res_append_system_file(next_ref++, "Fonts", std::move(entries));
  }
  // The standard face as family 3 at size 12 (plain only).
  static void install_standard() {
    install({resource(kFond, 3, fond_bytes({{12, 0, 500}})), resource(kNfnt, 500, font_bytes(standard_font()))});
  }

  void clear(uint32_t value) const {
    BitsView v = qd_bits_view(port);
    std::memset(guest_ptr(v.base), int(value), v.rowBytes * 32);
  }
  uint32_t pixel(int x, int y) const { return qd_get_pixel(qd_bits_view(port), x, y); }
  // Rows top..bottom-1 of columns left..right-1: '#' foreground, '.' background, '?' other.
  std::vector<std::string> picture(int top, int left, int bottom, int right) const {
    std::vector<std::string> rows;
    for (int y = top; y < bottom; ++y) {
      std::string s;
      for (int x = left; x < right; ++x) {
        uint32_t p = pixel(x, y);
        s += p == fore ? '#' : p == back ? '.' : '?';
      }
      rows.push_back(s);
    }
    return rows;
  }
  void set_pen(int v, int h) const {
    guest_write16(port + kPortPnLoc, uint16_t(v));
    guest_write16(port + kPortPnLoc + 2, uint16_t(h));
  }
  int pen_h() const { return int16_t(guest_read16(port + kPortPnLoc + 2)); }
  uint32_t str255(const std::string& s, uint32_t at = kScratch) const {
    write_str255(at, s);
    return at;
  }
};

}  // namespace text_test
