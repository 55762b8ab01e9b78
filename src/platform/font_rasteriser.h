// Bitmap font strikes made from the host's outline fonts, for a system that has no Mac
// bitmap fonts of its own. Each Mac font family stands in for a Windows face, and each
// Windows face for a metric-alike host face found through the host's font configuration.
// Plain structs and functions; nothing of the font libraries shows here.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One bitmap font strike, laid out as a Mac bitmap font resource lays it out.
struct FontStrike {
  bool valid = false;  // false: a placeholder for a font that could not be found
  int32_t firstChar = 0, lastChar = 0;
  int32_t widMax = 0;   // largest advance
  int32_t kernMax = 0;  // smallest glyph offset, never positive
  int32_t ascent = 0, descent = 0, leading = 0;
  int32_t height = 0;    // rows of the bit image
  int32_t rowBytes = 0;  // bytes per row of the bit image (even)
  // rowBytes x height bytes; bit x of row r is bit 7 - (x % 8) of byte r * rowBytes + x / 8.
  std::vector<uint8_t> bitImage;
  // lastChar - firstChar + 3 entries each. Glyph i covers bit columns locTable[i] to
  // locTable[i + 1] - 1. owTable[i] is 0xFFFF for a missing character, otherwise its
  // high byte is the glyph's offset from kernMax and its low byte its advance. Entry
  // lastChar - firstChar + 1 is the glyph drawn for every missing character.
  std::vector<int16_t> locTable;
  std::vector<uint16_t> owTable;
  // Asked-for styles the strike's face lacks, left for the drawing to imitate.
  bool syntheticBold = false, syntheticItalic = false;
};

// Largest size, in pixels, a strike is made at.
constexpr int32_t kWindowsFontMaxSize = 255;

// Makes the strike of Mac font family `family` at `size` pixels (the height of the em,
// not of the line) from the face standing in for it (see font_substitute): characters 0
// to 255 in Mac OS Roman, firstChar 0, lastChar 255; characters 0 to 31, 127 and those
// the face has no glyph for are missing, and the missing-character glyph at 256 is a
// hollow box. ascent, descent and leading are the face's at that size, height is
// ascent + descent; no synthetic styles are left to the drawing (bold and italic are
// rendered here, from the face's own styles or imitated when it has none). Logs one
// "gfx" line naming the family, size and style. Returns false, promising nothing about
// `strike`, when the size is outside 1 to kWindowsFontMaxSize, when no host face can be
// loaded, when the face's line height is not positive, or when the glyphs together are
// too wide for the location table.
bool windows_font_strike(int32_t family, int32_t size, bool bold, bool italic, FontStrike& strike);

// The Windows face standing in for a Mac family and the host face standing in for it.
struct FontSubstitute {
  const char* windows_face;  // e.g. "Times New Roman"
  const char* host_family;   // e.g. "Liberation Serif"
  bool always_bold;          // the face is bold whatever is asked
};
FontSubstitute font_substitute(int32_t family);

// The host face file the font configuration resolves a family's substitute to, for the
// weight and slant that windows_font_strike would ask.
struct HostFace {
  std::string path;       // empty when nothing was found
  int index = 0;          // face index inside the file
  std::string family;     // the family name the file gives
  bool bold = false;      // the file's own weight is bold
  bool italic = false;    // the file's own slant is italic or oblique
};
HostFace font_resolve_host_face(int32_t family, bool bold, bool italic);
