/*
 * Tests the Cinepak decoder from two sides: against ffmpeg's own decoding of movies it has just
 * encoded, and against small frames assembled byte by byte. make_movie returns the raw samples
 * together with ffmpeg's pixels, while make_frame turns Strip and Chunk lists into a sample with
 * its lengths filled in. The tests then give a CinepakDecoder its frame size, feed it samples in
 * order and look at dec.pixels, whose words are 0x00RRGGBB. Pixels and codebooks live on in the
 * decoder from frame to frame, so the order of calls on one decoder is part of what several tests
 * check.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "presentation/cinepak.h"
#include "support/storage_fixtures.h"
#include "support/guest.h"

namespace VH_TEST_UNIT {

namespace {

using Bytes = std::vector<uint8_t>;


// Runs a shell command line in `dir` (its file names are relative to it).
bool run(const TempDir& dir, const std::string& cmd) {
  std::string said;
  const int status = run_tool({"sh", "-c", cmd}, dir.path, &said);
  // EXPECT rather than ASSERT: gtest's ASSERT macros return void and cannot be used in a function
  // with a result. The caller learns of the failure from the return value.
  EXPECT_EQ(status, 0) << cmd << ": " << said;
  return status == 0;
}

Bytes read_bytes(const std::filesystem::path& p) {
  std::string s = read_file(p);
  return Bytes(s.begin(), s.end());
}

// Reads n bytes (at most 4), most significant first. There is no bounds check, so at + n must lie
// within b.
uint32_t get_be(const Bytes& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | b[at + i];
  return v;
}

// Fills from the last byte backwards, so bits of v above the low n bytes are dropped. The bytes
// must exist already; this does not grow b.
void put_be(Bytes& b, size_t at, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i, v >>= 8) b[at + i] = uint8_t(v);
}

// Finds the first video sample description in a movie file and rewrites its frame size:
// ffmpeg's encoder takes only multiples of 4, its decoder (and ours) any size.
bool patch_sample_size(Bytes& mov, uint16_t width, uint16_t height) {
  // The lambda gets itself as `self` because it has no name to recurse by, and the recursion needs
  // the return type spelled out.
  auto walk = [&](auto&& self, size_t from, size_t to) -> bool {
    for (size_t p = from; p + 8 <= to;) {
      const uint32_t size = get_be(mov, p, 4);
      // A size under 8 could stall the loop (0 would never advance), and one past `to` would leave
      // the enclosing atom. Comparing with to - p also avoids overflow in p + size.
      if (size < 8 || size > to - p) return false;
      const std::string type(reinterpret_cast<const char*>(&mov[p + 4]), 4);
      if (type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl") {
        // A container without a match does not end the search; the walk goes on with its next
        // sibling.
        if (self(self, p + 8, p + size)) return true;
      } else if (type == "stsd" && size >= 8 + 44) {
        // Past the 8-byte atom header, 8 bytes of version and count and 32 bytes of the first
        // entry precede the width; the height follows it. The check for 8 + 44 bytes above covers
        // exactly up to the end of the height.
        put_be(mov, p + 8 + 40, width, 2);
        put_be(mov, p + 8 + 42, height, 2);
        return true;
      }
      p += size;
    }
    return false;
  };
  return walk(walk, 0, mov.size());
}

struct Movie {
  int width = 0, height = 0;
  std::vector<Bytes> frames;  // the raw Cinepak samples, in order
  Bytes reference;            // ffmpeg's decoding, rgb24, frame after frame
};

// Encodes `source` (a lavfi graph) with ffmpeg's Cinepak encoder, optionally relabels the
// frame size, then extracts the samples and ffmpeg's own decoding of the same file.
Movie make_movie(const TempDir& dir, const std::string& source, int width, int height, int frames,
                 const std::string& opts, int relabel_w = 0, int relabel_h = 0) {
  Movie m;
  // relabel_w alone decides whether both dimensions are replaced, so the two must be passed
  // together.
  m.width = relabel_w ? relabel_w : width;
  m.height = relabel_w ? relabel_h : height;
  const std::string mov = (dir.path / "m.mov").string();
  const std::string q = " -v error -nostdin -y ";
  // The options are appended as "=size=...", so `source` has to be a bare filter name without
  // options of its own.
  EXPECT_TRUE(run(dir, "ffmpeg" + q + "-f lavfi -i '" + source + "=size=" + std::to_string(width) + "x" +
                           std::to_string(height) + ":rate=5' -frames:v " + std::to_string(frames) +
                           " -c:v cinepak " + opts + " m.mov"));
  // Must come before the two extractions below, so that ffmpeg's reference is decoded at the new
  // size too.
  if (relabel_w) {
    Bytes b = read_bytes(mov);
    EXPECT_TRUE(patch_sample_size(b, uint16_t(relabel_w), uint16_t(relabel_h)));
    write_file(mov, std::string(b.begin(), b.end()));
  }
  // ffmpeg's image2 output does not create directories.
  std::filesystem::create_directory(dir.path / "f");
  // Stream copy writes each packet undecoded to a file of its own, which gives one Cinepak sample
  // per file.
  EXPECT_TRUE(run(dir, "ffmpeg" + q + "-i m.mov -c:v copy -f image2 f/%04d.bin"));
  const std::string rgb = (dir.path / "ref.rgb").string();
  // Passthrough keeps ffmpeg from duplicating or dropping pictures to hold a rate, which would
  // shift the reference against the samples.
  EXPECT_TRUE(run(dir, "ffmpeg" + q + "-i m.mov -fps_mode passthrough -f rawvideo -pix_fmt rgb24 ref.rgb"));
  // ffmpeg numbers the files from 1; the first missing number ends the list.
  for (int i = 1;; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.bin", i);
    if (!std::filesystem::exists(dir.path / "f" / name)) break;
    m.frames.push_back(read_bytes(dir.path / "f" / name));
  }
  m.reference = read_bytes(rgb);
  return m;
}

// `i` counts pixels within the frame, row by row. In a 64x48 movie frame 1 starts at byte 3072 * 3
// = 9216.
uint32_t ref_pixel(const Movie& m, size_t frame, size_t i) {
  const uint8_t* p = &m.reference[(frame * m.width * m.height + i) * 3];
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

TEST(CinepakDecoder, MatchesFfmpegOnItsOwnMovies) {
  REQUIRE_TOOLS("ffmpeg");
  struct Case {
    const char* what;
    const char* source;
    int width, height, frames;
    const char* opts;
    int relabel_w, relabel_h;
  };
  // The last case is coded as 32x24 and shown as 30x22, so the blocks at the right and bottom
  // edges are only half visible (30 = 7 * 4 + 2, 22 = 5 * 4 + 2).
  const Case cases[] = {
      {"key then inter frames", "testsrc", 64, 48, 6, "", 0, 0},
      {"luminance-only codebooks, several strips", "testsrc", 64, 48, 6,
       "-pix_fmt gray -min_strips 2 -max_strips 3", 0, 0},
      {"key frames among inter frames, strips inheriting codebooks", "testsrc2", 160, 120, 8,
       "-g 3 -min_strips 2 -max_strips 4", 0, 0},
      {"size not a multiple of 4", "testsrc2", 32, 24, 4, "", 30, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Movie m = make_movie(dir, c.source, c.width, c.height, c.frames, c.opts, c.relabel_w, c.relabel_h);
    ASSERT_EQ(int(m.frames.size()), c.frames);
    // Fatal, because ref_pixel indexes the reference unchecked.
    ASSERT_EQ(m.reference.size(), size_t(c.frames) * m.width * m.height * 3);
    // One decoder for the whole movie: inter frames build on the pixels and codebooks left by the
    // frames before.
    CinepakDecoder dec;
    ASSERT_TRUE(cinepak_set_frame_size(dec, m.width, m.height));
    for (size_t f = 0; f < m.frames.size(); ++f) {
      ASSERT_TRUE(cinepak_decode_frame(dec, m.frames[f].data(), m.frames[f].size()));
      // ffmpeg converts with the same formula (R = Y + 2V, G = Y - U/2 - V, B = Y + 2U),
      // so every pixel must agree exactly.
      size_t mismatches = 0, first = 0;
      // Counts all differences but remembers only the first, so a bad frame gives one message
      // instead of thousands.
      for (size_t i = 0; i < dec.pixels.size(); ++i)
        if (dec.pixels[i] != ref_pixel(m, f, i) && mismatches++ == 0) first = i;
      EXPECT_EQ(mismatches, 0u) << "frame " << f << ", first at x " << first % m.width << " y " << first / m.width
                                << ": ours " << std::hex << dec.pixels[first] << " ffmpeg " << ref_pixel(m, f, first);
    }
  }
}

// Builds frames by hand for the cases ffmpeg's encoder never writes.
struct Chunk {
  uint8_t id;
  Bytes data;
};
// With y1 = 0 the strip goes right below the one before and y2 is its height; otherwise y1 and y2
// are absolute rows, y2 exclusive.
struct Strip {
  uint16_t y1, y2;
  std::vector<Chunk> chunks;
};

// Layout: a 10-byte frame header, 12 bytes per strip header, 4 per chunk header, with big-endian
// lengths that include their own header. The frame's width and height fields (bytes 4 to 7) stay
// 0, so the decoder has to work from the size it was given.
Bytes make_frame(uint8_t flags, const std::vector<Strip>& strips) {
  Bytes f(10, 0);
  f[0] = flags;
  put_be(f, 8, uint32_t(strips.size()), 2);
  for (const Strip& s : strips) {
    // An offset, not a pointer: f reallocates as chunks are appended.
    const size_t at = f.size();
    f.resize(at + 12, 0);
    f[at] = 0x10;
    put_be(f, at + 4, s.y1, 2);
    put_be(f, at + 8, s.y2, 2);
    for (const Chunk& c : s.chunks) {
      const size_t ch = f.size();
      f.resize(ch + 4);
      f[ch] = c.id;
      put_be(f, ch + 1, uint32_t(4 + c.data.size()), 3);
      f.insert(f.end(), c.data.begin(), c.data.end());
    }
    // Known only now that the strip's chunks are in place; the frame length below waits for the
    // same reason.
    put_be(f, at + 1, uint32_t(f.size() - at), 3);
  }
  put_be(f, 1, uint32_t(f.size()), 3);
  return f;
}

bool decode(CinepakDecoder& dec, const Bytes& f) { return cinepak_decode_frame(dec, f.data(), f.size()); }

uint32_t gray(uint32_t y) { return y << 16 | y << 8 | y; }

TEST(CinepakDecoder, ConvertsCodebookEntriesToRgb) {
  struct Case {
    uint8_t id;  // a V1 codebook chunk
    Bytes entry;
    uint32_t pixel;
  };
  // An entry is four Y, then signed U and V. First case: U = -3, V = 10 give R = 100 + 20, G = 100
  // + 1 - 10 = 91, B = 100 - 6; rounding U / 2 down would give G = 92. Second: U = -128, V = 127
  // give R = 354, clamped to 255, G = 100 + 64 - 127 = 37 and B = -156, clamped to 0.
  const Case cases[] = {
      {0x22, {100, 100, 100, 100, 0xFD, 10}, 120u << 16 | 91u << 8 | 94u},  // U / 2 truncates toward zero
      {0x22, {100, 100, 100, 100, 0x80, 0x7F}, 255u << 16 | 37u << 8 | 0u},  // clamped both ways
      {0x26, {77, 77, 77, 77}, gray(77)},                                    // luminance only
  };
  for (const Case& c : cases) {
    CinepakDecoder dec;
    cinepak_set_frame_size(dec, 4, 4);
    ASSERT_TRUE(decode(dec, make_frame(0, {{0, 4, {{c.id, c.entry}, {0x32, {0}}}}})));
    for (uint32_t px : dec.pixels) EXPECT_EQ(px, c.pixel) << std::hex << int(c.id);
  }
}

TEST(CinepakDecoder, PaintsV1AndV4BlocksQuadrantByQuadrant) {
  CinepakDecoder dec;
  cinepak_set_frame_size(dec, 8, 4);
  Bytes v1(2 * 4, 0), v4;
  v1[4] = 10, v1[5] = 20, v1[6] = 30, v1[7] = 40;  // entry 1
  // Entry e holds 100 + 10e + k, so each value names its entry and position, and a swapped
  // quadrant or pixel shows up.
  for (int e = 0; e < 6; ++e)
    for (int k = 0; k < 4; ++k) v4.push_back(uint8_t(100 + e * 10 + k));
  // Block 0 is V1 (flag bit 0, index 1); block 1 is V4 (flag bit 1, indices 2 3 4 5).
  const Bytes vectors = {0x40, 0, 0, 0, 1, 2, 3, 4, 5};
  ASSERT_TRUE(decode(dec, make_frame(0, {{0, 4, {{0x26, v1}, {0x24, v4}, {0x30, vectors}}}})));
  // A V1 entry covers the whole block, each of its values filling 2x2 pixels. A V4 block takes
  // four entries, one per quadrant, at one value per pixel.
  const uint32_t expect[4][8] = {
      {10, 10, 20, 20, 120, 121, 130, 131},
      {10, 10, 20, 20, 122, 123, 132, 133},
      {30, 30, 40, 40, 140, 141, 150, 151},
      {30, 30, 40, 40, 142, 143, 152, 153},
  };
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dec.pixels[y * 8 + x], gray(expect[y][x])) << x << "," << y;
}

TEST(CinepakDecoder, SelectiveCodebookReplacesOnlyFlaggedEntries) {
  CinepakDecoder dec;
  cinepak_set_frame_size(dec, 8, 4);
  // Fills all 256 entries with 50 but has no vector chunk, so nothing is painted yet.
  ASSERT_TRUE(decode(dec, make_frame(0, {{0, 4, {{0x26, Bytes(256 * 4, 50)}}}})));
  // Codebooks live on in the strip: the next frame changes entry 0 alone.
  ASSERT_TRUE(decode(dec, make_frame(1, {{0, 4, {{0x27, {0x80, 0, 0, 0, 200, 200, 200, 200}}, {0x32, {0, 1}}}}})));
  // The chunk's flag word 0x80000000 marks entry 0, the top bit, and carries data for it alone.
  // Block 1, starting at pixel 4, uses entry 1 and must still show 50.
  EXPECT_EQ(dec.pixels[0], gray(200));
  EXPECT_EQ(dec.pixels[4], gray(50));
}

TEST(CinepakDecoder, PlacesStripsAndInheritsCodebooksUnlessFlagged) {
  const Bytes fill(15, 0);  // 15 V1 blocks: 60 rows of a 4-pixel-wide frame
  struct Case {
    const char* what;
    uint8_t flags;
    Strip second;
    int first_row, last_row;  // rows the second strip painted
    uint32_t second_colour;
  };
  // With flags 0 the second strip starts from the first one's codebooks; with 1 it keeps its own,
  // which are black in a new decoder. In the absolute case 8 rows hold only two blocks, so the
  // other 13 indices in `fill` go unused.
  const Case cases[] = {
      {"relative, inherits", 0, {0, 60, {{0x32, fill}}}, 60, 119, gray(90)},
      {"relative, own codebook", 1, {0, 60, {{0x26, {30, 30, 30, 30}}, {0x32, fill}}}, 60, 119, gray(30)},
      {"relative, fresh black codebook", 1, {0, 60, {{0x32, fill}}}, 60, 119, 0},
      {"absolute rows", 0, {40, 48, {{0x26, {30, 30, 30, 30}}, {0x32, fill}}}, 40, 47, gray(30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CinepakDecoder dec;
    // Two strips of 60 rows leave rows 120 to 129 unpainted, which must keep the marker colour.
    cinepak_set_frame_size(dec, 4, 130);
    std::fill(dec.pixels.begin(), dec.pixels.end(), 0xABCDEF);
    const Strip first = {0, 60, {{0x26, {90, 90, 90, 90}}, {0x32, fill}}};
    ASSERT_TRUE(decode(dec, make_frame(c.flags, {first, c.second})));
    for (int y = 0; y < 130; ++y) {
      uint32_t want = y < 60 ? gray(90) : 0xABCDEF;
      // Applied after the first strip's colour, since the absolute strip paints over rows 40 to 47
      // of it.
      if (y >= c.first_row && y <= c.last_row) want = c.second_colour;
      ASSERT_EQ(dec.pixels[y * 4], want) << "row " << y;
    }
  }
}

TEST(CinepakDecoder, InterFramesTouchOnlyUpdatedBlocks) {
  CinepakDecoder dec;
  cinepak_set_frame_size(dec, 8, 4);
  ASSERT_TRUE(decode(dec, make_frame(0, {{0, 4, {{0x26, {60, 60, 60, 60, 70, 70, 70, 70}}, {0x32, {0, 0}}}}})));
  const std::vector<uint32_t> before = dec.pixels;
  // Chunk 0x31 spends a flag bit per block on whether it changes at all; all zero skips both
  // blocks, and no indices follow.
  ASSERT_TRUE(decode(dec, make_frame(1, {{0, 4, {{0x31, {0, 0, 0, 0}}}}})));
  EXPECT_EQ(dec.pixels, before);
  // Block 0 skipped (bit 0); block 1 updated (1) as V1 (0) with entry 1.
  ASSERT_TRUE(decode(dec, make_frame(1, {{0, 4, {{0x31, {0x40, 0, 0, 0, 1}}}}})));
  EXPECT_EQ(dec.pixels[0], gray(60));
  EXPECT_EQ(dec.pixels[4 + 3 * 8], gray(70));
}

TEST(CinepakDecoder, RefusesOnlyFramesShorterThanTheHeader) {
  CinepakDecoder dec;
  cinepak_set_frame_size(dec, 4, 4);
  std::fill(dec.pixels.begin(), dec.pixels.end(), 7);
  const Bytes good = make_frame(0, {{0, 4, {{0x26, {90, 90, 90, 90}}, {0x32, {0}}}}});
  // One byte short of the 10-byte header.
  EXPECT_FALSE(cinepak_decode_frame(dec, good.data(), 9));
  EXPECT_FALSE(cinepak_decode_frame(dec, nullptr, 0));
  EXPECT_EQ(dec.pixels, std::vector<uint32_t>(16, 7));
  // The header alone is accepted: it announces a strip, but no bytes follow, so the call succeeds
  // and paints nothing.
  EXPECT_TRUE(cinepak_decode_frame(dec, good.data(), 10));
  EXPECT_EQ(dec.pixels, std::vector<uint32_t>(16, 7));
}

TEST(CinepakDecoder, RefusesAbsurdFrameSizes) {
  const int sizes[][2] = {{-1, 10}, {10, -1}, {kCinepakMaxDimension + 1, 4}, {65535, 65535}};
  for (const auto& s : sizes) {
    CinepakDecoder dec;
    EXPECT_FALSE(cinepak_set_frame_size(dec, s[0], s[1]));
    EXPECT_EQ(dec.width, 0);
    EXPECT_EQ(dec.height, 0);
    EXPECT_TRUE(dec.pixels.empty());
    // After a refused size the decoder is left at 0x0, where a well-formed frame still decodes but
    // has nowhere to paint.
    EXPECT_TRUE(decode(dec, make_frame(0, {{0, 4, {{0x26, {90, 90, 90, 90}}, {0x32, {0, 0, 0}}}}})));
    EXPECT_TRUE(dec.pixels.empty());
  }
  CinepakDecoder dec;
  // The limit itself is allowed.
  EXPECT_TRUE(cinepak_set_frame_size(dec, kCinepakMaxDimension, 1));
  EXPECT_EQ(dec.pixels.size(), size_t(kCinepakMaxDimension));
}

TEST(CinepakDecoder, SurvivesAbsurdLengthsAndCounts) {
  const Bytes base = make_frame(0, {{0, 4, {{0x26, {90, 90, 90, 90}}, {0x32, {0, 0}}}}});
  // Each case overwrites one field of `base`: `bytes` bytes at offset `at`. Offset 18, for
  // example, is the strip header at 10 plus 8, its y2.
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    int bytes;
    bool paints;  // the strip still paints
  };
  // Frame header at 0, strip header at 10, codebook chunk at 22, vector chunk at 30.
  const Case cases[] = {
      {"strip count 65535", 8, 0xFFFF, 2, true},
      {"frame length past the data", 1, 0xFFFFFF, 3, true},
      {"frame length inside the header", 1, 5, 3, false},
      {"strip length past the frame", 11, 0xFFFFFF, 3, true},
      {"strip length below its header", 11, 3, 3, true},
      {"absolute rows past the frame", 14, 0xFFFF, 2, false},
      {"strip height past the frame", 18, 0xFFFF, 2, true},
      {"chunk length past the strip", 23, 0xFFFFFF, 3, false},
      {"chunk length below its header", 23, 2, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes f = base;
    put_be(f, c.at, c.value, c.bytes);
    CinepakDecoder dec;
    cinepak_set_frame_size(dec, 8, 4);
    EXPECT_TRUE(decode(dec, f));
    // `base` is 10 + 12 + 8 + 6 = 36 bytes, so (36 - 10) / 12 allows at most 2 strips even when
    // the count says 65535.
    EXPECT_LE(dec.strips.size(), (f.size() - 10) / 12);  // only strips whose headers fit
    // Pixel 0 is still 0 from cinepak_set_frame_size if the strip did not paint.
    EXPECT_EQ(dec.pixels[0], c.paints ? gray(90) : 0u);
  }
}

TEST(CinepakDecoder, DamagedFramesKeepWhatWasDecodedAndStayInBounds) {
  REQUIRE_TOOLS("ffmpeg");
  TempDir dir;
  Movie m = make_movie(dir, "testsrc", 64, 48, 2, "-pix_fmt gray -min_strips 2 -max_strips 2");
  ASSERT_EQ(m.frames.size(), 2u);
  const Bytes& key = m.frames[0];
  ASSERT_EQ(get_be(key, 8, 2), 2u);
  // The first strip starts at 10 with a one-byte id, so its length is at 11 and its y2 at 18. As
  // it starts at row 0, that y2 is also its height.
  const size_t second_strip = 10 + get_be(key, 11, 3);
  const uint32_t first_rows = get_be(key, 18, 2);
  // Makes sure that dropping the last 3 bytes cuts into the second strip and not the first.
  ASSERT_LT(second_strip, key.size() - 3);

  CinepakDecoder full;
  cinepak_set_frame_size(full, m.width, m.height);
  ASSERT_TRUE(decode(full, key));

  // Cut inside the second strip: the first strip's rows are decoded in full, the second
  // strip's vectors never arrive, so its rows keep what was there.
  CinepakDecoder cut;
  cinepak_set_frame_size(cut, m.width, m.height);
  ASSERT_TRUE(cinepak_decode_frame(cut, key.data(), key.size() - 3));
  for (uint32_t y = 0; y < uint32_t(m.height); ++y)
    for (int x = 0; x < m.width; ++x)
      ASSERT_EQ(cut.pixels[y * m.width + x], y < first_rows ? full.pixels[y * m.width + x] : 0u) << x << "," << y;

  // Every other cut, and random damage to key and inter frames, decodes without reading or
  // writing out of bounds (the sanitizer build checks) and never changes the buffer's size.
  for (size_t n = 0; n <= key.size(); ++n) {
    // Copied to a buffer of exactly n bytes, so that the sanitizer sees a read past the cut;
    // within `key` the same read would hit valid memory.
    Bytes prefix(key.begin(), key.begin() + n);
    EXPECT_EQ(cinepak_decode_frame(cut, prefix.data(), prefix.size()), n >= 10);
  }
  // A fixed seed makes a failing round repeatable.
  std::mt19937 rng(1234);
  for (int round = 0; round < 3000; ++round) {
    Bytes f = m.frames[round % 2];
    const int hits = 1 + int(rng() % 6);
    // Hits may land anywhere, headers included, so lengths, counts and chunk ids get damaged as
    // well as pixel data.
    for (int h = 0; h < hits; ++h) f[rng() % f.size()] = uint8_t(rng());
    // Still accepted, since damage leaves the size alone and only a frame shorter than its header
    // is refused. `cut` is reused on purpose: state left by one damaged frame carries into the
    // next.
    EXPECT_TRUE(decode(cut, f));
    ASSERT_EQ(cut.pixels.size(), size_t(m.width) * m.height);
  }
}

}  // namespace

}  // namespace VH_TEST_UNIT
