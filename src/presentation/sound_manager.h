// The Sound Manager: sound channels with their command queues, sampled sounds read from
// guest memory by the mixer, 'snd ' resources played with SndPlay, and callBack commands
// delivered to the game on the main thread.
#pragma once
#include <cstdint>
#include <cstddef>
#include <deque>
#include <map>
#include <vector>

#include "runtime/memory_manager.h"  // kMemFullErr

struct GuestContext;

// A sound command in host form.
struct SndCommand {
  uint16_t cmd = 0;  // bit 0x8000: param2 is an offset into the 'snd ' resource
  int16_t param1 = 0;
  int32_t param2 = 0;
};

// Commands, by cmd & 0x7FFF.
enum : uint16_t {
  kQuietCmd = 3,
  kFlushCmd = 4,
  kWaitCmd = 10,
  kPauseCmd = 11,
  kResumeCmd = 12,
  kCallBackCmd = 13,
  kAmpCmd = 43,
  kGetAmpCmd = 45,
  kVolumeCmd = 46,
  kGetVolumeCmd = 47,
  kSoundCmd = 80,
  kBufferCmd = 81,
  kRateCmd = 82,
  kGetRateCmd = 85,
  kRateMultiplierCmd = 86,
  kGetRateMultiplierCmd = 87,
};

// Result codes.
constexpr int16_t kResProblem = -201;  // SndPlay without data
constexpr int16_t kQueueFull = -203;
constexpr int16_t kBadChannel = -205;
constexpr int16_t kBadFormat = -206;   // a 'snd ' resource that does not hold together

constexpr uint32_t kSndChannelSize = 1060;
constexpr size_t kSndQueueLength = 128;

// Host state of one guest SndChannel; read by the mixer under audio_mutex.
struct SoundChannelState {
  uint32_t channel = 0;   // guest address of the SndChannel
  uint32_t callBack = 0;  // guest transition vector of the game's callBack routine (0: none)
  std::deque<SndCommand> queue;
  bool playing = false;
  uint32_t samples = 0;   // guest address of the first sample
  uint32_t frames = 0;
  int32_t channels = 1;   // 1 or 2, interleaved
  int32_t bits = 8;       // 16: big-endian signed; otherwise unsigned 8-bit
  double sampleRate = 22050.0;
  double position = 0;    // in source frames
  double rate = 1.0;      // rateCmd factor, back to 1 at every new sound
  uint32_t loopStart = 0, loopEnd = 0;  // kept from the header; sounds play once
  int32_t amplitude = 255;
  int32_t leftVolume = 256, rightVolume = 256;
  double rateMultiplier = 1.0;
  bool paused = false;    // holds the queue; a playing sound keeps sounding
  double wait = 0;        // output frames left of a waitCmd
};

// Channel states by guest SndChannel address, ascending. Under audio_mutex.
extern std::map<uint32_t, SoundChannelState> sound_channels;

SoundChannelState snd_channel_state_init(uint32_t channel, uint32_t callBack);

// All of these need audio_mutex held by the caller.
// Runs queued commands while the channel is idle (not playing, not waiting, not paused).
void snd_run_queue(uint32_t channel, SoundChannelState& st);
// Executes one command now, then runs the queue.
void snd_do_immediate(uint32_t channel, SoundChannelState& st, const SndCommand& c);
// Starts the sound whose header is at guest address `header`. A header of an unknown
// encoding, or whose samples do not lie inside one guest memory region, is logged and
// leaves the channel idle.
void snd_start_sound(SoundChannelState& st, uint32_t header);

// Delivers queued callBack commands to the game's callBack routines. Main thread only,
// never with audio_mutex held; does nothing when called from inside a callBack.
void snd_run_callbacks(GuestContext& ctx);

// Semantics of the handlers that take host values (results are Mac OS result codes).
int16_t snd_do_command(uint32_t channel, const SndCommand& c);
int16_t snd_do_immediate_call(uint32_t channel, const SndCommand& c);
// Plays the 'snd ' resource of `handle` on `channel` (0: a temporary channel), waiting
// for its end when `async` is 0 or the channel is temporary. -201 for a handle without
// data; -206 when the resource does not hold together (snd_parse_resource), in which
// case nothing is queued or played.
int16_t snd_play(uint32_t channel, uint32_t handle, uint32_t async);

// Checks a 'snd ' resource of `size` bytes at guest address `r` and collects its
// commands with data offsets resolved to guest addresses. False when the resource does
// not hold together: commands past its end; a sound header given as an offset that does
// not lie inside it, or given as an address that does not lie in guest memory; samples
// following a header in the resource that run past its end; samples a samplePtr points
// at that do not lie inside one guest memory region.
bool snd_parse_resource(uint32_t r, uint32_t size, std::vector<SndCommand>& commands);

// Forgets every channel, queued callback and the master volume (tests).
void snd_reset();
