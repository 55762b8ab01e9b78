// Item lists built by hand for the dialog tests, and the guest handles that hold them.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/guest_memory.h"
#include "runtime/memory_manager.h"
#include "runtime/registry.h"
#include "storage/resource_manager.h"
#include "support/handlers.h"
#include "toolbox/rect.h"

// Builds 'DITL' bytes item by item; the count word follows the items added.
struct DitlBuilder {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(2, 0xFF);
  int count = 0;
  DitlBuilder& item(uint8_t type, QdRect r, const std::string& data, uint32_t handle = 0) {
    auto put16 = [&](int16_t v) {
      bytes.push_back(uint8_t(uint16_t(v) >> 8));
      bytes.push_back(uint8_t(v));
    };
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(handle >> s));
    put16(r.top);
    put16(r.left);
    put16(r.bottom);
    put16(r.right);
    bytes.push_back(type);
    bytes.push_back(uint8_t(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    if (data.size() & 1) bytes.push_back(0);
    ++count;
    uint16_t word = uint16_t(count - 1);
    bytes[0] = uint8_t(word >> 8);
    bytes[1] = uint8_t(word);
    return *this;
  }
  // Two data bytes holding a resource id.
  static std::string id(int16_t v) { return std::string{char(uint16_t(v) >> 8), char(v)}; }
};

// A new handle holding `bytes`.
inline uint32_t handle_of(const std::vector<uint8_t>& bytes) {
  uint32_t h = new_handle(uint32_t(bytes.size()), false);
  if (!bytes.empty()) std::memcpy(guest_ptr(guest_read32(h)), bytes.data(), bytes.size());
  return h;
}

// The bytes a handle holds.
inline std::vector<uint8_t> bytes_of(uint32_t handle) {
  uint32_t mp = guest_read32(handle);
  uint32_t size = handle_size(handle);
  return std::vector<uint8_t>(guest_ptr(mp), guest_ptr(mp) + size);
}

// A resource of the System file's chain entry, and resources added there (made current).
inline ResourceEntry resource(uint32_t type, int16_t id, std::vector<uint8_t> data) {
  ResourceEntry e;
  e.type = type;
  e.id = id;
  e.data = std::move(data);
  return e;
}
inline void add_resources(std::vector<ResourceEntry> entries) {
  res_append_system_file(kSystemResRefNum, "System", std::move(entries));
  res_use_file(kSystemResRefNum);
}

// Runs a registered handler with r3 onwards set from `args`; answers r3.
inline uint32_t run_handler(const char* name, std::initializer_list<uint32_t> args) {
  return handlers::run(name, args);
}

// A Str255 of `text` at `addr`; answers `addr`.
inline uint32_t str255_at(uint32_t addr, const std::string& text) {
  write_str255(addr, text);
  return addr;
}
