// Two processes of the test program, one guest each, joined by the loopback over a local
// socket pair: this process gathers, a child joins; both start the ring, run 100 laps and
// end it, and each machine's action flags must reach both machines' queues in one order.
// The ring runs on one driven clock that both processes move in step (see LockstepClock), so
// that the ring's real-time rules (a neighbour silent for 2 s is dropped, NetUnSync gives up
// after 180 ticks) fire only when a machine truly stops answering, never because a busy
// host descheduled one of the processes.
#ifndef _WIN32
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "ring_fixture.h"
#include "support/child_test.h"
#include "support/local_link.h"
#include "support/lockstep_clock.h"
#include "support/process.h"

namespace VH_TEST_UNIT {

namespace {

using namespace game;

constexpr const char* kLinkVariable = "VH_RING_SMOKE_LINK";
constexpr const char* kControlVariable = "VH_RING_SMOKE_CONTROL";
constexpr const char* kClockVariable = "VH_RING_SMOKE_CLOCK";
constexpr size_t kLaps = 100;
constexpr auto kPatience = std::chrono::seconds(300);  // a bound only a hang reaches
constexpr int kPatienceMs = 300000;
// The ring's 100 laps take about 3.5 s of the shared clock (the server releases the packet
// at its 33 ms task); a ring that has not done them in a minute of it has stalled.
constexpr uint64_t kRingLimitMs = 60000;

// The clock both machines share while the ring runs. The fixture's driven clock stands still
// through the joining (nothing there is timed), so both processes enter the ring at the same
// time; from then on every reading waits on the clock link for the other machine's matching one.
LockstepClock ring_clock(int fd) {
  return LockstepClock(fd, ring_test::now_us, ring_test::us_clock, ring_test::ms_clock, kPatienceMs);
}

class RingSmokeTest : public RingTest {
 protected:
  void SetUp() override {
    RingTest::SetUp();
    record(NetLookupRemove);
    record(NetRegisterName, 0);
    record(NetUnRegisterName, 0);
    add_routine(kTestCode, [](GuestContext&) {}, "player_added");
    added_routine = new_vector(kTestCode);
  }
  uint32_t added_routine = 0;

  // Polls until `done` or the patience runs out; false then.
  template <class F>
  bool poll_until(F done) {
    auto end = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      run_poll();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  // Polls on the shared clock until `done` or the ring's limit of it has passed; false then.
  template <class F>
  bool poll_ring_until(F done) {
    const uint64_t end = ring_test::now_us + kRingLimitMs * 1000;
    while (!done()) {
      if (ring_test::now_us > end) return false;
      run_poll();
    }
    return true;
  }
  void keys_from(uint32_t first) { next_key = first; }
  bool laps_done() const { return queued[0].size() >= kLaps && queued[1].size() >= kLaps; }

  // The sequence of both queues, as the child reports it.
  static std::vector<uint8_t> encode(const std::vector<std::vector<uint32_t>>& q) {
    std::vector<uint8_t> out;
    for (int p = 0; p < 2; ++p) {
      uint32_t n = uint32_t(q[size_t(p)].size());
      out.insert(out.end(), reinterpret_cast<uint8_t*>(&n), reinterpret_cast<uint8_t*>(&n) + 4);
      for (uint32_t w : q[size_t(p)]) out.insert(out.end(), reinterpret_cast<uint8_t*>(&w), reinterpret_cast<uint8_t*>(&w) + 4);
    }
    return out;
  }
};

using child_test::read_all;
using child_test::write_all;

using child_test::FailuresToStandardError;

// The joining machine, run by the gatherer below in a child process.
TEST_F(RingSmokeTest, DISABLED_JoiningMachine) {
  const char* link = std::getenv(kLinkVariable);
  const char* control_text = std::getenv(kControlVariable);
  const char* clock_text = std::getenv(kClockVariable);
  ASSERT_TRUE(link && control_text && clock_text) << "run by GatheringMachineAndJoinerRunTheRing";
  int control = std::atoi(control_text);
  testing::UnitTest::GetInstance()->listeners().Append(new FailuresToStandardError);
  loopback.node = 20;
  loopback.link(std::atoi(link));
  keys_from(0x20000);

  uint32_t name = new_global(4), type = new_global(4);
  uint32_t info = put_words({0x4A4F494E});
  ASSERT_EQ(call(NetGameJoin, {name, type, info, 4, 9}) & 0xFF, 1u);
  write_all(control, "J", 1);
  // Each message the gatherer sends is answered on the control channel once this machine
  // listens again, so the gatherer's next connection finds it listening.
  int16_t result = 0;
  ASSERT_TRUE(poll_until([&] {
    result = int16_t(call(NetUpdateJoinState));
    if (result == net_state_player_added) write_all(control, "A", 1);
    return result == net_state_starting || result == net_state_join_error || result == net_state_cancelled;
  }));
  ASSERT_EQ(result, net_state_starting);
  ASSERT_EQ(net_local_index.get(), 1);

  initial_hold_threshold.set(1);
  initial_time_lag.set(0);
  LockstepClock clock = ring_clock(std::atoi(clock_text));
  ASSERT_EQ(call(NetSync) & 0xFF, 1u);
  ASSERT_TRUE(poll_ring_until([&] { return laps_done(); }));
  EXPECT_EQ(call(NetUnSync) & 0xFF, 1u);
  clock.leave();
  EXPECT_FALSE(LockstepClock::broken()) << "the gatherer's clock went silent";
  std::vector<uint8_t> report = encode(queued);
  write_all(control, report.data(), report.size());
}

TEST_F(RingSmokeTest, GatheringMachineAndJoinerRunTheRing) {
  int link[2], control[2], clock_link[2];
  ASSERT_TRUE(open_local_link(link));
  ASSERT_TRUE(open_local_link(control));
  ASSERT_TRUE(open_local_link(clock_link));
  loopback.link(link[0]);
  keys_from(0x10000);

  std::vector<std::string> env = passed_environment();
  env.push_back(std::string(kLinkVariable) + "=" + std::to_string(link[1]));
  env.push_back(std::string(kControlVariable) + "=" + std::to_string(control[1]));
  env.push_back(std::string(kClockVariable) + "=" + std::to_string(clock_link[1]));
  ProcessOutcome child;
  std::thread runner([&] {
    child = run_process(this_program_path(),
                        {"--gtest_filter=RingSmokeTest.DISABLED_JoiningMachine", "--gtest_also_run_disabled_tests"}, env);
  });
  // However this test ends, the joiner's run is waited for (a thread left running would end
  // the test program) and the links are closed.
  struct Ending {
    std::thread& runner;
    int* ends[3];
    ~Ending() {
      for (int* pair : ends) close_local_link(pair[0]);
      if (runner.joinable()) runner.join();
      for (int* pair : ends) close_local_link(pair[1]);
    }
  } ending{runner, {link, control, clock_link}};

  // Gather: the joiner is found at node 20.
  uint32_t game_data = put_words({0x47414D45});
  uint32_t info = put_words({0x47415448});
  ASSERT_EQ(call(NetGather, {game_data, 4, info, 4}) & 0xFF, 1u);
  char ready = 0;
  bool joined = read_all(control[0], &ready, 1);
  if (!joined) {
    runner.join();
    FAIL() << "the joiner did not start listening\n" << child.stderr_text;
  }
  // The joiner holds its ends now: with this process's copies closed, a joiner that dies
  // ends the links at once (reads see the end, writes fail rather than raise SIGPIPE).
  signal(SIGPIPE, SIG_IGN);
  for (int* pair : {link, control, clock_link}) {
    close_local_link(pair[1]);
    pair[1] = -1;
  }
  stand_in(NetLookupInformation, [](GuestContext& c) { guest_write32(c.r[4], LoopbackAddress{1, 20, 0x80}.word()); });
  EXPECT_EQ(call(NetGatherPlayer, {0, added_routine}) & 0xFF, 1u);
  EXPECT_EQ(guest_read16(topology.get() + 2), 2u);
  EXPECT_TRUE(read_all(control[0], &ready, 1)) << "the joiner saw the new topology";
  EXPECT_EQ(call(NetStart) & 0xFF, 1u);
  EXPECT_TRUE(alert->calls.empty());

  // The ring: this machine is its server.
  initial_hold_threshold.set(1);
  initial_time_lag.set(0);
  LockstepClock clock = ring_clock(clock_link[0]);
  EXPECT_EQ(call(NetSync) & 0xFF, 1u);
  EXPECT_TRUE(poll_ring_until([&] { return laps_done(); }));
  EXPECT_EQ(call(NetUnSync) & 0xFF, 1u);
  clock.leave();
  EXPECT_FALSE(LockstepClock::broken()) << "the joiner's clock went silent";

  std::vector<std::vector<uint32_t>> theirs(2);
  for (int p = 0; p < 2; ++p) {
    uint32_t n = 0;
    if (!read_all(control[0], &n, 4)) break;
    theirs[size_t(p)].resize(n);
    if (n && !read_all(control[0], theirs[size_t(p)].data(), 4 * size_t(n))) break;
  }
  runner.join();
  EXPECT_EQ(child.exit_code, 0) << child.stderr_text;
  for (int p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    const std::vector<uint32_t>& mine = queued[size_t(p)];
    const std::vector<uint32_t>& other = theirs[size_t(p)];
    ASSERT_GE(mine.size(), kLaps);
    ASSERT_GE(other.size(), kLaps);
    size_t n = std::min(mine.size(), other.size());
    EXPECT_TRUE(std::equal(mine.begin(), mine.begin() + long(n), other.begin())) << "the same words in the same order";
    uint32_t owner = p == 0 ? 0x10000u : 0x20000u;
    size_t own = 0;
    for (uint32_t w : mine) own += (w & 0xFFFF0000u) == owner ? 1 : 0;
    EXPECT_GE(own, kLaps) << "player " << p << "'s words come from its own machine";
  }
}

}  // namespace
}  // namespace VH_TEST_UNIT

#endif
