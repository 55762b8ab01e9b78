/*
 * Writes player records one after another into a single zeroed buffer, each field at a fixed
 * offset from its record's start. Fields that no line stores stay 0, and numbers go high byte
 * first.
 */
#include "support/player_writer.h"

namespace player_writer {
namespace {
void put16(std::vector<uint8_t>& out, uint32_t at, uint16_t v) {
  out[at] = uint8_t(v >> 8);
  out[at + 1] = uint8_t(v);
}
void put32(std::vector<uint8_t>& out, uint32_t at, uint32_t v) {
  // The high half goes first: 0x00010002 comes out as 00 01 00 02.
  put16(out, at, uint16_t(v >> 16));
  put16(out, at + 2, uint16_t(v));
}
}  // namespace

std::vector<uint8_t> write_plyr(const std::vector<Player>& players) {
  std::vector<uint8_t> out(players.size() * kRecordSize, 0);
  for (size_t i = 0; i < players.size(); ++i) {
    const Player& p = players[i];
    uint32_t b = uint32_t(i) * kRecordSize;
    put16(out, b + 0, uint16_t(p.identifier));
    put16(out, b + 2, p.flags);
    put16(out, b + 4, uint16_t(p.color));
    put16(out, b + 6, uint16_t(p.team));
    // At most 33 characters are copied, to bytes 8 to 40, so byte 41 stays 0 and ends even the
    // longest name before x at 42.
    for (size_t k = 0; k < p.name.size() && k < 33; ++k) out[b + 8 + k] = uint8_t(p.name[k]);
    put16(out, b + 42, uint16_t(p.x));
    put16(out, b + 44, uint16_t(p.y));
    put16(out, b + 46, uint16_t(p.z));
    put16(out, b + 56, uint16_t(p.facing));
    put16(out, b + 58, uint16_t(p.elevation));
    put16(out, b + 64, uint16_t(p.polygon));
    put16(out, b + 68, uint16_t(p.energy));
    put16(out, b + 70, uint16_t(p.armor));
    put16(out, b + 76, uint16_t(p.monster_index));
    put16(out, b + 78, uint16_t(p.object_index));
    put32(out, b + 82, uint32_t(p.weapon_intensity));
    // The 64 values of 2 bytes fill 106 to 233, right up to the cursor at 234.
    for (uint32_t t = 0; t < 64; ++t) put16(out, b + 106 + 2 * t, uint16_t(p.items[t]));
    put16(out, b + 234, uint16_t(p.inventory_cursor));
    put16(out, b + 236, uint16_t(p.open_item));
    put32(out, b + 350, uint32_t(p.player_damage_given));
    put16(out, b + 354, uint16_t(p.players_killed));
    put32(out, b + 424, uint32_t(p.netgame_score));
    // The last field stored ends at byte 435, so kRecordSize must be at least 436.
    put32(out, b + 432, p.access_mask);
  }
  return out;
}

}  // namespace player_writer
