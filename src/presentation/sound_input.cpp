/*
 * Answers the game's sound input calls from two values held here, the source number and the
 * play-through level, without touching real input hardware. The registered handlers at the end
 * unpack guest registers and pass selector and info address to the get and set functions. Setting
 * the level also drives the CD mix volume, under audio_mutex; the values themselves stay on the
 * main thread.
 */
#include "presentation/sound_input.h"

#include <mutex>

#include "presentation/audio_device.h"
#include "presentation/cd_driver.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"

namespace {

constexpr uint32_t kPlayThrough = 0x706C7468;  // 'plth'
constexpr uint32_t kSource = 0x736F7572;       // 'sour'
constexpr uint32_t kSourceNames = 0x736E616D;  // 'snam'

int16_t g_sound_input_source = 2;  // main thread
int16_t g_play_through_level = 7;  // main thread

// Source numbers count from 1 in this order, so the starting source 2 is "Internal CD".
const char* const kSourceNameTexts[] = {"Microphone", "Internal CD"};

}  // namespace

int16_t spb_get_device_info(uint32_t selector, uint32_t info) {
  switch (selector) {
    case kPlayThrough: guest_write16(info, uint16_t(g_play_through_level)); return 0;
    case kSource: guest_write16(info, uint16_t(g_sound_input_source)); return 0;
    case kSourceNames: {
      uint32_t h = new_handle(64, true);
      if (!h) return kMemFullErr;  // no handle to hand out
      uint32_t p = guest_read32(h);
      // A 16-bit count, then the names packed as length-prefixed strings without padding: 2 + 11 +
      // 12 = 25 bytes, well within the 64 allocated.
      guest_write16(p, 2);
      uint32_t at = p + 2;
      for (const char* name : kSourceNameTexts) {
        std::string text = name;
        write_str255(at, text);
        at += 1 + uint32_t(text.size());
      }
      set_handle_size(h, at - p);
      guest_write32(info, h);
      return 0;
    }
    default:
      log_print(LOG_UNIMPL, "SPBGetDeviceInfo %08X\n", selector);
      return kSiUnknownInfoType;
  }
}

int16_t spb_set_device_info(uint32_t selector, uint32_t info) {
  switch (selector) {
    case kPlayThrough: {
      g_play_through_level = int16_t(guest_read16(info));
      // Only the mix volume is clamped to 0..7; the stored level stays as given, so 9 plays at 7
      // but reads back as 9.
      int32_t v = g_play_through_level < 0 ? 0 : g_play_through_level > 7 ? 7 : g_play_through_level;
      std::lock_guard<std::mutex> lock(audio_mutex);
      set_cd_mix_volume(v);
      return 0;
    }
    case kSource: g_sound_input_source = int16_t(guest_read16(info)); return 0;
    default:
      log_print(LOG_UNIMPL, "SPBSetDeviceInfo %08X\n", selector);
      return kSiUnknownInfoType;
  }
}

void sound_input_reset() {
  g_sound_input_source = 2;
  g_play_through_level = 7;
  std::lock_guard<std::mutex> lock(audio_mutex);
  set_cd_mix_volume(7);
}

namespace {

// Hands out the fixed reference 1; the get and set handlers never read r[3], so no reference is
// checked.
void h_SPBOpenDevice(GuestContext& ctx) {
  guest_write32(ctx.r[5], 1);
  set_result(ctx, 0);
}
void h_SPBGetDeviceInfo(GuestContext& ctx) { set_result(ctx, spb_get_device_info(ctx.r[4], ctx.r[5])); }
void h_SPBSetDeviceInfo(GuestContext& ctx) { set_result(ctx, spb_set_device_info(ctx.r[4], ctx.r[5])); }

VH_REGISTER_HANDLER("SPBOpenDevice", h_SPBOpenDevice);
VH_REGISTER_HANDLER("SPBGetDeviceInfo", h_SPBGetDeviceInfo);
VH_REGISTER_HANDLER("SPBSetDeviceInfo", h_SPBSetDeviceInfo);

}  // namespace
