/*
 * Calls FindFolder and the process calls the way the guest would, with results landing in scratch
 * guest memory and read back from there. Folder ids are checked against the host folders under the
 * user volume, and process fields by their offsets in the record. Names and ids that come out are
 * passed on to FSMakeFSSpec, which shows that other file calls accept them.
 */
#include <cstring>

#include "runtime/services.h"
#include "storage/process_manager.h"
#include "storage_fixture.h"

namespace VH_TEST_UNIT {

namespace {
struct ProcessManager : StorageTest {};
// The 16-bit volume number -32768, sign-extended to fill a 32-bit argument.
constexpr uint32_t kOnSystemDisk = 0xFFFF8000;
}  // namespace

TEST_F(ProcessManager, FindFolderPlacesSpecialFoldersOnTheUserVolume) {
  const uint32_t vref = scratch(2), dir = scratch(4);
  ASSERT_EQ(call("FindFolder", {kOnSystemDisk, 0x70726566 /* 'pref' */, 1, vref, dir}), 0);
  EXPECT_EQ(int16_t(guest_read16(vref)), -2);
  const int32_t prefs = int32_t(guest_read32(dir));
  const fs::path prefs_folder = user_root / "System Folder" / "Preferences";
  EXPECT_EQ(vfs_host_path(-2, prefs), vfs_normal_path(prefs_folder));
  write_file(prefs_folder / "Vexhold Prefs", "p");
  // The lower-case name must still find "Vexhold Prefs", with the id from FindFolder used directly
  // as the parent directory.
  EXPECT_EQ(call("FSMakeFSSpec", {uint32_t(-2), uint32_t(prefs), str255("vexhold prefs"), scratch(70)}), 0);

  struct Case {
    uint32_t type;
    const char* folder;
  };
  const Case cases[] = {
      {0x6D616373, "System Folder"},           {0x6374726C, "System Folder/Control Panels"},
      {0x6465736B, "Desktop Folder"},          {0x6578746E, "System Folder/Extensions"},
      {0x74656D70, "Temporary Items"},         {0x74727368, "Trash"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(call("FindFolder", {0, c.type, 0, vref, dir}), 0) << c.folder;  // created whatever the flag
    EXPECT_TRUE(fs::is_directory(user_root / c.folder)) << c.folder;
    const uint32_t id = guest_read32(dir);
    EXPECT_EQ(vfs_host_path(-2, int32_t(id)), vfs_normal_path(user_root / c.folder));
    // The folder exists by now, so a second call has to answer with the same id and not register
    // the directory again.
    ASSERT_EQ(call("FindFolder", {0, c.type, 0, vref, dir}), 0);
    EXPECT_EQ(guest_read32(dir), id) << c.folder;
  }

  // Marker values: a folder type that is not supported must leave both outputs as the caller had
  // them.
  guest_write16(vref, 0x1234);
  guest_write32(dir, 0x12345678);
  EXPECT_EQ(call("FindFolder", {kOnSystemDisk, 0x666F6E74 /* 'font' */, 1, vref, dir}), -43);
  EXPECT_EQ(guest_read16(vref), 0x1234);
  EXPECT_EQ(guest_read32(dir), 0x12345678u);
}

TEST_F(ProcessManager, CurrentProcessAndItsInformation) {
  const uint32_t psn = scratch(8);
  EXPECT_EQ(call("GetCurrentProcess", {psn}), 0);
  EXPECT_EQ(guest_read32(psn), 0u);
  EXPECT_EQ(guest_read32(psn + 4), 2u);

  // Without name and file only the fixed fields change.
  const uint32_t info = scratch(64);
  // The fill makes an untouched field read as 0xEEEEEEEE. The name and spec pointers at 4 and 56
  // are then cleared, because the fill would otherwise pass for addresses to write through.
  std::memset(guest_ptr(info), 0xEE, 60);
  guest_write32(info + 4, 0);
  guest_write32(info + 56, 0);
  fill_process_info(info, 123456);
  EXPECT_EQ(guest_read32(info), 0xEEEEEEEEu);  // processInfoLength is the caller's
  EXPECT_EQ(guest_read32(info + 4), 0u);
  EXPECT_EQ(guest_read32(info + 12), 2u);
  EXPECT_EQ(guest_read32(info + 16), 0x4150504Cu);
  EXPECT_EQ(guest_read32(info + 20), 0x56486170u);
  EXPECT_EQ(guest_read32(info + 24), 0x5800u);
  EXPECT_EQ(guest_read32(info + 28), 0x02000000u);
  EXPECT_EQ(guest_read32(info + 32), 0x08000000u);
  EXPECT_EQ(guest_read32(info + 36), 123456u);
  EXPECT_EQ(guest_read32(info + 44), 1u);
  EXPECT_EQ(guest_read32(info + 48), 0u);
  EXPECT_EQ(guest_read32(info + 56), 0u);

  // With them: the application's name and a spec that finds it.
  write_file(home / "Vexhold", "app");
  const uint32_t name = scratch(256), spec = scratch(70);
  guest_write32(info + 4, name);
  guest_write32(info + 56, spec);
  fill_process_info(info, 0);
  EXPECT_EQ(read_str255(name), "Vexhold");
  HostFSSpec s = read_fsspec(spec);
  EXPECT_EQ(s.vrefnum, -1);
  EXPECT_EQ(s.parent_id, 16);
  // The name in a file spec follows a 2-byte volume number and a 4-byte parent id, hence spec + 6.
  EXPECT_EQ(call("FSMakeFSSpec", {uint32_t(s.vrefnum), uint32_t(s.parent_id), spec + 6, scratch(70)}), 0);
}

}  // namespace VH_TEST_UNIT
