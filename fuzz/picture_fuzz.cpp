// Pictures: playing any bytes as a picture handle into a small offscreen port never reads
// past the handle (its block ends where the application heap ends, so a read past it
// faults), never writes outside the port's image (guard bytes on both sides), and leaves
// no temporary image behind in the heap.
//
// Input: one options byte (destination depth and rectangle), then the picture as a
// handle holds it (picSize, picFrame, opcodes).
#include <algorithm>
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
#include "toolbox/drawing.h"
#include "toolbox/picture.h"
#include "toolbox/quickdraw.h"

namespace {

constexpr uint32_t kThePort = 0x01120000;
constexpr uint32_t kGuard = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  fuzz_fresh_guest_heap();
  qd_reset_for_tests();
  qd_drawing_reset_for_tests();
  guest_write32(kThePort, 0);
  guest_write32(kCurrentPortGlobal, 0);
  qd_init_graf(kThePort);

  static const int32_t kDepths[] = {1, 2, 4, 8, 16, 32, 8, 8};
  const uint8_t options = data[0];
  const int32_t depth = kDepths[options & 7];
  const QdRect bounds{0, 0, 16, 24};
  const uint32_t row_bytes = uint32_t((24 * depth + 31) / 32 * 4);
  const uint32_t image_size = row_bytes * 16;
  const uint32_t block = heap_alloc(image_size + 2 * kGuard, false);
  for (uint32_t i = 0; i < image_size + 2 * kGuard; ++i) guest_write8(block + i, uint8_t(0xA5 ^ i));
  const uint32_t base = block + kGuard;
  const uint32_t ctab = depth <= 8 ? qd_make_ctab(depth == 8 ? qd_default_clut() : std::vector<QdRgb>{}, 0) : 0;
  const uint32_t port = heap_alloc(kPortRecordSize, true);
  qd_open_port(port, qd_new_pixmap(base, depth, bounds, ctab));
  qd_set_port(port);

  const uint32_t pict = handle_at_heap_end(data + 1, size - 1);
  const uint32_t free_before = heap_free_total();
  // The picture's frame onto the image itself, a part of it, or far larger.
  static const QdRect kDestinations[] = {{0, 0, 16, 24}, {2, 3, 9, 11}, {-20, -30, 400, 700}, {5, 5, 5, 5}};
  pict_play(pict, kDestinations[(options >> 3) & 3]);

  for (uint32_t i = 0; i < kGuard; ++i)
    if (guest_read8(block + i) != uint8_t(0xA5 ^ i) ||
        guest_read8(base + image_size + i) != uint8_t(0xA5 ^ (kGuard + image_size + i)))
      std::abort();  // written outside the port's image
  if (heap_free_total() != free_before) std::abort();  // a temporary image kept
  return 0;
}
