// The game's Macintosh utility library, first half: strings from string lists and
// formatted into Str255s, the error and debug alerts, files found beside the application
// or in a list of folders, and text specs (font, style and size).
#include <algorithm>
#include <string>

#include "game/libc/libc.h"
#include "game/shell/utilities.h"
#include "runtime/log.h"
#include "runtime/startup.h"
#include "storage/mac_roman.h"

namespace game {
namespace {
constexpr int16_t kFnfErr = -43;
constexpr uint32_t kStr255Size = 256;
constexpr int16_t kFatalAlert = 128, kWarningAlert = 129;
constexpr uint32_t kCurrentProcess = 2;
constexpr uint32_t kProcessInfoSize = 60;
constexpr uint32_t kParamBlockSize = 80;
// ParamBlockRec fields.
constexpr uint32_t kIoCompletion = 12, kIoNamePtr = 18, kIoVRefNum = 22, kIoRefNum = 24, kIoVersNum = 26;
// ProcessInfoRec fields.
constexpr uint32_t kProcessName = 4, kProcessAppSpec = 56;

std::string read_pstring(uint32_t address) {
  uint8_t n = load<uint8_t>(address);
  const uint8_t* p = guest_span(address + 1, n);
  return std::string(p, p + n);
}

// Formats into the Str255 at `buffer` through the game's vsprintf and answers its count.
// The string holds at most 255 characters: text that would not leave room for vsprintf's
// terminating zero within the 256 bytes is formatted into a block of its own and cut, so
// nothing past the string is ever written.
uint32_t format_into_str255(Routine& self, uint32_t buffer, uint32_t format, uint32_t args) {
  const std::string measured = format_guest(format, args);
  if (measured.size() < kStr255Size - 1) {
    uint32_t count = self.call(vsprintf, buffer + 1, format, args);
    uint32_t length = self.call(strlen, buffer + 1);
    store<uint8_t>(buffer, uint8_t(std::min<uint32_t>(length, 255)));
    return count;
  }
  uint32_t block = self.call_import(Import::NewPtr, uint32_t(measured.size() + 1));
  uint32_t count = uint32_t(measured.size());
  if (block != 0) {
    count = self.call(vsprintf, block, format, args);
    uint32_t length = std::min<uint32_t>(self.call(strlen, block), 255);
    std::memcpy(guest_span(buffer + 1, length), guest_span(block, length), length);
    store<uint8_t>(buffer, uint8_t(length));
    self.call_import(Import::DisposePtr, block);
  } else {
    std::memcpy(guest_span(buffer + 1, 255), measured.data(), 255);
    store<uint8_t>(buffer, 255);
  }
  return count;
}

// ParamText with the filler string in all four places, as after every alert.
void clear_param_text(Routine& self) {
  uint32_t filler = alert_filler_string.address;
  self.call_import(Import::ParamText, filler, filler, filler, filler);
}
}  // namespace

std::string fs_spec_name(uint32_t spec) {
  const uint32_t name = spec + fs_spec::name.offset;
  const uint8_t n = std::min<uint8_t>(load<uint8_t>(name), 63);
  const uint8_t* p = guest_span(name + 1, n);
  return std::string(p, p + n);
}

}  // namespace game

// getpstr(buffer, list, index) -> buffer: string index + 1 of 'STR#' list.
VH_ROUTINE(getpstr) {
  uint32_t buffer = ctx.r[3];
  int16_t list = int16_t(s16(ctx.r[4])), index = int16_t(s16(ctx.r[5]));
  self.call_import(Import::GetIndString, buffer, list, int16_t(index + 1));
  ctx.r[3] = buffer;
}

// getcstr(buffer, list, index) -> buffer: as getpstr, as a C string.
VH_ROUTINE(getcstr) {
  uint32_t buffer = ctx.r[3];
  int16_t list = int16_t(s16(ctx.r[4])), index = int16_t(s16(ctx.r[5]));
  self.call_import(Import::GetIndString, buffer, list, int16_t(index + 1));
  self.call_import(Import::p2cstr, buffer);
  ctx.r[3] = buffer;
}

// countstr(list) -> the number of strings of 'STR#' list, 0 without the resource.
VH_ROUTINE(countstr) {
  uint32_t h = self.call_import(Import::GetResource, four_cc("STR#"), int16_t(s16(ctx.r[3])));
  ctx.r[3] = h == 0 ? 0 : uint32_t(int32_t(load<int16_t>(load<uint32_t>(h))));
}

// psprintf(buffer, format, ...) -> vsprintf's count (not cut to 255).
VH_ROUTINE(psprintf) {
  uint32_t args = self.variadic_start(2);
  ctx.r[3] = format_into_str255(self, ctx.r[3], ctx.r[4], args);
}

// pstrcat(destination, source): appends as much of the source as the Str255 holds.
VH_ROUTINE(pstrcat) {
  uint32_t destination = ctx.r[3], source = ctx.r[4];
  uint32_t have = load<uint8_t>(destination);
  uint32_t add = std::min<uint32_t>(load<uint8_t>(source), 255 - have);
  self.call(memmove, destination + 1 + have, source + 1, add);
  store<uint8_t>(destination, uint8_t(load<uint8_t>(destination) + add));
}

// pstrcpy(destination, source) -> destination.
VH_ROUTINE(pstrcpy) {
  uint32_t destination = ctx.r[3], source = ctx.r[4];
  self.call_import(Import::BlockMove, source, destination, int32_t(load<uint8_t>(source)) + 1);
  ctx.r[3] = destination;
}

// alert_user(severity, list, index, error): message index of 'STR#' list as ^0 and the
// error number as ^1; severity 0 shows 'ALRT' 128 and ends the game, 1 shows 'ALRT' 129,
// any other shows nothing.
VH_ROUTINE(alert_user) {
  Frame<kStr255Size> frame(self);
  uint32_t number = frame.local(0);
  int16_t severity = int16_t(s16(ctx.r[3]));
  int16_t list = int16_t(s16(ctx.r[4])), index = int16_t(s16(ctx.r[5]));
  int16_t error = int16_t(s16(ctx.r[6]));
  self.call(psprintf, number, alert_number_format.address, int32_t(error));
  self.call(getpstr, temporary_string.address(), list, index);
  uint32_t filler = alert_filler_string.address;
  self.call_import(Import::ParamText, temporary_string.address(), number, filler, filler);
  if (severity == 0) {
    // The line reaches the log even when nobody is there to close the alert.
    log_print(LOG_START, "alert_user: fatal error: %s (list %d, index %d, error %d)\n",
              mac_roman_to_utf8(read_pstring(temporary_string.address())).c_str(), list, index, error);
    self.call_import(Import::Alert, kFatalAlert, uint32_t(0));
    clear_param_text(self);
    set_shell_exit_code(1);
    self.call(exit, int32_t(-1));
  } else if (severity == 1) {
    self.call_import(Import::Alert, kWarningAlert, uint32_t(0));
    clear_param_text(self);
  } else {
    clear_param_text(self);
  }
}

// dprintf(format, ...) -> vsprintf's count, or 0 while debug alerts are off.
VH_ROUTINE(dprintf) {
  uint32_t args = self.variadic_start(1);
  if (dprintf_enabled.get() == 0) {
    ctx.r[3] = 0;
    return;
  }
  Frame<kStr255Size> frame(self);
  uint32_t text = frame.local(0);
  uint32_t count = format_into_str255(self, text, ctx.r[3], args);
  uint32_t filler = alert_filler_string.address;
  self.call_import(Import::ParamText, text, debug_alert_string.address, filler, filler);
  self.call_import(Import::Alert, kWarningAlert, uint32_t(0));
  clear_param_text(self);
  ctx.r[3] = count;
}

// FSFlush(file, volume) -> OSErr: flushes the file, then the volume.
VH_ROUTINE(FSFlush) {
  Frame<kParamBlockSize> frame(self);
  uint32_t block = frame.local(0);
  int16_t file = int16_t(s16(ctx.r[3])), volume = int16_t(s16(ctx.r[4]));
  std::memset(guest_span(block, kParamBlockSize), 0, kParamBlockSize);
  store<uint32_t>(block + kIoCompletion, 0);
  store<int16_t>(block + kIoRefNum, file);
  store<uint8_t>(block + kIoVersNum, 0);
  int16_t result = int16_t(s16(self.call_import(Import::PBFlushFileSync, block)));
  if (result != 0) {
    ctx.r[3] = uint32_t(int32_t(result));
    return;
  }
  store<uint32_t>(block + kIoNamePtr, 0);
  store<int16_t>(block + kIoVRefNum, volume);
  ctx.r[3] = uint32_t(s16(self.call_import(Import::PBFlushVolSync, block)));
}

// get_my_fsspec(spec) -> OSErr: the running application's FSSpec.
VH_ROUTINE(get_my_fsspec) {
  Frame<8 + kProcessInfoSize + 64> frame(self);
  uint32_t serial = frame.local(0), info = frame.local(8), name = frame.local(8 + kProcessInfoSize);
  uint32_t spec = ctx.r[3];
  store<uint32_t>(serial, 0);
  store<uint32_t>(serial + 4, kCurrentProcess);
  std::memset(guest_span(info, kProcessInfoSize), 0, kProcessInfoSize);
  store<uint32_t>(info, kProcessInfoSize);
  store<uint32_t>(info + kProcessName, name);
  store<uint32_t>(info + kProcessAppSpec, spec);
  ctx.r[3] = uint32_t(s16(self.call_import(Import::GetProcessInformation, serial, info)));
}

// get_file_spec(spec, names, index, paths) -> OSErr: the file named by string index of
// 'STR#' names, beside the application or in one of the folders of 'STR#' paths.
VH_ROUTINE(get_file_spec) {
  Frame<fs_spec::kSize + 2 * kStr255Size + 2> frame(self);
  Ref<fs_spec> application{frame.local(0)};
  uint32_t name = frame.local(70), path = frame.local(70 + kStr255Size);
  uint32_t is_folder = frame.local(70 + 2 * kStr255Size), was_aliased = is_folder + 1;
  uint32_t spec = ctx.r[3];
  int16_t names = int16_t(s16(ctx.r[4])), index = int16_t(s16(ctx.r[5])), paths = int16_t(s16(ctx.r[6]));
  int16_t r = int16_t(s16(self.call(get_my_fsspec, application.address)));
  if (r != 0) {
    ctx.r[3] = uint32_t(int32_t(r));
    return;
  }
  self.call(getpstr, name, names, index);
  r = int16_t(s16(self.call_import(Import::FSMakeFSSpec, application.get(fs_spec::vrefnum),
                                   application.get(fs_spec::parent_id), name, spec)));
  if (r == kFnfErr) {
    int16_t count = int16_t(s16(self.call(countstr, paths)));
    for (int16_t i = 0; i < count; ++i) {
      self.call(getpstr, path, paths, i);
      self.call(pstrcat, path, name);
      r = int16_t(s16(self.call_import(Import::FSMakeFSSpec, application.get(fs_spec::vrefnum),
                                       application.get(fs_spec::parent_id), path, spec)));
      if (r == 0) break;
      self.poll();
    }
  }
  if (r == 0) r = int16_t(s16(self.call_import(Import::ResolveAliasFile, spec, true, is_folder, was_aliased)));
  ctx.r[3] = uint32_t(int32_t(r));
}

// get_file_name_spec(spec, name, paths) -> OSErr: the file `name` beside the application
// or in one of the folders of 'STR#' paths, each folder resolved first.
VH_ROUTINE(get_file_name_spec) {
  Frame<fs_spec::kSize + kStr255Size + 2> frame(self);
  Ref<fs_spec> application{frame.local(0)};
  uint32_t path = frame.local(70);
  uint32_t is_folder = frame.local(70 + kStr255Size), was_aliased = is_folder + 1;
  uint32_t spec = ctx.r[3], name = ctx.r[4];
  int16_t paths = int16_t(s16(ctx.r[5]));
  int16_t r = int16_t(s16(self.call(get_my_fsspec, application.address)));
  if (r != 0) {
    ctx.r[3] = uint32_t(int32_t(r));
    return;
  }
  r = int16_t(s16(self.call_import(Import::FSMakeFSSpec, application.get(fs_spec::vrefnum),
                                   application.get(fs_spec::parent_id), name, spec)));
  if (r == kFnfErr) {
    int16_t count = int16_t(s16(self.call(countstr, paths)));
    for (int16_t i = 0; i < count; ++i) {
      self.call(getpstr, path, paths, i);
      r = int16_t(s16(self.call_import(Import::FSMakeFSSpec, application.get(fs_spec::vrefnum),
                                       application.get(fs_spec::parent_id), path, spec)));
      if (r == 0) r = int16_t(s16(self.call_import(Import::ResolveAliasFile, spec, true, is_folder, was_aliased)));
      if (r == 0) {
        self.call(pstrcat, path, name);
        Ref<fs_spec> folder{spec};
        r = int16_t(s16(self.call_import(Import::FSMakeFSSpec, folder.get(fs_spec::vrefnum),
                                         folder.get(fs_spec::parent_id), path, spec)));
      }
      if (r == 0) break;
      self.poll();
    }
  }
  if (r == 0) r = int16_t(s16(self.call_import(Import::ResolveAliasFile, spec, true, is_folder, was_aliased)));
  ctx.r[3] = uint32_t(int32_t(r));
}

// GetNewTextSpec(spec, id, index): entry index of 'finf' id; without the resource or
// such an entry, font and style 0 and the size kept.
VH_ROUTINE(GetNewTextSpec) {
  uint32_t spec = ctx.r[3];
  int16_t id = int16_t(s16(ctx.r[4]));
  int32_t index = s16(ctx.r[5]);
  uint32_t h = self.call_import(Import::GetResource, four_cc("finf"), id);
  if (h != 0) {
    uint32_t data = load<uint32_t>(h);
    if (index >= 0 && index < load<int16_t>(data)) {
      uint32_t entry = data + kFinfEntries + uint32_t(index) * text_spec::kSize;
      std::memmove(guest_span(spec, text_spec::kSize), guest_span(entry, text_spec::kSize), text_spec::kSize);
      return;
    }
  }
  Ref<text_spec> out{spec};
  out.set(text_spec::font, 0);
  out.set(text_spec::style, 0);
}

// GetFont(spec): the current port's font, style and size.
VH_ROUTINE(GetFont) {
  Frame<4> frame(self);
  uint32_t port_at = frame.local(0);
  Ref<text_spec> spec{ctx.r[3]};
  self.call_import(Import::GetPort, port_at);
  uint32_t port = load<uint32_t>(port_at);
  spec.set(text_spec::font, load<int16_t>(port + kPortTxFont));
  spec.set(text_spec::style, int16_t(load<uint8_t>(port + kPortTxFace)));
  spec.set(text_spec::size, load<int16_t>(port + kPortTxSize));
}

// SetFont(spec): font, style and size of the current port, in this order.
VH_ROUTINE(SetFont) {
  Ref<text_spec> spec{ctx.r[3]};
  self.call_import(Import::TextFont, spec.get(text_spec::font));
  self.call_import(Import::TextFace, spec.get(text_spec::style));
  self.call_import(Import::TextSize, spec.get(text_spec::size));
}
