// Font strikes from the host's outline fonts: fontconfig finds the face standing in for
// each Windows face, FreeType renders every character without anti-aliasing into a cell
// as tall as the face's line, and the inked columns of each glyph are packed side by
// side into one bit image with location and offset/width tables.
#include "platform/font_rasteriser.h"
#include "platform/font_strike_packing.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>

#include "runtime/log.h"
#include "storage/mac_roman.h"

namespace {

// Unicode of a printable Mac OS Roman byte; 0 for the control bytes 0 to 31 and 127.
uint32_t glyph_char(int byte) {
  if (byte < 32 || byte == 127) return 0;
  return mac_roman_char_legacy(uint8_t(byte));
}

FT_Library freetype() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

// Scales font units to pixels at `size` pixels per em, rounding to nearest.
int scale_round(long units, int size, int units_per_em) {
  return int(std::lround(double(units) * size / units_per_em));
}

// The line the face asks for at this size: the OS/2 table's Windows ascent and descent
// when the face has one (that is the cell the text was laid out for), else the scaled
// ascender and descender.
platform_fonts::CellMetrics cell_metrics(FT_Face face, int size) {
  platform_fonts::CellMetrics m;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  const int upem = face->units_per_EM;
  if (os2 && os2->version != 0xFFFF && upem > 0 && (os2->usWinAscent | os2->usWinDescent) != 0) {
    m.ascent = scale_round(os2->usWinAscent, size, upem);
    m.descent = scale_round(os2->usWinDescent, size, upem);
    if (hhea) {
      const long gap = hhea->Line_Gap - ((long(os2->usWinAscent) + os2->usWinDescent) - (hhea->Ascender - hhea->Descender));
      m.leading = std::max(0, scale_round(gap, size, upem));
    }
    return m;
  }
  const FT_Size_Metrics& sm = face->size->metrics;
  m.ascent = int((sm.ascender + 63) >> 6);
  m.descent = int((-sm.descender + 63) >> 6);
  m.leading = std::max(0, int((sm.height >> 6) - m.ascent - m.descent));
  return m;
}

// Renders one character into the cell (W x H, pen at origin_x on a baseline `ascent`
// rows down) and reads its inked columns into `g`. False when the face has no glyph.
bool render_glyph(FT_Face face, uint32_t ch, bool embolden, std::vector<uint8_t>& cell, int W, int H, int origin_x,
                  int ascent, platform_fonts::Glyph& g) {
  const FT_UInt index = FT_Get_Char_Index(face, ch);
  if (index == 0) return false;
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  int advance = int((slot->advance.x + 32) >> 6);
  if (embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_Outline_EmboldenXY(&slot->outline, 64, 0);
    advance += 1;
  }
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // Keep thin strokes and dots that fall between pixel centres at small sizes.
    slot->outline.flags &= ~FT_OUTLINE_IGNORE_DROPOUTS;
    slot->outline.flags |= FT_OUTLINE_SMART_DROPOUTS | FT_OUTLINE_INCLUDE_STUBS;
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return false;

  std::fill(cell.begin(), cell.end(), 0);
  const FT_Bitmap& bm = slot->bitmap;
  const int left = origin_x + slot->bitmap_left, top = ascent - slot->bitmap_top;
  for (int r = 0; r < int(bm.rows); ++r) {
    const int y = top + r;
    if (y < 0 || y >= H) continue;
    const uint8_t* row = bm.buffer + long(r) * bm.pitch;
    for (int c = 0; c < int(bm.width); ++c) {
      const int x = left + c;
      if (x >= 0 && x < W && (row[c >> 3] & (0x80 >> (c & 7)))) cell[size_t(y) * W + x] = 1;
    }
  }

  int first = W, last = -1;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (cell[size_t(y) * W + x]) first = std::min(first, x), last = std::max(last, x);
  g.valid = true;
  g.advance = std::clamp(advance, 0, 254);
  if (last < 0) {
    g.xOffset = 0;
    g.width = 0;
    g.image.clear();
    return true;
  }
  // Blank columns between the pen and the first ink stay in the image.
  const int l = std::min(first, origin_x), r = last + 1;
  g.xOffset = l - origin_x;
  g.width = r - l;
  g.image.assign(size_t(g.width) * H, 0);
  for (int y = 0; y < H; ++y)
    std::copy(cell.begin() + long(y) * W + l, cell.begin() + long(y) * W + r, g.image.begin() + long(y) * g.width);
  return true;
}

}  // namespace

FontSubstitute font_substitute(int32_t family) {
  switch (family) {
    case 0: return {"Tahoma", "DejaVu Sans", true};
    case 2:
    case 20: return {"Times New Roman", "Liberation Serif", false};
    case 4: return {"Lucida Console", "DejaVu Sans Mono", false};
    case 16: return {"Palatino Linotype", "P052", false};
    case 21: return {"Arial", "Liberation Sans", false};
    case 22: return {"Courier New", "Liberation Mono", false};
    default: return {"Tahoma", "DejaVu Sans", false};
  }
}

HostFace font_resolve_host_face(int32_t family, bool bold, bool italic) {
  HostFace out;
  if (!FcInit()) return out;
  const FontSubstitute sub = font_substitute(family);
  FcPattern* pat = FcPatternCreate();
  if (!pat) return out;
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(sub.host_family));
  FcPatternAddInteger(pat, FC_WEIGHT, (bold || sub.always_bold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!match) return out;
  FcChar8* file = nullptr;
  FcChar8* fam = nullptr;
  int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
    out.path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out.index = index;
    if (FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch && fam)
      out.family = reinterpret_cast<const char*>(fam);
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    out.bold = weight >= FC_WEIGHT_DEMIBOLD;
    out.italic = slant != FC_SLANT_ROMAN;
  }
  FcPatternDestroy(match);
  return out;
}

bool windows_font_strike(int32_t family, int32_t size, bool bold, bool italic, FontStrike& strike) {
  if (size < 1 || size > kWindowsFontMaxSize) return false;
  const FontSubstitute sub = font_substitute(family);
  const bool want_bold = bold || sub.always_bold;
  const HostFace host = font_resolve_host_face(family, bold, italic);
  FT_Library lib = freetype();
  if (host.path.empty() || !lib) return false;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, host.path.c_str(), host.index, &face) != 0) return false;
  if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)) != 0) {
    FT_Done_Face(face);
    return false;
  }
  // Styles the host face lacks are imitated: a slant of about 12 degrees, one pixel of
  // extra stroke width (and advance).
  if (italic && !host.italic) {
    FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};
    FT_Set_Transform(face, &shear, nullptr);
  }
  const bool embolden = want_bold && !host.bold;

  const platform_fonts::CellMetrics cm = cell_metrics(face, size);
  const int H = cm.ascent + cm.descent;
  if (H <= 0) {
    FT_Done_Face(face);
    return false;
  }
  const int W = 4 * size + 16, origin_x = size + 4;
  std::vector<uint8_t> cell(size_t(W) * H);
  std::vector<platform_fonts::Glyph> glyphs(platform_fonts::kGlyphs);
  for (int i = 0; i < 256; ++i) {
    const uint32_t ch = glyph_char(i);
    if (ch != 0) render_glyph(face, ch, embolden, cell, W, H, origin_x, cm.ascent, glyphs[i]);
  }
  FT_Done_Face(face);
  glyphs[platform_fonts::kMissing] = platform_fonts::missing_glyph(size, cm.ascent, H);

  log_print(LOG_GFX, "font: family %d size %d%s%s from Windows font (ascent %d descent %d)\n", family, size,
            bold ? " bold" : "", italic ? " italic" : "", cm.ascent, cm.descent);
  return platform_fonts::pack_strike(glyphs, cm, H, strike);
}
