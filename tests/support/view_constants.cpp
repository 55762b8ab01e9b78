/*
 * Places the 3D view's constants in guest memory at the addresses of the game's own globals.
 */
#include "support/view_constants.h"

#include <cstring>

#include "game/render/view.h"

void place_view_constants(const ViewConstants& k) {
  game::view_k1.set(k.k1);
  game::view_k2.set(k.k2);
  game::view_k3.set(k.k3);
  game::view_k4.set(k.k4);
  game::view_k5.set(k.k5);
  // High word first: the two words form the double 2^52 + 2^31.
  guest_write32(game::view_integer_bias.address, 0x43300000u);
  guest_write32(game::view_integer_bias.address + 4, 0x80000000u);
  uint32_t text = game::too_many_aliases_format.address;
  static_assert(sizeof("aliases past %d") <= game::too_many_aliases_format.size);
  std::memcpy(guest_ptr(text), kTooManyAliasesText, std::strlen(kTooManyAliasesText) + 1);
}
