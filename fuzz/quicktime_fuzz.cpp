// Movie files: the input is read three ways. As a data fork whose top-level atoms are
// searched for 'moov'; as the 'moov' atom (or its bare children) handed straight to the
// loader, the input again being the data fork its offsets point into; and as the data of
// a 'moov' resource in the file's resource side file. Whatever 'moov' is found is a
// complete atom (its header's size within the bytes returned; exactly them when taken from
// the data fork), and every movie that loads has finite, non-negative times.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "presentation/quicktime.h"
#include "runtime/log.h"
#include "storage/resource_fork.h"
#include "storage/vfs.h"

namespace fs = std::filesystem;

namespace {

uint32_t be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void write_all(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

void check_moov(const std::vector<uint8_t>& moov) {
  if (moov.size() < 8 || be32(&moov[4]) != qt_fourcc("moov") || be32(&moov[0]) > moov.size()) std::abort();
}

void check_contents(const MovieContents& c) {
  if (!std::isfinite(c.duration) || c.duration < 0 || c.width < 0 || c.height < 0) std::abort();
  for (const MovieFrame& f : c.frames)
    if (!std::isfinite(f.start) || !std::isfinite(f.duration) || f.start < 0 || f.duration < 0) std::abort();
}

void load(const std::vector<uint8_t>& moov, const fs::path& path) {
  MovieContents c;
  std::string why;
  if (movie_state_load(moov, path, c, why))
    check_contents(c);
  else if (why.empty())
    std::abort();
}

const fs::path& work_dir() {
  static const fs::path dir = [] {
    char name[] = "/tmp/vh-quicktime-fuzz-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    log_mask = 0;
    return fs::path(name);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path path = work_dir() / "movie";
  const fs::path side = vfs_resource_fork_path(path);
  const std::vector<uint8_t> input(data, data + size);
  write_all(path, input);
  std::error_code ec;
  fs::remove(side, ec);

  std::vector<uint8_t> moov;
  std::string why;
  if (movie_find_moov(path, moov, why)) {
    check_moov(moov);
    if (be32(&moov[0]) != moov.size()) std::abort();
    load(moov, path);
  } else if (why.empty()) {
    std::abort();
  }

  load(input, path);

  std::vector<ResourceEntry> entries(1);
  entries[0].type = qt_fourcc("moov");
  entries[0].id = 128;
  entries[0].data = input;
  std::vector<uint8_t> fork;
  if (res_write_fork(entries, fork) != kResForkOk) return 0;
  write_all(side, fork);
  moov.clear();
  if (!movie_find_moov(path, moov, why)) std::abort();
  check_moov(moov);
  load(moov, path);
  return 0;
}
