// Resource fork images: parsing never reads outside the image, and whatever parses is
// written back and parses again to the same entries (the writer orders the types by
// their code and keeps each type's entries in order).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "storage/resource_fork.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(data, data + size);
  std::vector<ResourceEntry> entries;
  if (!res_parse_fork(image, entries)) return 0;
  std::vector<uint8_t> written;
  if (res_write_fork(entries, written) != kResForkOk) return 0;
  std::vector<ResourceEntry> again;
  if (!res_parse_fork(written, again) || again.size() != entries.size()) std::abort();
  auto by_type = [](const ResourceEntry& a, const ResourceEntry& b) { return a.type < b.type; };
  std::stable_sort(entries.begin(), entries.end(), by_type);
  for (size_t i = 0; i < entries.size(); ++i)
    if (again[i].type != entries[i].type || again[i].id != entries[i].id || again[i].data != entries[i].data ||
        again[i].name != entries[i].name)
      std::abort();
  return 0;
}
