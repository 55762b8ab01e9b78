// The synthetic application: its data section laid out from a list of declarations, loaded
// by the real loader, and the problems that stop the builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "game/kit.h"
#include "game/routines.h"
#include "runtime/registry.h"
#include "runtime/services.h"
#include "runtime/sha1.h"
#include "runtime/translated.h"
#include "runtime/verify_application.h"
#include "support/guest.h"
#include "support/synthetic_game.h"
#include "support/wad_writer.h"
#include "translation/program.h"

namespace VH_TEST_UNIT {

namespace {

using game::DataDeclaration;
using game::DataKind;

std::string joined(const std::vector<std::string>& v) {
  std::string all;
  for (const std::string& s : v) all += s + "\n";
  return all;
}

// Every routine's vector gets one code word: isqrt's at the first synthetic word.
uint32_t one_code(size_t) { return game::kSyntheticVectorCode; }

TEST(SyntheticGame, EveryKindOfGlobalIsLaidOutAndTheLoaderRelocatesIt) {
  const std::vector<DataDeclaration> list = {
      {"v", DataKind::variable, 100, 4, 0, nullptr},
      {"s", DataKind::slot, 200, 4, 64, nullptr},
      {"f", DataKind::function, 300, 4, 0, game::isqrt},
      {"g", DataKind::function, 304, 4, 0, nullptr},
      {"f_again", DataKind::function, 308, 4, 0, game::isqrt},
      {"j", DataKind::jump_table, 400, 12, 0, nullptr},
      {"unknown_cases", DataKind::jump_table, 500, 8, 0, nullptr},
      {"s", DataKind::slot, 200, 4, 64, nullptr},  // a user of the module's globals
      {"p", DataKind::variable, 600, 12, 0, nullptr},
  };
  // Three data pointers, two of them to equal bytes.
  const std::vector<uint8_t> block = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  synthetic::DataLayout layout = synthetic::lay_out_data_section(
      list, one_code,
      {{"v", {0x12, 0x34, 0x56, 0x78}, "test"},
       {"p", std::vector<uint8_t>(12, 0), "test", {}, {{0, block}, {4, {0xAB}}, {8, block}}}},
      {{"j", {0x01003A20, 0x01003BA0, 0x01003BF4}}});
  ASSERT_EQ(joined(layout.problems), "");
  std::vector<uint8_t> app = synthetic::synthetic_application(layout);

  ensure_guest_memory();
  std::optional<std::string> err = verify_application(app, sha1_hex(app.data(), app.size()));
  ASSERT_FALSE(err) << *err;

  EXPECT_EQ(guest_read32(kMainVectorAddress), synthetic::kStartCode);
  EXPECT_EQ(guest_read32(kMainVectorAddress + 4), kGameTocValue);
  EXPECT_EQ(guest_read32(kGameTocValue - 100), 0x12345678u);
  // The slot names 64 zero bytes of the data section above r2.
  uint32_t storage = guest_read32(kGameTocValue - 200);
  EXPECT_GE(storage, kGameTocValue);
  EXPECT_LE(storage + 64, kDataSectionAddress + kDataSectionSize);
  for (uint32_t k = 0; k < 64; k += 4) EXPECT_EQ(guest_read32(storage + k), 0u);
  // Both words of isqrt share one vector {its code word, r2}; the unknown routine's vector
  // holds code address 0.
  uint32_t f = guest_read32(kGameTocValue - 300);
  EXPECT_EQ(guest_read32(kGameTocValue - 308), f);
  EXPECT_EQ(guest_read32(f), game::kSyntheticVectorCode);
  EXPECT_EQ(guest_read32(f + 4), kGameTocValue);
  uint32_t g = guest_read32(kGameTocValue - 304);
  EXPECT_NE(g, f);
  EXPECT_EQ(guest_read32(g), synthetic::kUnknownRoutineCode);
  EXPECT_EQ(guest_read32(g + 4), kGameTocValue);
  for (uint32_t k : {storage, f, g}) EXPECT_NE(k, 0u);
  EXPECT_EQ(guest_read32(kGameTocValue - 400), 0x01003A20u);
  EXPECT_EQ(guest_read32(kGameTocValue - 396), 0x01003BA0u);
  EXPECT_EQ(guest_read32(kGameTocValue - 392), 0x01003BF4u);
  EXPECT_EQ(guest_read32(kGameTocValue - 500), synthetic::kUnknownCaseAddress);
  // The pointers name blocks of the data section holding their bytes; equal blocks are one.
  const uint32_t p0 = guest_read32(kGameTocValue - 600), p1 = guest_read32(kGameTocValue - 596);
  EXPECT_EQ(guest_read32(kGameTocValue - 592), p0);
  EXPECT_NE(p1, p0);
  for (uint32_t k = 0; k < block.size(); ++k) EXPECT_EQ(guest_read8(p0 + k), block[k]);
  EXPECT_EQ(guest_read8(p1), 0xABu);
  EXPECT_GE(p0, kDataSectionAddress);
  EXPECT_LE(p0 + block.size(), kDataSectionAddress + kDataSectionSize);

  // Start-up finds the start routine and isqrt where the vectors say.
  install_program_routine_table();
  build_code_map();
  place_start_routine();
  game::place_vector_routines(list);
  EXPECT_EQ(code_map[(synthetic::kStartCode - kCodeSectionAddress) / 4], game::start);
  EXPECT_EQ(code_map[(game::kSyntheticVectorCode - kCodeSectionAddress) / 4], game::isqrt);
}

// The port's hooks read some slots' storage at the game's own addresses: the synthetic
// application must put it there, or widescreen, the tall view and smooth motion read
// other memory.
TEST(SyntheticGame, StorageThePortReadsLiesAtTheGamesOwnPlaces) {
  const synthetic::DataLayout layout = synthetic::lay_out_data_section(game::data_declarations(),
                                                                       game::synthetic_vector_code);
  ASSERT_EQ(joined(layout.problems), "");
  auto word = [&](uint32_t offset) { return wad_file::get_u32(layout.bytes, offset); };
  ASSERT_FALSE(synthetic::fixed_storage().empty());
  for (const synthetic::FixedStorage& f : synthetic::fixed_storage()) {
    const DataDeclaration* slot = nullptr;
    for (const DataDeclaration& d : game::data_declarations())
      if (d.name == f.name) slot = &d;
    ASSERT_NE(slot, nullptr) << f.name << " is no declared global";
    ASSERT_EQ(slot->kind, DataKind::slot) << f.name;
    EXPECT_EQ(word(kGameTocValue - slot->below - kDataSectionAddress) + kDataSectionAddress, f.address) << f.name;
  }
  // Other storage goes around a fixed place, and a fixed place inside the declarations is
  // refused.
  const std::vector<DataDeclaration> list = {{"fixed", DataKind::slot, 100, 4, 16, nullptr},
                                             {"free", DataKind::slot, 104, 4, 64, nullptr}};
  const synthetic::DataLayout around =
      synthetic::lay_out_data_section(list, one_code, {}, {}, {{"fixed", kGameTocValue + 24}});
  ASSERT_EQ(joined(around.problems), "");
  auto word_of = [&](const synthetic::DataLayout& l, uint32_t below) {
    const uint32_t o = kGameTocValue - below - kDataSectionAddress;
    return wad_file::get_u32(l.bytes, o) + kDataSectionAddress;
  };
  EXPECT_EQ(word_of(around, 100), kGameTocValue + 24);
  const uint32_t free_storage = word_of(around, 104);
  EXPECT_TRUE(free_storage + 64 <= kGameTocValue + 24 || free_storage >= kGameTocValue + 40) << std::hex << free_storage;
  const synthetic::DataLayout below =
      synthetic::lay_out_data_section(list, one_code, {}, {}, {{"fixed", kGameTocValue - 8}});
  EXPECT_NE(joined(below.problems).find("the fixed storage of fixed"), std::string::npos) << joined(below.problems);
}

// Lays out the synthetic application from the modules' own declarations and loads it with
// the real loader, its routine table and vector routines in place.
void load_synthetic_application(synthetic::DataLayout& layout) {
  const std::vector<DataDeclaration>& list = game::data_declarations();
  layout = synthetic::lay_out_data_section(list, game::synthetic_vector_code);
  ASSERT_EQ(joined(layout.problems), "");
  std::vector<uint8_t> app = synthetic::synthetic_application(layout);
  ensure_guest_memory();
  std::optional<std::string> err = verify_application(app, sha1_hex(app.data(), app.size()));
  ASSERT_FALSE(err) << *err;
  install_program_routine_table();
  build_code_map();
  place_start_routine();
  game::place_vector_routines(list);
}

// The application the builder writes, from the modules' own declarations and loaded by the
// real loader: every declared global at its r2-N offset with what it must hold, and every
// jump table with its case addresses.
TEST(SyntheticGame, TheDataSectionHoldsEveryDeclaredGlobal) {
  const std::vector<DataDeclaration>& list = game::data_declarations();
  synthetic::DataLayout layout;
  ASSERT_NO_FATAL_FAILURE(load_synthetic_application(layout));

  std::map<std::string, const synthetic::InitialValue*> values;
  for (const synthetic::InitialValue& v : synthetic::initial_values()) values[v.name] = &v;
  std::map<std::string, const std::vector<uint32_t>*> cases;
  for (const synthetic::JumpTableCases& t : synthetic::jump_table_cases()) cases[t.name] = &t.cases;
  // The bytes each global, storage and vector takes: [start, end) by what they are.
  std::map<uint32_t, std::pair<uint32_t, std::string>> taken;
  auto take = [&](uint32_t start, uint32_t bytes, const std::string& what) {
    EXPECT_TRUE(start >= kDataSectionAddress && uint64_t(start) + bytes <= kDataSectionAddress + kDataSectionSize)
        << what << " lies outside the data section";
    auto [it, fresh] = taken.emplace(start, std::make_pair(start + bytes, what));
    if (!fresh && it->second != std::make_pair(start + bytes, what)) ADD_FAILURE() << what << " on " << it->second.second;
  };
  // A value's bytes with its function pointers: each word a vector of its code address.
  auto holds = [&](uint32_t at, const synthetic::InitialValue& v) {
    std::vector<bool> pointer(v.bytes.size(), false);
    for (const synthetic::FunctionPointer& f : v.functions) {
      uint32_t vector = guest_read32(at + f.offset);
      EXPECT_EQ(guest_read32(vector), f.code) << v.name << " +" << f.offset;
      EXPECT_EQ(guest_read32(vector + 4), kGameTocValue) << v.name << " +" << f.offset;
      take(vector, 8, "the vector of " + std::to_string(f.code));
      for (uint32_t k = 0; k < 4; ++k) pointer[f.offset + k] = true;
    }
    // Its data pointers: each word the address of a block holding the block's bytes.
    for (const synthetic::DataPointer& b : v.blocks) {
      const uint32_t block = guest_read32(at + b.offset);
      for (uint32_t k = 0; k < b.bytes.size(); ++k)
        if (guest_read8(block + k) != b.bytes[k]) return false;
      take(block, uint32_t(b.bytes.size()), "a block of " + std::to_string(b.bytes.size()) + " bytes");
      for (uint32_t k = 0; k < 4; ++k) pointer[b.offset + k] = true;
    }
    for (uint32_t k = 0; k < v.bytes.size(); ++k)
      if (!pointer[k] && guest_read8(at + k) != v.bytes[k]) return false;
    return true;
  };
  auto zero = [](uint32_t at, uint32_t bytes) {
    for (uint32_t k = 0; k < bytes; ++k)
      if (guest_read8(at + k) != 0) return false;
    return true;
  };
  take(kMainVectorAddress, 8, "the main transition vector");
  std::set<std::string> seen;
  for (size_t i = 0; i < list.size(); ++i) {
    const DataDeclaration& d = list[i];
    if (!seen.insert(d.name).second) continue;  // a user of a module's globals
    SCOPED_TRACE(d.name);
    const uint32_t at = kGameTocValue - d.below;
    take(at, d.size, d.name);
    auto value = values.find(d.name);
    switch (d.kind) {
      case DataKind::variable:
        EXPECT_TRUE(value == values.end() ? zero(at, d.size) : holds(at, *value->second));
        break;
      case DataKind::slot: {
        const uint32_t storage = guest_read32(at);
        ASSERT_NE(storage, 0u);
        take(storage, d.storage, std::string("the storage of ") + d.name);
        EXPECT_TRUE(value == values.end() ? zero(storage, d.storage) : holds(storage, *value->second));
        break;
      }
      case DataKind::function: {
        const uint32_t vector = guest_read32(at);
        take(vector, 8, "the vector of " + std::to_string(guest_read32(vector)));
        EXPECT_EQ(guest_read32(vector + 4), kGameTocValue);
        const uint32_t code = guest_read32(vector);
        if (!d.routine) {
          uint32_t given = synthetic::kUnknownRoutineCode;
          for (const synthetic::FunctionWordRoutine& r : synthetic::function_word_routines())
            if (d.name == std::string(r.name)) given = r.code;
          EXPECT_EQ(code, given);
        } else {
          EXPECT_EQ(code, game::synthetic_vector_code(i));
          ASSERT_LT(code - kCodeSectionAddress, kCodeSectionSize);
          EXPECT_EQ(code_map[(code - kCodeSectionAddress) / 4], d.routine);
        }
        break;
      }
      case DataKind::jump_table: {
        auto listed = cases.find(d.name);
        if (listed == cases.end()) {
          ADD_FAILURE() << "no case addresses in synthetic_values.cpp";
          break;
        }
        ASSERT_EQ(4 * listed->second->size(), d.size);
        for (uint32_t k = 0; k < d.size / 4; ++k) {
          const uint32_t c = guest_read32(at + 4 * k);
          EXPECT_EQ(c, (*listed->second)[k]) << "entry " << k;
          EXPECT_LT(c - kCodeSectionAddress, kCodeSectionSize) << "entry " << k;
        }
        break;
      }
    }
  }
  // Nothing overlaps: the regions in address order each end before the next begins.
  uint32_t end = 0;
  std::string last;
  for (const auto& [start, region] : taken) {
    EXPECT_LE(end, start) << region.second << " overlaps " << last;
    end = std::max(end, region.first);
    last = region.second;
  }
}

// Every function word of the synthetic application, and every function pointer its data
// holds, leads through its transition vector to a routine of the routine table: a word
// left without one stops a run that calls through it with an indirect branch to
// 00000000, far from the cause (cancelling the preferences dialog did).
TEST(SyntheticGame, EveryFunctionWordHoldsARoutineOfTheTable) {
  const std::vector<DataDeclaration>& list = game::data_declarations();
  synthetic::DataLayout layout;
  ASSERT_NO_FATAL_FAILURE(load_synthetic_application(layout));

  size_t rows = 0;
  const RoutineEntry* table = program_routine_table(&rows);
  std::set<HostRoutine> routines;
  for (size_t i = 0; i < rows; ++i) routines.insert(table[i].host);
  // What the transition vector at `vector` leads to: empty when a routine of the table.
  auto fault = [&](uint32_t vector) -> std::string {
    if (vector - kDataSectionAddress > kDataSectionSize - 8) return "no transition vector of the data section";
    const uint32_t code = guest_read32(vector);
    char text[96];
    std::snprintf(text, sizeof text, "code address %08X", code);
    if (code - kCodeSectionAddress >= kCodeSectionSize || (code & 3) != 0)
      return std::string(text) + ", outside the code section";
    const HostRoutine there = code_map[(code - kCodeSectionAddress) / 4];
    if (!there || !routines.count(there)) return std::string(text) + ", where no routine of the table starts";
    return "";
  };

  size_t words = 0;
  std::set<std::string> seen;
  for (const DataDeclaration& d : list) {
    if (d.kind != DataKind::function || !seen.insert(d.name).second) continue;
    ++words;
    const std::string why = fault(guest_read32(kGameTocValue - d.below));
    EXPECT_EQ(why, "") << "the function word " << d.name << " (r2-" << d.below << ") holds no routine of the table";
  }
  // The function pointers that the data's tables hold, each with its own word.
  std::map<std::string, const DataDeclaration*> declared;
  for (const DataDeclaration& d : list) declared.emplace(d.name, &d);
  for (const synthetic::InitialValue& v : synthetic::initial_values()) {
    if (v.functions.empty()) continue;
    const DataDeclaration* d = declared.at(v.name);
    const uint32_t base = d->kind == DataKind::slot ? guest_read32(kGameTocValue - d->below) : kGameTocValue - d->below;
    for (const synthetic::FunctionPointer& f : v.functions) {
      ++words;
      const std::string why = fault(guest_read32(base + f.offset));
      EXPECT_EQ(why, "") << "the function pointer at +" << f.offset << " of " << v.name
                         << " holds no routine of the table";
    }
  }
  EXPECT_GT(words, 60u) << "the walk found the application's function words";
}

// Storage is not padded past its declared size: a routine that reads or writes a global
// past its size meets the next global, as in the game's own data, and a run shows it.
TEST(SyntheticGame, StorageIsPackedWithoutPadding) {
  const std::vector<DataDeclaration> list = {
      {"one_a", DataKind::slot, 100, 4, 1, nullptr},  {"two_a", DataKind::slot, 104, 4, 2, nullptr},
      {"four_a", DataKind::slot, 108, 4, 4, nullptr}, {"eight", DataKind::slot, 112, 4, 8, nullptr},
      {"four_b", DataKind::slot, 116, 4, 4, nullptr}, {"two_b", DataKind::slot, 120, 4, 2, nullptr},
      {"one_b", DataKind::slot, 124, 4, 1, nullptr},
  };
  const synthetic::DataLayout layout = synthetic::lay_out_data_section(list, one_code, {}, {}, {});
  ASSERT_EQ(joined(layout.problems), "");
  std::map<uint32_t, uint32_t> rooms;  // start -> end, data-section offsets
  for (const DataDeclaration& d : list) {
    const uint32_t o = kGameTocValue - d.below - kDataSectionAddress;
    const uint32_t storage = wad_file::get_u32(layout.bytes, o);
    EXPECT_EQ(storage % std::min<uint32_t>(d.storage, 8), 0u) << d.name << " is not aligned for its size";
    rooms[storage] = storage + d.storage;
  }
  ASSERT_EQ(rooms.size(), list.size());
  // 8 + 4 + 4 + 2 + 2 + 1 + 1 bytes, one after another.
  uint32_t end = rooms.begin()->first;
  for (const auto& [start, last] : rooms) {
    EXPECT_EQ(start, end) << "padding before the storage at offset " << start;
    end = last;
  }
  EXPECT_EQ(end - rooms.begin()->first, 22u);
}

// Every constant of the game's data has its value in the synthetic application: a
// floating-point variable or a block laid out in the data that no value names starts as
// zero, which for a constant is a wrong value that shows only where a run reaches it (the
// 3D view drew nothing while its projection constants were zero). Runtime state, which the
// game writes before it reads it, rightly starts as zero and is listed here.
TEST(SyntheticGame, EveryConstantOfTheGamesDataHasAValue) {
  const std::set<std::string> runtime_state = {
      "game_state",                                 // the shell's state
      "revert_game_info",                           // the game a revert goes back to
      "revisit_records",                            // the levels' saved states
      "map_file_spec",          "physics_file_spec",     // the files in use
      "search_file_spec",       "search_catalog_block",  // a file search's walk
      "key_setup_dialog_state", "device_dialog_state",   // the dialogs' working state
      "interface_dirty_flags",  "interface_dirty_flags_middle", "interface_dirty_flags_end",  // redraws due
      "keyword_buffer",                             // the characters typed last
      "stream_remote_address",                      // the stream connection's peer
  };
  std::set<std::string> valued;
  for (const synthetic::InitialValue& v : synthetic::initial_values()) valued.insert(v.name);
  std::set<std::string> declared;
  for (const DataDeclaration& d : game::data_declarations()) {
    if (d.form == game::DataForm::plain) continue;
    declared.insert(d.name);
    if (runtime_state.count(d.name)) {
      EXPECT_FALSE(valued.count(d.name)) << d.name << " is runtime state and has a starting value";
    } else {
      EXPECT_TRUE(valued.count(d.name)) << d.name << ": a constant of the game's data without a value in "
                                        << "synthetic_values.cpp (or runtime state missing from the list)";
    }
  }
  for (const std::string& name : runtime_state)
    EXPECT_TRUE(declared.count(name)) << name << " is no declared block or floating-point variable";
}

TEST(SyntheticGame, ProblemsStopTheLayout) {
  struct Case {
    const char* what;
    std::vector<DataDeclaration> list;
    std::vector<synthetic::InitialValue> values;
    std::vector<synthetic::JumpTableCases> cases;
    const char* expected;
  };
  const uint32_t main_below = kGameTocValue - kMainVectorAddress;
  const Case cases[] = {
      {"two modules declaring overlapping globals",
       {{"a", DataKind::variable, 100, 8, 0, nullptr}, {"b", DataKind::variable, 96, 4, 0, nullptr}}, {}, {},
       "overlapping globals: a (variable at r2-100, 8 bytes) and b"},
      {"a global over the main transition vector",
       {{"m", DataKind::variable, main_below + 4, 8, 0, nullptr}}, {}, {}, "over the main transition vector"},
      {"storage beyond the data section",
       {{"big", DataKind::slot, 100, 4, kDataSectionSize, nullptr}}, {}, {}, "no room above r2 for the storage of big"},
      {"an initial value of no declared variable",
       {{"v", DataKind::variable, 100, 4, 0, nullptr}}, {{"v", {1, 2}, "test"}}, {},
       "initial value of v (2 bytes) matches no declared variable"},
      {"case addresses for a table of another length",
       {{"j", DataKind::jump_table, 100, 8, 0, nullptr}}, {}, {{"j", {0x01003A20}}},
       "case addresses of j (1) match no declared jump table"},
      {"a case address outside the code section",
       {{"j", DataKind::jump_table, 100, 4, 0, nullptr}}, {}, {{"j", {0x01100000}}},
       "case address 01100000 of j is no word of the code section"},
  };
  for (const Case& c : cases) {
    synthetic::DataLayout layout = synthetic::lay_out_data_section(c.list, one_code, c.values, c.cases);
    EXPECT_NE(joined(layout.problems).find(c.expected), std::string::npos)
        << c.what << ":\n" << joined(layout.problems);
  }
  // A routine given to a function word that has its own, or outside the code section.
  const std::vector<DataDeclaration> words = {{"known", DataKind::function, 100, 4, 0, game::isqrt},
                                              {"unknown", DataKind::function, 104, 4, 0, nullptr}};
  const struct {
    synthetic::FunctionWordRoutine given;
    const char* expected;
  } routines[] = {
      {{"known", game::entry::load_preferences, "test"}, "the routine given known is for no function word without"},
      {{"unknown", 0x01100000, "test"}, "code address 01100000 of function word unknown is no word of the code"},
  };
  for (const auto& r : routines) {
    synthetic::DataLayout layout =
        synthetic::lay_out_data_section(words, one_code, {}, {}, {}, {r.given});
    EXPECT_NE(joined(layout.problems).find(r.expected), std::string::npos) << joined(layout.problems);
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
