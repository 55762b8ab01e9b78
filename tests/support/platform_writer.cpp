/*
 * Turns plain descriptions of lights, platforms and control panels into fixed-size big-endian
 * records. Each record writer makes a zeroed Out of the full record size and stores fields at
 * fixed offsets, so bytes that no line writes stay 0. A platform's description has one shared
 * routine, used for a record of its own and for the defaults inside a definition. Finished records
 * are joined by chunk().
 */
#include "support/platform_writer.h"

namespace platform_writer {
namespace {
// The stores never grow the buffer, so each offset must fit the size given to the constructor.
struct Out {
  std::vector<uint8_t> bytes;
  explicit Out(size_t size) : bytes(size, 0) {}
  // Taking int32_t lets signed and unsigned 16-bit fields share one routine. Only the low 16 bits
  // are kept: -1 becomes FF FF.
  void i16(size_t at, int32_t v) {
    bytes[at] = uint8_t(uint32_t(v) >> 8);
    bytes[at + 1] = uint8_t(v);
  }
  void u32(size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
  }
};

// Where the file keeps the function of each state 0..5.
constexpr size_t kStateOffsets[6] = {34, 6, 20, 76, 48, 62};

// Covers 20 bytes from `at`; the other 12 of the 32-byte description keep the caller's zeros.
void put_map_platform(Out& o, size_t at, const MapPlatform& p) {
  o.i16(at + 0, p.type);
  o.i16(at + 2, p.speed);
  o.i16(at + 4, p.delay);
  o.i16(at + 6, p.top_level);
  o.i16(at + 8, p.bottom_level);
  o.u32(at + 10, p.static_flags);
  o.i16(at + 14, p.polygon);
  o.i16(at + 16, p.tag);
  o.i16(at + 18, p.access_level);
}
}  // namespace

std::vector<uint8_t> lite(const Light& light) {
  Out o(100);
  o.i16(0, light.type);
  o.i16(2, light.flags);
  o.i16(4, light.phase);
  for (size_t s = 0; s < 6; ++s) {
    const LightingFunction& f = light.states[s];
    // A function takes 14 bytes, and the file's order is not the state order: state 1 comes first
    // at 6, then 2, 0, 4, 5, and 3 at 76, which ends at 90 where the tag goes.
    size_t at = kStateOffsets[s];
    o.i16(at, f.kind);
    o.i16(at + 2, f.period);
    o.i16(at + 4, f.period_spread);
    o.u32(at + 6, uint32_t(f.intensity));
    o.u32(at + 10, uint32_t(f.intensity_spread));
  }
  o.i16(90, light.tag);
  return o.bytes;
}

std::vector<uint8_t> plat(const MapPlatform& platform) {
  Out o(32);
  put_map_platform(o, 0, platform);
  return o.bytes;
}

std::vector<uint8_t> platform_record(const Platform& p) {
  Out o(142);
  o.i16(0, p.type);
  o.u32(2, p.static_flags);
  o.i16(6, p.speed);
  o.i16(8, p.delay);
  o.i16(10, p.lowest_floor);
  o.i16(12, p.highest_floor);
  o.i16(14, p.lowest_ceiling);
  o.i16(16, p.highest_ceiling);
  o.i16(18, p.polygon);
  o.i16(20, p.dynamic_flags);
  o.i16(22, p.floor);
  o.i16(24, p.ceiling);
  o.i16(26, p.restart_countdown);
  for (size_t v = 0; v < 8; ++v) {
    // Eight owners of 8 bytes fill 28 to 91, so the parent follows at 92.
    size_t at = 28 + 8 * v;
    o.i16(at, p.owners[v].first_polygon);
    o.i16(at + 2, p.owners[v].polygon_count);
    o.i16(at + 4, p.owners[v].first_line);
    o.i16(at + 6, p.owners[v].line_count);
  }
  o.i16(92, p.parent);
  o.i16(94, p.tag);
  o.i16(96, p.access_level);
  return o.bytes;
}

std::vector<uint8_t> platform_definition(const PlatformDefinition& d) {
  Out o(60);
  o.i16(0, d.start_extending_sound);
  o.i16(2, d.start_contracting_sound);
  o.i16(4, d.stop_extended_sound);
  o.i16(6, d.stop_contracted_sound);
  o.i16(8, d.obstructed_sound);
  o.i16(10, d.uncontrollable_sound);
  o.i16(12, d.moving_sound);
  // The defaults occupy a whole 32-byte description, 16 to 47, so the damage fields start at 48.
  put_map_platform(o, 16, d.defaults);
  o.i16(48, d.damage_type);
  o.i16(50, d.damage_flags);
  o.i16(52, d.damage_base);
  o.i16(54, d.damage_random);
  o.u32(56, uint32_t(d.damage_scale));
  return o.bytes;
}

std::vector<uint8_t> cppx(const ControlPanel& p) {
  Out o(46);
  // Bytes 0 to 23, 26 and 27 have no field in ControlPanel and stay 0.
  o.i16(24, p.panel_class);
  o.i16(28, p.collection);
  o.i16(30, p.off_shape);
  o.i16(32, p.on_shape);
  o.i16(34, p.activating_sound);
  o.i16(36, p.deactivating_sound);
  o.i16(38, p.unusable_sound);
  o.u32(40, uint32_t(p.pitch));
  o.i16(44, p.item_type);
  return o.bytes;
}

std::vector<uint8_t> chunk(const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> out;
  // Records are neither padded nor checked for length; an empty list gives an empty chunk.
  for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

}  // namespace platform_writer
