/*
 * Fills each elevator's record by fixed byte offsets, then joins the records in input order with
 * no header or count.
 */
#include "support/elevator_writer.h"

#include <cstddef>

namespace elevator_writer {
namespace {
// Overwrites in place without growing `out`, so `at + 1` must be inside it; -1 becomes FF FF.
void put16(std::vector<uint8_t>& out, std::size_t at, int16_t v) {
  out[at] = uint8_t(uint16_t(v) >> 8);
  out[at + 1] = uint8_t(v);
}
}  // namespace

std::vector<uint8_t> lvtr(const Elevator& e) {
  std::vector<uint8_t> out(52, 0);
  for (std::size_t i = 0; i < 4; ++i) {
    put16(out, 0 + 2 * i, e.polygons[i]);
    put16(out, 8 + 2 * i, e.doors[i]);
    put16(out, 16 + 2 * i, e.panels[i]);
    put16(out, 24 + 2 * i, e.levels[i]);
  }
  put16(out, 32, e.floor_limit);
  // Nine values end at +51, exactly filling the record.
  for (std::size_t i = 0; i < e.tail.size(); ++i) put16(out, 34 + 2 * i, e.tail[i]);
  return out;
}

// Record i starts at byte 52 * i; an empty list gives no bytes.
std::vector<uint8_t> lvtr_chunk(const std::vector<Elevator>& elevators) {
  std::vector<uint8_t> out;
  for (const Elevator& e : elevators) {
    std::vector<uint8_t> r = lvtr(e);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

}  // namespace elevator_writer
