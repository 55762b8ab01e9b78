// The soundtrack's table of contents ("toc.tsv"): any text loads without fault into a
// table of at most 99 tracks numbered 1 to 99, and the driver then answers every ReadTOC
// form and plays from the first track into a short track file without reading or
// writing outside its buffers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "presentation/cd_driver.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"

namespace {
std::string g_folder;
uint32_t g_pb = 0, g_buffer = 0;
constexpr uint32_t kBufferSize = 0x10000;
constexpr uint32_t kTrackFrames = 3;

void write_file(const std::string& path, const void* bytes, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(bytes, 1, size, f);
  std::fclose(f);
}

int16_t control(int16_t cs_code, uint16_t w28, uint32_t w30, uint16_t w34, uint8_t b36 = 0) {
  for (uint32_t i = 0; i < 64; i += 4) guest_write32(g_pb + i, 0);
  guest_write16(g_pb + 24, uint16_t(kCdDriverRefNum));
  guest_write16(g_pb + 26, uint16_t(cs_code));
  guest_write16(g_pb + 28, w28);
  guest_write32(g_pb + 30, w30);
  guest_write16(g_pb + 34, w34);
  guest_write8(g_pb + 36, b36);
  return cd_control(g_pb);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  log_mask = 0;
  reserve_guest_memory();
  g_pb = system_alloc(64, 16);
  g_buffer = system_alloc(kBufferSize, 16);
  g_folder = "/tmp/vh-cd-toc-fuzz-" + std::to_string(getpid());
  std::filesystem::create_directories(g_folder);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
  });
  // Track 1: a WAV-shaped file of a few frames (the mixer reads from byte 44).
  std::string track(44 + 4 * 588 * kTrackFrames, '\x01');
  write_file(g_folder + "/track01.wav", track.data(), track.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  write_file(g_folder + "/toc.tsv", data, size);
  cd_driver_reset(g_folder);
  load_cd_toc();
  const std::vector<CdTocEntry>& toc = cd_toc();
  if (toc.empty()) {
    if (control(100, 1, 0, 0) != -17) std::abort();
    return 0;
  }
  // Type 4 writes 16 bytes and 5 a track without a length: the table must stay a disc's.
  if (toc.size() > size_t(kCdMaxTracks)) std::abort();
  for (const CdTocEntry& e : toc)
    if (e.track < 1 || e.track > kCdMaxTracks) std::abort();
  control(100, 4, g_buffer, 0);
  control(100, 1, 0, 0);
  control(100, 2, 0, 0);
  control(100, 3, g_buffer, uint16_t(kBufferSize - 1), 0x01);
  for (uint32_t i = 0; i < 4; ++i) control(107, 0, 0, 0);

  // Play from the first entry's start, stopping at another entry's, then mix.
  control(104, 2, uint32_t(toc.back().track) & 0xFF, 1);
  control(104, 0, toc.front().start, 0);
  int64_t acc[2 * 4096] = {};
  mix_cd_audio(acc, 4096);
  control(107, 0, 0, 0);
  cd_driver_reset(g_folder);
  return 0;
}
