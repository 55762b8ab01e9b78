/*
 * Movies are played for the guest by decoding Cinepak frames against a host clock and copying the
 * picture into a guest port. A file is opened under a number, loaded into a MovieState keyed by a
 * guest handle, given a port and started; repeated movie_task calls then decode whatever has
 * fallen due. Sound is handed to the mixer whole at the start and runs on by itself, so picture
 * and sound share a starting point but are not realigned afterwards. The handlers at the end
 * unpack guest registers and call these functions, and all state sits in the one object g.
 */
#include "presentation/movie.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "platform/host_path.h"
#include "platform/platform.h"
#include "presentation/mixer.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "storage/file_manager.h"
#include "toolbox/copybits.h"
#include "toolbox/quickdraw.h"

namespace fs = std::filesystem;

namespace {

// Files and movies are independent: a MovieState keeps its own copy of the path, so closing the
// file number leaves its movies playable.
struct MovieToolbox {
  std::map<int16_t, fs::path> movie_files;  // open movie files: number -> data fork
  int16_t next_movie_refnum = kFirstMovieRefNum;
  std::map<uint32_t, MovieState> movies;  // by handle, so MoviesTask(0) goes in handle order
  bool clock_started = false;
  uint64_t clock_origin_us = 0;
};
MovieToolbox g;

MovieState* find_movie(uint32_t movie) {
  auto it = g.movies.find(movie);
  return it == g.movies.end() ? nullptr : &it->second;
}

// Hands the mixer a copy of the whole soundtrack from `start` seconds on (an empty
// soundtrack takes the movie's out of the mixer).
void hand_over_soundtrack(uint32_t movie, const MovieState& m, double start) {
  // Only the copy is moved away. The movie keeps its samples, because a later start or rewind
  // needs them from any position.
  std::vector<int16_t> samples = m.audio;
  set_movie_soundtrack(movie, std::move(samples), m.channels > 0 ? m.channels : 1, m.rate, start);
}

// Each refusal gives the guest the same error code; the particular reason goes to the log alone.
int16_t refuse(const fs::path& path, const std::string& why) {
  log_print(LOG_UNIMPL, "movie: %s: %s\n", platform::host_path_utf8(path).c_str(), why.c_str());
  return kBadMovieFileErr;
}

// Decodes every due frame of one movie; draws once when any was decoded.
void task_one(uint32_t movie, MovieState& m) {
  if (m.frames.empty()) return;
  // Read once, so slow decoding cannot keep moving the deadline and prolong the loop.
  const double t = movie_time(m);
  std::FILE* file = nullptr;
  bool opened = false;
  uint64_t file_size = 0;
  size_t decoded = 0;
  std::vector<uint8_t> bytes;
  // Late frames are all decoded, not just the newest, since a Cinepak frame can build on the one
  // before. With starts 0, 0.1 and 0.2 and t = 0.15, the first two are decoded. The index moves on
  // before anything can fail, so an unreadable frame is not tried again.
  while (m.next_frame < m.frames.size() && t >= m.frames[m.next_frame].start) {
    const MovieFrame& frame = m.frames[m.next_frame++];
    // The file is opened at most once a call, and only when a frame is due.
    if (!opened) {
      opened = true;
      file = platform::open_host_file(m.path, "rb");
      // If the size cannot be found it stays 0, and every frame with data is then passed over by
      // the range test below.
      if (file && fseeko(file, 0, SEEK_END) == 0) file_size = uint64_t(std::max<off_t>(ftello(file), 0));
    }
    if (!file) break;
    // A frame that lies past the end of the file cannot all arrive: passed over, and
    // never allocated for.
    if (frame.offset > file_size || frame.size > file_size - frame.offset) continue;
    bytes.resize(frame.size);
    if (fseeko(file, off_t(frame.offset), SEEK_SET) != 0 ||
        std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
      continue;
    cinepak_decode_frame(m.decoder, bytes.data(), bytes.size());
    ++decoded;
  }
  if (file) std::fclose(file);
  if (decoded > 0) {
    // Must be set before the draw, which returns early without it.
    m.has_frame = true;
    movie_draw_frame(movie);
  }
}

}  // namespace

// Counts from its own first call, which returns 0.
double movie_clock_seconds() {
  const uint64_t now = platform::monotonic_us();
  if (!g.clock_started) {
    g.clock_started = true;
    g.clock_origin_us = now;
  }
  return double(int64_t(now - g.clock_origin_us)) / 1e6;
}

// base_time is the movie time at the moment start_clock was read: base 2 s, started at clock 10,
// gives 5 s at clock 13. The result is not capped at the duration, and movie_is_done compares
// against it as it is.
double movie_time(const MovieState& m) {
  return m.playing ? m.base_time + (movie_clock_seconds() - m.start_clock) : m.base_time;
}

// Null for an unknown handle. The map does not move its entries, so the pointer holds until that
// movie is disposed of or the toolbox is reset.
const MovieState* movie_state(uint32_t movie) { return find_movie(movie); }

int16_t movie_open_file(const HostFSSpec& spec, int16_t& refnum) {
  const ResolvedFile f = resolve_file_spec(spec);
  if (!f.found || f.is_folder) return kFnfErr;
  const int16_t number = g.next_movie_refnum;
  // Numbers count upward and are not handed back on close. Going through uint16_t makes 32767 wrap
  // to -32768 without signed overflow.
  g.next_movie_refnum = int16_t(uint16_t(number) + 1);
  g.movie_files[number] = f.host_path;
  refnum = number;
  log_print(LOG_GFX, "OpenMovieFile %s -> %d\n", platform::host_path_utf8(f.host_path).c_str(), number);
  return kNoErr;
}

void movie_close_file(int16_t refnum) { g.movie_files.erase(refnum); }

// Everything that can fail comes before the entry in g.movies is made, so a refusal leaves no
// half-built movie and does not touch `movie`.
int16_t movie_new_from_file(int16_t refnum, uint32_t& movie) {
  auto file = g.movie_files.find(refnum);
  if (file == g.movie_files.end()) {
    log_print(LOG_GFX, "movie: NewMovieFromFile: file number %d is not open\n", refnum);
    return kBadMovieFileErr;
  }
  const fs::path& path = file->second;
  std::vector<uint8_t> moov;
  std::string why;
  if (!movie_find_moov(path, moov, why)) return refuse(path, why);
  MovieContents c;
  if (!movie_state_load(moov, path, c, why)) return refuse(path, why);

  CinepakDecoder decoder;
  // This check also bounds the allocation below, so it has to come first.
  if (!cinepak_set_frame_size(decoder, c.width, c.height))
    return refuse(path, "the frame size " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                            " is larger than the decoder takes");
  uint32_t frame_buffer = 0;
  if (c.width > 0 && c.height > 0) {
    // At most 4096 x 4096 x 4 bytes (the decoder's limit), so the size fits 32 bits.
    const uint64_t size = uint64_t(c.width) * uint64_t(c.height) * 4;
    frame_buffer = heap_alloc(uint32_t(size), true);
    if (!frame_buffer) return refuse(path, "no room in the heap for the frame buffer");
  }
  // The handle is the guest's name for the movie and the key in g.movies; the playing state itself
  // stays on the host side.
  const uint32_t handle = new_handle(16, true);
  if (!handle) {
    // The frame buffer has no owner yet, so it must be given back here.
    if (frame_buffer) heap_free(frame_buffer);
    return refuse(path, "no room in the heap for the movie");
  }

  MovieState& m = g.movies[handle];
  // Clears any record still stored under the same handle value.
  m = MovieState{};
  m.path = path;
  m.duration = c.duration;
  m.width = c.width;
  m.height = c.height;
  // The order is top, left, bottom, right: a 320x240 movie gives {0, 0, 240, 320}.
  m.natural_box = QdRect{0, 0, int16_t(c.height), int16_t(c.width)};
  m.movie_box = m.natural_box;
  m.frames = std::move(c.frames);
  m.audio = std::move(c.audio);
  m.channels = c.channels;
  m.rate = c.rate;
  m.decoder = std::move(decoder);
  m.frame_buffer = frame_buffer;
  log_print(LOG_GFX, "movie: %dx%d, %zu frames, %.1f s, audio %zu samples @ %.0f Hz\n", m.width, m.height,
            m.frames.size(), m.duration, m.audio.size(), m.rate);
  movie = handle;
  return kNoErr;
}

// The frame buffer is freed while `m` still points at a live entry; the erase ends that. An
// unknown handle, as on a second dispose, is ignored.
void movie_dispose(uint32_t movie) {
  MovieState* m = find_movie(movie);
  if (!m) return;
  remove_movie_soundtrack(movie);
  if (m->frame_buffer) heap_free(m->frame_buffer);
  g.movies.erase(movie);
  dispose_handle(movie);
}

void movie_set_gworld(uint32_t movie, uint32_t port, uint32_t device) {
  if (MovieState* m = find_movie(movie)) {
    // Port 0 means the port current at this call, not the one current when a frame is drawn later.
    m->port = port ? port : qd_current_port();
    m->device = device;
  }
}

void movie_set_box(uint32_t movie, const QdRect& box) {
  if (MovieState* m = find_movie(movie)) m->movie_box = box;
}

bool movie_get_box(uint32_t movie, QdRect& box) {
  const MovieState* m = find_movie(movie);
  if (m) box = m->movie_box;
  return m != nullptr;
}

// Resumes from base_time, with picture and sound taking the same position. Starting a playing
// movie changes nothing; otherwise its clock would jump back.
void movie_start(uint32_t movie) {
  MovieState* m = find_movie(movie);
  if (!m || m->playing) return;
  m->playing = true;
  m->start_clock = movie_clock_seconds();
  hand_over_soundtrack(movie, *m, m->base_time);
}

void movie_stop(uint32_t movie) {
  MovieState* m = find_movie(movie);
  if (!m || !m->playing) return;
  // Must come before `playing` is cleared, because movie_time adds the elapsed time only while it
  // is set.
  m->base_time = movie_time(*m);
  m->playing = false;
  remove_movie_soundtrack(movie);
}

// Rewinds without changing whether the movie plays. Clearing has_frame keeps the old picture from
// being drawn until a frame has been decoded again.
void movie_go_to_beginning(uint32_t movie) {
  MovieState* m = find_movie(movie);
  if (!m) return;
  m->base_time = 0;
  m->next_frame = 0;
  cinepak_set_frame_size(m->decoder, m->width, m->height);
  m->has_frame = false;
  if (m->playing) {
    // Zeroing base_time is not enough while playing: the time since the old start would still be
    // added. The soundtrack is replaced from 0 for the same reason.
    m->start_clock = movie_clock_seconds();
    hand_over_soundtrack(movie, *m, 0);
  }
}

bool movie_is_done(uint32_t movie) {
  const MovieState* m = find_movie(movie);
  // An unknown handle counts as done, so a guest loop waiting for the end does not wait forever.
  return !m || movie_time(*m) >= m->duration;
}

void movie_task(uint32_t movie) {
  if (movie != 0) {
    if (MovieState* m = find_movie(movie)) task_one(movie, *m);
    return;
  }
  // The loop needs the map's entries to stay put; task_one changes only the state inside them.
  for (auto& [handle, m] : g.movies) task_one(handle, m);
}

// Redraws the last decoded picture and decodes nothing, so it can be called at any time, also for
// a stopped movie.
void movie_draw_frame(uint32_t movie) {
  MovieState* m = find_movie(movie);
  if (!m || !m->frame_buffer || !m->port || !m->has_frame) return;
  const std::vector<uint32_t>& pixels = m->decoder.pixels;
  // The loop below writes four bytes for each decoder pixel, so the count must match the size the
  // guest buffer was allocated for.
  if (pixels.size() != size_t(m->width) * size_t(m->height)) return;
  // The decoder's 0x00RRGGBB words, big-endian: xRGB pixels of a 32-bit PixMap.
  uint8_t* out = guest_ptr(m->frame_buffer);
  for (uint32_t px : pixels) {
    out[0] = uint8_t(px >> 24);
    out[1] = uint8_t(px >> 16);
    out[2] = uint8_t(px >> 8);
    out[3] = uint8_t(px);
    out += 4;
  }
  BitsView src;
  src.base = m->frame_buffer;
  src.rowBytes = uint32_t(m->width) * 4;
  src.depth = 32;
  src.bounds = m->natural_box;
  src.is_pixmap = 1;
  // The copy is made with the movie's port current, and the guest's own port is put back
  // afterwards. A movie_box of another size than natural_box scales the picture.
  const uint32_t saved = qd_current_port();
  qd_set_port(m->port);
  qd_copy_bits(src, qd_bits_view(m->port), m->natural_box, m->movie_box, kDitherCopy,
               qd_port_clip_rect(m->port));
  qd_set_port(saved);
}

void movie_reset_for_tests() {
  // The mixer holds its own copies, so they must be removed while the handles are still known.
  for (const auto& entry : g.movies) remove_movie_soundtrack(entry.first);
  g = MovieToolbox{};
}

// ---- Handlers ------------------------------------------------------------------------

namespace {

void h_OpenMovieFile(GuestContext& ctx) {
  int16_t refnum = 0;
  const int16_t result = movie_open_file(read_fsspec(ctx.r[3]), refnum);
  // The number is written only on success and only through a non-null pointer.
  if (result == kNoErr && ctx.r[4]) guest_write16(ctx.r[4], uint16_t(refnum));
  set_result(ctx, result);
}

void h_CloseMovieFile(GuestContext& ctx) {
  movie_close_file(int16_t(ctx.r[3]));
  set_result(ctx, kNoErr);
}

// The outputs are written only on success, each if its pointer is non-null; r6 and r7 are not
// read.
void h_NewMovieFromFile(GuestContext& ctx) {
  uint32_t movie = 0;
  const int16_t result = movie_new_from_file(int16_t(ctx.r[4]), movie);
  if (result == kNoErr) {
    if (ctx.r[3]) guest_write32(ctx.r[3], movie);
    if (ctx.r[5]) guest_write16(ctx.r[5], 128);
    if (ctx.r[8]) guest_write8(ctx.r[8], 0);
  }
  set_result(ctx, result);
}

void h_DisposeMovie(GuestContext& ctx) { movie_dispose(ctx.r[3]); }
void h_SetMovieGWorld(GuestContext& ctx) { movie_set_gworld(ctx.r[3], ctx.r[4], ctx.r[5]); }
void h_SetMovieBox(GuestContext& ctx) {
  // The handle is checked first, so an unknown movie causes no read of the guest rectangle.
  if (movie_state(ctx.r[3])) movie_set_box(ctx.r[3], qd_read_rect(ctx.r[4]));
}
void h_GetMovieBox(GuestContext& ctx) {
  QdRect box;
  // For an unknown movie the guest's rectangle keeps its old contents.
  if (movie_get_box(ctx.r[3], box)) qd_write_rect(ctx.r[4], box);
}
void h_GetMovieColorTable(GuestContext& ctx) {
  // Zero tells the guest there is no colour table; the frames are 32-bit direct colour.
  if (movie_state(ctx.r[3]) && ctx.r[4]) guest_write32(ctx.r[4], 0);
  set_result(ctx, kNoErr);
}
void h_StartMovie(GuestContext& ctx) { movie_start(ctx.r[3]); }
void h_StopMovie(GuestContext& ctx) { movie_stop(ctx.r[3]); }
void h_GoToBeginningOfMovie(GuestContext& ctx) { movie_go_to_beginning(ctx.r[3]); }
void h_IsMovieDone(GuestContext& ctx) { ctx.r[3] = movie_is_done(ctx.r[3]) ? 1 : 0; }
void h_MoviesTask(GuestContext& ctx) { movie_task(ctx.r[3]); }
// Only repaints; advancing the movie is left to MoviesTask.
void h_UpdateMovie(GuestContext& ctx) {
  movie_draw_frame(ctx.r[3]);
  set_result(ctx, kNoErr);
}

VH_REGISTER_HANDLER("OpenMovieFile", h_OpenMovieFile);
VH_REGISTER_HANDLER("CloseMovieFile", h_CloseMovieFile);
VH_REGISTER_HANDLER("NewMovieFromFile", h_NewMovieFromFile);
VH_REGISTER_HANDLER("DisposeMovie", h_DisposeMovie);
VH_REGISTER_HANDLER("SetMovieGWorld", h_SetMovieGWorld);
VH_REGISTER_HANDLER("SetMovieBox", h_SetMovieBox);
VH_REGISTER_HANDLER("GetMovieBox", h_GetMovieBox);
VH_REGISTER_HANDLER("GetMovieColorTable", h_GetMovieColorTable);
VH_REGISTER_HANDLER("StartMovie", h_StartMovie);
VH_REGISTER_HANDLER("StopMovie", h_StopMovie);
VH_REGISTER_HANDLER("GoToBeginningOfMovie", h_GoToBeginningOfMovie);
VH_REGISTER_HANDLER("IsMovieDone", h_IsMovieDone);
VH_REGISTER_HANDLER("MoviesTask", h_MoviesTask);
VH_REGISTER_HANDLER("UpdateMovie", h_UpdateMovie);

}  // namespace
