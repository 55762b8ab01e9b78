// Replacing a file whole from a temporary file beside it (the wad writers' safe save).
#include <string>

#include "game/files/files.h"
#include "storage/file_manager.h"

namespace game {

bool temporary_file_spec(uint32_t target, uint32_t temporary) {
  HostFSSpec spec = read_fsspec(target);
  // A Mac file name holds at most 31 characters: "~", an optional digit, then as much of
  // the target's name as fits.
  const std::string name = spec.name;
  for (int n = 0; n < 1000; ++n) {
    std::string prefix = n == 0 ? std::string("~") : "~" + std::to_string(n);
    std::string candidate = prefix + name.substr(0, 31 - prefix.size());
    HostFSSpec probe{spec.vrefnum, spec.parent_id, candidate};
    std::optional<std::filesystem::path> host = vfs_spec_host_path(probe);
    std::error_code ec;
    bool taken = vfs_find_entry(spec.vrefnum, spec.parent_id, candidate).has_value() ||
                 (host && (std::filesystem::exists(*host, ec) ||
                           std::filesystem::exists(vfs_resource_fork_path(*host), ec)));
    if (!taken) {
      write_fsspec(temporary, probe);
      return true;
    }
  }
  return false;
}

int16_t finish_temporary_file(Routine& self, uint32_t temporary, uint32_t target, bool succeeded) {
  int16_t r = 0;
  if (succeeded) r = fm_replace_file(read_fsspec(temporary), read_fsspec(target));
  if (!succeeded || r != 0) self.call(delete_file, temporary);
  return r;
}

}  // namespace game
