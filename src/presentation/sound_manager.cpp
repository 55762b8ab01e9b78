#include "presentation/sound_manager.h"

#include <atomic>

#include "platform/platform.h"
#include "presentation/audio_device.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "runtime/services.h"
#include "runtime/translated.h"

std::map<uint32_t, SoundChannelState> sound_channels;

namespace {

struct QueuedSoundCallback {
  uint32_t channel;
  SndCommand command;
};
std::deque<QueuedSoundCallback> g_callback_queue;  // under audio_mutex
// Set with the queue under audio_mutex; lets the main thread skip the lock when nothing
// is waiting, since it looks at every Toolbox call.
std::atomic<bool> g_callbacks_pending{false};
bool g_delivering = false;        // main thread: snd_run_callbacks is running
uint32_t g_callback_block = 0;    // 8-byte guest block carrying a delivered command
uint32_t g_temporary_channel = 0; // the one channel record lent to SndPlay without a channel

constexpr double kDefaultSampleRate = 22254.5454;

void queue_callback(uint32_t channel, const SndCommand& c) {
  g_callback_queue.push_back({channel, c});
  g_callbacks_pending.store(true, std::memory_order_release);
}

// Saturating double-to-int32 conversion, truncating toward zero.
int32_t to_i32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

// True when [addr, addr + len) lies inside one mapped guest region.
bool guest_range_mapped(uint32_t addr, uint64_t len) {
  static const uint32_t kRegions[][2] = {
      {kLowMemoryStart, kLowMemorySize},           {kApplicationAreaStart, kApplicationAreaSize},
      {kApplicationHeapStart, kApplicationHeapSize}, {kSystemRegionStart, kSystemRegionSize},
      {kGuestStackStart, kGuestStackSize}};
  for (const auto& r : kRegions)
    if (addr >= r[0] && uint64_t(addr) - r[0] + len <= r[1]) return true;
  return false;
}

// Where a sound header's samples are and how many bytes they take.
struct SampleSpan {
  bool known = false;  // false: an encoding the mixer does not play
  uint32_t samples = 0;
  uint32_t frames = 0;
  int32_t channels = 1;
  int32_t bits = 8;
  uint64_t bytes = 0;
};

// Bytes of the header with this encoding (0 standard, 0xFF extended; others are not
// played and only their first 22 bytes are looked at).
uint32_t header_size(uint8_t encode) { return encode == 0xFF ? 64 : 22; }

// Reads the header's layout. header_size(encode) bytes of it must be readable.
SampleSpan sample_span(uint32_t header) {
  SampleSpan s;
  uint8_t encode = guest_read8(header + 20);
  uint32_t sample_ptr = guest_read32(header);
  if (encode == 0x00) {
    s.known = true;
    s.frames = guest_read32(header + 4);
    s.samples = sample_ptr ? sample_ptr : header + 22;
  } else if (encode == 0xFF) {
    s.known = true;
    uint32_t n = guest_read32(header + 4);
    s.channels = (n == 1 || n == 2) ? int32_t(n) : 1;
    s.frames = guest_read32(header + 22);
    s.bits = int16_t(guest_read16(header + 48));
    s.samples = sample_ptr ? sample_ptr : header + 64;
  }
  s.bytes = uint64_t(s.frames) * uint64_t(s.channels) * (s.bits == 16 ? 2u : 1u);
  return s;
}

}  // namespace

SoundChannelState snd_channel_state_init(uint32_t channel, uint32_t callBack) {
  SoundChannelState st;
  st.channel = channel;
  st.callBack = callBack;
  return st;
}

void snd_start_sound(SoundChannelState& st, uint32_t header) {
  if (!guest_range_mapped(header, 22)) {
    log_print(LOG_UNIMPL, "snd %08X: sound header at %08X is outside guest memory\n", st.channel, header);
    return;
  }
  uint8_t encode = guest_read8(header + 20);
  if (encode != 0x00 && encode != 0xFF) {
    log_print(LOG_UNIMPL, "snd: compressed sound header (encode %02X) not supported\n", encode);
    return;
  }
  // The audio thread reads these samples for as long as the sound plays: a header whose
  // samples are not in guest memory is refused rather than read.
  SampleSpan s;
  if (guest_range_mapped(header, header_size(encode))) s = sample_span(header);
  if (!s.known || !guest_range_mapped(s.samples, s.bytes)) {
    log_print(LOG_UNIMPL, "snd %08X: sound at %08X (%u frames) lies outside guest memory; not played\n",
              st.channel, header, s.frames);
    return;
  }
  st.samples = s.samples;
  st.frames = s.frames;
  st.channels = s.channels;
  st.bits = s.bits;
  uint32_t rate = guest_read32(header + 8);
  st.sampleRate = rate ? rate / 65536.0 : kDefaultSampleRate;
  st.loopStart = guest_read32(header + 12);
  st.loopEnd = guest_read32(header + 16);
  st.position = 0;
  st.rate = 1.0;
  st.playing = st.frames != 0;
  log_print(LOG_SND, "snd %08X: play %u frames %d-bit %dch at %.0f Hz x%.3f, amp %d vol %X/%X\n", st.channel,
            st.frames, st.bits, st.channels, st.sampleRate, st.rateMultiplier, st.amplitude, st.leftVolume,
            st.rightVolume);
}

void snd_run_queue(uint32_t channel, SoundChannelState& st) {
  while (!st.playing && st.wait <= 0 && !st.paused && !st.queue.empty()) {
    SndCommand c = st.queue.front();
    st.queue.pop_front();
    switch (c.cmd & 0x7FFF) {
      case kWaitCmd: st.wait = c.param1 * 44100.0 / 2000.0; break;
      case kCallBackCmd: queue_callback(channel, c); break;
      case kAmpCmd: st.amplitude = uint16_t(c.param1); break;
      case kVolumeCmd:
        st.leftVolume = uint32_t(c.param2) & 0xFFFF;
        st.rightVolume = uint32_t(c.param2) >> 16;
        break;
      case kSoundCmd:
      case kBufferCmd: snd_start_sound(st, uint32_t(c.param2)); break;
      case kRateCmd: st.rate = c.param2 / 65536.0; break;
      case kRateMultiplierCmd: st.rateMultiplier = c.param2 / 65536.0; break;
      default: break;  // the rest only mean something when sent immediately
    }
  }
}

void snd_do_immediate(uint32_t channel, SoundChannelState& st, const SndCommand& c) {
  uint16_t cmd = c.cmd & 0x7FFF;
  log_print(LOG_SND, "snd %08X: immediate cmd %d p1 %d p2 %08X%s\n", channel, cmd, c.param1, uint32_t(c.param2),
            st.playing ? " (playing)" : "");
  uint32_t out = uint32_t(c.param2);
  switch (cmd) {
    case kQuietCmd:
      st.playing = false;
      st.wait = 0;
      break;
    case kFlushCmd: st.queue.clear(); break;
    case kPauseCmd: st.paused = true; break;
    case kResumeCmd: st.paused = false; break;
    case kCallBackCmd: queue_callback(channel, c); break;
    case kAmpCmd: st.amplitude = c.param1; break;
    case kGetAmpCmd:
      if (out) guest_write16(out, uint16_t(st.amplitude));
      break;
    case kVolumeCmd:
      st.leftVolume = out & 0xFFFF;
      st.rightVolume = out >> 16;
      break;
    case kGetVolumeCmd:
      if (out) guest_write32(out, (uint32_t(st.rightVolume) << 16) | uint32_t(st.leftVolume));
      break;
    case kSoundCmd:
    case kBufferCmd:
      st.queue.push_front(c);
      st.playing = false;
      break;
    case kRateCmd: st.rate = c.param2 / 65536.0; break;
    case kGetRateCmd:
      if (out) guest_write32(out, uint32_t(to_i32((st.playing ? st.rate : 1.0) * 65536.0)));
      break;
    case kRateMultiplierCmd: st.rateMultiplier = c.param2 / 65536.0; break;
    case kGetRateMultiplierCmd:
      if (out) guest_write32(out, uint32_t(to_i32(st.rateMultiplier * 65536.0)));
      break;
    default: st.queue.push_front(c); break;  // waitCmd and the rest wait their turn first
  }
  snd_run_queue(channel, st);
}

bool snd_parse_resource(uint32_t r, uint32_t size, std::vector<SndCommand>& commands) {
  commands.clear();
  if (size < 6) return false;
  uint64_t base = 0;  // offset of the command count's block from r
  if (guest_read16(r) == 1) base = 6ull * guest_read16(r + 2);
  if (base + 6 > size) return false;
  uint32_t n = guest_read16(uint32_t(r + base + 4));
  if (base + 6 + 8ull * n > size) return false;
  // Whether [addr, addr + len) lies within the resource's bytes.
  auto inside = [&](uint32_t addr, uint64_t len) {
    return addr >= r && uint64_t(addr - r) + len <= size;
  };
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t at = uint32_t(r + base + 6 + 8ull * i);
    SndCommand c{guest_read16(at), int16_t(guest_read16(at + 2)), int32_t(guest_read32(at + 4))};
    bool offset = (c.cmd & 0x8000) != 0;
    if (offset) c.param2 = int32_t(uint32_t(c.param2) + r);
    uint16_t cmd = c.cmd & 0x7FFF;
    if (cmd == kSoundCmd || cmd == kBufferCmd) {
      // A header given as an offset lies in the resource; one given as an address may lie
      // anywhere in guest memory. Either way it is read whole from where it claims to be.
      uint32_t header = uint32_t(c.param2);
      bool in_resource = header >= r && header - r < size;  // starts inside it
      if (in_resource) {
        if (!inside(header, 22) || !inside(header, header_size(guest_read8(header + 20)))) return false;
      } else if (offset || !guest_range_mapped(header, 22) ||
                 !guest_range_mapped(header, header_size(guest_read8(header + 20)))) {
        return false;
      }
      // Samples that follow a header in the resource must end inside it; samples a
      // samplePtr points at may lie anywhere in guest memory, but inside one region.
      SampleSpan s = sample_span(header);
      bool follow_in_resource = in_resource && guest_read32(header) == 0;
      if (s.known && (follow_in_resource ? !inside(s.samples, s.bytes) : !guest_range_mapped(s.samples, s.bytes)))
        return false;
    }
    commands.push_back(c);
  }
  return true;
}

int16_t snd_do_command(uint32_t channel, const SndCommand& c) {
  std::lock_guard<std::mutex> lock(audio_mutex);
  auto it = sound_channels.find(channel);
  if (it == sound_channels.end()) return kBadChannel;
  if (it->second.queue.size() >= kSndQueueLength) return kQueueFull;
  log_print(LOG_SND, "snd %08X: queue cmd %d p1 %d p2 %08X\n", channel, c.cmd & 0x7FFF, c.param1,
            uint32_t(c.param2));
  it->second.queue.push_back(c);
  snd_run_queue(channel, it->second);
  return 0;
}

int16_t snd_do_immediate_call(uint32_t channel, const SndCommand& c) {
  std::lock_guard<std::mutex> lock(audio_mutex);
  auto it = sound_channels.find(channel);
  if (it == sound_channels.end()) return kBadChannel;
  snd_do_immediate(channel, it->second, c);
  return 0;
}

int16_t snd_play(uint32_t channel, uint32_t handle, uint32_t async) {
  if (handle == 0 || guest_read32(handle) == 0) return kResProblem;
  uint32_t r = guest_read32(handle);
  std::vector<SndCommand> commands;
  if (!snd_parse_resource(r, handle_size(handle), commands)) {
    log_print(LOG_UNIMPL, "SndPlay: 'snd ' resource %08X does not hold together; not played\n", handle);
    return kBadFormat;
  }
  bool temporary = channel == 0;
  {
    std::lock_guard<std::mutex> lock(audio_mutex);
    if (temporary) {
      // One record serves every such call: SndPlay waits for its sound to end and drops
      // the channel's state before it returns, and nothing it waits on can call it again.
      if (!g_temporary_channel) g_temporary_channel = system_alloc(kSndChannelSize, 4);
      channel = g_temporary_channel;
      sound_channels.insert_or_assign(channel, snd_channel_state_init(channel, 0));
    } else if (!sound_channels.count(channel)) {
      sound_channels.emplace(channel, snd_channel_state_init(channel, 0));
    }
    SoundChannelState& st = sound_channels.at(channel);
    for (const SndCommand& c : commands) st.queue.push_back(c);
    snd_run_queue(channel, st);
  }
  if (temporary || async == 0) {
    uint64_t start = platform::tick_ms();
    for (;;) {
      bool device = audio_device_playing();
      {
        std::lock_guard<std::mutex> lock(audio_mutex);
        auto it = sound_channels.find(channel);
        if (it == sound_channels.end()) break;  // disposed meanwhile: nothing left to wait for
        SoundChannelState& st = it->second;
        if (!st.playing && st.queue.empty()) break;
        if (!device || platform::tick_ms() - start > 30000) {
          st.queue.clear();
          st.playing = false;
          break;
        }
      }
      pump_host_events();
      platform::sleep_ms(2);
    }
  }
  if (temporary) {
    std::lock_guard<std::mutex> lock(audio_mutex);
    sound_channels.erase(channel);
  }
  return 0;
}

void snd_run_callbacks(GuestContext& ctx) {
  if (g_delivering || !g_callbacks_pending.load(std::memory_order_acquire)) return;
  std::deque<QueuedSoundCallback> taken;
  {
    std::lock_guard<std::mutex> lock(audio_mutex);
    taken.swap(g_callback_queue);
    g_callbacks_pending.store(false, std::memory_order_relaxed);
  }
  if (taken.empty()) return;
  g_delivering = true;
  if (!g_callback_block) g_callback_block = system_alloc(8, 4);
  for (const QueuedSoundCallback& q : taken) {
    uint32_t routine = 0;
    {
      std::lock_guard<std::mutex> lock(audio_mutex);
      auto it = sound_channels.find(q.channel);
      if (it != sound_channels.end()) routine = it->second.callBack;
    }
    if (!routine) continue;
    guest_write16(g_callback_block, q.command.cmd);
    guest_write16(g_callback_block + 2, uint16_t(q.command.param1));
    guest_write32(g_callback_block + 4, uint32_t(q.command.param2));
    uint32_t args[2] = {q.channel, g_callback_block};
    call_guest(ctx, routine, args, 2);
  }
  g_delivering = false;
}

void snd_reset() {
  std::lock_guard<std::mutex> lock(audio_mutex);
  sound_channels.clear();
  g_callback_queue.clear();
  g_callbacks_pending.store(false);
  master_volume = MasterVolume{};
}

// ---- Handlers ----
namespace {

SndCommand read_command(uint32_t addr) {
  return SndCommand{guest_read16(addr), int16_t(guest_read16(addr + 2)), int32_t(guest_read32(addr + 4))};
}

void h_SndNewChannel(GuestContext& ctx) {
  uint32_t chan_ptr = ctx.r[3], routine = ctx.r[6];
  uint32_t chan = guest_read32(chan_ptr);
  if (chan == 0) {
    chan = heap_alloc(kSndChannelSize, true);
    if (chan == 0) return set_result(ctx, kMemFullErr);
    guest_write32(chan_ptr, chan);
  }
  guest_write32(chan + 8, routine);
  guest_write16(chan + 30, uint16_t(kSndQueueLength));
  {
    std::lock_guard<std::mutex> lock(audio_mutex);
    sound_channels.insert_or_assign(chan, snd_channel_state_init(chan, routine));
  }
  log_print(LOG_SND, "SndNewChannel -> %08X (callback %08X)\n", chan, routine);
  set_result(ctx, 0);
}

void h_SndDisposeChannel(GuestContext& ctx) {
  {
    std::lock_guard<std::mutex> lock(audio_mutex);
    sound_channels.erase(ctx.r[3]);
  }
  set_result(ctx, 0);
}

void h_SndDoCommand(GuestContext& ctx) { set_result(ctx, snd_do_command(ctx.r[3], read_command(ctx.r[4]))); }
void h_SndDoImmediate(GuestContext& ctx) {
  set_result(ctx, snd_do_immediate_call(ctx.r[3], read_command(ctx.r[4])));
}
void h_SndPlay(GuestContext& ctx) { set_result(ctx, snd_play(ctx.r[3], ctx.r[4], ctx.r[5])); }

void h_GetDefaultOutputVolume(GuestContext& ctx) {
  MasterVolume v;
  {
    std::lock_guard<std::mutex> lock(audio_mutex);
    v = master_volume;
  }
  guest_write32(ctx.r[3], (uint32_t(v.right) << 16) | uint32_t(v.left));
  set_result(ctx, 0);
}

void h_SetDefaultOutputVolume(GuestContext& ctx) {
  uint32_t level = ctx.r[3];
  {
    std::lock_guard<std::mutex> lock(audio_mutex);
    master_volume.left = int32_t(level & 0xFFFF);
    master_volume.right = int32_t(level >> 16);
  }
  set_result(ctx, 0);
}

VH_REGISTER_HANDLER("SndNewChannel", h_SndNewChannel);
VH_REGISTER_HANDLER("SndDisposeChannel", h_SndDisposeChannel);
VH_REGISTER_HANDLER("SndDoCommand", h_SndDoCommand);
VH_REGISTER_HANDLER("SndDoImmediate", h_SndDoImmediate);
VH_REGISTER_HANDLER("SndPlay", h_SndPlay);
VH_REGISTER_HANDLER("GetDefaultOutputVolume", h_GetDefaultOutputVolume);
VH_REGISTER_HANDLER("SetDefaultOutputVolume", h_SetDefaultOutputVolume);

}  // namespace
