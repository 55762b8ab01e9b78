// What the fuzz targets share: guest memory with a fresh application heap for every run,
// handles placed so that a read past their end leaves the heap, and a scratch folder that
// is removed at exit.
#pragma once
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"

// Guest memory reserved once, every log line formatted but none shown; then, at every
// call, the system region handed back and the application heap empty again.
inline void fuzz_fresh_guest_heap() {
  static bool ready = false;
  static uint32_t system_top = 0;
  if (!ready) {
    reserve_guest_memory();
    log_mask = LOG_ALL;
    log_stream = std::fopen("/dev/null", "w");
    system_top = system_region_top;
    ready = true;
  }
  system_region_top = system_top;
  mm_seed_free_ranges();
}

// A handle holding `bytes` whose block ends at the end of the application heap, so that
// any read past it (beyond the block's rounding to 16 bytes) faults; the heap before it
// stays free.
inline uint32_t handle_at_heap_end(const uint8_t* bytes, size_t size) {
  constexpr uint32_t kHeapEnd = kApplicationHeapStart + kApplicationHeapSize;
  const uint32_t block = uint32_t((std::max<size_t>(size, 1) + 15) & ~size_t(15));
  const uint32_t filler_size = heap_free_total() - block;
  const uint32_t filler = filler_size ? heap_alloc(filler_size, false) : 0;
  const uint32_t h = new_handle(uint32_t(size), false);
  if (!h || guest_read32(h) + block != kHeapEnd) std::abort();
  if (size) std::memcpy(guest_ptr(guest_read32(h)), bytes, size);
  if (filler) heap_free(filler);
  return h;
}
inline uint32_t handle_at_heap_end(const std::vector<uint8_t>& bytes) {
  return handle_at_heap_end(bytes.data(), bytes.size());
}

// A new folder for `name`'s files, memory-backed where the host has /dev/shm (targets
// write files on every run), removed with everything in it when the process exits.
inline std::filesystem::path fuzz_scratch_folder(const char* name) {
  std::string pattern =
      std::string(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") + "/" + name + ".XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  static std::vector<std::string>* made = new std::vector<std::string>;  // outlives static objects
  if (made->empty())
    std::atexit([] {
      for (const std::string& dir : *made) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
      }
    });
  made->push_back(pattern);
  return pattern;
}

// Creates or truncates the file and writes the bytes; aborts when it cannot.
inline void fuzz_write_file(const std::filesystem::path& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}
