// The clock two processes of a test share while they talk to each other, moved in step over a
// clock link of their own. Every reading of the millisecond clock is one step of 1 ms, and a
// byte each way on the link pairs each step of one process with the matching step of the
// other: neither clock runs ahead while the other process is descheduled, so a real-time rule
// of the game fires only when a machine truly stops answering, never because a busy host put
// one of them aside. A process that leaves the shared clock says so ('E'); the other's clock
// then runs on alone, as its peer is gone for good. A link that fails (the peer died) does the
// same and is reported.
#pragma once
#include <cstdint>

#include "platform/platform.h"
#include "support/child_test.h"
#include "support/local_link.h"

class LockstepClock {
 public:
  // How a reading that is a step ahead of the other process waits for it.
  enum class Wait {
    // On the link, up to the patience: for processes that read the clock all the time they
    // wait for each other. A link silent for the patience (a hung peer) counts as broken.
    kOnTheLink,
    // Not at all: the reading gives the time unchanged until the other process has caught
    // up. For processes that also wait for each other outside the clock (a blocking read of
    // the peer's answer), where a reading that waited would hold up the very peer it waits
    // for; the clock stands still then, which no time-out can see.
    kNever,
  };

  // Moves `now_us` (which `us` reads) on the link `fd`; `after` is the millisecond clock that
  // takes over when this process leaves.
  LockstepClock(int fd, uint64_t& now_us, platform::ClockFn us, platform::ClockFn after, Wait wait, int patience_ms) {
    fd_ = fd;
    now_us_ = &now_us;
    after_ = after;
    us_ = us;
    wait_ = wait;
    patience_ms_ = patience_ms;
    own_steps_ = peer_steps_ = 0;
    peer_left_ = broken_ = false;
    platform::set_clocks(reading, us);
  }
  ~LockstepClock() { leave(); }
  LockstepClock(const LockstepClock&) = delete;
  LockstepClock& operator=(const LockstepClock&) = delete;

  // Leaves the shared clock; `after` takes over.
  void leave() {
    if (fd_ < 0) return;
    const char end = 'E';
    child_test::write_all(fd_, &end, 1);
    fd_ = -1;
    platform::set_clocks(after_, us_);
  }
  static bool broken() { return broken_; }

 private:
  static bool shared() { return fd_ >= 0 && !peer_left_ && !broken_; }
  // One byte from the peer: a step of its clock, or its leaving.
  static void take(char c) {
    if (c == 'E') peer_left_ = true;
    else ++peer_steps_;
  }
  static uint64_t reading() {
    if (shared() && wait_ == Wait::kNever) {
      char c = 0;
      while (shared() && local_link_wait(fd_, 0)) {
        if (local_link_read(fd_, &c, 1) != 1) broken_ = true;
        else take(c);
      }
      if (shared() && own_steps_ > peer_steps_) return *now_us_ / 1000;
    }
    *now_us_ += 1000;
    if (shared()) {
      char c = 'T';
      ++own_steps_;
      child_test::write_all(fd_, &c, 1);
      if (wait_ == Wait::kOnTheLink) {
        if (!local_link_wait(fd_, patience_ms_) || local_link_read(fd_, &c, 1) != 1) broken_ = true;
        else take(c);
      }
    }
    return *now_us_ / 1000;
  }

  static inline int fd_ = -1;
  static inline uint64_t* now_us_ = nullptr;
  static inline platform::ClockFn after_ = nullptr;
  static inline platform::ClockFn us_ = nullptr;
  static inline Wait wait_ = Wait::kOnTheLink;
  static inline int patience_ms_ = 0;
  static inline uint64_t own_steps_ = 0, peer_steps_ = 0;
  static inline bool peer_left_ = false;
  static inline bool broken_ = false;
};
