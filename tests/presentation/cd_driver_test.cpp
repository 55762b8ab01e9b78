// The CD-ROM audio driver over a soundtrack folder made by sox, and the Device Manager
// calls that reach it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "presentation/audio_device.h"
#include "presentation/cd_driver.h"
#include "presentation/device_manager.h"
#include "presentation/mixer.h"
#include "presentation/sound_input.h"
#include "presentation/sound_manager.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "support/storage_fixtures.h"
#include "support/guest.h"
#include "support/log_capture.h"
#include "support/soundtrack_writer.h"

namespace VH_TEST_UNIT {

namespace {

// csCodes of the CD driver.
enum : int16_t { kReadTOC = 100, kTrackSearch = 103, kPlay = 104, kPause = 105, kStop = 106, kStatus = 107 };

// Handlers read their arguments from ctx.r[3] upwards and leave the result in ctx.r[3], so a
// caller sets the registers first and reads the result before the next call replaces it.
void h_call(const char* name, GuestContext& ctx) { handler_registry().at(name)(ctx); }



// Playback time moves only when a test calls mix(), not with the clock, so the head's position is
// exact: 44,100 samples a second over 75 CD frames a second makes 588 sample frames per CD frame.
struct CdDriverTest : ::testing::Test {
  static uint32_t area;
  TempDir temp;
  std::string folder;
  uint32_t pb = 0, buffer = 0;
  GuestContext ctx{};

  void SetUp() override {
    ensure_guest_memory();
    // One guest block serves all the tests, zero meaning not allocated yet. Its bytes carry over
    // from test to test, so a test that checks for untouched bytes fills them first. The buffer
    // starts 0x100 bytes in, clear of the 64 bytes that control() zeroes.
    if (!area) area = system_alloc(0x1000, 16);
    pb = area;
    buffer = area + 0x100;
    folder = temp.str() + "/cdaudio";
    std::filesystem::create_directory(folder);
    cd_driver_reset(folder);
    snd_reset();
    sound_input_reset();
    ctx.r[1] = kInitialStackPointer;
  }
  // This runs before the fixture's members are destroyed, so the driver is moved off the folder
  // while its TempDir still exists.
  void TearDown() override { cd_driver_reset(""); }

  void write_toc(const std::string& text) { write_soundtrack_toc(folder, text); }
  // The table's path as the driver names it (with the host's separator).
  std::string toc_path() const { return (std::filesystem::path(folder) / "toc.tsv").string(); }
  // Track `n` of `frames` CD frames: a sox signal, 16-bit stereo at 44,100 Hz.
  void make_track(int n, int frames, const std::string& signal) {
    ASSERT_EQ(make_soundtrack_track(folder, n, uint32_t(frames), signal), "");
  }
  // The track's samples as sox wrote them (interleaved left, right).
  std::vector<int16_t> track_samples(int n) {
    std::vector<int16_t> s = soundtrack_track_samples(folder, n);
    EXPECT_FALSE(s.empty()) << "sox wrote a header other than 44 bytes";
    return s;
  }
  // The usual soundtrack: a data track, then tracks 2 to 5 of ten frames each.
  void make_soundtrack() {
    // Track 1 starts at frame 150, so its 100 frames put track 2 at 250, track 3 at 260, track 4
    // at 270, track 5 at 280 and the lead-out at 290. The tests below use these addresses
    // directly.
    write_toc(soundtrack_toc({{false, 100}, {true, 10}, {true, 10}, {true, 10}, {true, 10}}));
    make_track(2, 10, "sine 440");
    make_track(3, 10, "square 1000");
    make_track(4, 10, "sawtooth 300");
    make_track(5, 10, "sine 900");
  }

  // Builds a fresh parameter block: driver reference at +24, csCode at +26, then the arguments
  // from +28. For play, search and stop, w28 is the address type (0 a frame number, 1 BCD minutes,
  // seconds and frames, 2 a BCD track number) and w30 the address.
  int16_t control(int16_t cs_code, uint16_t w28 = 0, uint32_t w30 = 0, uint16_t w34 = 0, int16_t ref = -10) {
    for (uint32_t i = 0; i < 64; i += 4) guest_write32(pb + i, 0);
    // ioResult starts at 1, a value no call here should return, so a handler that sets only the
    // register fails the comparison below.
    guest_write16(pb + 16, 1);
    guest_write16(pb + 24, uint16_t(ref));
    guest_write16(pb + 26, uint16_t(cs_code));
    guest_write16(pb + 28, w28);
    guest_write32(pb + 30, w30);
    guest_write16(pb + 34, w34);
    ctx.r[3] = pb;
    h_call("PBControlSync", ctx);
    EXPECT_EQ(int16_t(guest_read16(pb + 16)), int16_t(ctx.r[3])) << "ioResult";
    return int16_t(ctx.r[3]);
  }
  // The answer overwrites the block from +28: the state there is 0 while playing, 1 when paused
  // and 3 when stopped. A test that wants the position at +30 must read it before another
  // control().
  uint8_t status() {
    EXPECT_EQ(control(kStatus), 0);
    return guest_read8(pb + 28);
  }
  std::vector<int16_t> mix(int n) {
    std::vector<int16_t> out(size_t(2 * n));
    // snd_mix is called with audio_mutex held, and each call moves playback on by n sample frames.
    std::lock_guard<std::mutex> lock(audio_mutex);
    snd_mix(out.data(), n);
    return out;
  }
  // Both numbers count samples, two per stereo frame, and the range must lie inside v because the
  // iterators are not checked.
  static std::vector<int16_t> slice(const std::vector<int16_t>& v, size_t from, size_t count) {
    return std::vector<int16_t>(v.begin() + long(from), v.begin() + long(from + count));
  }
};
uint32_t CdDriverTest::area = 0;

TEST_F(CdDriverTest, ReadTableOfContents) {
  std::string toc = "1\tdata\t150\t1000\n";
  for (int t = 2; t <= 15; ++t) toc += std::to_string(t) + "\taudio\t" + std::to_string(1150 + 100 * t) + "\t100\n";
  // The lead-out is frame 54,000 + 2,550 + 56 = 56,606, which is 12:34:56, so each BCD digit of
  // the answer is different.
  write_toc(toc + "leadout\t-\t" + std::to_string(4500 * 12 + 75 * 34 + 56) + "\t0\n");

  EXPECT_EQ(control(kReadTOC, 1), 0);
  EXPECT_EQ(guest_read8(pb + 28), 0x01);
  EXPECT_EQ(guest_read8(pb + 29), 0x15);

  EXPECT_EQ(control(kReadTOC, 2), 0);
  EXPECT_EQ(guest_read32(pb + 28) >> 8, 0x123456u);

  // Type 3: four bytes per track from the starting track, while they fit.
  for (uint32_t i = 0; i < 32; ++i) guest_write8(buffer + i, 0xEE);
  // The starting track at +36 is out of control()'s reach, so the block is filled by hand. The
  // driver reference at +24 is still the one left by the previous call.
  guest_write8(pb + 36, 0x02);
  guest_write16(pb + 16, 1);
  guest_write16(pb + 26, uint16_t(kReadTOC));
  guest_write16(pb + 28, 3);
  guest_write32(pb + 30, buffer);
  // Ten bytes hold two entries of four. The last two bytes must keep their 0xEE filler, as a
  // partial entry may not be written.
  guest_write16(pb + 34, 10);
  ctx.r[3] = pb;
  h_call("PBControlSync", ctx);
  EXPECT_EQ(ctx.r[3], 0u);
  // Track 2 starts at 1350 = 00:18:00, track 3 at 1450 = 00:19:25.
  EXPECT_EQ(guest_read32(buffer), 0x00001800u);
  EXPECT_EQ(guest_read32(buffer + 4), 0x00001925u);
  EXPECT_EQ(guest_read16(buffer + 8), 0xEEEE);

  // Type 4: the three pointer entries, then five bytes per track with no limit.
  EXPECT_EQ(control(kReadTOC, 4, buffer), 0);
  // After one leading byte come five-byte entries: control, point, then three BCD bytes. A0
  // carries the first track, A1 the last and A2 the lead-out. Control is 4 for the data track and
  // 0 for audio.
  const uint8_t head[] = {0, 4, 0xA0, 0x01, 0, 0, 0, 0xA1, 0x15, 0, 0, 0, 0xA2, 0x12, 0x34, 0x56,
                          4, 0x01, 0x00, 0x02, 0x00, 0, 0x02, 0x00, 0x18, 0x00};
  for (size_t i = 0; i < sizeof head; ++i) EXPECT_EQ(guest_read8(buffer + uint32_t(i)), head[i]) << i;
  EXPECT_EQ(guest_read8(buffer + 16 + 14 * 5 + 1), 0x15);

  std::string log = capture_log([&] { EXPECT_EQ(control(kReadTOC, 7), -17); });
  EXPECT_NE(log.find("cd: ReadTOC type 7\n"), std::string::npos) << log;
}

TEST_F(CdDriverTest, MissingSoundtrackIsReportedOnceAndFoundLater) {
  std::string log = capture_log([&] {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(control(kReadTOC, 1), -17);
    EXPECT_EQ(control(kPlay, 0, 250), 0);  // accepted; nothing sounds
  });
  std::string line = "cd: no CD audio at " + toc_path() + "; music disabled\n";
  size_t at = log.find(line);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "logged more than once:\n" << log;
  EXPECT_EQ(mix(4), std::vector<int16_t>(8, 0));
  EXPECT_EQ(status(), 3);

  // There is no driver reset here: the failed load must not be remembered, so the next ReadTOC
  // looks for the table again.
  write_toc("2\taudio\t250\t10\nleadout\t-\t260\t0\n");
  EXPECT_EQ(control(kReadTOC, 1), 0);
  EXPECT_EQ(guest_read8(pb + 28), 0x02);
}

TEST_F(CdDriverTest, LinesThatAreNotNumbersAreSkippedWithTheirLineNumber) {
  write_toc("x\taudio\t1\t2\n\n3\taudio\tabc\t5\n4\taudio\t7\n5\taudio\t400\t20\nleadout\t-\tzz\t0\n");
  std::string log = capture_log([&] { EXPECT_EQ(control(kReadTOC, 1), 0); });
  EXPECT_EQ(guest_read8(pb + 28), 0x05);
  EXPECT_EQ(guest_read8(pb + 29), 0x05);
  std::string file = toc_path();
  for (int line : {1, 3, 4, 6})
    EXPECT_NE(log.find(file + " line " + std::to_string(line) + ":"), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(log.find(" line 5:"), std::string::npos);
}

TEST_F(CdDriverTest, TheTableHoldsAtMostADiscOfTracks) {
  // Track numbers outside 1..99 and lines past the 99th track would make ReadTOC write
  // past the game's buffer: they are skipped.
  std::string toc = "0\taudio\t1\t1\n100\taudio\t1\t1\n-3\taudio\t1\t1\n";
  for (int t = 1; t <= 99; ++t) toc += std::to_string(t) + "\taudio\t" + std::to_string(10 * t) + "\t10\n";
  write_toc(toc + "7\taudio\t5000\t10\nleadout\t-\t1000\t0\n");
  for (uint32_t i = 0; i < 0x400; ++i) guest_write8(buffer + i, 0xEE);
  std::string log = capture_log([&] { EXPECT_EQ(control(kReadTOC, 4, buffer), 0); });
  EXPECT_EQ(cd_toc().size(), 99u);
  EXPECT_EQ(guest_read8(buffer + 8), 0x99) << "last track";
  EXPECT_EQ(guest_read8(buffer + 16 + 98 * 5 + 1), 0x99);
  EXPECT_EQ(guest_read8(buffer + 16 + 99 * 5), 0xEE) << "written past the 99th track";
  std::string file = toc_path();
  for (int line : {1, 2, 3})
    EXPECT_NE(log.find(file + " line " + std::to_string(line) + ": track number outside 1 to 99"), std::string::npos)
        << line << "\n" << log;
  EXPECT_NE(log.find(file + " line 103: more than 99 tracks"), std::string::npos) << log;
}

TEST_F(CdDriverTest, PlaysATrackUpToTheNextOneAndStops) {
  REQUIRE_TOOLS("sox");
  make_soundtrack();
  std::vector<int16_t> track4 = track_samples(4);
  ASSERT_EQ(track4.size(), 2u * 5880);
  // The last argument 1 makes this call set only the stop address, which the next play call must
  // keep.
  EXPECT_EQ(control(kPlay, 2, 0x05, 1), 0);  // stop at the start of track 5
  EXPECT_EQ(control(kPlay, 2, 0x04, 0), 0);  // play from track 4
  EXPECT_EQ(status(), 0);
  std::vector<int16_t> out = mix(5880 + 100);
  EXPECT_EQ(slice(out, 0, track4.size()), track4);
  EXPECT_EQ(slice(out, track4.size(), 200), std::vector<int16_t>(200, 0));
  EXPECT_EQ(status(), 3);
  EXPECT_EQ(guest_read32(pb + 30) & 0xFFFFFF, 0x000355u) << "stopped at frame 280 (00:03:55)";
}

TEST_F(CdDriverTest, RunsOnIntoTheNextTrackAcrossBuffers) {
  REQUIRE_TOOLS("sox");
  make_soundtrack();
  std::vector<int16_t> both = track_samples(2);
  std::vector<int16_t> track3 = track_samples(3);
  both.insert(both.end(), track3.begin(), track3.end());
  // Search to 00:03:27 = frame 252 (two frames into track 2) and play.
  EXPECT_EQ(control(kTrackSearch, 1, 0x000327, 1), 0);
  std::vector<int16_t> out;
  // Twelve buffers are 12,288 sample frames. Track 3 begins 4,704 in, inside the fifth buffer, so
  // the join is tested in the middle of a mix. The run ends 1,704 sample frames into track 4.
  for (int b = 0; b < 12; ++b) {
    std::vector<int16_t> part = mix(1024);
    out.insert(out.end(), part.begin(), part.end());
  }
  size_t from = 2 * 588 * 2;
  size_t count = both.size() - from;  // 18 frames of 588 to the end of track 3
  EXPECT_EQ(slice(out, 0, count), slice(both, from, count));
  EXPECT_EQ(status(), 0) << "track 4 follows";
}

TEST_F(CdDriverTest, PauseStopAndStatus) {
  REQUIRE_TOOLS("sox");
  make_soundtrack();
  std::vector<int16_t> track2 = track_samples(2);
  EXPECT_EQ(control(kPlay, 0, 250), 0);
  std::vector<int16_t> a = mix(100);
  // AudioPause takes a 32-bit flag at +28; the asynchronous form completes at once.
  auto pause = [&](uint32_t on, const char* handler) {
    // Only the csCode and flag are rewritten; the driver reference remains from the last
    // control().
    guest_write16(pb + 26, uint16_t(kPause));
    guest_write32(pb + 28, on);
    ctx.r[3] = pb;
    h_call(handler, ctx);
    EXPECT_EQ(ctx.r[3], 0u);
  };
  pause(0x00010000, "PBControlAsync");
  EXPECT_EQ(status(), 1);
  EXPECT_EQ(mix(50), std::vector<int16_t>(100, 0));
  pause(0, "PBControlSync");
  std::vector<int16_t> b = mix(100);
  a.insert(a.end(), b.begin(), b.end());
  EXPECT_EQ(a, slice(track2, 0, 400)) << "resumes where it paused";

  // AudioStop at a position stops playback there.
  EXPECT_EQ(control(kStop, 0, 251), 0);
  // 200 of the 588 sample frames before frame 251 have been played, so 388 still sound and the
  // other 200 are silent.
  std::vector<int16_t> c = mix(588);
  EXPECT_EQ(slice(c, 0, 2 * (588 - 200)), slice(track2, 400, 2 * (588 - 200)));
  EXPECT_EQ(slice(c, 2 * (588 - 200), 400), std::vector<int16_t>(400, 0));
  EXPECT_EQ(status(), 3);

  // AudioStop with type 0 and address 0 stops at once.
  EXPECT_EQ(control(kPlay, 0, 260), 0);
  EXPECT_EQ(control(kStop, 0, 0), 0);
  EXPECT_EQ(status(), 3);
  EXPECT_EQ(mix(10), std::vector<int16_t>(20, 0));

  // A search without play positions the head only.
  EXPECT_EQ(control(kTrackSearch, 0, 4500 * 12 + 75 * 34 + 56, 0), 0);
  EXPECT_EQ(status(), 3);
  EXPECT_EQ(guest_read8(pb + 29), 9);
  // The address lies far past the lead-out at 290, yet the position comes back as given, not
  // clamped.
  EXPECT_EQ(guest_read32(pb + 30) & 0xFFFFFF, 0x123456u);
}

TEST_F(CdDriverTest, MixVolumeFromThePlayThroughLevelAndNoMasterVolume) {
  REQUIRE_TOOLS("sox");
  make_soundtrack();
  std::vector<int16_t> track2 = track_samples(2);
  // With the master volume at zero, any CD sound proves that the mixer does not apply it to this
  // source.
  master_volume = MasterVolume{0, 0};
  uint32_t level = buffer;
  for (int16_t setting : {int16_t(7), int16_t(3), int16_t(0), int16_t(12)}) {
    guest_write16(level, uint16_t(setting));
    ASSERT_EQ(spb_set_device_info(0x706C7468, level), 0);
    EXPECT_EQ(control(kPlay, 0, 250), 0);
    std::vector<int16_t> out = mix(300);
    int scale = setting > 7 ? 7 : setting;
    // Settings above 7 count as 7, and the division truncates toward zero: at setting 3, a sample
    // of 1,000 becomes 428 and -1,000 becomes -428.
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], int16_t(scale * track2[i] / 7)) << setting << " " << i;
  }
}

TEST_F(CdDriverTest, MissingOrShortTrackFileEndsPlayback) {
  REQUIRE_TOOLS("sox");
  write_toc("2\taudio\t250\t10\n3\taudio\t260\t10\nleadout\t-\t270\t0\n");
  make_track(2, 4, "sine 440");  // shorter than its ten frames
  std::vector<int16_t> track2 = track_samples(2);
  EXPECT_EQ(control(kPlay, 0, 250), 0);
  std::vector<int16_t> out = mix(4 * 588 + 10);
  EXPECT_EQ(slice(out, 0, track2.size()), track2);
  // When the file runs out early, playback ends there; it neither waits out the table's ten frames
  // nor jumps to track 3.
  EXPECT_EQ(slice(out, track2.size(), 20), std::vector<int16_t>(20, 0));
  EXPECT_EQ(status(), 3);
  EXPECT_EQ(control(kPlay, 0, 260), 0);  // track 3 has no file
  EXPECT_EQ(mix(10), std::vector<int16_t>(20, 0));
  EXPECT_EQ(status(), 3);
  EXPECT_EQ(control(kPlay, 0, 100), 0);  // before the first track
  // Play accepts the address with result 0, so one frame is mixed before the state is checked.
  mix(1);
  EXPECT_EQ(status(), 3);
}

TEST_F(CdDriverTest, DriversOpenedByNameAndRefused) {
  uint32_t name = buffer, ref = buffer + 0x40;
  struct Case {
    const char* name;
    int16_t result;
  };
  // The name must match whole and in case: a longer name or a lower-case one gets -35.
  const Case cases[] = {{".AppleCD", 0}, {".AppleCDX", -35}, {".Sony", -35}, {".applecd", -35}};
  for (const Case& k : cases) {
    write_str255(name, k.name);
    guest_write16(ref, 0);
    ctx.r[3] = name, ctx.r[4] = ref;
    std::string log = capture_log([&] { h_call("OpenDriver", ctx); });
    EXPECT_EQ(int16_t(ctx.r[3]), k.result) << k.name;
    if (k.result == 0) {
      EXPECT_EQ(int16_t(guest_read16(ref)), -10);
    } else {
      EXPECT_EQ(log, std::string("OpenDriver(") + k.name + "): no such driver\n");
    }
  }
  std::string log = capture_log([&] { EXPECT_EQ(control(1, 0, 0, 0, -7), -28); });
  EXPECT_EQ(log, "driver control ref -7 csCode 1 -> -28\n");

  // The video driver answers its calls without a log line; unknown csCodes are logged.
  log = capture_log([&] { EXPECT_EQ(control(5, 0, 0, 0, -55), 0); });
  EXPECT_EQ(log, "");
  log = capture_log([&] { EXPECT_EQ(control(12, 0, 0, 0, -55), 0); });
  EXPECT_EQ(log, "video driver csCode 12\n");

  // An unknown csCode is logged but still succeeds, unlike the unknown ReadTOC type, which returns
  // -17.
  log = capture_log([&] { EXPECT_EQ(control(200), 0); });
  EXPECT_NE(log.find("cd: csCode 200\n"), std::string::npos) << log;

  mm_seed_free_ranges();
  ctx.r[3] = uint32_t(-10);
  h_call("GetDCtlEntry", ctx);
  uint32_t entry = ctx.r[3];
  ASSERT_NE(entry, 0u);
  EXPECT_EQ(handle_size(entry), 64u);
  ctx.r[3] = uint32_t(-55);
  h_call("GetDCtlEntry", ctx);
  // Both driver references share one 64-byte entry, so the second call must return the same
  // handle.
  EXPECT_EQ(ctx.r[3], entry);
}

}  // namespace

}  // namespace VH_TEST_UNIT
