// A saved game damaged in one field that the rules at load hold: the program brought up on
// the synthetic game folder in a child process, a new game played a few ticks and saved by
// the game itself, one field of the file changed, and the game loaded from it as the main
// menu's load command does. The load must be refused, with the game's alert for a damaged
// level, and the file left as it was: the weapon in the player's hand changed to 0x8000 is
// read as soon as the level is entered (a guest fault, far before the weapon block), as is
// the type of the slot in hand once its weapon is drawn (32767 read 3 MB past the weapon
// definitions, -1 the record before them), a scenery object's type of -32768 as the scenery
// is shuffled at the level's start, an item object's type as the item is picked up (and the
// player's count of it written), a world of nine players (more than the players' records,
// and more than the one a local game has) or of none would never tick, and an object riding
// another while it lies in a polygon's list would leave that list behind when its host
// moves, and a monster of the players' type that no player holds (in the monsters, or in a
// level's revisit record) would be taken for a player's body by every routine that asks for
// its player. After the refusal the program goes on: a new game starts and its world ticks.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/actors/monsters.h"
#include "game/actors/players.h"
#include "game/actors/weapons.h"
#include "game/files/saved_games.h"
#include "game/kit.h"
#include "game/shell/input.h"
#include "game/shell/main_menu.h"
#include "game/shell/shell.h"
#include "game/stand_ins.h"
#include "game/world/objects.h"
#include "game/world/world.h"
#include "storage/vfs.h"
#include "synthetic_digest.h"
#include "support/child_test.h"
#include "support/in_process_game.h"
#include "support/revisit_writer.h"
#include "support/wad_writer.h"

namespace VH_TEST_UNIT {

namespace {

namespace fs = std::filesystem;
using in_process_game::call;

constexpr const char* kSavedGame = "Damaged Game";

using in_process_game::records;

std::vector<uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
bool write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// Damages the saved game's bytes in place: "" when done, else why it could not.
using Damage = std::function<std::string(std::vector<uint8_t>&)>;

// Where the data of the saved game's chunk `tag` lies in the file, and its length; the
// position is past the end when the file has no such chunk.
struct ChunkAt {
  size_t at;
  size_t length;
};
ChunkAt chunk_at(const std::vector<uint8_t>& bytes, uint32_t tag) {
  wad_file::ParsedFile f;
  std::string error;
  if (!wad_file::parse_file(bytes, &f, &error) || f.wads.empty()) return {bytes.size(), 0};
  const int header = wad_file::entry_header_length(f.version, f.entry_header_size);
  int32_t entry = 0;  // the entry's header, from the wad's start
  for (const wad_file::ParsedEntry& e : f.wads[0].entries) {
    const size_t at = size_t(f.wads[0].file_offset) + size_t(entry) + size_t(header);
    if (e.tag == tag && at + e.data.size() <= bytes.size() &&
        std::equal(e.data.begin(), e.data.end(), bytes.begin() + std::ptrdiff_t(at)))
      return {at, e.data.size()};
    entry = e.next_offset;
  }
  return {bytes.size(), 0};
}

// The first object in use of owner kind `kind` in the saved objects gets type `type`.
Damage object_type(int16_t kind, int16_t type) {
  return [kind, type](std::vector<uint8_t>& bytes) -> std::string {
    const ChunkAt objects = chunk_at(bytes, wad_file::tag("mobj"));
    for (size_t o = 0; (o + 1) * game::map_object::kSize <= objects.length; ++o) {
      const size_t at = objects.at + o * game::map_object::kSize;
      const uint16_t flags = wad_file::get_u16(bytes, at + game::map_object::flags.offset);
      if ((flags & game::kObjectSlotUsed) && (flags & game::kObjectOwnerMask) == kind) {
        wad_file::put_u16(bytes, at + game::map_object::owner_index.offset, uint16_t(type));
        return "";
      }
    }
    return "the saved game has no object of kind " + std::to_string(kind) + "\n";
  };
}

// A first rider, `rider`, for an object in use that carries none and rides none (not the
// rider itself): the rider, in use too, then rides it besides lying where it lay.
Damage first_rider(int16_t rider) {
  return [rider](std::vector<uint8_t>& bytes) -> std::string {
    const ChunkAt objects = chunk_at(bytes, wad_file::tag("mobj"));
    const size_t n = objects.length / game::map_object::kSize;
    auto at = [&](size_t o) { return objects.at + o * game::map_object::kSize; };
    auto used = [&](size_t o) { return (wad_file::get_u16(bytes, at(o) + game::map_object::flags.offset) & game::kObjectSlotUsed) != 0; };
    auto first_rider_of = [&](size_t o) { return int16_t(wad_file::get_u16(bytes, at(o) + game::map_object::parasitic_object.offset)); };
    if (size_t(rider) >= n || !used(size_t(rider))) return "the saved game's object " + std::to_string(rider) + " is not in use\n";
    std::vector<bool> carried(n, false);
    for (size_t o = 0; o < n; ++o)
      if (used(o) && first_rider_of(o) >= 0 && size_t(first_rider_of(o)) < n) carried[size_t(first_rider_of(o))] = true;
    for (size_t o = 0; o < n; ++o) {
      if (o == size_t(rider) || !used(o) || first_rider_of(o) != -1 || carried[o]) continue;
      wad_file::put_u16(bytes, at(o) + game::map_object::parasitic_object.offset, uint16_t(rider));
      return "";
    }
    return "the saved game has no object in use free to carry a rider\n";
  };
}

// The world record's count of players.
Damage player_count(int16_t count) {
  return [count](std::vector<uint8_t>& bytes) -> std::string {
    const ChunkAt world = chunk_at(bytes, wad_file::tag("dwol"));
    if (world.length < game::world_state_data::kSize) return "the saved game has no world record\n";
    wad_file::put_u16(bytes, world.at + game::world_state_data::player_count.offset, uint16_t(count));
    return "";
  };
}

// Every weapon slot of every player's weapon record of type `type`: the slot in hand is
// drawn and fired as its type.
Damage every_weapon_slot_of_type(int16_t type) {
  return [type](std::vector<uint8_t>& bytes) -> std::string {
    const ChunkAt weapons = chunk_at(bytes, wad_file::tag("weap"));
    constexpr size_t kRecord = game::player_weapon_data::kSize, kSlot = game::weapon_slot::kSize;
    if (weapons.length == 0 || weapons.length % kRecord != 0)
      return "the saved game's weapon records are " + std::to_string(weapons.length) + " bytes\n";
    for (size_t at = weapons.at; at < weapons.at + weapons.length; at += kRecord)
      for (size_t s = 0; s < size_t(game::kMaximumWeaponsPerPlayer); ++s)
        wad_file::put_u16(bytes, at + game::player_weapon_data::weapons.offset + s * kSlot, uint16_t(type));
    return "";
  };
}

// A world of nine players, each of them the saved player: the world's count and the
// players' records agree, and every player has the body of a player.
std::string nine_players(std::vector<uint8_t>& bytes) {
  wad_file::ParsedFile parsed;
  std::string error;
  if (!wad_file::parse_file(bytes, &parsed, &error)) return "the saved game does not parse: " + error + "\n";
  wad_file::File file = wad_file::file_with_header_of(parsed);
  bool world = false, players = false;
  for (const wad_file::ParsedWad& w : parsed.wads) {
    wad_file::Wad out{w.index, {}, w.application_data};
    for (const wad_file::ParsedEntry& e : w.entries) {
      wad_file::Entry entry{e.tag, e.data, e.offset, {}, {}};
      if (e.tag == wad_file::tag("dwol") && e.data.size() >= game::world_state_data::kSize) {
        wad_file::put_u16(entry.data, game::world_state_data::player_count.offset, 9);
        world = true;
      }
      if (e.tag == wad_file::tag("plyr") && e.data.size() == game::player_data::kSize) {
        for (int i = 1; i < 9; ++i) entry.data.insert(entry.data.end(), e.data.begin(), e.data.end());
        players = true;
      }
      out.entries.push_back(std::move(entry));
    }
    file.wads.push_back(std::move(out));
  }
  if (!world || !players) return "the saved game has no world record or not one player's\n";
  bytes = wad_file::build_file(file);
  return "";
}

// The first monster in use that is no player's body, of the players' type (0): a body that
// no player holds.
std::string monster_of_the_players_type(std::vector<uint8_t>& bytes) {
  const ChunkAt monsters = chunk_at(bytes, wad_file::tag("mOns"));
  for (size_t at = monsters.at; at + game::monster_data::kSize <= monsters.at + monsters.length;
       at += game::monster_data::kSize) {
    if ((wad_file::get_u16(bytes, at + game::monster_data::flags.offset) & game::kMonsterUsed) &&
        wad_file::get_u16(bytes, at + game::monster_data::type.offset) != 0) {
      wad_file::put_u16(bytes, at + game::monster_data::type.offset, 0);
      return "";
    }
  }
  return "the saved game has no monster but the player's body\n";
}

// The revisit record of a level left (level 1, one the saved game has not left) holding a
// monster of the players' type beside one of another type, where the first level's
// polygon 0 lies.
std::string revisit_entry_of_the_players_type(std::vector<uint8_t>& bytes) {
  const ChunkAt records = chunk_at(bytes, game::kRevisitRecordsTag);
  if (records.length != revisit_writer::kChunkSize) return "the saved game has no revisit records\n";
  revisit_writer::Level left;
  left.entries = {{.kind = 2, .type = 1, .x = 512, .y = 512}, {.kind = 2, .type = 0, .x = 600, .y = 512}};
  const std::vector<uint8_t> record = revisit_writer::write_record(left);
  std::copy(record.begin(), record.end(), bytes.begin() + std::ptrdiff_t(records.at + revisit_writer::kRecordSize));
  return "";
}

// The child's run: what went wrong, or "" when everything held.
std::string damaged_load_run(const fs::path& scratch, const Damage& damage) {
  fs::create_directories(scratch / "user");
  fs::copy(VH_SYNTHETIC_GAME, scratch / "game", fs::copy_options::recursive);
  in_process_game::bring_up_to_main_menu(scratch);
  if (!in_process_game::start_new_game(0, records())) return "the new game did not start\n";
  // Ten ticks of a player standing still.
  auto play = [] {
    const uint32_t word_at = records() + 1200;
    game::store<uint32_t>(word_at, 0);
    for (int t = 0; t < 10; ++t) {
      call(game::queue_action_flags, {uint32_t(int32_t(game::local_player_index.get())), word_at, 1});
      game::heartbeat_count.set(game::world().get(game::world_state_data::tick_count) + 1);
      call(game::render_screen, {call(game::update_world)});
    }
  };
  play();
  const uint32_t spec = records() + 1024;
  HostFSSpec s = read_fsspec(game::physics_file_spec.address);
  s.name = kSavedGame;
  write_fsspec(spec, s);
  if ((call(game::save_game_file, {spec}) & 0xFF) == 0) return "the game was not saved\n";

  const fs::path file = scratch / "game" / "Vexhold" / kSavedGame;
  std::vector<uint8_t> bytes = read_bytes(file);
  if (const std::string why = damage(bytes); !why.empty()) return why;
  if (!write_bytes(file, bytes)) return "cannot write the damaged saved game\n";

  std::vector<std::vector<int16_t>> alerts;
  game::set_stand_in(game::entry::alert_user, [&alerts](GuestContext& c) {
    alerts.push_back({int16_t(c.r[3]), int16_t(c.r[4]), int16_t(c.r[5]), int16_t(c.r[6])});
  });
  call(game::mark_collection, {uint32_t(game::kMenuCollection), 0});
  std::string problems;
  if ((call(game::load_and_start_game, {spec}) & 0xFF) != 0) problems += "the damaged saved game was loaded\n";
  call(game::display_loading_map_error);
  // The loading warning of a damaged map file, with the error of a damaged level.
  if (alerts != std::vector<std::vector<int16_t>>{{1, 128, 23, 8}}) {
    problems += "alerts:";
    for (const std::vector<int16_t>& a : alerts)
      problems += " (" + std::to_string(a[0]) + ", " + std::to_string(a[1]) + ", " + std::to_string(a[2]) + ", " +
                  std::to_string(a[3]) + ")";
    problems += ", not the one for a damaged level\n";
  }
  if (read_bytes(file) != bytes) problems += "the failed load changed the saved game\n";
  // The program goes on: a new game then starts and its world moves.
  if (!in_process_game::start_new_game(0, records())) return problems + "no new game started after the refusal\n";
  const int32_t ticks = game::world().get(game::world_state_data::tick_count);
  play();
  if (game::world().get(game::world_state_data::tick_count) != ticks + 10)
    problems += "the new game after the refusal ran " +
                std::to_string(game::world().get(game::world_state_data::tick_count) - ticks) + " ticks of 10\n";
  return problems;
}

std::string run_damaged_load(const Damage& damage) {
  return child_test::run_in_scratch_child("vexhold-damaged-save",
                                          [&](const fs::path& scratch) { return damaged_load_run(scratch, damage); });
}

TEST(DamagedSavedGamePlay, AWeaponInHandPastTheSlotsIsRefusedWithTheGamesAlert) {
  // The players' weapon records: the chunk's 16-byte entry header, then player 0's record,
  // whose first field is the weapon in hand.
  EXPECT_EQ(run_damaged_load([](std::vector<uint8_t>& bytes) -> std::string {
              const std::string text(bytes.begin(), bytes.end());
              const size_t at = text.find("weap");
              if (at == std::string::npos || at + 16 + 312 > bytes.size())
                return "the saved game has no weapon records\n";
              const uint32_t length = uint32_t(bytes[at + 8]) << 24 | uint32_t(bytes[at + 9]) << 16 |
                                      uint32_t(bytes[at + 10]) << 8 | bytes[at + 11];
              if (length == 0 || length % 312 != 0)
                return "the saved game's weapon records are " + std::to_string(length) + " bytes\n";
              bytes[at + 16] = 0x80;
              bytes[at + 17] = 0x00;
              return "";
            }),
            "");
}

struct FieldDamage {
  const char* what;
  Damage damage;
};
void PrintTo(const FieldDamage& d, std::ostream* out) { *out << d.what; }

struct DamagedSavedGameFieldTest : ::testing::TestWithParam<FieldDamage> {};

TEST_P(DamagedSavedGameFieldTest, IsRefusedWithTheGamesAlert) { EXPECT_EQ(run_damaged_load(GetParam().damage), ""); }

const FieldDamage kFieldDamages[] = {
    {"scenery_object_type_of_minus_32768", object_type(game::kObjectOwnerScenery, int16_t(-32768))},
    {"item_object_type_of_minus_32768", object_type(game::kObjectOwnerItem, int16_t(-32768))},
    {"item_object_type_past_the_player_counts", object_type(game::kObjectOwnerItem, 32767)},
    {"nine_players", nine_players},
    // Objects 0 to 3 of the saved level lie in polygons' lists (its scenery, its item, the
    // player's body): a host's move would carry one into another polygon, its list behind.
    {"object_0_rides_another", first_rider(0)},
    {"object_1_rides_another", first_rider(1)},
    {"object_2_rides_another", first_rider(2)},
    {"object_3_rides_another", first_rider(3)},
    // A world of no player runs no tick.
    {"no_players", player_count(0)},
    {"minus_one_players", player_count(-1)},
    // No game writes a weapon type into a slot but its own.
    {"every_weapon_slot_of_type_32767", every_weapon_slot_of_type(32767)},
    {"every_weapon_slot_of_type_minus_1", every_weapon_slot_of_type(-1)},
    // No valid game holds a monster of the players' type that is no player's body, and no
    // level left keeps one in its revisit record.
    {"monster_of_the_players_type_of_no_player", monster_of_the_players_type},
    {"revisit_entry_of_the_players_type", revisit_entry_of_the_players_type},
};
INSTANTIATE_TEST_SUITE_P(Fields, DamagedSavedGameFieldTest, ::testing::ValuesIn(kFieldDamages),
                         [](const ::testing::TestParamInfo<FieldDamage>& info) {
                           return std::string(info.param.what);
                         });

}  // namespace

}  // namespace VH_TEST_UNIT
#endif
