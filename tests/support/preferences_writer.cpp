/*
 * Builds preference records for tests as byte vectors. Each record starts as zeros at its full
 * fixed size and has its fields written at fixed offsets, so bytes not written stay 0. The
 * finished records go as entries into a single wad, which the wad writer turns into the file's
 * bytes.
 */
#include "support/preferences_writer.h"

namespace preferences_file {

std::vector<uint8_t> graphics(int16_t size, int16_t acceleration, uint8_t high_resolution, int16_t depth,
                              int16_t gamma) {
  std::vector<uint8_t> g(38, 0);
  wad_file::put_u16(g, 0, uint16_t(size));
  wad_file::put_u16(g, 2, uint16_t(acceleration));
  g[4] = high_resolution;
  wad_file::put_u16(g, 8, uint16_t(depth));
  wad_file::put_u16(g, 10, uint16_t(gamma));
  wad_file::put_u16(g, 28, 0xFFFF);  // device: slot -1, colour, 8 bits, 640 x 480
  wad_file::put_u16(g, 30, 1);
  wad_file::put_u16(g, 32, 8);
  wad_file::put_u16(g, 34, 640);
  wad_file::put_u16(g, 36, 480);
  return g;
}

std::vector<uint8_t> player(const std::string& name, uint8_t length, int16_t difficulty) {
  std::vector<uint8_t> p(48, 0);
  p[0] = length;
  // The copy stops at 33 characters, bytes 1 to 33, whatever the length byte says, so the two can
  // disagree on purpose.
  for (size_t i = 0; i < name.size() && i < 33; ++i) p[1 + i] = uint8_t(name[i]);
  wad_file::put_u16(p, 42, uint16_t(difficulty));
  return p;
}

std::vector<uint8_t> network(int32_t time_limit, int16_t speed, int16_t game_type, uint8_t untimed) {
  std::vector<uint8_t> n(18, 0);
  wad_file::put_u32(n, 0, uint32_t(time_limit));
  wad_file::put_u16(n, 4, uint16_t(speed));
  wad_file::put_u16(n, 6, uint16_t(game_type));
  wad_file::put_u16(n, 8, 2);
  wad_file::put_u16(n, 10, 0x159F);
  wad_file::put_u16(n, 12, 10);
  n[16] = untimed;
  return n;
}

std::vector<uint8_t> input(int16_t device, int16_t first_key) {
  std::vector<uint8_t> in(50, 0);
  wad_file::put_u16(in, 0, uint16_t(device));
  // Codes are two bytes each from offset 2; the last, first_key + 23, lands at 48 and fills the
  // record exactly.
  for (int i = 0; i < 24; ++i) wad_file::put_u16(in, size_t(2 + 2 * i), uint16_t(first_key + i));
  return in;
}

std::vector<uint8_t> file(const std::vector<wad_file::Entry>& entries, int16_t version) {
  wad_file::File f;
  f.version = version;
  f.file_name = "Vexhold Prefs";
  wad_file::Wad w;
  w.entries = entries;
  f.wads.push_back(w);
  return wad_file::build_file(f);
}

}  // namespace preferences_file
