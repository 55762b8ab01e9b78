// Bitmap font strikes: any bytes offered as the 'NFNT' of family 3 at size 12 are parsed
// (a strike that parses has tables as long as its header says), then every character is
// measured and drawn, in a box and truncated, into a small offscreen port: nothing is
// written outside the port's image (guard bytes on both sides), and the pen moves by the
// measured width.
//
// Input: one options byte (transfer mode, face, space extra), then the strike's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "storage/resource_fork.h"
#include "storage/resource_manager.h"
#include "toolbox/drawing.h"
#include "toolbox/quickdraw.h"
#include "toolbox/text.h"

namespace {

constexpr uint32_t kThePort = 0x01120000;
constexpr uint32_t kGuard = 64;
constexpr uint32_t kFond = 0x464F4E44, kNfnt = 0x4E464E54;

ResourceEntry resource(uint32_t type, int16_t id, std::vector<uint8_t> data) {
  ResourceEntry e;
  e.type = type;
  e.id = id;
  e.data = std::move(data);
  return e;
}

// A family with one association: size 12, plain, strike 500.
std::vector<uint8_t> family_bytes() {
  std::vector<uint8_t> out(52, 0);
  const uint8_t entry[] = {0, 0, 0, 12, 0, 0, 0x01, 0xF4};
  out.insert(out.end(), entry, entry + sizeof entry);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  fuzz_fresh_guest_heap();
  qd_reset_for_tests();
  qd_drawing_reset_for_tests();
  resource_manager_reset();
  text_reset_for_tests();
  guest_write32(kThePort, 0);
  guest_write32(kCurrentPortGlobal, 0);
  qd_init_graf(kThePort);

  const std::vector<uint8_t> strike_bytes(data + 1, data + size);
  const FontStrike parsed = font_strike_parse(strike_bytes);
  if (parsed.valid) {
    const size_t entries = size_t(parsed.lastChar - parsed.firstChar + 3);
    if (parsed.locTable.size() != entries || parsed.owTable.size() != entries ||
        parsed.bitImage.size() != size_t(parsed.rowBytes) * size_t(parsed.height))
      std::abort();
  }
  res_append_system_file(100, "Fonts", {resource(kFond, 3, family_bytes()), resource(kNfnt, 500, strike_bytes)});

  // An 8-bit image of 40 by 24 pixels with guard bytes around it.
  const QdRect bounds{0, 0, 24, 40};
  const uint32_t image_size = 40 * 24;
  const uint32_t block = heap_alloc(image_size + 2 * kGuard, false);
  for (uint32_t i = 0; i < image_size + 2 * kGuard; ++i) guest_write8(block + i, uint8_t(0xA5 ^ i));
  const uint32_t base = block + kGuard;
  const uint32_t port = heap_alloc(kPortRecordSize, true);
  qd_open_port(port, qd_new_pixmap(base, 8, bounds, qd_make_ctab(qd_default_clut(), 0)));
  qd_set_port(port);

  static const int16_t kModes[] = {0, 1, 2, 3, 10, 11, 8, 0};
  const uint8_t options = data[0];
  guest_write16(port + kPortTxFont, 3);
  guest_write16(port + kPortTxSize, 12);
  guest_write8(port + kPortTxFace, uint8_t((options >> 3) & 7));
  guest_write16(port + kPortTxMode, uint16_t(kModes[options & 7]));
  guest_write32(port + kPortSpExtra, (options & 0x40) ? 0x00030000u : 0);

  std::vector<uint8_t> text(256);
  for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t(i);
  for (int32_t start = 0; start < 256; start += 32) {
    guest_write16(port + kPortPnLoc, uint16_t(10 + start / 16));
    guest_write16(port + kPortPnLoc + 2, uint16_t(int16_t(-start / 2)));
    const int32_t width = text_width(port, text.data() + start, 32);
    text_draw(port, text.data() + start, 32);
    if (int16_t(guest_read16(port + kPortPnLoc + 2)) != int16_t(-start / 2 + width)) std::abort();
  }
  const char wrapped[] = "Wide words wrap\rat spaces and returns; Ws and ... \xC9\xC9";
  text_box_draw(port, reinterpret_cast<const uint8_t*>(wrapped), int32_t(sizeof wrapped - 1), {2, 3, 22, 37},
                int16_t(options >> 7 ? 1 : -1));
  std::vector<uint8_t> cut(text.begin() + 32, text.begin() + 100);
  text_truncate(port, cut, 30);
  text_font_metrics(port);

  for (uint32_t i = 0; i < kGuard; ++i)
    if (guest_read8(block + i) != uint8_t(0xA5 ^ i) ||
        guest_read8(base + image_size + i) != uint8_t(0xA5 ^ (kGuard + image_size + i)))
      std::abort();  // written outside the port's image
  resource_manager_reset();
  return 0;
}
