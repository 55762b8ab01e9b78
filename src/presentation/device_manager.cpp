/*
 * Answers guest calls to open and control drivers. Control calls go through driver_control, which
 * picks the driver by the reference number in the parameter block, runs the call at once and
 * stores the result in the block as well as returning it. Colour-table changes are passed on to
 * QuickDraw, while CD calls run under audio_mutex. Opening by name works only for the CD driver.
 */
#include "presentation/device_manager.h"

#include <mutex>

#include "presentation/audio_device.h"
#include "presentation/cd_driver.h"
#include "runtime/guest_memory.h"
#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"

namespace {

// Parameter block fields.
constexpr uint32_t kIoResult = 16, kIoCRefNum = 24, kCsCode = 26, kCsParam = 28;

// csParam holds the address of a VDSetEntryRecord {csTable +0, csStart +4, csCount +6}.
int16_t video_control(uint32_t pb) {
  int16_t cs_code = int16_t(guest_read16(pb + kCsCode));
  // Code 3 sets the screen's entries and code 8 the direct ones. The other codes from 1 to 9 are
  // accepted without effect or log line; codes outside that range are logged, yet also return 0.
  if (cs_code == 3 || cs_code == 8) {
    uint32_t record = guest_read32(pb + kCsParam);
    uint32_t table = guest_read32(record);
    int16_t start = int16_t(guest_read16(record + 4));
    int16_t count = int16_t(guest_read16(record + 6));
    if (cs_code == 3) qd_set_screen_entries(start, count, table);
    else qd_direct_set_entries(start, count, table);
  } else if (cs_code < 1 || cs_code > 9)
    log_print(LOG_UNIMPL, "video driver csCode %d\n", cs_code);
  return 0;
}

}  // namespace

int16_t driver_control(uint32_t pb) {
  int16_t ref = int16_t(guest_read16(pb + kIoCRefNum));
  int16_t result;
  if (ref == kVideoDriverRefNum) {
    result = video_control(pb);
  } else {
    {
      // The lock covers only the CD call and ends before logging; the video branch never takes it.
      // An unknown reference number gets -28.
      std::lock_guard<std::mutex> lock(audio_mutex);
      result = ref == kCdDriverRefNum ? cd_control(pb) : int16_t(-28);
    }
    log_print(LOG_SND, "driver control ref %d csCode %d -> %d\n", ref, int16_t(guest_read16(pb + kCsCode)),
              result);
  }
  guest_write16(pb + kIoResult, uint16_t(result));
  return result;
}

namespace {

void h_OpenDriver(GuestContext& ctx) {
  std::string name = read_str255(ctx.r[3]);
  if (name == ".AppleCD") {
    guest_write16(ctx.r[4], uint16_t(kCdDriverRefNum));
    return set_result(ctx, 0);
  }
  // On refusal the guest's reference number at r4 is left unwritten.
  log_print(LOG_UNIMPL, "OpenDriver(%s): no such driver\n", name.c_str());
  set_result(ctx, -35);
}

// Both forms complete at once; the asynchronous one calls no completion routine.
void h_PBControl(GuestContext& ctx) { set_result(ctx, driver_control(ctx.r[3])); }

// One zeroed 64-byte handle stands for every driver's control entry.
uint32_t control_entry = 0;
void h_GetDCtlEntry(GuestContext& ctx) {
  // Made on first use and shared from then on; the driver asked for in r3 is ignored. If the
  // allocation yields 0, the next call tries again.
  if (!control_entry) control_entry = new_handle(64, true);
  ctx.r[3] = control_entry;
}

VH_REGISTER_HANDLER("OpenDriver", h_OpenDriver);
VH_REGISTER_HANDLER("PBControlSync", h_PBControl);
VH_REGISTER_HANDLER("PBControlAsync", h_PBControl);
VH_REGISTER_HANDLER("GetDCtlEntry", h_GetDCtlEntry);

}  // namespace

void device_manager_reset_for_tests() { control_entry = 0; }
