#include "support/world_fixture.h"

#include "runtime/translated.h"

namespace {
struct SlotBlock {
  uint32_t below;
  uint32_t size;
};
// The world's blocks behind TOC slots, by slot offset and size.
constexpr SlotBlock kSlotBlocks[] = {
    {31128, game::kMapInformationSize},     {31136, game::world_state_data::kSize},
    {30996, game::kMonsterArraySize},       {31004, game::kProjectileArraySize},
    {31044, game::kMapObjectArraySize},     {31104, game::kMediaArraySize},
    {31116, game::kPlatformArraySize},      {31112, game::kAmbientSoundImageArraySize},
    {30988, game::kRandomSoundImageArraySize}, {30792, game::kStainArraySize},
    {30984, game::kMapAnnotationArraySize}, {31120, game::kSavedObjectArraySize},
};
// Pointer variables behind slots that hold no block of the world's own (the geometry).
constexpr uint32_t kGeometrySlots[] = {31132, 31148, 30968, 31144, 31108, 30972, 30976};
}  // namespace

void WorldTest::SetUp() {
  GameTest::SetUp();
  calls.clear();
  for (const SlotBlock& s : kSlotBlocks) set_toc_slot(s.below, 4);
  for (uint32_t below : kGeometrySlots) set_toc_slot(below, 4);
}

void WorldTest::install_blocks() {
  // The slot holds the variable's address; the new block's address goes into that variable, not
  // into the slot.
  for (const SlotBlock& s : kSlotBlocks) guest_write32(guest_read32(toc_address(s.below)), new_global(s.size));
  game::effects.set(new_global(game::kEffectArraySize));
  game::lights.set(new_global(game::kLightArraySize));
}

void WorldTest::log_calls(std::initializer_list<HostRoutine> routines, uint32_t result) {
  for (HostRoutine r : routines) log_call(r, [result](GuestContext&) { return result; });
}

void WorldTest::log_call(HostRoutine routine, std::function<uint32_t(GuestContext&)> answer) {
  std::string name = guest_function_name(entry_of(routine));
  stand_in(routine, [this, name, answer](GuestContext& c) {
    // The registers are copied before the answer runs: r3 brings in the first argument and takes
    // the result, so a later copy would lose the argument.
    calls.push_back({name, c});
    c.r[3] = answer(c);
  });
}

std::vector<std::string> WorldTest::call_names() const {
  std::vector<std::string> names;
  for (const Call& c : calls) names.push_back(c.name);
  return names;
}

std::vector<GuestContext> WorldTest::calls_of(const std::string& name) const {
  std::vector<GuestContext> out;
  for (const Call& c : calls)
    if (c.name == name) out.push_back(c.regs);
  return out;
}
