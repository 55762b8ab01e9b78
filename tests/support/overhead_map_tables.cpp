/*
 * Writes the synthetic overhead map tables either straight into guest memory or into a byte image
 * of the data section. Both forms take the same offsets below the TOC value.
 */
#include "support/overhead_map_tables.h"

#include <cstring>

#include "runtime/guest_memory.h"

namespace overhead_map_tables {
namespace {
constexpr uint32_t kTables[] = {kLineDefinitionsAt, kThingDefinitionsAt, kPlayerShapesAt, kAnnotationDefinitionsAt,
                                kNameColorAt,       kSwitchTableAt,      kPolygonColorAt, kPathColorBelow};
}  // namespace

void place() {
  for (uint32_t below : kTables) {
    const std::vector<uint8_t> bytes = table_bytes(below);
    std::memcpy(guest_ptr(kGameTocValue - below), bytes.data(), bytes.size());
  }
}

void place(std::vector<uint8_t>& data_section) {
  for (uint32_t below : kTables) {
    const std::vector<uint8_t> bytes = table_bytes(below);
    size_t at = size_t(kGameTocValue - below - kDataSectionAddress);
    // Grows the image only when the table's end lies beyond it; this precedes taking the address,
    // since resizing can move the storage.
    if (data_section.size() < at + bytes.size()) data_section.resize(at + bytes.size());
    std::memcpy(&data_section[at], bytes.data(), bytes.size());
  }
}

}  // namespace overhead_map_tables
