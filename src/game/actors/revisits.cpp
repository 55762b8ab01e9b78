// Bringing a level back as the players left it, from its revisit record: the objects first,
// then the broken wall lines, then the polygons already seen on the overhead map.
//
// The record's writers store without a limit and a saved game may be damaged, so every
// count is held to what the record and the level can hold: at most 384 entries, 50 broken
// lines and 64 bytes of polygon bits (never more than the level's polygons need); a line or
// side index outside the level is skipped.
#include "game/actors/monsters.h"
#include "game/actors/revisits.h"
#include "game/world/map.h"
#include "game/world/objects.h"
#include "game/world/world.h"

namespace game {
namespace {
int32_t bounded(int32_t count, int32_t limit) { return count < 0 ? 0 : count > limit ? limit : count; }

// Removes the side's outermost layer: its transparent texture, else its second texture.
void peel_side(int32_t side) {
  if (!side_in_level(side)) return;
  Ref<side_data> s = get_side(side);
  if (s.get(side_data::transparent_texture_descriptor) != 0xFFFFFFFFu) {
    s.set(side_data::transparent_texture_descriptor, 0xFFFFFFFFu);
  } else if (s.at(side_data::primary_texture).get(side_texture_definition::texture) != 0xFFFFFFFFu) {
    s.at(side_data::primary_texture).set(side_texture_definition::texture, 0xFFFFFFFFu);
  }
}
}  // namespace
}  // namespace game

// PlaceRevisitedLevelObjects(record): the entry's guard has already sent a record outside
// the 28 to a fresh placement.
VH_ROUTINE_BODY(PlaceRevisitedLevelObjects) {
  const uint32_t record = ctx.r[3];
  Ref<revisit_record> r{record};

  for (int32_t i = 0; i < bounded(r.get(revisit_record::object_count), kRevisitMaximumEntries); ++i) {
    Ref<revisit_entry> entry = revisit_entry_at(record, i);
    const uint32_t location = entry.address + kRevisitEntryLocationOffset;
    switch (entry.get(revisit_entry::owner_kind)) {
      case kObjectOwnerItem: {
        int32_t m = s16(self.call(new_item, location, entry.get(revisit_entry::type)));
        if (m != -1) get_object(m).set(map_object::flags, entry.get(revisit_entry::object_flags));
        break;
      }
      case kObjectOwnerMonster: {
        int32_t m = s16(self.call(new_monster, location, entry.get(revisit_entry::type)));
        if (m != -1) get_object(get_monster(m).get(monster_data::object)).set(map_object::flags, entry.get(revisit_entry::object_flags));
        break;
      }
      case kObjectOwnerDebris:
        self.call(new_map_object, location, entry.get(revisit_entry::shape), int16_t(kObjectOwnerDebris));
        break;
      default:
        break;
    }
    self.poll();
  }

  for (int32_t i = 0; i < bounded(r.get(revisit_record::broken_line_count), kRevisitMaximumBrokenLines); ++i) {
    const int32_t index = r.get(revisit_record::broken_lines, uint32_t(i));
    if (line_in_level(index)) {
      Ref<line_data> line = get_line(index);
      line.set(line_data::flags,
               uint16_t((line.get(line_data::flags) & ~kRevisitLineFlagsCleared) | kRevisitLineFlagsSet));
      line.set(line_data::texture_movie, 0);
      peel_side(line.get(line_data::clockwise_polygon_side_index));
      peel_side(line.get(line_data::counterclockwise_polygon_side_index));
    }
    self.poll();
  }

  // No more bytes than the level's polygons need, nor than the record holds.
  const int32_t needed = (int32_t(world().get(world_state_data::polygon_count)) + 7) >> 3;
  const int32_t bytes = bounded(r.get(revisit_record::polygon_bits_length),
                                needed < int32_t(kRevisitPolygonBitsCapacity) ? needed : int32_t(kRevisitPolygonBitsCapacity));
  if (bytes > 0)
    self.call(memcpy, overhead_map_polygon_bits.get(), r.address + revisit_record::polygon_bits.offset, bytes);
}
