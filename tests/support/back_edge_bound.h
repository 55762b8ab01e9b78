// A loop judged by the back edges it takes rather than by time. Every translated loop polls
// at its back edge; while a BackEdgeBound lives, each poll is counted, and past the bound (far
// beyond what the routine under test takes on the test's small levels) the count throws
// WentOn from inside the loop, which ends a loop that would go round for ever and lets the
// test say so.
#pragma once
#include <atomic>
#include <cstdint>

#include "runtime/timer.h"
#include "runtime/translated.h"

class BackEdgeBound {
 public:
  struct WentOn {
    uint64_t back_edges;
  };
  static constexpr uint64_t kBackEdges = 100000;

  explicit BackEdgeBound(uint64_t bound = kBackEdges) {
    bound_ = bound;
    taken_ = 0;
    set_poll_work(&BackEdgeBound::count);
    poll_flag.store(1, std::memory_order_relaxed);
  }
  ~BackEdgeBound() {
    poll_flag.store(0, std::memory_order_relaxed);
    set_poll_work(nullptr);
    timer_reset();  // a throw from the poll leaves it marked as running
  }
  BackEdgeBound(const BackEdgeBound&) = delete;
  BackEdgeBound& operator=(const BackEdgeBound&) = delete;

  // Runs `f`: true when it came back within the bound.
  template <class F>
  bool ends(F&& f) {
    taken_ = 0;
    try {
      f();
      return true;
    } catch (const WentOn&) {
      poll_flag.store(1, std::memory_order_relaxed);
      timer_reset();
      return false;
    }
  }
  uint64_t taken() const { return taken_; }

 private:
  static void count(GuestContext&) {
    poll_flag.store(1, std::memory_order_relaxed);
    if (++taken_ > bound_) throw WentOn{taken_};
  }
  static inline uint64_t bound_ = 0, taken_ = 0;
};
