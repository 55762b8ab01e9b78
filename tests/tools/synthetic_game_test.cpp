// The synthetic application: its data section laid out from a list of declarations, loaded
// by the real loader, and the problems that stop the builder.
#include <gtest/gtest.h>

#include "game/kit.h"
#include "runtime/registry.h"
#include "runtime/services.h"
#include "runtime/sha1.h"
#include "runtime/translated.h"
#include "runtime/verify_application.h"
#include "support/guest.h"
#include "support/synthetic_game.h"
#include "translation/program.h"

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
}

}  // namespace
