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
  // Moves `now_us` (which `us` reads) on the link `fd`; `after` is the millisecond clock that
  // takes over when this process leaves. Each reading waits on the link for the other
  // process's matching one, up to `patience_ms`: a link silent that long (a hung peer) counts
  // as broken.
  LockstepClock(int fd, uint64_t& now_us, platform::ClockFn us, platform::ClockFn after, int patience_ms) {
    fd_ = fd;
    now_us_ = &now_us;
    after_ = after;
    us_ = us;
    patience_ms_ = patience_ms;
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
  static uint64_t reading() {
    *now_us_ += 1000;
    if (fd_ >= 0 && !peer_left_ && !broken_) {
      char c = 'T';
      child_test::write_all(fd_, &c, 1);
      if (!local_link_wait(fd_, patience_ms_) || local_link_read(fd_, &c, 1) != 1) broken_ = true;
      else if (c == 'E') peer_left_ = true;
    }
    return *now_us_ / 1000;
  }

  static inline int fd_ = -1;
  static inline uint64_t* now_us_ = nullptr;
  static inline platform::ClockFn after_ = nullptr;
  static inline platform::ClockFn us_ = nullptr;
  static inline int patience_ms_ = 0;
  static inline bool peer_left_ = false;
  static inline bool broken_ = false;
};
