/*
 * Makes the parts of a soundtrack folder, the track table and the tracks that sox synthesizes, and
 * reads a track's samples back. Writing and reading build the file name with the same helper, so a
 * track number leads to the same file in both.
 */
#include "support/soundtrack_writer.h"

#include <cstdio>
#include <sstream>

#include "support/guest.h"
#include "support/storage_fixtures.h"

namespace {
std::string track_name(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "track%02d.wav", n);
  return name;
}
}  // namespace

std::string soundtrack_toc(const std::vector<SoundtrackTrack>& tracks, uint32_t first_frame) {
  std::string text;
  // With a first frame of 150 and tracks of 300 and 200 frames, the lines start at 150 and 450 and
  // the lead-out at 650.
  uint32_t at = first_frame;
  int number = 1;
  for (const SoundtrackTrack& t : tracks) {
    text += std::to_string(number++) + (t.audio ? "\taudio\t" : "\tdata\t") + std::to_string(at) + "\t" +
            std::to_string(t.frames) + "\n";
    at += t.frames;
  }
  return text + "leadout\t-\t" + std::to_string(at) + "\t0\n";
}

void write_soundtrack_toc(const std::filesystem::path& folder, const std::string& text) {
  write_file(folder / "toc.tsv", text);
}

// A CD frame is 44100 / 75 = 588 stereo samples, so 75 frames ask for "44100s", where the suffix
// makes sox count samples, not seconds.
std::string make_soundtrack_track(const std::filesystem::path& folder, int n, uint32_t frames, const std::string& signal) {
  // sox runs in the soundtrack folder: the track's name is all it needs of the path.
  std::vector<std::string> argv = {"sox", "-V1", "-r", "44100", "-c", "2", "-n", "-b", "16", "-e", "signed-integer",
                                   track_name(n), "synth", std::to_string(frames * 588) + "s"};
  std::istringstream words(signal);
  for (std::string w; words >> w;) argv.push_back(w);
  argv.insert(argv.end(), {"vol", "0.5"});
  std::string said;
  if (run_tool(argv, folder, &said) != 0) return said.empty() ? "sox failed" : said;
  return "";
}

std::vector<int16_t> soundtrack_track_samples(const std::filesystem::path& folder, int n) {
  std::string bytes = read_file(folder / track_name(n));
  std::vector<int16_t> s;
  // The data chunk's id at byte 36 puts the first sample at byte 44.
  if (bytes.size() < 44 || bytes.substr(36, 4) != "data") return s;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) s.push_back(int16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
  return s;
}
