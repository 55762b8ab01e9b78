// The one audio output device: 44,100 frames a second, signed 16-bit little-endian
// stereo, 1,024-frame buffers. SDL calls the audio callback on its own thread; the
// callback holds `audio_mutex` while the installed mixer fills the buffer.
#pragma once
#include <cstdint>
#include <mutex>

constexpr int kOutputRate = 44100;
constexpr int kOutputBufferFrames = 1024;

// The only lock between the main thread and the audio thread. The audio thread holds it
// for a whole callback; the main thread holds it around every change of sound state and
// never calls guest code while holding it.
extern std::mutex audio_mutex;
void lock_audio();
void unlock_audio();

// Closes the open device, if any, and opens SDL's default output device in the format
// above, started at once. On failure logs "audio device unavailable: %s" under "unimpl"
// and leaves no device open. The SDL audio subsystem must be initialised. Main thread,
// never with audio_mutex held (closing a device waits for its audio thread). A process
// that ends normally closes the device before its static objects are destroyed.
void open_audio_device();
// Pulled output: open_audio_device opens no SDL device, and the output is made only by
// audio_pull_buffer, on the main thread, whenever its caller decides (a run on a virtual
// clock pulls by that clock). Set before the device opens.
void set_audio_pulled(bool pulled);
// Fills one buffer of kOutputBufferFrames frames through audio_callback, as the device
// would, and drops it (the VH_AUDIO_DUMP file keeps it). Main thread, never with
// `audio_mutex` held.
void audio_pull_buffer();
// SDL's id of the open device; 0 while none is open.
uint32_t audio_device_id();
// True when a device is open and SDL reports it playing; always true for pulled output.
bool audio_device_playing();
// How many buffers the audio callback has filled since the process started.
uint64_t audio_callbacks_made();

// Fills `frames` stereo frames (2 x frames samples, left first). Called with
// `audio_mutex` held, on the audio thread.
using MixerCallback = void (*)(int16_t* out, int frames);
// Installs the mixer (null: the callback produces silence). Takes `audio_mutex`.
void set_mixer_callback(MixerCallback cb);

// The audio callback as SDL sees it: fills `bytes` bytes of output through the mixer
// and, when VH_AUDIO_DUMP named a file at the first call, appends the same bytes to it.
void audio_callback(void* userdata, uint8_t* buffer, int bytes);

// Output volume, 256 = unity per side; read by the mixer at the start of each buffer.
// Changed under `audio_mutex`.
struct MasterVolume {
  int32_t left = 256, right = 256;
};
extern MasterVolume master_volume;
