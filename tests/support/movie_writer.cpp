#include "support/movie_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

namespace movie_writer {

namespace {

using Bytes = std::vector<uint8_t>;

void put(Bytes& b, uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(uint8_t(v >> (8 * i)));
}
void put_type(Bytes& b, const char* type) { b.insert(b.end(), type, type + 4); }
void zeros(Bytes& b, size_t n) { b.insert(b.end(), n, 0); }

// An atom: its size (header included), its type, then `payload`.
Bytes atom(const char* type, const Bytes& payload) {
  Bytes b;
  put(b, uint32_t(payload.size() + 8), 4);
  put_type(b, type);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}
Bytes atoms(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}

struct Yuv {
  int y = 0, u = 0, v = 0;
};

int clamp8(int v) { return std::clamp(v, 0, 255); }

// The format's reconstruction of one pixel from its luminance and colour differences.
Rgb decode(const Yuv& c) {
  return Rgb{uint8_t(clamp8(c.y + 2 * c.v)), uint8_t(clamp8(c.y - c.u / 2 - c.v)), uint8_t(clamp8(c.y + 2 * c.u))};
}

// The luminance and colour differences whose reconstruction comes closest to `want`: the
// exact inverse of the reconstruction, rounded, then the best of its near neighbours.
Yuv encode(Rgb want) {
  const double y = (2.0 * want.r + 4.0 * want.g + want.b) / 7.0;
  const Yuv start{int(std::lround(y)), int(std::lround((want.b - y) / 2)), int(std::lround((want.r - y) / 2))};
  Yuv best = start;
  long best_error = -1;
  for (int dy = -2; dy <= 2; ++dy)
    for (int du = -1; du <= 1; ++du)
      for (int dv = -1; dv <= 1; ++dv) {
        const Yuv c{std::clamp(start.y + dy, 0, 255), std::clamp(start.u + du, -128, 127),
                    std::clamp(start.v + dv, -128, 127)};
        const Rgb got = decode(c);
        const long error = long(got.r - want.r) * (got.r - want.r) + long(got.g - want.g) * (got.g - want.g) +
                           long(got.b - want.b) * (got.b - want.b);
        if (best_error < 0 || error < best_error) {
          best_error = error;
          best = c;
        }
      }
  return best;
}

// The sample description of a video track: 'cvid' at width x height, 72 dpi, 24 bits.
Bytes video_description(int width, int height) {
  Bytes d;
  put_type(d, "cvid");
  zeros(d, 6);
  put(d, 1, 2);              // data reference index
  put(d, 0, 2);              // version
  put(d, 0, 2);              // revision
  put(d, 0, 4);              // vendor
  put(d, 0, 4);              // temporal quality
  put(d, 512, 4);            // spatial quality
  put(d, uint32_t(width), 2);
  put(d, uint32_t(height), 2);
  put(d, 72u << 16, 4);      // horizontal resolution
  put(d, 72u << 16, 4);      // vertical resolution
  put(d, 0, 4);              // data size
  put(d, 1, 2);              // frames per sample
  zeros(d, 32);              // compressor name (Str31)
  put(d, 24, 2);             // depth
  put(d, 0xFFFF, 2);         // no colour table
  return d;
}

// The sample description of a sound track: big-endian signed 16-bit mono at `rate`.
Bytes sound_description(int rate) {
  Bytes d;
  put_type(d, "twos");
  zeros(d, 6);
  put(d, 1, 2);
  put(d, 0, 2);  // version
  put(d, 0, 2);  // revision
  put(d, 0, 4);  // vendor
  put(d, 1, 2);  // channels
  put(d, 16, 2); // sample size
  put(d, 0, 2);  // compression id
  put(d, 0, 2);  // packet size
  put(d, uint32_t(rate) << 16, 4);
  return d;
}

// One track: its header, its media (time scale, handler, media header, data reference)
// and its sample table.
Bytes track(uint32_t id, bool video, int width, int height, uint32_t movie_duration, uint32_t media_scale,
            uint32_t media_duration, const Bytes& description, const Bytes& stts, const Bytes& stsc, const Bytes& stsz,
            const Bytes& stco) {
  Bytes tkhd;
  put(tkhd, 0x0000000F, 4);  // version 0, enabled, in movie, in preview, in poster
  put(tkhd, 0, 4);
  put(tkhd, 0, 4);
  put(tkhd, id, 4);
  put(tkhd, 0, 4);
  put(tkhd, movie_duration, 4);
  zeros(tkhd, 8);
  put(tkhd, 0, 2);                       // layer
  put(tkhd, 0, 2);                       // alternate group
  put(tkhd, video ? 0 : 0x0100, 2);      // volume
  put(tkhd, 0, 2);
  for (uint32_t m : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) put(tkhd, m, 4);
  put(tkhd, video ? uint32_t(width) << 16 : 0, 4);
  put(tkhd, video ? uint32_t(height) << 16 : 0, 4);

  Bytes mdhd;
  put(mdhd, 0, 4);
  put(mdhd, 0, 4);
  put(mdhd, 0, 4);
  put(mdhd, media_scale, 4);
  put(mdhd, media_duration, 4);
  put(mdhd, 0, 2);  // language
  put(mdhd, 0, 2);  // quality

  auto handler = [](const char* component, const char* subtype) {
    Bytes h;
    put(h, 0, 4);
    put_type(h, component);
    put_type(h, subtype);
    zeros(h, 12);  // manufacturer, flags, flags mask
    h.push_back(0);  // empty name
    return h;
  };
  Bytes media_header;
  if (video) {
    put(media_header, 0x00000001, 4);
    put(media_header, 0x0040, 2);  // ditherCopy
    zeros(media_header, 6);
  } else {
    zeros(media_header, 8);
  }
  Bytes dref;
  put(dref, 0, 4);
  put(dref, 1, 4);
  Bytes alis;
  put(alis, 1, 4);  // self-contained
  dref = atoms({dref, atom("alis", alis)});

  Bytes stsd;
  put(stsd, 0, 4);
  put(stsd, 1, 4);
  put(stsd, uint32_t(description.size() + 4), 4);
  stsd.insert(stsd.end(), description.begin(), description.end());

  const Bytes stbl = atom("stbl", atoms({atom("stsd", stsd), atom("stts", stts), atom("stsc", stsc),
                                         atom("stsz", stsz), atom("stco", stco)}));
  const Bytes minf = atom("minf", atoms({atom(video ? "vmhd" : "smhd", media_header),
                                         atom("hdlr", handler("dhlr", "alis")), atom("dinf", atom("dref", dref)),
                                         stbl}));
  const Bytes mdia = atom("mdia", atoms({atom("mdhd", mdhd), atom("hdlr", handler("mhlr", video ? "vide" : "soun")),
                                         minf}));
  return atom("trak", atoms({atom("tkhd", tkhd), mdia}));
}

Bytes table(std::initializer_list<uint32_t> words) {
  Bytes b;
  put(b, 0, 4);  // version and flags
  for (uint32_t w : words) put(b, w, 4);
  return b;
}

}  // namespace

Rgb coded_colour(Rgb want) { return decode(encode(want)); }

std::vector<uint8_t> cinepak_key_frame(int width, int height, const std::vector<Rgb>& bands) {
  // The codebook: one entry per distinct colour, each a solid 2 x 2 block.
  std::vector<Rgb> colours;
  std::vector<uint8_t> band_index;
  for (const Rgb& c : bands) {
    auto it = std::find(colours.begin(), colours.end(), c);
    if (it == colours.end()) colours.push_back(c), it = colours.end() - 1;
    band_index.push_back(uint8_t(it - colours.begin()));
  }
  Bytes codebook;
  for (int k = 0; k < 256; ++k) {
    const Yuv c = k < int(colours.size()) ? encode(colours[size_t(k)]) : Yuv{};
    for (int i = 0; i < 4; ++i) codebook.push_back(uint8_t(c.y));
    codebook.push_back(uint8_t(int8_t(c.u)));
    codebook.push_back(uint8_t(int8_t(c.v)));
  }
  // Every 4 x 4 block takes the colour of the band holding its top row.
  Bytes indexes;
  const int band_count = std::max<int>(1, int(bands.size()));
  for (int y = 0; y < height; y += 4)
    for (int x = 0; x < width; x += 4) indexes.push_back(bands.empty() ? 0 : band_index[size_t(y * band_count / height)]);

  auto chunk = [](uint8_t id, const Bytes& data) {
    Bytes c;
    c.push_back(id);
    put(c, uint32_t(data.size() + 4), 3);
    c.insert(c.end(), data.begin(), data.end());
    return c;
  };
  const Bytes chunks = atoms({chunk(0x22, codebook), chunk(0x32, indexes)});
  Bytes strip;
  strip.push_back(0x10);  // key strip
  put(strip, uint32_t(chunks.size() + 12), 3);
  put(strip, 0, 2);  // top, relative to the strip before (none)
  put(strip, 0, 2);
  put(strip, uint32_t(height), 2);
  put(strip, uint32_t(width), 2);
  strip.insert(strip.end(), chunks.begin(), chunks.end());

  Bytes frame;
  frame.push_back(0);  // strips inherit codebooks (there is one strip)
  put(frame, uint32_t(strip.size() + 10), 3);
  put(frame, uint32_t(width), 2);
  put(frame, uint32_t(height), 2);
  put(frame, 1, 2);
  frame.insert(frame.end(), strip.begin(), strip.end());
  return frame;
}

std::vector<uint8_t> write_movie(const Movie& movie) {
  constexpr uint32_t kMovieScale = 600;
  const uint32_t frame_ticks = uint32_t(std::lround(movie.frame_seconds * kMovieScale));
  const uint32_t frame_count = uint32_t(movie.frames.size());
  const uint32_t duration = frame_ticks * frame_count;

  // The media data: the frames one after another, then the sound.
  Bytes mdat;
  std::vector<uint32_t> frame_offsets, frame_sizes;
  const uint32_t data_start = 8;  // after the 'mdat' header, at the start of the file
  for (const Frame& f : movie.frames) {
    const Bytes coded = cinepak_key_frame(movie.width, movie.height, f.bands);
    frame_offsets.push_back(data_start + uint32_t(mdat.size()));
    frame_sizes.push_back(uint32_t(coded.size()));
    mdat.insert(mdat.end(), coded.begin(), coded.end());
  }
  const uint32_t sound_offset = data_start + uint32_t(mdat.size());
  const uint32_t sound_samples =
      movie.sound_rate > 0 ? uint32_t(std::lround(double(duration) / kMovieScale * movie.sound_rate)) : 0;
  for (uint32_t i = 0; i < sound_samples; ++i) {
    const double t = double(i) / movie.sound_rate;
    put(mdat, uint16_t(int16_t(std::lround(movie.tone_amplitude * std::sin(2 * std::numbers::pi * movie.tone_hz * t)))), 2);
  }

  Bytes mvhd;
  put(mvhd, 0, 4);
  put(mvhd, 0, 4);
  put(mvhd, 0, 4);
  put(mvhd, kMovieScale, 4);
  put(mvhd, duration, 4);
  put(mvhd, 0x00010000, 4);  // preferred rate
  put(mvhd, 0x0100, 2);      // preferred volume
  zeros(mvhd, 10);
  for (uint32_t m : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u}) put(mvhd, m, 4);
  zeros(mvhd, 24);  // preview, poster, selection, current time
  put(mvhd, movie.sound_rate > 0 ? 3 : 2, 4);  // next track id

  Bytes stsz_video;
  put(stsz_video, 0, 4);
  put(stsz_video, 0, 4);  // sizes follow
  put(stsz_video, frame_count, 4);
  for (uint32_t s : frame_sizes) put(stsz_video, s, 4);
  Bytes stco_video;
  put(stco_video, 0, 4);
  put(stco_video, frame_count, 4);
  for (uint32_t o : frame_offsets) put(stco_video, o, 4);
  Bytes moov = atom("mvhd", mvhd);
  const Bytes video = track(1, true, movie.width, movie.height, duration, kMovieScale, duration,
                            video_description(movie.width, movie.height), table({1, frame_count, frame_ticks}),
                            table({1, 1, 1, 1}), stsz_video, stco_video);
  moov.insert(moov.end(), video.begin(), video.end());
  if (sound_samples > 0) {
    const Bytes sound = track(2, false, 0, 0, duration, uint32_t(movie.sound_rate), sound_samples,
                              sound_description(movie.sound_rate), table({1, sound_samples, 1}),
                              table({1, 1, sound_samples, 1}), table({1, sound_samples}), table({1, sound_offset}));
    moov.insert(moov.end(), sound.begin(), sound.end());
  }
  return atoms({atom("mdat", mdat), atom("moov", moov)});
}

}  // namespace movie_writer
