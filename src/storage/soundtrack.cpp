// The CD soundtrack on the host: "track%02d.wav" per audio track and "toc.tsv".
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "storage/cd_image.h"
#include "platform/host_path.h"
#include "storage/failure.h"

namespace {

namespace fs = std::filesystem;

// The header is 12 bytes of RIFF preamble, 24 bytes of format chunk and 8 bytes of data chunk
// heading; the samples follow directly.
constexpr uint32_t kWavHeaderSize = 44;

// WAV fields are little-endian, so the bytes are stored one by one, whatever the host's own byte
// order.
void put_le16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// 44,100 Hz, 16-bit, stereo PCM: exactly the samples of CD audio sectors.
void wav_header(uint8_t* h, uint32_t data_size) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size counts what follows its own field: the 44 header bytes less the first 8, plus
  // the samples.
  put_le32(h + 4, data_size + 36);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put_le32(h + 16, 16);
  put_le16(h + 20, 1);
  put_le16(h + 22, 2);
  put_le32(h + 24, 44100);
  // Bytes per second: 44,100 frames of 4 bytes each.
  put_le32(h + 28, 176400);
  put_le16(h + 32, 4);
  put_le16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put_le32(h + 40, data_size);
}

// Index of the image file holding disc sector `sector`: the last file starting at or
// before it.
size_t file_holding(const DiscImage& disc, uint64_t sector) {
  // With files starting at 0, 1000 and 2500, sector 1200 gives index 1. Index 0 also comes back
  // when no file starts early enough.
  size_t index = 0;
  for (size_t f = 0; f < disc.file_first_sector.size(); ++f)
    if (disc.file_first_sector[f] <= sector) index = f;
  return index;
}

// Reads `count` raw sectors of file `f` from its sector `at`; the number read.
uint64_t read_raw_sectors(const fs::path& path, uint64_t at, uint64_t count, uint8_t* out) {
  FILE* f = platform::open_host_file(path, "rb");
  if (!f) return 0;
  uint64_t got = 0;
  // The offset is widened to off_t because an image can exceed 2 GB. A failed seek counts as
  // nothing read, and fread counts whole sectors, so a partial last sector is left out.
  if (fseeko(f, off_t(at * kCdRawSectorSize), SEEK_SET) == 0) got = std::fread(out, kCdRawSectorSize, count, f);
  std::fclose(f);
  return got;
}

}  // namespace

bool setup_extract_soundtrack(const DiscImage& disc, const fs::path& folder, std::string& error, const fs::path& root) {
  std::error_code ec;
  fs::create_directories(folder, ec);  // a failure shows at the first write
  // Summed before copying so that the progress shown covers the whole soundtrack, not one track.
  uint64_t soundtrack_total = 0;
  for (const DiscTrack& t : disc.tracks)
    if (t.audio) soundtrack_total += t.length;
  std::vector<uint8_t> chunk(size_t(kCdChunkSectors) * kCdRawSectorSize);
  uint64_t soundtrack_done = 0;
  std::string toc;

  for (const DiscTrack& t : disc.tracks) {
    char line[96];
    // Data tracks get a line too, before they are skipped, so the table lists the whole disc.
    std::snprintf(line, sizeof line, "%d\t%s\t%" PRIu64 "\t%" PRIu64 "\n", t.number, t.audio ? "audio" : "data",
                  t.start + kCdLeadInFrames, t.length);
    toc += line;
    if (!t.audio) continue;

    char name[32];
    std::snprintf(name, sizeof name, "track%02d.wav", t.number);
    const fs::path wav_path = folder / name;
    // The header holds the size in 32 bits; a longer track cannot be written truthfully.
    const uint64_t data_size = t.length * kCdRawSectorSize;
    // The RIFF field holds data_size + 36, so the limit is 4,294,967,259 bytes of samples.
    if (data_size > 0xFFFFFFFFull - 36)
      return fail(error, "audio track " + std::to_string(t.number) + " is too long for a WAV file");
    FILE* wav = platform::open_host_file(wav_path, "wb");
    if (!wav) return fail(error, setup_cannot_write_text(root, wav_path, std::strerror(errno)));
    uint8_t header[kWavHeaderSize];
    wav_header(header, uint32_t(data_size));
    if (std::fwrite(header, 1, sizeof header, wav) != sizeof header) {
      std::fclose(wav);
      return fail(error, "cannot write audio (disk full?)");
    }
    for (uint64_t sector = t.start; sector < t.start + t.length;) {
      const size_t f = file_holding(disc, sector);
      const uint64_t in_file = sector - disc.file_first_sector[f];
      // Stays 0 past the file's end, where the unsigned subtraction would wrap to a huge count.
      const uint64_t file_left = disc.file_sectors[f] > in_file ? disc.file_sectors[f] - in_file : 0;
      // Limited by the buffer, the track's end and the file's end; a track that runs across two
      // image files is thus read in separate pieces.
      const uint64_t count = std::min<uint64_t>({kCdChunkSectors, t.start + t.length - sector, file_left});
      // A count of 0 must stop here, since the loop would otherwise not advance.
      if (count == 0 || read_raw_sectors(disc.files[f], in_file, count, chunk.data()) != count) {
        std::fclose(wav);
        return fail(error, "the image is truncated");
      }
      if (std::fwrite(chunk.data(), kCdRawSectorSize, count, wav) != count) {
        std::fclose(wav);
        return fail(error, "cannot write audio (disk full?)");
      }
      sector += count;
      soundtrack_done += count;
      // This stage fills 600 to 1000 on the progress scale: half the sectors copied gives 800.
      setup_set_status("Copying the soundtrack...",
                       int32_t(soundtrack_done * 400 / std::max<uint64_t>(soundtrack_total, 1) + 600));
    }
    // Closing flushes what stdio still buffers, so a full disk may show only here.
    if (std::fclose(wav) != 0) return fail(error, "cannot write audio (disk full?)");
  }
  char leadout[64];
  std::snprintf(leadout, sizeof leadout, "leadout\t-\t%" PRIu64 "\t0\n", disc.total_sectors + kCdLeadInFrames);
  toc += leadout;
  // Written last, so a run that fails on a track does not write a table.
  return write_whole_file(folder / "toc.tsv", toc, error, root);
}
