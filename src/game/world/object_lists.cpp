// The nine lists of object slots (one per owner kind, one of free slots), their walk
// cursors, their set-up at each level and their rebuild after a saved game is loaded.
#include "game/shell/shell.h"
#include "game/world/objects.h"

namespace game {
namespace {
int32_t head(int32_t list) { return load<int32_t>(object_list_head_address(list)); }
void set_head(int32_t list, int32_t v) { store<int32_t>(object_list_head_address(list), v); }

// Pushes slot i at the head of a list.
void push_on_list(int32_t list, int32_t i) {
  int32_t old = head(list);
  get_object_link(i).set(object_link::previous, -1);
  get_object_link(i).set(object_link::next, old);
  if (old != -1) get_object_link(old).set(object_link::previous, i);
  set_head(list, i);
}

// Takes slot i out of the list of kind k; its own cell is left as it was.
void unlink_from_list(int32_t k, int32_t i) {
  int32_t previous = get_object_link(i).get(object_link::previous);
  int32_t next = get_object_link(i).get(object_link::next);
  if (previous == -1) set_head(k, next);
  else get_object_link(previous).set(object_link::next, next);
  if (next != -1) get_object_link(next).set(object_link::previous, previous);
}

// A saved object's shape fitted to the collection of its pair that this machine uses:
// collections within the physics file's bounds come in pairs, the first a multiple of 5.
void fit_saved_shape(Routine& self, int32_t i) {
  uint32_t shape = get_object(i).get(map_object::shape);
  uint32_t s = shape & 0x3FF, c = (shape >> 10) & 0x3FF, t = (shape >> 20) & 0xF;
  uint32_t info = physics_globals.get();
  int32_t lowest = load<int16_t>(info + kPhysicsLowestPairedCollection);
  int32_t highest = load<int16_t>(info + kPhysicsHighestPairedCollection);
  if (int32_t(c) < lowest || int32_t(c) > highest) return;
  uint32_t b = c % 5 == 0 ? 1 : 0;
  if (b == system_info().get(system_information_data::memory_over_6656000)) return;
  if (b == 0) {
    c -= 1;
  } else if (self.call(collection_exists, int16_t(c + 1)) & 0xFF) {
    c += 1;
  }
  get_object(i).set(map_object::shape, t << 20 | c << 10 | s);
}
}  // namespace
}  // namespace game

// initialize_object_links(): every slot free, in index order; every kind's list empty and
// no walk under way.
VH_ROUTINE(initialize_object_links) {
  for (int32_t i = 0; i < kMaximumObjects; ++i) {
    get_object_link(i).set(object_link::previous, i - 1);
    get_object_link(i).set(object_link::next, i + 1);
    self.poll();
  }
  get_object_link(kMaximumObjects - 1).set(object_link::next, -1);
  for (int32_t k = 0; k < kObjectOwnerKinds; ++k) {
    set_head(k, -1);
    store<int32_t>(object_list_cursor_address(k), -1);
    self.poll();
  }
  set_head(kFreeObjectList, 0);
  store<int32_t>(object_list_cursor_address(kFreeObjectList), -1);
}

// build_links_from_objects(): the lists rebuilt from the objects' flags after a saved game
// is loaded, highest index first; the shapes of objects in use are fitted to this
// machine's collections. The cursors are left alone.
VH_ROUTINE(build_links_from_objects) {
  for (int32_t k = 0; k <= kFreeObjectList; ++k) {
    set_head(k, -1);
    self.poll();
  }
  for (int32_t i = 0; i < kMaximumObjects; ++i) {
    if (get_object(i).get(map_object::flags) & kObjectSlotUsed) {
      fit_saved_shape(self, i);
      push_on_list(get_object(i).get(map_object::flags) & kObjectOwnerMask, i);
    } else {
      push_on_list(kFreeObjectList, i);
    }
    self.poll();
  }
}

// get_first_object_link(kind) -> the first object of the kind's list (8: the free list).
VH_ROUTINE(get_first_object_link) { ctx.r[3] = uint32_t(head(s16(ctx.r[3]))); }

// get_link(object) -> the address of the object's list cell.
VH_ROUTINE(get_link) { ctx.r[3] = get_object_link(s16(ctx.r[3])).address; }

// set_object_owner(object, kind): the object moves to the head of the new kind's list.
// The cursors are not touched: a walk about to visit it follows it into its new list.
VH_ROUTINE(set_object_owner) {
  int32_t i = s16(ctx.r[3]);
  int32_t kind = s16(ctx.r[4]);
  Ref<map_object> object = get_object(i);
  unlink_from_list(object.get(map_object::flags) & kObjectOwnerMask, i);
  object.set(map_object::flags, uint16_t((object.get(map_object::flags) & 0xFFF8) | uint16_t(kind)));
  push_on_list(kind, i);
}

// remove_object_links(object): the slot moves from its kind's list to the head of the free
// list; a walk about to visit it visits its successor instead. The caller clears the
// object's in-use flag. A free slot's previous field is not kept.
VH_ROUTINE(remove_object_links) {
  int32_t i = s16(ctx.r[3]);
  int32_t k = get_object(i).get(map_object::flags) & kObjectOwnerMask;
  int32_t next = get_object_link(i).get(object_link::next);
  unlink_from_list(k, i);
  uint32_t cursor = object_list_cursor_address(k);
  if (load<int32_t>(cursor) == i) store<int32_t>(cursor, next);
  int32_t free_head = head(kFreeObjectList);
  if (free_head != -1) get_object_link(free_head).set(object_link::previous, i);
  get_object_link(i).set(object_link::next, free_head);
  set_head(kFreeObjectList, i);
}
