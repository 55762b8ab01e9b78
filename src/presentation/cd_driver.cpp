/*
 * Answers the guest's CD control calls from a text table of tracks and mixes the soundtrack from
 * WAV files. The control calls play nothing themselves: they set the position, stop frame and
 * flags in the one shared g_cd. mix_cd_audio later reads that state, adds samples and moves the
 * position on, which the status call then reports. The table must be loaded before a track number
 * can be turned into a frame, so cd_control loads it first.
 */
#include "presentation/cd_driver.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host_path.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/startup.h"

namespace fs = std::filesystem;

namespace {

// The two flags are independent: pausing leaves `playing` set, so clearing `paused` resumes at
// sample_position.
struct CdPlayer {
  std::vector<CdTocEntry> toc;
  uint32_t leadout = 0;
  std::vector<std::FILE*> track_files;  // one slot per toc entry, opened on first use
  bool playing = false;
  bool paused = false;
  uint32_t play_start = 0;
  uint32_t stop_frame = 0;       // 0: play to the end of the audio
  uint64_t sample_position = 0;  // frame x 588 plus the samples played since
  int32_t mix_volume = 7;
  bool reported_missing = false;
  bool folder_known = false;
  fs::path folder;
};
CdPlayer g_cd;  // under audio_mutex

// Worked out on first use and kept until cd_driver_reset.
const fs::path& cd_folder() {
  if (!g_cd.folder_known) {
    fs::path game = platform::host_path(find_game_folder()).lexically_normal();
    // A path with a trailing separator has no file name, and its parent is the same folder without
    // the separator. Without this step "/a/game/" would give "/a/game/cdaudio" instead of
    // "/a/cdaudio".
    if (!game.has_filename()) game = game.parent_path();
    g_cd.folder = game.parent_path() / "cdaudio";
    g_cd.folder_known = true;
  }
  return g_cd.folder;
}

// 59 becomes 0x59. Only 0 to 99 fit in two digits.
uint8_t to_bcd(uint32_t v) { return uint8_t(((v / 10) << 4) | (v % 10)); }
uint32_t from_bcd(uint8_t b) { return (b >> 4) * 10u + (b & 15u); }

template <typename T>
bool parse_decimal(const std::string& text, T& value) {
  // The whole field must be consumed, so "12x" fails, as does a number too large for T.
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && p == end;
}

// Emptying the list also makes its size differ from a loaded table's, which tells mix_cd_audio to
// set up new slots.
void close_track_files() {
  for (std::FILE*& f : g_cd.track_files)
    if (f) std::fclose(f), f = nullptr;
  g_cd.track_files.clear();
}

// Control byte of a table entry: 4 for a data track, 0 for audio.
uint8_t control_byte(const CdTocEntry& e) { return e.audio ? 0 : 4; }

}  // namespace

const std::vector<CdTocEntry>& cd_toc() { return g_cd.toc; }
uint32_t cd_leadout() { return g_cd.leadout; }
int32_t cd_mix_volume() { return g_cd.mix_volume; }
void set_cd_mix_volume(int32_t volume) { g_cd.mix_volume = volume; }

// A minute is 60 x 75 = 4500 frames. Frame 10000 gives 2 minutes, 13 seconds and 25 frames,
// written as 0x02, 0x13, 0x25.
void frame_to_bcd(uint32_t f, uint8_t out[3]) {
  out[0] = to_bcd(f / 4500);
  out[1] = to_bcd((f / 75) % 60);
  out[2] = to_bcd(f % 75);
}

uint32_t cd_position_to_frame(uint16_t type, uint32_t address) {
  switch (type) {
    case 0: return address;
    case 1:
      // The inverse of frame_to_bcd, with minutes in bits 16 to 23: 0x021325 is (2 x 60 + 13) x 75
      // + 25 = 10000.
      return (from_bcd(uint8_t(address >> 16)) * 60 + from_bcd(uint8_t(address >> 8))) * 75 +
             from_bcd(uint8_t(address));
    case 2: {
      int32_t track = int32_t(from_bcd(uint8_t(address)));
      for (const CdTocEntry& e : g_cd.toc)
        if (e.track == track) return e.start;
      return 0;
    }
    default: return 0;
  }
}

// Entries keep the file's order, and read_toc takes the first and last of them as the disc's first
// and last tracks. While no track has been read, each call tries the file again.
void load_cd_toc() {
  if (!g_cd.toc.empty()) return;
  fs::path path = cd_folder() / "toc.tsv";
  std::ifstream in(path);
  std::string line;
  int line_number = 0;
  while (in && std::getline(in, line)) {
    ++line_number;
    std::istringstream fields(line);
    std::string f[4];
    int count = 0;
    while (count < 4 && fields >> f[count]) ++count;
    if (count == 0) continue;
    if (f[0] == "leadout") {
      uint32_t leadout = 0;
      // The second field of a lead-out line is not examined, but it must be there to keep the
      // frame in third place.
      if (count >= 3 && parse_decimal(f[2], leadout))
        g_cd.leadout = leadout;
      else
        log_print(LOG_UNIMPL, "cd: %s line %d: lead-out frame is not a number; line skipped\n",
                  path.string().c_str(), line_number);
      continue;
    }
    CdTocEntry e;
    if (count < 4 || !parse_decimal(f[0], e.track) || !parse_decimal(f[2], e.start) ||
        !parse_decimal(f[3], e.length)) {
      log_print(LOG_UNIMPL, "cd: %s line %d: expected track, kind, start and length as numbers; line skipped\n",
                path.string().c_str(), line_number);
      continue;
    }
    // The game's ReadTOC buffers hold a disc's worth of tracks, numbered in two BCD digits:
    // a table past that would be written beyond them.
    if (e.track < 1 || e.track > kCdMaxTracks) {
      log_print(LOG_UNIMPL, "cd: %s line %d: track number outside 1 to 99; line skipped\n", path.string().c_str(),
                line_number);
      continue;
    }
    // Track numbers may repeat, so the range check above does not limit the number of entries.
    if (g_cd.toc.size() == kCdMaxTracks) {
      log_print(LOG_UNIMPL, "cd: %s line %d: more than 99 tracks; line skipped\n", path.string().c_str(),
                line_number);
      continue;
    }
    e.audio = f[1] == "audio";
    g_cd.toc.push_back(e);
  }
  if (g_cd.toc.empty() && !g_cd.reported_missing) {
    log_print(LOG_UNIMPL, "cd: no CD audio at %s; music disabled\n", path.string().c_str());
    g_cd.reported_missing = true;
  }
}

namespace {

// The reply to types 1 and 2 overwrites the type field at pb + 28, so the type is read before
// anything is written. `result` is touched only on failure.
void read_toc(uint32_t pb, int16_t& result) {
  uint16_t type = guest_read16(pb + 28);
  if (g_cd.toc.empty()) {
    result = -17;
    return;
  }
  const CdTocEntry& first = g_cd.toc.front();
  const CdTocEntry& last = g_cd.toc.back();
  uint8_t bcd[3];
  switch (type) {
    case 1:
      guest_write8(pb + 28, to_bcd(uint32_t(first.track)));
      guest_write8(pb + 29, to_bcd(uint32_t(last.track)));
      break;
    case 2:
      frame_to_bcd(g_cd.leadout, bcd);
      for (int i = 0; i < 3; ++i) guest_write8(pb + 28 + i, bcd[i]);
      break;
    case 3: {
      uint32_t buffer = guest_read32(pb + 30);
      uint32_t length = guest_read16(pb + 34);
      int32_t start_track = int32_t(from_bcd(guest_read8(pb + 36)));
      uint32_t written = 0;
      for (const CdTocEntry& e : g_cd.toc) {
        if (e.track < start_track) continue;
        // Only whole 4-byte entries are written: a length of 10 takes two entries and leaves the
        // last 2 bytes alone.
        if (written + 4 > length) break;
        frame_to_bcd(e.start, bcd);
        guest_write8(buffer + written, control_byte(e));
        for (int i = 0; i < 3; ++i) guest_write8(buffer + written + 1 + i, bcd[i]);
        written += 4;
      }
      break;
    }
    case 4: {
      uint32_t buffer = guest_read32(pb + 30);
      frame_to_bcd(g_cd.leadout, bcd);
      // One zero byte, then three 5-byte entries of control, point, and three value bytes: A0
      // carries the first track, A1 the last and A2 the lead-out time. The tracks follow in the
      // same 5-byte layout, so a full table of 99 takes 16 + 495 = 511 bytes.
      const uint8_t head[16] = {0, 4, 0xA0, to_bcd(uint32_t(first.track)), 0, 0, 0, 0xA1,
                                to_bcd(uint32_t(last.track)), 0, 0, 0, 0xA2, bcd[0], bcd[1], bcd[2]};
      for (int i = 0; i < 16; ++i) guest_write8(buffer + i, head[i]);
      uint32_t at = buffer + 16;
      for (const CdTocEntry& e : g_cd.toc) {
        frame_to_bcd(e.start, bcd);
        guest_write8(at, control_byte(e));
        guest_write8(at + 1, to_bcd(uint32_t(e.track)));
        for (int i = 0; i < 3; ++i) guest_write8(at + 2 + i, bcd[i]);
        at += 5;
      }
      break;
    }
    default:
      log_print(LOG_UNIMPL, "cd: ReadTOC type %u\n", unsigned(type));
      result = -17;
  }
}

}  // namespace

// The result stays 0 unless read_toc changes it; an unknown code is logged and also returns 0.
int16_t cd_control(uint32_t pb) {
  load_cd_toc();
  int16_t cs_code = int16_t(guest_read16(pb + 26));
  uint16_t type = guest_read16(pb + 28);
  uint32_t address = guest_read32(pb + 30);
  int16_t result = 0;
  switch (cs_code) {
    case 100: read_toc(pb, result); break;
    case 103: {  // AudioTrackSearch
      uint32_t frame = cd_position_to_frame(type, address);
      // Zero here only positions the player, and ends any playback in progress. The stop frame
      // from earlier calls stays in force.
      bool play = guest_read16(pb + 34) != 0;
      g_cd.play_start = frame;
      g_cd.sample_position = uint64_t(frame) * kCdSamplesPerFrame;
      g_cd.paused = false;
      g_cd.playing = play;
      log_print(LOG_SND, "cd: track search to frame %u (play=%d)\n", frame, int(play));
      break;
    }
    case 104: {  // AudioPlay
      uint32_t frame = cd_position_to_frame(type, address);
      // Nonzero makes the address the end of play and starts nothing; zero makes it the start and
      // plays at once.
      if (guest_read16(pb + 34) != 0) {
        g_cd.stop_frame = frame;
      } else {
        g_cd.play_start = frame;
        g_cd.sample_position = uint64_t(frame) * kCdSamplesPerFrame;
        g_cd.playing = true;
        g_cd.paused = false;
      }
      log_print(LOG_SND, "cd: play frame %u..%u\n", g_cd.play_start, g_cd.stop_frame);
      break;
    }
    case 105: g_cd.paused = guest_read32(pb + 28) != 0; break;  // AudioPause
    case 106:                                                     // AudioStop
      g_cd.stop_frame = cd_position_to_frame(type, address);
      // Frame address 0 stops at once, and the stop frame of 0 just stored means no limit for the
      // next play. Any other address only sets where playback will end.
      if (type == 0 && address == 0) g_cd.playing = false;
      break;
    case 107: {  // AudioStatus
      // Stopped is tested first, because `paused` may still be set while nothing plays.
      guest_write8(pb + 28, !g_cd.playing ? 3 : g_cd.paused ? 1 : 0);
      guest_write8(pb + 29, 9);
      guest_write8(pb + 30, 0);
      uint8_t bcd[3];
      frame_to_bcd(uint32_t(g_cd.sample_position / kCdSamplesPerFrame), bcd);
      for (int i = 0; i < 3; ++i) guest_write8(pb + 31 + i, bcd[i]);
      break;
    }
    case 109:  // AudioControl
    case 112:  // ReadAudioVolume
      break;
    default: log_print(LOG_UNIMPL, "cd: csCode %d\n", cs_code);
  }
  return result;
}

// Works in pieces, each within one track, until n frames are mixed. Returning from the loop keeps
// playback going; each `break` out of it reaches the last line, which ends playback.
void mix_cd_audio(int64_t* acc, int n) {
  if (!g_cd.playing || g_cd.paused) return;
  if (g_cd.toc.empty()) {  // no soundtrack: a play request ends here, as a stop
    g_cd.playing = false;
    return;
  }
  if (g_cd.track_files.size() != g_cd.toc.size()) {
    close_track_files();
    g_cd.track_files.assign(g_cd.toc.size(), nullptr);
  }
  int16_t buffer[2048 * 2];
  int i = 0;
  for (;;) {
    uint64_t f = g_cd.sample_position / kCdSamplesPerFrame;
    if (g_cd.stop_frame && f >= g_cd.stop_frame) break;
    size_t index = 0;
    // A track covers start up to but not including start + length. A position in a gap, past the
    // last track or in a data track ends playback.
    while (index < g_cd.toc.size() &&
           !(g_cd.toc[index].start <= f && f < uint64_t(g_cd.toc[index].start) + g_cd.toc[index].length))
      ++index;
    if (index == g_cd.toc.size()) break;
    const CdTocEntry& e = g_cd.toc[index];
    if (!e.audio) break;
    std::FILE*& file = g_cd.track_files[index];
    if (!file) {
      char name[32];
      std::snprintf(name, sizeof name, "track%02d.wav", e.track);
      file = platform::open_host_file(cd_folder() / name, "rb");
      if (!file) break;
    }
    // The piece is cut to the nearest of the frames still wanted, the track's end, the buffer's
    // size and the stop frame. With 1024 wanted and 300 left in the track, 300 are mixed here and
    // the next pass takes 724 from the following track.
    int64_t k = n - i;
    int64_t to_track_end = int64_t((uint64_t(e.start) + e.length) * kCdSamplesPerFrame - g_cd.sample_position);
    if (to_track_end < k) k = to_track_end;
    if (k > 2048) k = 2048;
    if (g_cd.stop_frame) {
      int64_t to_stop = int64_t(uint64_t(g_cd.stop_frame) * kCdSamplesPerFrame) - int64_t(g_cd.sample_position);
      if (to_stop < k) k = to_stop;
    }
    if (k <= 0) break;
    // Samples are taken to start 44 bytes into the file, at 4 bytes per stereo frame. One CD frame
    // into a track is 588 samples, so the offset is 44 + 2352 = 2396. Seeking for every piece lets
    // a control call move the position freely.
    uint64_t offset = 44 + 4 * (g_cd.sample_position - uint64_t(e.start) * kCdSamplesPerFrame);
    size_t got = 0;
    if (std::fseek(file, long(offset), SEEK_SET) == 0) got = std::fread(buffer, 4, size_t(k), file);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(buffer);
    int64_t volume = g_cd.mix_volume;
    for (size_t j = 0; j < got; ++j) {
      // Joining the bytes by hand reads little-endian samples whatever the host's byte order.
      int64_t left = int16_t(bytes[4 * j] | (bytes[4 * j + 1] << 8));
      int64_t right = int16_t(bytes[4 * j + 2] | (bytes[4 * j + 3] << 8));
      // Volume 7 leaves the sample unchanged; at 3, a sample of 1000 adds 3000 / 7 = 428.
      acc[2 * (i + j)] += volume * left / 7;
      acc[2 * (i + j) + 1] += volume * right / 7;
    }
    // What a short read did deliver is already mixed, but the position stays at the start of this
    // piece.
    if (int64_t(got) < k) break;
    g_cd.sample_position += uint64_t(k);
    i += int(k);
    if (i >= n) return;
  }
  g_cd.playing = false;
}

void cd_driver_reset(const std::string& folder) {
  // The files must be closed before g_cd is replaced, since the assignment would drop the handles
  // without closing them.
  close_track_files();
  CdPlayer fresh;
  g_cd = std::move(fresh);
  if (!folder.empty()) {
    g_cd.folder = folder;
    g_cd.folder_known = true;
  }
}
