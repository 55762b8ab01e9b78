// Application containers: loading any image into fresh guest memory never reads outside
// the image, never writes outside the code and data sections, and every refusal is one
// of the loader's own error texts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "runtime/guest_memory.h"
#include "runtime/pef_loader.h"
#include "runtime/registry.h"

namespace {
constexpr uint8_t kSentinel = 0xAA;

// Guest ranges the loader must leave alone: the gaps after each section and the import
// areas up to the end of the application area.
struct Range {
  uint32_t begin, end;
};
constexpr Range kUntouched[] = {
    {kCodeSectionAddress + kCodeSectionSize, kDataSectionAddress},
    {kDataSectionAddress + kDataSectionSize, kApplicationAreaStart + kApplicationAreaSize},
};

bool untouched(const Range& r) {
  static uint8_t sentinel[4096];
  if (sentinel[0] != kSentinel) std::memset(sentinel, kSentinel, sizeof sentinel);
  for (uint32_t at = r.begin; at < r.end; at += sizeof sentinel) {
    uint32_t n = std::min<uint32_t>(sizeof sentinel, r.end - at);
    if (std::memcmp(guest_ptr(at), sentinel, n) != 0) return false;
  }
  return true;
}

const std::set<std::string>& error_texts() {
  static const std::set<std::string> texts = {
      "bad RelocLgRepeat",
      "bad RelocLgSetOrBySection subopcode",
      "bad RelocRun subopcode",
      "bad RelocSmIndex subopcode",
      "bad RelocSmRepeat",
      "bad pidata opcode",
      "import count differs from the recompiled build",
      "no loader section",
      "not a PowerPC PEF fragment",
      "pidata overflow",
      "pidata unpacked to the wrong size",
      "relocation outside its section",
      "relocation references a missing import",
      "relocation references an unplaced section",
      "relocation repeats nested too deeply",
      "relocation repeats run too long",
      "relocations for an unexpected section",
      "section outside the file",
      "section sizes differ from the recompiled build",
      "section unpacks beyond its total size",
      "truncated loader section",
      "truncated relocation",
      "truncated relocations",
      "truncated section table",
      "unknown relocation opcode",
  };
  return texts;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  reserve_guest_memory();
  std::memset(guest_ptr(kApplicationAreaStart), kSentinel, kApplicationAreaSize);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PefLoader loader;
  loader.image = data;
  loader.image_size = size;
  bool ok = load_pef(loader);
  if (ok != loader.error.empty()) std::abort();
  if (!ok && !error_texts().count(loader.error)) std::abort();
  if (ok && loader.import_addresses.size() != kImportCount) std::abort();
  for (const Range& r : kUntouched)
    if (!untouched(r)) std::abort();
  return 0;
}
