// The copy of the finished world to the game window, once a frame: with CopyBits at high
// resolution, or at low resolution with the doubling copy straight into the screen's pixels
// (every pixel twice across and every row twice down).
#include <cstring>

#include "game/hooks.h"
#include "game/render/frame.h"
#include "game/render/interface.h"
#include "game/render/shapes.h"
#include "game/shell/fades.h"
#include "game/shell/shell.h"
#include "game/shell/utilities.h"

namespace game {
namespace {

constexpr int16_t kSrcCopyMode = 0;
constexpr uint16_t kUpdateScreenRowBytesMask = 0x3FFF;

int16_t screen_rect_top(uint32_t r) { return load<int16_t>(r); }
int16_t screen_rect_left(uint32_t r) { return load<int16_t>(r + 2); }
int16_t screen_rect_bottom(uint32_t r) { return load<int16_t>(r + 4); }
int16_t screen_rect_right(uint32_t r) { return load<int16_t>(r + 6); }

// One 4-byte source word as the two rows' 8-byte unit, in memory order: a b c d gives
// a a b b c c d d (8 bits), p q gives p p q q (16 bits), p gives p p (32 bits). The words
// are taken and stored in host order; the spreads give memory order on either host.
inline uint64_t expand8(uint32_t w) {
  uint64_t t = w;
  t = (t | (t << 16)) & 0x0000FFFF0000FFFFull;
  t = (t | (t << 8)) & 0x00FF00FF00FF00FFull;
  return t | (t << 8);
}
inline uint64_t expand16(uint32_t w) {
  uint64_t t = w;
  t = (t | (t << 16)) & 0x0000FFFF0000FFFFull;
  return t | (t << 16);
}
inline uint64_t expand32(uint32_t w) { return uint64_t(w) | (uint64_t(w) << 32); }

// Sixteen source bytes at a time: each half spread to 16 bytes by one shuffle, by pixels
// of the unit's size.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
// One shuffle of the sixteen bytes by constant indexes, in each compiler's spelling.
#if defined(__clang__)
#define VH_SHUFFLE16(v, ...) __builtin_shufflevector(v, v, __VA_ARGS__)
#else
#define VH_SHUFFLE16(v, ...) __builtin_shuffle(v, Bytes16{__VA_ARGS__})
#endif
template <uint64_t (*Expand)(uint32_t)>
inline void double_16_bytes(const uint8_t* src, uint8_t* a, uint8_t* b) {
  Bytes16 in, low, high;
  std::memcpy(&in, src, 16);
  if constexpr (Expand == expand8) {
    low = VH_SHUFFLE16(in, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
    high = VH_SHUFFLE16(in, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15);
  } else if constexpr (Expand == expand16) {
    low = VH_SHUFFLE16(in, 0, 1, 0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7);
    high = VH_SHUFFLE16(in, 8, 9, 8, 9, 10, 11, 10, 11, 12, 13, 12, 13, 14, 15, 14, 15);
  } else {
    low = VH_SHUFFLE16(in, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7);
    high = VH_SHUFFLE16(in, 8, 9, 10, 11, 8, 9, 10, 11, 12, 13, 14, 15, 12, 13, 14, 15);
  }
  std::memcpy(a, &low, 16);
  std::memcpy(a + 16, &high, 16);
  std::memcpy(b, &low, 16);
  std::memcpy(b + 16, &high, 16);
}

template <uint64_t (*Expand)(uint32_t)>
void double_row(const uint8_t* src, uint8_t* a, uint8_t* b, uint32_t count) {
  uint32_t k = 0;
  for (; k + 4 <= count; k += 4) double_16_bytes<Expand>(src + 4 * k, a + 8 * k, b + 8 * k);
  for (; k < count; ++k) {
    uint32_t w;
    std::memcpy(&w, src + 4 * k, 4);
    uint64_t unit = Expand(w);
    std::memcpy(a + 8 * k, &unit, 8);
    std::memcpy(b + 8 * k, &unit, 8);
  }
}

// The same row with the copy's own order of reads and writes, for parameters whose rows
// overlap one another: the next source word is read before the unit of the previous one
// is written to row A, then to row B.
template <uint64_t (*Expand)(uint32_t)>
void double_row_in_order(uint32_t src, uint32_t a, uint32_t b, uint32_t count) {
  if (count == 0) return;
  uint32_t w;
  std::memcpy(&w, guest_span(src, 4), 4);
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t next = 0;
    if (k + 1 < count) std::memcpy(&next, guest_span(src + 4 * (k + 1), 4), 4);
    uint64_t unit = Expand(w);
    std::memcpy(guest_span(a + 8 * k, 8), &unit, 8);
    std::memcpy(guest_span(b + 8 * k, 8), &unit, 8);
    w = next;
  }
}

bool ranges_overlap(uint32_t p, uint32_t p_size, uint32_t q, uint32_t q_size) {
  return uint64_t(p) < uint64_t(q) + q_size && uint64_t(q) < uint64_t(p) + p_size;
}

template <uint64_t (*Expand)(uint32_t)>
void double_frame(Routine& self, uint32_t src, uint32_t a, uint32_t b, uint32_t count, uint32_t rows,
                  uint32_t source_advance, uint32_t destination_advance) {
  const uint32_t in = 4 * count, out = 8 * count;
  for (uint32_t row = 0; row < rows; ++row) {
    if (ranges_overlap(src, in, a, out) || ranges_overlap(src, in, b, out) || ranges_overlap(a, out, b, out)) {
      double_row_in_order<Expand>(src, a, b, count);
    } else {
      double_row<Expand>(guest_span(src, in), guest_span(a, out), guest_span(b, out), count);
    }
    src += in + source_advance;
    a += out + destination_advance;
    b += out + destination_advance;
    self.poll();
  }
}

// Rows copied twice without doubling, in blocks of 16 bytes.
void copy_rows(Routine& self, uint32_t src, uint32_t a, uint32_t b, uint32_t count, uint32_t rows,
               uint32_t source_advance, uint32_t destination_advance) {
  const uint32_t bytes = 16 * (count >> 2);
  for (uint32_t row = 0; row < rows; ++row) {
    if (ranges_overlap(src, bytes, a, bytes) || ranges_overlap(src, bytes, b, bytes) ||
        ranges_overlap(a, bytes, b, bytes)) {
      for (uint32_t k = 0; k < bytes; k += 16) {
        uint8_t block[16];
        std::memcpy(block, guest_span(src + k, 16), 16);
        std::memcpy(guest_span(a + k, 16), block, 16);
        std::memcpy(guest_span(b + k, 16), block, 16);
      }
    } else if (bytes != 0) {
      const uint8_t* s = guest_span(src, bytes);
      std::memcpy(guest_span(a, bytes), s, bytes);
      std::memcpy(guest_span(b, bytes), s, bytes);
    }
    src += bytes + source_advance;
    a += bytes + destination_advance;
    b += bytes + destination_advance;
    self.poll();
  }
}

}  // namespace
}  // namespace game

// copy_frame_doubled(parameters): the world's rows into the screen's row pairs, by mode.
VH_ROUTINE(copy_frame_doubled) {
  const Ref<copy_frame_parameters> p{ctx.r[3]};
  using P = copy_frame_parameters;
  const uint32_t src = p.get(P::source), a = p.get(P::destination);
  const uint32_t b = a + p.get(P::second_row_offset);
  const uint32_t count = p.get(P::count), rows = p.get(P::rows);
  const uint32_t source_advance = p.get(P::source_advance), destination_advance = p.get(P::destination_advance);
  switch (p.get(P::mode)) {
    case kCopyFrame16:
      double_frame<expand16>(self, src, a, b, count, rows, source_advance, destination_advance);
      break;
    case kCopyFrameRowsAlso:
    case kCopyFrameRows:
      copy_rows(self, src, a, b, count, rows, source_advance, destination_advance);
      break;
    case kCopyFrame32:
      double_frame<expand32>(self, src, a, b, count, rows, source_advance, destination_advance);
      break;
    default:
      double_frame<expand8>(self, src, a, b, count, rows, source_advance, destination_advance);
      break;
  }
}

// update_screen's body: the world to the game window, by the mode's resolution. Its frame
// routines are called through their entries, so that their hook sees this caller.
VH_ROUTINE_BODY(update_screen) {
  Frame<32 + copy_frame_parameters::kSize> frame(self);
  const uint32_t source = frame.local(0), destination = frame.local(8);
  const uint32_t old_port = frame.local(16), old_fore = frame.local(20), old_back = frame.local(26);
  const Ref<copy_frame_parameters> p{frame.local(32)};
  using P = copy_frame_parameters;

  int16_t size = screen_mode_record().get(screen_mode_data::size);
  uint8_t high_resolution = screen_mode_record().get(screen_mode_data::high_resolution);
  self.call(calculate_source_frame, size, high_resolution, source);
  self.call(calculate_destination_frame, size, high_resolution, destination);

  if (high_resolution != 0) {
    self.call_import(Import::GetPort, old_port);
    self.call_import(Import::SetPort, screen_window.get());
    self.call_import(Import::GetForeColor, old_fore);
    self.call_import(Import::GetBackColor, old_back);
    self.call_import(Import::RGBForeColor, default_foreground_color.address());
    self.call_import(Import::RGBBackColor, rgb_copy_background.address);
    uint32_t world_pixmap = load<uint32_t>(load<uint32_t>(world_gworld.get() + kPortBitsField));
    self.call_import(Import::CopyBits, world_pixmap, screen_window.get() + kPortBitsField, source, destination,
                     kSrcCopyMode, uint32_t(0));
    self.call_import(Import::RGBForeColor, old_fore);
    self.call_import(Import::RGBBackColor, old_back);
    self.call_import(Import::SetPort, load<uint32_t>(old_port));
    return;
  }

  uint32_t world_pixmap = load<uint32_t>(self.call(myGetGWorldPixMap, world_gworld.get()));
  uint32_t world_row_bytes = load<uint16_t>(world_pixmap + pixmap_record::row_bytes.offset) & kUpdateScreenRowBytesMask;
  Ref<gdevice_record> device{load<uint32_t>(world_device.get())};
  Ref<pixmap_record> screen{load<uint32_t>(device.get(gdevice_record::gd_pmap))};
  uint32_t screen_row_bytes = screen.get(pixmap_record::row_bytes) & kUpdateScreenRowBytesMask;
  uint32_t screen_base = screen.get(pixmap_record::base_addr);
  p.set(P::source, self.call(myGetPixBaseAddr, world_gworld.get()));

  int32_t bytes_per_pixel = bit_depth.get() >> 3;
  uint32_t window = screen_window.get();
  int32_t rows_down = wrap_sub(screen_rect_top(destination), load<int16_t>(window + kPortRectOffset));
  int32_t columns_across = wrap_sub(screen_rect_left(destination), load<int16_t>(window + kPortRectOffset + 2));
  p.set(P::destination, screen_base + uint32_t(wrap_mul(rows_down, int32_t(screen_row_bytes))) +
                            uint32_t(wrap_mul(columns_across, bytes_per_pixel)));

  int32_t source_width = wrap_sub(screen_rect_right(source), screen_rect_left(source));
  int32_t destination_width = wrap_sub(screen_rect_right(destination), screen_rect_left(destination));
  p.set(P::source_advance, uint16_t(wrap_sub(int32_t(world_row_bytes), wrap_mul(bytes_per_pixel, source_width))));
  p.set(P::destination_advance,
        uint16_t(wrap_add(wrap_sub(int32_t(screen_row_bytes), wrap_mul(bytes_per_pixel, destination_width)),
                          int32_t(screen_row_bytes))));
  p.set(P::second_row_offset, uint16_t(screen_row_bytes));
  p.set(P::rows, uint16_t(wrap_sub(screen_rect_bottom(source), screen_rect_top(source))));
  p.set(P::mode, kCopyFrame8);
  switch (bit_depth.get()) {
    case 16:
      p.set(P::count, uint16_t(source_width >> 1));
      p.set(P::mode, kCopyFrame16);
      break;
    case 32:
      p.set(P::count, uint16_t(source_width));
      p.set(P::mode, kCopyFrame32);
      break;
    default:  // 8 bits (the screen has no other depth)
      p.set(P::count, uint16_t(source_width >> 2));
      break;
  }
  self.call(copy_frame_doubled, p.address);
}
