// Finder metadata files. The input is split at its first NUL byte into "finder.tsv"
// (before) and "folders.tsv" (after), written into a scratch folder and read. Whatever
// is read is written back, read again from the rewritten file, and must give the same
// records (the rewrite only drops lines the reader skipped).
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "storage/finder_metadata.h"

namespace fs = std::filesystem;

namespace {

const fs::path& scratch() {
  static const fs::path dir = [] {
    const std::string pattern = fuzz_scratch_folder("finder_tsv_fuzz").string();
    return fs::path(pattern);
  }();
  return dir;
}

bool same(const FinderEntry& a, const FinderEntry& b) {
  return a.name == b.name && a.type == b.type && a.creator == b.creator && a.flags == b.flags;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* nul = std::find(data, data + size, uint8_t(0));
  fuzz_write_file(scratch() / "finder.tsv", data, size_t(nul - data));
  const uint8_t* rest = nul == data + size ? nul : nul + 1;
  fuzz_write_file(scratch() / "folders.tsv", rest, size_t(data + size - rest));

  finder_metadata_reset();
  const FolderMetadata first = get_folder_metadata(scratch());
  for (const auto& [host, entry] : first.files) {
    if (host.empty()) std::abort();
    // Mac names are hex pairs: they survive the encoding both ways.
    if (hex_decode(hex_encode(entry.name)) != entry.name) std::abort();
  }
  write_finder_tsv(scratch());
  finder_metadata_reset();
  const FolderMetadata again = get_folder_metadata(scratch());
  if (again.files.size() != first.files.size()) std::abort();
  for (const auto& [host, entry] : first.files) {
    auto it = again.files.find(host);
    if (it == again.files.end() || !same(it->second, entry)) std::abort();
  }
  if (again.folders != first.folders) std::abort();
  finder_metadata_reset();
  return 0;
}
