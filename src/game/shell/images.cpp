// The images manager: pictures, picture colour tables and chapter sounds from the images
// file and the scenario file, the depth variant of a picture, a picture drawn centred on
// the screen window, and an oversized picture scrolled across it.
#include <cstring>

#include "game/shell/images.h"

namespace game {
namespace {

constexpr uint32_t kPict = four_cc("PICT"), kClut = four_cc("clut"), kSnd = four_cc("snd ");
constexpr int16_t kImagesNames = 129, kImagesNameIndex = 7, kImagesFolders = 138;
constexpr int16_t kImagesFatalStrings = 128, kNoImagesFileMessage = 5;
constexpr uint8_t kReadPermission = 1;
constexpr uint8_t kHandlePurgeable = 0x40;  // HGetState
constexpr uint32_t kNoNewDevice = 2;
constexpr uint16_t kScrollFlushMask = 62;  // mouse-down, mouse-up, key-down, key-up, auto-key
constexpr uint16_t kScrollStopMask = 42;   // mouse-down, key-down, auto-key

// Makes `file` the current resource file for one lookup and puts the previous one back.
struct CurrentResourceFile {
  Routine& self;
  int16_t saved;
  CurrentResourceFile(Routine& r, int16_t file) : self(r), saved(int16_t(s16(r.call_import(Import::CurResFile)))) {
    self.call_import(Import::UseResFile, file);
  }
  ~CurrentResourceFile() { self.call_import(Import::UseResFile, saved); }
};

Ref<picture_header> picture_of(uint32_t handle) { return Ref<picture_header>{load<uint32_t>(handle)}; }

void copy_rect(uint32_t to, uint32_t from) {
  std::memmove(guest_span(to, rect_data::kSize), guest_span(from, rect_data::kSize), rect_data::kSize);
}

// A picture of the scenario file (or its sound): none while no scenario file is open, so
// the lookup never falls on whichever file happens to be current.
bool scenario_file_open() { return scenario_file_refnum.get() != kNoResourceFile; }

}  // namespace
}  // namespace game

// initialize_images_manager(): opens the images file for the run; the game cannot go on
// without it.
VH_ROUTINE(initialize_images_manager) {
  Frame<fs_spec::kSize + 2> frame(self);
  const uint32_t spec = frame.local(0), is_folder = frame.local(fs_spec::kSize), was_aliased = is_folder + 1;
  int16_t code = int16_t(s16(self.call(get_file_spec, spec, kImagesNames, kImagesNameIndex, kImagesFolders)));
  if (code == 0) {
    self.call_import(Import::ResolveAliasFile, spec, true, is_folder, was_aliased);
    images_file_refnum.set(int16_t(s16(self.call_import(Import::FSpOpenResFile, spec, kReadPermission))));
    code = int16_t(s16(self.call_import(Import::ResError)));
  }
  if (code != 0 || images_file_refnum.get() == kNoResourceFile) {
    self.call(alert_user, int16_t(0), kImagesFatalStrings, kNoImagesFileMessage, code);
    return;
  }
  self.call(atexit, shutdown_images_handler_vector.vector());
}

// set_scenario_images_file(spec): the scenario file becomes the resource fork of `spec`
// (-1 when it cannot be opened).
VH_ROUTINE(set_scenario_images_file) {
  Frame<2> frame(self);
  const uint32_t spec = ctx.r[3], is_folder = frame.local(0), was_aliased = frame.local(1);
  if (scenario_file_refnum.get() != kNoResourceFile) {
    self.call_import(Import::CloseResFile, scenario_file_refnum.get());
    scenario_file_refnum.set(kNoResourceFile);
  }
  self.call_import(Import::ResolveAliasFile, spec, true, is_folder, was_aliased);
  scenario_file_refnum.set(int16_t(s16(self.call_import(Import::FSpOpenResFile, spec, kReadPermission))));
}

// get_picture_resource_from_images(number) -> the picture's handle for the interface's
// depth, or 0.
VH_ROUTINE(get_picture_resource_from_images) {
  const int16_t number = int16_t(s16(ctx.r[3]));
  uint32_t picture;
  {
    CurrentResourceFile current(self, images_file_refnum.get());
    const int16_t id = int16_t(s16(self.call(determine_pict_resource_id, kPict, number, kImages16BitOffset,
                                              kImages32BitOffset)));
    picture = self.call_import(Import::Get1Resource, kPict, id);
  }
  ctx.r[3] = picture;
}

// get_picture_resource_from_scenario(number) -> the picture's handle (made unpurgeable)
// for the interface's depth, or 0.
VH_ROUTINE(get_picture_resource_from_scenario) {
  const int16_t number = int16_t(s16(ctx.r[3]));
  if (!scenario_file_open()) {
    ctx.r[3] = 0;
    return;
  }
  uint32_t picture;
  {
    CurrentResourceFile current(self, scenario_file_refnum.get());
    const int16_t id = int16_t(s16(self.call(determine_pict_resource_id, kPict, number, kScenario16BitOffset,
                                              kScenario32BitOffset)));
    picture = self.call_import(Import::Get1Resource, kPict, id);
    if (picture != 0) self.call_import(Import::HNoPurge, picture);
  }
  ctx.r[3] = picture;
}

// get_sound_resource_from_scenario(id) -> the 'snd ' handle (made unpurgeable), or 0.
VH_ROUTINE(get_sound_resource_from_scenario) {
  const int16_t id = int16_t(s16(ctx.r[3]));
  if (!scenario_file_open()) {
    ctx.r[3] = 0;
    return;
  }
  uint32_t sound;
  {
    CurrentResourceFile current(self, scenario_file_refnum.get());
    sound = self.call_import(Import::Get1Resource, kSnd, id);
    if (sound != 0) self.call_import(Import::HNoPurge, sound);
  }
  ctx.r[3] = sound;
}

// images_picture_exists(number) -> 1 when the images file has the picture.
VH_ROUTINE(images_picture_exists) {
  const uint32_t picture = self.call(get_picture_resource_from_images, int16_t(s16(ctx.r[3])));
  if (picture != 0) self.call_import(Import::ReleaseResource, picture);
  ctx.r[3] = picture != 0 ? 1 : 0;
}

// scenario_picture_exists(number) -> 1 when the scenario file has the picture.
VH_ROUTINE(scenario_picture_exists) {
  const uint32_t picture = self.call(get_picture_resource_from_scenario, int16_t(s16(ctx.r[3])));
  if (picture != 0) self.call_import(Import::ReleaseResource, picture);
  ctx.r[3] = picture != 0 ? 1 : 0;
}

// calculate_picture_clut(id) -> a new color_table for 'clut' id at the interface's depth
// (its colours at 8 bits, a grey ramp otherwise), or 0 when there is no such 'clut' or no
// room for the table.
VH_ROUTINE(calculate_picture_clut) {
  const int16_t id = int16_t(s16(ctx.r[3]));
  const uint32_t clut = self.call_import(Import::GetResource, kClut, id);
  if (clut == 0) {
    ctx.r[3] = 0;
    return;
  }
  self.call_import(Import::HNoPurge, clut);
  const uint32_t table = self.call_import(Import::NewPtr, color_table::kSize);
  if (table != 0) {
    if (interface_bit_depth.get() == 8) {
      self.call(build_color_table, table, clut);
    } else {
      self.call(build_direct_color_table, table, interface_bit_depth.get());
    }
  }
  self.call_import(Import::ReleaseResource, clut);
  ctx.r[3] = table;
}

// build_8bit_system_color_table() -> a new color_table of the system's standard 8-bit
// colours, or 0 when there is no room.
VH_ROUTINE(build_8bit_system_color_table) {
  const uint32_t ctab = self.call_import(Import::GetCTable, int16_t(8));
  const uint32_t table = self.call_import(Import::NewPtr, color_table::kSize);
  if (table != 0 && ctab != 0) self.call(build_color_table, table, ctab);
  if (ctab != 0) self.call_import(Import::DisposeCTable, ctab);
  if (table != 0 && ctab == 0) {
    self.call_import(Import::DisposePtr, table);
    ctx.r[3] = 0;
    return;
  }
  ctx.r[3] = table;
}

VH_ROUTINE(draw_full_screen_pict_resource_from_images) {
  const uint32_t picture = self.call(get_picture_resource_from_images, int16_t(s16(ctx.r[3])));
  self.call(draw_picture, picture);
}

VH_ROUTINE(draw_full_screen_pict_resource_from_scenario) {
  const uint32_t picture = self.call(get_picture_resource_from_scenario, int16_t(s16(ctx.r[3])));
  self.call(draw_picture, picture);
}

// scroll_full_screen_pict_resource_from_scenario(number, slow): a picture wider or taller
// than the window slides across it at 20 pixels a second (10 when slow) until its far edge
// shows, or until a click or key.
VH_ROUTINE(scroll_full_screen_pict_resource_from_scenario) {
  Frame<4 + 8 + 8 + 8 + 8 + 6 + 6 + event_record::kSize> frame(self);
  const uint32_t world = frame.local(0), saved_port = frame.local(4), saved_device = frame.local(8);
  const uint32_t rect = frame.local(12), source = frame.local(20), destination = frame.local(28);
  const uint32_t fore = frame.local(36), back = frame.local(42), event = frame.local(48);
  const int16_t number = int16_t(s16(ctx.r[3]));
  const bool slow = u8(ctx.r[4]) != 0;

  const uint32_t picture = self.call(get_picture_resource_from_scenario, number);
  if (picture == 0) return;
  Ref<picture_header> header = picture_of(picture);
  const int32_t width = wrap_sub(header.get(picture_header::frame_right), header.get(picture_header::frame_left));
  const int32_t height = wrap_sub(header.get(picture_header::frame_bottom), header.get(picture_header::frame_top));
  const bool wide = width > kScreenWidth, tall = height > kScreenHeight;
  self.call_import(Import::HNoPurge, picture);
  header = picture_of(picture);
  copy_rect(rect, header.address + kPicFrame);
  Ref<rect_data> frame_rect{rect};
  self.call_import(Import::OffsetRect, rect, int16_t(wrap_neg(frame_rect.get(rect_data::left))),
                   int16_t(wrap_neg(frame_rect.get(rect_data::top))));

  if (wide || tall) {
    store<uint32_t>(world, 0);
    const int16_t made = int16_t(s16(self.call_import(Import::NewGWorld, world, interface_bit_depth.get(), rect,
                                                      uint32_t(0), world_device.get(), kNoNewDevice)));
    self.call_import(Import::FlushEvents, kScrollFlushMask, uint16_t(0));
    if (made == 0) {
      const uint32_t gworld = load<uint32_t>(world);
      self.call_import(Import::GetGWorld, saved_port, saved_device);
      self.call_import(Import::SetGWorld, gworld, uint32_t(0));
      self.call_import(Import::LockPixels, self.call_import(Import::GetGWorldPixMap, gworld));
      self.call_import(Import::HLock, picture);
      self.call_import(Import::DrawPicture, picture, rect);
      self.call_import(Import::HUnlock, picture);
      self.call_import(Import::SetGWorld, load<uint32_t>(saved_port), load<uint32_t>(saved_device));

      const uint32_t start = self.call_import(Import::TickCount);
      self.call_import(Import::GetGWorld, saved_port, saved_device);
      self.call_import(Import::SetPort, screen_window.get());
      self.call_import(Import::GetForeColor, fore);
      self.call_import(Import::GetBackColor, back);
      self.call_import(Import::RGBForeColor, default_foreground_color.address());
      self.call_import(Import::RGBBackColor, rgb_copy_background.address);

      bool finished = false, stopped = false;
      while (!finished && !stopped) {
        const uint32_t elapsed = self.call_import(Import::TickCount) - start;
        int32_t offset = s16(elapsed / (slow ? 6u : 3u));
        if (wide && offset > width - kScreenWidth) {
          offset = width - kScreenWidth;
          finished = true;
        }
        if (tall && offset > height - kScreenHeight) {
          offset = height - kScreenHeight;
          finished = true;
        }
        self.call_import(Import::SetRect, destination, int16_t(0), int16_t(0), kScreenWidth, kScreenHeight);
        self.call_import(Import::SetRect, source, int16_t(0), int16_t(0), kScreenWidth, kScreenHeight);
        self.call_import(Import::OffsetRect, source, int16_t(wide ? offset : 0), int16_t(tall ? offset : 0));
        // The world's pixel map (its port's PixMap handle, dereferenced) onto the window.
        const uint32_t pixmap = load<uint32_t>(load<uint32_t>(gworld + kPortBitsField));
        self.call_import(Import::CopyBits, pixmap, screen_window.get() + kPortBitsField, source, destination, kSrcCopy,
                         uint32_t(0));
        self.call(global_idle_proc);
        if (u8(self.call_import(Import::GetOSEvent, kScrollStopMask, event)) != 0) {
          const uint16_t what = Ref<event_record>{event}.get(event_record::what);
          stopped = what == 1 || what == 3 || what == 5;
        }
        self.poll();
      }

      self.call_import(Import::RGBForeColor, fore);
      self.call_import(Import::RGBBackColor, back);
      self.call_import(Import::SetGWorld, load<uint32_t>(saved_port), load<uint32_t>(saved_device));
      self.call_import(Import::UnlockPixels, self.call_import(Import::GetGWorldPixMap, gworld));
      self.call_import(Import::DisposeGWorld, gworld);
    }
  }
  self.call_import(Import::ReleaseResource, picture);
}

// determine_pict_resource_id(type, base, offset16, offset32) -> the id of the variant for
// the interface's depth, or of the next shallower one that exists; the base id when none
// does.
VH_ROUTINE(determine_pict_resource_id) {
  const uint32_t type = ctx.r[3];
  const int16_t base = int16_t(s16(ctx.r[4]));
  const int16_t offset16 = int16_t(s16(ctx.r[5])), offset32 = int16_t(s16(ctx.r[6]));
  int16_t depth = interface_bit_depth.get();
  for (;;) {
    int16_t id = base, next = 0;
    if (depth == 16) {
      id = int16_t(base + offset16);
      next = 8;
    } else if (depth == 32) {
      id = int16_t(base + offset32);
      next = 16;
    }
    self.call_import(Import::SetResLoad, false);
    const uint32_t found = self.call_import(Import::GetResource, type, id);
    if (found != 0) self.call_import(Import::ReleaseResource, found);
    self.call_import(Import::SetResLoad, true);
    if (found != 0) {
      ctx.r[3] = uint32_t(int32_t(id));
      return;
    }
    if (next == 0) break;
    depth = next;
    self.poll();
  }
  ctx.r[3] = uint32_t(int32_t(base));
}

// shutdown_images_handler(): the exit procedure; closes the images and scenario files.
VH_ROUTINE(shutdown_images_handler) {
  self.call_import(Import::CloseResFile, images_file_refnum.get());
  if (scenario_file_refnum.get() != kNoResourceFile) self.call_import(Import::CloseResFile, scenario_file_refnum.get());
}

// draw_picture(picture or 0): the picture centred on the screen window (an oversized one
// against its left and top edges), clipped to 640 x 480 and the window's clip region; a
// picture that is not purgeable is released afterwards.
VH_ROUTINE(draw_picture) {
  const uint32_t picture = ctx.r[3];
  if (picture == 0) return;
  Frame<rect_data::kSize + 8> frame(self);
  const uint32_t rect = frame.local(0), saved_port = frame.local(8), saved_device = frame.local(12);
  Ref<rect_data> r{rect};
  copy_rect(rect, picture_of(picture).address + kPicFrame);
  self.call(AdjustRect, screen_window.get() + kPortRect, rect, rect, int16_t(0));
  if (r.get(rect_data::left) < 0) self.call_import(Import::OffsetRect, rect, int16_t(-r.get(rect_data::left)), int16_t(0));
  if (r.get(rect_data::top) < 0) self.call_import(Import::OffsetRect, rect, int16_t(0), int16_t(-r.get(rect_data::top)));
  self.call_import(Import::GetGWorld, saved_port, saved_device);
  self.call_import(Import::SetPort, screen_window.get());
  const uint32_t region = self.call_import(Import::NewRgn);
  if (region != 0) {
    self.call_import(Import::SetRectRgn, region, int16_t(0), int16_t(0), kScreenWidth, kScreenHeight);
    const uint32_t window = screen_window.get();
    const uint32_t own_clip = load<uint32_t>(window + kPortClipRgn);
    self.call_import(Import::SectRgn, region, own_clip, region);
    store<uint32_t>(screen_window.get() + kPortClipRgn, region);
    self.call_import(Import::HLock, picture);
    self.call_import(Import::DrawPicture, picture, rect);
    self.call_import(Import::HUnlock, picture);
    store<uint32_t>(screen_window.get() + kPortClipRgn, own_clip);
    self.call_import(Import::DisposeRgn, region);
  }
  self.call_import(Import::ValidRect, screen_window.get() + kPortRect);
  self.call_import(Import::SetGWorld, load<uint32_t>(saved_port), load<uint32_t>(saved_device));
  if ((self.call_import(Import::HGetState, picture) & kHandlePurgeable) == 0)
    self.call_import(Import::ReleaseResource, picture);
}
