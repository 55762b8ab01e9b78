// Reading QuickTime movie files: the atom layout, where the 'moov' atom lives (a 'moov'
// resource in the file's resource side file, else a top-level atom of the data fork),
// and the parts of it the player uses: one Cinepak video track's frames with their times
// and the uncompressed sound ('raw ', 'twos', 'sowt') decoded to 16-bit samples.
//
// Movie files are outside input. Every count read from a sample table is held to the
// bytes of its atom, every size and offset is computed in 64 bits, the samples the sound
// tracks claim, all of them together, are held to the bytes of the data fork, and so are
// the frames of all the video tracks together; a time scale of 0 never divides.
// A file that breaks one of these rules is refused with a reason; nothing read from it
// is kept. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Four-character codes, the first character in the top byte.
constexpr uint32_t qt_fourcc(const char (&c)[5]) {
  return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
         uint32_t(uint8_t(c[3]));
}

// One atom of a byte range: where its 8-byte header starts and its whole size.
struct QtAtom {
  uint32_t type = 0;
  size_t start = 0;  // offset of the header within the range
  size_t size = 0;   // header included; at least 8
  size_t payload() const { return start + 8; }
  size_t payload_size() const { return size - 8; }
};

// The atoms of `bytes` from its start: a big-endian 32-bit size (header included) and a
// type each. A size below 8 ends the list, and so does an atom whose end lies beyond
// the range (it is not listed). 64-bit and to-the-end sizes are not recognised.
std::vector<QtAtom> atom_list_parse(const uint8_t* bytes, size_t length);

// One video frame: where its bytes are in the data fork, and when it is shown.
struct MovieFrame {
  uint64_t offset = 0;
  uint32_t size = 0;
  double start = 0;     // seconds from the movie's start
  double duration = 0;  // seconds
};

// What a movie file holds for the player.
struct MovieContents {
  double duration = 0;            // seconds; 0 when the movie's time scale is 0
  int32_t width = 0, height = 0;  // of the (last) Cinepak track; 0 without one
  std::vector<MovieFrame> frames;
  std::vector<int16_t> audio;  // channels interleaved
  int32_t channels = 1;
  double rate = 22050.0;
};

// The 'moov' atom of the movie whose data fork is at `data_path`, header included. The
// resource side file (".rsrc" appended), when it exists, is longer than 16 bytes and is
// a well-formed fork, gives the first 'moov' resource; data that is not itself a
// complete 'moov' atom gets a header {size + 8, 'moov'} put in front. Otherwise the data
// fork's top-level atoms are searched. Returns false, saying why in `why`, when neither
// has one, when the data fork cannot be read, or when its 'moov' atom runs past the end
// of the file.
bool movie_find_moov(const std::filesystem::path& data_path, std::vector<uint8_t>& moov, std::string& why);

// Reads the movie from its 'moov' atom (or, when `moov` holds no 'moov' atom at the top,
// from the atoms it holds) and the data fork at `data_path`: the duration from 'mvhd',
// the frames of 'cvid' video tracks, and the sound of 'raw ', 'twos' and 'sowt' tracks,
// read from the data fork and decoded whole. Other tracks are passed over (a video
// codec other than Cinepak is logged under "unimpl"). Returns false, with `out` left as
// it was and the reason in `why`, when the data fork cannot be opened or the movie
// breaks the rules above.
bool movie_state_load(const std::vector<uint8_t>& moov, const std::filesystem::path& data_path,
                         MovieContents& out, std::string& why);
