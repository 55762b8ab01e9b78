// The Movie Toolbox: movie files opened through the virtual file system, movies loaded
// from them (Cinepak video, uncompressed sound), and their playback: the soundtrack goes
// to the mixer while a movie plays, and MoviesTask decodes every frame whose time has
// come and draws the newest into the movie's port with CopyBits.
//
// Movie time runs on movie_clock_seconds, which follows platform::monotonic_us, so tests
// drive it by replacing that clock. Main thread only; the soundtrack hand-over takes
// audio_mutex and no guest code runs while it is held.
#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

#include "presentation/cinepak.h"
#include "presentation/quicktime.h"
#include "storage/vfs.h"
#include "toolbox/rect.h"

constexpr int16_t kBadMovieFileErr = -2009;  // nothing could be loaded from the file
constexpr int16_t kFirstMovieRefNum = 28672;

struct MovieState {
  std::filesystem::path path;  // the data fork
  double duration = 0;         // seconds
  int32_t width = 0, height = 0;
  QdRect natural_box, movie_box;
  std::vector<MovieFrame> frames;
  std::vector<int16_t> audio;  // channels interleaved
  int32_t channels = 1;
  double rate = 22050.0;
  uint32_t port = 0;    // where frames are drawn; 0 until SetMovieGWorld
  uint32_t device = 0;  // kept, not used
  CinepakDecoder decoder;
  size_t next_frame = 0;  // the first frame not yet decoded
  bool playing = false;
  bool has_frame = false;   // a frame was decoded since the last rewind
  double start_clock = 0;   // movie_clock_seconds when playing began
  double base_time = 0;     // movie seconds at that moment, or where the movie stopped
  uint32_t frame_buffer = 0;  // width x height x 4 bytes in the application heap; 0 when empty
};

// Seconds of platform::monotonic_us since its first use here.
double movie_clock_seconds();
// base time, plus the clock time since the start while playing.
double movie_time(const MovieState& m);

// The host's view of a movie; null when `movie` is not one.
const MovieState* movie_state(uint32_t movie);

// OpenMovieFile: 0 and the new file number in `refnum`, or -43 (refnum untouched) when
// the FSSpec names no file.
int16_t movie_open_file(const HostFSSpec& spec, int16_t& refnum);
// CloseMovieFile: forgets the number (movies loaded from it stay).
void movie_close_file(int16_t refnum);
// NewMovieFromFile: loads the movie of an open movie file and makes its Movie handle.
// 0 and the handle in `movie`; or -2009 when the number is not open or the file holds no
// usable movie (the reason is logged under "unimpl" with the file's path), and then
// nothing is allocated and `movie` is untouched.
int16_t movie_new_from_file(int16_t refnum, uint32_t& movie);
// DisposeMovie: takes the soundtrack out of the mixer, frees the frame buffer and the
// handle. Each of the calls below ignores a handle that is not a movie.
void movie_dispose(uint32_t movie);
// SetMovieGWorld: draw into `port`, or into the current port when it is 0.
void movie_set_gworld(uint32_t movie, uint32_t port, uint32_t device);
void movie_set_box(uint32_t movie, const QdRect& box);
// The movie box; false (box untouched) for a handle that is not a movie.
bool movie_get_box(uint32_t movie, QdRect& box);
// StartMovie / StopMovie: switch between playing (time runs from now, the soundtrack is
// in the mixer from the movie's time on) and stopped (time holds, no soundtrack).
void movie_start(uint32_t movie);
void movie_stop(uint32_t movie);
// GoToBeginningOfMovie: time 0, no frame decoded, the decoder cleared; a playing movie
// keeps playing (its soundtrack restarts from 0).
void movie_go_to_beginning(uint32_t movie);
// IsMovieDone: true once the movie's time reaches its duration, and for a non-movie.
bool movie_is_done(uint32_t movie);
// MoviesTask for one movie (0: every movie, in handle order): decodes, in order and
// without skipping any, every frame whose start time has come, reading the data fork
// once per call, then draws once when a frame was decoded. A frame whose bytes cannot
// all be read is passed over.
void movie_task(uint32_t movie);
// UpdateMovie: draws the last decoded frame from the natural box to the movie box of the
// movie's port, with the port current and clipped by its clip rectangle; nothing without
// a frame buffer, a port or a decoded frame.
void movie_draw_frame(uint32_t movie);

// Forgets every movie file and movie (handles and frame buffers are not reclaimed) and
// the clock's origin, and numbers files from 28672 again (tests).
void movie_reset_for_tests();
