/*
 * Checks sha1_hex against published digests and against the system's sha1sum tool, which serves as
 * an independent reference for generated inputs. Each generated input is hashed in memory and also
 * written to a temporary file for the tool, and the two hex strings must agree. The random
 * generators have fixed seeds, so a failing input comes back on every run.
 */
#include "runtime/sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/guest.h"
#include "support/storage_fixtures.h"

namespace VH_TEST_UNIT {

namespace {
// The digest the system's own sha1sum gives for `bytes`.
std::string sha1sum_of(const std::vector<uint8_t>& bytes) {
  TempDir dir;
  auto path = dir.path / "input.bin";
  write_file(path, std::string(bytes.begin(), bytes.end()));
  std::string said;
  // The failure text can never equal a 40-digit digest, so a missing or failing tool fails the
  // comparison and shows its output there.
  if (run_tool({"sha1sum", "input.bin"}, dir.path, &said) != 0 || said.size() < 40) return "sha1sum failed: " + said;
  return said.substr(0, 40);
}

std::string digest(const std::vector<uint8_t>& bytes) { return sha1_hex(bytes.data(), bytes.size()); }
}  // namespace

TEST(Sha1, StandardMessages) {
  // A null pointer is valid input as long as the length is 0.
  EXPECT_EQ(sha1_hex(nullptr, 0), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(sha1_hex(abc, 3), "a9993e364706816aba3e25717850c26c9cd0d89d");
  const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  EXPECT_EQ(sha1_hex(reinterpret_cast<const uint8_t*>(two_blocks.data()), two_blocks.size()),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

TEST(Sha1, EqualsSha1sumAroundThePaddingBoundaries) {
  // 55 bytes pad into one block; 56, 63 and 64 need a second one.
  std::mt19937 rng(7);
  // Padding adds at least 9 bytes, a marker and an 8-byte length: 55 + 9 = 64 fills one block
  // exactly. 119 and 120 repeat that edge one block later, as 119 + 9 = 128.
  for (size_t len : {size_t(0), size_t(1), size_t(3), size_t(55), size_t(56), size_t(63), size_t(64),
                     size_t(65), size_t(119), size_t(120), size_t(128)}) {
    std::vector<uint8_t> bytes(len);
    for (uint8_t& b : bytes) b = uint8_t(rng());
    EXPECT_EQ(digest(bytes), sha1sum_of(bytes)) << "length " << len;
  }
  std::vector<uint8_t> abc = {'a', 'b', 'c'};
  EXPECT_EQ(digest(abc), sha1sum_of(abc));
}

TEST(Sha1, EqualsSha1sumOnRandomFilesUpToMegabytes) {
  std::mt19937_64 rng(2024);
  for (size_t len : {size_t(1000), size_t(65537), size_t(1) << 20, (size_t(3) << 20) + 7}) {
    std::vector<uint8_t> bytes(len);
    for (uint8_t& b : bytes) b = uint8_t(rng() >> 13);
    std::string mine = digest(bytes);
    EXPECT_EQ(mine, sha1sum_of(bytes)) << "length " << len;
    bytes[len / 2] ^= 1;  // one bit anywhere changes the digest
    EXPECT_NE(digest(bytes), mine);
  }
}

}  // namespace VH_TEST_UNIT
