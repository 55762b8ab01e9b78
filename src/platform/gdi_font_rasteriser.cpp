// Font strikes from Windows fonts through GDI: each printable Mac OS Roman character is
// drawn without anti-aliasing into a 32-bit device-independent bitmap, its inked columns
// are found, and the glyphs are packed side by side as a bitmap font resource lays them
// out. Where a face is missing, GDI's own font substitution answers.
#include <windows.h>

#include <algorithm>

#include "platform/font_rasteriser.h"
#include "platform/font_strike_packing.h"
#include "platform/windows_text.h"
#include "runtime/log.h"

namespace {

constexpr UINT kMacRomanCodePage = 10000;

// The caller owns the font and must delete it once it is no longer selected into a device context.
HFONT create_font(int32_t family, int32_t size, bool bold, bool italic) {
  const FontSubstitute sub = font_substitute(family);
  const int weight = (bold || sub.always_bold) ? FW_BOLD : FW_NORMAL;
  // A negative height asks for the em height; a positive one would set the height of the whole
  // cell, and glyphs would come out smaller.
  return CreateFontW(-size, 0, 0, 0, weight, italic ? TRUE : FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     platform::widen_utf8(sub.windows_face).c_str());
}

// Reads the glyph drawn with its pen at (origin_x, 0) out of the W x H bitmap.
void read_glyph(const uint32_t* pixels, int W, int H, int origin_x, int advance, platform_fonts::Glyph& g) {
  // These start values mean "no ink yet": last stays -1 when every pixel is white. The mask in the
  // test ignores the top byte, which holds no colour.
  int first = W, last = -1;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if ((pixels[size_t(y) * W + x] & 0xFFFFFF) != 0xFFFFFF) first = std::min(first, x), last = std::max(last, x);
  g.valid = true;
  // The advance must fit the low byte of an owTable entry. Stopping at 254 also keeps a glyph with
  // offset 255 from packing to 0xFFFF, the mark of a missing character.
  g.advance = std::clamp(advance, 0, 254);
  // A character without ink, such as the space, is still valid: it takes no columns but keeps its
  // advance.
  if (last < 0) {
    g.xOffset = 0;
    g.width = 0;
    g.image.clear();
    return;
  }
  // Blank columns between the pen and the first ink stay in the image.
  const int l = std::min(first, origin_x), r = last + 1;
  // With the pen at 16, ink in columns 14 to 20 gives offset -2 and width 7; ink in columns 18 to
  // 20 gives offset 0 and width 5, two of them blank.
  g.xOffset = l - origin_x;
  g.width = r - l;
  g.image.assign(size_t(g.width) * H, 0);
  for (int y = 0; y < H; ++y)
    for (int x = l; x < r; ++x)
      g.image[size_t(y) * g.width + (x - l)] = (pixels[size_t(y) * W + x] & 0xFFFFFF) != 0xFFFFFF;
}

}  // namespace

// GDI finds fonts by face name, so both names are the same here.
FontSubstitute font_substitute(int32_t family) {
  switch (family) {
    case 0: return {"Tahoma", "Tahoma", true};
    case 2:
    case 20: return {"Times New Roman", "Times New Roman", false};
    case 4: return {"Lucida Console", "Lucida Console", false};
    case 16: return {"Palatino Linotype", "Palatino Linotype", false};
    case 21: return {"Arial", "Arial", false};
    case 22: return {"Courier New", "Courier New", false};
    default: return {"Tahoma", "Tahoma", false};
  }
}

// Selects the font and asks GDI which face it really chose, so a substituted face is reported
// under its own name. Size 12 serves only to create the font, as no measurement is returned.
HostFace font_resolve_host_face(int32_t family, bool bold, bool italic) {
  HostFace out;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return out;
  if (HFONT font = create_font(family, 12, bold, italic)) {
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    TEXTMETRICW tm{};
    if (GetTextFaceW(dc, LF_FACESIZE, face) > 0 && GetTextMetricsW(dc, &tm)) {
      out.family = platform::narrow_utf8(face);
      out.bold = tm.tmWeight >= FW_SEMIBOLD;
      out.italic = tm.tmItalic != 0;
    }
    SelectObject(dc, old);
    DeleteObject(font);
  }
  DeleteDC(dc);
  return out;
}

// Draws the characters one after another into a single bitmap, copies each out with read_glyph,
// and packs the copies once all GDI objects are released.
bool windows_font_strike(int32_t family, int32_t size, bool bold, bool italic, FontStrike& strike) {
  if (size < 1 || size > kWindowsFontMaxSize) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return false;
  HFONT font = create_font(family, size, bold, italic);
  if (!font) {
    DeleteDC(dc);
    return false;
  }
  HGDIOBJ old_font = SelectObject(dc, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);

  // The pen stands in from the left edge so that strokes reaching back behind it are kept. Size 12
  // gives 64 columns with the pen at 16. If the metrics call failed, H is 0 and the cleanup below
  // returns false.
  const int W = 4 * size + 16, H = int(tm.tmHeight), origin_x = size + 4;
  void* bits = nullptr;
  HBITMAP bitmap = nullptr;
  if (H > 0) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = W;
    bmi.bmiHeader.biHeight = -H;  // top-down
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    bitmap = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  }
  if (!bitmap || !bits) {
    if (bitmap) DeleteObject(bitmap);
    SelectObject(dc, old_font);
    DeleteObject(font);
    DeleteDC(dc);
    return false;
  }
  HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
  // Black on white is what read_glyph expects, as it takes every pixel that is not pure white for
  // ink. Top alignment puts the baseline tmAscent rows down, matching the ascent given to the
  // strike.
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 255, 255));
  SetTextColor(dc, RGB(0, 0, 0));
  SetTextAlign(dc, TA_LEFT | TA_TOP);

  std::vector<platform_fonts::Glyph> glyphs(platform_fonts::kGlyphs);
  const RECT cell{0, 0, W, H};
  // Rows of 32-bit pixels have no padding, so pixel (x, y) is at y * W + x.
  const uint32_t* pixels = static_cast<const uint32_t*>(bits);
  for (int i = 32; i < 256; ++i) {
    if (i == 127) continue;
    const char byte = char(i);
    wchar_t wide[4] = {};
    // A byte that does not convert to exactly one UTF-16 unit leaves its glyph invalid, and
    // pack_strike then marks it missing.
    if (MultiByteToWideChar(kMacRomanCodePage, 0, &byte, 1, wide, 4) != 1) continue;
    SIZE extent{};
    GetTextExtentPoint32W(dc, wide, 1, &extent);
    // The opaque rectangle repaints the whole cell white, which wipes the previous character.
    ExtTextOutW(dc, origin_x, 0, ETO_OPAQUE, &cell, wide, 1, nullptr);
    // GDI may batch drawing calls, so they must be finished before the pixels are read directly
    // from memory.
    GdiFlush();
    read_glyph(pixels, W, H, origin_x, int(extent.cx), glyphs[i]);
  }
  glyphs[platform_fonts::kMissing] = platform_fonts::missing_glyph(size, int(tm.tmAscent), H);

  // GDI objects have to be deselected before they are deleted. The pixels go with the bitmap, but
  // the glyphs hold their own copies.
  SelectObject(dc, old_bitmap);
  DeleteObject(bitmap);
  SelectObject(dc, old_font);
  DeleteObject(font);
  DeleteDC(dc);

  const platform_fonts::CellMetrics cm{int(tm.tmAscent), int(tm.tmDescent), int(tm.tmExternalLeading)};
  log_print(LOG_GFX, "font: family %d size %d%s%s from Windows font (ascent %d descent %d)\n", family, size,
            bold ? " bold" : "", italic ? " italic" : "", cm.ascent, cm.descent);
  return platform_fonts::pack_strike(glyphs, cm, H, strike);
}
