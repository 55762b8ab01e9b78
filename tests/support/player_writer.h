// Writes the saved game's "plyr" chunk: one 436-byte big-endian player record each, laid
// out from the field list here, independently of the routines that read them. Bytes not
// listed stay 0.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace player_writer {

struct Player {
  int16_t identifier = 0;
  uint16_t flags = 0;
  int16_t color = 0, team = 0;
  std::string name;  // at most 33 characters
  int16_t x = 0, y = 0, z = 0;
  int16_t polygon = 0;
  int16_t facing = 0, elevation = 0;
  int16_t energy = 0, armor = 0;
  int16_t monster_index = -1, object_index = -1;
  int32_t weapon_intensity = 0x8000;
  std::array<int16_t, 64> items = filled(-1);
  int16_t inventory_cursor = -1, open_item = -1;
  int32_t player_damage_given = 0;
  int16_t players_killed = 0;
  int32_t netgame_score = 0;
  uint32_t access_mask = 0;

  static std::array<int16_t, 64> filled(int16_t v) {
    std::array<int16_t, 64> a;
    a.fill(v);
    return a;
  }
};
constexpr uint32_t kRecordSize = 436;

// The chunk's bytes: the records one after another.
std::vector<uint8_t> write_plyr(const std::vector<Player>& players);

}  // namespace player_writer
