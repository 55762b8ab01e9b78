// The tests' record of entered routines, in a game test: the bodies that ran are named, one a
// stand-in answered is not, and a program that ends at once (a fatal error, ExitToShell)
// still leaves its record.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "game/world/mathematics.h"
#include "runtime/entered_routines.h"
#include "runtime/fatal.h"
#include "runtime/registry.h"
#include "support/game_fixture.h"
#include "support/guest.h"

namespace VH_TEST_UNIT {

namespace {

struct EnteredRecordTest : GameTest {
  TempDir tmp;
  std::string outer;
  void SetUp() override {
    const char* o = std::getenv("VH_TEST_ENTERED_DIR");
    outer = o ? o : "";
    setenv("VH_TEST_ENTERED_DIR", (tmp.path / "entered").string().c_str(), 1);
    GameTest::SetUp();
  }
  void TearDown() override {
    GameTest::TearDown();
    if (outer.empty()) unsetenv("VH_TEST_ENTERED_DIR");
    else setenv("VH_TEST_ENTERED_DIR", outer.c_str(), 1);
    build_code_map();
  }
  // Each record's text, in file-name order.
  std::vector<std::string> records() {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path / "entered", ec)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(read_file(f));
    return out;
  }
};

TEST_F(EnteredRecordTest, NamesTheBodiesThatRanAndIsWrittenWhenTheProgramEndsAtOnce) {
#ifdef _WIN32
  GTEST_SKIP() << "the records are checked in the forked children of the POSIX death tests";
#else
  GTEST_FLAG_SET(death_test_style, "fast");
  record(game::random, 7);
  ctx.r[3] = 144;
  EXPECT_EQ(call(game::isqrt), 12u);
  EXPECT_EQ(call(game::random), 7u);
  EXPECT_EXIT(fatal_error("stop here"), ::testing::ExitedWithCode(1), "stop here");
  EXPECT_EXIT(handler_registry().at("ExitToShell")(ctx), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(records(), (std::vector<std::string>{"isqrt\n", "isqrt\n"}));
#endif
}

}  // namespace

}  // namespace VH_TEST_UNIT
