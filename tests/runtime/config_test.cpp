/*
 * Checks the options file and the calls that read and change it. Each test names a file in its own
 * temporary folder through use(), mostly after writing its text, then compares what cfg_get
 * returns or what cfg_set leaves on disk. The path in use and the environment belong to the whole
 * process, so the fixture resets both after each test. Callers pass names such as VH_SCALE, while
 * the file holds keys such as scale.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/config.h"
#include "support/guest.h"

namespace VH_TEST_UNIT {

namespace {
struct ConfigTest : ::testing::Test {
  TempDir dir;
  std::filesystem::path ini() const { return dir.path / "vexhold.ini"; }
  void use() { config_use_path(ini().string()); }
  void TearDown() override {
    unsetenv("VH_SCALE");
    config_use_path("");
  }
};
}  // namespace

TEST_F(ConfigTest, FirstUseWritesTheCommentedTemplate) {
  use();
  EXPECT_EQ(cfg_get("VH_SCALE"), nullptr);
  std::string text = read_file(ini());
  EXPECT_EQ(text, config_template());
  EXPECT_EQ(text.substr(0, 74), "; Vexhold port options. Remove the ; at the start of a line to change one.");
  // Option comments stand at column 25.
  EXPECT_NE(text.find("\n; max_fps = 0            ; cap on frames per second (0: the display's refresh rate)\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n;                        ;    \"Full Screen\" in Preferences > Graphics also fills it)\n"),
            std::string::npos);
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(ConfigTest, ParsesKeysValuesAndComments) {
  // One file holds the parsing cases: Scale matches in spite of its capital and loses its comment,
  // the second max_fps replaces the first, and an empty vsync reads as unset. The last two lines,
  // one without an equals sign and one without a key, must not disturb the others.
  write_file(ini(), "Scale = 4 ; note\n;hires = 1080\nmax_fps=60\nmax_fps = 90\nvsync =\nno equals sign\n = 5\n");
  use();
  EXPECT_STREQ(cfg_get("VH_SCALE"), "4");
  EXPECT_EQ(cfg_get("VH_HIRES"), nullptr);
  EXPECT_STREQ(cfg_get("VH_MAX_FPS"), "90");
  EXPECT_EQ(cfg_get("VH_VSYNC"), nullptr);
}

TEST_F(ConfigTest, EnvironmentWinsUnlessEmpty) {
  write_file(ini(), "scale = 4\n");
  use();
  setenv("VH_SCALE", "3", 1);
  EXPECT_STREQ(cfg_get("VH_SCALE"), "3");
  // An empty variable is still set, yet it counts as absent, so the file's 4 shows through again.
  setenv("VH_SCALE", "", 1);
  EXPECT_STREQ(cfg_get("VH_SCALE"), "4");
}

TEST_F(ConfigTest, SetTurnsTheTemplateLineIntoAnActiveOneAndRewritesIt) {
  use();
  cfg_set("VH_MAX_FPS", "120");
  std::string text = read_file(ini());
  EXPECT_NE(text.find("\nmax_fps = 120            ; cap on frames per second (0: the display's refresh rate)\n"),
            std::string::npos);
  cfg_set("VH_MAX_FPS", "75");
  text = read_file(ini());
  // The padding shrinks or grows with the value to keep the comment in place: "max_fps = 75" is 12
  // characters and takes 13 spaces, "max_fps = 120" is 13 and takes 12.
  EXPECT_NE(text.find("\nmax_fps = 75             ; cap on frames per second"), std::string::npos);
  EXPECT_EQ(text.find("120"), std::string::npos);
  EXPECT_STREQ(cfg_get("VH_MAX_FPS"), "75");
  // Only that line changed.
  std::string expected = config_template();
  size_t at = expected.find("; max_fps = 0            ;");
  expected.replace(at, std::string("; max_fps = 0            ").size(), "max_fps = 75             ");
  EXPECT_EQ(text, expected);
}

TEST_F(ConfigTest, SetAppendsMissingKeysAndEndsWithALineFeed) {
  // The text has no final line feed, so cfg_set must end that line before it appends, or the two
  // options would run together.
  write_file(ini(), "scale = 3");
  use();
  cfg_set("VH_HIRES", "1080");
  EXPECT_EQ(read_file(ini()), "scale = 3\nhires = 1080\n");
}

TEST_F(ConfigTest, SetStripsLineBreaksSoNoOptionCanBeInjected) {
  write_file(ini(), "widescreen = auto\n");
  use();
  cfg_set("VH_WIDESCREEN", "16:9\r\nfullscreen = 1");
  EXPECT_EQ(read_file(ini()), "widescreen = 16:9fullscreen = 1\n");
  // Naming the path again before the lookup puts the rewritten file to the test, where fullscreen
  // must be part of the widescreen value and not a key.
  config_use_path(ini().string());
  EXPECT_EQ(cfg_get("VH_FULLSCREEN"), nullptr);
}

TEST_F(ConfigTest, SetRewritesTheLineTheValueIsReadFrom) {
  struct Case {
    const char* file;
    const char* written;
  } cases[] = {
      // A later line, in capitals, is the one that counts: the earlier one stays as it was.
      {"max_fps=\nMAX_FPS=", "max_fps=\nmax_fps = 120\n"},
      // An active line wins over a commented one before it, and keeps its comment.
      {"; max_fps = 0 ; cap\nmax_fps = 60 ; mine\n", "; max_fps = 0 ; cap\nmax_fps = 120            ; mine\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    write_file(ini(), c.file);
    use();
    cfg_set("VH_MAX_FPS", "120");
    EXPECT_EQ(read_file(ini()), c.written);
    config_use_path(ini().string());
    EXPECT_STREQ(cfg_get("VH_MAX_FPS"), "120");
  }
}

TEST_F(ConfigTest, ALongCommentStaysACommentToItsLineEnd) {
  // Past 511 bytes a line is still one line: what its comment says sets nothing.
  write_file(ini(), "max_fps = 60 ; " + std::string(600, 'x') + " scale = 4\n");
  use();
  EXPECT_EQ(cfg_get("VH_SCALE"), nullptr);
  EXPECT_STREQ(cfg_get("VH_MAX_FPS"), "60");
  // The rewrite must also take the long line as one, or its tail could become an active scale
  // line.
  cfg_set("VH_MAX_FPS", "1");
  config_use_path(ini().string());
  EXPECT_EQ(cfg_get("VH_SCALE"), nullptr);
  EXPECT_STREQ(cfg_get("VH_MAX_FPS"), "1");
}

TEST(ConfigKey, DropsPrefixAndLowers) {
  EXPECT_EQ(config_key("VH_MAX_FPS"), "max_fps");
  EXPECT_EQ(config_key("Scale"), "scale");
}

}  // namespace VH_TEST_UNIT
