// sha1_hex throughput beside the system's OpenSSL SHA-1 on the same buffers.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <random>
#include <vector>

#include "runtime/sha1.h"

namespace VH_BENCH_UNIT {

namespace {
const std::vector<uint8_t>& buffer(size_t size) {
  static std::vector<uint8_t> bytes;
  if (bytes.size() != size) {
    bytes.resize(size);
    std::mt19937_64 rng(1);
    for (uint8_t& b : bytes) b = uint8_t(rng());
  }
  return bytes;
}

void BM_sha1_hex(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = buffer(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(sha1_hex(bytes.data(), bytes.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_openssl_sha1(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = buffer(size_t(state.range(0)));
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int md_len = 0;
  for (auto _ : state) {
    EVP_Digest(bytes.data(), bytes.size(), md, &md_len, EVP_sha1(), nullptr);
    benchmark::DoNotOptimize(md);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
}  // namespace

// 64 KiB, and the size of a whole application data fork (about 1 MiB).
BENCHMARK(BM_sha1_hex)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_openssl_sha1)->Arg(64 << 10)->Arg(1 << 20);

}  // namespace VH_BENCH_UNIT
