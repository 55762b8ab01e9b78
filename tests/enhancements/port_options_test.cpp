/*
 * Checks how the hires, interpolation and widescreen settings are read from environment variables,
 * changed by their setters and, for hires, combined with the guest's game state. The fixture
 * points the config at a file in a temporary directory and clears the variables afterwards. Cases
 * that depend on a remembered value work inside EXPECT_EXIT and report through the exit code, so
 * nothing they set reaches the next case. The widescreen test stays in the test process.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "enhancements/port_options.h"
#include "presentation/presenter_hooks.h"
#include "runtime/config.h"
#include "support/guest.h"

namespace VH_TEST_UNIT {

// Each option is remembered after its first read, so each case runs in a child process.
namespace {
struct PortOptionsTest : ::testing::Test {
  TempDir dir;
  void SetUp() override {
    ensure_guest_memory();
    config_use_path((dir.path / "vexhold.ini").string());
  }
  void TearDown() override {
    unsetenv("VH_HIRES");
    unsetenv("VH_INTERPOLATE");
    unsetenv("VH_WIDESCREEN");
    config_use_path("");
  }
};

// Must run in a fresh child: a second call in one process would get the remembered first answer,
// whatever `value` says. Null unsets the variable to test the default.
int hires_for(const char* value) {
  if (value) setenv("VH_HIRES", value, 1);
  else unsetenv("VH_HIRES");
  return hires_lines();
}
}  // namespace

TEST_F(PortOptionsTest, HiresLinesParsing) {
  struct Case {
    const char* value;
    int lines;
  };
  // The edges are 480, still off, and 481, the first height kept as given; 5000 is cut to 4096,
  // while text and negatives count as off.
  const Case cases[] = {{nullptr, 0}, {"480", 0}, {"481", 481}, {"1080", 1080}, {"5000", 4096}, {"abc", 0}, {"-5", 0}};
  for (const Case& c : cases) {
    EXPECT_EXIT({ std::exit(hires_for(c.value) == c.lines ? 0 : 1); }, ::testing::ExitedWithCode(0), "")
        << (c.value ? c.value : "(unset)");
  }
}

TEST_F(PortOptionsTest, HiresSetLinesStoresAndRemembers) {
  // The leading newline in the searched text ties the match to the start of a line, so "hires ="
  // further along a line does not count.
  EXPECT_EXIT(
      {
        bool ok = hires_lines() == 0;
        hires_set_lines(300);  // 480 or less is 0: nothing changes
        ok = ok && read_file(dir.path / "vexhold.ini").find("\nhires =") == std::string::npos;
        hires_set_lines(1440);
        ok = ok && hires_lines() == 1440 && enh_settings_changed();
        ok = ok && read_file(dir.path / "vexhold.ini").find("\nhires = 1440 ") != std::string::npos;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PortOptionsTest, InterpolationDefaultsOnAndWritesBack) {
  EXPECT_EXIT(
      {
        bool ok = interp_enabled();
        interp_set_enabled(false);
        ok = ok && !interp_enabled() && std::string(cfg_get("VH_INTERPOLATE")) == "0";
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // A second child is needed because the first has already remembered its answer. "0ff" starts
  // with the digit zero and still turns interpolation off.
  EXPECT_EXIT(
      {
        setenv("VH_INTERPOLATE", "0ff", 1);
        std::exit(interp_enabled() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(PortOptionsTest, WidescreenIsReadAtEveryCall) {
  struct Case {
    const char* value;
    bool on;
  };
  // The match is case-sensitive: "off" disables the margins but "OFF" does not.
  for (Case c : {Case{"0", false}, Case{"off", false}, Case{"auto", true}, Case{"16:9", true}, Case{"OFF", true}}) {
    setenv("VH_WIDESCREEN", c.value, 1);
    EXPECT_EQ(widescreen_enabled(), c.on) << c.value;
  }
  unsetenv("VH_WIDESCREEN");
  EXPECT_TRUE(widescreen_enabled());
}

TEST_F(PortOptionsTest, PresenterQueriesNeedPlayingStateAndScreenMode) {
  // Each refusal breaks one condition of a state that was just accepted, then restores it, so a
  // failure of one check cannot hide behind another.
  EXPECT_EXIT(
      {
        setenv("VH_HIRES", "1080", 1);
        guest_write16(kGameStateWordAddress, 7);
        guest_write16(kScreenModeAddress, 0);
        guest_write16(kScreenModeAddress + 2, 0);
        guest_write8(kScreenModeAddress + 4, 1);
        bool ok = !hires_query();  // no fresh tall frame yet
        enh_set_tall_frame_fresh(true);
        ok = ok && hires_query();
        guest_write16(kGameStateWordAddress, 6);
        ok = ok && !hires_query();
        guest_write16(kGameStateWordAddress, 7);
        guest_write8(kScreenModeAddress + 4, 0);
        ok = ok && !hires_query();
        guest_write8(kScreenModeAddress + 4, 1);
        hires_set_lines(1200);  // a change makes the tall frame stale
        ok = ok && !hires_query();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace VH_TEST_UNIT
