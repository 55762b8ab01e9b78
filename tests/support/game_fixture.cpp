#include "support/game_fixture.h"

#include <algorithm>
#include <cstring>

#include "game/libc/libc.h"
#include "game/world/world_hash.h"
#include "game/world/world_invariants.h"
#include "game/world/world.h"
#include "presentation/device_manager.h"
#include "runtime/fatal.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "support/guest.h"
#include "translation/program.h"

namespace {
// Scratch area for test globals: application-area memory between the data section's end
// and the import vectors.
constexpr uint32_t kScratchStart = 0x01160000;
constexpr uint32_t kScratchEnd = kImportVectorArea;
// Transition vectors of the declared function words: the top of the data section, which no
// test global uses and no declared global reaches (the revisit records run past r2 up to
// 0x01144474; the screen mode record lies at 0x011458F4).
constexpr uint32_t kVectorArea = 0x01148000;
uint32_t vector_area() {
  // A global declared at r2-below ends at the TOC value minus below plus its size. One that ends
  // past kVectorArea would share bytes with the vectors, so it is fatal here.
  for (const game::DataDeclaration& d : game::data_declarations())
    if (kGameTocValue - d.below + d.size > kVectorArea) fatal_error("%s runs into the test vector area", d.name);
  return kVectorArea;
}

// Every declared function word of a known routine holds a vector {synthetic code, TOC}.
void write_synthetic_vectors() {
  const std::vector<game::DataDeclaration>& list = game::data_declarations();
  const uint32_t area = vector_area();
  for (size_t i = 0; i < list.size(); ++i) {
    uint32_t code = game::synthetic_vector_code(i);
    if (code == 0) continue;
    // Synthetic codes lie 4 bytes apart and vectors take 8, so the code's number picks the vector:
    // a code 8 bytes past kSyntheticVectorCode is number 2 and gets the vector at 0x01148010.
    uint32_t vector = area + 8 * ((code - game::kSyntheticVectorCode) / 4);
    if (vector + 8 > kDataSectionAddress + kDataSectionSize) fatal_error("test vector area exhausted");
    guest_write32(vector, code);
    guest_write32(vector + 4, kGameTocValue);
    guest_write32(kGameTocValue - list[i].below, vector);
  }
}

// Every world tick a test runs is followed by the check of the world's rules.
void check_world_after_tick() {
  std::string detail;
  if (const char* rule = game::first_broken_world_rule(game::kRuleAfterTick, detail))
    ADD_FAILURE() << "world rule \"" << rule << "\" broken after tick "
                  << game::world().get(game::world_state_data::tick_count) << ": " << detail;
}
}  // namespace

void GameTest::SetUp() {
  ensure_guest_memory();
  unsetenv("VH_WATCH");
  // One sweep covers the data section, the vector area and the scratch area, so it has to come
  // before write_synthetic_vectors, whose words it would otherwise wipe.
  std::memset(guest_ptr(kDataSectionAddress), 0, kScratchEnd - kDataSectionAddress);
  scratch_top_ = kScratchStart;
  mm_seed_free_ranges();
  // The video driver keeps its unit-table entry, which lives in the heap just reset.
  device_manager_reset_for_tests();
  bind_imports();
  game::reset_libc_state();
  game::clear_stand_ins();
  write_synthetic_vectors();
  for (uint32_t i = 0; i < game::kHookedCount; ++i) game::set_routine_hook(game::Hooked(i), nullptr);
  size_t n = 0;
  const RoutineEntry* rows = program_routine_table(&n);
  // The fixture works on its own copy of the rows, so add_routine can extend and re-sort it while
  // the program's table stays as it was.
  table_.assign(rows, rows + n);
  install_table();
  ctx = GuestContext{};
  crash_context = &ctx;
  game::set_tick_observer(check_world_after_tick);
}

void GameTest::TearDown() {
  restore_handlers();
  game::set_tick_observer(nullptr);
  game::clear_stand_ins();
  crash_context = nullptr;
  unsetenv("VH_WATCH");
  install_program_routine_table();
  build_code_map();
}

// Runs again after each change of table_: push_back may move the rows to new storage and leaves
// the new one out of address order, so the sort, the table pointer and the code map are all
// renewed together.
void GameTest::install_table() {
  std::sort(table_.begin(), table_.end(),
            [](const RoutineEntry& a, const RoutineEntry& b) { return a.address < b.address; });
  set_routine_table(table_.data(), table_.size());
  build_code_map();
  game::place_vector_routines();
}

uint32_t GameTest::entry_of(HostRoutine routine) const {
  for (const RoutineEntry& row : table_)
    if (row.host == routine) return row.address;
  ADD_FAILURE() << "no routine of the table has this host function";
  return 0;
}

void GameTest::stand_in(HostRoutine routine, game::StandIn fn) {
  uint32_t entry = entry_of(routine);
  if (entry) game::set_stand_in(entry, std::move(fn));
}

GameTest::Recorded& GameTest::record(HostRoutine routine, uint32_t result) {
  Recorded& r = recordings_.emplace_back();
  r.result = result;
  stand_in(routine, [&r](GuestContext& c) {
    // The registers are copied before r3 is overwritten, so calls holds the arguments as they came
    // in. The result is read at each call, so a test may change it between calls.
    r.calls.push_back(c);
    c.r[3] = r.result;
  });
  return r;
}

void GameTest::replace_handler(const char* name, ToolboxHandler handler) {
  auto it = handler_registry().find(name);
  // A null handler marks a name that had no entry, which restore_handlers then erases instead of
  // restoring.
  replaced_.emplace_back(name, it == handler_registry().end() ? nullptr : it->second);
  handler_registry()[name] = handler;
  bind_imports();
}

void GameTest::restore_handlers() {
  // Going backwards matters when one name was replaced twice: the second entry holds the first
  // replacement, the first entry holds the original, and the original must be written last.
  for (auto it = replaced_.rbegin(); it != replaced_.rend(); ++it) {
    if (it->second) handler_registry()[it->first] = it->second;
    else handler_registry().erase(it->first);
  }
  replaced_.clear();
}

void GameTest::add_routine(uint32_t address, HostRoutine host, const char* name) {
  table_.push_back({address, host, name});
  install_table();
}

uint32_t GameTest::new_global(uint32_t size, uint32_t align) {
  // Rounds up to a multiple of align, which must be a power of two: from 0x01160005 with align 8
  // the start is 0x01160008.
  uint32_t start = (scratch_top_ + align - 1) & ~(align - 1);
  if (start + size > kScratchEnd) fatal_error("test scratch area exhausted");
  scratch_top_ = start + size;
  std::memset(guest_ptr(start), 0, size);
  return start;
}

uint32_t GameTest::set_toc_slot(uint32_t below, uint32_t size) {
  uint32_t global = new_global(size);
  set_toc_word(below, global);
  return global;
}

void GameTest::set_jump_table(uint32_t below, std::initializer_list<uint32_t> entries) {
  uint32_t a = toc_address(below);
  for (uint32_t e : entries) {
    guest_write32(a, e);
    a += 4;
  }
}

uint32_t GameTest::put_words(std::initializer_list<uint32_t> words) {
  uint32_t start = new_global(uint32_t(4 * words.size()), 4);
  uint32_t a = start;
  for (uint32_t w : words) {
    guest_write32(a, w);
    a += 4;
  }
  return start;
}

uint32_t GameTest::put_cstring(const std::string& text) {
  uint32_t start = new_global(uint32_t(text.size() + 1), 1);
  // Copies the characters alone; the terminating zero is the extra byte that new_global has
  // already cleared.
  std::memcpy(guest_ptr(start), text.data(), text.size());
  return start;
}

uint32_t GameTest::new_vector(uint32_t code, uint32_t toc) { return put_words({code, toc}); }

void GameTest::run(HostRoutine routine) {
  ctx.r[1] = kInitialStackPointer;
  ctx.r[2] = kGameTocValue;
  ctx.lr = kCallerLr;
  // Each register gets its own value, such as 0x5A5A000D in r13 and 1014.25 in f14, so a callee
  // that restores a register from the wrong slot is caught as well as one that does not restore
  // it.
  for (int i = 13; i < 32; ++i) ctx.r[i] = 0x5A5A0000u + uint32_t(i);
  for (int i = 14; i < 32; ++i) ctx.f[i] = 1000.25 + i;
  for (int i = 8; i < 20; ++i) ctx.cr[i] = uint8_t(i & 1);
  GuestContext before = ctx;
  routine(ctx);
  EXPECT_EQ(ctx.r[1], before.r[1]) << "r1 not restored";
  EXPECT_EQ(ctx.r[2], before.r[2]) << "r2 not restored";
  for (int i = 13; i < 32; ++i) EXPECT_EQ(ctx.r[i], before.r[i]) << "r" << i << " not preserved";
  for (int i = 14; i < 32; ++i) EXPECT_EQ(ctx.f[i], before.f[i]) << "f" << i << " not preserved";
  for (int i = 8; i < 20; ++i) EXPECT_EQ(ctx.cr[i], before.cr[i]) << "condition field " << i / 4 << " not preserved";
}

uint32_t GameTest::call(HostRoutine routine, std::initializer_list<uint32_t> args) {
  int k = 3;
  for (uint32_t a : args) ctx.r[k++] = a;
  run(routine);
  return ctx.r[3];
}

double GameTest::call_fp(HostRoutine routine, std::initializer_list<double> fargs,
                         std::initializer_list<uint32_t> args) {
  // The doubles fill f1 onwards and the words r3 onwards, counted separately: the first word goes
  // to r3 however many doubles there are.
  int k = 1;
  for (double f : fargs) ctx.f[k++] = f;
  k = 3;
  for (uint32_t a : args) ctx.r[k++] = a;
  run(routine);
  return ctx.f[1];
}

void GameTest::build_trig_tables() {
  guest_write32(set_toc_slot(30800, 4), 0);
  guest_write32(set_toc_slot(30812, 4), 0);
  set_toc_double(28888, 1.0);
  set_toc_double(28880, 4.0);
  set_toc_double(28896, 1.0 / 256);
  set_toc_double(28912, 1024.0);
  set_toc_double(28904, 0.5);
  call(game::build_trig_tables);
}
