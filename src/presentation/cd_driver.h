// The CD-ROM audio driver over the extracted soundtrack: "toc.tsv" and one
// "track%02d.wav" per audio track in the folder "cdaudio" beside the game folder. The
// driver keeps a play position; the mixer pulls the audio through mix_cd_audio.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int16_t kCdDriverRefNum = -10;
constexpr uint32_t kCdSamplesPerFrame = 588;
constexpr int32_t kCdMaxTracks = 99;  // a disc's track numbers are two BCD digits  // a CD frame is 1/75 s at 44,100 Hz

struct CdTocEntry {
  int32_t track = 0;
  bool audio = false;  // "audio" in the table; anything else is a data track
  uint32_t start = 0;  // first frame
  uint32_t length = 0; // in frames
};

// The table of contents read so far (empty until "toc.tsv" yields a track) and the
// lead-out frame. Caller holds audio_mutex.
const std::vector<CdTocEntry>& cd_toc();
uint32_t cd_leadout();

// Reads "toc.tsv" while the table is empty. Lines whose fields are not decimal numbers,
// whose track number is outside 1..99, or that come after 99 tracks are skipped with a
// log line naming the file and the line, so the table never outgrows a disc. When no track was read,
// logs "cd: no CD audio at %s; music disabled" under "unimpl", once per run.
// Caller holds audio_mutex.
void load_cd_toc();

// The CD driver's control call on the parameter block at guest address `pb`; returns
// the result code (the caller stores it in ioResult). Caller holds audio_mutex.
int16_t cd_control(uint32_t pb);

// Adds the playing soundtrack to n stereo frames of accumulators (left first), at the
// mix volume; the master volume does not apply. A missing or short track file ends
// playback. Caller holds audio_mutex.
void mix_cd_audio(int64_t* acc, int n);

// Mix volume of the soundtrack, 0..7 (7 = full scale). Caller holds audio_mutex.
int32_t cd_mix_volume();
void set_cd_mix_volume(int32_t volume);

// Three BCD bytes: minutes, seconds, frames of frame f.
void frame_to_bcd(uint32_t f, uint8_t out[3]);
// Frame of an address of addressing type 0 (frame), 1 (BCD m:s:f) or 2 (BCD track);
// 0 for anything else or a track not in the table.
uint32_t cd_position_to_frame(uint16_t type, uint32_t address);

// Forgets the table, the play state and the open track files, and reads the soundtrack
// from `folder` from now on ("": the folder "cdaudio" beside the game folder). Tests.
void cd_driver_reset(const std::string& folder);
