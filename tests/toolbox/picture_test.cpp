// Pictures made by real tools (ImageMagick's and netpbm's writers) play back pixel for
// pixel, at their own size and scaled to twice it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "drawing_fixture.h"
#include "picture_writer.h"
#include "runtime/log.h"
#include "support/storage_fixtures.h"
#include "support/log_capture.h"
#include "toolbox/picture.h"

namespace VH_TEST_UNIT {

using namespace drawing_test;

namespace {


// A source image: 0xRRGGBB pixels, row by row.
struct Source {
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  uint32_t at(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
};

// Random pixels; `colours` > 0 draws them from a palette of that many.
Source make_source(int width, int height, int colours, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> palette(size_t(std::max(colours, 1)));
  for (uint32_t& c : palette) c = rng() & 0xFFFFFF;
  Source s{width, height, {}};
  const size_t n = size_t(width) * size_t(height);
  while (s.px.size() < n) {
    // Runs of equal pixels give PackBits its repeat runs as well as literals.
    uint32_t c = colours ? palette[rng() % palette.size()] : rng() & 0xFFFFFF;
    size_t run = rng() % 5 == 0 ? 2 + rng() % 6 : 1;
    s.px.insert(s.px.end(), run, c);
  }
  s.px.resize(n);
  return s;
}

void write_ppm(const std::filesystem::path& p, const Source& s) {
  std::string data = "P6\n" + std::to_string(s.width) + " " + std::to_string(s.height) + "\n255\n";
  for (uint32_t c : s.px) {
    data += char(c >> 16);
    data += char(c >> 8);
    data += char(c);
  }
  write_file(p, data);
}

struct ToolCase {
  const char* tool;
  const char* command;  // {in} and {out} are replaced
  int width, height, colours;
  const char* log;      // what the image's log line starts with
};

void PrintTo(const ToolCase& c, std::ostream* os) {
  *os << c.tool << " " << c.width << "x" << c.height << (c.colours ? " indexed" : " direct");
}

std::string expand(std::string cmd, const std::string& in, const std::string& out) {
  cmd.replace(cmd.find("{in}"), 4, in);
  cmd.replace(cmd.find("{out}"), 5, out);
  return cmd;
}

struct PictureToolTest : DrawingFixture, ::testing::WithParamInterface<ToolCase> {};

TEST_P(PictureToolTest, DrawsPixelForPixelAndScaled) {
  const ToolCase& c = GetParam();
  REQUIRE_TOOLS(c.tool);
  TempDir dir;
  Source src = make_source(c.width, c.height, c.colours, unsigned(c.width * 31 + c.height));
  write_ppm(dir.path / "in.ppm", src);
  // The tool runs in the folder, so the command names its files relative to it.
  std::string cmd = expand(c.command, "in.ppm", "out.pict");
  ASSERT_EQ(run_tool({"sh", "-c", cmd + " 2>/dev/null"}, dir.path), 0) << cmd;
  std::string file = read_file(dir.path / "out.pict");
  ASSERT_GT(file.size(), 512u);
  // The file form starts with a 512-byte header; the picture itself follows.
  uint32_t pict = picture_handle(std::vector<uint8_t>(file.begin() + 512, file.end()));
  const QdRect frame{0, 0, int16_t(c.height), int16_t(c.width)};

  ImagePort same = make_image_port(32, frame);
  set_rect(kScratch, frame);
  std::string log = capture_log([&] { run("DrawPicture", {pict, kScratch}); }, LOG_GFX);
  EXPECT_NE(log.find(c.log), std::string::npos) << log;
  int wrong = 0;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) wrong += same.value(x, y) != src.at(x, y);
  EXPECT_EQ(wrong, 0) << "pixels differing from the source";

  const QdRect twice{0, 0, int16_t(2 * c.height), int16_t(2 * c.width)};
  ImagePort big = make_image_port(32, twice);
  set_rect(kScratch, twice);
  run("DrawPicture", {pict, kScratch});
  wrong = 0;
  for (int y = 0; y < 2 * c.height; ++y)
    for (int x = 0; x < 2 * c.width; ++x) wrong += big.value(x, y) != src.at(x / 2, y / 2);
  EXPECT_EQ(wrong, 0) << "pixels differing from the doubled source";
}

// Widths keep clear of those where ImageMagick's choice of one- or two-byte row counts
// departs from the published rule (8-bit rows of 201 to 250 bytes, truecolor near 64).
INSTANTIATE_TEST_SUITE_P(
    Tools, PictureToolTest,
    ::testing::Values(
        ToolCase{"convert", "convert {in} pict:{out}", 21, 5, 0, "PICT op 9A depth 32 pack 4"},
        ToolCase{"convert", "convert {in} pict:{out}", 70, 3, 0, "PICT op 9A depth 32 pack 4"},
        ToolCase{"convert", "convert {in} -type Palette pict:{out}", 37, 6, 16, "PICT op 98 depth 8"},
        ToolCase{"convert", "convert {in} -type Palette pict:{out}", 300, 3, 40, "PICT op 98 depth 8"},
        ToolCase{"ppmtopict", "ppmtopict {in} > {out}", 21, 5, 16, "PICT op 98 depth 8"},
        ToolCase{"ppmtopict", "ppmtopict {in} > {out}", 260, 3, 200, "PICT op 98 depth 8"}),
    [](const ::testing::TestParamInfo<ToolCase>& info) {
      return std::string(info.param.tool) + "_" + std::to_string(info.param.width) + "x" +
             std::to_string(info.param.height) + (info.param.colours ? "_indexed" : "_direct");
    });

}  // namespace

}  // namespace VH_TEST_UNIT
