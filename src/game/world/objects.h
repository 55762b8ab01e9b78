// Map objects: the 384-slot array of everything drawn as a sprite, the description objects
// are placed from, the per-kind and free lists of slots with their walk cursors, the owner
// kinds and flag bits every module tests, and the records of neighbouring modules that the
// object code reads (liquids, scenery definitions, physics constants, shape animations).
#pragma once
#include "game/kit.h"
#include "game/render/shapes.h"
#include "game/world/map.h"
#include "game/world/mathematics.h"
#include "game/world/physics.h"
#include "game/world/world.h"

namespace game {

// ---------------------------------------------------------------------------------------
// The object record (50 bytes; the whole array is the saved game's chunk 'mobj').
struct map_object {
  VH_RECORD(map_object, 50);
  VH_RECORD_FIELD(point3d, location, 0);  // z is the object's bottom
  VH_FIELD(int16_t, x, 0);
  VH_FIELD(int16_t, y, 2);
  VH_FIELD(int16_t, z, 4);
  VH_FIELD(uint32_t, location_xy, 0);  // x and y as one word, as the game copies them
  VH_FIELD(int16_t, polygon, 6);       // -1 until placed; riders take their host's
  VH_FIELD(int16_t, facing, 8);
  VH_FIELD(uint32_t, shape, 10);  // shape descriptor; a swing door keeps its opening offset here
  VH_FIELD(uint16_t, flags, 14);
  VH_FIELD(uint16_t, sequence, 16);  // frame << 12 | ticks spent in the frame
  VH_FIELD(int16_t, transfer_mode, 18);  // -1: the shape's mode applies
  VH_FIELD(int16_t, transfer_period, 20);
  VH_FIELD(int16_t, transfer_phase, 22);
  VH_FIELD(int16_t, owner_index, 24);  // scenery type, monster, projectile, effect or item type
  VH_FIELD(int16_t, next_object, 26);  // next in the polygon's list
  VH_FIELD(int16_t, parasitic_object, 28);  // first rider
  VH_FIELD(int32_t, sound_pitch, 30);  // 16.16; a swing door keeps its closed facing here
  VH_ARRAY_FIELD(int32_t, velocity, 34, 3);  // x, y, z in 1/64 map unit per tick
  VH_FIELD(int32_t, velocity_x, 34);
  VH_FIELD(int32_t, velocity_y, 38);
  VH_FIELD(int32_t, velocity_z, 42);
  VH_FIELD(int16_t, unused_46, 46);  // 256 at creation, never read
  VH_FIELD(int16_t, mass, 48);       // an item's object holds the item's amount here
};

// Owner kinds (flags & kObjectOwnerMask): also the list an object is in.
constexpr uint16_t kObjectOwnerMask = 0x0007;
constexpr int16_t kObjectOwnerNone = 0;  // riders, a dead player's body
constexpr int16_t kObjectOwnerScenery = 1;
constexpr int16_t kObjectOwnerMonster = 2;  // monsters and the players' bodies
constexpr int16_t kObjectOwnerProjectile = 3;
constexpr int16_t kObjectOwnerEffect = 4;
constexpr int16_t kObjectOwnerItem = 5;
constexpr int16_t kObjectOwnerDestroyedScenery = 6;
constexpr int16_t kObjectOwnerDebris = 7;
constexpr int32_t kObjectOwnerKinds = 8;

// map_object::flags
constexpr uint16_t kObjectCeilingRelative = 0x0008;  // a door's open-or-opening state instead
constexpr uint16_t kObjectSolid = 0x0010;
constexpr uint16_t kObjectHidden = 0x0020;
constexpr uint16_t kObjectSubmerged = 0x0040;
constexpr uint16_t kObjectUnclippedAtMedia = 0x0080;
constexpr uint16_t kObjectFloats = 0x0100;
constexpr uint16_t kObjectWeightless = 0x0200;
constexpr uint16_t kObjectTransferPhaseWrapped = 0x0400;  // events of one tick ...
constexpr uint16_t kObjectLastFrame = 0x0800;
constexpr uint16_t kObjectKeyFrame = 0x1000;
constexpr uint16_t kObjectNewFrame = 0x2000;
constexpr uint16_t kObjectAnimationEvents = 0x3C00;  // ... cleared at the next animation step
constexpr uint16_t kObjectSlotUsed = 0x8000;

// The description an object is placed from (14 bytes).
struct object_location {
  VH_RECORD(object_location, 14);
  VH_RECORD_FIELD(point3d, p, 0);  // z from the polygon's floor, or its ceiling (flag 0x0002)
  VH_FIELD(int16_t, x, 0);
  VH_FIELD(int16_t, y, 2);
  VH_FIELD(int16_t, z, 4);
  VH_FIELD(int16_t, polygon_index, 6);
  VH_FIELD(int16_t, facing, 8);
  VH_FIELD(int16_t, unused_10, 10);
  VH_FIELD(uint16_t, flags, 12);
};
constexpr uint16_t kLocationHidden = 0x0001;
constexpr uint16_t kLocationFromCeiling = 0x0002;

// One cell of the per-kind and free lists; cell i belongs to object i.
struct object_link {
  VH_RECORD(object_link, 8);
  VH_FIELD(int32_t, previous, 0);
  VH_FIELD(int32_t, next, 4);
};

// The array: the slot holds the pointer variable `map_objects` (game/world/world.h).
inline Ref<map_object> get_object(int32_t i) {
  return table_element<map_object>("get_object", map_objects.get(), i, [] { return kMaximumObjects; });
}

// A polygon's object list and an object's chain of riders hold each slot at most once, so
// a walk of one that has taken `steps` >= kMaximumObjects steps has met a loop that only
// damaged data makes: true then, and the walk (named by `walk`) is logged once per level.
bool object_walk_looped(int32_t steps, const char* walk);

// The lists: 384 cells; nine heads (kinds 0..7, then the free list) and nine walk cursors
// (the ninth only ever -1), each a signed 32-bit object index, -1 for none. The TOC words
// hold the arrays' addresses.
VH_TOC_TABLE(object_link, object_links, 30780, kMaximumObjects);
VH_TOC_SLOT(int32_t, object_list_heads, 30776, 36);
VH_TOC_SLOT(int32_t, object_list_cursors, 30784, 36);
constexpr int32_t kFreeObjectList = 8;

inline Ref<object_link> get_object_link(int32_t i) {
  return table_element<object_link>("get_object_link", object_links.address(), i, [] { return kMaximumObjects; });
}
inline uint32_t object_list_head_address(int32_t list) { return object_list_heads.address() + 4 * uint32_t(list); }
inline uint32_t object_list_cursor_address(int32_t list) { return object_list_cursors.address() + 4 * uint32_t(list); }

// ---------------------------------------------------------------------------------------
// Records of neighbouring modules, read by the object code (their modules have no header
// yet; each is declared once, here).

// A liquid (42 bytes, 16 in the block `medias`).
struct media_data {
  VH_RECORD(media_data, 42);
  VH_FIELD(int16_t, type, 0);
  VH_FIELD(uint16_t, flags, 2);
  VH_FIELD(int16_t, light_index, 4);
  VH_FIELD(int16_t, current_direction, 6);
  VH_FIELD(int16_t, current_magnitude, 8);
  VH_FIELD(int16_t, low, 10);
  VH_FIELD(int16_t, high, 12);
  VH_FIELD(int16_t, origin_x, 14);
  VH_FIELD(int16_t, origin_y, 16);
  VH_FIELD(int16_t, height, 18);  // the surface's current height
  VH_FIELD(int32_t, map_value, 20);
  VH_FIELD(int32_t, texture, 24);
  VH_FIELD(int16_t, transfer_mode, 28);
  VH_ARRAY_FIELD(int32_t, current_velocity, 30, 3);
};
inline Ref<media_data> get_media(int32_t i) {
  return table_element<media_data>("get_media", medias.get(), i, [] { return kMediaArraySize / media_data::kSize; });
}

// A scenery type's definition (50 bytes), from the physics file.
struct scenery_definition {
  VH_RECORD(scenery_definition, 50);
  VH_FIELD(uint16_t, flags, 24);
  VH_FIELD(uint32_t, shape, 26);
  VH_FIELD(int16_t, radius, 30);
  VH_FIELD(int16_t, height, 32);
  VH_FIELD(int16_t, mass, 34);
  VH_FIELD(int16_t, destroyed_effect, 36);
  VH_FIELD(uint32_t, destroyed_shape, 38);
  VH_FIELD(int16_t, shrapnel_projectile_type, 42);
  VH_FIELD(int16_t, door_refused_sound, 44);
  VH_FIELD(int16_t, door_opening_sound, 46);
  VH_FIELD(int16_t, door_closing_sound, 48);
};
// scenery_definition::flags
constexpr uint16_t kSceneryDoor = 0x00F0;
constexpr uint16_t kScenerySwingDoor = 0x0030;
constexpr uint16_t kSceneryFixedPanel = 0x0100;
// The slots hold the pointer variable of the table and of its 16-bit count.
VH_TOC_SLOT(uint32_t, scenery_definitions, 30888, 4);
VH_TOC_SLOT(int16_t, number_of_scenery_definitions, 30892, 2);
inline Ref<scenery_definition> get_scenery_definition(int32_t type) {
  return table_element<scenery_definition>("get_scenery_definition", scenery_definitions.get(), type,
                                           [] { return number_of_scenery_definitions.get(); });
}

// Read in the physics file's general settings (physics_globals): the inclusive bounds of
// the collections that may switch to the other of a pair.
constexpr uint32_t kPhysicsLowestPairedCollection = 40;   // s16
constexpr uint32_t kPhysicsHighestPairedCollection = 42;  // s16

constexpr int16_t kStillFramesViewKind = 10;
constexpr uint32_t kShapeAnimationLowLevelShapes = 50;  // s16 per view x frames + frame

// What the renderer draws for an object (10 bytes).
struct shape_and_transfer_mode_data {
  VH_RECORD(shape_and_transfer_mode_data, 10);
  VH_FIELD(int16_t, collection_code, 0);
  VH_FIELD(int16_t, low_level_shape_index, 2);
  VH_FIELD(int16_t, transfer_mode, 4);
  VH_FIELD(int32_t, transfer_phase, 6);  // 16.16 fraction of the period
};

// The view switch of get_object_shape_and_transfer_mode: by view kind (12 entries), and
// the eight-view rule's second switch by octant.
VH_JUMP_TABLE(kObjectViewTable, 25148, 12);
VH_JUMP_TABLE(kObjectOctantTable, 25180, 8);

}  // namespace game
