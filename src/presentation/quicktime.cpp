/*
 * Finds a movie's 'moov' atom and turns it into frame positions, frame times and decoded sound.
 * movie_find_moov yields the atom's bytes and movie_state_load walks them: each track is first
 * parsed just far enough to learn its handler and codec, then its tables are read, then add_sound
 * or add_video appends to one MovieContents. The Payload views passed between these steps point
 * into the caller's 'moov' bytes and own nothing, so those bytes must stay put during the load.
 * Sound is read from the data fork here, while video frames are only located.
 */
#include "presentation/quicktime.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "platform/host_path.h"
#include "runtime/byte_reading.h"
#include "runtime/log.h"
#include "storage/resource_fork.h"
#include "storage/vfs.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kMoov = qt_fourcc("moov"), kMvhd = qt_fourcc("mvhd"), kTrak = qt_fourcc("trak"),
                   kMdia = qt_fourcc("mdia"), kMdhd = qt_fourcc("mdhd"), kHdlr = qt_fourcc("hdlr"),
                   kMinf = qt_fourcc("minf"), kStbl = qt_fourcc("stbl"), kStsd = qt_fourcc("stsd"),
                   kStts = qt_fourcc("stts"), kStsc = qt_fourcc("stsc"), kStsz = qt_fourcc("stsz"),
                   kStco = qt_fourcc("stco"), kSoun = qt_fourcc("soun"), kVide = qt_fourcc("vide"),
                   kRaw = qt_fourcc("raw "), kTwos = qt_fourcc("twos"), kSowt = qt_fourcc("sowt"),
                   kCvid = qt_fourcc("cvid");

// An atom's payload with reads bounded by it.
struct Payload {
  const uint8_t* p = nullptr;
  size_t n = 0;
  bool present = false;
  // Tests `off` first so that `n - off` cannot wrap; comparing `off + len` with `n` could
  // overflow.
  bool has(size_t off, size_t len) const { return off <= n && len <= n - off; }
  // A read outside the payload gives 0, so a missing handler or codec field matches none of the
  // codes tested later.
  uint32_t u32(size_t off) const { return has(off, 4) ? be32(p + off) : 0; }
  uint16_t u16(size_t off) const { return has(off, 2) ? uint16_t(p[off] << 8 | p[off + 1]) : 0; }
  std::vector<QtAtom> children() const { return atom_list_parse(p, n); }
};

Payload payload_of(const Payload& parent, const QtAtom* a) {
  if (!a) return {};
  // An atom with an empty payload is still present, with n = 0; only a missing atom gives present
  // = false. Callers treat the two differently: a missing table is empty, a present one that is
  // too short is an error.
  return {parent.p + a->payload(), a->payload_size(), true};
}

const QtAtom* find_atom(const std::vector<QtAtom>& list, uint32_t type) {
  for (const QtAtom& a : list)
    if (a.type == type) return &a;
  return nullptr;
}

// The first child of `type` inside `parent`.
Payload child(const Payload& parent, uint32_t type) {
  if (!parent.present) return {};
  const std::vector<QtAtom> list = parent.children();
  // The list dies here, but the returned view points at the parent's bytes and not at the list.
  return payload_of(parent, find_atom(list, type));
}

// A data fork open for reading, with its size.
struct HostFile {
  std::FILE* f = nullptr;
  uint64_t size = 0;
  // A file that opens but cannot be measured is closed again, so callers need to test only `f` to
  // know that both the handle and `size` are usable.
  explicit HostFile(const fs::path& path) {
    f = platform::open_host_file(path, "rb");
    if (!f) return;
    const off_t end = fseeko(f, 0, SEEK_END) == 0 ? ftello(f) : -1;
    if (end < 0)
      close();
    else
      size = uint64_t(end);
  }
  ~HostFile() { close(); }
  // Copying is barred because two owners would close the same FILE twice.
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  void close() {
    if (f) std::fclose(f);
    f = nullptr;
  }
  // Up to `n` bytes at `offset`; the count that arrived.
  size_t read_at(uint64_t offset, uint8_t* out, size_t n) {
    // The offset is checked before the cast, since off_t is signed and a larger value would turn
    // negative.
    if (!f || offset > uint64_t(INT64_MAX) || fseeko(f, off_t(offset), SEEK_SET) != 0) return 0;
    return std::fread(out, 1, n, f);
  }
};

struct SampleToChunk {
  uint32_t first_chunk = 0, samples_per_chunk = 0;
};
struct TimeToSample {
  uint32_t count = 0, duration = 0;
};

// The working record of one 'trak'.
struct MovieTrack {
  // The defaults below stand when the atom that would set them is absent: without 'mdhd', for
  // example, the time scale stays 600.
  uint32_t handler = 0, codec = 0;
  double time_scale = 600;
  int32_t width = 0, height = 0, channels = 1, bits = 8;
  double rate = 22050;
  std::vector<uint32_t> chunk_offsets, sample_sizes;
  uint32_t uniform_size = 0, sample_count = 0;
  std::vector<SampleToChunk> stsc;
  std::vector<TimeToSample> stts;
  // The sample table's atoms, read only for the tracks that are used.
  Payload mdhd, stsd, stts_atom, stsc_atom, stsz_atom, stco_atom;
};

// Handler type and codec: enough to know whether the track is used.
MovieTrack movie_track_parse(const Payload& trak) {
  MovieTrack t;
  const Payload mdia = child(trak, kMdia);
  t.mdhd = child(mdia, kMdhd);
  // The handler type follows the version and flags word and the component type, hence offset 8.
  t.handler = child(mdia, kHdlr).u32(8);
  const Payload stbl = child(child(mdia, kMinf), kStbl);
  if (stbl.present) {
    const std::vector<QtAtom> list = stbl.children();
    t.stsd = payload_of(stbl, find_atom(list, kStsd));
    t.stts_atom = payload_of(stbl, find_atom(list, kStts));
    t.stsc_atom = payload_of(stbl, find_atom(list, kStsc));
    t.stsz_atom = payload_of(stbl, find_atom(list, kStsz));
    t.stco_atom = payload_of(stbl, find_atom(list, kStco));
  }
  // Offset 12 skips the version and flags, the entry count and the first entry's size, so the
  // codec is that of the first sample description.
  t.codec = t.stsd.u32(12);
  return t;
}

// A table's entry count, held to the entries its atom has room for.
bool table_count(const Payload& a, const char* name, size_t count_at, size_t first_at, size_t entry_size,
                 uint32_t& count, std::string& why) {
  count = 0;
  // A missing table counts as empty and is no error.
  if (!a.present) return true;
  if (!a.has(count_at, 4) || a.n < first_at) {
    why = std::string("the '") + name + "' atom is too short";
    return false;
  }
  count = a.u32(count_at);
  // Dividing the room avoids a product of untrusted numbers. An 'stts' payload of 32 bytes has (32
  // - 8) / 8 = 3 entries of room, so a claim of 4 is refused. The test above has already made sure
  // that the subtraction cannot wrap.
  const size_t room = (a.n - first_at) / entry_size;
  if (count > room) {
    char text[160];
    std::snprintf(text, sizeof text, "the '%s' table claims %" PRIu32 " entries but its atom holds %zu", name,
                  count, room);
    why = text;
    return false;
  }
  return true;
}

// The fields and tables of a used track.
bool movie_track_tables(MovieTrack& t, std::string& why) {
  if (t.mdhd.present) {
    // The comma expression stores the reason and then returns false; the other refusals use the
    // same form.
    if (!t.mdhd.has(12, 4)) return why = "the 'mdhd' atom is too short", false;
    t.time_scale = double(t.mdhd.u32(12));
  }
  // Four bytes at 40 cover what either kind of track reads last: width and height for video, the
  // sample rate for sound.
  if (!t.stsd.has(40, 4)) return why = "the sample description is too short", false;
  if (t.handler == kVide) {
    t.width = t.stsd.u16(40);
    t.height = t.stsd.u16(42);
  } else {
    t.channels = t.stsd.u16(32);
    t.bits = t.stsd.u16(34);
    // The rate is 16.16 fixed point: 0x56220000 / 65536 gives 22050.
    t.rate = t.stsd.u32(40) / 65536.0;
  }
  uint32_t n = 0;
  if (!table_count(t.stts_atom, "stts", 4, 8, 8, n, why)) return false;
  for (uint32_t i = 0; i < n; ++i)
    t.stts.push_back({t.stts_atom.u32(8 + 8 * size_t(i)), t.stts_atom.u32(12 + 8 * size_t(i))});
  // Entries are 12 bytes apart but only the first two words are kept; the third is skipped.
  if (!table_count(t.stsc_atom, "stsc", 4, 8, 12, n, why)) return false;
  for (uint32_t i = 0; i < n; ++i)
    t.stsc.push_back({t.stsc_atom.u32(8 + 12 * size_t(i)), t.stsc_atom.u32(12 + 12 * size_t(i))});
  if (t.stsz_atom.present) {
    if (!t.stsz_atom.has(8, 4)) return why = "the 'stsz' atom is too short", false;
    t.uniform_size = t.stsz_atom.u32(4);
    t.sample_count = t.stsz_atom.u32(8);
    // A nonzero uniform size applies to each sample and no size list is read. With 0, the list's
    // length is the same field as sample_count, so table_count bounds both.
    if (t.uniform_size == 0) {
      if (!table_count(t.stsz_atom, "stsz", 8, 12, 4, n, why)) return false;
      for (uint32_t i = 0; i < n; ++i) t.sample_sizes.push_back(t.stsz_atom.u32(12 + 4 * size_t(i)));
    }
  }
  if (!table_count(t.stco_atom, "stco", 4, 8, 4, n, why)) return false;
  for (uint32_t i = 0; i < n; ++i) t.chunk_offsets.push_back(t.stco_atom.u32(8 + 4 * size_t(i)));
  return true;
}

// Samples in each chunk (1-based chunk i at index i - 1): those of the last
// sample-to-chunk entry, in table order, whose first chunk is at most i; 1 when none.
// One sweep over the entries sorted by first chunk, so any table costs n log n.
std::vector<uint32_t> samples_per_chunk(const MovieTrack& t) {
  // Sorting positions instead of entries keeps the table order at hand, which decides between
  // entries that both apply.
  std::vector<size_t> order(t.stsc.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return t.stsc[a].first_chunk < t.stsc[b].first_chunk; });
  std::vector<uint32_t> out(t.chunk_offsets.size(), 1);
  size_t next = 0;
  bool any = false;
  size_t best = 0;  // the latest entry in table order that applies so far
  for (size_t i = 0; i < out.size(); ++i) {
    while (next < order.size() && t.stsc[order[next]].first_chunk <= uint64_t(i) + 1) {
      // The later table entry wins even when its first chunk is lower. With entries {3, 1} and {1,
      // 5}, chunks 1 and 2 get 5, and chunk 3 still gets 5 because position 0 does not beat
      // position 1. In the usual ascending table {1, 3}, {3, 1}, four chunks get 3, 3, 1, 1.
      if (!any || order[next] > best) best = order[next];
      any = true;
      ++next;
    }
    if (any) out[i] = t.stsc[best].samples_per_chunk;
  }
  return out;
}

// `taken` counts the bytes the sound chunks of every sound track so far have claimed.
bool add_sound(const MovieTrack& t, HostFile& file, MovieContents& c, uint64_t& taken, std::string& why) {
  if (t.rate <= 0) return why = "the sound track's sample rate is 0", false;
  c.channels = t.channels;
  c.rate = t.rate;
  const uint64_t bytes_per_sample = uint64_t(t.bits / 8);
  const uint64_t frame_bytes = uint64_t(t.channels) * bytes_per_sample;
  const std::vector<uint32_t> spc = samples_per_chunk(t);
  std::vector<uint8_t> buf;
  for (size_t i = 0; i < spc.size(); ++i) {
    const uint64_t want = uint64_t(spc[i]) * frame_bytes;
    const uint64_t offset = t.chunk_offsets[i];
    // A chunk that starts past the end yields 0, and one that crosses the end is cut to what is
    // there, so neither makes the movie fail.
    const uint64_t avail = offset < file.size ? std::min(want, file.size - offset) : 0;
    // Chunks of a real file never share bytes, not even those of different tracks:
    // together they cannot hold more than the file, and claims past that would only make
    // us read the same bytes over and over (and keep every copy decoded).
    taken += avail;
    // With a file of 1000 bytes, two chunks of 600 at the same offset bring the total to 1200 and
    // the movie is refused before the second is read.
    if (taken > file.size) return why = "the sound chunks claim more bytes than the file holds", false;
    if (avail == 0) continue;
    buf.resize(size_t(avail));
    const size_t got = file.read_at(offset, buf.data(), buf.size());
    // Uses the count that arrived and not the count asked for, so a short read never decodes stale
    // bytes left in `buf`.
    const uint64_t frames = got / frame_bytes;  // only whole sample frames: channels stay in step
    for (uint64_t k = 0; k < frames * uint64_t(t.channels); ++k) {
      const uint8_t* s = &buf[size_t(k * bytes_per_sample)];
      int16_t v;
      // 'sowt' stores 16-bit samples low byte first; the other two codecs are read high byte
      // first.
      if (t.bits == 16)
        v = t.codec == kSowt ? int16_t(s[1] << 8 | s[0]) : int16_t(s[0] << 8 | s[1]);
      else if (t.codec == kRaw)
        v = int16_t(int32_t(s[0]) * 256 - 32768);
      else
        v = int16_t(int32_t(int8_t(s[0])) * 256);
      c.audio.push_back(v);
    }
  }
  return true;
}

// `taken` counts the bytes the frames of every video track so far have claimed.
bool add_video(const MovieTrack& t, uint64_t file_size, MovieContents& c, uint64_t& taken, std::string& why) {
  if (t.time_scale <= 0) return why = "the video track's time scale is 0", false;
  // Refuses an impossible count before any frame is stored. In a file of 1000 bytes, samples of
  // 100 bytes can number at most 10. The division keeps the product from having to be formed.
  if (t.uniform_size != 0 && t.sample_count > file_size / t.uniform_size) {
    char text[160];
    std::snprintf(text, sizeof text, "the video track claims %" PRIu32 " samples of %" PRIu32
                  " bytes, more than the file holds", t.sample_count, t.uniform_size);
    why = text;
    return false;
  }
  c.width = t.width;
  c.height = t.height;
  const std::vector<uint32_t> spc = samples_per_chunk(t);
  // Frames of an earlier video track stay in front; the timing below starts at this index and at 0
  // ticks, so each track is timed from the movie's start.
  const size_t first = c.frames.size();
  uint64_t remaining = t.sample_count;
  size_t next_size = 0;
  for (size_t i = 0; i < spc.size() && remaining > 0; ++i) {
    uint64_t offset = t.chunk_offsets[i];
    // The sample count caps the last chunk, as the chunk table may offer room for more samples
    // than exist.
    const uint64_t n = std::min<uint64_t>(spc[i], remaining);
    for (uint64_t k = 0; k < n; ++k) {
      uint32_t size = t.uniform_size;
      // The size list runs on across chunks, so `next_size` is not reset for each one.
      if (size == 0) size = next_size < t.sample_sizes.size() ? t.sample_sizes[next_size++] : 0;
      // As with sound, frames never share bytes: claims past the file would have every
      // MoviesTask read and decode the same bytes over and over.
      taken += size;
      if (taken > file_size) return why = "the video samples claim more bytes than the file holds", false;
      // Samples lie back to back within a chunk: at chunk offset 1000, sizes 50 and 70 give frames
      // at 1000 and 1050. Times are filled in once all frames are known.
      c.frames.push_back({offset, size, 0, 0});
      offset += size;
    }
    remaining -= n;
  }
  // Start times run on from one frame's duration to the next; frames past the table's
  // samples start where it ends.
  double ticks = 0;
  size_t j = first;
  for (const TimeToSample& e : t.stts) {
    // Caps the entry at the frames still untimed, so an oversized count cannot run past the
    // vector.
    const size_t n = size_t(std::min<uint64_t>(e.count, c.frames.size() - j));
    for (size_t k = 0; k < n; ++k, ++j) {
      // The sum is kept in ticks and divided for each frame, so rounding does not build up. At
      // time scale 600, an entry of 3 frames lasting 40 ticks gives starts of 0, 40/600 and 80/600
      // seconds, and a fourth frame without an entry starts at 120/600 with duration 0.
      c.frames[j].start = ticks / t.time_scale;
      c.frames[j].duration = e.duration / t.time_scale;
      ticks += e.duration;
    }
  }
  for (; j < c.frames.size(); ++j) c.frames[j].start = ticks / t.time_scale;
  return true;
}

}  // namespace

std::vector<QtAtom> atom_list_parse(const uint8_t* bytes, size_t length) {
  std::vector<QtAtom> out;
  size_t at = 0;
  // `at` never passes `length`, because an atom is accepted only when it fits in the rest; the
  // unsigned subtraction relies on that.
  while (length - at >= 8) {
    const uint32_t size = be32(bytes + at);
    if (size < 8 || size > length - at) break;
    out.push_back({be32(bytes + at + 4), at, size});
    at += size;
  }
  return out;
}

bool movie_find_moov(const fs::path& data_path, std::vector<uint8_t>& moov, std::string& why) {
  const fs::path side = vfs_resource_fork_path(data_path);
  std::error_code ec;
  // The error_code form keeps a missing side file from throwing; it simply leads to the data fork
  // search.
  const uintmax_t side_size = fs::file_size(side, ec);
  if (!ec && side_size > 16) {
    std::vector<uint8_t> image;
    if (std::FILE* f = platform::open_host_file(side, "rb")) {
      image.resize(size_t(side_size));
      // Shrinks the image to the bytes actually read, so the parser does not see zero filling as
      // fork data.
      image.resize(std::fread(image.data(), 1, image.size(), f));
      std::fclose(f);
    }
    std::vector<ResourceEntry> entries;
    std::string fork_why;
    // A malformed fork is logged and passed over, not fatal: the data fork may still hold the
    // atom.
    if (!res_parse_fork(image, entries, &fork_why)) {
      log_print(LOG_UNIMPL, "movie: %s: resource fork ignored: %s\n", platform::host_path_utf8(side).c_str(),
                fork_why.c_str());
    } else {
      for (ResourceEntry& e : entries) {
        if (e.type != kMoov) continue;
        const std::vector<uint8_t>& d = e.data;
        // Accepts the data as it is only when its own header names 'moov' and the stated size
        // fits. Otherwise it is taken as the atom's contents: 100 bare bytes become an atom of
        // size 108.
        if (d.size() >= 8 && be32(&d[4]) == kMoov && be32(&d[0]) <= d.size()) {
          moov = std::move(e.data);
        } else {
          moov.clear();
          put_be32(moov, uint32_t(d.size() + 8));
          put_be32(moov, kMoov);
          moov.insert(moov.end(), d.begin(), d.end());
        }
        return true;
      }
    }
  }
  HostFile file(data_path);
  if (!file.f) return why = "the data fork cannot be opened", false;
  uint64_t at = 0;
  // A size field may carry `at` beyond the end, so the first test must come before the
  // subtraction.
  while (at < file.size && file.size - at >= 8) {
    uint8_t header[8];
    if (file.read_at(at, header, 8) != 8) break;
    const uint32_t size = be32(header);
    if (size < 8) break;
    if (be32(header + 4) == kMoov) {
      // Checked before the resize, so the size field cannot ask for more memory than the file has
      // bytes.
      if (size > file.size - at) return why = "the 'moov' atom runs past the end of the file", false;
      moov.resize(size);
      if (file.read_at(at, moov.data(), size) != size) {
        moov.clear();
        return why = "the 'moov' atom cannot be read", false;
      }
      return true;
    }
    at += size;
  }
  return why = "no 'moov' atom", false;
}

bool movie_state_load(const std::vector<uint8_t>& moov, const fs::path& data_path, MovieContents& out,
                         std::string& why) {
  Payload top{moov.data(), moov.size(), true};
  const std::vector<QtAtom> top_list = top.children();
  Payload movie = payload_of(top, find_atom(top_list, kMoov));
  // Without an outer 'moov' atom the bytes are taken as its contents.
  if (!movie.present) movie = top;
  const std::vector<QtAtom> list = movie.children();

  // Everything is collected in a local and moved to `out` only at the end, which is how `out`
  // stays untouched on failure.
  MovieContents c;
  const Payload mvhd = payload_of(movie, find_atom(list, kMvhd));
  if (mvhd.present) {
    if (!mvhd.has(16, 4)) return why = "the 'mvhd' atom is too short", false;
    const uint32_t scale = mvhd.u32(12);
    // Duration is in time scale units: 6000 at scale 600 is 10 seconds.
    c.duration = scale == 0 ? 0.0 : double(mvhd.u32(16)) / scale;
  }

  HostFile file(data_path);
  if (!file.f) return why = "the data fork cannot be opened", false;
  // These totals live outside the loop so that tracks of one kind share a single limit; sound and
  // video are counted apart.
  uint64_t sound_taken = 0, video_taken = 0;
  for (const QtAtom& a : list) {
    if (a.type != kTrak) continue;
    MovieTrack t = movie_track_parse(payload_of(movie, &a));
    const bool sound = t.handler == kSoun && (t.codec == kRaw || t.codec == kTwos || t.codec == kSowt);
    const bool video = t.handler == kVide && t.codec == kCvid;
    if (t.handler == kVide && !video)
      log_print(LOG_UNIMPL, "movie: unsupported video codec %08X\n", t.codec);
    // Skipping comes before the tables are read, so a damaged table in an unused track does not
    // refuse the movie.
    if (!sound && !video) continue;
    if (!movie_track_tables(t, why)) return false;
    if (sound ? !add_sound(t, file, c, sound_taken, why) : !add_video(t, file.size, c, video_taken, why))
      return false;
  }
  out = std::move(c);
  return true;
}
