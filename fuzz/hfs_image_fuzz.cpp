// HFS volumes as the setup and the system-resource loader meet them: the input is mounted
// as a disk image, every folder reachable from the root is walked and every fork read,
// the setup's count and copy run over the root, and the System Folder's files are read
// as at start-up. Nothing may read outside the image, loop or allocate past what the
// image can hold; what is read must agree with the catalog unless damage was noted.
//
// Seeds: fuzz/corpus/hfs_image_fuzz holds one small volume made by the disk tools
// (an 800 KB volume with a System Folder, a Fonts folder and a few files, its empty
// tail cut off, which the reader accepts as long as the catalog and the forks lie
// inside what is left):
//   dd if=/dev/zero of=v.hfv bs=1k count=800 && hformat -l Seed v.hfv
//   hmkdir ':System Folder' && hmkdir ':System Folder:Fonts' && hmkdir ':Vexhold'
//   hcopy -r <fork> ':System Folder:System' ... then cut the zeros after the last used block.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "storage/hfs.h"
#include "storage/setup.h"

namespace fs = std::filesystem;

namespace {

const fs::path& scratch() {
  static const fs::path dir = [] {
    const std::string pattern = fuzz_scratch_folder("hfs_image_fuzz").string();
    return fs::path(pattern);
  }();
  return dir;
}

void check_fork(const HfsVolume& volume, const std::vector<uint8_t>& fork, uint32_t length) {
  if (fork.size() > length) std::abort();
  if (fork.size() > volume.image.size()) std::abort();  // no fork can be larger than the image
  if (volume.damage.empty() && fork.size() != length) std::abort();  // a short fork is damage
}

void check_host_name(const std::string& name) {
  const std::string host = setup_host_name(name);
  if (host.empty() || host == "." || host == ".." || host.find('/') != std::string::npos ||
      host.find('\0') != std::string::npos || host == "finder.tsv" || host == "folders.tsv")
    std::abort();
}

void walk(const HfsVolume& volume, uint32_t folder, std::set<uint32_t>& seen, int depth) {
  if (!seen.insert(folder).second || depth > 32) return;
  for (const std::string& name : hfs_list_folder(volume, folder)) {
    check_host_name(name);
    HfsFileRecord record;
    if (!hfs_find_record(volume, folder, name, record)) {
      if (volume.damage.empty()) std::abort();  // a listed name is found unless its record is damaged
      continue;
    }
    if (record.is_folder()) {
      walk(volume, record.folder_id(), seen, depth + 1);
    } else {
      check_fork(volume, hfs_read_data_fork(volume, record), record.data_length());
      check_fork(volume, hfs_read_resource_fork(volume, record), record.resource_length());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  HfsVolume volume;
  if (hfs_mount(volume, image)) {
    if (volume.image.size() != size) std::abort();
    std::set<uint32_t> seen;
    walk(volume, kHfsRootFolderId, seen, 0);
    setup_count_files(volume, kHfsRootFolderId);

    // The setup's copy of the root, into a scratch folder removed again.
    const fs::path target = scratch() / "copy";
    std::error_code ec;
    fs::remove_all(target, ec);
    SetupCopyContext context;
    context.volume = &volume;
    if (!setup_copy_tree(context, kHfsRootFolderId, hfs_list_folder(volume, kHfsRootFolderId), target) &&
        context.error.empty())
      std::abort();  // a failure always says why
    fs::remove_all(target, ec);
  }

  // The system-resource loader reads images from files.
  const fs::path file = scratch() / "image.hfv";
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (const SystemResourceFork& fork : hfs_read_system_files(file))
    if (fork.fork.size() > size || (fork.mac_name != "System" && fork.fork.empty())) std::abort();
  return 0;
}
