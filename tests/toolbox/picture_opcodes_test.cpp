// Picture playback from hand-built opcode streams: PackBits, both versions, every opcode
// stepped over, the pixel-image formats, frame mapping, unknown opcodes, and broken or
// hostile pictures that must never write outside the destination.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "drawing_fixture.h"
#include "picture_writer.h"
#include "runtime/log.h"
#include "support/log_capture.h"
#include "toolbox/picture.h"

namespace VH_TEST_UNIT {

using namespace drawing_test;

namespace {

using Bytes = std::vector<uint8_t>;

PictReader reader_over(const Bytes& bytes) {
  std::memcpy(guest_ptr(kScratch + 0x100), bytes.data(), bytes.size());
  return PictReader{kScratch + 0x100, 0, uint32_t(bytes.size())};
}

// A one-bit 8 x 1 BitsRect of all set bits at (v 0, h 0): eight black pixels when drawn.
void black_strip(PictWriter& w) {
  PictImage im;
  im.opcode = 0x90;
  im.pixmap = false;
  im.row_bytes = 2;
  im.bounds = im.src = im.dst = {0, 0, 1, 8};
  im.rows = {{0xFF, 0x00}};
  write_bits(w, im);
}

struct PictureOpcodeTest : DrawingFixture {
  // Plays `bytes` into the current port with `dst`; returns what was logged.
  std::string play(const Bytes& bytes, const QdRect& dst, uint32_t mask = LOG_GFX | LOG_UNIMPL) {
    uint32_t pict = picture_handle(bytes);
    set_rect(kScratch, dst);
    std::string log = capture_log([&] { run("DrawPicture", {pict, kScratch}); }, mask);
    dispose_handle(pict);
    return log;
  }
};

TEST_F(PictureOpcodeTest, PackBitsRunsAreBoundedByTheirLengths) {
  struct Case {
    Bytes packed;
    uint32_t packed_length, output_length;
    bool words;
    Bytes want;
    uint32_t end_pos;
  };
  const Case cases[] = {
      // literal, repeat, the skipped -128 flag, padding to the output length
      {{0x02, 1, 2, 3, 0xFE, 9, 0x80, 0x00, 7}, 9, 8, false, {1, 2, 3, 9, 9, 9, 7, 0}, 9},
      // no run starts once the output is full; the reader still ends past the packed bytes
      {{0x02, 1, 2, 3, 0xFE, 9, 0x44}, 6, 2, false, {1, 2}, 6},
      // a literal stops at the packed end
      {{0x05, 1, 2, 3, 4, 5, 6}, 3, 4, false, {1, 2, 0, 0}, 3},
      // a packed length past the picture's end stops at the end
      {{0x03, 1, 2}, 50, 4, false, {1, 2, 0, 0}, 3},
      // words: literal pairs and a repeated pair
      {{0x01, 0xA, 0xB, 0xC, 0xD, 0xFF, 0xE, 0xF}, 8, 8, true, {0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0xE, 0xF}, 8},
      // a repeat whose pair is cut off by the packed end adds nothing
      {{0x00, 1, 2, 0xFE, 3}, 5, 6, true, {1, 2, 0, 0, 0, 0}, 5},
  };
  for (const Case& c : cases) {
    PictReader r = reader_over(c.packed);
    Bytes got = c.words ? pict_unpack_words(r, c.packed_length, c.output_length)
                        : pict_unpack_bits(r, c.packed_length, c.output_length);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(r.pos, c.end_pos);
  }

  // Plain reads past the end give 0 and stay at the end.
  PictReader r = reader_over({0x12, 0x34, 0x56});
  EXPECT_EQ(pict_read16(r), 0x1234);
  EXPECT_EQ(pict_read_long(r), 0x56000000u);
  EXPECT_EQ(r.pos, 3u);
  EXPECT_EQ(pict_read8(r), 0);
}

TEST_F(PictureOpcodeTest, VersionOneBitmapsTakeThePortColoursAndMode) {
  ImagePort img = make_image_port(8, {0, 0, 2, 16});
  run("ForeColor", {205});  // red
  const uint8_t red = uint8_t(qd_closest_index(img.ctab, {0xDD6B, 0x08C2, 0x06A2}));
  ASSERT_NE(red, kBlack);
  for (bool packed : {false, true}) {
    PictWriter w = PictWriter::version1({0, 0, 2, 16});
    PictImage im;
    im.opcode = packed ? 0x98 : 0x90;
    im.pixmap = false;
    im.row_bytes = packed ? 10 : 2;  // 10 bytes a row: packed with one-byte counts
    im.bounds = {0, 0, 2, int16_t(packed ? 80 : 16)};
    im.src = im.dst = {0, 0, 2, 16};
    Bytes row0(im.row_bytes, 0), row1(im.row_bytes, 0);
    row0[0] = 0xF0, row0[1] = 0x0F, row1[0] = 0xAA, row1[1] = 0x55;
    im.rows = {row0, row1};
    write_bits(w, im);
    w.end();
    img.fill(0x33);
    std::string log = play(w.b, {0, 0, 2, 16});
    EXPECT_EQ(img.rows(0, 2, 0, 16, {{red, 'r'}}),
              "rrrr........rrrr\n"
              "r.r.r.r..r.r.r.r\n")
        << (packed ? "PackBitsRect" : "BitsRect");
    EXPECT_NE(log.find("PICT op " + std::string(packed ? "98" : "90") + " depth 1 pack 0 [0,0,16,2]->[0,0,16,2]"),
              std::string::npos)
        << log;
  }

  // srcOr: clear bits leave the destination as it was.
  PictWriter w = PictWriter::version1({0, 0, 1, 8});
  PictImage im;
  im.opcode = 0x90;
  im.pixmap = false;
  im.row_bytes = 2;
  im.bounds = im.src = im.dst = {0, 0, 1, 8};
  im.mode = 1;
  im.rows = {{0x81, 0}};
  write_bits(w, im);
  img.fill(0x33);
  play(w.b, {0, 0, 1, 8});
  EXPECT_EQ(img.rows(0, 1, 0, 8, {{red, 'r'}, {0x33, 'o'}}), "roooooor\n");
}

// The data each stepped-over opcode carries, filled with 0xFF so that a wrong length
// ends the picture (0xFF in version 1) or runs into a long reserved opcode (version 2).
Bytes data_for(uint16_t op, bool v2) {
  auto fill = [](size_t n) { return Bytes(n, 0xFF); };
  auto with = [](Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  switch (op) {
    case 0x01: return with({0x00, 0x0A}, fill(8));
    case 0x70: case 0x84: return with({0x00, 0x0C}, fill(10));
    case 0x72: return {0x00, 0x01};  // a size below 2: nothing more
    case 0x04: return fill(1);
    case 0x11: return v2 ? Bytes{0x02, 0xFF} : Bytes{0x01};
    case 0x0C00: return fill(24);
    case 0x28: return with(fill(4), with({3}, fill(3)));
    case 0x29: case 0x2A: return with(fill(1), with({2}, fill(2)));
    case 0x2B: return with(fill(2), with({0}, {}));
    case 0x2C: case 0x2E: return with({0x00, 0x03}, fill(3));
    case 0xA1: return with({0x00, 0x64, 0x00, 0x05}, fill(5));
    case 0x0100: return fill(2);
    case 0x7F00: return fill(254);
    case 0x8100: return with({0, 0, 0, 5}, fill(5));
    case 0xFFFE: return with({0, 0, 0, 3}, fill(3));
    default: break;
  }
  if (op == 0x00 || op == 0x1C || op == 0x1E || (op >= 0x38 && op <= 0x3C) || (op >= 0x48 && op <= 0x4C) ||
      (op >= 0x58 && op <= 0x5C) || (op >= 0x8000 && op <= 0x80FF))
    return {};
  for (uint16_t two : {0x03, 0x05, 0x08, 0x0D, 0x15, 0x16, 0x23, 0xA0})
    if (op == two) return fill(2);
  for (uint16_t four : {0x06, 0x07, 0x0B, 0x0C, 0x0E, 0x0F, 0x21, 0x68, 0x6C})
    if (op == four) return fill(4);
  for (uint16_t six : {0x1A, 0x1B, 0x1D, 0x1F, 0x22})
    if (op == six) return fill(6);
  for (uint16_t eight : {0x02, 0x09, 0x0A, 0x10, 0x20, 0x30, 0x34, 0x40, 0x44, 0x50, 0x54})
    if (op == eight) return fill(8);
  if (op == 0x60 || op == 0x64) return fill(12);
  ADD_FAILURE() << "no data for opcode " << op;
  return {};
}

TEST_F(PictureOpcodeTest, EveryKnownOpcodeIsSteppedOverByItsLength) {
  const std::vector<uint16_t> common = {0x00, 0x01, 0x70, 0x72, 0x84, 0x03, 0x05, 0x08, 0x0D, 0x15, 0x16, 0x23,
                                        0xA0, 0x04, 0x06, 0x07, 0x0B, 0x0C, 0x0E, 0x0F, 0x21, 0x68, 0x6C, 0x1A,
                                        0x1B, 0x1D, 0x1F, 0x22, 0x02, 0x09, 0x0A, 0x10, 0x20, 0x30, 0x34, 0x40,
                                        0x44, 0x50, 0x54, 0x60, 0x64, 0x1C, 0x1E, 0x38, 0x3C, 0x48, 0x4C, 0x58,
                                        0x5C, 0x11, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2E, 0xA1};
  const std::vector<uint16_t> v2_only = {0x0C00, 0x0100, 0x7F00, 0x8000, 0x80FF, 0x8100, 0xFFFE};
  ImagePort img = make_image_port(8, {0, 0, 1, 8});
  for (bool v2 : {false, true}) {
    PictWriter w = v2 ? PictWriter::version2({0, 0, 1, 8}) : PictWriter::version1({0, 0, 1, 8});
    std::vector<uint16_t> ops = common;
    if (v2) ops.insert(ops.end(), v2_only.begin(), v2_only.end());
    for (uint16_t op : ops) {
      w.op(op);
      w.bytes(data_for(op, v2));
    }
    black_strip(w);
    w.end();
    img.clear();
    std::string log = play(w.b, {0, 0, 1, 8});
    EXPECT_EQ(img.count(kBlack), 8) << (v2 ? "version 2" : "version 1") << "\n" << log;
    EXPECT_EQ(log.find("unhandled"), std::string::npos) << log;
  }

  // Vector opcodes only: nothing is drawn, and playing ends at 0xFF.
  PictWriter w = PictWriter::version2({0, 0, 1, 8});
  w.op(0x31);  // paintRect
  w.rect({0, 0, 1, 8});
  w.op(0x51);  // paintOval
  w.rect({0, 0, 1, 8});
  w.end();
  black_strip(w);  // after the end: never played
  img.clear();
  play(w.b, {0, 0, 1, 8});
  EXPECT_EQ(img.count(kBlack), 0);
}

TEST_F(PictureOpcodeTest, AnUnknownOpcodeEndsThePictureAndPlayingGoesOn) {
  ImagePort img = make_image_port(8, {0, 0, 1, 8});
  for (bool v2 : {false, true}) {
    PictWriter w = v2 ? PictWriter::version2({0, 0, 1, 8}) : PictWriter::version1({0, 0, 1, 8});
    w.op(0x17);
    black_strip(w);
    w.end();
    std::string log = play(w.b, {0, 0, 1, 8}, LOG_UNIMPL);
    EXPECT_EQ(log, "DrawPicture: unhandled opcode 0017\n");
    EXPECT_EQ(img.count(kBlack), 0);
  }
  // The next picture plays as usual.
  PictWriter w = PictWriter::version2({0, 0, 1, 8});
  black_strip(w);
  w.end();
  EXPECT_EQ(play(w.b, {0, 0, 1, 8}, LOG_UNIMPL), "");
  EXPECT_EQ(img.count(kBlack), 8);

  // A null handle draws nothing; the handler logs its call.
  set_rect(kScratch, {1, 2, 3, 4});
  EXPECT_EQ(capture_log([] { run("DrawPicture", {0, kScratch}); }, LOG_GFX), "DrawPicture 00000000 into [2,1,4,3]\n");
}

TEST_F(PictureOpcodeTest, RowCountsFollowTheRowLength) {
  const std::vector<QdRgb> colours = {{0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0, 0, 0xFFFF}, {0x1200, 0x3400, 0x5600}};
  const uint32_t as32[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
  // 6: unpacked; 8 and 250: one-byte counts; 251 and 300: two-byte counts.
  for (int width : {6, 8, 250, 251, 300}) {
    ImagePort img = make_image_port(32, {0, 0, 3, int16_t(width)});
    PictWriter w = PictWriter::version2({0, 0, 3, int16_t(width)});
    PictImage im;
    im.opcode = 0x98;
    im.row_bytes = uint16_t(width);
    im.bounds = im.src = im.dst = {0, 0, 3, int16_t(width)};
    im.colours = colours;
    im.pixel_size = 8;
    for (int y = 0; y < 3; ++y) {
      Bytes row(size_t(width), 0);
      for (int x = 0; x < width; ++x) row[size_t(x)] = uint8_t(x / 3 % 5 == 0 ? 3 : (x + y) % 3);
      im.rows.push_back(row);
    }
    write_bits(w, im);
    black_strip(w);  // a later opcode still lines up
    w.end();
    play(w.b, {0, 0, 3, int16_t(width)});
    int wrong = 0;
    for (int y = 0; y < 3; ++y)
      for (int x = y == 0 ? 8 : 0; x < width; ++x) wrong += img.value(x, y) != as32[im.rows[size_t(y)][size_t(x)]];
    EXPECT_EQ(wrong, 0) << "width " << width;
    EXPECT_EQ(img.value(0, 0), 0u) << "the strip drawn after the image, width " << width;
  }
}

TEST_F(PictureOpcodeTest, DirectAndIndexedFormats) {
  struct Case {
    const char* name;
    PictImage im;
    int depth;                  // of the destination port
    std::vector<uint32_t> want; // the four pixels of the 4 x 1 image
  };
  auto image = [](uint16_t op, uint16_t row_bytes, int16_t size, int16_t pack, int16_t cmp, Bytes row) {
    PictImage im;
    im.opcode = op;
    im.row_bytes = row_bytes;
    im.bounds = im.src = im.dst = {0, 0, 1, 4};
    im.pixel_size = size;
    im.pack_type = pack;
    im.cmp_count = cmp;
    im.rows = {row};
    return im;
  };
  const Bytes planes = {0x10, 0x11, 0x12, 0x13, 0x20, 0x21, 0x22, 0x23, 0x30, 0x31, 0x32, 0x33};
  Bytes with_alpha(4, 0xEE);
  with_alpha.insert(with_alpha.end(), planes.begin(), planes.end());
  const std::vector<uint32_t> from_planes = {0x102030, 0x112131, 0x122232, 0x132333};
  std::vector<Case> cases = {
      {"planes", image(0x9A, 16, 32, 4, 3, planes), 32, from_planes},
      {"planes with alpha", image(0x9B, 16, 32, 4, 4, with_alpha), 32, from_planes},
      {"pixel size 24", image(0x9A, 16, 24, 4, 3, planes), 32, from_planes},
      {"rgb triples", image(0x9A, 16, 32, 2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 0}), 32,
       {0x010203, 0x040506, 0x070809, 0x0A0B0C}},
      {"unpacked words", image(0x9A, 16, 32, 1, 3, {0, 1, 2, 3, 0xFF, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12}), 32,
       {0x010203, 0x040506, 0x070809, 0x0A0B0C}},
      {"16-bit packed words", image(0x9A, 8, 16, 3, 3, {0x7C, 0x00, 0x7C, 0x00, 0x7C, 0x00, 0x03, 0xE0}), 16,
       {0x7C00, 0x7C00, 0x7C00, 0x03E0}},
      {"16-bit unpacked", image(0x9A, 8, 16, 1, 3, {0x00, 0x1F, 0x12, 0x34, 0x7F, 0xFF, 0, 0}), 16,
       {0x001F, 0x1234, 0x7FFF, 0}},
  };
  // Indexed: a table placed by value or by position, two bits a pixel (one unpacked
  // byte a row), and a PackBitsRgn whose mask region is stepped over.
  const std::vector<QdRgb> table = {{0x1100, 0x2200, 0x3300}, {0x4400, 0x5500, 0x6600},
                                    {0x7700, 0x8800, 0x9900}, {0xAA00, 0xBB00, 0xCC00}};
  const std::vector<uint32_t> indexed = {0x112233, 0x445566, 0xAABBCC, 0x778899};
  for (bool by_position : {false, true}) {
    PictImage im = image(0x90, 1, 2, 0, 1, {0x1E});
    im.colours = table;
    im.by_position = by_position;
    cases.push_back({by_position ? "2-bit by position" : "2-bit by value", im, 32, indexed});
  }
  PictImage rgn = image(0x99, 8, 8, 0, 1, {0, 1, 3, 2, 0, 0, 0, 0});
  rgn.colours = table;
  cases.push_back({"PackBitsRgn", rgn, 32, indexed});

  for (const Case& c : cases) {
    ImagePort img = make_image_port(c.depth, {0, 0, 1, 4});
    PictWriter w = PictWriter::version2({0, 0, 1, 4});
    write_bits(w, c.im);
    w.end();
    play(w.b, {0, 0, 1, 4});
    for (int x = 0; x < 4; ++x) EXPECT_EQ(img.value(x, 0), c.want[size_t(x)]) << c.name << " pixel " << x;
  }
}

TEST_F(PictureOpcodeTest, ImageRectanglesMapFromTheFrameOntoTheDestination) {
  ImagePort img = make_image_port(8, {0, 0, 8, 16});
  PictWriter w = PictWriter::version2({100, 200, 104, 208});
  PictImage im;
  im.opcode = 0x90;
  im.pixmap = false;
  im.row_bytes = 2;
  im.bounds = im.src = {0, 0, 2, 4};
  im.dst = {102, 200, 104, 204};  // the frame's lower-left quarter
  im.rows = {{0xF0, 0}, {0xF0, 0}};
  write_bits(w, im);
  w.end();
  play(w.b, {0, 0, 8, 16});  // twice the frame's size
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(img.pixel(x, y), y >= 4 && x < 8 ? kBlack : kWhite) << x << "," << y;
}

TEST_F(PictureOpcodeTest, ReadsPastThePicturesEndGiveZero) {
  ImagePort img = make_image_port(32, {0, 0, 2, 4});
  PictWriter w = PictWriter::version2({0, 0, 2, 4});
  PictImage im;
  im.opcode = 0x90;
  im.row_bytes = 4;
  im.bounds = im.src = im.dst = {0, 0, 2, 4};
  im.pixel_size = 8;
  im.colours = {{0x0100, 0x0200, 0x0300}, {0xFF00, 0, 0}, {0, 0xFF00, 0}};
  im.rows = {{1, 2, 1, 2}, {2, 1}};  // the second row is cut short by the end
  w.op(0x00);                        // a no-op, so that the block has room after the end
  write_bits(w, im);
  ASSERT_EQ(w.b.size() % 16, 2u);
  uint32_t pict = picture_handle(w.b);
  // Bytes just past the picture's end, inside its block, are not part of it.
  for (uint32_t i = 0; i < 8; ++i) guest_write8(qd_deref(pict) + uint32_t(w.b.size()) + i, 2);
  set_rect(kScratch, {0, 0, 2, 4});
  run("DrawPicture", {pict, kScratch});
  EXPECT_EQ(img.value(0, 1), 0x00FF00u);
  EXPECT_EQ(img.value(1, 1), 0xFF0000u);
  EXPECT_EQ(img.value(2, 1), 0x010203u) << "missing bytes read as index 0";
  EXPECT_EQ(img.value(3, 1), 0x010203u);
}

// Hostile pictures: every write stays inside the destination image, nothing leaks from
// the heap, and the walk survives.
struct HostilePictureTest : PictureOpcodeTest {
  ImagePort img;
  Bytes guard_before, guard_after;
  uint32_t free_before = 0;

  void SetUp() override {
    PictureOpcodeTest::SetUp();
    img = make_image_port(8, {0, 0, 16, 16});
    for (uint32_t i = 0; i < 64; ++i) guest_write8(img.base - 64 + i, uint8_t(0xA5 ^ i));
    for (uint32_t i = 0; i < 64; ++i) guest_write8(img.end() + i, uint8_t(0x5A ^ i));
    guard_before.assign(guest_ptr(img.base - 64), guest_ptr(img.base));
    guard_after.assign(guest_ptr(img.end()), guest_ptr(img.end() + 64));
    free_before = heap_free_total();
  }
  void check(const std::string& what) {
    ASSERT_EQ(Bytes(guest_ptr(img.base - 64), guest_ptr(img.base)), guard_before) << what;
    ASSERT_EQ(Bytes(guest_ptr(img.end()), guest_ptr(img.end() + 64)), guard_after) << what;
    ASSERT_EQ(heap_free_total(), free_before) << what << ": temporary images are freed";
  }
};

TEST_F(HostilePictureTest, HugeOrOddImagesNeverWriteOutside) {
  // Rows of 262,140 bytes times 16,385 rows: past 2^32, where 32-bit arithmetic would
  // wrap to a 196,604-byte image and rows would then run far past it.
  PictWriter w = PictWriter::version2({0, 0, 16, 16});
  PictImage huge;
  huge.opcode = 0x9A;
  huge.row_bytes = 0x3FFF;
  huge.bounds = {0, -32768, 16385, 32767};
  huge.src = huge.dst = {0, 0, 16, 16};
  huge.pixel_size = 32;
  huge.pack_type = 4;
  huge.cmp_count = 3;
  for (int y = 0; y < 3; ++y) huge.rows.push_back(Bytes(3 * 65535, uint8_t(y + 1)));
  write_bits(w, huge);
  w.end();
  // No temporary image can be made for it: the free heap where one would go stays as it was.
  uint32_t pict = picture_handle(w.b);
  const uint32_t probe_size = 1 << 20;
  uint32_t probe = heap_alloc(probe_size, false);
  heap_free(probe);
  std::memset(guest_ptr(probe), 0xC3, probe_size);
  set_rect(kScratch, {0, 0, 16, 16});
  run("DrawPicture", {pict, kScratch});
  dispose_handle(pict);
  EXPECT_EQ(img.count(kWhite), 256) << "nothing drawn";
  int touched = 0;
  for (uint32_t i = 0; i < probe_size; ++i) touched += guest_read8(probe + i) != 0xC3;
  EXPECT_EQ(touched, 0) << "bytes written into the free heap";
  check("huge image");

  // An image too large for the heap whose 32,767 rows are two-byte counts of nothing:
  // the rows are stepped over, not each decoded to 65,535 pixels, and the next image draws.
  PictWriter wide_rows = PictWriter::version2({0, 0, 16, 16});
  PictImage empty_rows = huge;
  empty_rows.bounds = {0, -32768, 32767, 32767};
  empty_rows.rows.clear();
  write_bits(wide_rows, empty_rows);
  wide_rows.zeros(2 * 32767);
  black_strip(wide_rows);
  wide_rows.end();
  play(wide_rows.b, {0, 0, 16, 16});
  EXPECT_EQ(img.count(kBlack), 8);
  img.clear();
  check("rows of nothing");

  // A depth no image has is stepped over; the next image still draws.
  PictWriter odd = PictWriter::version2({0, 0, 16, 16});
  PictImage three;
  three.opcode = 0x90;
  three.row_bytes = 2;
  three.bounds = three.src = three.dst = {0, 0, 1, 4};
  three.pixel_size = 3;
  three.colours = {{0, 0, 0}};
  three.rows = {{0xFF, 0xFF}};
  write_bits(odd, three);
  black_strip(odd);
  odd.end();
  play(odd.b, {0, 0, 16, 16});
  EXPECT_EQ(img.count(kBlack), 8);
  check("odd depth");

  // Rows far longer than the image, and a frame so small the mapping runs off the
  // coordinate range: clipped to the destination.
  PictWriter wide = PictWriter::version1({0, 0, 1, 1});
  PictImage im;
  im.opcode = 0x90;
  im.pixmap = false;
  im.row_bytes = 0x3FFF;
  im.bounds = im.src = {0, 0, 2, 8};
  im.dst = {-1, -1, 3, 3};
  im.rows = {Bytes(0x3FFF, 0xFF), Bytes(0x3FFF, 0xFF)};
  write_bits(wide, im);
  wide.end();
  play(wide.b, {0, 0, 30000, 30000});
  EXPECT_EQ(img.count(kBlack), 256);
  check("long rows and a runaway mapping");
}

TEST_F(HostilePictureTest, TruncatedAndRandomPicturesStayInside) {
  // Every prefix of a picture with an indexed and a direct image.
  PictWriter w = PictWriter::version2({0, 0, 16, 16});
  PictImage a;
  a.opcode = 0x98;
  a.row_bytes = 16;
  a.bounds = a.src = a.dst = {0, 0, 16, 16};
  a.colours = {{0, 0, 0}, {0xFFFF, 0, 0}};
  for (int y = 0; y < 16; ++y) a.rows.push_back(Bytes(16, uint8_t(y & 1)));
  write_bits(w, a);
  PictImage b;
  b.opcode = 0x9B;
  b.row_bytes = 64;
  b.bounds = b.src = {0, 0, 4, 16};
  b.dst = {4, 0, 8, 16};
  b.pixel_size = 32;
  b.pack_type = 4;
  b.cmp_count = 3;
  for (int y = 0; y < 4; ++y) b.rows.push_back(Bytes(48, uint8_t(0x40 * y)));
  write_bits(w, b);
  w.end();
  for (size_t n = 0; n <= w.b.size(); ++n) {
    play(Bytes(w.b.begin(), w.b.begin() + long(n)), {0, 0, 16, 16}, 0);
    check("prefix of " + std::to_string(n) + " bytes");
  }

  // Random opcode soup after a valid start, leaning on the pixel-image opcodes.
  std::mt19937 rng(7);
  const uint16_t bits_ops[] = {0x90, 0x91, 0x98, 0x99, 0x9A, 0x9B};
  for (int round = 0; round < 300; ++round) {
    PictWriter r = rng() % 2 ? PictWriter::version2({0, 0, 16, 16}) : PictWriter::version1({0, 0, 16, 16});
    for (int k = 0; k < 4; ++k) {
      r.op(bits_ops[rng() % 6]);
      if (r.b.size() % 2 == 1 || rng() % 2) r.u32(rng());  // baseAddr or noise
      uint16_t rb = uint16_t(rng() % 3 == 0 ? rng() : (rng() % 64) | (rng() % 2 ? 0x8000 : 0));
      r.u16(rb);
      int16_t span = int16_t(rng() % 8 == 0 ? rng() : rng() % 40);
      r.rect({int16_t(rng() % 20), int16_t(rng() % 20), span, int16_t(span + rng() % 30)});
      size_t noise = rng() % 120;
      for (size_t i = 0; i < noise; ++i) {
        uint32_t v = rng();
        r.u8(v % 4 == 0 ? 0 : v % 7 == 0 ? 0x80 : v >> 8);
      }
    }
    play(r.b, {int16_t(rng() % 16), 0, 16, int16_t(rng() % 40)}, 0);
    check("random picture " + std::to_string(round));
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
