// The mixer: sums the Sound Manager's channels, the soundtracks of playing movies and the
// CD soundtrack into one 16-bit stereo output.
#pragma once
#include <cstdint>
#include <vector>

// Fills out[0 .. 2n) with n stereo frames (left first), clamped to 16 bits. Runs the
// channels' command queues as they fall idle and queues the callBack commands it meets.
// Caller holds audio_mutex.
void snd_mix(int16_t* out, int n);
// Installs snd_mix as the audio device's mixer. Called once at start-up.
void snd_install_mixer();

// Movie sound, keyed by the guest Movie handle. Both take audio_mutex.
// An empty `samples` removes the movie's soundtrack; otherwise the movie's soundtrack
// becomes `samples` (interleaved host-order int16, taken over), with `channels` (1 when
// 0 or less) at `rate` frames a second, starting at `start_seconds`. A soundtrack is
// dropped by itself once its end has been mixed.
void set_movie_soundtrack(uint32_t movie, std::vector<int16_t>&& samples, int32_t channels, double rate,
                          double start_seconds);
void remove_movie_soundtrack(uint32_t movie);
