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
uint32_t import_index(const char* name) {
  for (uint32_t i = 0; i < kImportCount; ++i)
    if (std::string(import_names[i]) == name) return i;
  return kImportCount;
}

Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }
}  // namespace

std::vector<uint8_t> fake_game_application() {
  using namespace fake_game;
  constexpr uint32_t kMainVectorOffset = kMainVectorAddress - kDataSectionAddress;
  constexpr uint32_t kSlotOffset = kGameTocValue - kDataSectionAddress + kSlotBase;
  PidataWriter data;
  data.zero(kMainVectorOffset);
  Bytes vector = be32(kStartRoutine);
  Bytes toc = be32(kGameTocValue);
  vector.insert(vector.end(), toc.begin(), toc.end());
  data.block(vector);
  data.zero(kSlotOffset - kMainVectorOffset - 8);
  data.zero(4 * fake_game::kImportCount);
  data.zero(kDataSectionSize - kSlotOffset - 4 * fake_game::kImportCount);

  RelocWriter reloc;
  reloc.set_position(kSlotOffset);
  for (const char* name : kImports) reloc.lg_by_import(import_index(name));
  PefLoaderSpec loader;
  loader.relocations.push_back({1, reloc.words, std::nullopt, std::nullopt});
  Bytes code(16, 0);
  return build_pef(game_shaped_spec(code, data, loader));
}

FakeGameFolder write_fake_game_folder(const std::filesystem::path& root) {
  FakeGameFolder out;
  out.game = root / "game";
  std::filesystem::create_directories(out.game / "Vexhold");
  Bytes app = fake_game_application();
  write_bytes(out.game / "Vexhold" / "Vexhold", app);
  std::vector<uint8_t> fork;
  res_write_fork({}, fork);
  write_bytes(out.game / "Vexhold" / "Vexhold.rsrc", fork);
  out.digest = sha1_hex(app.data(), app.size());
  return out;
}
