// The game's music: the audio tracks of its CD, played through the CD-ROM driver's control
// calls, with the disc's table of track times, the state of the playing song, and the
// Sound Input settings that make the drive's audio heard.
#pragma once
#include "game/kit.h"
#include "game/shell/fades.h"  // cntrl_param

namespace game {

// The music record (128 bytes, from NewPtr). The track search's parameter block lies at +0.
struct music_data {
  VH_RECORD(music_data, 128);
  VH_RECORD_FIELD(cntrl_param, search, 0);
  VH_FIELD(int32_t, queued_track, 80);    // BCD track number in the low byte
  VH_FIELD(int32_t, input_device, 84);    // SPBOpenDevice's reference number
  VH_FIELD(int32_t, play_mode, 88);       // low 16 bits go to every search and play
  VH_FIELD(int32_t, fade_length, 92);     // ticks
  VH_FIELD(int32_t, step_reload, 96);
  VH_FIELD(int32_t, step_countdown, 100);
  VH_FIELD(uint32_t, flags, 104);         // kMusicTrackEnded, kMusicPaused
  VH_FIELD(int32_t, ticks_left, 108);     // of the fade, or of the start delay
  VH_FIELD(int32_t, state, 112);          // kMusic...
  VH_FIELD(uint32_t, last_tick, 116);     // TickCount at the last idle pass, queue or fade
  VH_FIELD(int16_t, volume_refnum, 120);  // the game's CD volume
  VH_FIELD(int16_t, driver_refnum, 122);
  VH_FIELD(int16_t, queued_song, 124);    // started when the fade ends, -1 none
  VH_FIELD(int16_t, current_song, 126);   // -1 none
};
constexpr uint32_t kMusicTrackEnded = 0x00000001;
constexpr uint32_t kMusicPaused = 0x00000002;
constexpr int32_t kMusicIdle = 0, kMusicPlaying = 1, kMusicQueued = 2, kMusicFading = 3;

// The File Manager's volume parameter block (HVolumeParam, 122 bytes): the fields read.
struct hvolume_param {
  VH_RECORD(hvolume_param, 122);
  VH_FIELD(uint32_t, io_completion, 12);
  VH_FIELD(int16_t, io_result, 16);
  VH_FIELD(uint32_t, io_name_ptr, 18);
  VH_FIELD(int16_t, io_vrefnum, 22);
  VH_FIELD(int16_t, io_vol_index, 28);
  VH_FIELD(int16_t, io_vdrefnum, 68);  // the driver serving the volume
};

// A song entry of the game's data (36 bytes); only song 0's restart delay is read.
constexpr uint32_t kSongEntrySize = 36;
constexpr uint32_t kSongRestartDelay = 32;  // s32 ticks

// ---------------------------------------------------------------------------------------
// Globals.
VH_TOC_VAR(uint32_t, music, 29572);             // the music record, 0: no music
VH_TOC_VAR(uint32_t, cd_track_lengths, 29576);  // s32 milliseconds per song
VH_TOC_VAR(uint32_t, track_end_task, 29580);    // myTMTask armed for the track's end, 0 none
VH_TOC_VAR(double, ticks_per_cd_frame, 29552);
VH_TOC_VAR(int16_t, cd_data_track_count, 16950);
VH_TOC_VAR(int16_t, cd_song_count, 16948);
VH_TOC_VAR(int16_t, saved_cd_volume, 16946);
VH_TOC_VAR(int16_t, saved_input_source, 16944);
VH_TOC_VAR(int16_t, saved_playthrough_level, 16942);
VH_TOC_BLOCK(song_table, 27764, kSongEntrySize);
VH_TOC_FUNCTION(track_ending_callback_vector, 30488, TrackEndingCallback);
VH_TOC_FUNCTION(shutdown_music_handler_vector, 30480, shutdown_music_handler);

inline Ref<music_data> music_record() { return Ref<music_data>{music.get()}; }

}  // namespace game
