// The Movie Toolbox over a movie file: the input is the data fork of a file in the game's
// folder, opened with OpenMovieFile and loaded with NewMovieFromFile. A movie that loads
// is bound to an offscreen world, started, and played long enough for every frame due in
// a million seconds to be read from the file, decoded and drawn, then rewound, played
// again and disposed: the frame buffer and the handle go back to the heap each time.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "presentation/movie.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "storage/file_manager.h"
#include "storage/vfs.h"
#include "toolbox/gworld.h"
#include "toolbox/quickdraw.h"

namespace fs = std::filesystem;

namespace {

// The application's thePort variable; QuickDraw's globals go below it.
constexpr uint32_t kThePort = 0x01120000;

uint64_t g_now_us = 0;
uint64_t fake_us() { return g_now_us; }

struct Setup {
  fs::path home;
  uint32_t world = 0;
};

const Setup& setup() {
  static const Setup s = [] {
    Setup s;
    log_mask = 0;
    reserve_guest_memory();
    mm_seed_free_ranges();
    qd_reset_for_tests();
    guest_write32(kThePort, 0);
    qd_init_graf(kThePort);
    unsetenv("VH_USER_DIR");
    unsetenv("VH_APP_NAME");
    char name[] = "/tmp/vh-movie-fuzz-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    s.home = fs::path(name) / "game" / "Vexhold";
    fs::create_directories(s.home);
    vfs_init_at((fs::path(name) / "game").string());
    file_manager_reset();
    movie_reset_for_tests();
    platform::set_clocks(nullptr, fake_us);
    if (qd_new_gworld(s.world, 32, QdRect{0, 0, 48, 64}, 0) != 0) std::abort();
    return s;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Setup& s = setup();
  if (std::FILE* f = std::fopen((s.home / "Movie").c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    std::abort();
  }
  int16_t refnum = 0;
  if (movie_open_file(HostFSSpec{0, 0, "Movie"}, refnum) != 0) std::abort();
  const uint32_t free_before = heap_free_total();
  uint32_t movie = 0;
  const int16_t err = movie_new_from_file(refnum, movie);
  movie_close_file(refnum);
  if (err != 0) {
    if (err != kBadMovieFileErr || heap_free_total() != free_before) std::abort();
    return 0;
  }
  movie_set_gworld(movie, s.world, 0);
  movie_set_box(movie, QdRect{0, 0, 48, 64});
  g_now_us = 0;
  movie_start(movie);
  g_now_us = 1'000'000ull * 1'000'000ull;
  movie_task(movie);
  movie_is_done(movie);
  movie_go_to_beginning(movie);
  movie_task(0);
  movie_draw_frame(movie);
  movie_stop(movie);
  movie_dispose(movie);
  if (heap_free_total() != free_before) std::abort();
  return 0;
}
