#include "support/fake_game_app.h"

#include <string>

#include "fake_game/layout.h"
#include "runtime/guest_memory.h"
#include "runtime/registry.h"
#include "runtime/sha1.h"
#include "storage/resource_fork.h"
#include "support/guest.h"
#include "support/pef_writer.h"
#include "support/storage_fixtures.h"

namespace {
// Gives the position of `name` in the import table, or kImportCount when the table lacks it.
uint32_t import_index(const char* name) {
  for (uint32_t i = 0; i < kImportCount; ++i)
    if (std::string(import_names[i]) == name) return i;
  return kImportCount;
}

Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

void put16(Bytes& b, int32_t v) {
  b.push_back(uint8_t(uint16_t(v) >> 8));
  b.push_back(uint8_t(v));
}

// An item list of (type, top, left, bottom, right, text) items.
struct Item {
  uint8_t type;
  int16_t top, left, bottom, right;
  std::string text;
};
Bytes ditl(const std::vector<Item>& items) {
  Bytes b;
  // The list starts with its item count less one: two items give 1, and an empty list gives -1.
  put16(b, int32_t(items.size()) - 1);
  for (const Item& i : items) {
    b.insert(b.end(), 4, 0);
    for (int16_t v : {i.top, i.left, i.bottom, i.right}) put16(b, v);
    b.push_back(i.type);
    b.push_back(uint8_t(i.text.size()));
    b.insert(b.end(), i.text.begin(), i.text.end());
    // Items start on even offsets. "Hardware Acceleration" has 21 characters and so takes a
    // padding byte; "Cancel" has 6 and takes none.
    if (i.text.size() & 1) b.push_back(0);
  }
  return b;
}

ResourceEntry resource(const char* type, int16_t id, Bytes data) {
  ResourceEntry e;
  e.type = uint32_t(type[0]) << 24 | uint32_t(type[1]) << 16 | uint32_t(type[2]) << 8 | uint32_t(type[3]);
  e.id = id;
  e.data = std::move(data);
  return e;
}

// The preferences dialog of the fake game: a movable box at (40, 100)-(300, 500) with OK
// and Cancel, and the options list the port extends with its own check boxes.
std::vector<ResourceEntry> dialog_resources() {
  using namespace fake_game;
  Bytes dlog;
  for (int16_t v : {40, 100, 300, 500}) put16(dlog, v);
  put16(dlog, 1);     // procID: a dialog box
  dlog.push_back(1);  // visible
  dlog.push_back(0);
  dlog.push_back(0);  // no close box
  dlog.push_back(0);
  dlog.insert(dlog.end(), 4, 0);  // refCon
  put16(dlog, kDialogId);
  dlog.push_back(0);  // no title
  dlog.push_back(0);
  std::vector<ResourceEntry> out;
  out.push_back(resource("DLOG", kDialogId, dlog));
  out.push_back(resource("DITL", kDialogId, ditl({{4, 235, 320, 255, 390, "OK"}, {4, 235, 20, 255, 100, "Cancel"}})));
  out.push_back(resource("DITL", kOptionsListId, ditl({{8 | 0x80, 150, 20, 166, 200, "Hardware Acceleration"}})));
  return out;
}
}  // namespace

std::vector<uint8_t> fake_game_application() {
  using namespace fake_game;
  constexpr uint32_t kMainVectorOffset = kMainVectorAddress - kDataSectionAddress;
  // From the section's start to the first import slot: the table of contents' place in the section
  // plus the slots' base within it.
  constexpr uint32_t kSlotOffset = kGameTocValue - kDataSectionAddress + kSlotBase;
  PidataWriter data;
  data.zero(kMainVectorOffset);
  Bytes vector = be32(kStartRoutine);
  Bytes toc = be32(kGameTocValue);
  vector.insert(vector.end(), toc.begin(), toc.end());
  data.block(vector);
  // The filter's vector must directly follow the main one, which is 8 bytes: code address, then
  // table of contents.
  static_assert(kFilterVectorOffset == kMainVectorOffset + 8);
  Bytes filter = be32(kFilterRoutine);
  filter.insert(filter.end(), toc.begin(), toc.end());
  data.block(filter);
  // The 16 bytes taken off are the two vectors already written; the zeros end where the slots
  // begin.
  data.zero(kSlotOffset - kMainVectorOffset - 16);
  data.zero(4 * fake_game::kImportCount);
  data.zero(kDataSectionSize - kSlotOffset - 4 * fake_game::kImportCount);

  RelocWriter reloc;
  // Relocation begins at the first slot and takes one import per slot, so the slots stand in the
  // order of kImports.
  reloc.set_position(kSlotOffset);
  for (const char* name : kImports) reloc.lg_by_import(import_index(name));
  PefLoaderSpec loader;
  loader.relocations.push_back({1, reloc.words, std::nullopt, std::nullopt});
  Bytes code(16, 0);
  return build_pef(game_shaped_spec(code, data, loader));
}

std::vector<ResourceEntry> fake_game_resources() { return dialog_resources(); }

FakeGameFolder write_fake_game_folder(const std::filesystem::path& root) {
  FakeGameFolder out;
  out.game = root / "game";
  std::filesystem::create_directories(out.game / "Vexhold");
  Bytes app = fake_game_application();
  write_bytes(out.game / "Vexhold" / "Vexhold", app);
  std::vector<uint8_t> fork;
  res_write_fork(fake_game_resources(), fork);
  write_bytes(out.game / "Vexhold" / "Vexhold.rsrc", fork);
  // The digest covers the application's data fork alone; changing the resources leaves it as it
  // is.
  out.digest = sha1_hex(app.data(), app.size());
  return out;
}
