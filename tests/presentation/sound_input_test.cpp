// Sound Input: the source and play-through selectors, the source names, and the
// play-through level reaching the CD soundtrack's mix volume.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "presentation/audio_device.h"
#include "presentation/cd_driver.h"
#include "presentation/sound_input.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "support/log_capture.h"
#include "support/guest.h"

namespace VH_TEST_UNIT {

namespace {

// Each selector is four ASCII characters packed with the first in the high byte, so 0x706C7468
// reads 'plth'. kOptd serves below as the one that is refused.
constexpr uint32_t kPlth = 0x706C7468, kSour = 0x736F7572, kSnam = 0x736E616D, kOptd = 0x6F707464;

// The guest block is allocated once and shared by all tests through the static, while
// sound_input_reset puts the source and level back before each test.
struct SoundInputTest : ::testing::Test {
  static uint32_t area;
  GuestContext ctx{};
  void SetUp() override {
    ensure_guest_memory();
    if (!area) area = system_alloc(64, 16);
    sound_input_reset();
  }
  // Arguments go in r3 to r5 and the result comes back in r3, of which only the low 16 bits are
  // the signed error code.
  int16_t call(const char* name, uint32_t selector, uint32_t info) {
    ctx.r[3] = 1, ctx.r[4] = selector, ctx.r[5] = info;
    handler_registry().at(name)(ctx);
    return int16_t(ctx.r[3]);
  }
  int32_t mix_volume() {
    // The lock is held until the return value has been read, as the mix volume is shared with the
    // audio side.
    std::lock_guard<std::mutex> lock(audio_mutex);
    return cd_mix_volume();
  }
};
uint32_t SoundInputTest::area = 0;

TEST_F(SoundInputTest, PlayThroughLevelIsKeptAndClampedForTheMix) {
  struct Case {
    int16_t level;
    int32_t mix;
  };
  // Levels outside 0 to 7 are limited only for the mix: 12 mixes at 7 and -3 at 0, yet both read
  // back unchanged.
  const Case cases[] = {{12, 7}, {-3, 0}, {4, 4}, {7, 7}, {0, 0}};
  for (const Case& k : cases) {
    guest_write16(area, uint16_t(k.level));
    EXPECT_EQ(call("SPBSetDeviceInfo", kPlth, area), 0);
    EXPECT_EQ(mix_volume(), k.mix) << k.level;
    // The block is overwritten so that the read-back must come from the handler and not from the
    // value left by the set.
    guest_write16(area, 0x5555);
    EXPECT_EQ(call("SPBGetDeviceInfo", kPlth, area), 0);
    EXPECT_EQ(int16_t(guest_read16(area)), k.level) << "the stored level, not the clamped one";
  }
}

TEST_F(SoundInputTest, SourceSelectorAndOpening) {
  EXPECT_EQ(call("SPBGetDeviceInfo", kSour, area), 0);
  // After a reset the source is number 2.
  EXPECT_EQ(guest_read16(area), 2);
  guest_write16(area, 1);
  EXPECT_EQ(call("SPBSetDeviceInfo", kSour, area), 0);
  guest_write16(area, 0);
  EXPECT_EQ(call("SPBGetDeviceInfo", kSour, area), 0);
  EXPECT_EQ(guest_read16(area), 1);

  guest_write32(area, 0);
  ctx.r[3] = 0, ctx.r[4] = 0, ctx.r[5] = area;
  handler_registry().at("SPBOpenDevice")(ctx);
  EXPECT_EQ(ctx.r[3], 0u);
  // Opening writes a 32-bit reference number, which is 1.
  EXPECT_EQ(guest_read32(area), 1u);
}

TEST_F(SoundInputTest, EachSourceNameRequestGetsANewHandle) {
  mm_seed_free_ranges();
  // The data is a 16-bit count of 2, then two strings led by their lengths: 2 + (1 + 10) + (1 +
  // 11) = 25 bytes. The first part needs its explicit length because it starts with a zero byte.
  const std::string expected = std::string("\x00\x02", 2) + "\x0A" "Microphone" "\x0B" "Internal CD";
  uint32_t handles[2];
  for (uint32_t& h : handles) {
    EXPECT_EQ(call("SPBGetDeviceInfo", kSnam, area), 0);
    h = guest_read32(area);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(handle_size(h), 25u);
    std::string bytes(25, '\0');
    // The handle points to a master pointer, so each byte takes two reads.
    for (uint32_t i = 0; i < 25; ++i) bytes[i] = char(guest_read8(guest_read32(h) + i));
    EXPECT_EQ(bytes, expected);
  }
  EXPECT_NE(handles[0], handles[1]);
}

TEST_F(SoundInputTest, OtherSelectorsAreRefusedWithALogLine) {
  guest_write32(area, 0x12345678);
  int16_t get = 0, set = 0;
  const std::string log = capture_log(
      [&] {
        get = call("SPBGetDeviceInfo", kOptd, area);
        set = call("SPBSetDeviceInfo", kOptd, area);
      },
      LOG_UNIMPL);
  EXPECT_EQ(get, kSiUnknownInfoType);
  EXPECT_EQ(set, kSiUnknownInfoType);
  // A refused get leaves the caller's block untouched.
  EXPECT_EQ(guest_read32(area), 0x12345678u);
  EXPECT_EQ(log, "SPBGetDeviceInfo 6F707464\nSPBSetDeviceInfo 6F707464\n");
}

}  // namespace

}  // namespace VH_TEST_UNIT
