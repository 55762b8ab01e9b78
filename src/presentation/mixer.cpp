/*
 * Every source is added into one buffer of 64-bit sums, which is clamped to 16-bit stereo once at
 * the end. snd_mix zeroes the sums, then lets the sound channels, the movie soundtracks and the CD
 * audio each add to them. The soundtrack map is filled and emptied by the two public functions
 * under audio_mutex, while the mixing side erases finished entries under the lock its caller
 * already holds.
 */
#include "presentation/mixer.h"

#include <map>

#include "presentation/audio_device.h"
#include "presentation/cd_driver.h"
#include "presentation/sound_manager.h"
#include "runtime/guest_memory.h"
#include "runtime/services.h"

namespace {

struct MovieSoundtrack {
  std::vector<int16_t> samples;
  int32_t channels = 1;
  double rate = 0;
  double position = 0;  // in source frames
};
std::map<uint32_t, MovieSoundtrack> g_movie_soundtracks;  // under audio_mutex

// Accumulators of the buffer being mixed; 64-bit so that any pile-up of sources or
// volumes clamps instead of overflowing. Under audio_mutex.
std::vector<int64_t> g_acc;

// Both sample sizes come out on the 16-bit scale: an 8-bit 128 gives 0, 255 gives 32512 and 0
// gives -32768.
inline int32_t sample_at(const SoundChannelState& st, uint32_t frame, int c) {
  uint32_t index = frame * uint32_t(st.channels) + uint32_t(c);
  if (st.bits == 16) return int16_t(guest_read16(st.samples + 2 * index));
  return (int32_t(guest_read8(st.samples + index)) - 128) * 256;
}

// Queues are run frame by frame, so a command takes effect inside the buffer and not only at its
// start.
void mix_channel(uint32_t channel, SoundChannelState& st, int64_t* acc, int n, double mL, double mR) {
  for (int j = 0; j < n; ++j) {
    if (st.wait > 0) {
      st.wait -= 1;
      if (st.wait <= 0) snd_run_queue(channel, st);
      continue;
    }
    if (!st.playing || st.paused) {
      snd_run_queue(channel, st);
      if (!st.playing) continue;
    }
    // A negative rate runs a sound backwards off its start: that ends it as well.
    if (!(st.position < double(st.frames)) || st.position < 0) {
      // The negated test above also catches a NaN position, which must not reach the cast to an
      // index.
      st.playing = false;
      snd_run_queue(channel, st);
      continue;
    }
    uint32_t t = uint32_t(st.position);
    double f = st.position - t;
    // The last frame has no successor, so it is blended with itself: with 100 frames, t = 99 gives
    // t1 = 99.
    uint32_t t1 = t + 1 < st.frames ? t + 1 : st.frames - 1;
    int cr = st.channels == 2 ? 1 : 0;
    double left = double(int32_t((1 - f) * sample_at(st, t, 0) + f * sample_at(st, t1, 0)));
    double right = double(int32_t((1 - f) * sample_at(st, t, cr) + f * sample_at(st, t1, cr)));
    // Amplitude 255 and volume 256 are unity: a sample of 16384 with one volume at 128 adds 8192.
    acc[2 * j] += int64_t(left * (st.amplitude / 255.0) * st.leftVolume / 256 * mL / 256);
    acc[2 * j + 1] += int64_t(right * (st.amplitude / 255.0) * st.rightVolume / 256 * mR / 256);
    // Source frames per output frame: 22050 Hz with both factors at 1 advances by 0.5.
    st.position += st.sampleRate * st.rateMultiplier * st.rate / 44100.0;
  }
}

void mix_movies(int64_t* acc, int n, int64_t mL, int64_t mR) {
  for (auto it = g_movie_soundtracks.begin(); it != g_movie_soundtracks.end();) {
    MovieSoundtrack& m = it->second;
    size_t ch = size_t(m.channels);
    // The integer division drops an incomplete last frame, so k * ch + 1 stays inside the samples.
    double frames = double(m.samples.size() / ch);
    double step = m.rate / 44100.0;
    for (int i = 0; i < n; ++i) {
      if (!(m.position < frames)) break;
      // A negative position is a silent lead-in that counts up to 0.
      if (m.position >= 0) {
        size_t k = size_t(m.position);
        int64_t left = m.samples[k * ch];
        int64_t right = ch >= 2 ? m.samples[k * ch + 1] : left;
        acc[2 * i] += mL * left / 256;
        acc[2 * i + 1] += mR * right / 256;
      }
      m.position += step;
    }
    if (!(m.position < frames))
      it = g_movie_soundtracks.erase(it);  // the movie's sound has ended
    else
      ++it;
  }
}

}  // namespace

void snd_mix(int16_t* out, int n) {
  if (n <= 0) return;
  g_acc.assign(size_t(2 * n), 0);
  int64_t* acc = g_acc.data();
  MasterVolume mv = master_volume;
  for (auto& [channel, st] : sound_channels) mix_channel(channel, st, acc, n, mv.left, mv.right);
  mix_movies(acc, n, mv.left, mv.right);
  mix_cd_audio(acc, n);
  for (int k = 0; k < 2 * n; ++k) {
    // Clamping only the final sum lets sources cancel: 30000 + 10000 - 20000 gives 20000, not
    // 12767.
    int64_t v = acc[k];
    out[k] = int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
  }
}

void snd_install_mixer() { set_mixer_callback(snd_mix); }

void set_movie_soundtrack(uint32_t movie, std::vector<int16_t>&& samples, int32_t channels, double rate,
                          double start_seconds) {
  std::lock_guard<std::mutex> lock(audio_mutex);
  if (samples.empty()) {
    g_movie_soundtracks.erase(movie);
    return;
  }
  MovieSoundtrack& m = g_movie_soundtracks[movie];
  m.samples = std::move(samples);
  m.channels = channels > 0 ? channels : 1;
  m.rate = rate;
  // A start at or past the end is accepted; the next mix then drops the entry.
  m.position = rate * start_seconds;
}

void remove_movie_soundtrack(uint32_t movie) {
  std::lock_guard<std::mutex> lock(audio_mutex);
  g_movie_soundtracks.erase(movie);
}
