#include "support/synthetic_game.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string_view>

#include "enhancements/smooth_motion.h"
#include "game/render/screen.h"
#include "game/routines.h"
#include "runtime/registry.h"
#include "runtime/sha1.h"
#include "storage/finder_metadata.h"
#include "storage/resource_fork.h"
#include "support/pef_writer.h"
#include "support/dialog_resources.h"
#include "support/interface_resources_writer.h"
#include "support/shapes_file_writer.h"
#include "support/screen_resources.h"
#include "support/shell_dialog_resources.h"
#include "support/synthetic_files.h"
#include "support/synthetic_values.h"

namespace synthetic {
namespace {

using game::DataDeclaration;
using game::DataKind;

constexpr uint32_t kTocOffset = kGameTocValue - kDataSectionAddress;
constexpr uint32_t kMainVectorOffset = kMainVectorAddress - kDataSectionAddress;
static_assert(kStartCode < game::kSyntheticVectorCode && kStartCode < game::detail::kListedAddress[0],
              "the synthetic start routine's code word is no other routine's");

// The alignment of a room of `size` bytes: that of the largest scalar it can hold (8 at
// most). Rooms are not padded past their size, so that a routine that reads or writes past
// a global's declared size reaches the next global and shows in a run, as it would in the
// game's own data, rather than touching padding no one reads.
uint64_t room_alignment(uint64_t size) { return size >= 8 ? 8 : size >= 4 ? 4 : size >= 2 ? 2 : 1; }
uint64_t aligned(uint64_t at, uint64_t size) {
  const uint64_t a = room_alignment(size);
  return (at + a - 1) & ~(a - 1);
}

struct Writer {
  DataLayout& out;
  uint32_t next_free = kTocOffset;  // vectors and storage grow upwards from r2 (and the declarations)

  void put32(uint32_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.bytes[offset + i] = uint8_t(v >> (24 - 8 * i));
  }
  // A code address: relative to the code section and relocated, or 0 as it stands.
  void put_code(uint32_t offset, uint32_t code) {
    if (code == 0) return put32(offset, 0);
    put32(offset, code - kCodeSectionAddress);
    out.relocations.push_back({offset, DataLayout::Reloc::code});
  }
  // A data-section offset, relocated to its guest address.
  void put_data(uint32_t offset, uint32_t target) {
    put32(offset, target);
    out.relocations.push_back({offset, DataLayout::Reloc::data});
  }
  // A transition vector {code, r2}.
  void put_vector(uint32_t offset, uint32_t code) {
    if (code == 0) {
      put32(offset, 0);
      put_data(offset + 4, kTocOffset);
      return;
    }
    put32(offset, code - kCodeSectionAddress);
    put32(offset + 4, kTocOffset);
    out.relocations.push_back({offset, DataLayout::Reloc::vector});
  }
  // Ranges [first, second) in use above next_free: storage at fixed places, and what
  // allocate has put between them.
  std::vector<std::pair<uint32_t, uint32_t>> reserved;

  // `size` bytes above r2, aligned for their size and not padded, at the lowest place free;
  // false when the data section has no room left.
  bool allocate(uint32_t size, uint32_t& offset) {
    uint64_t at = aligned(next_free, size);
    for (bool moved = true; moved;) {
      moved = false;
      for (const auto& [first, last] : reserved)
        if (at < last && at + size > first) {
          at = aligned(last, size);
          moved = true;
        }
    }
    const uint64_t end = at + size;
    if (end > kDataSectionSize) return false;
    offset = uint32_t(at);
    if (reserved.empty()) next_free = uint32_t(end);
    else reserved.emplace_back(offset, uint32_t(end));
    return true;
  }
};

// `size` bytes, aligned for their size, of the data below r2 that no declaration, the main
// transition vector or an earlier gap block covers (the data above r2 being full); false
// when there is no such room. The block's bytes are added to `used`.
bool gap_below_toc(const std::vector<DataDeclaration>& list, uint32_t size,
                   std::vector<std::pair<uint32_t, uint32_t>>& used, uint32_t& offset) {
  std::vector<std::pair<uint32_t, uint32_t>> taken = used;  // [start, end)
  taken.push_back({kMainVectorOffset, kMainVectorOffset + 8});
  for (const DataDeclaration& d : list)
    if (d.below > 0 && d.below <= kTocOffset) taken.push_back({kTocOffset - d.below, kTocOffset - d.below + d.size});
  std::sort(taken.begin(), taken.end());
  uint32_t at = 8;  // the section's first bytes stay zero
  for (const auto& [start, end] : taken) {
    if (start >= at + size && start <= kTocOffset) break;
    at = std::max(at, uint32_t(aligned(end, size)));
  }
  if (uint64_t(at) + size > kTocOffset) return false;
  offset = at;
  used.push_back({at, at + size});
  return true;
}

std::string describe(const DataDeclaration& d) {
  return std::string(d.name) + " (r2-" + std::to_string(d.below) + ", " + std::to_string(d.size) + " bytes)";
}

std::string hex32(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", v);
  return text;
}

// The pattern-initialised form of `bytes`: zero runs and literal blocks.
PidataWriter pack(const std::vector<uint8_t>& bytes) {
  PidataWriter w;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t j = i;
    while (j < bytes.size() && bytes[j] == 0) ++j;
    if (j > i) {
      w.zero(uint32_t(j - i));
      i = j;
      continue;
    }
    // A literal block runs until eight zero bytes in a row (or the end).
    size_t zeros = 0;
    while (j < bytes.size() && zeros < 8) {
      zeros = bytes[j] == 0 ? zeros + 1 : 0;
      ++j;
    }
    if (zeros == 8) j -= 8;
    w.block(std::vector<uint8_t>(bytes.begin() + long(i), bytes.begin() + long(j)));
    i = j;
  }
  return w;
}

// The relocation instructions for `list` (sorted by offset): runs of one kind, with a new
// position wherever the words are not consecutive.
std::vector<uint16_t> relocation_words(std::vector<DataLayout::Relocated> list) {
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
  RelocWriter w;
  uint32_t position = 0;
  size_t i = 0;
  while (i < list.size()) {
    DataLayout::Reloc kind = list[i].kind;
    uint32_t stride = kind == DataLayout::Reloc::vector ? 8 : 4;
    if (list[i].offset != position) w.set_position(list[i].offset);
    position = list[i].offset;
    uint32_t run = 0;
    while (i < list.size() && list[i].kind == kind && list[i].offset == position && run < 512) {
      position += stride;
      ++run;
      ++i;
    }
    switch (kind) {
      case DataLayout::Reloc::code: w.by_sect_c(run); break;
      case DataLayout::Reloc::data: w.by_sect_d(run); break;
      case DataLayout::Reloc::vector: w.tvector8(run); break;
    }
  }
  return w.words;
}

// Writes `bytes` to `path` unless the file holds them already.
bool write_if_changed(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::vector<uint8_t> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (old == bytes) return true;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// A 'MENU' with a title and items of (text, command key; 0 for none), all enabled.
std::vector<uint8_t> menu_resource(int16_t id, const std::string& title,
                                   const std::vector<std::pair<std::string, char>>& items) {
  std::vector<uint8_t> b = {uint8_t(id >> 8), uint8_t(id), 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  b.push_back(uint8_t(title.size()));
  b.insert(b.end(), title.begin(), title.end());
  for (const auto& [text, key] : items) {
    b.push_back(uint8_t(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    b.insert(b.end(), {0, uint8_t(key), 0, 0});
  }
  b.push_back(0);
  return b;
}

// The game's menus: the Apple menu (130), the main menu's commands (129, items in the order
// of the menu screen's buttons) and the commands during play (128).
std::vector<ResourceEntry> menu_resources() {
  std::vector<ResourceEntry> out;
  auto add = [&](int16_t id, std::vector<uint8_t> data) {
    ResourceEntry e;
    e.type = 0x4D454E55;  // 'MENU'
    e.id = id;
    e.data = std::move(data);
    out.push_back(std::move(e));
  };
  add(130, menu_resource(130, "\x14", {{"About Vexhold", 0}}));
  add(129, menu_resource(129, "File", {{"New Game", 'N'}, {"Continue Saved Game", 'O'}, {"Gather Network Game", 'G'},
                                       {"Join Network Game", 'J'}, {"Preferences", ';'}, {"Credits", 0},
                                       {"Quit", 'Q'}, {"-", 0}}));
  add(128, menu_resource(128, "Game", {{"Pause", 'P'}, {"Save Game", 'S'}, {"-", 0}, {"End Game", 0}, {"Quit", 'Q'}}));
  return out;
}

// The game's alerts: the fatal one ('ALRT' 128) and the warning (129), each showing its
// message as ^0 and the error number as ^1; and their messages ('STR#' 128, counted from 0).
// The wording is the synthetic game's own.
std::vector<ResourceEntry> alert_resources() {
  std::vector<ResourceEntry> out;
  auto add = [&](uint32_t type, int16_t id, std::vector<uint8_t> data) {
    ResourceEntry e;
    e.type = type;
    e.id = id;
    e.data = std::move(data);
    out.push_back(std::move(e));
  };
  DitlWriter fatal;
  fatal.item(kDitlButton, {90, 270, 110, 350}, "Quit").item(kDitlStatic, {10, 70, 80, 350}, "^0 (error ^1)");
  add(kAlrtType, 128, alrt_bytes({100, 140, 220, 500}, 128));
  add(kDitlType, 128, fatal.bytes());
  DitlWriter warning;
  warning.item(kDitlButton, {90, 270, 110, 350}, "OK").item(kDitlStatic, {10, 70, 80, 350}, "^0");
  add(kAlrtType, 129, alrt_bytes({100, 140, 220, 500}, 130));
  add(kDitlType, 130, warning.bytes());
  std::vector<std::string> messages(32);
  for (size_t i = 0; i < messages.size(); ++i) messages[i] = "Something went wrong (" + std::to_string(i) + ").";
  messages[0] = "This game needs a PowerPC or 68040 processor.";
  messages[1] = "This game needs Color QuickDraw.";
  messages[2] = "This game needs System 7 or later.";
  messages[3] = "There is not enough memory to play.";
  messages[5] = "A file the game needs is missing.";
  // The key setup's refusals of reserved keys.
  messages[10] = "The comma and period keys change the screen size during the game.";
  messages[11] = "The plus and minus keys zoom the map during the game.";
  messages[12] = "The bracket keys choose the inventory during the game.";
  messages[13] = "That key is kept for the game's own use.";
  messages[14] = "There is not enough memory to load this level.";
  messages[15] = "The physics file is of an older version.";
  messages[16] = "This map has no precalculated indexes; the level may load slowly.";
  messages[23] = "The map file is damaged.";
  messages[31] = "There is not enough memory for a network game.";
  add(kStrListType, 128, string_list_bytes(messages));
  return out;
}

}  // namespace

const std::vector<FixedStorage>& fixed_storage() {
  static const std::vector<FixedStorage> list = {
      {"screen_mode", game::kScreenModeVariable},   {"world_bitmap", game::kWorldBitmapVariable},
      {"world_gworld", game::kWorldGWorldVariable}, {"world_view", game::kWorldViewVariable},
      {"current_player", kCurrentPlayerVariable},   {"world_state", kWorldStateVariable},
      {"lines", kMapLinesVariable},                 {"sides", kMapSidesVariable},
      {"polygons", kMapPolygonsVariable},           {"map_objects", kMapObjectsVariable},
      {"sine_table", kSineTableVariable},           {"cosine_table", kCosineTableVariable},
  };
  return list;
}

DataLayout lay_out_data_section(const std::vector<DataDeclaration>& list,
                                const std::function<uint32_t(size_t)>& vector_code,
                                const std::vector<InitialValue>& values, const std::vector<JumpTableCases>& cases,
                                const std::vector<FixedStorage>& fixed,
                                const std::vector<FunctionWordRoutine>& routines) {
  DataLayout out;
  out.problems = game::check_data_declarations(list);
  if (!out.problems.empty()) return out;
  out.bytes.assign(kDataSectionSize, 0);
  Writer w{out, kTocOffset, {}};
  // Vectors and storage go above every declaration, also above the blocks that lie in the
  // data itself past r2.
  for (const DataDeclaration& d : list) {
    uint64_t end = uint64_t(kTocOffset) - d.below + d.size;
    if (end > w.next_free) w.next_free = uint32_t(std::min<uint64_t>(end, kDataSectionSize));
  }

  // One declaration per name (a repeated name repeats its layout: checked above).
  std::map<std::string_view, size_t> first;
  for (size_t i = 0; i < list.size(); ++i) first.emplace(list[i].name, i);

  for (const auto& [name, i] : first) {
    const DataDeclaration& d = list[i];
    uint32_t start = kTocOffset - d.below;
    if (start < kMainVectorOffset + 8 && start + d.size > kMainVectorOffset)
      out.problems.push_back("over the main transition vector (r2-" +
                             std::to_string(kTocOffset - kMainVectorOffset) + ", 8 bytes): " + describe(d));
  }
  // The routines the application gives the function words that no module names.
  std::map<std::string_view, uint32_t> routine_of_word;
  for (const FunctionWordRoutine& r : routines) {
    auto it = first.find(r.name);
    if (it == first.end()) continue;  // not in this list
    if (list[it->second].kind != DataKind::function || list[it->second].routine) {
      out.problems.push_back(std::string("the routine given ") + r.name +
                             " is for no function word without a routine of its own");
    } else if (r.code - kCodeSectionAddress >= kCodeSectionSize || (r.code & 3) != 0) {
      out.problems.push_back("code address " + hex32(r.code) + " of function word " + r.name +
                             " is no word of the code section");
    } else {
      routine_of_word[r.name] = r.code;
    }
  }
  if (!out.problems.empty()) return out;

  // Storage at the game's own places, where the port reads it; it must lie above every
  // declaration, like all storage.
  std::map<std::string_view, uint32_t> fixed_at;
  for (const FixedStorage& f : fixed) {
    auto it = first.find(f.name);
    if (it == first.end() || list[it->second].kind != DataKind::slot) continue;
    const DataDeclaration& d = list[it->second];
    const uint32_t offset = f.address - kDataSectionAddress;
    if (f.address < kDataSectionAddress || offset < w.next_free || uint64_t(offset) + d.storage > kDataSectionSize) {
      out.problems.push_back("the fixed storage of " + describe(d) + " at " + hex32(f.address) +
                             " is not free data above r2");
      continue;
    }
    for (const auto& [other_first, other_last] : w.reserved)
      if (offset < other_last && offset + d.storage > other_first)
        out.problems.push_back("the fixed storage of " + describe(d) + " at " + hex32(f.address) +
                               " overlaps another's");
    w.reserved.emplace_back(offset, offset + d.storage);
    fixed_at[f.name] = offset;
  }
  if (!out.problems.empty()) return out;

  w.put_vector(kMainVectorOffset, game::entry::start - kCodeSectionAddress < kCodeSectionSize
                                      ? game::entry::start
                                      : kStartCode);

  std::map<uint32_t, uint32_t> vector_of_code;  // one vector per routine
  // Slot storage first, the largest first, so that the room between the fixed places is
  // used well; the vectors then fill what is left.
  std::map<std::string_view, uint32_t> storage_place = fixed_at;
  std::vector<std::pair<uint32_t, std::string_view>> by_size;
  for (const auto& [name, i] : first)
    if (list[i].kind == DataKind::slot && !fixed_at.count(name)) by_size.emplace_back(list[i].storage, name);
  std::stable_sort(by_size.begin(), by_size.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [size, name] : by_size) {
    uint32_t storage = 0;
    if (w.allocate(size, storage)) storage_place[name] = storage;
    else
      out.problems.push_back("no room above r2 for the storage of " + describe(list[first[name]]) + ": " +
                             std::to_string(size) + " bytes");
  }

  std::map<std::string_view, uint32_t> storage_of;  // each slot's storage
  // The room below r2 that no declaration covers, used once the data above r2 is full.
  std::vector<std::pair<uint32_t, uint32_t>> used_gaps;
  for (const auto& [name, i] : first) {
    const DataDeclaration& d = list[i];
    uint32_t word = kTocOffset - d.below;
    switch (d.kind) {
      case DataKind::variable:
        break;
      case DataKind::slot: {
        auto place = storage_place.find(name);
        if (place == storage_place.end()) continue;  // no room: a problem already
        const uint32_t storage = place->second;
        w.put_data(word, storage);
        storage_of[name] = storage;
        break;
      }
      case DataKind::function: {
        auto given = routine_of_word.find(name);
        uint32_t code = d.routine                        ? vector_code(i)
                        : given != routine_of_word.end() ? given->second
                                                         : kUnknownRoutineCode;
        auto known = vector_of_code.find(code);
        uint32_t vector = 0;
        if (code != 0 && known != vector_of_code.end()) {
          vector = known->second;
        } else if (w.allocate(8, vector) || gap_below_toc(list, 8, used_gaps, vector)) {
          w.put_vector(vector, code);
          if (code != 0) vector_of_code[code] = vector;
        } else {
          out.problems.push_back("no room for the transition vector of " + describe(d));
          continue;
        }
        w.put_data(word, vector);
        break;
      }
      case DataKind::jump_table:
        for (uint32_t k = 0; k < d.size / 4; ++k) w.put_code(word + 4 * k, kUnknownCaseAddress);
        break;
    }
  }

  std::map<std::vector<uint8_t>, uint32_t> block_of_bytes;
  for (const InitialValue& v : values) {
    auto it = first.find(v.name);
    const DataDeclaration* d = it == first.end() ? nullptr : &list[it->second];
    // Where the value goes: a slot's storage, or the variable itself.
    uint32_t base = 0, size = 0;
    if (d && d->kind == DataKind::slot && d->storage == v.bytes.size() && storage_of.count(v.name)) {
      base = storage_of[v.name];
      size = d->storage;
    } else if (d && d->kind == DataKind::variable && d->size == v.bytes.size()) {
      base = kTocOffset - d->below;
      size = d->size;
    } else {
      out.problems.push_back(std::string("initial value of ") + v.name + " (" + std::to_string(v.bytes.size()) +
                             " bytes) matches no declared variable or slot storage of that size");
      continue;
    }
    std::copy(v.bytes.begin(), v.bytes.end(), out.bytes.begin() + base);
    for (const FunctionPointer& f : v.functions) {
      if (uint64_t(f.offset) + 4 > size) {
        out.problems.push_back(std::string("function pointer at +") + std::to_string(f.offset) + " lies outside " +
                               v.name);
        continue;
      }
      if (f.code - kCodeSectionAddress >= kCodeSectionSize || (f.code & 3) != 0) {
        out.problems.push_back("code address " + hex32(f.code) + " of a function pointer of " + v.name +
                               " is no word of the code section");
        continue;
      }
      uint32_t vector = 0;
      auto known = vector_of_code.find(f.code);
      if (known != vector_of_code.end()) {
        vector = known->second;
      } else if (w.allocate(8, vector) || gap_below_toc(list, 8, used_gaps, vector)) {
        w.put_vector(vector, f.code);
        vector_of_code[f.code] = vector;
      } else {
        out.problems.push_back("no room for the transition vector of a function pointer of " +
                               std::string(v.name));
        continue;
      }
      w.put_data(base + f.offset, vector);
    }
    for (const DataPointer& b : v.blocks) {
      uint32_t block = 0;
      auto known = block_of_bytes.find(b.bytes);  // blocks of the same bytes are one
      if (uint64_t(b.offset) + 4 > size) {
        out.problems.push_back(std::string("data pointer at +") + std::to_string(b.offset) + " lies outside " + v.name);
      } else if (known != block_of_bytes.end()) {
        w.put_data(base + b.offset, known->second);
      } else if (!w.allocate(uint32_t(b.bytes.size()), block) &&
                 !gap_below_toc(list, uint32_t(b.bytes.size()), used_gaps, block)) {
        out.problems.push_back("no room for a block of " + std::string(v.name) + ": " +
                               std::to_string(b.bytes.size()) + " bytes");
      } else {
        std::copy(b.bytes.begin(), b.bytes.end(), out.bytes.begin() + block);
        w.put_data(base + b.offset, block);
        block_of_bytes[b.bytes] = block;
      }
    }
  }
  for (const JumpTableCases& t : cases) {
    auto it = first.find(t.name);
    const DataDeclaration* d = it == first.end() ? nullptr : &list[it->second];
    if (!d || d->kind != DataKind::jump_table || d->size != 4 * t.cases.size()) {
      out.problems.push_back(std::string("case addresses of ") + t.name + " (" + std::to_string(t.cases.size()) +
                             ") match no declared jump table of that many entries");
      continue;
    }
    for (size_t k = 0; k < t.cases.size(); ++k) {
      uint32_t c = t.cases[k];
      if (c - kCodeSectionAddress >= kCodeSectionSize || (c & 3) != 0) {
        out.problems.push_back(std::string("case address ") + hex32(c) + " of " + t.name +
                               " is no word of the code section");
        continue;
      }
      // Replaces the unknown entry (and its relocation, if it had one).
      uint32_t at = kTocOffset - d->below + 4 * uint32_t(k);
      std::erase_if(out.relocations, [at](const DataLayout::Relocated& r) { return r.offset == at; });
      w.put_code(at, c);
    }
  }
  return out;
}

std::vector<uint8_t> synthetic_application(const DataLayout& layout) {
  PefLoaderSpec loader;
  loader.import_classes.assign(kImportCount, 2);  // transition vectors
  loader.import_names.assign(import_names, import_names + kImportCount);
  loader.relocations.push_back({1, relocation_words(layout.relocations), std::nullopt, std::nullopt});
  std::vector<uint8_t> code(16, 0);
  return build_pef(game_shaped_spec(code, pack(layout.bytes), loader));
}

SyntheticGame write_synthetic_game(const std::filesystem::path& game) {
  SyntheticGame out;
  DataLayout layout = lay_out_data_section(game::data_declarations(), game::synthetic_vector_code);
  if (!layout.problems.empty()) {
    out.problems = layout.problems;
    return out;
  }
  std::vector<uint8_t> app = synthetic_application(layout);
  std::vector<uint8_t> fork;
  std::string why;
  std::vector<ResourceEntry> resources = screen_window_resources();
  for (ResourceEntry& e : settings_dialog_resources()) resources.push_back(std::move(e));
  for (ResourceEntry& e : shell_dialog_resources()) resources.push_back(std::move(e));
  // The game's file names, counted from 0: shapes, sounds, preferences, map, the default
  // saved-game name, (unused), physics, images. Synthetic names: the user's copy has its own.
  resources.push_back(ResourceEntry{kStrListType, 129, "", 0,
                                    string_list_bytes({"Shapes", "Sounds", "Vexhold Preferences", "Map",
                                                       "Untitled Game", "", "Physics", "Images"})});
  // The full-screen movies, counted from 0: the introduction, the prologue and the epilogue.
  // Each is looked for beside the application; the synthetic game ships none of them.
  resources.push_back(ResourceEntry{kStrListType, 145, "", 0,
                                    string_list_bytes({"Introduction Movie", "Prologue Movie", "Epilogue Movie"})});
  // The CD music, counted from 0: two texts the game does not read, the CD driver's name,
  // the CD's name among the sound-input sources and the name of the game's CD volume, which
  // is the game volume itself. Music plays when a soundtrack was imported beside the game.
  resources.push_back(ResourceEntry{kStrListType, 137, "", 0,
                                    string_list_bytes({"Vexhold Soundtrack", "", ".AppleCD", "Internal CD", "Vexhold"})});
  // The folders where the game also looks for its data files, partial paths from the
  // application's folder.
  resources.push_back(ResourceEntry{kStrListType, 138, "", 0, string_list_bytes({std::string(":") + kExtrasFolder + ":"})});
  // The texts of the save dialog's prompt (0) and of the environment pane's item for the
  // default physics file (3); the game reads no other item of the list.
  resources.push_back(
      ResourceEntry{kStrListType, 131, "", 0, string_list_bytes({"Save the game as:", "", "", "Default Physics"})});
  for (ResourceEntry& e : menu_resources()) resources.push_back(std::move(e));
  for (ResourceEntry& e : alert_resources()) resources.push_back(std::move(e));
  for (interface_writer::Resource& r : interface_writer::synthetic_interface_resources()) {
    ResourceEntry e;
    e.type = r.type;
    e.id = r.id;
    e.data = std::move(r.data);
    resources.push_back(std::move(e));
  }
  if (res_write_fork(resources, fork, &why) != kResForkOk) {
    out.problems.push_back("cannot lay out the resource fork: " + why);
    return out;
  }
  const std::string name = "Vexhold";
  auto four = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  auto finder_line = [&](const std::string& file, uint32_t type, uint16_t finder_flags) {
    char flags[8];
    std::snprintf(flags, sizeof flags, "%04x", finder_flags);
    return file + "\t" + hex_encode(file) + "\t" + hex_encode(four(type)) + "\t" + hex_encode(four(kApplicationCreator)) +
           "\t" + flags + "\n";
  };
  // Each folder's Finder information: the game folder's, and that of each sub-folder.
  std::map<std::string, std::string> finder_of = {{"", finder_line(name, kApplicationType, kApplicationFinderFlags)}};

  const std::filesystem::path folder = game / name;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    out.problems.push_back("cannot create " + folder.string() + ": " + ec.message());
    return out;
  }
  std::vector<std::pair<std::filesystem::path, std::vector<uint8_t>>> files = {{folder / name, app},
                                                                              {folder / (name + ".rsrc"), fork}};
  for (GameFile& f : synthetic_game_files()) {
    const std::filesystem::path place = f.folder.empty() ? folder : folder / f.folder;
    if (!finder_of.count(f.folder)) {
      std::filesystem::create_directories(place, ec);
      if (ec) {
        out.problems.push_back("cannot create " + place.string() + ": " + ec.message());
        return out;
      }
      finder_of[f.folder] = "";
    }
    finder_of[f.folder] += finder_line(f.name, f.type, 0);
    if (f.has_resource_fork) {
      std::vector<uint8_t> side;
      if (res_write_fork(f.resources, side, &why) != kResForkOk) {
        out.problems.push_back("cannot lay out the resource fork of " + f.name + ": " + why);
        return out;
      }
      files.emplace_back(place / (f.name + ".rsrc"), std::move(side));
    }
    files.emplace_back(place / f.name, std::move(f.data));
  }
  std::string folders;  // the sub-folders' Mac names: their host names
  for (const auto& [sub, lines] : finder_of) {
    const std::filesystem::path place = sub.empty() ? folder : folder / sub;
    files.emplace_back(place / "finder.tsv", std::vector<uint8_t>(lines.begin(), lines.end()));
    if (!sub.empty()) folders += sub + "\t" + hex_encode(sub) + "\n";
  }
  if (!folders.empty()) files.emplace_back(folder / "folders.tsv", std::vector<uint8_t>(folders.begin(), folders.end()));
  for (const auto& [file, bytes] : files) {
    if (!write_if_changed(file, bytes)) out.problems.push_back("cannot write " + file.string());
  }
  out.digest = sha1_hex(app.data(), app.size());
  return out;
}

}  // namespace synthetic
