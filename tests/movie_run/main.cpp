// The introduction movie run: the synthetic game copied to a scratch folder with a small
// movie beside the application under the introduction movie's name, and the program built
// for the synthetic game started on it in its lockstep mode with an input script that
// clicks once while the movie plays. Passes when the movie is seen (screenshots show its
// frames in order, centred at double size), heard (the sound output carries its tone while
// it plays, and falls silent once it ends), ended by the click before its last frame, and
// followed by the main menu.
//
//   movie_run <program> <synthetic game folder>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/first_line.h"
#include "support/movie_writer.h"
#include "support/process.h"
#include "support/program_run.h"
#include "support/whole_file.h"

namespace fs = std::filesystem;
using movie_writer::Rgb;

namespace {

// The movie: 64 x 48, a second per frame, each frame two bands (top, bottom) of colours
// no other frame pairs the same way, with a 440 Hz tone.
constexpr int kWidth = 64, kHeight = 48;
constexpr double kToneHz = 440;
// Four colours that stay apart on the game's 8-bit screen.
const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};
const std::vector<movie_writer::Frame> kFrames = {
    {{kRed, kWhite}}, {{kGreen, kBlue}}, {{kBlue, kRed}}, {{kWhite, kGreen}}, {{kRed, kGreen}}, {{kBlue, kWhite}}};

// The run: a screenshot every 250 ms of virtual time; the click lands while the movie plays
// (it starts within the first second), well before its last frame.
constexpr int kShotMs = 250;
constexpr int kClickMs = 3500;
constexpr int kRunSeconds = 6;

std::vector<std::string> failures;
void fail(const std::string& why) { failures.push_back(why); }

std::optional<std::vector<uint8_t>> read_file(const fs::path& p) {
  return read_whole_file(p);
}

uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + size_t(i)];
  return v;
}

// A screenshot as the presenter saves it: an uncompressed 24- or 32-bit BMP (32-bit ones
// may give their channel masks), read into rows from the top.
struct Picture {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  const Rgb& at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

std::optional<Picture> read_bmp(const fs::path& p) {
  std::optional<std::vector<uint8_t>> file = read_file(p);
  if (!file || file->size() < 54 || (*file)[0] != 'B' || (*file)[1] != 'M') return std::nullopt;
  const std::vector<uint8_t>& b = *file;
  const uint32_t offset = le(b, 10, 4), header = le(b, 14, 4), bits = le(b, 28, 2), compression = le(b, 30, 4);
  const int32_t width = int32_t(le(b, 18, 4)), signed_height = int32_t(le(b, 22, 4));
  if (width <= 0 || signed_height == 0 || (bits != 24 && bits != 32) || (compression != 0 && compression != 3))
    return std::nullopt;
  uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
  if (compression == 3) {
    const size_t at = header >= 52 ? 14 + 40 : 14 + header;  // in the header, or after it
    if (at + 12 > b.size()) return std::nullopt;
    for (int i = 0; i < 3; ++i) masks[i] = le(b, at + size_t(4 * i), 4);
  }
  auto channel = [](uint32_t v, uint32_t mask) {
    if (!mask) return uint8_t(0);
    while (!(mask & 1)) mask >>= 1, v >>= 1;
    return uint8_t(v & mask);
  };
  Picture pic;
  pic.width = width;
  pic.height = std::abs(signed_height);
  const size_t row_bytes = (size_t(width) * bits / 8 + 3) / 4 * 4;
  if (offset + row_bytes * size_t(pic.height) > b.size()) return std::nullopt;
  pic.pixels.resize(size_t(width) * size_t(pic.height));
  for (int row = 0; row < pic.height; ++row) {
    const int y = signed_height > 0 ? pic.height - 1 - row : row;
    for (int x = 0; x < width; ++x) {
      const size_t at = offset + size_t(row) * row_bytes + size_t(x) * bits / 8;
      const uint32_t v = bits == 32 ? le(b, at, 4) : le(b, at, 3);
      pic.pixels[size_t(y) * size_t(width) + size_t(x)] = {channel(v, masks[0]), channel(v, masks[1]),
                                                           channel(v, masks[2])};
    }
  }
  return pic;
}

int distance(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}
bool is_black(const Rgb& c) { return c.r < 24 && c.g < 24 && c.b < 24; }

// The colour among the movie's (and black) nearest to `c`.
Rgb nearest(const Rgb& c) {
  Rgb best{0, 0, 0};
  for (const Rgb& m : {kRed, kGreen, kBlue, kWhite})
    if (distance(c, movie_writer::coded_colour(m)) < distance(c, best)) best = movie_writer::coded_colour(m);
  return best;
}

// What a screenshot shows: the movie frame (by its index), a black screen, or something
// else (-2); `why` tells what was seen where no frame was.
constexpr int kBlackScreen = -1, kOther = -2;
int classify(const Picture& pic, std::string& why) {
  int left = pic.width, top = pic.height, right = -1, bottom = -1;
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x)
      if (!is_black(pic.at(x, y))) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < 0) return kBlackScreen;
  // Double size, centred on the screen (the game's screen is the middle 640 x 480).
  const int want_left = (pic.width - 2 * kWidth) / 2, want_top = (pic.height - 2 * kHeight) / 2;
  why = "lit box " + std::to_string(left) + "," + std::to_string(top) + " to " + std::to_string(right + 1) + "," +
        std::to_string(bottom + 1);
  if (std::abs(left - want_left) > 1 || std::abs(top - want_top) > 1 || std::abs(right + 1 - (want_left + 2 * kWidth)) > 1 ||
      std::abs(bottom + 1 - (want_top + 2 * kHeight)) > 1)
    return kOther;
  // Each band's colour must hold at least 95% of its half.
  Rgb halves[2];
  for (int half = 0; half < 2; ++half) {
    std::vector<std::pair<Rgb, int>> counts;
    int total = 0;
    for (int y = top + half * kHeight; y < top + (half + 1) * kHeight && y <= bottom; ++y)
      for (int x = left; x <= right; ++x, ++total) {
        const Rgb c = nearest(pic.at(x, y));
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& e) { return e.first == c; });
        if (it == counts.end()) counts.push_back({c, 1});
        else ++it->second;
      }
    auto most = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; });
    if (most == counts.end() || most->second * 100 < total * 95) return kOther;
    halves[half] = most->first;
  }
  for (size_t k = 0; k < kFrames.size(); ++k)
    if (movie_writer::coded_colour(kFrames[k].bands[0]) == halves[0] &&
        movie_writer::coded_colour(kFrames[k].bands[1]) == halves[1])
      return int(k);
  why += ", bands of no frame";
  return kOther;
}

// The sound output: 16-bit little-endian stereo at 44,100 frames a second from the start.
// The left channel over [from, to) seconds: its loudest sample and its zero crossings.
struct Stretch {
  int peak = 0;
  int crossings = 0;
};
Stretch listen(const std::vector<uint8_t>& dump, double from, double to) {
  Stretch s;
  const size_t first = size_t(std::max(0.0, from) * 44100), last = std::min(dump.size() / 4, size_t(to * 44100));
  int previous = 0;
  for (size_t i = first; i < last; ++i) {
    const int v = int16_t(uint16_t(dump[4 * i] | dump[4 * i + 1] << 8));
    s.peak = std::max(s.peak, std::abs(v));
    if (i > first && ((previous < 0 && v >= 0) || (previous >= 0 && v < 0))) ++s.crossings;
    previous = v;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  say_started("movie_run");
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <program> <synthetic game folder>\n", argv[0]);
    return 2;
  }
  const fs::path program = argv[1], game = argv[2];
  RunLimits limits{"movie_run", 1, {}, 0};
  limits.add("the movie's run", lockstep_hang_rule());
  if (!limits_fit_timeout(limits)) return 1;
  std::error_code ec;
  const fs::path scratch = runner_scratch_folder("movie_run");
  if (scratch.empty()) return 1;
  const fs::path shots = scratch / "shots", dump = scratch / "audio.raw";
  fs::copy(game, scratch / "game", fs::copy_options::recursive, ec);
  if (!ec) fs::create_directories(shots, ec);
  movie_writer::Movie movie;
  movie.width = kWidth;
  movie.height = kHeight;
  movie.frames = kFrames;
  movie.tone_hz = kToneHz;
  const std::vector<uint8_t> bytes = movie_writer::write_movie(movie);
  if (!ec) {
    std::ofstream out(scratch / "game" / "Vexhold" / "Introduction Movie", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) ec = std::make_error_code(std::errc::io_error);
  }
  if (ec) {
    std::fprintf(stderr, "movie_run: cannot prepare %s: %s\n", scratch.string().c_str(), ec.message().c_str());
    fs::remove_all(scratch, ec);
    return 1;
  }

  std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy",
                                  "SDL_AUDIODRIVER=dummy",
                                  "VH_TEST_LOCKSTEP=1",
                                  "VH_RUN_SECONDS=" + std::to_string(kRunSeconds),
                                  "VH_INPUT=" + std::to_string(kClickMs) + " click 320 240",
                                  "VH_GAME_DIR=" + (scratch / "game").string(),
                                  "VH_USER_DIR=" + (scratch / "user").string(),
                                  "VH_SHOT_DIR=" + shots.string(),
                                  "VH_SHOT_MS=" + std::to_string(kShotMs),
                                  "VH_AUDIO_DUMP=" + dump.string(),
                                  "VH_WATCH=show_movie,display_main_menu",
                                  alert_log_setting()};
  for (const std::string& e : passed_environment()) env.push_back(e);

  // The order of the watched routines' entries among the screenshots' lines.
  std::vector<std::string> events, tail;
  const auto started = std::chrono::steady_clock::now();
  StreamedOutcome out =
      run_process_lines(program.string(), {}, env, lockstep_hang_rule(), [&](const std::string& line) {
        tail.push_back(line);
        if (tail.size() > 40) tail.erase(tail.begin());
        for (const char* r : {"show_movie", "display_main_menu"})
          if (line.rfind(std::string("-> ") + r + "(", 0) == 0) events.push_back(r);
        if (line.rfind("[shot ", 0) == 0) events.push_back(line.substr(1, line.find(']') - 1));
      });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!out.started || out.killed || out.exit_code != 0)
    fail(!out.started ? "the program did not start"
         : out.killed ? "the program was ended as hung: " + out.hang
                      : "the program exited " + std::to_string(out.exit_code));

  // What each screenshot shows, in order.
  std::vector<int> seen;
  std::string shown;
  for (int i = 0;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "shot_%03d.bmp", i);
    if (!fs::exists(shots / name)) break;
    std::optional<Picture> pic = read_bmp(shots / name);
    if (!pic) {
      fail(std::string(name) + " is not a BMP this run can read");
      break;
    }
    std::string why;
    seen.push_back(classify(*pic, why));
    shown += " " + (seen.back() >= 0 ? "F" + std::to_string(seen.back()) : seen.back() == kBlackScreen ? "black" : "other");
    if (seen.back() == kOther && i < 24 && !why.empty()) shown += "(" + why + ")";
  }

  // Seen: the frames from the first, in order, at least two of them, never the last one
  // (the click ends the movie first); then no frame again, and something drawn (the main
  // menu) after the movie.
  const auto first_frame = std::find_if(seen.begin(), seen.end(), [](int s) { return s >= 0; });
  const auto last_frame = std::find_if(seen.rbegin(), seen.rend(), [](int s) { return s >= 0; });
  if (first_frame == seen.end()) {
    fail("no screenshot shows a frame of the movie centred at double size");
  } else {
    const size_t from = size_t(first_frame - seen.begin()), to = seen.size() - size_t(last_frame - seen.rbegin());
    if (*first_frame != 0) fail("the first frame shown is frame " + std::to_string(*first_frame));
    int previous = 0, distinct = 0;
    for (size_t i = from; i < to; ++i) {
      if (seen[i] < 0) fail("shot " + std::to_string(i) + " shows no frame in the middle of the movie");
      else if (seen[i] < previous) fail("shot " + std::to_string(i) + " goes back to frame " + std::to_string(seen[i]));
      else distinct += seen[i] != previous || i == from;
      if (seen[i] >= 0) previous = seen[i];
    }
    if (distinct < 2) fail("the screenshots show fewer than two of the movie's frames");
    if (previous == int(kFrames.size()) - 1) fail("the movie reached its last frame: the click did not end it");
    if (std::none_of(seen.begin() + long(to), seen.end(), [](int s) { return s == kOther; }))
      fail("nothing but black follows the movie");
  }
  // The routines: the movie started once, and the main menu only after it.
  const auto movie_at = std::find(events.begin(), events.end(), "show_movie");
  const auto menu_at = std::find(events.begin(), events.end(), "display_main_menu");
  if (std::count(events.begin(), events.end(), "show_movie") != 1) fail("show_movie was not entered exactly once");
  if (menu_at == events.end()) fail("the main menu never came");
  else if (movie_at != events.end() && menu_at < movie_at) fail("the main menu came before the movie");

  // Heard: the tone during the second before the click (the movie plays then), silence
  // from half a second after it (the soundtrack left with the movie).
  std::optional<std::vector<uint8_t>> audio = read_file(dump);
  if (!audio) {
    fail("no sound output was dumped");
  } else {
    const double click = kClickMs / 1000.0;
    const Stretch during = listen(*audio, click - 1.0, click), after = listen(*audio, click + 0.5, kRunSeconds);
    // A 440 Hz tone crosses zero 880 times a second.
    if (during.peak < 1000 || std::abs(during.crossings - 880) > 40)
      fail("the second before the click does not carry the movie's tone (peak " + std::to_string(during.peak) + ", " +
           std::to_string(during.crossings) + " zero crossings)");
    if (after.peak != 0) fail("the sound output is not silent after the click (peak " + std::to_string(after.peak) + ")");
  }

  std::printf("movie run: %.1f s of wall time, exit code %d; screenshots:%s\n", seconds, out.exit_code, shown.c_str());
  std::string order;
  for (const std::string& e : events)
    if (e.rfind("shot", 0) != 0) order += " " + e;
  std::printf("routines entered:%s\n", order.c_str());
  if (!std::getenv("VH_TEST_KEEP")) fs::remove_all(scratch, ec);
  else std::printf("kept %s\n", scratch.string().c_str());
  if (failures.empty()) return 0;
  for (const std::string& f : failures) std::printf("FAILED: %s\n", f.c_str());
  std::printf("\nend of the run's standard error:\n");
  for (const std::string& l : tail) std::printf("  | %s\n", l.c_str());
  return 1;
}
