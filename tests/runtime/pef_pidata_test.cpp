#include <gtest/gtest.h>

#include <cstring>

#include "runtime/pef_loader.h"
#include "support/guest.h"
#include "support/pef_writer.h"

namespace VH_TEST_UNIT {

namespace {
// Scratch guest memory in the application area, above the data import areas.
constexpr uint32_t kOut = 0x01480000;

struct PidataTest : ::testing::Test {
  void SetUp() override {
    ensure_guest_memory();
    std::memset(guest_ptr(kOut), 0xAA, 0x10000);
  }
  // Unpacks `stream` into `size` bytes at kOut; the loader's error text, "" on success.
  std::string unpack(const Bytes& stream, uint32_t size) {
    PefLoader loader;
    return unpack_pidata(loader, stream.data(), uint32_t(stream.size()), kOut, size) ? "" : loader.error;
  }
  Bytes guest_bytes(size_t n) { return Bytes(guest_ptr(kOut), guest_ptr(kOut) + n); }
};
}  // namespace

TEST_F(PidataTest, HandWrittenStreamOfEveryOpcode) {
  const Bytes stream = {
      0x23, 'a', 'b', 'c',       // block copy of 3
      0x42, 0x01, 'x', 'y',      // repeated block of 2, repeat count 1: twice
      0x02,                      // zero 2
      0x61, 0x01, 0x02, 'C', 'p', 'q',  // interleave copy: common 1, custom 1, repeat 2
      0x82, 0x01, 0x01, 'r',     // interleave zero: common 2, custom 1, repeat 1
      0x20, 0x81, 0x00,          // block copy, count as an argument: 128 bytes
  };
  Bytes full = stream;
  full.insert(full.end(), 128, 0x5C);
  Bytes want = {'a', 'b', 'c', 'x', 'y', 'x', 'y', 0, 0, 'C', 'p', 'C', 'q', 'C', 0, 0, 'r', 0, 0};
  want.insert(want.end(), 128, 0x5C);
  ASSERT_EQ(unpack(full, uint32_t(want.size())), "");
  EXPECT_EQ(guest_bytes(want.size()), want);
  EXPECT_EQ(guest_read8(kOut + uint32_t(want.size())), 0xAA);  // nothing past the unpacked size
}

TEST_F(PidataTest, WriterStreamsInShortAndLongCountForms) {
  for (bool long_counts : {false, true}) {
    PidataWriter p;
    p.long_counts = long_counts;
    Bytes big(300);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
    p.zero(5).zero(40).block({1, 2, 3}).block(big);
    p.repeat_block({'a', 'b'}, 0);  // repeat count 0: written once
    p.repeat_block({'x', 'y', 'z'}, 200);
    p.interleave_copy({'C', 'D'}, 3, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    p.interleave_copy({'Q'}, 2, {});
    p.interleave_zero(4, 2, {{0xA1, 0xA2}, {0xB1, 0xB2}});
    p.interleave_zero(40, 0, {{}, {}});
    ASSERT_EQ(unpack(p.bytes, uint32_t(p.expected.size())), "") << long_counts;
    EXPECT_EQ(guest_bytes(p.expected.size()), p.expected) << long_counts;
    EXPECT_EQ(guest_read8(kOut + uint32_t(p.expected.size())), 0xAA);
  }
}

TEST_F(PidataTest, Errors) {
  Bytes huge_argument = {0x20};  // block copy with a 70-bit count
  huge_argument.insert(huge_argument.end(), 9, 0xFF);
  huge_argument.push_back(0x7F);
  Bytes ten_copies = {0x41};  // repeated block of 1 byte, repeat count 2^32 - 1
  PidataWriter::put_argument(ten_copies, 0xFFFFFFFF);
  ten_copies.push_back('z');

  struct Case {
    const char* name;
    Bytes stream;
    uint32_t size;
    const char* error;
  } cases[] = {
      {"opcode 5", {0xA1}, 1, "bad pidata opcode"},
      {"opcode 6", {0xC1}, 1, "bad pidata opcode"},
      {"opcode 7", {0xE1}, 1, "bad pidata opcode"},
      {"one byte fewer", {0x04}, 5, "pidata unpacked to the wrong size"},
      {"one byte more", {0x06}, 5, "pidata overflow"},
      {"empty stream, nothing expected", {}, 0, ""},
      {"empty stream, one byte expected", {}, 1, "pidata unpacked to the wrong size"},
      {"block copy past the stream", {0x23, 'a', 'b'}, 3, "pidata overflow"},
      {"repeated block past the stream", {0x43, 0x00, 'a'}, 3, "pidata overflow"},
      {"interleave common past the stream", {0x63, 0x00, 0x00, 'a'}, 3, "pidata overflow"},
      {"interleave custom past the stream", {0x81, 0x02, 0x02, 'a', 'b', 'c'}, 7, "pidata overflow"},
      {"huge count", huge_argument, 16, "pidata overflow"},
      {"huge repeat", ten_copies, 16, "pidata overflow"},
      {"argument cut by the stream's end", {0x00, 0x81}, 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(unpack(c.stream, c.size), c.error) << c.name;
}

TEST_F(PidataTest, EmptyBlocksWithHugeRepeatCountsFinishAtOnce) {
  // Blocks of no bytes repeated 2^32 times write nothing; they must not spin.
  Bytes stream = {0x40};  // repeated block, size 0 given as an argument
  PidataWriter::put_argument(stream, 0);
  PidataWriter::put_argument(stream, 0xFFFFFFFF);
  stream.push_back(0x80);  // interleave zero, common 0, custom 0, repeat 2^32 - 1
  PidataWriter::put_argument(stream, 0);
  PidataWriter::put_argument(stream, 0);
  PidataWriter::put_argument(stream, 0xFFFFFFFF);
  stream.push_back(0x21);
  stream.push_back('k');
  PefLoader loader;
  EXPECT_TRUE(unpack_pidata(loader, stream.data(), uint32_t(stream.size()), kOut, 1)) << loader.error;
  EXPECT_LT(loader.pidata_pieces, 10u) << "a handful of pieces, not one per repeat";
  EXPECT_EQ(guest_read8(kOut), 'k');
}

}  // namespace VH_TEST_UNIT
