// Two processes of the test program, one guest each, joined by the loopback over a local
// socket pair and both driven through their dialogs by queued events: this process gathers
// (the gather dialog), a child joins (the join dialog). The child joins under its name, the
// gatherer finds it in the list, adds it and starts; both dialogs answer true and both
// machines hold the same topology.
#ifndef _WIN32
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "game/files/preferences.h"
#include "game/network/ring.h"
#include "gather_dialog_fixture.h"
#include "support/child_test.h"
#include "support/local_link.h"
#include "support/process.h"
#include "runtime/timer.h"

namespace VH_TEST_UNIT {

using namespace settings_test;
using namespace gather_test;

namespace {

constexpr const char* kLinkVariable = "VH_GATHER_SMOKE_LINK";
constexpr const char* kControlVariable = "VH_GATHER_SMOKE_CONTROL";
// The bounds of the exchange, which only a hang reaches. Each step of either side waits at
// most kPatience for what it waits for; the joiner is ended when it has run for kChildBound,
// and its end (by itself or ended) closes both links at once, which ends every wait of this
// side. So this side waits at most for its three steps and, at its last read, for the
// joiner's end: the test ends below its CTest TIMEOUT whatever hangs.
constexpr auto kPatience = std::chrono::seconds(200);
constexpr auto kChildBound = std::chrono::seconds(900);
static_assert(3 * kPatience < kChildBound, "the joiner's steps fit in its bound");
static_assert(kChildBound + kDrainAfterKill < std::chrono::seconds(VH_GTEST_TIMEOUT),
              "the wait for the joiner's end fits below the test's CTest TIMEOUT");
constexpr size_t kEntityMessage = 1 + 3 * 33 + 4;  // 'J', object, type, zone, address

class GatherJoinSmokeTest : public GatherDialogTest {
 protected:
  void SetUp() override {
    GatherDialogTest::SetUp();
    // Real time on both sides: each process's tasks and time-outs run by its own clock.
    platform::set_clocks(nullptr, nullptr);
    timer_reset();
    offer_network();
  }
  void TearDown() override {
    timer_reset();
    GatherDialogTest::TearDown();
  }
  std::vector<uint8_t> topology_bytes() const {
    const uint8_t* p = guest_ptr(topology());
    return std::vector<uint8_t>(p, p + game::topology_data::kSize);
  }
};

using child_test::read_all;
using child_test::write_all;
// What has arrived on `fd`, appended to `buffer`, without waiting.
void drain(int fd, std::string& buffer) {
  char chunk[512];
  while (local_link_wait(fd, 0)) {
    long r = local_link_read(fd, chunk, sizeof chunk);
    if (r <= 0) return;
    buffer.append(chunk, size_t(r));
  }
}

using child_test::FailuresToStandardError;

// The joining machine, run by the gatherer below in a child process: "Zed" of team 1 in
// colour 5 from the preferences clicks Join, tells the gatherer its registered name, and
// waits in the dialog for the start.
TEST_F(GatherJoinSmokeTest, DISABLED_JoiningMachine) {
  const char* link = std::getenv(kLinkVariable);
  const char* control_text = std::getenv(kControlVariable);
  ASSERT_TRUE(link && control_text) << "run by GathererAndJoinerGoThroughTheirDialogsToTheStart";
  int control = std::atoi(control_text);
  testing::UnitTest::GetInstance()->listeners().Append(new FailuresToStandardError);
  loopback.node = 20;
  loopback.link(std::atoi(link));
  uint32_t prefs = new_global(game::player_preferences_data::kSize, 4);
  guest_write32(set_toc_slot(30840, 4), prefs);
  put_pstring(prefs, "Zed");
  guest_write16(prefs + 34, 5);
  guest_write16(prefs + 36, 1);
  Recorded& written = record(game::write_preferences);

  bool told_added = false;
  play({
      [&] { click_item(front_dialog(), 1); },
      until([&] { return !loopback.registered.empty(); },
            [&] {
              ASSERT_EQ(loopback.registered.size(), 1u);
              // Joined: the name is static text and the join button and pop-ups are off.
              uint32_t d = front_dialog();
              EXPECT_EQ(parse_ditl(d)[3].type & 0x7F, synthetic::kDitlStatic);
              for (int item : {1, 5, 6}) EXPECT_EQ(control_hilite_of(d, item), 255) << item;
              const LoopbackEntity& e = loopback.registered[0];
              std::vector<uint8_t> m(kEntityMessage, 0);
              m[0] = 'J';
              size_t at = 1;
              for (const std::string* s : {&e.object, &e.type, &e.zone}) {
                m[at] = uint8_t(s->size());
                std::copy(s->begin(), s->end(), m.begin() + long(at) + 1);
                at += 33;
              }
              uint32_t w = e.address.word();
              for (int k = 0; k < 4; ++k) m[at + size_t(k)] = uint8_t(w >> (24 - 8 * k));
              write_all(control, m.data(), m.size());
            },
            kPatience),
      // Once the gatherer's new topology is in, this machine listens again: tell it so.
      until([&] { return game::net_state.get() == game::net_state_waiting && player_count() == 2; },
            [&] {
              write_all(control, "A", 1);
              told_added = true;
            },
            kPatience),
      until([] { return false; }, [] {}, kPatience),  // the start ends the dialog
  });
  EXPECT_EQ(call(game::network_join), 1u);
  EXPECT_TRUE(told_added);
  EXPECT_EQ(written.calls.size(), 1u) << "the joined name, team and colour were saved";
  EXPECT_EQ(game::initial_hold_threshold.get(), 3) << "the initial parameters of the game data";
  EXPECT_EQ(game::initial_time_lag.get(), 11);
  std::vector<uint8_t> t = topology_bytes();
  write_all(control, t.data(), t.size());
}

TEST_F(GatherJoinSmokeTest, GathererAndJoinerGoThroughTheirDialogsToTheStart) {
  int link[2], control[2];
  ASSERT_TRUE(open_local_link(link));
  ASSERT_TRUE(open_local_link(control));
  loopback.link(link[0]);
  stand_in(game::network_game_setup, accepted_setup);

  std::vector<std::string> env = passed_environment();
  env.push_back(std::string(kLinkVariable) + "=" + std::to_string(link[1]));
  env.push_back(std::string(kControlVariable) + "=" + std::to_string(control[1]));
  StreamedOutcome child;
  std::string child_says;
  std::atomic<bool> child_gone{false};
  // The joiner's ends of the links are its own once it runs: this process closes its copies,
  // so that the joiner's end closes the links.
  bool closed_theirs = false;
  auto close_theirs = [&] {
    close_local_link(link[1]);
    close_local_link(control[1]);
    closed_theirs = true;
  };
  std::thread runner([&] {
    child = run_process_lines(
        this_program_path(),
        {"--gtest_filter=GatherJoinSmokeTest.DISABLED_JoiningMachine", "--gtest_also_run_disabled_tests"},
        env, HangRule(kChildBound), [&](const std::string& line) { child_says += line + "\n"; }, close_theirs);
    if (!closed_theirs) close_theirs();
    child_gone = true;
  });

  std::string said;
  std::vector<std::string> rows;
  play({
      // The joiner's registered name is what this machine's lookups find. The names do not
      // cross the link: this process answers the lookups with the joiner's object, zone
      // and address, under the type the lookup asks for (the registration builds its type
      // from the same game text read as a length-prefixed string, the lookup as a C string).
      until([&] {
              drain(control[0], said);
              return said.size() >= kEntityMessage || child_gone;
            },
            [&] {
              if (said.size() < kEntityMessage || said[0] != 'J') return;
              auto field = [&](size_t at) { return said.substr(at + 1, uint8_t(said[at])); };
              uint32_t w = 0;
              for (int k = 0; k < 4; ++k) w = w << 8 | uint8_t(said[1 + 99 + size_t(k)]);
              loopback.peer_entities = {{field(1), kEntityType, field(67), LoopbackAddress::from_word(w)}};
            },
            kPatience),
      until([&] { return list.rows.size() == 1 || child_gone; },
            [&] {
              rows = list.rows;
              key_down(game::kDownArrow);
            },
            kPatience),
      [&] { click_item(front_dialog(), 4); },  // add
      until([&] {
              drain(control[0], said);
              return (player_count() == 2 && said.size() > kEntityMessage) || child_gone;
            },
            [&] { click_item(front_dialog(), 1); },  // start
            kPatience),
  });
  uint32_t started = call(game::network_gather);

  std::vector<uint8_t> theirs(game::topology_data::kSize);
  bool reported = read_all(control[0], theirs.data(), theirs.size());
  runner.join();
  close_local_link(link[0]);
  close_local_link(control[0]);
  EXPECT_EQ(child.exit_code, 0) << (child.killed ? "the joiner was ended as hung: " + child.hang + "\n" : "")
                                << child_says;
  EXPECT_EQ(started, 1u);
  EXPECT_TRUE(alert->calls.empty());
  EXPECT_EQ(rows, (std::vector<std::string>{"Zed"}));
  ASSERT_EQ(player_count(), 2);
  EXPECT_EQ(pstring_at(player_info(1) + 6), "Zed");
  EXPECT_EQ(int16_t(guest_read16(player_info(1) + 2)), 5) << "the colour it asked for was free";
  EXPECT_EQ(int16_t(guest_read16(player_info(1) + 4)), 1);
  ASSERT_TRUE(reported) << "the joiner reported its topology\n" << child_says;
  EXPECT_EQ(theirs, topology_bytes()) << "both machines hold the same topology";
}

}  // namespace
}  // namespace VH_TEST_UNIT

#endif
