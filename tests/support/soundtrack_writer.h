// A soundtrack folder as the first-time setup leaves it: "toc.tsv" with one line per track
// and a lead-out line, and one "track%02d.wav" per audio track (44,100 Hz 16-bit stereo
// behind a 44-byte header). The table is written by hand and the tracks by sox, so tests
// of the CD driver and of the game's music read a folder that neither of them made.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// One track of a table made by soundtrack_toc.
struct SoundtrackTrack {
  bool audio = true;
  uint32_t frames = 0;  // length in CD frames (75 a second)
};

// The text of "toc.tsv" for `tracks`, numbered from 1 and laid end to end from frame
// `first_frame`, then the lead-out line at the frame after the last track.
std::string soundtrack_toc(const std::vector<SoundtrackTrack>& tracks, uint32_t first_frame = 150);

// Writes `text` as the folder's "toc.tsv".
void write_soundtrack_toc(const std::filesystem::path& folder, const std::string& text);

// Makes track `n` of `frames` CD frames with sox: `signal` is the words of sox's synth
// effect ("sine 440"), played at half scale. Returns "" on success, else what sox said.
std::string make_soundtrack_track(const std::filesystem::path& folder, int n, uint32_t frames, const std::string& signal);

// The samples of track `n` as written (interleaved left, right); empty when the file's
// header is not the 44-byte one the driver reads.
std::vector<int16_t> soundtrack_track_samples(const std::filesystem::path& folder, int n);
