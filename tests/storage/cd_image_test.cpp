#include <gtest/gtest.h>

#include <cstring>

#include "platform/code_page.h"
#include "platform/host_path.h"
#include "storage/cd_image.h"
#include "storage/hfs.h"
#include "support/cd_image_builder.h"
#include "support/guest.h"
#include "support/storage_fixtures.h"

namespace VH_TEST_UNIT {

namespace {

namespace fs = std::filesystem;

// A file of `size` bytes without writing them.
void sized_file(const fs::path& path, uint64_t size) {
  fs::create_directories(path.parent_path());
  sparse_file(path, size);
}

struct ExpectedTrack {
  int32_t number;
  uint8_t audio;
  uint32_t sector_size, user_data_offset;
  uint64_t file_index, start, length;
};

struct CueCase {
  const char* what;
  std::string sheet;
  std::vector<std::pair<std::string, uint64_t>> files;  // relative path, size in bytes
  std::string error;  // expected error text; "{name}" stands for the UTF-8 path of that file
  std::vector<ExpectedTrack> tracks;
  uint64_t total_sectors = 0;
};

std::vector<CueCase> cue_cases() {
  const uint64_t raw = 2352;
  std::vector<CueCase> c;
  c.push_back({"one BIN: a data track, then audio tracks at their INDEX 01",
               "REM made by hand\r\n\tFILE \"disc.bin\" BINARY\r\n INDEX 01 00:00:07\r\n  TRACK 01 MODE1/2352\r\n"
               "    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    INDEX 00 12:32:00\r\n    INDEX 01 12:34:56\r\n"
               "  TRACK 03 AUDIO\r\n    INDEX 01 00:00:01\n    INDEX 01 20:00:00\n",
               {{"disc.bin", 100000 * raw + 100}},
               "",
               {{1, 0, 2352, 16, 0, 0, 56606}, {2, 1, 2352, 0, 0, 56606, 33394}, {3, 1, 2352, 0, 0, 90000, 10000}},
               100000});
  c.push_back({"one file per track; names quoted, unquoted and in a sub-folder",
               "FILE \"data.iso\" BINARY\nTRACK 1 MODE1/2048\nFILE \"Track 02.bin\" BINARY\nTRACK 2 AUDIO\n"
               "INDEX 01 00:00:00\nFILE sub\\Track 3.bin BINARY\nTRACK 3 MODE2/2352\n",
               {{"data.iso", 1000 * 2048 + 5}, {"Track 02.bin", 500 * raw}, {"sub/Track 3.bin", 300 * raw + 1000}},
               "",
               {{1, 0, 2048, 0, 0, 0, 1000}, {2, 1, 2352, 0, 1, 1000, 500}, {3, 0, 2352, 24, 2, 1500, 300}},
               1800});
  c.push_back({"TRACK before FILE", "TRACK 01 AUDIO\nFILE \"a.bin\" BINARY\n", {{"a.bin", raw}},
               "the CUE sheet has a TRACK before any FILE", {}, 0});
  c.push_back({"unsupported type", "FILE \"a.bin\" BINARY\nTRACK 01 MODE2/2336\n", {{"a.bin", raw}},
               "unsupported track type MODE2/2336", {}, 0});
  c.push_back({"space after the type", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO \n", {{"a.bin", raw}},
               "unsupported track type ", {}, 0});
  c.push_back({"lower-case keywords", "file \"a.bin\" binary\ntrack 01 audio\n", {{"a.bin", raw}},
               "the CUE sheet lists no tracks", {}, 0});
  c.push_back({"missing track file", "FILE \"gone.bin\" BINARY\nTRACK 01 AUDIO\n", {},
               "cannot open a file (*): {gone.bin}", {}, 0});
  // Sheets are outside input: nothing may make a length wrap or a buffer outgrow a CD.
  c.push_back({"INDEX lines out of order",
               "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:50\nTRACK 02 AUDIO\nINDEX 01 00:00:10\n",
               {{"a.bin", 100 * raw}}, "bad CUE sheet: track 2 starts before track 1", {}, 0});
  c.push_back({"INDEX past the end of the file",
               "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 01:00:00\n",
               {{"a.bin", 100 * raw}}, "bad CUE sheet: track 2 starts past the end of its file", {}, 0});
  c.push_back({"negative INDEX", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:-1:00\n", {{"a.bin", raw}},
               "bad CUE sheet: track 1 has an INDEX 01 time out of range", {}, 0});
  c.push_back({"INDEX too large to count", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 99999999999:00:00\n",
               {{"a.bin", raw}}, "bad CUE sheet: track 1 has an INDEX 01 time out of range", {}, 0});
  c.push_back({"one track number twice", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nTRACK 1 AUDIO\n", {{"a.bin", raw}},
               "bad CUE sheet: track 1 is listed twice", {}, 0});
  c.push_back({"track number out of range", "FILE \"a.bin\" BINARY\nTRACK 100 AUDIO\n", {{"a.bin", raw}},
               "bad CUE sheet: track number 100 is not between 1 and 99", {}, 0});
  c.push_back({"two sector sizes in one file", "FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2048\nTRACK 02 AUDIO\n",
               {{"a.bin", raw}}, "bad CUE sheet: a.bin holds tracks of different sector sizes", {}, 0});
  c.push_back({"a track file larger than a CD", "FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2048\n",
               {{"a.bin", (kCdMaxSectors + 1) * 2048}}, "a file larger than a CD holds is not a CD image: {a.bin}", {}, 0});
  return c;
}

std::string toc_of(const fs::path& folder) { return read_file(folder / "toc.tsv"); }

// The samples of a WAV file: the bytes of its "data" chunk.
std::vector<uint8_t> wav_samples(const std::vector<uint8_t>& wav) {
  for (size_t at = 12; at + 8 <= wav.size();) {
    const uint32_t size = uint32_t(wav[at + 4]) | uint32_t(wav[at + 5]) << 8 | uint32_t(wav[at + 6]) << 16 |
                          uint32_t(wav[at + 7]) << 24;
    if (std::memcmp(wav.data() + at, "data", 4) == 0)
      return std::vector<uint8_t>(wav.begin() + at + 8, wav.begin() + std::min<size_t>(wav.size(), at + 8 + size));
    at += 8 + size;
  }
  ADD_FAILURE() << "no data chunk";
  return {};
}

// A failure told as the setup tells it: `start`, the reason in parentheses (the system's
// own words, which differ between hosts), then the path.
void expect_reason_then_path(const std::string& error, const std::string& start, const std::string& path) {
  const std::string end = "): " + path;
  EXPECT_EQ(error.rfind(start + "(", 0), 0u) << error;
  ASSERT_GE(error.size(), start.size() + 2 + end.size()) << error;
  EXPECT_EQ(error.substr(error.size() - end.size()), end) << error;
  EXPECT_GT(error.size(), start.size() + 1 + end.size()) << "no reason: " << error;
}

bool run_ok(const fs::path& home, const std::vector<std::string>& args) {
  std::string out;
  const int rc = run_tool(args, home, &out);
  if (rc != 0) ADD_FAILURE() << args[0] << " exited with " << rc << ": " << out;
  return rc == 0;
}

// `sectors` sectors of a half-scale tone from sox.
std::vector<uint8_t> sox_audio(const fs::path& home, uint64_t sectors, int frequency) {
  std::string error;
  std::vector<uint8_t> audio = sox_tone(home, sectors, frequency, &error, 0.5);
  if (audio.empty()) ADD_FAILURE() << error;
  return audio;
}

}  // namespace

TEST(CdImage, CueSheetsGiveTracksStartsAndLengths) {
  for (const CueCase& c : cue_cases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const auto& [name, size] : c.files) sized_file(dir.path / name, size);
    write_file(dir.path / "disc.cue", c.sheet);
    DiscImage disc;
    std::string error;
    const bool ok = setup_parse_cue(dir.path / "disc.cue", disc, error);
    if (!c.error.empty()) {
      std::string expected = c.error;
      if (const size_t open = expected.find('{'); open != std::string::npos) {
        const size_t close = expected.find('}', open);
        expected.replace(open, close + 1 - open,
                         platform::host_path_utf8(dir.path / expected.substr(open + 1, close - open - 1)));
      }
      EXPECT_FALSE(ok);
      if (const size_t any = expected.find("(*)"); any != std::string::npos)
        expect_reason_then_path(error, expected.substr(0, any), expected.substr(any + 5));
      else
        EXPECT_EQ(error, expected);
      continue;
    }
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(disc.tracks.size(), c.tracks.size());
    for (size_t i = 0; i < c.tracks.size(); ++i) {
      const DiscTrack& t = disc.tracks[i];
      const ExpectedTrack& e = c.tracks[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(t.number, e.number);
      EXPECT_EQ(t.audio, e.audio);
      EXPECT_EQ(t.sector_size, e.sector_size);
      EXPECT_EQ(t.user_data_offset, e.user_data_offset);
      EXPECT_EQ(t.file_index, e.file_index);
      EXPECT_EQ(t.start, e.start);
      EXPECT_EQ(t.length, e.length);
    }
    EXPECT_EQ(disc.total_sectors, c.total_sectors);
    ASSERT_EQ(disc.files.size(), c.files.size());
    for (size_t f = 0; f < c.files.size(); ++f) EXPECT_EQ(disc.files[f], dir.path / c.files[f].first);
  }
}

// A name in UTF-8 is taken as it is; any other is read in the system's code page (what that
// gives is the platform tests' to hold).
TEST(CdImage, CueFileNamesDecodeAsUtf8ElseTheSystemCodePage) {
  const fs::path cue = "/discs/game.cue";
  EXPECT_EQ(cue_resolve_file("M\xC3\xBAsica.bin", cue), platform::host_path("/discs/M\xC3\xBAsica.bin"));
  for (const char* name : {"M\xFAsica.bin", "\x80 \x9F.bin", "\xC3\xBA\xFA.bin"})
    EXPECT_EQ(cue_resolve_file(name, cue), fs::path("/discs") / platform::host_path(platform::ansi_to_utf8(name))) << name;
  EXPECT_EQ(cue_resolve_file(std::string_view("..\0x", 4), cue), std::nullopt);
}

// A FILE name is joined to the sheet's folder as it stands: "..", "." and an absolute name
// reach the files they name, with "\\" read as "/".
TEST(CdImage, CueFileNamesAreJoinedAsTheyStand) {
  const fs::path cue = "/discs/game.cue";
  EXPECT_EQ(cue_resolve_file("./a/./b.bin", cue), fs::path("/discs/./a/./b.bin"));
  EXPECT_EQ(cue_resolve_file("a/../../b.bin", cue), fs::path("/discs/a/../../b.bin"));
  EXPECT_EQ(cue_resolve_file("..\\tracks\\b.bin", cue), fs::path("/discs/../tracks/b.bin"));
  EXPECT_EQ(cue_resolve_file("/elsewhere/b.bin", cue), fs::path("/elsewhere/b.bin"));

  TempDir dir;
  sized_file(dir.path / "tracks" / "data.iso", 100 * 2048);
  sized_file(dir.path / "audio" / "two.bin", 50 * 2352);
  const std::string absolute = platform::host_path_utf8(fs::absolute(dir.path / "audio" / "two.bin"));
  fs::create_directories(dir.path / "sheets");
  write_file(dir.path / "sheets" / "disc.cue", "FILE \"../tracks/data.iso\" BINARY\nTRACK 01 MODE1/2048\n"
                                              "FILE \"" + absolute + "\" BINARY\nTRACK 02 AUDIO\n");
  DiscImage disc;
  std::string error;
  ASSERT_TRUE(setup_parse_cue(dir.path / "sheets" / "disc.cue", disc, error)) << error;
  ASSERT_EQ(disc.files.size(), 2u);
  EXPECT_EQ(disc.files[0], dir.path / "sheets" / ".." / "tracks" / "data.iso");
  EXPECT_EQ(disc.files[1], platform::host_path(absolute));
  EXPECT_EQ(disc.total_sectors, 150u);
  std::vector<uint8_t> data;
  ASSERT_TRUE(setup_read_data_track(disc, data, error)) << error;
  EXPECT_EQ(data.size(), 100u * 2048);
}

// A file larger than a CD holds (sparse: its bytes are never written) is refused by name
// before anything of it is read; one of exactly a CD's sectors is taken.
TEST(CdImage, ImagesLargerThanACdAreRefusedUnread) {
  TempDir dir;
  const fs::path huge = dir.path / "huge.iso";
  sized_file(huge, uint64_t(64) << 30);
  DiscImage disc;
  std::string error;
  EXPECT_FALSE(setup_open_raw_image(huge, disc, error));
  EXPECT_EQ(error, "a file larger than a CD holds is not a CD image: " + platform::host_path_utf8(huge));

  const fs::path full = dir.path / "full.iso";
  sized_file(full, kCdMaxSectors * 2048);
  ASSERT_TRUE(setup_open_raw_image(full, disc, error)) << error;
  EXPECT_EQ(disc.total_sectors, kCdMaxSectors);

  // A disc made by hand whose data track claims far more than a CD (as the huge file would
  // give): no buffer is made for it.
  disc.file_sectors[0] = disc.tracks[0].length = disc.total_sectors = (uint64_t(64) << 30) / 2048;
  std::vector<uint8_t> data;
  error.clear();
  EXPECT_FALSE(setup_read_data_track(disc, data, error));
  EXPECT_EQ(error, "a file larger than a CD holds is not a CD image: " + platform::host_path_utf8(full));
  EXPECT_TRUE(data.empty());
}

// Bare images: raw sectors only with the sync pattern and a size in whole raw sectors.
TEST(CdImage, BareImagesAndTheirDataTrack) {
  TempDir dir;
  const std::vector<uint8_t> user = pattern_bytes(147 * 2048, 1);  // also 128 sectors of 2352 bytes
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    uint32_t sector_size, offset;
  };
  const Case cases[] = {
      {"2048-byte sectors whose size is a multiple of 2352", user, 2048, 0},
      {"raw mode 1", raw_data_sectors(user, 1, 0), 2352, 16},
      {"raw mode 2", raw_data_sectors(user, 2, 0), 2352, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(dir.path / "image.img", c.file);
    DiscImage disc;
    std::string error;
    ASSERT_TRUE(setup_open_raw_image(dir.path / "image.img", disc, error));
    ASSERT_EQ(disc.tracks.size(), 1u);
    EXPECT_EQ(disc.tracks[0].sector_size, c.sector_size);
    EXPECT_EQ(disc.tracks[0].user_data_offset, c.offset);
    EXPECT_EQ(disc.tracks[0].length, c.file.size() / c.sector_size);
    std::vector<uint8_t> data;
    ASSERT_TRUE(setup_read_data_track(disc, data, error));
    EXPECT_EQ(data, user);
    EXPECT_EQ(setup_progress.load(), 200);
  }
  DiscImage disc;
  std::string error;
  // The reason first, then the path from the setup's folder.
  EXPECT_FALSE(setup_open_raw_image(dir.path / "missing.iso", disc, error, dir.path));
  expect_reason_then_path(error, "cannot open a file ", "missing.iso");
}

// A hybrid CD made by genisoimage, turned into raw sectors, with audio tracks from sox in
// one BIN: the data track equals what bchunk extracts and mounts as HFS; the WAV files
// hold what bchunk extracts; "toc.tsv" is exact.
struct DiscCase {
  const char* name;
  int mode;
  std::vector<uint64_t> audio_sectors;
  const char* toc;
};

void PrintTo(const DiscCase& c, std::ostream* os) { *os << c.name; }

class CdDiscs : public ::testing::TestWithParam<DiscCase> {};

TEST_P(CdDiscs, DataTrackAndSoundtrackMatchWhatBchunkExtracts) {
  REQUIRE_TOOLS("genisoimage", "sox", "bchunk");
  const DiscCase& c = GetParam();
  TempDir dir;
  fs::create_directories(dir.path / "src" / "Vexhold");
  write_bytes(dir.path / "src" / "Vexhold" / "Vexhold", pattern_bytes(50000, 2));
  ASSERT_TRUE(run_ok(dir.path, {"genisoimage", "-quiet", "-hfs", "-V", "VEXHOLD", "-o", "hybrid.iso", "src"}));
  std::vector<uint8_t> iso = read_bytes(dir.path / "hybrid.iso");
  ASSERT_LE(iso.size(), 1000u * 2048);
  iso.resize(1000 * 2048, 0);  // 1,000 sectors
  std::vector<uint8_t> bin = raw_data_sectors(iso, c.mode, 0);
  std::string sheet = std::string("FILE \"disc.bin\" BINARY\n  TRACK 01 MODE") + char('0' + c.mode) +
                      "/2352\n    INDEX 01 00:00:00\n";
  std::vector<std::vector<uint8_t>> tones;
  for (size_t i = 0; i < c.audio_sectors.size(); ++i) {
    const uint64_t start = bin.size() / 2352;
    tones.push_back(sox_audio(dir.path, c.audio_sectors[i], 440 + 110 * int(i)));
    ASSERT_EQ(tones.back().size(), c.audio_sectors[i] * 2352);
    bin.insert(bin.end(), tones.back().begin(), tones.back().end());
    char line[96];
    std::snprintf(line, sizeof line, "  TRACK %02zu AUDIO\n    INDEX 01 %02d:%02d:%02d\n", i + 2, int(start / 4500),
                  int(start / 75 % 60), int(start % 75));
    sheet += line;
  }
  write_bytes(dir.path / "disc.bin", bin);
  write_file(dir.path / "disc.cue", sheet);
  ASSERT_TRUE(run_ok(dir.path, {"bchunk", "-w", "disc.bin", "disc.cue", "out"}));

  DiscImage disc;
  std::string error;
  ASSERT_TRUE(setup_parse_cue(dir.path / "disc.cue", disc, error)) << error;
  std::vector<uint8_t> data;
  ASSERT_TRUE(setup_read_data_track(disc, data, error)) << error;
  EXPECT_EQ(data, read_bytes(dir.path / "out01.iso"));
  EXPECT_EQ(data, iso);
  HfsVolume volume;
  ASSERT_TRUE(hfs_mount(volume, data));
  // The mount walks both trees whole: a second tool's volume meets every rule of their
  // leaves, their headers and their key order, as hfsutils' volumes do.
  EXPECT_EQ(volume.damage, "");
  HfsFileRecord folder, app;
  ASSERT_TRUE(hfs_find_record(volume, kHfsRootFolderId, "Vexhold", folder));
  ASSERT_TRUE(hfs_find_record(volume, folder.folder_id(), "Vexhold", app));
  EXPECT_EQ(hfs_read_data_fork(volume, app), pattern_bytes(50000, 2));
  EXPECT_EQ(hfs_list_catalog(volume).folder(folder.folder_id()).size(), 1u);
  EXPECT_EQ(volume.damage, "");

  const fs::path out = dir.path / "cdaudio.partial";
  ASSERT_TRUE(setup_extract_soundtrack(disc, out, error)) << error;
  EXPECT_EQ(toc_of(out), c.toc);
  for (size_t i = 0; i < tones.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "track%02zu.wav", i + 2);
    SCOPED_TRACE(name);
    const std::vector<uint8_t> wav = read_bytes(out / name);
    ASSERT_EQ(wav.size(), 44 + tones[i].size());
    EXPECT_EQ(std::vector<uint8_t>(wav.begin() + 44, wav.end()), wav_samples(read_bytes(dir.path / ("out" + std::string(name + 5)))));
    EXPECT_EQ(std::vector<uint8_t>(wav.begin() + 44, wav.end()), tones[i]);
    // The header: RIFF size, PCM 44,100 Hz 16-bit stereo, data size.
    const uint32_t data_size = uint32_t(tones[i].size());
    std::vector<uint8_t> header(44, 0);
    std::memcpy(header.data(), "RIFF", 4);
    for (int b = 0; b < 4; ++b) header[4 + b] = uint8_t((data_size + 36) >> (8 * b));
    std::memcpy(header.data() + 8, "WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xAC\0\0\x10\xB1\x02\0\x04\0\x10\0data", 32);
    for (int b = 0; b < 4; ++b) header[40 + b] = uint8_t(data_size >> (8 * b));
    EXPECT_EQ(std::vector<uint8_t>(wav.begin(), wav.begin() + 44), header);
  }
  EXPECT_EQ(setup_progress.load(), 1000);
  std::lock_guard<std::mutex> lock(setup_status_mutex);
  EXPECT_EQ(setup_status_text, "Copying the soundtrack...");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CdDiscs,
    ::testing::Values(DiscCase{"Mode1", 1, {500}, "1\tdata\t150\t1000\n2\taudio\t1150\t500\nleadout\t-\t1650\t0\n"},
                      DiscCase{"Mode2TwoAudioTracks", 2, {500, 75},
                               "1\tdata\t150\t1000\n2\taudio\t1150\t500\n3\taudio\t1650\t75\nleadout\t-\t1725\t0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// One file per track: each track reads from its own file; a file cut short after the
// sheet was read is reported, not padded.
TEST(CdImage, MultiFileDiscsAndTruncatedImages) {
  TempDir dir;
  const std::vector<uint8_t> iso = pattern_bytes(20 * 2048, 3);
  const std::vector<uint8_t> audio2 = pattern_bytes(300 * 2352, 4), audio3 = pattern_bytes(10 * 2352, 5);
  write_bytes(dir.path / "data.iso", iso);
  write_bytes(dir.path / "a2.bin", audio2);
  write_bytes(dir.path / "a3.bin", audio3);
  write_file(dir.path / "disc.cue",
             "FILE \"data.iso\" BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\nFILE \"a2.bin\" BINARY\n"
             "TRACK 02 AUDIO\nINDEX 01 00:00:00\nFILE \"a3.bin\" BINARY\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n");
  DiscImage disc;
  std::string error;
  ASSERT_TRUE(setup_parse_cue(dir.path / "disc.cue", disc, error)) << error;
  std::vector<uint8_t> data;
  ASSERT_TRUE(setup_read_data_track(disc, data, error)) << error;
  EXPECT_EQ(data, iso);
  const fs::path out = dir.path / "out";
  ASSERT_TRUE(setup_extract_soundtrack(disc, out, error)) << error;
  EXPECT_EQ(toc_of(out), "1\tdata\t150\t20\n2\taudio\t170\t300\n3\taudio\t470\t10\nleadout\t-\t480\t0\n");
  EXPECT_EQ(wav_samples(read_bytes(out / "track02.wav")), audio2);
  EXPECT_EQ(wav_samples(read_bytes(out / "track03.wav")), audio3);

  fs::resize_file(dir.path / "a2.bin", 100 * 2352);
  EXPECT_FALSE(setup_extract_soundtrack(disc, dir.path / "out2", error));
  EXPECT_EQ(error, "the image is truncated");
  fs::resize_file(dir.path / "data.iso", 5 * 2048);
  EXPECT_FALSE(setup_read_data_track(disc, data, error));
  EXPECT_EQ(error, "the image is truncated");

  // Only audio: no data track.
  DiscImage audio_only = disc;
  audio_only.tracks.erase(audio_only.tracks.begin());
  EXPECT_FALSE(setup_read_data_track(audio_only, data, error));
  EXPECT_EQ(error, "the image has no data track");
}

TEST(CdImage, WriteFailuresNameTheFile) {
  TempDir dir;
  std::string error;
  EXPECT_TRUE(write_whole_file(dir.path / "empty", std::string_view(), error));
  EXPECT_TRUE(fs::exists(dir.path / "empty"));
  EXPECT_FALSE(write_whole_file(dir.path / "no" / "such", std::string_view("x"), error, dir.path));
  expect_reason_then_path(error, "cannot write a file ", platform::host_path_utf8(fs::path("no") / "such"));
  if (fs::exists("/dev/full")) {
    EXPECT_FALSE(write_whole_file("/dev/full", std::vector<uint8_t>(10, 1), error, dir.path));
    EXPECT_EQ(error, "cannot write a file (disk full?): /dev/full");
  }

  // A soundtrack folder that cannot be made: the first track file names the failure.
  sized_file(dir.path / "a.bin", 2352 * 4);
  write_file(dir.path / "disc.cue", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\n");
  DiscImage disc;
  ASSERT_TRUE(setup_parse_cue(dir.path / "disc.cue", disc, error)) << error;
  write_file(dir.path / "blocker", "a file, not a folder");
  EXPECT_FALSE(setup_extract_soundtrack(disc, dir.path / "blocker" / "cdaudio", error, dir.path));
  expect_reason_then_path(error, "cannot write a file ",
                          platform::host_path_utf8(fs::path("blocker") / "cdaudio" / "track01.wav"));

  // A track whose samples would not fit the WAV header's 32-bit size is refused before its
  // file is opened. No sheet gives one (its file would be larger than a CD), so the disc is
  // made by hand.
  disc = DiscImage{};
  disc.files = {dir.path / "huge.bin"};
  disc.file_first_sector = {0};
  disc.file_sectors = {1900000};
  disc.total_sectors = 1900000;
  DiscTrack audio;
  audio.number = 1;
  audio.audio = 1;
  audio.length = 1900000;
  disc.tracks = {audio};
  EXPECT_FALSE(setup_extract_soundtrack(disc, dir.path / "big", error));
  EXPECT_EQ(error, "audio track 1 is too long for a WAV file");
}

}  // namespace VH_TEST_UNIT
