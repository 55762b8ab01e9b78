// Movies: the full-screen movies between screens, the item movie of the inventory panel
// and the texture movie that plays straight into a wall's pixels.
#include "game/shell/movies.h"


namespace game {
namespace {
constexpr uint32_t kMoviesStr255Size = 256;
constexpr uint32_t kRefnumLocal = 0, kMovieLocal = 4, kBoxLocal = 8, kSpecLocal = 16, kNameLocal = 88;
constexpr uint32_t kMovieFrameSize = kNameLocal + kMoviesStr255Size;
constexpr uint32_t kNoResourceId = 0, kNoName = 0, kNoChangedFlag = 0;
constexpr int16_t kMoviesReadPermission = 1, kNewMovieActive = 1;
constexpr uint32_t kNormalRate = 0x10000;
constexpr uint16_t kMouseAndKeyEvents = 62, kMoviesEveryEvent = 0xFFFF;
constexpr uint16_t kStopMovieEvents = 42;  // mouse-down, key-down, auto-key
constexpr uint16_t kMouseDownWhat = 1, kKeyDownWhat = 3, kAutoKeyWhat = 5;
constexpr uint32_t kWaitTicks = 2;
constexpr int16_t kTextureDepth = 8;
constexpr uint32_t kNoNewDeviceKeepLocal = 10;
constexpr uint16_t kRowBytesPixMapFlag = 0x8000;
constexpr uint32_t kMoviesBitmapBytesPerRow = 4;  // bitmap_definition +4: -1 for runs

// The template's copy in `name` with the number's hundreds, tens and units added to its
// characters L-6, L-5 and L-4. False, and no name, when the template is too short to hold
// them: a shorter one would write into its length byte.
bool movie_name(uint32_t name, uint32_t template_address, int16_t number) {
  for (uint32_t i = 0; i < kMovieNameTemplateSize; ++i) store<uint8_t>(name + i, load<uint8_t>(template_address + i));
  int32_t length = load<uint8_t>(name);
  if (length < 7) return false;
  int32_t n = number;
  uint32_t at = name + uint32_t(length - 6);
  store<uint8_t>(at, uint8_t(load<uint8_t>(at) + divw(n, 100)));
  store<uint8_t>(at + 1, uint8_t(load<uint8_t>(at + 1) + divw(n, 10) % 10));
  store<uint8_t>(at + 2, uint8_t(load<uint8_t>(at + 2) + n % 10));
  return true;
}

bool has_quicktime(Routine& self) { return u8(self.call(machine_has_quicktime)) != 0; }
bool failed(uint32_t result) { return s16(result) != 0; }

// The movie's box moved to (0, 0).
void box_at_origin(Routine& self, uint32_t movie, Ref<rect_data> box) {
  self.call_import(Import::GetMovieBox, movie, box.address);
  self.call_import(Import::OffsetRect, box.address, int16_t(-box.get(rect_data::left)),
                   int16_t(-box.get(rect_data::top)));
}

void stop_and_dispose(Routine& self, uint32_t movie) {
  if (u8(self.call_import(Import::IsMovieDone, movie)) == 0) self.call_import(Import::StopMovie, movie);
  self.call_import(Import::DisposeMovie, movie);
}

// The texture movie's world with its own pixels again, disposed of.
void release_texture_world(Routine& self) {
  uint32_t pixmap = load<uint32_t>(self.call_import(Import::GetGWorldPixMap, texture_movie_gworld.get()));
  store<uint32_t>(pixmap + kPixMapBaseAddr, texture_movie_pixels.get());
  self.call_import(Import::DisposeGWorld, texture_movie_gworld.get());
}
}  // namespace
}  // namespace game

// machine_has_quicktime() -> Boolean: both the movie and the image compression services.
VH_ROUTINE(machine_has_quicktime) {
  Frame<4> frame(self);
  uint32_t response = frame.local(0);
  bool has = !failed(self.call_import(Import::Gestalt, four_cc("qtim"), response)) &&
             !failed(self.call_import(Import::Gestalt, four_cc("icmp"), response));
  ctx.r[3] = has ? 1 : 0;
}

// show_movie(index, double size) -> Boolean: movie `index` of the movie names, centred in
// the screen window, played until it ends or a click or key stops it.
VH_ROUTINE(show_movie) {
  int16_t index = int16_t(s16(ctx.r[3]));
  bool double_size = u8(ctx.r[4]) != 0;
  Frame<kMovieFrameSize + event_record::kSize> frame(self);
  uint32_t refnum = frame.local(kRefnumLocal), movie_out = frame.local(kMovieLocal), spec = frame.local(kSpecLocal);
  Ref<rect_data> box{frame.local(kBoxLocal)};
  Ref<event_record> event{frame.local(kMovieFrameSize)};
  uint32_t played = 0;
  if (!has_quicktime(self) ||
      failed(self.call(get_file_spec, spec, kMovieNameStrings, index, kMovieFolderStrings)) ||
      failed(self.call_import(Import::EnterMovies))) {
    ctx.r[3] = 0;
    return;
  }
  if (!failed(self.call_import(Import::OpenMovieFile, spec, refnum, kMoviesReadPermission))) {
    if (!failed(self.call_import(Import::NewMovieFromFile, movie_out, load<int16_t>(refnum), kNoResourceId, kNoName,
                                 kNewMovieActive, kNoChangedFlag))) {
      uint32_t movie = load<uint32_t>(movie_out);
      self.call(SetMovieColors, movie);
      box_at_origin(self, movie, box);
      uint32_t window = screen_window.get();
      uint32_t saved_vis = 0, playback_vis = 0;
      if (double_size) {
        box.set(rect_data::right, int16_t(2 * box.get(rect_data::right)));
        box.set(rect_data::bottom, int16_t(2 * box.get(rect_data::bottom)));
        saved_vis = load<uint32_t>(window + kPortVisRgn);
        playback_vis = self.call_import(Import::NewRgn);
        self.call_import(Import::RectRgn, playback_vis, load<uint32_t>(saved_vis) + kRegionBBox);
        store<uint32_t>(window + kPortVisRgn, playback_vis);
      }
      self.call(AdjustRect, window + kPortRect, box.address, box.address, int16_t(0));
      if (box.get(rect_data::left) < 0)
        self.call_import(Import::OffsetRect, box.address, int16_t(-box.get(rect_data::left)), int16_t(0));
      if (box.get(rect_data::top) < 0)
        self.call_import(Import::OffsetRect, box.address, int16_t(0), int16_t(-box.get(rect_data::top)));
      self.call_import(Import::SetMovieBox, movie, box.address);
      self.call_import(Import::SetMovieGWorld, movie, screen_window.get(), uint32_t(0));
      self.call_import(Import::GoToBeginningOfMovie, movie);
      self.call_import(Import::PrerollMovie, movie, uint32_t(0), kNormalRate);
      self.call_import(Import::FlushEvents, kMouseAndKeyEvents, uint16_t(0));
      self.call_import(Import::StartMovie, movie);
      played = 1;
      bool stopped = false;
      while (u8(self.call_import(Import::IsMovieDone, movie)) == 0) {
        if (stopped) break;
        self.call_import(Import::WaitNextEvent, kStopMovieEvents, event.address, kWaitTicks, uint32_t(0));
        uint16_t what = event.get(event_record::what);
        if (what == kMouseDownWhat || what == kKeyDownWhat || what == kAutoKeyWhat) {
          stopped = true;
          self.call_import(Import::StopMovie, movie);
        }
        self.call(global_idle_proc);
        self.call_import(Import::MoviesTask, movie, uint32_t(0));
        self.poll();
      }
      self.call(paint_window_black);
      self.call(SetSystemColors);
      self.call(paint_window_black);
      self.call_import(Import::DisposeMovie, movie);
      if (double_size) {
        self.call_import(Import::DisposeRgn, playback_vis);
        store<uint32_t>(window + kPortVisRgn, saved_vis);
      }
    }
    self.call_import(Import::CloseMovieFile, load<int16_t>(refnum));
  }
  self.call_import(Import::ExitMovies);
  ctx.r[3] = played;
}

// SetMovieColors(movie): at an 8-bit interface, the movie's colours on the screen, its
// darkest colour moved to the last entry.
VH_ROUTINE(SetMovieColors) {
  uint32_t movie = ctx.r[3];
  if (interface_bit_depth.get() != 8) return;
  Frame<4> frame(self);
  uint32_t ctab_out = frame.local(0);
  store<uint32_t>(ctab_out, 0);
  self.call_import(Import::GetMovieColorTable, movie, ctab_out);
  uint32_t ctab = load<uint32_t>(ctab_out);
  if (ctab == 0) return;
  self.call_import(Import::HLock, ctab);
  uint32_t table = load<uint32_t>(ctab);
  // Only the entries the table holds are looked at; a full table has 256 and its last is
  // entry 255.
  int32_t count = load<int16_t>(table + kCTabSize) + 1;
  if (count > 256) count = 256;
  int32_t darkest = -1;
  uint32_t lowest = 65535;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t spec = table + kCTabTable + kCTabColorSpecSize * uint32_t(i);
    uint32_t brightness =
        (uint32_t(load<uint16_t>(spec + 2)) + load<uint16_t>(spec + 4) + load<uint16_t>(spec + 6)) / 3;
    if (brightness < lowest) {
      lowest = brightness;
      darkest = i;
    }
    self.poll();
  }
  if (darkest >= 0 && count > 0) {
    uint32_t a = table + kCTabTable + kCTabColorSpecSize * uint32_t(darkest);
    uint32_t b = table + kCTabTable + kCTabColorSpecSize * uint32_t(count - 1);
    for (uint32_t k = 2; k < 8; k += 2) {
      uint16_t t = load<uint16_t>(a + k);
      store<uint16_t>(a + k, load<uint16_t>(b + k));
      store<uint16_t>(b + k, t);
    }
  }
  self.call_import(Import::HUnlock, ctab);
  uint32_t colors = self.call_import(Import::NewPtr, kMovieColorTableSize);
  self.call(build_color_table, colors, ctab);
  self.call(assert_world_color_table, colors, uint32_t(0));
  self.call_import(Import::DisposePtr, colors);
  self.call_import(Import::DisposeCTable, ctab);
}

// show_item_movie(panel, number): the item movie prepared in the panel's proportions, not
// started.
VH_ROUTINE(show_item_movie) {
  uint32_t panel = ctx.r[3];
  int16_t number = int16_t(s16(ctx.r[4]));
  if (!has_quicktime(self)) return;
  Frame<kMovieFrameSize + 16> frame(self);
  uint32_t refnum = frame.local(kRefnumLocal), spec = frame.local(kSpecLocal), name = frame.local(kNameLocal);
  uint32_t port = frame.local(kMovieFrameSize), device = port + 4, scaled = port + 8;
  Ref<rect_data> box{frame.local(kBoxLocal)};
  if (!movie_name(name, item_movie_name_template.address, number)) return;
  self.call(stop_item_movie);
  self.call_import(Import::FlushEvents, kMoviesEveryEvent, uint16_t(0));
  if (failed(self.call(get_file_name_spec, spec, name, kMovieFolderStrings))) return;
  if (failed(self.call_import(Import::EnterMovies))) return;
  if (failed(self.call_import(Import::OpenMovieFile, spec, refnum, kMoviesReadPermission))) return;
  if (failed(self.call_import(Import::NewMovieFromFile, item_movie.address, load<int16_t>(refnum), kNoResourceId,
                              kNoName, kNewMovieActive, kNoChangedFlag))) {
    item_movie.set(0);
  } else {
    uint32_t movie = item_movie.get();
    box_at_origin(self, movie, box);
    box.set(rect_data::right, int16_t(2 * box.get(rect_data::right)));
    box.set(rect_data::bottom, int16_t(2 * box.get(rect_data::bottom)));
    // ScaleRect fills its result from the panel before it reads the proportions, so the
    // result must not be the doubled box itself.
    self.call(ScaleRect, panel, box.address, scaled);
    self.call_import(Import::SetMovieBox, movie, scaled);
    self.call_import(Import::GetGWorld, port, device);
    self.call_import(Import::SetMovieGWorld, movie, load<uint32_t>(port), load<uint32_t>(device));
    self.call_import(Import::GoToBeginningOfMovie, movie);
    self.call_import(Import::PrerollMovie, movie, uint32_t(0), kNormalRate);
    self.call_import(Import::MoviesTask, movie, uint32_t(0));
  }
  self.call_import(Import::CloseMovieFile, load<int16_t>(refnum));
}

// start_item_movie(rect): the prepared item movie plays in `rect`, the music paused.
VH_ROUTINE(start_item_movie) {
  uint32_t rect = ctx.r[3];
  if (item_movie.get() == 0) return;
  self.call_import(Import::SetMovieBox, item_movie.get(), rect);
  self.call(pause_music, uint8_t(1));
  self.call_import(Import::StartMovie, item_movie.get());
}

// is_done_item_movie() -> Boolean: true without an item movie.
VH_ROUTINE(is_done_item_movie) {
  uint32_t movie = item_movie.get();
  if (movie == 0) {
    ctx.r[3] = 1;
    return;
  }
  self.call_import(Import::UpdateMovie, movie);
  self.call_import(Import::MoviesTask, movie, uint32_t(0));
  ctx.r[3] = u8(self.call_import(Import::IsMovieDone, movie));
}

VH_ROUTINE(stop_item_movie) {
  uint32_t movie = item_movie.get();
  if (movie == 0) return;
  stop_and_dispose(self, movie);
  item_movie.set(0);
  self.call_import(Import::ExitMovies);
  self.call(pause_music, uint8_t(0));
}

// setup_texture_movie(bitmap, number): movie `number` plays into the texture's pixels.
VH_ROUTINE(setup_texture_movie) {
  uint32_t bitmap = ctx.r[3];
  int16_t number = int16_t(s16(ctx.r[4]));
  if (texture_movie.get() != 0 || !has_quicktime(self)) return;
  // A frame is written whole from the first column's address on: a texture stored as runs
  // holds less than that, and no movie plays into it.
  if (load<int16_t>(bitmap + kMoviesBitmapBytesPerRow) == -1) return;
  Frame<kMovieFrameSize> frame(self);
  uint32_t refnum = frame.local(kRefnumLocal), spec = frame.local(kSpecLocal), name = frame.local(kNameLocal);
  Ref<rect_data> box{frame.local(kBoxLocal)};
  int16_t width = load<int16_t>(bitmap + kBitmapWidth), height = load<int16_t>(bitmap + kBitmapHeight);
  box.set(rect_data::top, 0);
  box.set(rect_data::left, 0);
  box.set(rect_data::bottom, height);
  box.set(rect_data::right, width);
  uint32_t device = self.call_import(Import::GetGDevice);
  if (failed(self.call_import(Import::NewGWorld, texture_movie_gworld.address, kTextureDepth, box.address, uint32_t(0),
                              device, kNoNewDeviceKeepLocal)))
    return;
  uint32_t pixmap = load<uint32_t>(self.call_import(Import::GetGWorldPixMap, texture_movie_gworld.get()));
  texture_movie_pixels.set(load<uint32_t>(pixmap + kPixMapBaseAddr));
  // The movie draws where the texture's pixels begin: the address its first row entry holds.
  // The table itself is the renderer's way into the texture and stays as it is.
  store<uint32_t>(pixmap + kPixMapBaseAddr, load<uint32_t>(bitmap + kBitmapFirstRowAddress));
  store<uint16_t>(pixmap + kPixMapRowBytes, uint16_t(uint16_t(load<int16_t>(bitmap + kBitmapWidth)) | kRowBytesPixMapFlag));
  // Without its movie the world gives the texture back and goes: a world left pointing
  // into the texture would be lost at every try.
  if (!movie_name(name, texture_movie_name_template.address, number) ||
      failed(self.call(get_file_name_spec, spec, name, kMovieFolderStrings))) {
    release_texture_world(self);
    return;
  }
  if (failed(self.call_import(Import::EnterMovies))) {
    release_texture_world(self);
    return;
  }
  if (failed(self.call_import(Import::OpenMovieFile, spec, refnum, kMoviesReadPermission))) {
    self.call_import(Import::ExitMovies);
    release_texture_world(self);
    return;
  }
  if (failed(self.call_import(Import::NewMovieFromFile, texture_movie.address, load<int16_t>(refnum), kNoResourceId,
                              kNoName, kNewMovieActive, kNoChangedFlag))) {
    texture_movie.set(0);
    self.call_import(Import::ExitMovies);
    release_texture_world(self);
  } else {
    uint32_t movie = texture_movie.get();
    box_at_origin(self, movie, box);
    box.set(rect_data::right, load<int16_t>(bitmap + kBitmapWidth));
    box.set(rect_data::bottom, load<int16_t>(bitmap + kBitmapHeight));
    self.call_import(Import::SetMovieBox, movie, box.address);
    self.call_import(Import::SetMovieGWorld, movie, texture_movie_gworld.get(), uint32_t(0));
    self.call_import(Import::GoToBeginningOfMovie, movie);
    self.call_import(Import::PrerollMovie, movie, uint32_t(0), kNormalRate);
    self.call_import(Import::MoviesTask, movie, uint32_t(0));
    self.call_import(Import::SetMovieBox, movie, box.address);
    self.call(pause_music, uint8_t(1));
    self.call_import(Import::StartMovie, movie);
  }
  self.call_import(Import::CloseMovieFile, load<int16_t>(refnum));
}

// is_done_texture_movie() -> Boolean: false without a texture movie.
VH_ROUTINE(is_done_texture_movie) {
  uint32_t movie = texture_movie.get();
  if (movie == 0) {
    ctx.r[3] = 0;
    return;
  }
  self.call_import(Import::UpdateMovie, movie);
  self.call_import(Import::MoviesTask, movie, uint32_t(0));
  ctx.r[3] = u8(self.call_import(Import::IsMovieDone, movie));
}

VH_ROUTINE(stop_texture_movie) {
  uint32_t movie = texture_movie.get();
  if (movie == 0) return;
  stop_and_dispose(self, movie);
  texture_movie.set(0);
  self.call_import(Import::ExitMovies);
  release_texture_world(self);
  self.call(pause_music, uint8_t(0));
}
