// A saved game: the input restored as the main menu's load command restores one, then ticks
// of play with a frame drawn after each and the overhead map shown. The seeds are a game
// saved after a few ticks of the synthetic map's first level, and the same game with a
// projectile and an effect under way (slots the game had left free), so that the damaged
// copies and the sweeps of every record meet records of both in use; and a game saved after
// it left the first level and came back, whose levels' revisit records are in use.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "game_fuzz.h"
#include "support/wad_writer.h"

namespace {
const char* const kSavedGame = "Fuzz Saved Game";

wad_file::Entry* entry_of(wad_file::Wad& wad, const char (&tag)[5]) {
  for (wad_file::Entry& e : wad.entries)
    if (e.tag == wad_file::tag(tag)) return &e;
  return nullptr;
}

int16_t s16(const std::vector<uint8_t>& d, size_t at) { return int16_t(wad_file::get_u16(d, at)); }

// The first record of `size` bytes whose flags word (at `flags_at`) lacks the in-use bit, or -1.
int free_slot(const std::vector<uint8_t>& d, size_t size, size_t flags_at) {
  for (size_t r = 0; (r + 1) * size <= d.size(); ++r)
    if (!(wad_file::get_u16(d, r * size + flags_at) & 0x8000)) return int(r);
  return -1;
}

// The saved game with projectile 0's type fired and effect 0's type shown where the first
// player stands: each in a free slot of its array, with an object of its owner kind in a free
// object slot (a copy of the player's body's object: its place and shape) that names it back
// and heads the player's polygon's object list. Empty when the game holds no such slots.
std::vector<uint8_t> with_a_projectile_and_an_effect(const std::vector<uint8_t>& saved) {
  constexpr size_t kObjectSize = 50, kPolygonSize = 132, kProjectileSize = 34, kEffectSize = 32;
  constexpr size_t kObjectFlags = 14, kFirstObject = 60;
  wad_file::ParsedFile parsed;
  std::string error;
  if (!wad_file::parse_file(saved, &parsed, &error) || parsed.wads.empty()) return {};
  wad_file::File file = wad_file::file_of(parsed);
  wad_file::Wad& wad = file.wads[0];
  wad_file::Entry *objects = entry_of(wad, "mobj"), *polygons = entry_of(wad, "POLY"),
                  *projectiles = entry_of(wad, "bang"), *effects = entry_of(wad, "fx  "),
                  *players = entry_of(wad, "plyr");
  if (!objects || !polygons || !projectiles || !effects || !players || players->data.size() < 80) return {};
  const int16_t body = s16(players->data, 78), monster = s16(players->data, 76);
  if (body < 0 || size_t(body + 1) * kObjectSize > objects->data.size()) return {};
  const int16_t polygon = s16(objects->data, size_t(body) * kObjectSize + 6);
  if (polygon < 0 || size_t(polygon + 1) * kPolygonSize > polygons->data.size()) return {};
  const size_t first_object = size_t(polygon) * kPolygonSize + kFirstObject;
  // An object of owner kind `kind` for owner `owner`, first in the polygon's list; -1 when
  // no slot is free.
  auto add_object = [&](uint16_t kind, int owner) {
    const int o = free_slot(objects->data, kObjectSize, kObjectFlags);
    if (o < 0 || owner < 0) return -1;
    std::vector<uint8_t>& d = objects->data;
    const size_t at = size_t(o) * kObjectSize;
    std::copy_n(d.begin() + long(size_t(body) * kObjectSize), kObjectSize, d.begin() + long(at));
    wad_file::put_u16(d, at + kObjectFlags, uint16_t(0x8000 | kind));
    wad_file::put_u16(d, at + 24, uint16_t(owner));                                    // its owner
    wad_file::put_u16(d, at + 26, wad_file::get_u16(polygons->data, first_object));   // next in the polygon
    wad_file::put_u16(d, at + 28, 0xFFFF);                                             // no rider
    std::fill_n(d.begin() + long(at + 34), 12, uint8_t(0));                            // at rest
    wad_file::put_u16(polygons->data, first_object, uint16_t(o));
    return o;
  };
  const int projectile = free_slot(projectiles->data, kProjectileSize, 12);
  const int projectile_object = add_object(3, projectile);
  const int effect = free_slot(effects->data, kEffectSize, 4);
  const int effect_object = add_object(4, effect);
  if (projectile_object < 0 || effect_object < 0) return {};
  std::vector<uint8_t> p(kProjectileSize, 0);
  wad_file::put_u16(p, 2, uint16_t(projectile_object));
  wad_file::put_u16(p, 4, 0xFFFF);  // no target
  wad_file::put_u16(p, 8, uint16_t(monster));
  wad_file::put_u16(p, 12, 0x8000);
  wad_file::put_u32(p, 22, 0x10000);  // damage at scale 1
  std::copy(p.begin(), p.end(), projectiles->data.begin() + long(size_t(projectile) * kProjectileSize));
  std::vector<uint8_t> e(kEffectSize, 0);
  wad_file::put_u16(e, 2, uint16_t(effect_object));
  wad_file::put_u16(e, 4, 0x8000);  // in use; it reveals object 0 only if its type says so
  std::copy(e.begin(), e.end(), effects->data.begin() + long(size_t(effect) * kEffectSize));
  return wad_file::build_file(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  game_fuzz::bring_up();
  if (!game_fuzz::seed_folder().empty()) {
    game_fuzz::run_in_child([] {
      if (!game_fuzz::start_new_game(0)) return;
      game_fuzz::play(10);
      game_fuzz::call(game::save_game_file, {game_fuzz::data_file_spec("Seed Game")});
    });
    const std::filesystem::path seed = game_fuzz::harness().data_folder / "Seed Game";
    game_fuzz::seed_from(seed, "synthetic saved game");
    std::ifstream in(seed, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<uint8_t> under_way = with_a_projectile_and_an_effect(bytes);
    if (under_way.empty()) {
      std::fprintf(stderr, "saved_game_fuzz: the synthetic saved game cannot be read\n");
      std::abort();
    }
    game_fuzz::write_host_file(game_fuzz::seed_folder() / "synthetic saved game with a projectile and an effect",
                               under_way.data(), under_way.size());
    // A game that left the first level through its exit (the play's walk ends there), came
    // back to it, and was saved: its revisit records of both levels are in use, and the play
    // of its damaged copies walks into the next level again, which its record brings back.
    game_fuzz::run_in_child([] {
      if (!game_fuzz::start_new_game(0)) return;
      game_fuzz::play();
      if (game::world().get(game::world_state_data::level_number) != 1) return;
      game_fuzz::call(game::transfer_to_new_level, {0, 0});
      if (!game_fuzz::game_plays() || game::world().get(game::world_state_data::level_number) != 0) return;
      game_fuzz::play(10);
      game_fuzz::call(game::save_game_file, {game_fuzz::data_file_spec("Returned Game")});
    });
    const std::filesystem::path returned = game_fuzz::harness().data_folder / "Returned Game";
    if (!std::filesystem::exists(returned)) {
      std::fprintf(stderr, "saved_game_fuzz: the game that left the first level and came back was not saved\n");
      std::abort();
    }
    game_fuzz::seed_from(returned, "synthetic saved game after a level change and return");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  game_fuzz::write_host_file(game_fuzz::harness().data_folder / kSavedGame, data, size);
  game_fuzz::run_in_child([] {
    game_fuzz::call(game::mark_collection, {uint32_t(game::kMenuCollection), 0});
    if (game_fuzz::call(game::load_game_from_file, {game_fuzz::data_file_spec(kSavedGame)}) & 0xFF) {
      game_fuzz::call(game::start_game, {uint32_t(game::kLocalGame), 0});
      game::input_controller_active.set(0);
      game_fuzz::play();
    } else {
      game_fuzz::refused("the restore");
    }
  });
  return 0;
}
