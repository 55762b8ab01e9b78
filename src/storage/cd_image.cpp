// CUE sheets, bare images, the data track, whole-file helpers and the setup's status.
#include "storage/cd_image.h"
#include "platform/code_page.h"
#include "platform/host_path.h"
#include "storage/failure.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

// Guards setup_status_text. The progress number is atomic, so it can also be read without this
// lock.
std::mutex setup_status_mutex;
std::string setup_status_text;
std::atomic<int32_t> setup_progress{0};

// Stores the text and the progress under one lock, so overlapping calls cannot leave the text of
// one beside the number of the other.
void setup_set_status(const std::string& text, int32_t progress) {
  std::lock_guard<std::mutex> lock(setup_status_mutex);
  setup_status_text = text;
  setup_progress.exchange(progress);
}

namespace {

namespace fs = std::filesystem;

// How a track type lays out a sector: user_data_offset counts the bytes before the user data. In
// raw 2,352-byte sectors that is 12 of sync and 4 of header (16), and for MODE2 another 8 of
// subheader (24).
struct TrackKind {
  const char* name;
  uint32_t sector_size;
  uint32_t user_data_offset;
  uint8_t audio;
};
constexpr TrackKind kTrackKinds[] = {
    {"AUDIO", 2352, 0, 1},
    {"MODE1/2048", 2048, 0, 0},
    {"MODE1/2352", 2352, 16, 0},
    {"MODE2/2352", 2352, 24, 0},
};

constexpr uint8_t kSyncPattern[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// Strict check that decides whether a sheet's file name is taken as UTF-8 or converted from a code
// page. It decodes each character, since overlong forms, surrogates and values above 10FFFF must
// fail too. Lead bytes C0 and C1 are refused at once, because they could start nothing but
// overlong forms.
bool valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const uint8_t c = uint8_t(s[i]);
    size_t extra;
    uint32_t cp;
    if (c < 0x80) { ++i; continue; }
    if (c >= 0xC2 && c <= 0xDF) { extra = 1; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { extra = 2; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { extra = 3; cp = c & 0x07; }
    else return false;
    // The lead byte and its `extra` followers must all be present: E2 82 at the end leaves 2 bytes
    // where 3 are needed, and 2 <= 2 fails. This also keeps the loop below inside the text.
    if (s.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const uint8_t d = uint8_t(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    // Two-byte forms need no test here, as the lead byte range already excluded their overlong
    // values.
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += extra + 1;
  }
  return true;
}

// Reads a "%d" field as sscanf would, but refuses what would not fit (false) instead of
// overflowing. `p` moves past the field; a field without digits leaves `value` alone.
bool read_int_field(const char*& p, int64_t& value) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(p, &end, 10);
  // No digits is not an error here; the caller notices it by `p` not having moved.
  if (end == p) return true;
  p = end;
  if (errno == ERANGE || v > INT32_MAX || v < INT32_MIN) return false;
  value = v;
  return true;
}

std::string bad_sheet(const std::string& what) { return "bad CUE sheet: " + what; }

std::string too_large(const fs::path& root, const fs::path& file) {
  return "a file larger than a CD holds is not a CD image: " + setup_shown_path(root, file);
}

std::string cannot_open(const fs::path& root, const fs::path& file, const std::string& why) {
  return "cannot open a file (" + why + "): " + setup_shown_path(root, file);
}

// Paths longer than this are shortened in the middle in messages: a window shows a few
// lines, and what is wrong must stay in them.
constexpr size_t kShownPathBytes = 160;

// Cuts UTF-8 text at a character boundary at or before `at`.
size_t character_start(const std::string& s, size_t at) {
  while (at > 0 && at < s.size() && (uint8_t(s[at]) & 0xC0) == 0x80) --at;
  return at;
}

}  // namespace

// Returns nullopt for a name with a NUL in it, which C file calls would cut short at that byte.
// The conversion to UTF-8 must come before backslashes are replaced: in some code pages, Shift-JIS
// for one, a byte of that value can be the second half of a character, while in UTF-8 it is always
// a backslash.
std::optional<fs::path> cue_resolve_file(std::string_view name, const fs::path& cue_path) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  std::string text = valid_utf8(name) ? std::string(name) : platform::ansi_to_utf8(name);
  if (text.empty()) return cue_path.parent_path();
  // Sheets written on Windows separate folders with "\"; every host reads it as "/". The
  // name is joined as it stands: a relative one lies beside the sheet, an absolute one
  // stands alone (the files are only read).
  for (char& c : text)
    if (c == '\\') c = '/';
  return cue_path.parent_path() / platform::host_path(text);
}

// Shows the path relative to `root` when it lies inside it, and in full when `root` is empty or
// the relative form would begin with "..". The comparison is lexical and does not touch the disk.
std::string setup_shown_path(const fs::path& root, const fs::path& path) {
  fs::path relative = root.empty() ? fs::path() : path.lexically_relative(root);
  const bool inside_root = !relative.empty() && *relative.begin() != "..";
  std::string text = platform::host_path_utf8(inside_root ? relative : path);
  if (text.size() <= kShownPathBytes) return text;
  // Keeps about 70 bytes of the head and 90 of the tail, where the file name stands. A 300-byte
  // ASCII path keeps bytes 0 to 69 and 210 to 299. Both cuts can move back a few bytes so as not
  // to split a character.
  const size_t head = character_start(text, kShownPathBytes / 2 - 10);
  const size_t tail = character_start(text, text.size() - (kShownPathBytes / 2 + 10));
  return text.substr(0, head) + "..." + text.substr(tail);
}

std::string setup_cannot_write_text(const fs::path& root, const fs::path& path, const std::string& reason) {
  return "cannot write a file (" + reason + "): " + setup_shown_path(root, path);
}

// Works in passes that build on each other: the lines give files and tracks, the file sizes then
// give each file's place on the disc, those places give the track starts, and the starts give the
// lengths. `disc` is cleared first and may be partly filled after a failure. A sheet that cannot
// be read arrives as empty text and ends in the "lists no tracks" error.
bool setup_parse_cue(const fs::path& cue_path, DiscImage& disc, std::string& error, const fs::path& root) {
  disc = DiscImage{};
  const std::vector<uint8_t> bytes = read_whole_file(cue_path);
  const std::string sheet(bytes.begin(), bytes.end());

  size_t pos = 0;
  while (pos < sheet.size()) {
    // Either character ends a line, so a CR LF pair produces an extra empty line, which the
    // blank-line test below skips.
    size_t end = sheet.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = sheet.size();
    std::string line = sheet.substr(pos, end - pos);
    pos = end + 1;
    const size_t lead = line.find_first_not_of(" \t");
    if (lead == std::string::npos) continue;
    line.erase(0, lead);

    if (line.size() >= 5 && line.compare(0, 5, "FILE ") == 0) {
      // A quoted name runs to the next quote, or to the line's end without one. An unquoted name
      // loses its last word, the file type: `my disc.bin BINARY` gives `my disc.bin`.
      const std::string rest = line.substr(5);
      std::string name;
      if (!rest.empty() && rest[0] == '"') {
        const size_t close = rest.find('"', 1);
        name = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      } else {
        const size_t space = rest.rfind(' ');
        name = space == std::string::npos ? rest : rest.substr(0, space);
      }
      std::optional<fs::path> path = cue_resolve_file(name, cue_path);
      if (!path) return fail(error, bad_sheet("FILE \"" + name + "\" is not a file name"));
      disc.files.push_back(*path);
    } else if (line.size() >= 6 && line.compare(0, 6, "TRACK ") == 0) {
      if (disc.files.empty()) return fail(error, "the CUE sheet has a TRACK before any FILE");
      // Text without digits gives 0, which the range test below refuses.
      const long number = std::atol(line.c_str() + 6);
      const std::string type = line.substr(line.rfind(' ') + 1);
      const TrackKind* kind = nullptr;
      for (const TrackKind& k : kTrackKinds)
        if (type == k.name) kind = &k;
      if (!kind) return fail(error, "unsupported track type " + type);
      if (number < 1 || number > 99) return fail(error, bad_sheet("track number " + std::to_string(number) + " is not between 1 and 99"));
      DiscTrack track;
      track.number = int32_t(number);
      track.audio = kind->audio;
      track.sector_size = kind->sector_size;
      track.user_data_offset = kind->user_data_offset;
      // A track belongs to the FILE line most recently read.
      track.file_index = disc.files.size() - 1;
      disc.tracks.push_back(track);
    } else if (line.size() >= 9 && line.compare(0, 9, "INDEX 01 ") == 0 && !disc.tracks.empty()) {
      // Minutes, seconds and frames. Reading stops at the first missing colon or number and the
      // remaining fields stay 0, so "02:30" means 02:30:00.
      int64_t field[3] = {0, 0, 0};
      const char* p = line.c_str() + 9;
      bool fits = true;
      for (int k = 0; k < 3 && fits; ++k) {
        if (k > 0) {
          if (*p != ':') break;
          ++p;
        }
        const char* before = p;
        fits = read_int_field(p, field[k]);
        if (fits && p == before) break;
      }
      DiscTrack& track = disc.tracks.back();
      if (!fits || field[0] < 0 || field[1] < 0 || field[2] < 0)
        return fail(error, bad_sheet("track " + std::to_string(track.number) + " has an INDEX 01 time out of range"));
      // There are 75 sectors to a second, so 02:30:15 is (2 * 60 + 30) * 75 + 15 = 11,265 sectors
      // from the start of the file. Each field fits 32 bits, so the 64-bit arithmetic cannot
      // overflow.
      track.index01 = uint64_t((field[0] * 60 + field[1]) * 75 + field[2]);
    }
  }
  if (disc.tracks.empty()) return fail(error, "the CUE sheet lists no tracks");

  std::set<int32_t> numbers;
  for (const DiscTrack& t : disc.tracks)
    if (!numbers.insert(t.number).second)
      return fail(error, bad_sheet("track " + std::to_string(t.number) + " is listed twice"));

  for (size_t f = 0; f < disc.files.size(); ++f) {
    std::error_code ec;
    const uint64_t size = fs::file_size(disc.files[f], ec);
    if (ec) return fail(error, cannot_open(root, disc.files[f], ec.message()));
    uint32_t sector_size = 0;
    for (const DiscTrack& t : disc.tracks) {
      if (t.file_index != f) continue;
      if (sector_size == 0) sector_size = t.sector_size;
      // Sectors of one size are counted, so every track of the file must use it.
      if (t.sector_size != sector_size)
        return fail(error, bad_sheet(disc.files[f].filename().string() + " holds tracks of different sector sizes"));
    }
    // A file without tracks still takes up room on the disc and is counted in raw sectors.
    if (sector_size == 0) sector_size = kCdRawSectorSize;
    if (size / sector_size > kCdMaxSectors) return fail(error, too_large(root, disc.files[f]));
    // Files lie end to end: with files of 1,000 and 500 sectors the second begins at sector 1,000
    // and the total is 1,500. The division drops a partial sector at a file's end.
    disc.file_first_sector.push_back(disc.total_sectors);
    disc.file_sectors.push_back(size / sector_size);
    disc.total_sectors += size / sector_size;
  }

  for (size_t i = 0; i < disc.tracks.size(); ++i) {
    DiscTrack& t = disc.tracks[i];
    // A start exactly at the file's end is accepted. This test and the order test below keep the
    // unsigned subtraction in the length loop from wrapping.
    if (t.index01 > disc.file_sectors[t.file_index])
      return fail(error, bad_sheet("track " + std::to_string(t.number) + " starts past the end of its file"));
    t.start = disc.file_first_sector[t.file_index] + t.index01;
    if (i > 0 && t.start < disc.tracks[i - 1].start)
      return fail(error, bad_sheet("track " + std::to_string(t.number) + " starts before track " +
                                   std::to_string(disc.tracks[i - 1].number)));
  }
  for (size_t i = 0; i < disc.tracks.size(); ++i) {
    // A track runs up to the next track's INDEX 01, even across files. If the first file has 1,000
    // sectors and track 2 starts 150 into the second, a track 1 starting at 0 is 1,150 long.
    const uint64_t end = i + 1 < disc.tracks.size() ? disc.tracks[i + 1].start : disc.total_sectors;
    disc.tracks[i].length = end - disc.tracks[i].start;
  }
  return true;
}

// Treats the whole file as one data track and tells raw from plain sectors by its size and first
// 16 bytes. If the file's size is known but it cannot be opened or is shorter than 16 bytes, the
// head stays zero and the image counts as plain 2,048-byte sectors.
bool setup_open_raw_image(const fs::path& image_path, DiscImage& disc, std::string& error, const fs::path& root) {
  disc = DiscImage{};
  std::error_code ec;
  const uint64_t size = fs::file_size(image_path, ec);
  if (ec) return fail(error, cannot_open(root, image_path, ec.message()));
  uint8_t head[16] = {};
  if (FILE* f = platform::open_host_file(image_path, "rb")) {
    if (std::fread(head, 1, sizeof head, f) != sizeof head) std::memset(head, 0, sizeof head);
    std::fclose(f);
  }
  DiscTrack track;
  track.number = 1;
  // The size alone does not decide: 147 plain sectors and 128 raw ones are both 301,056 bytes, so
  // the sync bytes must match too.
  if (size % kCdRawSectorSize == 0 && std::memcmp(head, kSyncPattern, sizeof kSyncPattern) == 0) {
    track.sector_size = kCdRawSectorSize;
    // Byte 15 of a raw sector is its mode; in mode 2 the 8-byte subheader comes before the user
    // data.
    track.user_data_offset = head[15] == 2 ? 24 : 16;
  } else {
    track.sector_size = kCdUserDataSize;
    track.user_data_offset = 0;
  }
  if (size / track.sector_size > kCdMaxSectors) return fail(error, too_large(root, image_path));
  disc.files.push_back(image_path);
  disc.file_first_sector.push_back(0);
  disc.file_sectors.push_back(size / track.sector_size);
  disc.total_sectors = size / track.sector_size;
  track.length = disc.total_sectors;
  disc.tracks.push_back(track);
  return true;
}

// Copies the user data of the first track that is not audio into `buffer`, 2,048 bytes for each
// sector, dropping headers and checksums. After a failed read the buffer keeps its full size with
// the unread part zero, so use it only on success.
bool setup_read_data_track(const DiscImage& disc, std::vector<uint8_t>& buffer, std::string& error,
                           const fs::path& root) {
  const DiscTrack* track = nullptr;
  for (const DiscTrack& t : disc.tracks)
    if (!t.audio) {
      track = &t;
      break;
    }
  if (!track) return fail(error, "the image has no data track");
  const fs::path& path = disc.files.at(track->file_index);
  FILE* f = platform::open_host_file(path, "rb");
  if (!f) return fail(error, cannot_open(root, path, std::strerror(errno)));

  const uint64_t in_file = disc.file_sectors[track->file_index];
  // A track's length can reach into the next file, but only this one is open, so the count is held
  // to the sectors left here. The comparison keeps the unsigned subtraction from wrapping.
  const uint64_t after_start = in_file > track->index01 ? in_file - track->index01 : 0;
  const uint64_t total = std::min(after_start, track->length);
  // Tested before the buffer is allocated, so that its size stays bounded.
  if (total > kCdMaxSectors) {
    std::fclose(f);
    return fail(error, too_large(root, path));
  }
  buffer.assign(total * kCdUserDataSize, 0);
  // The seek uses index01, which counts from the start of this file; track->start counts from the
  // start of the disc.
  if (fseeko(f, off_t(track->sector_size * track->index01), SEEK_SET) != 0) {
    std::fclose(f);
    return fail(error, "the image is truncated");
  }
  std::vector<uint8_t> chunk(size_t(kCdChunkSectors) * track->sector_size);
  uint64_t done = 0;
  while (done < total) {
    const uint64_t count = std::min<uint64_t>(kCdChunkSectors, total - done);
    // Items are whole sectors, so a sector cut off by the file's end is not counted and the read
    // fails.
    if (std::fread(chunk.data(), track->sector_size, count, f) != count) {
      std::fclose(f);
      return fail(error, "the image is truncated");
    }
    for (uint64_t s = 0; s < count; ++s)
      std::memcpy(buffer.data() + (done + s) * kCdUserDataSize,
                  chunk.data() + s * track->sector_size + track->user_data_offset, kCdUserDataSize);
    done += count;
    // Reading takes the progress from 0 to 200: after 1,000 of 4,000 sectors it shows 50. `total`
    // cannot be 0 inside the loop.
    setup_set_status("Reading the disc image...", int32_t(done * 200 / total));
  }
  std::fclose(f);
  return true;
}

// A file that cannot be opened gives the same empty result as an empty one, and a read error
// returns the bytes read so far; there is no error report to tell them apart.
std::vector<uint8_t> read_whole_file(const fs::path& path) {
  std::vector<uint8_t> bytes;
  FILE* f = platform::open_host_file(path, "rb");
  if (!f) return bytes;
  uint8_t piece[4096];
  size_t got;
  while ((got = std::fread(piece, 1, sizeof piece, f)) > 0) bytes.insert(bytes.end(), piece, piece + got);
  std::fclose(f);
  return bytes;
}

// Opening with "wb" empties an existing file at once, so a failed write leaves it incomplete and
// the old contents are gone.
bool write_whole_file(const fs::path& path, std::string_view bytes, std::string& error, const fs::path& root) {
  FILE* f = platform::open_host_file(path, "wb");
  if (!f) return fail(error, setup_cannot_write_text(root, path, std::strerror(errno)));
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Buffered bytes may reach the disk only at the close, so a full disk can show up here after
  // fwrite succeeded. The file is closed even when the write failed.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) return fail(error, setup_cannot_write_text(root, path, "disk full?"));
  return true;
}

bool write_whole_file(const fs::path& path, const std::vector<uint8_t>& bytes, std::string& error,
                      const fs::path& root) {
  return write_whole_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error,
                          root);
}
