// Seconds one call of `fn` takes, its memory effects complete: for benchmarks that time two
// pieces of work inside one iteration and report their ratio.
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>

template <class Fn>
double timed_seconds(Fn&& fn) {
  auto t0 = std::chrono::steady_clock::now();
  fn();
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
