// The Movie Toolbox over movies that ffmpeg makes at test time: opening through
// FSSpec records, the 'moov' atom in the data fork (before or after the media data) or
// in a resource side file, the soundtrack decoded and handed to the mixer, frames decoded
// at the movie's own pace on an injected clock and drawn into offscreen worlds through
// CopyBits, and damaged movies refused without a trace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "presentation/audio_device.h"
#include "presentation/cinepak.h"
#include "presentation/mixer.h"
#include "presentation/movie.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "storage/file_manager.h"
#include "storage/resource_fork.h"
#include "storage/vfs.h"
#include "support/game_volume.h"
#include "support/guest.h"
#include "support/handlers.h"
#include "support/log_capture.h"
#include "support/storage_fixtures.h"
#include "support/wad_writer.h"
#include "toolbox/copybits.h"
#include "toolbox/gworld.h"
#include "toolbox/quickdraw.h"

namespace VH_TEST_UNIT {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

uint64_t g_now_us = 0;
uint64_t test_us() { return g_now_us; }
constexpr uint64_t kT0 = 5'000'000;
// The application's thePort variable, in its data section; QuickDraw's globals go below.
constexpr uint32_t kThePort = 0x01120000;

Bytes read_bytes(const fs::path& p) {
  const std::string s = read_file(p);
  return Bytes(s.begin(), s.end());
}
void write_bytes(const fs::path& p, const Bytes& b) { write_file(p, std::string(b.begin(), b.end())); }

void set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 3; i >= 0; --i, v >>= 8) b[at + size_t(i)] = uint8_t(v);
}
void set16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}

// ---- Finding atoms in a movie file, to take them out or damage them --------------------

constexpr size_t kNone = size_t(-1);

size_t find_child(const Bytes& b, size_t from, size_t to, const char* type) {
  for (size_t p = from; p + 8 <= to;) {
    const uint32_t size = wad_file::get_u32(b, p);
    if (size < 8 || size > to - p) break;
    if (std::memcmp(&b[p + 4], type, 4) == 0) return p;
    p += size;
  }
  return kNone;
}

// The atom at the end of a slash-separated path below the atom at `at`.
size_t find_path(const Bytes& b, size_t at, const std::string& path) {
  std::stringstream ss(path);
  std::string part;
  while (at != kNone && std::getline(ss, part, '/'))
    at = find_child(b, at + 8, at + wad_file::get_u32(b, at), part.c_str());
  return at;
}

size_t top_moov(const Bytes& b) { return find_child(b, 0, b.size(), "moov"); }

// Puts a copy of the atom at `at` right after it, growing the 'moov' atom that holds it
// (which must be the last in the file, so that no sample moves).
void duplicate_atom(Bytes& b, size_t at) {
  const size_t moov = top_moov(b), size = wad_file::get_u32(b, at);
  ASSERT_EQ(moov + wad_file::get_u32(b, moov), b.size());
  const Bytes copy(b.begin() + long(at), b.begin() + long(at + size));
  b.insert(b.begin() + long(at + size), copy.begin(), copy.end());
  set32(b, moov, wad_file::get_u32(b, moov) + uint32_t(size));
}

// The 'trak' whose media handler is `handler` ("vide" or "soun").
size_t track_of(const Bytes& b, const char* handler) {
  const size_t moov = top_moov(b);
  for (size_t p = moov + 8; p + 8 <= moov + wad_file::get_u32(b, moov); p += wad_file::get_u32(b, p)) {
    if (std::memcmp(&b[p + 4], "trak", 4) != 0) continue;
    const size_t hdlr = find_path(b, p, "mdia/hdlr");
    if (hdlr != kNone && std::memcmp(&b[hdlr + 16], handler, 4) == 0) return p;
  }
  return kNone;
}

// Payload offset of a sample-table atom of a track.
size_t table(const Bytes& b, const char* handler, const std::string& name) {
  const size_t at = find_path(b, track_of(b, handler), name == "mdhd" ? "mdia/mdhd" : "mdia/minf/stbl/" + name);
  EXPECT_NE(at, kNone) << handler << " " << name;
  return at + 8;
}

// ---- Movies made by ffmpeg --------------------------------------------------------------

struct MovieSpec {
  const char* what;
  const char* audio_codec;  // ffmpeg's name
  int rate, channels;
  bool faststart;
};

struct MadeMovie {
  Bytes file;
  int width = 64, height = 48;
  std::vector<Bytes> packets;  // the video samples as ffmpeg's demuxer returns them
  std::vector<double> times;   // their presentation times in seconds
  std::vector<int16_t> audio;  // ffmpeg's decoding of the soundtrack, interleaved
};

bool ffmpeg(const fs::path& dir, std::vector<std::string> args, std::string* out = nullptr) {
  args.insert(args.begin(), {"ffmpeg", "-v", "error", "-nostdin", "-y"});
  std::string text;
  const int rc = run_tool(args, dir, &text);
  if (out) *out = text;
  EXPECT_EQ(rc, 0) << text;
  return rc == 0;
}

MadeMovie make_movie(const fs::path& dir, const MovieSpec& s, const char* video_codec = "cinepak") {
  MadeMovie m;
  const fs::path mov = dir / "made.mov";
  std::string tone = "aevalsrc=sin(440*2*PI*t)";
  if (s.channels == 2) tone += "|0.5*sin(660*2*PI*t)";
  tone += ":s=" + std::to_string(s.rate);
  std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10", "-f", "lavfi", "-i", tone,
                                   "-t", "1", "-c:v", video_codec, "-c:a", s.audio_codec};
  if (s.faststart) args.insert(args.end(), {"-movflags", "faststart"});
  args.push_back(mov.string());
  if (!ffmpeg(dir, args)) return m;
  m.file = read_bytes(mov);

  // ffmpeg's own reading of the file: the soundtrack decoded to 16 bits, and the video
  // samples with their times (the frame list gives times in its time base).
  const fs::path pcm = dir / "ref.pcm", list = dir / "frames.txt";
  const bool cinepak = std::string(video_codec) == "cinepak";
  std::vector<std::string> read = {"-i", mov.string(), "-map", "0:a", "-f", "s16le", "-c:a", "pcm_s16le", pcm.string()};
  if (cinepak) {
    fs::create_directory(dir / "packets");
    read.insert(read.end(), {"-map", "0:v", "-c:v", "copy", "-f", "image2", (dir / "packets/%04d.bin").string(),
                             "-map", "0:v", "-c:v", "copy", "-f", "framecrc", list.string()});
  }
  ffmpeg(dir, read);
  const Bytes raw = read_bytes(pcm);
  for (size_t i = 0; i + 1 < raw.size(); i += 2) m.audio.push_back(int16_t(raw[i] | raw[i + 1] << 8));
  if (!cinepak) return m;
  for (int i = 1;; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.bin", i);
    if (!fs::exists(dir / "packets" / name)) break;
    m.packets.push_back(read_bytes(dir / "packets" / name));
  }
  std::stringstream lines(read_file(list));
  double tick = 0;
  for (std::string line; std::getline(lines, line);) {
    unsigned num = 0, den = 0;
    if (std::sscanf(line.c_str(), "#tb 0: %u/%u", &num, &den) == 2 && den) tick = double(num) / den;
    long long dts = 0, pts = 0;
    if (line[0] != '#' && std::sscanf(line.c_str(), "0, %lld, %lld,", &dts, &pts) == 2) m.times.push_back(pts * tick);
  }
  return m;
}

// Moves the movie's 'moov' atom into a resource side file: the data fork keeps its bytes
// (the sample offsets point into it) but its 'moov' atom is renamed, so only the resource
// can supply it. `bare` stores the atom's children alone, without the 'moov' header.
void move_moov_to_resource(Bytes& data, Bytes& fork, bool bare) {
  const size_t moov = top_moov(data);
  ASSERT_NE(moov, kNone);
  const size_t size = wad_file::get_u32(data, moov);
  Bytes atom(data.begin() + long(moov + (bare ? 8 : 0)), data.begin() + long(moov + size));
  std::memcpy(&data[moov + 4], "free", 4);
  std::vector<ResourceEntry> entries(2);
  entries[0].type = ostype("PICT");
  entries[0].id = 128;
  entries[0].data = {0, 1, 2, 3};
  entries[1].type = ostype("moov");
  entries[1].id = 128;
  entries[1].data = atom;
  ASSERT_EQ(res_write_fork(entries, fork), kResForkOk);
}

// ---- The fixture -------------------------------------------------------------------------

struct MovieTest : ::testing::Test {
  TempDir tmp;
  fs::path home;  // the game's own folder, the default directory

  void SetUp() override {
    ensure_guest_memory();
    mm_seed_free_ranges();
    qd_reset_for_tests();
    guest_write32(kThePort, 0);
    qd_init_graf(kThePort);
    home = open_game_volume(tmp.path);
    movie_reset_for_tests();
    g_now_us = kT0;
    platform::set_clocks(nullptr, test_us);
    std::lock_guard<std::mutex> lock(audio_mutex);
    master_volume = MasterVolume{};
  }
  void TearDown() override {
    movie_reset_for_tests();
    platform::set_clocks(nullptr, nullptr);
  }

  static uint32_t scratch(uint32_t size) { return system_alloc(size, 4); }
  static uint32_t call(const char* name, std::initializer_list<uint32_t> args) { return handlers::run(name, args); }
  static int16_t result(const char* name, std::initializer_list<uint32_t> args) { return int16_t(call(name, args)); }

  // OpenMovieFile on a name in the default directory; the file number, or the error.
  static int32_t open_file(const std::string& mac_name) {
    const uint32_t spec = scratch(70), ref = scratch(2);
    write_fsspec(spec, HostFSSpec{0, 0, mac_name});
    guest_write16(ref, 0x7777);
    const int16_t err = result("OpenMovieFile", {spec, ref, 1});
    return err != 0 ? err : int16_t(guest_read16(ref));
  }
  // NewMovieFromFile; the movie handle, or 0 after expecting `want`.
  static uint32_t new_movie(int32_t refnum, int16_t want = 0) {
    const uint32_t out = scratch(4), res_id = scratch(2), changed = scratch(2);
    guest_write32(out, 0xDEADBEEF);
    guest_write8(changed, 0xFF);
    EXPECT_EQ(result("NewMovieFromFile", {out, uint32_t(refnum), res_id, 0, 0, changed}), want);
    if (want != 0) {
      EXPECT_EQ(guest_read32(out), 0xDEADBEEFu) << "a refused movie leaves *theMovie alone";
      return 0;
    }
    EXPECT_EQ(guest_read16(res_id), 128);
    EXPECT_EQ(guest_read8(changed), 0);
    return guest_read32(out);
  }
  uint32_t load(const std::string& mac_name, const Bytes& data, const Bytes* fork = nullptr) {
    write_bytes(home / mac_name, data);
    if (fork) write_bytes(vfs_resource_fork_path(home / mac_name), *fork);
    const int32_t refnum = open_file(mac_name);
    EXPECT_GT(refnum, 0);
    return new_movie(refnum);
  }
  static uint32_t new_world(int depth, QdRect bounds) {
    uint32_t port = 0;
    EXPECT_EQ(qd_new_gworld(port, depth, bounds, 0), 0);
    return port;
  }
  static void set_box(uint32_t movie, QdRect box) {
    const uint32_t r = scratch(8);
    qd_write_rect(r, box);
    call("SetMovieBox", {movie, r});
  }
  static void at(double seconds) { g_now_us = kT0 + uint64_t(std::llround(seconds * 1e6)); }
};

// A 32-bit pixel on an 8-bit image: CopyBits keeps five bits of each component and takes
// the nearest colour of the table.
uint32_t to_8_bits(const std::vector<QdRgb>& clut, uint32_t px) {
  auto c = [](uint32_t v) { return uint16_t((v & 255) >> 3) * 2114; };
  return uint32_t(qd_nearest_colour_index(clut, QdRgb{uint16_t(c(px >> 16)), uint16_t(c(px >> 8)), uint16_t(c(px))}));
}

// The world's pixels are the reference decoder's, placed on `box` (scaled to the nearest
// pixel) and converted to the world's depth; every pixel outside `box` is still 0.
void expect_world_shows(uint32_t port, const QdRect& box, const CinepakDecoder& ref, const char* what) {
  const BitsView v = qd_bits_view(port);
  const std::vector<QdRgb> clut = qd_read_ctab(v.ctab);
  size_t bad = 0;
  std::string first;
  for (int y = v.bounds.top; y < v.bounds.bottom; ++y)
    for (int x = v.bounds.left; x < v.bounds.right; ++x) {
      uint32_t want = 0;
      if (y >= box.top && y < box.bottom && x >= box.left && x < box.right) {
        const int sx = (x - box.left) * ref.width / rect_width(box);
        const int sy = (y - box.top) * ref.height / rect_height(box);
        const uint32_t px = ref.pixels[size_t(sy * ref.width + sx)];
        want = px;
        if (v.depth == 8) want = to_8_bits(clut, px);
      }
      const uint32_t got = qd_get_pixel(v, x - v.bounds.left, y - v.bounds.top);
      if (got != want && bad++ == 0)
        first = "x " + std::to_string(x) + " y " + std::to_string(y) + ": " + std::to_string(got) + " not " +
                std::to_string(want);
    }
  EXPECT_EQ(bad, 0u) << what << ", first at " << first;
}

std::vector<int16_t> mix(int frames) {
  std::vector<int16_t> out(size_t(2 * frames));
  std::lock_guard<std::mutex> lock(audio_mutex);
  snd_mix(out.data(), frames);
  return out;
}

// ---- Playing ffmpeg's movies --------------------------------------------------------------

TEST_F(MovieTest, FfmpegMoviesOpenPlayAtTheirOwnPaceAndStop) {
  REQUIRE_TOOLS("ffmpeg");
  enum Where { kDataFork, kResource, kBareResource };
  struct Case {
    MovieSpec spec;
    Where where;
  };
  const Case cases[] = {
      {{"'twos' 16-bit mono, header after the media data", "pcm_s16be", 22050, 1, false}, kDataFork},
      {{"'sowt' 16-bit stereo, header first", "pcm_s16le", 44100, 2, true}, kDataFork},
      {{"'raw ' 8-bit unsigned, header first", "pcm_u8", 11025, 1, true}, kDataFork},
      {{"'sowt' 8-bit signed stereo", "pcm_s8", 22050, 2, false}, kDataFork},
      {{"'moov' resource in the side file", "pcm_s16be", 22050, 2, false}, kResource},
      {{"'moov' resource holding only the atom's children", "pcm_u8", 22050, 1, true}, kBareResource},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec.what);
    TempDir work;
    MadeMovie made = make_movie(work.path, c.spec);
    ASSERT_EQ(made.packets.size(), 10u);
    ASSERT_EQ(made.times.size(), 10u);
    ASSERT_FALSE(made.audio.empty());
    Bytes data = made.file, fork;
    if (c.where != kDataFork) move_moov_to_resource(data, fork, c.where == kBareResource);
    const std::string name = std::string("Movie ") + char('A' + (&c - cases));
    const uint32_t movie = load(name, data, c.where != kDataFork ? &fork : nullptr);
    ASSERT_NE(movie, 0u);

    // What was loaded: ffmpeg's own reading of the same file.
    const MovieState* m = movie_state(movie);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->width, 64);
    EXPECT_EQ(m->height, 48);
    EXPECT_NEAR(m->duration, 1.0, 1e-9);
    EXPECT_EQ(m->channels, c.spec.channels);
    EXPECT_EQ(m->rate, double(c.spec.rate));
    EXPECT_TRUE(m->audio == made.audio) << "soundtrack differs from ffmpeg's decoding (" << m->audio.size()
                                        << " samples, ffmpeg " << made.audio.size() << ")";
    ASSERT_EQ(m->frames.size(), made.packets.size());
    for (size_t k = 0; k < made.packets.size(); ++k) {
      EXPECT_NEAR(m->frames[k].start, made.times[k], 1e-9) << "frame " << k;
      ASSERT_EQ(m->frames[k].size, made.packets[k].size());
      EXPECT_TRUE(std::equal(made.packets[k].begin(), made.packets[k].end(), data.begin() + long(m->frames[k].offset)))
          << "frame " << k << " bytes";
    }

    // Played into an offscreen world of the game, placed off its corner.
    const uint32_t world = new_world(32, {0, 0, 68, 104});
    const QdRect box{10, 20, 58, 84};
    set_box(movie, box);
    call("SetMovieGWorld", {movie, world, 0});
    const uint32_t got_box = scratch(8);
    call("GetMovieBox", {movie, got_box});
    EXPECT_EQ(qd_read_rect(got_box), box);

    CinepakDecoder ref;
    ASSERT_TRUE(cinepak_set_frame_size(ref, 64, 48));
    at(0);
    call("StartMovie", {movie});
    for (size_t k = 0; k < made.packets.size(); ++k) {
      at(made.times[k] + 1e-6);
      call("MoviesTask", {k % 2 ? 0u : movie, 0});  // 0: every movie
      ASSERT_TRUE(cinepak_decode_frame(ref, made.packets[k].data(), made.packets[k].size()));
      EXPECT_EQ(m->next_frame, k + 1);
      expect_world_shows(world, box, ref, ("frame " + std::to_string(k)).c_str());
      EXPECT_EQ(call("IsMovieDone", {movie}), 0u);
      if (k + 1 < made.packets.size()) {
        at(made.times[k + 1] - 1e-6);
        call("MoviesTask", {movie, 0});
        EXPECT_EQ(m->next_frame, k + 1) << "frame " << k + 1 << " shown before its time";
      }
    }
    at(1.0 + 1e-6);
    EXPECT_EQ(call("IsMovieDone", {movie}), 1u);
    call("StopMovie", {movie});
    EXPECT_FALSE(m->playing);
    at(30);
    EXPECT_NEAR(movie_time(*m), 1.0, 1e-5) << "time holds while stopped";
    call("DisposeMovie", {movie});
    EXPECT_EQ(movie_state(movie), nullptr);
    qd_dispose_gworld(world);
  }
}

// The soundtrack is in the mixer exactly while the movie plays, from the movie's time on.
TEST_F(MovieTest, SoundtrackFollowsStartStopAndRewind) {
  REQUIRE_TOOLS("ffmpeg");
  TempDir work;
  const MadeMovie made = make_movie(work.path, {"stereo at the output rate", "pcm_s16le", 44100, 2, false});
  const uint32_t movie = load("Sound", made.file);
  ASSERT_NE(movie, 0u);
  auto expect_mix_from = [&](size_t frame, const char* what) {
    const std::vector<int16_t> out = mix(512);
    size_t bad = 0;
    for (size_t i = 0; i < out.size(); ++i) bad += out[i] != made.audio[2 * frame + i];
    EXPECT_EQ(bad, 0u) << what;
  };
  auto expect_silence = [&](const char* what) {
    for (int16_t s : mix(256)) ASSERT_EQ(s, 0) << what;
  };

  expect_silence("not started");
  at(0);
  call("StartMovie", {movie});
  expect_mix_from(0, "started at 0");
  at(0.250011);  // 11,025.5 sample frames in
  call("StopMovie", {movie});
  expect_silence("stopped");
  at(9);
  EXPECT_NEAR(movie_time(*movie_state(movie)), 0.250011, 1e-9);
  call("StartMovie", {movie});
  expect_mix_from(11025, "resumed at rate x stopped time");
  at(9.5);
  call("GoToBeginningOfMovie", {movie});
  EXPECT_TRUE(movie_state(movie)->playing);
  EXPECT_NEAR(movie_time(*movie_state(movie)), 0, 1e-9);
  expect_mix_from(0, "rewound while playing");
  call("DisposeMovie", {movie});
  expect_silence("disposed");
}

TEST_F(MovieTest, LateMoviesTaskDecodesEveryDueFrameInOneCall) {
  REQUIRE_TOOLS("ffmpeg");
  TempDir work;
  const MadeMovie made = make_movie(work.path, {"mono", "pcm_s16be", 22050, 1, true});
  const uint32_t movie = load("Late", made.file);
  ASSERT_NE(movie, 0u);
  const uint32_t world = new_world(32, {0, 0, 48, 64});
  call("SetMovieGWorld", {movie, world, 0});
  at(0);
  call("StartMovie", {movie});
  at(0.75);
  call("MoviesTask", {movie, 0});
  EXPECT_EQ(movie_state(movie)->next_frame, 8u);
  // Frames after the first are inter frames: skipping one would show in the pixels.
  CinepakDecoder ref;
  cinepak_set_frame_size(ref, 64, 48);
  for (size_t k = 0; k < 8; ++k) cinepak_decode_frame(ref, made.packets[k].data(), made.packets[k].size());
  expect_world_shows(world, {0, 0, 48, 64}, ref, "after one late call");

  // Rewinding clears the decoder and shows frame 0 again at time 0.
  call("StopMovie", {movie});
  call("GoToBeginningOfMovie", {movie});
  EXPECT_FALSE(movie_state(movie)->has_frame);
  call("MoviesTask", {movie, 0});
  EXPECT_EQ(movie_state(movie)->next_frame, 1u);
  cinepak_set_frame_size(ref, 64, 48);
  cinepak_decode_frame(ref, made.packets[0].data(), made.packets[0].size());
  expect_world_shows(world, {0, 0, 48, 64}, ref, "rewound");
}

// A null port binds the port current at SetMovieGWorld; drawing makes it current only
// for the copy, which scales to the movie box, converts to 8 bits and keeps to the clip.
TEST_F(MovieTest, DrawsIntoTheBoundPortScaledConvertedAndClipped) {
  REQUIRE_TOOLS("ffmpeg");
  TempDir work;
  const MadeMovie made = make_movie(work.path, {"mono", "pcm_u8", 11025, 1, true});
  const uint32_t movie = load("Panel", made.file);
  ASSERT_NE(movie, 0u);
  const uint32_t world = new_world(8, {0, 0, 100, 140});
  const uint32_t other = new_world(8, {0, 0, 10, 10});
  qd_set_port(world);
  call("SetMovieGWorld", {movie, 0, 0});
  qd_set_port(other);
  const QdRect box{2, 6, 98, 134};  // twice the natural size
  set_box(movie, box);
  call("MoviesTask", {movie, 0});  // time 0, stopped: frame 0 is due
  EXPECT_EQ(qd_current_port(), other) << "the previous port is restored";
  CinepakDecoder ref;
  cinepak_set_frame_size(ref, 64, 48);
  cinepak_decode_frame(ref, made.packets[0].data(), made.packets[0].size());
  expect_world_shows(world, box, ref, "scaled to 8 bits");

  // UpdateMovie draws the decoded frame again.
  const BitsView v = qd_bits_view(world);
  std::memset(guest_ptr(v.base), 0, size_t(v.rowBytes) * 100);
  ASSERT_EQ(call("UpdateMovie", {movie}), 0u);
  expect_world_shows(world, box, ref, "UpdateMovie");

  // The next frame through a clip of the top-left quarter: only the clip's part changes.
  const uint32_t clip = qd_deref(guest_read32(world + kPortClipRgn));
  qd_write_rect(clip + kRgnBBox, {0, 0, 50, 70});
  std::vector<uint32_t> before;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 140; ++x) before.push_back(qd_get_pixel(v, x, y));
  at(0);
  call("StartMovie", {movie});
  at(0.1 + 1e-6);
  call("MoviesTask", {movie, 0});
  CinepakDecoder ref1;
  cinepak_set_frame_size(ref1, 64, 48);
  for (int k = 0; k < 2; ++k) cinepak_decode_frame(ref1, made.packets[size_t(k)].data(), made.packets[size_t(k)].size());
  const std::vector<QdRgb> clut = qd_read_ctab(v.ctab);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 140; ++x) {
      const uint32_t got = qd_get_pixel(v, x, y);
      if (y >= 50 || x >= 70 || y < box.top || x < box.left) {
        ASSERT_EQ(got, before[size_t(y * 140 + x)]) << "outside the clip: x " << x << " y " << y;
      } else {
        const uint32_t px = ref1.pixels[size_t((y - box.top) / 2 * 64 + (x - box.left) / 2)];
        ASSERT_EQ(got, to_8_bits(clut, px)) << "x " << x << " y " << y;
      }
    }
}

TEST_F(MovieTest, AFrameThatCannotBeReadIsPassedOver) {
  REQUIRE_TOOLS("ffmpeg");
  TempDir work;
  const MadeMovie made = make_movie(work.path, {"mono", "pcm_s16be", 22050, 1, true});
  const uint32_t movie = load("Cut", made.file);
  ASSERT_NE(movie, 0u);
  const uint32_t world = new_world(32, {0, 0, 48, 64});
  call("SetMovieGWorld", {movie, world, 0});
  const MovieState* m = movie_state(movie);
  at(0);
  call("StartMovie", {movie});
  at(0.8 + 1e-6);
  call("MoviesTask", {movie, 0});
  ASSERT_EQ(m->next_frame, 9u);
  const BitsView v = qd_bits_view(world);
  const uint32_t shown = qd_get_pixel(v, 5, 5);
  // The file loses the last frame's bytes after the movie was loaded.
  Bytes cut(made.file.begin(), made.file.begin() + long(m->frames[9].offset + m->frames[9].size / 2));
  write_bytes(home / "Cut", cut);
  at(0.95);
  call("MoviesTask", {movie, 0});
  EXPECT_EQ(m->next_frame, 10u);
  EXPECT_EQ(qd_get_pixel(v, 5, 5), shown) << "nothing drawn";
  fs::remove(home / "Cut");
  call("GoToBeginningOfMovie", {movie});
  call("MoviesTask", {movie, 0});
  EXPECT_EQ(m->next_frame, 1u) << "the frame stays passed over when the file is gone";
  EXPECT_FALSE(m->has_frame);
}

// ---- Files, numbers and handles ------------------------------------------------------------

TEST_F(MovieTest, MovieFilesAndHandlesThatAreNotMovies) {
  REQUIRE_TOOLS("ffmpeg");
  TempDir work;
  const MadeMovie made = make_movie(work.path, {"mono", "pcm_s16be", 22050, 1, true});
  write_bytes(home / "Intro", made.file);
  fs::create_directory(home / "Folder");

  EXPECT_EQ(open_file("Missing"), -43);
  EXPECT_EQ(open_file("Folder"), -43);
  int32_t first = 0;
  const std::string log = capture_log([&] { first = open_file("intro"); }, LOG_GFX);
  EXPECT_EQ(first, 28672);
  EXPECT_EQ(log, "OpenMovieFile " + (home / "Intro").string() + " -> 28672\n");
  const int32_t second = open_file("Intro");
  EXPECT_EQ(second, 28673);

  const uint32_t movie = new_movie(first);
  ASSERT_NE(movie, 0u);
  EXPECT_EQ(result("CloseMovieFile", {uint32_t(first)}), 0);
  new_movie(first, -2009);
  new_movie(12345, -2009);
  const uint32_t box = scratch(8);
  call("GetMovieBox", {movie, box});
  EXPECT_EQ(qd_read_rect(box), (QdRect{0, 0, 48, 64})) << "the movie outlives its file number";
  const uint32_t ctab = scratch(4);
  guest_write32(ctab, 0x12345678);
  EXPECT_EQ(result("GetMovieColorTable", {movie, ctab}), 0);
  EXPECT_EQ(guest_read32(ctab), 0u);

  // A handle that is not a movie: nothing happens.
  const uint32_t stranger = new_handle(16, true);
  qd_write_rect(box, {1, 2, 3, 4});
  guest_write32(ctab, 0x12345678);
  call("GetMovieBox", {stranger, box});
  EXPECT_EQ(qd_read_rect(box), (QdRect{1, 2, 3, 4}));
  EXPECT_EQ(result("GetMovieColorTable", {stranger, ctab}), 0);
  EXPECT_EQ(guest_read32(ctab), 0x12345678u);
  EXPECT_EQ(call("IsMovieDone", {stranger}), 1u);
  EXPECT_EQ(call("MoviesTask", {stranger, 0}), stranger) << "r3 unchanged";
  EXPECT_EQ(call("UpdateMovie", {stranger}), 0u);
  for (const char* name : {"StartMovie", "StopMovie", "GoToBeginningOfMovie", "DisposeMovie"}) call(name, {stranger});
  EXPECT_NE(handle_size(stranger), 0u) << "DisposeMovie leaves other handles alone";
}

// ---- Damaged and odd movies -----------------------------------------------------------------

TEST_F(MovieTest, DamagedMoviesFailToOpenAndLeaveNothingBehind) {
  REQUIRE_TOOLS("ffmpeg");
  TempDir work;
  const MadeMovie made = make_movie(work.path, {"mono", "pcm_s16be", 22050, 1, false});
  ASSERT_FALSE(made.file.empty());
  struct Case {
    const char* what;
    const char* reason;  // in the log line
    void (*damage)(Bytes&);
  };
  const Case cases[] = {
      {"chunk offsets past their atom", "'stco' table claims",
       [](Bytes& b) { set32(b, table(b, "vide", "stco") + 4, 0x40000000); }},
      {"sample sizes past their atom", "'stsz' table claims",
       [](Bytes& b) { set32(b, table(b, "vide", "stsz") + 8, 0x40000000); }},
      {"time-to-sample entries past their atom", "'stts' table claims",
       [](Bytes& b) { set32(b, table(b, "vide", "stts") + 4, 0xFFFFFFFF); }},
      {"sample-to-chunk entries past their atom", "'stsc' table claims",
       [](Bytes& b) { set32(b, table(b, "soun", "stsc") + 4, 0x20000000); }},
      {"sound chunks of 4 billion samples", "sound chunks claim more bytes",
       [](Bytes& b) {
         const size_t stsc = table(b, "soun", "stsc");
         for (uint32_t i = 0; i < wad_file::get_u32(b, stsc + 4); ++i) set32(b, stsc + 12 + 12 * i, 0xFFFFFFFF);
       }},
      {"two sound tracks, each one chunk claiming the rest of the file", "sound chunks claim more bytes",
       [](Bytes& b) {
         duplicate_atom(b, track_of(b, "soun"));
         const size_t moov = top_moov(b);
         for (size_t p = moov + 8; p < moov + wad_file::get_u32(b, moov); p += wad_file::get_u32(b, p)) {
           const size_t hdlr = find_path(b, p, "mdia/hdlr");
           if (hdlr == kNone || std::memcmp(&b[hdlr + 16], "soun", 4) != 0) continue;
           set32(b, find_path(b, p, "mdia/minf/stbl/stco") + 12, 1);
           const size_t stsc = find_path(b, p, "mdia/minf/stbl/stsc") + 8;
           for (uint32_t i = 0; i < wad_file::get_u32(b, stsc + 4); ++i) set32(b, stsc + 12 + 12 * i, 0xFFFFFFFF);
         }
       }},
      {"every video sample the whole file", "video samples claim more bytes",
       [](Bytes& b) {
         const size_t stco = table(b, "vide", "stco");
         for (uint32_t i = 0; i < wad_file::get_u32(b, stco + 4); ++i) set32(b, stco + 8 + 4 * i, 0);
         const size_t stsz = table(b, "vide", "stsz");
         for (uint32_t i = 0; i < wad_file::get_u32(b, stsz + 8); ++i) set32(b, stsz + 12 + 4 * i, uint32_t(b.size()));
       }},
      {"4 billion one-byte video samples", "claims 4294967295 samples of 1 bytes",
       [](Bytes& b) {
         const size_t stsz = table(b, "vide", "stsz");
         set32(b, stsz + 4, 1);
         set32(b, stsz + 8, 0xFFFFFFFF);
         const size_t stsc = table(b, "vide", "stsc");
         set32(b, stsc + 12, 0xFFFFFFFF);
       }},
      {"frame of 65535 by 65535", "frame size 65535x65535",
       [](Bytes& b) {
         set16(b, table(b, "vide", "stsd") + 40, 0xFFFF);
         set16(b, table(b, "vide", "stsd") + 42, 0xFFFF);
       }},
      {"video time scale 0", "time scale is 0", [](Bytes& b) { set32(b, table(b, "vide", "mdhd") + 12, 0); }},
      {"sound rate 0", "sample rate is 0", [](Bytes& b) { set32(b, table(b, "soun", "stsd") + 40, 0); }},
      {"'moov' atom running past the file", "runs past the end",
       [](Bytes& b) { set32(b, top_moov(b), wad_file::get_u32(b, top_moov(b)) + 1000); }},
      {"no 'moov' atom", "no 'moov' atom", [](Bytes& b) { std::memcpy(&b[top_moov(b) + 4], "free", 4); }},
      {"'mvhd' cut short", "'mvhd' atom is too short",
       [](Bytes& b) {
         // 16 bytes of it stay 'mvhd'; the other 92 become an atom of their own.
         const size_t mvhd = find_path(b, top_moov(b), "mvhd");
         const uint32_t size = wad_file::get_u32(b, mvhd);
         set32(b, mvhd, 16);
         set32(b, mvhd + 16, size - 16);
         std::memcpy(&b[mvhd + 20], "skip", 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = made.file;
    c.damage(b);
    write_bytes(home / "Bad", b);
    const int32_t refnum = open_file("Bad");
    ASSERT_GT(refnum, 0);
    const uint32_t free_before = heap_free_total();
    const std::string log = capture_log([&] { new_movie(refnum, -2009); }, LOG_UNIMPL);
    EXPECT_NE(log.find((home / "Bad").string()), std::string::npos) << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_EQ(heap_free_total(), free_before) << "nothing allocated";
    for (int16_t s : mix(64)) ASSERT_EQ(s, 0);
  }
}

TEST_F(MovieTest, OddButUsableMovies) {
  REQUIRE_TOOLS("ffmpeg");
  TempDir work;
  // Movie time scale 0: the duration is 0, so the movie is done at once.
  MadeMovie made = make_movie(work.path, {"mono", "pcm_s16be", 22050, 1, true});
  Bytes b = made.file;
  set32(b, find_path(b, top_moov(b), "mvhd") + 8 + 12, 0);
  const uint32_t movie = load("Zero", b);
  ASSERT_NE(movie, 0u);
  EXPECT_EQ(movie_state(movie)->duration, 0.0);
  EXPECT_EQ(call("IsMovieDone", {movie}), 1u);
  EXPECT_EQ(movie_state(movie)->frames.size(), 10u);

  // A video codec other than Cinepak leaves a movie with sound only.
  TempDir work2;
  made = make_movie(work2.path, {"mono", "pcm_s16be", 22050, 1, true}, "mjpeg");
  uint32_t other = 0;
  const std::string log = capture_log([&] { other = load("Jpeg", made.file); }, LOG_UNIMPL);
  ASSERT_NE(other, 0u);
  EXPECT_EQ(log, "movie: unsupported video codec 6A706567\n");
  const MovieState* m = movie_state(other);
  EXPECT_TRUE(m->frames.empty());
  EXPECT_EQ(m->width, 0);
  EXPECT_EQ(m->frame_buffer, 0u);
  EXPECT_TRUE(m->audio == made.audio);

  // A side file without a 'moov' resource leaves the data fork to be searched.
  std::vector<ResourceEntry> entries(1);
  entries[0].type = ostype("PICT");
  entries[0].id = 1;
  entries[0].data = Bytes(40, 7);
  Bytes fork;
  ASSERT_EQ(res_write_fork(entries, fork), kResForkOk);
  EXPECT_NE(load("Forked", made.file, &fork), 0u);
}

}  // namespace

}  // namespace VH_TEST_UNIT
