/*
 * Supplies sample items of six kinds and turns a list of items into fixed-size records. Fields a
 * sample leaves alone keep the defaults of Item, and write_itpx pokes each field into a zeroed
 * buffer at its own offset, so record n starts at n * 68.
 */
#include "support/item_writer.h"

namespace item_writer {

Item weapon() {
  Item i;
  i.name = "RIFLE";
  i.kind = 0;
  i.shape = 0x0400 | 7;
  i.maximum_count = 1;
  i.amount = 1;
  i.pickup_sound = 40;
  return i;
}
Item ammunition() {
  Item i;
  i.name = "RIFLE MAGAZINE";
  i.kind = 1;
  i.shape = 0x0400 | 8;
  i.maximum_count = 8;
  i.amount = 1;
  i.pickup_sound = 41;
  return i;
}
Item powerup() {
  Item i;
  i.name = "SHIELD CHARGE";
  i.kind = 2;
  i.shape = 0x0400 | 9;
  i.powerup = 0x00000004;
  i.pickup_sound = 42;
  return i;
}
Item access() {
  Item i;
  i.name = "KEY CARD";
  i.kind = 5;
  i.shape = 0x0400 | 10;
  i.pickup_sound = 43;
  return i;
}
Item inventory() {
  Item i;
  i.name = "DATA CHIP";
  i.kind = 3;
  i.shape = 0x0800 | 11;
  i.maximum_count = 3;
  i.pickup_sound = 44;
  return i;
}
Item ball() {
  Item i;
  i.name = "BALL";
  i.kind = 6;
  i.shape = 0x0400 | 12;
  i.invalid_environments = 0x4000;
  i.pickup_sound = 45;
  return i;
}

std::vector<uint8_t> write_itpx(const std::vector<Item>& items) {
  std::vector<uint8_t> out(items.size() * kRecordSize, 0);
  for (size_t n = 0; n < items.size(); ++n) {
    uint8_t* r = out.data() + n * kRecordSize;
    auto put16 = [r](uint32_t at, uint32_t v) {
      r[at] = uint8_t(v >> 8);
      r[at + 1] = uint8_t(v);
    };
    auto put32 = [&](uint32_t at, uint32_t v) {
      // High half first: 4 written at offset 58 fills bytes 58 to 61 with 00 00 00 04.
      put16(at, v >> 16);
      put16(at + 2, v & 0xFFFF);
    };
    const Item& i = items[n];
    // Stopping at 47 characters leaves byte 47 at 0, which ends even a name that had to be cut.
    for (size_t c = 0; c < i.name.size() && c < 47; ++c) r[c] = uint8_t(i.name[c]);
    put16(48, uint16_t(i.kind));
    // The fields follow one another without padding, so 32-bit values fall on offsets 50 and 58,
    // where an ordinary aligned struct would not put them.
    put32(50, i.shape);
    put16(54, uint16_t(i.maximum_count));
    put16(56, i.invalid_environments);
    put32(58, i.powerup);
    put16(62, uint16_t(i.amount));
    put16(64, uint16_t(i.pickup_sound));
    put16(66, uint16_t(i.count_per_pickup));
  }
  return out;
}

std::vector<uint32_t> pickup_cases() {
  constexpr uint32_t kCount = 0x01010ABC, kWeapon = 0x010108E0, kPowerup = 0x0101086C, kBall = 0x0101089C,
                     kAccess = 0x01010BCC, kEmpty = 0x01010C1C;
  return {kWeapon, kCount, kPowerup, kCount, kCount, kAccess, kBall, kEmpty};
}

}  // namespace item_writer
