// The seeded mutator the bad-data runs damage the game's files with: a seed names one
// damaged copy, the same on every run and host, so the runs' set of files stays fixed.
#include <gtest/gtest.h>

#include <set>

#include "support/file_mutator.h"

namespace VH_TEST_UNIT {

namespace {

std::vector<uint8_t> sample() {
  std::vector<uint8_t> bytes(4096);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + (i >> 8));
  return bytes;
}

TEST(FileMutator, ASeedNamesOneDamagedCopy) {
  const std::vector<uint8_t> good = sample();
  std::set<std::vector<uint8_t>> copies;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::string what;
    const std::vector<uint8_t> copy = file_mutator::damaged_copy(good, seed, &what);
    EXPECT_EQ(file_mutator::damaged_copy(good, seed), copy) << "the same seed, the same copy";
    EXPECT_FALSE(what.empty());
    copies.insert(copy);
  }
  // Damage may by chance leave a byte as it was, but the seeds' copies are all different.
  EXPECT_EQ(copies.size(), 40u);
  EXPECT_EQ(copies.count(good), 0u);
}

TEST(FileMutator, CopiesOfEveryKindAreMade) {
  // Over a few dozen seeds the copies come shorter (cut, removed blocks) and of the same
  // length (changed, zeroed, copied blocks), and none is longer.
  const std::vector<uint8_t> good = sample();
  bool shorter = false, same_length = false;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    const size_t n = file_mutator::damaged_copy(good, seed).size();
    EXPECT_LE(n, good.size());
    shorter = shorter || n < good.size();
    same_length = same_length || n == good.size();
  }
  EXPECT_TRUE(shorter);
  EXPECT_TRUE(same_length);
  EXPECT_TRUE(file_mutator::damaged_copy({}, 5).empty());
}

}  // namespace

}  // namespace VH_TEST_UNIT
