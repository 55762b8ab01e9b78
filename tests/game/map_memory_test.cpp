// The world's memory with the real Memory Manager: the start-up blocks, the map-structure
// buffer and its chunks, the clearing for a new game and a new level, annotations and the
// allocation with fall-backs.
#include <algorithm>
#include <cstring>
#include <functional>
#include <regex>

#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "support/log_capture.h"
#include "support/world_fixture.h"

namespace VH_TEST_UNIT {

using game::load;
using game::store;
using game::world_state_data;

namespace {

// Fixture for tests that run the real allocator. It checks results in three ways: block sizes read
// back from the allocator's log, byte patterns laid down in guest memory, and the recorded
// sequence of calls.
struct MapMemoryTest : WorldTest {
  // The sizes of the "alloc" lines that the Memory Manager logs while `fn` runs.
  std::vector<uint32_t> allocations(const std::function<void()>& fn) {
    // The sizes come from the log text, so this helper depends on the wording "alloc N -> " and on
    // the order of the lines. A change to that message would make each list come back empty.
    std::string log = capture_log(fn, LOG_MEM);
    std::vector<uint32_t> sizes;
    std::regex line("alloc (\\d+) -> ");
    // The default-constructed `end` is the iterator's end marker. Group 1 of each match is the
    // decimal size.
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
      sizes.push_back(uint32_t(std::stoul((*it)[1])));
    return sizes;
  }
  // Writes straight through the host pointer, so filling a block adds nothing to the recorded
  // calls that the tests count.
  void fill(uint32_t address, uint32_t size, uint8_t byte) { std::memset(guest_ptr(address), byte, size); }
  bool all(uint32_t address, uint32_t size, uint8_t byte) {
    const uint8_t* p = guest_ptr(address);
    return std::all_of(p, p + size, [byte](uint8_t b) { return b == byte; });
  }
  // A stand-in for memset that logs the call and clears as the routine would.
  void log_memset() {
    log_call(game::memset, [](GuestContext& c) {
      std::memset(guest_ptr(c.r[3]), int(c.r[4] & 0xFF), c.r[5]);
      return c.r[3];
    });
  }
};

// Checks start-up from both sides: the sizes requested, in order, and the address that each global
// ends up holding. Swapping two allocations, or storing one in the wrong global, fails here.
TEST_F(MapMemoryTest, StartUpAllocatesTheBlocksInOrderAndNamesThem) {
  log_calls({game::allocate_player_memory});
  std::vector<uint32_t> sizes = allocations([this] { call(game::allocate_map_memory); });
  EXPECT_EQ(sizes, (std::vector<uint32_t>{88, 604, 14080, 1088, 19200, 2048, 8192, 672, 131072, 9088, 1024,
                                           2048, 1280, 1440, 6144}));
  // A fresh heap gives the blocks one after another: each global names its block.
  uint32_t next = kApplicationHeapStart;
  // Each block is expected at the end of the previous one rounded up to 16, with no gap for a
  // header. For example, 88 bytes take 96 and 604 take 608, so the third block starts 704 bytes
  // into the heap. The calls below must therefore follow allocation order.
  auto expect_block = [&](const char* what, uint32_t block, uint32_t size) {
    EXPECT_EQ(block, next) << what;
    next += (size + 15) & ~15u;
  };
  expect_block("map_information", game::map_information.get(), 88);
  expect_block("world_state", game::world_state.get(), 604);
  expect_block("monsters", game::monsters.get(), 14080);
  expect_block("projectiles", game::projectiles.get(), 1088);
  expect_block("map_objects", game::map_objects.get(), 19200);
  expect_block("effects", game::effects.get(), 2048);
  expect_block("lights", game::lights.get(), 8192);
  expect_block("medias", game::medias.get(), 672);
  expect_block("map_structure", game::map_structure.get(), 131072);
  expect_block("platforms", game::platforms.get(), 9088);
  expect_block("ambient_sound_images", game::ambient_sound_images.get(), 1024);
  expect_block("random_sound_images", game::random_sound_images.get(), 2048);
  expect_block("stains", game::stains.get(), 1280);
  expect_block("map_annotations", game::map_annotations.get(), 1440);
  expect_block("saved_objects", game::saved_objects.get(), 6144);
  // The structure buffer starts with its full capacity and nothing carved from it, which is the
  // state that get_map_structure_chunk builds on.
  EXPECT_EQ(game::map_structure_size.get(), 131072);
  EXPECT_EQ(game::map_structure_used.get(), 0u);
  EXPECT_TRUE(all(game::map_structure.get(), 131072, 0));
  EXPECT_EQ(call_names(), std::vector<std::string>{"allocate_player_memory"});
}

// Follows one buffer through a first allocation, a smaller request, a larger request and then
// carving. Each step relies on the state left by the one before.
TEST_F(MapMemoryTest, TheBufferGrowsToExactlyTheSizeAskedAndNeverShrinks) {
  call(game::reallocate_map_structure_memory, {131072});
  uint32_t first = game::map_structure.get();
  ASSERT_NE(first, 0u);

  // Less than it has: the same buffer, only the size asked cleared, carving restarts.
  fill(first, 131072, 0xAA);
  // A non-zero value is planted so that the reset to 0 can be seen. Without the reset, the next
  // level's chunks would start 777 bytes into the buffer.
  game::map_structure_used.set(777);
  // An empty list proves that the request was met from the existing buffer without going to the
  // allocator.
  EXPECT_TRUE(allocations([this] { call(game::reallocate_map_structure_memory, {1000}); }).empty());
  EXPECT_EQ(game::map_structure.get(), first);
  EXPECT_EQ(game::map_structure_size.get(), 131072);
  EXPECT_EQ(game::map_structure_used.get(), 0u);
  EXPECT_TRUE(all(first, 1000, 0));
  // The clearing covers the bytes asked for, not the capacity, so old contents remain past byte
  // 1000.
  EXPECT_TRUE(all(first + 1000, 131072 - 1000, 0xAA));

  // More: the old buffer is released and one of exactly that size made and cleared.
  uint32_t free_before = heap_free_total();
  game::map_structure_used.set(5);
  EXPECT_EQ(allocations([this] { call(game::reallocate_map_structure_memory, {200000}); }),
            std::vector<uint32_t>{200000});
  EXPECT_EQ(game::map_structure_size.get(), 200000);
  // The free total falls by 200000 - 131072 = 68928 bytes, which shows that the old buffer was
  // given back. Both sizes are multiples of 16, so rounding does not disturb the sum.
  EXPECT_EQ(heap_free_total(), free_before + 131072 - 200000);
  EXPECT_EQ(game::map_structure_used.get(), 0u);
  EXPECT_TRUE(all(game::map_structure.get(), 200000, 0));

  // Chunks follow each other with no alignment.
  uint32_t base = game::map_structure.get();
  uint32_t offset = 0;
  // The sizes come to 396, 350, 112, 96, 2240, 1 and 1 bytes, giving offsets 0, 396, 746, 858,
  // 954, 3194 and 3195. Offsets 746 and 3195 would move if chunks were rounded up to 4 bytes.
  for (uint32_t size : {3u * 132, 5u * 70, 7u * 16, 3u * 32, 3u * 64 + 2048, 1u, 1u}) {
    EXPECT_EQ(call(game::get_map_structure_chunk, {size}), base + offset);
    offset += size;
  }
  // The used count is the plain sum of the sizes, 3196 here, with no padding added.
  EXPECT_EQ(game::map_structure_used.get(), offset);
}

// The alert is only recorded, so control returns from it. That lets the test see that the null
// buffer is not cleared afterwards.
TEST_F(MapMemoryTest, AFailedBufferAllocationAlertsWithTheSizeAsked) {
  Recorded& alert = record(game::alert_user);
  Recorded& clear = record(game::memset);
  // This is the largest multiple of 16 that a signed 32-bit size can hold, just under 2 GB, so the
  // heap cannot supply it.
  call(game::reallocate_map_structure_memory, {0x7FFFFFF0});
  EXPECT_EQ(game::map_structure.get(), 0u);
  EXPECT_TRUE(clear.calls.empty());
  ASSERT_EQ(alert.calls.size(), 1u);
  EXPECT_EQ(alert.calls[0].r[3], 0u);    // fatal
  EXPECT_EQ(alert.calls[0].r[4], 128u);  // string list
  EXPECT_EQ(alert.calls[0].r[5], 14u);   // string index
  EXPECT_EQ(alert.calls[0].r[6], 0x7FFFFFF0u);
}

TEST_F(MapMemoryTest, FixedCountsAndTheIndexCapacity) {
  install_blocks();
  call(game::recalculate_map_counts);
  // The counts agree with the start-up block sizes: 19200 / 384 is 50 bytes an object and 14080 /
  // 220 is 64 bytes a monster. A count and its block size have to change together.
  EXPECT_EQ(world().get(world_state_data::object_count), 384);
  EXPECT_EQ(world().get(world_state_data::monster_count), 220);
  EXPECT_EQ(world().get(world_state_data::projectile_count), 32);
  EXPECT_EQ(world().get(world_state_data::effect_count), 64);
  EXPECT_EQ(world().get(world_state_data::light_count), 64);
  // The capacity is half the byte size, and an odd byte is dropped. The top bit is set on purpose:
  // a signed shift would give 0xC0000001 instead.
  call(game::set_map_index_buffer_size, {0x80000003u});
  EXPECT_EQ(game::map_index_capacity.get(), 0x40000001u);  // a logical shift
}

// Fills the world and its blocks with known bytes, starts a level, then compares the whole world
// record, the order of the clears and the blocks that must survive.
TEST_F(MapMemoryTest, ANewLevelKeepsTheGameAndClearsTheLevel) {
  install_blocks();
  uint32_t w = game::world_state.get();
  // The pattern makes bytes 0 to 25 distinct and non-zero (1, 8, 15 up to 176), so a kept byte
  // that was cleared or moved shows up.
  for (uint32_t i = 0; i < world_state_data::kSize; ++i) game::store<uint8_t>(w + i, uint8_t(i * 7 + 1));
  world().set(world_state_data::level_tally_a, 3);
  world().set(world_state_data::level_tally_b, 4);
  world().set(world_state_data::game_tally_a, 100);
  // At the 16-bit maximum, adding the level's 4 has to wrap, which tests the width of the sum.
  world().set(world_state_data::game_tally_b, 32767);
  // Copied before the call, since the call overwrites the record in place.
  std::vector<uint8_t> before(guest_ptr(w), guest_ptr(w) + world_state_data::kSize);
  // Two reads are needed to reach a block: the table slot holds the address of a global, and that
  // global holds the address of the block.
  for (uint32_t below : {31128u, 30996u, 31004u, 31044u, 31104u, 31116u, 31112u, 30988u, 30792u, 30984u, 31120u}) {
    uint32_t block = guest_read32(guest_read32(toc_address(below)));
    fill(block, 16, 0xAA);
  }
  fill(game::effects.get(), game::kEffectArraySize, 0xAA);
  fill(game::lights.get(), game::kLightArraySize, 0xAA);
  fill(game::stains.get(), game::kStainArraySize, 0xAA);
  // One read is enough here because the pointer globals themselves are the target. They get a
  // non-null value so that the later checks for 0 mean something.
  for (uint32_t below : {31132u, 31148u, 30968u, 31144u, 30972u, 30976u}) guest_write32(guest_read32(toc_address(below)), 0x02345678);
  game::next_stain_index.set(9);
  log_memset();
  log_calls({game::initialize_object_links});

  call(game::initialize_map_for_new_level);

  std::vector<uint8_t> expected(world_state_data::kSize, 0);
  std::copy(before.begin(), before.begin() + 26, expected.begin());  // +0 .. +25 kept
  expected[26] = expected[27] = 0xFF;                                // +26 = -1
  expected[594] = 0, expected[595] = 103;                            // 100 + 3
  // Guest halfwords are stored high byte first, so 32771, or 0x8003, appears as 0x80 then 0x03.
  expected[596] = 0x80, expected[597] = 0x03;                        // 32767 + 4, 16 bits
  EXPECT_EQ(std::vector<uint8_t>(guest_ptr(w), guest_ptr(w) + world_state_data::kSize), expected);

  EXPECT_EQ(call_names(), (std::vector<std::string>{"memset", "memset", "memset", "memset", "memset", "memset",
                                                    "memset", "memset", "memset", "initialize_object_links"}));
  struct Cleared {
    uint32_t block, size;
  };
  // The first nine recorded calls must match this table in address, value and size. The object
  // links are set up last, after the object array has been cleared.
  const Cleared order[] = {{w, 604},
                           {game::map_information.get(), 88},
                           {game::effects.get(), 2048},
                           {game::projectiles.get(), 1088},
                           {game::monsters.get(), 14080},
                           {game::map_objects.get(), 19200},
                           {game::lights.get(), 8192},
                           {game::medias.get(), 672},
                           {game::stains.get(), 1280}};
  for (size_t i = 0; i < std::size(order); ++i) {
    EXPECT_EQ(calls[i].regs.r[3], order[i].block) << i;
    EXPECT_EQ(calls[i].regs.r[4], 0u) << i;
    EXPECT_EQ(calls[i].regs.r[5], order[i].size) << i;
  }
  // What the level's chunks overwrite is left alone.
  EXPECT_TRUE(all(game::platforms.get(), 16, 0xAA));
  // Only the first 16 bytes of these blocks were filled above, so only those can be checked.
  EXPECT_TRUE(all(game::ambient_sound_images.get(), 16, 0xAA));
  EXPECT_TRUE(all(game::random_sound_images.get(), 16, 0xAA));
  EXPECT_TRUE(all(game::map_annotations.get(), 16, 0xAA));
  EXPECT_TRUE(all(game::saved_objects.get(), 16, 0xAA));
  for (uint32_t geometry : {game::polygons.get(), game::sides.get(), game::lines.get(), game::endpoints.get(),
                            game::overhead_map_line_bits.get(), game::overhead_map_polygon_bits.get()})
    EXPECT_EQ(geometry, 0u);
  EXPECT_EQ(game::next_stain_index.get(), 0);
}

// Unlike a new level, a new game keeps nothing of the world record, not even its first 26 bytes.
TEST_F(MapMemoryTest, ANewGameClearsTheWorldAndEveryRevisitRecord) {
  install_blocks();
  // The records lie at the global's own address, so there is no pointer to follow as there is for
  // the heap blocks.
  uint32_t records = game::revisit_records.address;
  uint32_t size = game::kRevisitRecordSize * game::kRevisitRecordCount;
  fill(game::world_state.get(), 604, 0x5C);
  // The fill runs two bytes past each end of the array. Those four bytes act as guards against
  // clearing too much.
  fill(records - 2, size + 4, 0x77);
  log_memset();
  log_calls({game::initialize_object_links, game::initialize_players, game::initialize_monsters});
  call(game::initialize_map_for_new_game);
  EXPECT_TRUE(all(game::world_state.get(), 604, 0));
  EXPECT_TRUE(all(records, size, 0));
  EXPECT_TRUE(all(records - 2, 2, 0x77));  // the stain index before them
  EXPECT_TRUE(all(records + size, 2, 0x77));
  std::vector<std::string> expected = {"memset", "initialize_object_links", "initialize_players",
                                       "initialize_monsters"};
  expected.insert(expected.end(), 28, "memset");
  EXPECT_EQ(call_names(), expected);
  for (uint32_t level = 0; level < 28; ++level) {
    // Entries 0 to 3 are the world clear and the three initialisers, so level n's clear is entry 4
    // + n. Level 27 starts at 27 * 9396 = 253692 bytes.
    EXPECT_EQ(calls[4 + level].regs.r[3], records + level * 9396) << level;  // record 0 first
    EXPECT_EQ(calls[4 + level].regs.r[5], 9396u);
  }
}

// The iterator keeps its position in a guest halfword that the caller owns. It moves that on only
// when it returns an annotation, so asking again at the end is harmless.
TEST_F(MapMemoryTest, AnnotationsAreIteratedWithinTheCountAndTheBlock) {
  install_blocks();
  uint32_t index = new_global(2, 2);
  struct Case {
    int16_t count, index;
    int32_t offset;  // of the annotation returned; -1 for none
    int16_t index_after;
  };
  // An annotation takes 72 bytes, so index 2 lies at 144 and index 19 at 1368. The block's 1440
  // bytes end there, which is why index 20 is refused under a count of 25. A negative index is
  // refused and left unchanged.
  const Case cases[] = {
      {5, 2, 144, 3},   {5, 0, 0, 1},       {5, 5, -1, 5},     {5, 6, -1, 6},
      {25, 19, 1368, 20}, {25, 20, -1, 20},  // the block holds 20, whatever the count says
      {5, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << " index " << c.index);
    world().set(world_state_data::annotation_count, c.count);
    store<int16_t>(index, c.index);
    uint32_t expected = c.offset < 0 ? 0 : game::map_annotations.get() + uint32_t(c.offset);
    EXPECT_EQ(call(game::get_next_map_annotation, {index}), expected);
    EXPECT_EQ(load<int16_t>(index), c.index_after);
  }
}

// The allocation is tried again after each release, and the releases stop as soon as one attempt
// succeeds.
TEST_F(MapMemoryTest, TransitionAllocationsFreeSoundsThenCollections) {
  struct Case {
    const char* what;
    bool sounds_free, collections_free;
    std::vector<std::string> calls;
    bool succeeds;
  };
  // The second case must not unload the collections, because releasing the sounds already made
  // room.
  const Case cases[] = {
      {"room at once", false, false, {}, true},
      {"room once the sounds are released", true, false, {"unload_all_sounds"}, true},
      {"room once the collections are released", false, true, {"unload_all_sounds", "unload_all_collections"}, true},
      {"no room", false, false, {"unload_all_sounds", "unload_all_collections"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    mm_seed_free_ranges();
    // The heap is full but for 64 KB unless the case has room at once.
    uint32_t filler = c.calls.empty() ? 0 : heap_alloc(heap_free_total() - 65536, false);
    log_call(game::unload_all_sounds, [&](GuestContext&) {
      if (c.sounds_free) heap_free(filler);
      return 0u;
    });
    log_call(game::unload_all_collections, [&](GuestContext&) {
      if (c.collections_free) heap_free(filler);
      return 0u;
    });
    // The request is 1 MB, sixteen times the 64 KB left free, so it cannot succeed before the
    // filler is released.
    uint32_t block = call(game::level_transition_malloc, {1 << 20});
    EXPECT_EQ(block != 0, c.succeeds);
    EXPECT_EQ(call_names(), c.calls);
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
