/*
 * Wraps the base fixture's setup and teardown with the drivers' names and the loopback, taking the
 * loopback out before the base is torn down.
 */
#include "support/loopback_fixture.h"

#include "game/network/network.h"
#include "runtime/translated.h"

namespace {
void put_pstring(uint32_t a, const char* s) {
  uint8_t n = 0;
  // The count is one byte, so a string may hold at most 255 characters.
  while (s[n]) {
    guest_write8(a + 1 + n, uint8_t(s[n]));
    ++n;
  }
  guest_write8(a, n);
}
}  // namespace

void LoopbackTest::SetUp() {
  GameTest::SetUp();
  put_pstring(game::appletalk_driver_name.address, ".MPP");
  put_pstring(game::adsp_driver_name.address, ".DSP");
  loopback.install();
}

void LoopbackTest::TearDown() {
  loopback.remove();
  GameTest::TearDown();
}

void LoopbackTest::run_poll() {
  ctx.r[1] = kInitialStackPointer;
  ctx.r[2] = kGameTocValue;
  poll_flag.store(1, std::memory_order_relaxed);
  poll_routine(ctx);
}
