#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/log.h"
#include "runtime/registry.h"
#include "runtime/startup.h"
#include "support/guest.h"

namespace VH_TEST_UNIT {

namespace fs = std::filesystem;

TEST(MacTicks, SixtyPerSecondTruncated) {
  struct Case {
    uint64_t ms, ticks;
  };
  for (Case c : {Case{0, 0}, Case{1000, 60}, Case{1016, 60}, Case{1017, 61}, Case{uint64_t(1) << 50, (uint64_t(1) << 50) * 60 / 1000}})
    EXPECT_EQ(mac_ticks_at(c.ms), c.ticks) << c.ms;
}

// The layers above the runtime register their start-up work themselves; bring_up_system
// runs it in order: the presenter's queries and the tall view's hooks, then the hooks on
// the game's routines.
TEST(StartupSteps, TheEnhancementsRegisterTheirStartInOrder) {
  EXPECT_EQ(startup_step_names(), (std::vector<std::string>{"hires_init", "enhancement_hooks_install"}));
}

TEST(GameFolderSearch, LooksInTheExecutablesFolderAndFourAncestors) {
  TempDir tmp;
  fs::path deep = tmp.path / "a" / "b" / "c" / "d" / "e" / "bin";
  fs::create_directories(deep);
  EXPECT_EQ(search_game_folder(deep.string()), "");

  // Five levels up (bin, e, d, c, b are searched; a is not).
  fs::create_directories(tmp.path / "a" / "game" / "Vexhold");
  EXPECT_EQ(search_game_folder(deep.string()), "");

  fs::create_directories(tmp.path / "a" / "b" / "game" / "Vexhold");
  EXPECT_EQ(search_game_folder(deep.string()), (tmp.path / "a" / "b" / "game").string());

  // The nearest wins; a "game" folder without "Vexhold" does not count.
  fs::create_directories(deep / "game");
  fs::create_directories(tmp.path / "a" / "b" / "c" / "d" / "e" / "game" / "Vexhold");
  EXPECT_EQ(search_game_folder(deep.string()), (deep.parent_path() / "game").string());
}

TEST(StartupLowMemory, WritesTheStartValues) {
  ensure_guest_memory();
  guest_write8(0x0210, 0xFF);
  guest_write16(0x0220, 0xFFFF);
  write_startup_low_memory();
  EXPECT_EQ(guest_read16(0x0BAA), 20);
  EXPECT_EQ(guest_read32(0x020C), 0u);
  EXPECT_EQ(guest_read16(0x0220), 0);
  EXPECT_EQ(guest_read8(0x0210), 0);
  EXPECT_EQ(guest_read16(0x028E), 0x3FFF);
}

TEST(ExitToShell, LogsUnderTheDefaultMaskAndExitsZero) {
  EXPECT_EXIT(
      {
        log_mask = LOG_UNIMPL;
        GuestContext ctx{};
        handler_registry().at("ExitToShell")(ctx);
      },
      ::testing::ExitedWithCode(0), "^ExitToShell\n$");
}

}  // namespace VH_TEST_UNIT
