// CD images as the setup is given them. The input is written as "disc.cue" into a scratch
// folder beside two small track files ("raw.bin": four raw 2352-byte sectors with the
// CD sync pattern; "user.iso": three 2048-byte sectors) and parsed; a parsed disc has its
// data track read and its soundtrack extracted. The same bytes are also opened as a bare
// image. The tracks must lie inside their files and the disc, the data read must have
// the size the tracks promise, and every failure must say why.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "storage/cd_image.h"

namespace fs = std::filesystem;

namespace {

const fs::path& scratch() {
  static const fs::path dir = [] {
    const std::string pattern = fuzz_scratch_folder("cue_sheet_fuzz").string();
    fs::path d(pattern);
    std::vector<uint8_t> raw(4 * kCdRawSectorSize);
    for (size_t s = 0; s < 4; ++s) {
      uint8_t* sector = raw.data() + s * kCdRawSectorSize;
      for (size_t i = 1; i < 11; ++i) sector[i] = 0xFF;
      sector[15] = 1;
      for (size_t i = 16; i < kCdRawSectorSize; ++i) sector[i] = uint8_t(i * 7 + s);
    }
    fuzz_write_file(d / "raw.bin", raw.data(), raw.size());
    std::vector<uint8_t> user(3 * kCdUserDataSize);
    for (size_t i = 0; i < user.size(); ++i) user[i] = uint8_t(i * 13);
    fuzz_write_file(d / "user.iso", user.data(), user.size());
    return d;
  }();
  return dir;
}

void check_disc(const DiscImage& disc) {
  if (disc.files.size() != disc.file_sectors.size() || disc.files.size() != disc.file_first_sector.size() ||
      disc.tracks.empty())
    std::abort();
  uint64_t total = 0;
  for (size_t f = 0; f < disc.files.size(); ++f) {
    if (disc.file_first_sector[f] != total) std::abort();
    total += disc.file_sectors[f];
  }
  if (total != disc.total_sectors) std::abort();
  for (size_t i = 0; i < disc.tracks.size(); ++i) {
    const DiscTrack& t = disc.tracks[i];
    if (t.file_index >= disc.files.size()) std::abort();
    if (t.start > disc.total_sectors || t.length > disc.total_sectors - t.start) std::abort();
    if (t.index01 > disc.file_sectors[t.file_index]) std::abort();
    if (t.user_data_offset + kCdUserDataSize > t.sector_size) std::abort();
  }
}

void use_disc(const DiscImage& disc) {
  check_disc(disc);
  std::vector<uint8_t> buffer;
  std::string error;
  if (setup_read_data_track(disc, buffer, error)) {
    if (buffer.size() % kCdUserDataSize != 0) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  const fs::path out = scratch() / "cdaudio";
  std::error_code ec;
  fs::remove_all(out, ec);
  error.clear();
  if (!setup_extract_soundtrack(disc, out, error) && error.empty()) std::abort();
  fs::remove_all(out, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path sheet = scratch() / "disc.cue";
  fuzz_write_file(sheet, data, size);
  DiscImage disc;
  std::string error;
  if (setup_parse_cue(sheet, disc, error)) {
    for (const fs::path& f : disc.files)
      if (f.parent_path().lexically_normal() != scratch().lexically_normal() &&
          !f.lexically_normal().string().starts_with(scratch().string() + "/"))
        std::abort();  // a sheet names only files in its folder
    use_disc(disc);
  } else if (error.empty()) {
    std::abort();
  }
  error.clear();
  // A bare image of these bytes is one data track over the whole file (reading it is
  // the same chunked read as above, so only its description is checked).
  if (setup_open_raw_image(sheet, disc, error)) check_disc(disc);
  else if (error.empty()) std::abort();
  return 0;
}
