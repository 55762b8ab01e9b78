// The presenter's window for the tests of one process: init_display is process-wide, so
// the tests that need a window share one.
#pragma once
#include "platform/platform.h"
#include "presentation/audio_device.h"
#include "presentation/display.h"
#include "runtime/services.h"

// Opens the window (and the audio device) once. Returns only after the audio thread has
// filled its first buffer: SDL reads hints from the environment as that thread starts,
// and a test's setenv at the same moment could move the environment under it.
inline void ensure_display() {
  static bool up = false;
  if (up) return;
  up = true;
  const uint64_t before = audio_callbacks_made();
  init_display();
  if (audio_device_id() == 0) return;
  for (int waited = 0; waited < 60000 && audio_callbacks_made() == before; ++waited) platform::sleep_ms(1);
}
