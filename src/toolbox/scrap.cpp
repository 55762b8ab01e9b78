// The scrap's one item, kept on the host, and TextEdit's scrap handle.
#include "toolbox/scrap.h"

#include <vector>

#include "runtime/guest_memory.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"

namespace {

// Keeps one typed item in host memory and copies it to and from guest memory. The handlers pass
// the guest's registers to the functions above them, which share one static record. A put replaces
// the item whole, so a get finds only the latest one. TextEdit's handle sits in the same record
// but is independent of the item: zeroing the scrap leaves it alone.
struct Scrap {
  std::vector<uint8_t> bytes;
  uint32_t type = 0;  // 0: empty
  uint32_t te_handle = 0;
};

Scrap& scrap() {
  static Scrap s;
  return s;
}

}  // namespace

void scrap_zero() {
  scrap().bytes.clear();
  scrap().type = 0;
}

void scrap_put(uint32_t type, const uint8_t* bytes, int32_t count) {
  Scrap& s = scrap();
  s.bytes.assign(bytes, bytes + (count > 0 ? count : 0));
  s.type = type;
}

int32_t scrap_get(uint32_t dest, uint32_t type, uint32_t offset_ptr) {
  const Scrap& s = scrap();
  // The size test is needed as well: an empty scrap has type 0, which a request for type 0 would
  // match.
  if (type != s.type || s.bytes.empty()) return kNoTypeErr;
  if (dest) {
    if (!set_handle_size(dest, uint32_t(s.bytes.size()))) {
      set_mem_error(kMemFullErr);
      return kMemFullErr;
    }
    // The master pointer is read after the resize, because resizing may move the block.
    uint32_t p = guest_read32(dest);
    for (size_t i = 0; i < s.bytes.size(); ++i) guest_write8(p + uint32_t(i), s.bytes[i]);
  }
  if (offset_ptr) guest_write32(offset_ptr, 0);
  return int32_t(s.bytes.size());
}

uint32_t te_scrap_handle() {
  Scrap& s = scrap();
  if (!s.te_handle) s.te_handle = new_handle(0, true);
  return s.te_handle;
}

void scrap_reset_for_tests() { scrap() = Scrap{}; }

namespace {

void h_zero_scrap(GuestContext& ctx) {
  scrap_zero();
  ctx.r[3] = 0;
}

// PutScrap (length, theType, source).
void h_put_scrap(GuestContext& ctx) {
  int32_t count = int32_t(ctx.r[3]);
  // A negative length becomes an empty item; the type is still stored.
  std::vector<uint8_t> bytes(count > 0 ? size_t(count) : 0);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = guest_read8(ctx.r[5] + uint32_t(i));
  scrap_put(ctx.r[4], bytes.data(), int32_t(bytes.size()));
  ctx.r[3] = 0;
}

// GetScrap (hDest, theType, offset ptr).
void h_get_scrap(GuestContext& ctx) { ctx.r[3] = uint32_t(scrap_get(ctx.r[3], ctx.r[4], ctx.r[5])); }

void h_te_scrap_handle(GuestContext& ctx) { ctx.r[3] = te_scrap_handle(); }

}  // namespace

VH_REGISTER_HANDLER("ZeroScrap", h_zero_scrap);
VH_REGISTER_HANDLER("PutScrap", h_put_scrap);
VH_REGISTER_HANDLER("GetScrap", h_get_scrap);
VH_REGISTER_HANDLER("TEScrapHandle", h_te_scrap_handle);
