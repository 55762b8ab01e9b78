/*
 * Answers the guest's questions about running processes and special folders as if the game were
 * the one application running, started by a launcher. The registered handlers take arguments from
 * the guest registers from r3 up, leave the result code in r3 and write everything else through
 * guest addresses. Process details are filled in by fill_process_info and folders are resolved by
 * find_folder, both of which lean on the virtual file system for names, volumes and directory ids.
 */
#include "storage/process_manager.h"

#include "runtime/log.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "runtime/services.h"
#include "runtime/startup.h"
#include "storage/vfs.h"

namespace fs = std::filesystem;

namespace {
constexpr uint32_t kCurrentProcessLow = 2;
constexpr uint32_t kLauncherLow = 1;
constexpr uint32_t kAppl = 0x4150504C;       // 'APPL'
constexpr uint32_t kGameCreator = 0x56486170;  // 'VHap'
// Needs suspend and resume, can run in the background, activates when brought forward.
constexpr uint32_t kProcessMode = 0x4000 | 0x1000 | 0x0800;

struct SpecialFolder {
  uint32_t type;
  const char* first;
  const char* second;  // null when the folder lies directly in the volume's root
};
constexpr SpecialFolder kSpecialFolders[] = {
    {0x6D616373, "System Folder", nullptr},             // 'macs'
    {0x6374726C, "System Folder", "Control Panels"},    // 'ctrl'
    {0x6465736B, "Desktop Folder", nullptr},            // 'desk'
    {0x6578746E, "System Folder", "Extensions"},        // 'extn'
    {0x70726566, "System Folder", "Preferences"},       // 'pref'
    {0x74656D70, "Temporary Items", nullptr},           // 'temp'
    {0x74727368, "Trash", nullptr},                     // 'trsh'
};

// The process number is two 32-bit words, high then low. Both are stored before r3 is overwritten,
// since r3 holds their address on entry and the result on return.
void h_GetCurrentProcess(GuestContext& ctx) {
  guest_write32(ctx.r[3], 0);
  guest_write32(ctx.r[3] + 4, kCurrentProcessLow);
  ctx.r[3] = 0;
}

void h_GetProcessInformation(GuestContext& ctx) {
  fill_process_info(ctx.r[4], heap_free_total());
  ctx.r[3] = 0;
}

void h_FindFolder(GuestContext& ctx) {
  // The 16-bit result is sign-extended, so an error of -43 reaches the guest as 0xFFFFFFD5 and
  // still tests as negative.
  ctx.r[3] = uint32_t(int32_t(find_folder(ctx.r[4], ctx.r[6], ctx.r[7])));
}

VH_REGISTER_HANDLER("GetCurrentProcess", h_GetCurrentProcess);
VH_REGISTER_HANDLER("GetProcessInformation", h_GetProcessInformation);
VH_REGISTER_HANDLER("FindFolder", h_FindFolder);
}  // namespace

void fill_process_info(uint32_t info, uint32_t free_mem) {
  const std::string name = vfs_application_name();
  // The caller sets the pointers at offsets 4 and 56 beforehand; they are read, not written, and a
  // null one skips that output.
  if (uint32_t name_ptr = guest_read32(info + 4)) write_str255(name_ptr, name);
  guest_write32(info + 8, 0);
  guest_write32(info + 12, kCurrentProcessLow);
  guest_write32(info + 16, kAppl);
  guest_write32(info + 20, kGameCreator);
  guest_write32(info + 24, kProcessMode);
  guest_write32(info + 28, kApplicationHeapStart);
  guest_write32(info + 32, kApplicationHeapSize);
  guest_write32(info + 36, free_mem);
  guest_write32(info + 40, 0);
  guest_write32(info + 44, kLauncherLow);
  guest_write32(info + 48, 0);
  guest_write32(info + 52, uint32_t(mac_ticks()));
  if (uint32_t spec_ptr = guest_read32(info + 56))
    write_fsspec(spec_ptr, HostFSSpec{vfs_default_vrefnum(), vfs_default_dir_id(), name});
}

int16_t find_folder(uint32_t folder_type, uint32_t vrefnum_addr, uint32_t dir_id_addr) {
  const SpecialFolder* folder = nullptr;
  for (const SpecialFolder& f : kSpecialFolders)
    if (f.type == folder_type) folder = &f;
  fs::path root;
  // The volume is queried only for a known type, and failure returns before either output address
  // is written.
  if (!folder || !vfs_volume_info(kUserVRefNum, nullptr, &root)) {
    log_print(LOG_UNIMPL, "FindFolder type %08X unsupported\n", folder_type);
    return kFnfErr;
  }
  // For 'pref' this gives System Folder/Preferences under the user volume's root; 'trsh' stops at
  // Trash.
  fs::path path = root / folder->first;
  if (folder->second) path /= folder->second;
  std::error_code ec;
  fs::create_directories(path, ec);  // a folder that cannot be made is still answered
  guest_write16(vrefnum_addr, uint16_t(kUserVRefNum));
  guest_write32(dir_id_addr, uint32_t(vfs_dir_id_for_path(kUserVRefNum, path)));
  return kNoErr;
}
