// Sound Manager handlers: channels, the command queue, immediate commands, callBack
// delivery on the main thread, SndPlay and its checks of 'snd ' resources.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "presentation/audio_device.h"
#include "presentation/cd_driver.h"
#include "presentation/mixer.h"
#include "presentation/sound_manager.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "runtime/translated.h"
#include "support/guest.h"

namespace VH_TEST_UNIT {

namespace {

// Sample rates are 16.16 fixed point, so the whole number of hertz sits in the upper half.
constexpr uint32_t kRate44100 = 44100u << 16;
// Guest address that stands for the callBack. It ties the entry in kTable to the transition vector
// written in SetUp.
constexpr uint32_t kCallbackRoutine = 0x01000000;

// One call of the callBack as it was seen from inside, including whether audio_mutex could be
// taken and how deeply the calls were nested.
struct Delivery {
  uint32_t channel;
  uint16_t cmd;
  int16_t param1;
  int32_t param2;
  bool lock_was_free;
  int depth;
};
std::vector<Delivery> g_deliveries;
uint32_t g_reentrant_command = 0;  // a SndCommand the callBack sends on its own channel
// A depth of 1 means the call came from an outer snd_run_callbacks; 2 would mean a callBack ran
// inside another.
int g_depth = 0;

void h_call(const char* name, GuestContext& ctx) { handler_registry().at(name)(ctx); }

// The game's callBack routine: records what it was given, and may send a command. (It
// leaves the ring of recent entries alone: a test elsewhere reads that ring.)
void callback_routine(GuestContext& ctx) {
  ++g_depth;
  // The callBack has to run with the mutex free. It is released at once, as only the finding
  // matters.
  bool free = audio_mutex.try_lock();
  if (free) audio_mutex.unlock();
  // r4 points to the eight-byte command: cmd at 0, param1 at 2 and param2 at 4.
  uint32_t block = ctx.r[4];
  g_deliveries.push_back({ctx.r[3], guest_read16(block), int16_t(guest_read16(block + 2)),
                          int32_t(guest_read32(block + 4)), free, g_depth});
  // The variable is not cleared here, so each delivery sends the command again until the test sets
  // it to 0.
  if (g_reentrant_command) {
    uint32_t chan = ctx.r[3];
    ctx.r[3] = chan;
    ctx.r[4] = g_reentrant_command;
    h_call("SndDoCommand", ctx);
    EXPECT_EQ(ctx.r[3], 0u);
    snd_run_callbacks(ctx);  // already delivering: waits for the outer run to finish
  }
  --g_depth;
}
const RoutineEntry kTable[] = {{kCallbackRoutine, callback_routine, "sound_callback"}};

// Guest memory comes from one block allocated once. Each test starts again at its beginning, so
// addresses from an earlier test are reused and must not be kept.
struct SoundManagerTest : ::testing::Test {
  static uint32_t area;
  uint32_t top = 0;
  uint32_t vector = 0;  // transition vector of callback_routine
  GuestContext ctx{};

  void SetUp() override {
    ensure_guest_memory();
    if (!area) area = system_alloc(0x40000, 16);
    top = area;
    // The table has to be in place before build_code_map, which takes no argument and works from
    // what was set.
    set_routine_table(kTable, 1);
    build_code_map();
    snd_reset();
    cd_driver_reset("/nonexistent-cdaudio");
    g_deliveries.clear();
    g_reentrant_command = 0;
    vector = take(8);
    // A transition vector is a code address followed by a TOC value; the routine here needs no
    // TOC, so that stays 0.
    guest_write32(vector, kCallbackRoutine);
    guest_write32(vector + 4, 0);
    ctx.r[1] = kInitialStackPointer;
  }
  // Channels refer to guest memory that the next test writes over, so none may outlive the test.
  void TearDown() override { snd_reset(); }

  // Hands out zeroed memory from the shared block, with sizes rounded up to 16: a request for 10
  // moves top by 16. There is no bounds check, so one test must stay within 0x40000 bytes.
  uint32_t take(uint32_t size) {
    uint32_t a = top;
    top += (size + 15) & ~15u;
    for (uint32_t i = 0; i < size; ++i) guest_write8(a + i, 0);
    return a;
  }
  // Builds an extended sound header with 16-bit mono samples. The sample pointer at 0 stays null,
  // which means the samples follow the header at 64. The encode byte at 20 is 0xFF, frames are at
  // 22 and the sample size at 48.
  uint32_t sound(uint32_t frames, int16_t value) {
    uint32_t h = take(64 + 2 * frames);
    guest_write32(h + 4, 1);
    guest_write32(h + 8, kRate44100);
    guest_write8(h + 20, 0xFF);
    guest_write32(h + 22, frames);
    guest_write16(h + 48, 16);
    for (uint32_t i = 0; i < frames; ++i) guest_write16(h + 64 + 2 * i, uint16_t(value));
    return h;
  }
  uint32_t command(uint16_t cmd, int16_t p1, int32_t p2) {
    uint32_t c = take(8);
    guest_write16(c, cmd);
    guest_write16(c + 2, uint16_t(p1));
    guest_write32(c + 4, uint32_t(p2));
    return c;
  }
  // SndNewChannel takes the address of a channel pointer. That pointer is filled in here, so the
  // caller's own record is used; a routine of 0 means no callBack.
  uint32_t new_channel(uint32_t routine) {
    uint32_t chan = take(kSndChannelSize);
    uint32_t ptr = take(4);
    guest_write32(ptr, chan);
    ctx.r[3] = ptr, ctx.r[4] = 0, ctx.r[5] = 0, ctx.r[6] = routine;
    h_call("SndNewChannel", ctx);
    EXPECT_EQ(ctx.r[3], 0u);
    return chan;
  }
  // Each call takes fresh memory for its command, so the command blocks of earlier sends are never
  // overwritten.
  int16_t send(const char* handler, uint32_t chan, uint16_t cmd, int16_t p1 = 0, int32_t p2 = 0) {
    ctx.r[3] = chan;
    ctx.r[4] = command(cmd, p1, p2);
    ctx.r[5] = 0;
    h_call(handler, ctx);
    return int16_t(ctx.r[3]);
  }
  // Returns a copy made under the lock, so checks see one consistent moment. A channel without
  // state makes at() throw; has_state is for asking first.
  SoundChannelState state(uint32_t chan) {
    std::lock_guard<std::mutex> lock(audio_mutex);
    return sound_channels.at(chan);
  }
  bool has_state(uint32_t chan) {
    std::lock_guard<std::mutex> lock(audio_mutex);
    return sound_channels.count(chan) != 0;
  }
  // Runs the mixer on the test's own thread, so time advances by exactly n frames. The output is
  // interleaved stereo: the left sample of frame i is at 2 * i.
  std::vector<int16_t> mix(int n) {
    std::vector<int16_t> out(size_t(2 * n));
    std::lock_guard<std::mutex> lock(audio_mutex);
    snd_mix(out.data(), n);
    return out;
  }
};
uint32_t SoundManagerTest::area = 0;

TEST_F(SoundManagerTest, NewChannelWritesTheRecordAndStartsFresh) {
  uint32_t chan = new_channel(vector);
  EXPECT_EQ(guest_read32(chan + 8), vector);
  EXPECT_EQ(guest_read16(chan + 30), 128);
  // A playing sound and a waiting command are left behind on purpose, so that the reopening below
  // has something to clear.
  send("SndDoCommand", chan, kBufferCmd, 0, int32_t(sound(100, 1)));
  send("SndDoCommand", chan, kCallBackCmd);
  // The same address opened again starts from a fresh state.
  uint32_t ptr = take(4);
  guest_write32(ptr, chan);
  ctx.r[3] = ptr, ctx.r[6] = 0;
  h_call("SndNewChannel", ctx);
  EXPECT_FALSE(state(chan).playing);
  EXPECT_TRUE(state(chan).queue.empty());
  EXPECT_EQ(state(chan).callBack, 0u);

  // A null SndChannelPtr gets a cleared record from the application heap.
  mm_seed_free_ranges();
  guest_write32(ptr, 0);
  ctx.r[3] = ptr, ctx.r[6] = vector;
  h_call("SndNewChannel", ctx);
  uint32_t made = guest_read32(ptr);
  // The address must lie inside the application heap, which shows the record was allocated there.
  EXPECT_GE(made, kApplicationHeapStart);
  EXPECT_LT(made, kApplicationHeapStart + kApplicationHeapSize);
  EXPECT_EQ(guest_read32(made + 8), vector);
  EXPECT_TRUE(has_state(made));

  ctx.r[3] = made;
  h_call("SndDisposeChannel", ctx);
  EXPECT_FALSE(has_state(made));
  // After disposal both ways of sending refuse the channel.
  EXPECT_EQ(send("SndDoCommand", made, kQuietCmd), kBadChannel);
  EXPECT_EQ(send("SndDoImmediate", made, kQuietCmd), kBadChannel);
}

// Delivery takes two steps: the mixer reaches the callBackCmd in the queue and notes it, and
// snd_run_callbacks later calls the routine. The checks between the steps make sure neither does
// the other's part.
TEST_F(SoundManagerTest, CallBackWaitsForTheSoundThenReachesTheGameOnTheMainThread) {
  uint32_t chan = new_channel(vector);
  ASSERT_EQ(send("SndDoCommand", chan, kBufferCmd, 0, int32_t(sound(10, 100))), 0);
  EXPECT_TRUE(state(chan).playing);  // started before the handler returned
  ASSERT_EQ(send("SndDoCommand", chan, kCallBackCmd, -7, int32_t(0xCAFEF00D)), 0);

  mix(10);  // the sound's ten frames
  snd_run_callbacks(ctx);
  EXPECT_TRUE(g_deliveries.empty());
  mix(1);  // the frame after the last one runs the queue
  EXPECT_TRUE(g_deliveries.empty()) << "delivered from the mixer";
  snd_run_callbacks(ctx);
  ASSERT_EQ(g_deliveries.size(), 1u);
  EXPECT_EQ(g_deliveries[0].channel, chan);
  EXPECT_EQ(g_deliveries[0].cmd, kCallBackCmd);
  EXPECT_EQ(g_deliveries[0].param1, -7);
  EXPECT_EQ(g_deliveries[0].param2, int32_t(0xCAFEF00D));
  EXPECT_TRUE(g_deliveries[0].lock_was_free);
  // The guest stack pointer must come back unchanged, or every delivery would shift the stack.
  EXPECT_EQ(ctx.r[1], kInitialStackPointer);

  // A callBack may queue more work on its own channel; an immediate callBackCmd is
  // queued at once; one for a channel disposed before delivery is dropped.
  g_reentrant_command = command(kCallBackCmd, 2, 0);
  // The first run delivers param1 1, whose callBack queues 2. The nested run inside it delivers
  // nothing, and 2 waits for the next call of snd_run_callbacks.
  send("SndDoImmediate", chan, kCallBackCmd, 1, 0);
  snd_run_callbacks(ctx);
  g_reentrant_command = 0;
  snd_run_callbacks(ctx);
  ASSERT_EQ(g_deliveries.size(), 3u);
  EXPECT_EQ(g_deliveries[1].param1, 1);
  EXPECT_EQ(g_deliveries[2].param1, 2);
  // Depth 1 proves that the second command was not delivered from inside the first callBack.
  EXPECT_EQ(g_deliveries[2].depth, 1);
  send("SndDoImmediate", chan, kCallBackCmd, 3, 0);
  ctx.r[3] = chan;
  h_call("SndDisposeChannel", ctx);
  snd_run_callbacks(ctx);
  EXPECT_EQ(g_deliveries.size(), 3u);
}

// The first sound starts at once and so takes no place in the queue. As nothing is mixed it never
// ends, and the 128 commands behind it stay queued until the 129th is refused.
TEST_F(SoundManagerTest, QueueHoldsAHundredAndTwentyEightCommands) {
  uint32_t chan = new_channel(0);
  ASSERT_EQ(send("SndDoCommand", chan, kBufferCmd, 0, int32_t(sound(1000, 1))), 0);
  for (int i = 0; i < 128; ++i) ASSERT_EQ(send("SndDoCommand", chan, kAmpCmd, 200), 0) << i;
  EXPECT_EQ(send("SndDoCommand", chan, kAmpCmd, 200), kQueueFull);
  EXPECT_EQ(state(chan).queue.size(), 128u);
}

TEST_F(SoundManagerTest, QuietFlushPauseAndResume) {
  uint32_t chan = new_channel(0);
  uint32_t first = sound(100, 1), second = sound(100, 2);
  send("SndDoCommand", chan, kBufferCmd, 0, int32_t(first));
  send("SndDoCommand", chan, kBufferCmd, 0, int32_t(second));
  // quietCmd stops the sound and lets the next queued command run within the call.
  send("SndDoImmediate", chan, kQuietCmd);
  EXPECT_TRUE(state(chan).playing);
  // The samples start 64 bytes into the header, so this tells which of the two sounds is playing.
  EXPECT_EQ(state(chan).samples, second + 64);
  EXPECT_TRUE(state(chan).queue.empty());

  // flushCmd empties the queue; the sound goes on.
  send("SndDoCommand", chan, kBufferCmd, 0, int32_t(first));
  send("SndDoImmediate", chan, kFlushCmd);
  EXPECT_TRUE(state(chan).queue.empty());
  EXPECT_TRUE(state(chan).playing);

  // pauseCmd lets the sound finish but holds the queue until resumeCmd.
  send("SndDoImmediate", chan, kPauseCmd);
  send("SndDoCommand", chan, kBufferCmd, 0, int32_t(first));
  // The second sound plays from its start, so frames 0 to 99 hold the value 2. Frames 100 and 101
  // are silent because the paused queue does not start the next sound.
  std::vector<int16_t> out = mix(102);
  EXPECT_EQ(out[2 * 99], 2);
  EXPECT_EQ(out[2 * 100], 0);
  EXPECT_EQ(out[2 * 101], 0);
  EXPECT_FALSE(state(chan).playing);
  EXPECT_EQ(state(chan).queue.size(), 1u);
  // The waiting sound starts within this call, with no mixing in between.
  send("SndDoImmediate", chan, kResumeCmd);
  EXPECT_TRUE(state(chan).playing);
  EXPECT_EQ(state(chan).samples, first + 64);
}

TEST_F(SoundManagerTest, ImmediateSettingsAndQueries) {
  uint32_t chan = new_channel(0);
  uint32_t out = take(4);
  auto query = [&](uint16_t cmd) {
    // The filler makes sure that the value read back was written by the query.
    guest_write32(out, 0xDEADBEEF);
    send("SndDoImmediate", chan, cmd, 0, int32_t(out));
    return guest_read32(out);
  };
  // Sent while nothing plays, this rate does not show in the query that follows. Rates are 16.16
  // fixed point, where 0x10000 is 1.0.
  send("SndDoImmediate", chan, kRateCmd, 0, 0x20000);
  EXPECT_EQ(query(kGetRateCmd), 0x10000u) << "an idle channel reports unity";
  send("SndDoImmediate", chan, kBufferCmd, 0, int32_t(sound(100, 1)));
  EXPECT_TRUE(state(chan).playing);
  // With a sound playing the rate is kept: 0x18000 is 1.5, and the multiplier 0x8000 below is 0.5.
  send("SndDoImmediate", chan, kRateCmd, 0, 0x18000);
  EXPECT_EQ(query(kGetRateCmd), 0x18000u);
  send("SndDoImmediate", chan, kRateMultiplierCmd, 0, 0x8000);
  EXPECT_EQ(query(kGetRateMultiplierCmd), 0x8000u);
  send("SndDoImmediate", chan, kVolumeCmd, 0, 0x00300040);
  EXPECT_EQ(query(kGetVolumeCmd), 0x00300040u);
  send("SndDoImmediate", chan, kAmpCmd, 100, 0);
  // getAmpCmd is checked as a 16-bit result, so it does not go through query, which reads 32 bits.
  guest_write32(out, 0);
  send("SndDoImmediate", chan, kGetAmpCmd, 0, int32_t(out));
  EXPECT_EQ(guest_read16(out), 100);

  // An immediate waitCmd waits for the sound, then holds the queue.
  send("SndDoImmediate", chan, kWaitCmd, 20, 0);
  EXPECT_EQ(state(chan).queue.size(), 1u);
  send("SndDoImmediate", chan, kQuietCmd);
  // The wait is counted in half milliseconds and stored in frames: 20 is 10 ms, and 0.01 * 44100 =
  // 441. It begins only now because quietCmd ended the sound it was queued behind.
  EXPECT_DOUBLE_EQ(state(chan).wait, 441.0);
}

TEST_F(SoundManagerTest, DefaultOutputVolumeRoundTrips) {
  uint32_t level = take(4);
  ctx.r[3] = level;
  h_call("GetDefaultOutputVolume", ctx);
  // Each half holds one side, with 0x0100 as the level at the start. The low half is the left
  // side, so 0x00400080 gives left 0x80 and right 0x40.
  EXPECT_EQ(guest_read32(level), 0x01000100u);
  ctx.r[3] = 0x00400080;
  h_call("SetDefaultOutputVolume", ctx);
  EXPECT_EQ(master_volume.left, 0x80);
  EXPECT_EQ(master_volume.right, 0x40);
  ctx.r[3] = level;
  h_call("GetDefaultOutputVolume", ctx);
  EXPECT_EQ(guest_read32(level), 0x00400080u);
}

TEST_F(SoundManagerTest, HeadersThatCannotBePlayedLeaveTheChannelIdle) {
  uint32_t chan = new_channel(0);
  uint32_t compressed = sound(10, 1);
  // sound() writes 0xFF here, the extended header; 0xFE marks compressed samples, which are not
  // played.
  guest_write8(compressed + 20, 0xFE);
  uint32_t wild = sound(10, 1);
  guest_write32(wild, 0xF0000000);  // samples in no guest region
  uint32_t huge = sound(10, 1);
  guest_write32(huge + 22, 0x7FFFFFFF);  // more frames than the region holds
  for (uint32_t header : {compressed, wild, huge}) {
    send("SndDoCommand", chan, kBufferCmd, 0, int32_t(header));
    EXPECT_FALSE(state(chan).playing) << std::hex << header;
  }
  // The queue goes on past them.
  send("SndDoCommand", chan, kBufferCmd, 0, int32_t(sound(10, 5)));
  EXPECT_TRUE(state(chan).playing);
}

// ---- SndPlay ----

// A 'snd ' resource of format 1 or 2 holding one bufferCmd (with the data-offset flag)
// and a sound of `frames` 8-bit frames. Returns the handle.
uint32_t snd_resource(int format, uint32_t frames, std::vector<uint8_t>* image_out = nullptr) {
  std::vector<uint8_t> r;
  // Guest data is big-endian, so the high byte goes first whatever the host's order.
  auto u16 = [&](uint32_t v) { r.push_back(uint8_t(v >> 8)), r.push_back(uint8_t(v)); };
  auto u32 = [&](uint32_t v) { u16(v >> 16), u16(v & 0xFFFF); };
  if (format == 1) {
    u16(1), u16(1), u16(5), u32(0x80);  // one data format: sampled sound
  } else {
    u16(2), u16(0);
  }
  u16(1);
  // The offset counts from the start of the resource and must skip the command itself, which is 8
  // bytes. Format 1 has 12 bytes before it, giving 20; format 2 has 6, giving 14.
  uint32_t header = uint32_t(r.size()) + 8;
  u16(0x8000 | kBufferCmd), u16(0), u32(header);
  // The standard header of 22 bytes: sample pointer, length, rate, loop start, loop end, encode
  // and base note. A null sample pointer means the samples follow directly.
  u32(0), u32(frames), u32(kRate44100), u32(0), u32(0), r.push_back(0), r.push_back(60);
  for (uint32_t i = 0; i < frames; ++i) r.push_back(0xC0);
  if (image_out) *image_out = r;
  uint32_t h = new_handle(uint32_t(r.size()), false);
  uint32_t p = guest_read32(h);
  for (size_t i = 0; i < r.size(); ++i) guest_write8(p + uint32_t(i), r[i]);
  return h;
}

TEST_F(SoundManagerTest, SndPlayQueuesTheResourceCommandsWithOffsetsResolved) {
  mm_seed_free_ranges();
  for (int format : {1, 2}) {
    uint32_t chan = new_channel(0);
    uint32_t h = snd_resource(format, 50);
    // The 1 in r5 asks for asynchronous play, so the call returns while the sound is still
    // playing.
    ctx.r[3] = chan, ctx.r[4] = h, ctx.r[5] = 1;
    h_call("SndPlay", ctx);
    EXPECT_EQ(ctx.r[3], 0u);
    SoundChannelState st = state(chan);
    EXPECT_TRUE(st.playing);
    EXPECT_EQ(st.frames, 50u);
    uint32_t header = guest_read32(h) + (format == 1 ? 20 : 14);
    // The flag in the command makes param2 an offset, which must have become an address within the
    // handle's data.
    EXPECT_EQ(st.samples, header + 22) << format;
  }
  // A channel not opened with SndNewChannel gets a state of its own and keeps it.
  uint32_t stray = take(kSndChannelSize);
  ctx.r[3] = stray, ctx.r[4] = snd_resource(2, 5), ctx.r[5] = 1;
  h_call("SndPlay", ctx);
  EXPECT_TRUE(has_state(stray));
  EXPECT_EQ(state(stray).callBack, 0u);
}

TEST_F(SoundManagerTest, SndPlayRefusesResourcesThatDoNotHoldTogether) {
  mm_seed_free_ranges();
  std::vector<uint8_t> image;
  uint32_t good = snd_resource(2, 40, &image);
  // Each write changes one field of a fresh copy of the sound image, so a case fails only for the
  // reason it names.
  struct Write {
    uint32_t offset;
    uint32_t value;
    int bytes;  // 2 or 4
  };
  struct Case {
    const char* what;
    std::vector<Write> writes;
    uint32_t new_size;  // 0: keep
  };
  // Format 2 layout: commands from 6 (the bufferCmd's cmd at 6, its param2 at 10), the
  // header at 14 (samplePtr at 14, length at 18), samples from 36.
  const uint32_t top_of_guest_memory = kGuestStackStart + kGuestStackSize;
  // The image has 14 + 22 + 40 = 76 bytes. A length of 41 is one byte too many, and a cut to 30
  // ends inside the header, which needs 36. The count 0xFFFFFFF0 added to 36 gives 20 in 32 bits
  // and would seem to fit, so the sum must not be allowed to wrap. Two hundred commands of 8 bytes
  // or a hundred data formats of 6 also run past the end.
  const Case cases[] = {
      {"command count past the end", {{4, 200, 2}}, 0},
      {"header offset past the end", {{10, 0x8000, 4}}, 0},
      {"header cut short", {}, 30},
      {"header address outside guest memory", {{6, kBufferCmd, 2}, {10, 0xF0000000, 4}}, 0},
      {"header address running past the top of guest memory", {{6, kBufferCmd, 2}, {10, top_of_guest_memory - 10, 4}}, 0},
      {"samples past the end", {{18, 41, 4}}, 0},
      {"sample count wrapping", {{18, 0xFFFFFFF0, 4}}, 0},
      {"samples running past the top of guest memory", {{14, top_of_guest_memory - 20, 4}}, 0},
      {"sample pointer into no guest region", {{14, kSystemRegionLimit, 4}}, 0},
      {"too small for a command count", {}, 4},
      {"format 1 with data formats past the end", {{0, 1, 2}, {2, 100, 2}}, 0},
  };
  for (const Case& k : cases) {
    uint32_t h = new_handle(uint32_t(image.size()), false);
    uint32_t p = guest_read32(h);
    for (size_t i = 0; i < image.size(); ++i) guest_write8(p + uint32_t(i), image[i]);
    for (const Write& w : k.writes) {
      if (w.bytes == 2) guest_write16(p + w.offset, uint16_t(w.value));
      if (w.bytes == 4) guest_write32(p + w.offset, w.value);
    }
    if (k.new_size) {
      ASSERT_TRUE(set_handle_size(h, k.new_size));
    }
    uint32_t chan = new_channel(0);
    ctx.r[3] = chan, ctx.r[4] = h, ctx.r[5] = 1;
    h_call("SndPlay", ctx);
    EXPECT_EQ(int32_t(ctx.r[3]), kBadFormat) << k.what;
    // A refused resource must leave no trace: neither a sound started nor a command queued.
    EXPECT_FALSE(state(chan).playing) << k.what;
    EXPECT_TRUE(state(chan).queue.empty()) << k.what;
  }
  // No data: -201.
  uint32_t empty = handle_for_block(0);
  for (uint32_t h : {0u, empty}) {
    ctx.r[3] = 0, ctx.r[4] = h, ctx.r[5] = 0;
    h_call("SndPlay", ctx);
    EXPECT_EQ(int32_t(ctx.r[3]), kResProblem);
  }
  // The untouched resource plays.
  uint32_t chan = new_channel(0);
  ctx.r[3] = chan, ctx.r[4] = good, ctx.r[5] = 1;
  h_call("SndPlay", ctx);
  EXPECT_EQ(ctx.r[3], 0u);
  EXPECT_TRUE(state(chan).playing);
}

TEST_F(SoundManagerTest, SndPlayPlaysSamplesFromElsewhereInGuestMemory) {
  mm_seed_free_ranges();
  // Samples of a single value, well away from silence (0x80 is silence for 8 bits).
  uint32_t samples = take(64);
  for (uint32_t i = 0; i < 64; ++i) guest_write8(samples + i, 0xE0);
  // A header in the application area, given by its address, whose samples follow it.
  uint32_t loose_header = take(22 + 64);
  guest_write32(loose_header + 4, 64);
  guest_write32(loose_header + 8, kRate44100);
  for (uint32_t i = 0; i < 64; ++i) guest_write8(loose_header + 22 + i, 0xE0);

  struct Case {
    const char* what;
    uint32_t sample_ptr;  // written at the header's samplePtr (14)
    uint32_t length;      // at 18
    uint32_t cmd;         // the command word at 6
    uint32_t param2;      // at 10
    uint32_t expected_samples;
  };
  // With the 0x8000 flag param2 is an offset, here 14 to the resource's own header, whose sample
  // pointer leads outside. Without the flag param2 is already the address of a header.
  const Case cases[] = {
      {"samplePtr outside the resource", samples, 64, 0x8000 | kBufferCmd, 14, samples},
      {"header given by its address", 0, 0, kBufferCmd, loose_header, loose_header + 22},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    uint32_t h = snd_resource(2, 0);  // no samples of its own
    uint32_t p = guest_read32(h);
    // With no frames the resource is just 14 + 22 bytes, so the samples that sound can only come
    // from elsewhere.
    ASSERT_EQ(handle_size(h), 36u);
    guest_write16(p + 6, uint16_t(k.cmd));
    guest_write32(p + 10, k.param2);
    guest_write32(p + 14, k.sample_ptr);
    guest_write32(p + 18, k.length);
    uint32_t chan = new_channel(0);
    ctx.r[3] = chan, ctx.r[4] = h, ctx.r[5] = 1;
    h_call("SndPlay", ctx);
    ASSERT_EQ(ctx.r[3], 0u);
    SoundChannelState st = state(chan);
    EXPECT_TRUE(st.playing);
    EXPECT_EQ(st.samples, k.expected_samples);
    EXPECT_EQ(st.frames, 64u);
    std::vector<int16_t> out = mix(64);
    int loud = 0;
    // 0xE0 lies 0x60 above silence, about 24576 when widened to 16 bits, so the limit of 1000
    // leaves ample room.
    for (int16_t v : out) loud += v > 1000;
    EXPECT_EQ(loud, 2 * 64) << "every frame of both sides sounds";
    // The channel is closed so that the next case's mix holds only its own sound.
    ctx.r[3] = chan;
    h_call("SndDisposeChannel", ctx);
  }
}

TEST_F(SoundManagerTest, SndPlayWithoutChannelReusesOneRecordAndLeavesNoState) {
  mm_seed_free_ranges();
  uint32_t h = snd_resource(2, 100);
  // Without a working device the wait ends at once.
  ctx.r[3] = 0, ctx.r[4] = h, ctx.r[5] = 0;
  h_call("SndPlay", ctx);
  EXPECT_EQ(ctx.r[3], 0u);
  // Taken after the first call, which may allocate the shared record; the thousand calls that
  // follow must not move it.
  uint32_t top_after_first = system_region_top;
  for (int i = 0; i < 1000; ++i) {
    ctx.r[3] = 0, ctx.r[4] = h, ctx.r[5] = 1;
    h_call("SndPlay", ctx);
  }
  EXPECT_EQ(system_region_top, top_after_first);
  // The map is read directly here, so the test takes the lock itself.
  std::lock_guard<std::mutex> lock(audio_mutex);
  EXPECT_TRUE(sound_channels.empty());
}

// Atomic because the audio thread adds to it while the test thread reads it.
std::atomic<int> g_frames_mixed{0};
// Does the normal mixing first and counts afterwards, so a frame is counted only once it has been
// mixed.
void counting_mixer(int16_t* out, int n) {
  snd_mix(out, n);
  g_frames_mixed += n;
}

TEST_F(SoundManagerTest, SynchronousSndPlayReturnsAfterTheSoundHasBeenMixed) {
  mm_seed_free_ranges();
  // SDL chooses its audio driver when the subsystem starts, so the variable must be set before the
  // next line. The dummy driver needs no sound hardware.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  open_audio_device();
  ASSERT_TRUE(audio_device_playing());
  set_mixer_callback(counting_mixer);
  uint32_t frames = 4410;  // 0.1 s
  uint32_t chan = new_channel(0);
  // The 0 in r5 makes the call synchronous: it must return only when the sound has ended.
  ctx.r[3] = chan, ctx.r[4] = snd_resource(2, frames), ctx.r[5] = 0;
  // The device is already running and may have mixed silence, so only frames counted from here on
  // matter.
  int before = g_frames_mixed.load();
  h_call("SndPlay", ctx);
  int mixed = g_frames_mixed.load() - before;
  // At least 4410 frames must have passed; more is normal, since the device asks for whole
  // buffers.
  EXPECT_GE(mixed, int(frames));
  EXPECT_FALSE(state(chan).playing);
  // The callback and the device are both taken away, so that later tests run without a device
  // again.
  set_mixer_callback(nullptr);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  EXPECT_FALSE(audio_device_playing());
}

}  // namespace

}  // namespace VH_TEST_UNIT
