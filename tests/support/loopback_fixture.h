// A fixture for the game's network code over the test-only AppleTalk loopback: GameTest with
// the loopback installed for the test and removed after it, and the AppleTalk and stream
// drivers' names in the game's data.
#pragma once
#include "support/appletalk_loopback.h"
#include "support/game_fixture.h"

class LoopbackTest : public GameTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the poll routine's interrupt-time work once, as a translated loop's back edge does.
  void run_poll();

  AppleTalkLoopback loopback;
};
