// CD images as the first-time setup is given them: a CUE sheet with its track files, or
// one bare image file (ISO, Toast, IMG, BIN). Reads the user data of the first data track
// for the HFS reader and writes the audio tracks as "track%02d.wav" with "toc.tsv", the
// soundtrack the CD-ROM audio driver plays. Also holds the setup's shared progress state.
//
// Everything here runs on the setup's worker thread and answers failure with false and
// one error text for the caller's message: the reason first, then the file concerned, in
// UTF-8, relative to `root` (the setup's folder) when inside it, shortened in the middle
// when long. CUE sheets and images are
// outside input: a sheet whose tracks overlap, run backwards or past their file is refused
// as a bad CUE sheet, and an image file larger than a CD holds is refused before it is read.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One track of the disc.
struct DiscTrack {
  int32_t number = 0;          // as on the TRACK line (1 to 99); 1 for a bare image
  uint8_t audio = 0;           // 1 for an "AUDIO" track, else a data track
  uint32_t sector_size = 2352; // 2352 or 2048
  uint32_t user_data_offset = 0;  // where a data sector's 2048 bytes begin: 0, 16 or 24
  uint64_t file_index = 0;     // the image file that holds the track
  uint64_t index01 = 0;        // start within its file, in sectors (0 without INDEX 01)
  uint64_t start = 0;          // start in sectors from the start of the disc
  uint64_t length = 0;         // in sectors, up to the next track's start or the disc's end
};

// The image files and tracks of one disc.
struct DiscImage {
  std::vector<std::filesystem::path> files;   // in FILE-line order
  std::vector<uint64_t> file_sectors;         // whole sectors of each file
  std::vector<uint64_t> file_first_sector;    // sectors of all earlier files
  std::vector<DiscTrack> tracks;              // in TRACK-line order
  uint64_t total_sectors = 0;
};

constexpr uint32_t kCdRawSectorSize = 2352;
constexpr uint32_t kCdUserDataSize = 2048;
constexpr uint32_t kCdChunkSectors = 256;   // sectors moved per read
// The most sectors a CD's addresses reach (100 minutes of 75 a second): an image file
// with more is no CD image, and is refused before anything of it is read.
constexpr uint64_t kCdMaxSectors = 100 * 60 * 75;
constexpr uint64_t kCdLeadInFrames = 150;   // "toc.tsv" start frames count from here

// Status shown by the setup window: the text under setup_status_mutex, the progress
// (0 to 1000) by atomic load.
extern std::mutex setup_status_mutex;
extern std::string setup_status_text;  // UTF-8
extern std::atomic<int32_t> setup_progress;
// Stores the status text and progress together.
void setup_set_status(const std::string& text, int32_t progress);

// Builds `disc` from a CUE sheet ("FILE", "TRACK" with "MODE1/2048", "MODE1/2352",
// "MODE2/2352" or "AUDIO", "INDEX 01"; everything else ignored).
bool setup_parse_cue(const std::filesystem::path& cue_path, DiscImage& disc, std::string& error,
                     const std::filesystem::path& root = {});

// Builds `disc` from one image file: raw 2352-byte sectors when its size is a multiple of
// 2352 and it begins with the CD sync pattern (mode byte 2: user data at 24, else at 16),
// else 2048-byte sectors; one data track over the whole file.
bool setup_open_raw_image(const std::filesystem::path& image_path, DiscImage& disc, std::string& error,
                          const std::filesystem::path& root = {});

// The 2048 bytes of user data of every sector of the first data track, in order.
bool setup_read_data_track(const DiscImage& disc, std::vector<uint8_t>& buffer, std::string& error,
                           const std::filesystem::path& root = {});

// Writes "track%02d.wav" for every audio track (44,100 Hz 16-bit stereo, the sectors
// unchanged behind a 44-byte header) and "toc.tsv" for the whole disc into `folder`,
// creating it when missing. Files already written stay on failure.
bool setup_extract_soundtrack(const DiscImage& disc, const std::filesystem::path& folder, std::string& error,
                              const std::filesystem::path& root = {});

// The host path of a FILE line's name (UTF-8 when valid, else the system's ANSI code
// page) joined to the CUE sheet's folder: a relative name lies beside the sheet, an
// absolute one stands alone. Both "/" and "\" separate folders. Nullopt for a name
// holding a NUL byte, which names no file.
std::optional<std::filesystem::path> cue_resolve_file(std::string_view name, const std::filesystem::path& cue_path);

// A host path as the setup's messages name it: relative to `root` when inside it (the
// whole path when `root` is empty or outside), in UTF-8, and shortened in the middle
// ("...") when long, so that the reason before it stays in sight.
std::string setup_shown_path(const std::filesystem::path& root, const std::filesystem::path& path);
// "cannot write a file (<reason>): " and the path as setup_shown_path gives it.
std::string setup_cannot_write_text(const std::filesystem::path& root, const std::filesystem::path& path,
                                    const std::string& reason);

// The whole file; empty when it cannot be opened.
std::vector<uint8_t> read_whole_file(const std::filesystem::path& path);
// Creates or truncates the file and writes all bytes. On failure `error` is "cannot write
// a file (<reason>): " and the path as setup_shown_path gives it from `root`, the reason
// "disk full?" when the write or the close failed: the reason first, which a long path
// cannot push out of sight.
bool write_whole_file(const std::filesystem::path& path, std::string_view bytes, std::string& error,
                      const std::filesystem::path& root = {});
bool write_whole_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error,
                      const std::filesystem::path& root = {});
