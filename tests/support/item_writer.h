// Writes the physics file's 'ITpx' records: one item type each, 68 big-endian bytes, laid
// out from the field list here, independently of the routines that read them; and the
// pick-up table of code addresses by item kind. Bytes the item routines never read stay 0.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace item_writer {

struct Item {
  std::string name;              // at most 47 characters, zero-terminated
  int16_t kind = 0;              // 0 weapon, 1 ammunition, 2 powerup, 3 and 4 inventory, 5 access, 6 ball, 7 empty
  uint32_t shape = 0;            // shape descriptor on the map
  int16_t maximum_count = 1;
  uint16_t invalid_environments = 0;  // 0x2000 not networked, 0x4000 not alone, others the level's
  uint32_t powerup = 0;
  int16_t amount = 0;
  int16_t pickup_sound = -1;
  int16_t count_per_pickup = 1;
};
constexpr uint32_t kRecordSize = 68;

// Test types of plausible sizes (not the values of any game file).
Item weapon();       // a weapon (kind 0)
Item ammunition();   // its magazines (kind 1), one round worth 1
Item powerup();      // kind 2
Item access();       // kind 5
Item inventory();    // kind 3, shown in the hand
Item ball();         // kind 6

std::vector<uint8_t> write_itpx(const std::vector<Item>& items);

// The pick-up cases' code addresses, in kind order 0..7: weapon, count (ammunition), powerup,
// count, count (inventory), access, ball, empty. Which of kinds 2, 5 and 7 is which is the
// game's data; this is the assignment the tests take.
std::vector<uint32_t> pickup_cases();

}  // namespace item_writer
