#include "support/synthetic_values.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

#include "support/game_setup_resources.h"
#include "support/overhead_map_tables.h"
#include "support/player_life_tables.h"
#include "support/player_tables.h"
#include "support/preference_panes.h"
#include "support/statistics_constants.h"
#include "support/synthetic_files.h"
#include "support/view_constants.h"

namespace synthetic {
namespace {
std::vector<uint8_t> be_double(double v) {
  uint64_t bits = std::bit_cast<uint64_t>(v);
  std::vector<uint8_t> out;
  for (int i = 7; i >= 0; --i) out.push_back(uint8_t(bits >> (8 * i)));
  return out;
}
std::vector<uint8_t> be_float(float v) {
  uint32_t bits = std::bit_cast<uint32_t>(v);
  return {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)};
}
// Eight single-precision exponents, one per gamma level.
std::vector<uint8_t> gamma_exponents() {
  std::vector<uint8_t> out;
  for (int level = 0; level < 8; ++level) {
    std::vector<uint8_t> one = be_float(1.3f - 0.1f * float(level));
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}
// A zero-terminated text in a block of `size` bytes; a text that does not fit with its
// zero is refused rather than cut.
std::vector<uint8_t> cstring(const char* text, size_t size) {
  if (std::char_traits<char>::length(text) + 1 > size) throw std::length_error(std::string("no room for ") + text);
  std::vector<uint8_t> out(size, 0);
  for (size_t k = 0; text[k] && k + 1 < size; ++k) out[k] = uint8_t(text[k]);
  return out;
}
// A Str255-form text in a block of `size` bytes; a text that does not fit is refused.
std::vector<uint8_t> pstring(const char* text, size_t size) {
  if (std::char_traits<char>::length(text) + 1 > size) throw std::length_error(std::string("no room for ") + text);
  std::vector<uint8_t> out(size, 0);
  for (size_t k = 0; text[k] && k + 1 < size; ++k, ++out[0]) out[k + 1] = uint8_t(text[k]);
  return out;
}
std::vector<uint8_t> screen_sequence_bytes() {
  const struct {
    int16_t first, count;
    int32_t ticks;
  } sequences[7] = {{1000, 2, 15}, {0, 0, 0}, {0, 0, 0}, {1002, 1, 15}, {1003, 1, 30}, {1002, 1, 30}, {1003, 1, 15}};
  std::vector<uint8_t> out;
  for (const auto& q : sequences)
    for (uint32_t v : {uint32_t(uint16_t(q.first)) << 16 | uint16_t(q.count), uint32_t(q.ticks)})
      for (int k = 3; k >= 0; --k) out.push_back(uint8_t(v >> (8 * k)));
  return out;
}
// 256 characters mapped to themselves, or with capitals folded to lower case.
std::vector<uint8_t> identity_map(bool fold) {
  std::vector<uint8_t> out(256);
  for (int c = 0; c < 256; ++c) out[size_t(c)] = uint8_t(fold && c >= 'A' && c <= 'Z' ? c + 32 : c);
  return out;
}
std::vector<uint8_t> be16(int32_t v) { return {uint8_t(uint16_t(v) >> 8), uint8_t(v)}; }
std::vector<uint8_t> be16s(std::initializer_list<int16_t> list) {
  std::vector<uint8_t> out;
  for (int16_t v : list) {
    std::vector<uint8_t> one = be16(v);
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}
void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = uint8_t(v >> 8);
  out[at + 1] = uint8_t(v);
}
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  put16(out, at, uint16_t(v >> 16));
  put16(out, at + 2, uint16_t(v));
}

// The colour-table procedures of the fades.
enum FadeProc : uint32_t {
  kTint = 0x01006EB4,
  kRandomize = 0x01006F48,
  kNegate = 0x0100707C,
  kDodge = 0x01007188,
  kBurn = 0x0100725C,
  kSoftTint = 0x01007308,
};
struct Fade {
  FadeProc proc;
  uint16_t red, green, blue;
  int32_t initial, final, period;
  uint16_t flags;
  int16_t priority;
};
// Synthetic fade types: 0 to black, 1 from black, 2 the interface's fade in (the one that
// runs while the event loop goes on), 3 and 4 the interface's fades out, 5 black; all but
// 2 at once (a blocking fade spins the whole time it lasts, which the watched start-up run
// pays for line by line); then the game's flashes and the tints of the lasting effects.
// A fade without a period shows its initial strength and stays there, so the ones at once
// start where they end: black for 0, 3 and 4, the colours themselves for 1 (with which a
// level starts).
const std::vector<Fade>& fades() {
  static const std::vector<Fade> list = {
      {kTint, 0, 0, 0, 0x10000, 0x10000, 0, 0x0001, 0},
      {kTint, 0, 0, 0, 0, 0, 0, 0x0001, 0},
      {kTint, 0, 0, 0, 0x10000, 0, 20, 0x0001, 0},
      {kTint, 0, 0, 0, 0x10000, 0x10000, 0, 0x0001, 0},
      {kTint, 0, 0, 0, 0x10000, 0x10000, 0, 0x0001, 0},
      {kTint, 0, 0, 0, 0x10000, 0x10000, 0, 0x0001, 0},
      {kTint, 0xFFFF, 0, 0, 0xC000, 0, 15, 0, 10},             // hurt
      {kTint, 0xFFFF, 0xFFFF, 0, 0x8000, 0, 15, 0, 5},         // a pickup
      {kRandomize, 0, 0, 0, 0x4000, 0, 30, 0x0002, 20},        // static
      {kNegate, 0, 0, 0, 0x10000, 0, 20, 0, 20},               // a flash of negative
      {kDodge, 0xFFFF, 0x8000, 0, 0xA000, 0, 30, 0, 15},       // burning
      {kBurn, 0xFFFF, 0x4000, 0, 0xA000, 0, 30, 0, 15},        // a fiercer burn
      {kSoftTint, 0, 0x4000, 0xFFFF, 0x8000, 0x8000, 0, 0, 0},  // under a liquid
      {kSoftTint, 0xFFFF, 0x4000, 0, 0x8000, 0x8000, 0, 0, 0},  // under a burning liquid
  };
  return list;
}
std::vector<uint8_t> fade_definition_bytes() {
  std::vector<uint8_t> out(26 * 32, 0);
  for (size_t i = 0; i < fades().size(); ++i) {
    const Fade& f = fades()[i];
    size_t at = 26 * i;
    put16(out, at + 4, f.red);
    put16(out, at + 6, f.green);
    put16(out, at + 8, f.blue);
    put32(out, at + 10, uint32_t(f.initial));
    put32(out, at + 14, uint32_t(f.final));
    put32(out, at + 18, uint32_t(f.period));
    put16(out, at + 22, f.flags);
    put16(out, at + 24, uint16_t(f.priority));
  }
  return out;
}
// The lasting effects: under a liquid, under a burning liquid, and two stronger forms.
std::vector<uint8_t> fade_effect_bytes() {
  std::vector<uint8_t> out(6 * 4, 0);
  const std::pair<int16_t, int32_t> effects[] = {{12, 0x8000}, {13, 0x8000}, {12, 0xC000}, {13, 0xC000}};
  for (size_t i = 0; i < 4; ++i) {
    put16(out, 6 * i, uint16_t(effects[i].first));
    put32(out, 6 * i + 2, uint32_t(effects[i].second));
  }
  return out;
}
std::vector<FunctionPointer> fade_procedures() {
  std::vector<FunctionPointer> out;
  for (size_t i = 0; i < fades().size(); ++i) out.push_back({uint32_t(26 * i), fades()[i].proc});
  return out;
}

// The preferences dialog's five panes, each with its four routines' pointers.
std::vector<uint8_t> preference_pane_bytes() {
  std::vector<uint8_t> out;
  for (const PreferencePane& p : preference_panes()) {
    std::vector<uint8_t> head = be16s({p.names_id, p.name_index, p.ditl});
    out.insert(out.end(), head.begin(), head.end());
    out.resize(out.size() + 16, 0);
  }
  return out;
}
std::vector<FunctionPointer> preference_pane_routines() {
  std::vector<FunctionPointer> out;
  const std::vector<PreferencePane> panes = preference_panes();
  for (uint32_t p = 0; p < panes.size(); ++p)
    for (uint32_t r = 0; r < 4; ++r) out.push_back({kPreferencePaneSize * p + 6 + 4 * r, panes[p].routines[r]});
  return out;
}

// The keywords typed with Shift and Command (codes 0 to 18, the order of the keywords'
// actions): six powerups, the option bits, saving, access, weapons, then nine that do
// nothing. No keyword ends another one, so each is found whatever was typed before it.
const char* const kKeywords[19] = {"vigor", "shield", "cloak", "owl",    "gills",  "boost",  "opts",
                                   "store", "acc",    "wpn",   "nil10",  "nil11",  "nil12",  "nil13",
                                   "nil14", "nil15",  "nil16", "nil17",  "nil18"};
std::vector<uint8_t> keyword_table_bytes() {
  std::vector<uint8_t> out;
  for (int16_t code = 0; code < 19; ++code) {
    std::vector<uint8_t> entry = be16(code);
    out.insert(out.end(), entry.begin(), entry.end());
    out.resize(out.size() + 4, 0);
  }
  return out;
}
std::vector<DataPointer> keyword_texts() {
  std::vector<DataPointer> out;
  for (uint32_t k = 0; k < 19; ++k) {
    std::vector<uint8_t> text(kKeywords[k], kKeywords[k] + std::char_traits<char>::length(kKeywords[k]) + 1);
    out.push_back({6 * k + 2, text});
  }
  return out;
}

// The one platform type (60 bytes: seven sounds, the defaults of a map's platform at +16, the
// crushing damage at +48): moving with the synthetic sounds, crushing like damage type 0.
// Written here, not with the platform writer, as the benchmarks take this file alone.
std::vector<uint8_t> platform_definition_bytes() {
  std::vector<uint8_t> out(60, 0);
  const int16_t sounds[7] = {14, 14, 15, 15, 13, -1, -1};  // start, stop, obstructed; none uncontrollable or moving
  for (size_t k = 0; k < 7; ++k) put16(out, 2 * k, uint16_t(sounds[k]));
  put16(out, 16 + 2, 30);               // speed
  put16(out, 16 + 4, 60);               // delay
  put16(out, 16 + 6, uint16_t(-1));     // top level: from the polygons
  put16(out, 16 + 8, uint16_t(-1));     // bottom level
  put16(out, 16 + 14, uint16_t(-1));    // polygon
  put16(out, 48 + 4, 10);               // damage base
  put16(out, 48 + 6, 5);                // random range
  put32(out, 48 + 8, 0x10000);          // scale 1.0
  return out;
}

// The speed pairs' bytes from byte `first` on, up to byte `end`: the table is declared as
// its first half word and the rest.
std::vector<uint8_t> network_speed_bytes(size_t first, size_t end) {
  std::vector<uint8_t> out;
  for (const NetworkSpeed& s : kNetworkSpeeds) {
    std::vector<uint8_t> pair = be16s({s.first, s.second});
    out.insert(out.end(), pair.begin(), pair.end());
  }
  return std::vector<uint8_t>(out.begin() + long(first), out.begin() + long(std::min(end, out.size())));
}
}  // namespace

// The five standard key setups, all the same: 24 key definitions (key code, action flag;
// 8 bytes each). The keys are Mac virtual key codes; five keys are left without an action.
std::vector<uint8_t> key_setup_bytes() {
  static const struct {
    uint16_t key;
    uint32_t flag;
  } keys[24] = {
      {0x7E, 0x00004000},  // up arrow: forward
      {0x7D, 0x00008000},  // down arrow: backward
      {0x7B, 0x00000002},  // left arrow: turn left
      {0x7C, 0x00000004},  // right arrow: turn right
      {6, 0x00040000},     // z: sidestep left
      {7, 0x00080000},     // x: sidestep right
      {0, 0x00000010},     // a: glance left
      {1, 0x00000020},     // s: glance right
      {14, 0x00000200},    // e: look up
      {2, 0x00000400},     // d: look down
      {8, 0x00000800},     // c: recentre the view
      {0x3A, 0x00000008},  // option: the turn keys sidestep
      {0x38, 0x00010000},  // shift: run
      {5, 0x00020000},     // g: the forward and backward keys look
      {0x31, 0x00100000},  // space: fire
      {3, 0x00200000},     // f: jump
      {0x30, 0x00400000},  // tab: action
      {46, 0x10000000},    // m: the overhead map
      {4, 0x00800000},     // h: duck
      {32, 0}, {34, 0}, {31, 0}, {35, 0}, {37, 0},  // u, i, o, p, l
  };
  std::vector<uint8_t> out(24 * 8, 0);
  for (size_t i = 0; i < 24; ++i) {
    put16(out, 8 * i, keys[i].key);
    put32(out, 8 * i + 2, keys[i].flag);
  }
  return out;
}

// The saved game's tags in writing order (tag, element size, map flag): first the map
// chunks, the ones the level loader reads back itself when restoring flagged 1, then the
// running state of the world and the actors.
std::vector<uint8_t> saved_game_tag_bytes() {
  static const struct {
    const char* tag;
    uint16_t size;
    uint8_t map;
  } tags[23] = {{"EPNT", 16, 1},  {"LINS", 32, 1},  {"SIDS", 70, 1},   {"POLY", 132, 1}, {"LITE", 128, 0},
                {"NOTE", 72, 1},  {"OBJS", 16, 1},  {"Minf", 88, 1},   {"plac", 1536, 1}, {"ambi", 16, 1},
                {"bonk", 32, 1},  {"medi", 42, 0},  {"iidx", 2, 0},    {"PLAT", 142, 0}, {"plyr", 436, 0},
                {"dwol", 604, 0}, {"mobj", 50, 0},  {"mOns", 64, 0},   {"fx  ", 32, 0},  {"bang", 34, 0},
                {"weap", 1, 0},   {"alin", 1, 0},   {"apol", 1, 0}};
  std::vector<uint8_t> out(23 * 8, 0);
  for (size_t i = 0; i < 23; ++i) {
    for (size_t k = 0; k < 4; ++k) out[8 * i + k] = uint8_t(tags[i].tag[k]);
    put16(out, 8 * i + 4, tags[i].size);
    out[8 * i + 6] = tags[i].map;
  }
  return out;
}

// The application's own physics model, the one in use until a physics file is read: the
// tables of the synthetic physics file, each slot pointing to a block of the data holding
// its chunk and each count the chunk's whole records.
std::vector<InitialValue> own_physics_model() {
  const struct {
    const char* tag;
    const char* pointer;
    const char* count;  // nullptr: a table without a count
    uint32_t record_size;
  } tables[] = {
      {"MIpx", "physics_globals", nullptr, 0},
      {"MNpx", "monster_definitions", "number_of_monster_definitions", 266},
      {"FXpx", "effect_definitions", "number_of_effect_definitions", 16},
      {"PRpx", "projectile_definitions", "number_of_projectile_definitions", 62},
      {"PXpx", "physics_models", "number_of_physics_constants", 108},
      {"WPpx", "weapon_definitions", "number_of_weapon_definitions", 96},
      {"CSpx", "shell_casing_definitions", "number_of_shell_casing_definitions", 28},
      {"ITpx", "item_definitions", "number_of_item_definitions", 68},
      {"SCpx", "scenery_definitions", "number_of_scenery_definitions", 50},
      {"EVpx", "environment_definitions", "number_of_environment_definitions", 38},
      {"MDpx", "media_definitions", "number_of_media_definitions", 84},
      {"CPpx", "control_panel_definitions", "number_of_control_panel_definitions", 46},
      {"SNpx", "sound_definitions", "number_of_sound_definitions", 64},
      {"SRpx", "random_sound_definitions", "number_of_random_sound_definitions", 2},
      {"SApx", "ambient_sound_definitions", "number_of_ambient_sound_definitions", 2},
      {"SBpx", "sound_behavior_definitions", "number_of_sound_behavior_definitions", 16},
  };
  const std::vector<PhysicsTable> chunks = synthetic_physics_tables();
  std::vector<InitialValue> out;
  for (const auto& t : tables) {
    const uint32_t tag = uint32_t(uint8_t(t.tag[0])) << 24 | uint32_t(uint8_t(t.tag[1])) << 16 |
                         uint32_t(uint8_t(t.tag[2])) << 8 | uint32_t(uint8_t(t.tag[3]));
    const auto chunk = std::find_if(chunks.begin(), chunks.end(), [&](const PhysicsTable& c) { return c.tag == tag; });
    if (chunk == chunks.end()) throw std::logic_error(std::string("the synthetic physics file has no ") + t.tag);
    out.push_back({t.pointer, std::vector<uint8_t>(4, 0), "synthetic: the synthetic physics file's table", {},
                   {{0, chunk->bytes}}});
    if (t.count) {
      const uint32_t n = uint32_t(chunk->bytes.size()) / t.record_size;
      out.push_back({t.count, {uint8_t(n >> 8), uint8_t(n)}, "synthetic: the table's records"});
    }
  }
  return out;
}

const std::vector<InitialValue>& initial_values() {
  // The trigonometric tables' constants: step = C2 x atan(C1) is 2 pi / 512, and
  // C4 x cos(i x step x C3) + C5 rounds to the table's magnitude of 1024.
  static const std::vector<InitialValue> values = {
      {"kTrigC1", be_double(1.0), "synthetic: atan(1) = pi / 4"},
      {"kTrigC2", be_double(1.0 / 64.0), "synthetic: pi / 4 / 64 = 2 pi / 512"},
      {"kTrigC3", be_double(1.0), "synthetic"},
      {"kTrigC4", be_double(1024.0), "synthetic: the tables' magnitude"},
      {"kTrigC5", be_double(0.5), "synthetic: rounds the truncating conversion"},
      // The 3D view's projection constants: those the render tests use.
      {"view_k1", be_double(ViewConstants{}.k1), "synthetic: the arctangent's argument"},
      {"view_k2", be_double(ViewConstants{}.k2), "synthetic: with k1, half a turn in radians"},
      {"view_k3", be_double(ViewConstants{}.k3), "synthetic: degrees in half a turn"},
      {"view_k4", be_double(ViewConstants{}.k4), "synthetic: a half"},
      {"view_k5", be_double(ViewConstants{}.k5), "synthetic: half a turn in angle units"},
      // The bias of the signed integer-to-double conversion: the image of 0 with its sign
      // bit flipped, 0x4330000080000000.
      {"view_integer_bias", be_double(4503601774854144.0), "synthetic: 2^52 + 2^31"},
      // Where a move meets a wall: the same conversion bias, and the crossing point's x and
      // y rounded half away from zero (the addend taken on the side of the threshold 0).
      {"line_intersection_bias", be_double(4503601774854144.0), "synthetic: 2^52 + 2^31"},
      {"line_intersection_rounding", be_double(0.5), "synthetic: a half"},
      {"line_intersection_threshold", be_float(0.0f), "synthetic: 0"},
      {"reduced_height_scale", be_double(0.75), "synthetic: a ducking player keeps three quarters of its height"},
      {"momentum_transfer_factor", be_float(1.0f), "synthetic: a whole quarter handed on where a mass ratio is not below 1"},
      // Gamma correction turns a component into a double as the image 0x43300000'xxxxxxxx
      // minus this bias, and scales it by the largest component.
      {"gamma_conversion_bias", be_double(4503599627370496.0), "synthetic: 2^52, the image of 0"},
      {"gamma_component_scale", be_double(65535.0), "synthetic: the largest component"},
      {"gamma_exponents", gamma_exponents(), "synthetic: 1.3 down to 0.6 for the levels 0 to 7"},
      {"saved_game_tag_table", saved_game_tag_bytes(), "synthetic: the 23 arrays a saved game can hold"},
      {"number_of_saved_game_tags", {0, 0, 0, 23}, "synthetic: every entry of the table"},
      // The standard key setups: five pointers to 24 key definitions each.
      {"standard_key_setups", std::vector<uint8_t>(20, 0), "synthetic: five copies of one key layout", {},
       {{0, key_setup_bytes()}, {4, key_setup_bytes()}, {8, key_setup_bytes()}, {12, key_setup_bytes()},
        {16, key_setup_bytes()}}},
      // Picture sequences by state 0 to 6: first picture, count, game ticks each. The
      // images file holds pictures 1000 to 1003.
      {"screen_sequences", screen_sequence_bytes(), "synthetic: a two-picture introduction, one picture each for the "
                                                    "prologue, epilogue, credits and quit screens"},
      {"fades_random_seed", {0x00, 0x01}, "synthetic: any seed other than 0"},
      // The fade types with their colour-table procedures, and the lasting effects.
      {"fade_definitions", fade_definition_bytes(), "synthetic: fades to and from black, flashes, tints",
       fade_procedures()},
      {"fade_effect_definitions", fade_effect_bytes(), "synthetic: tints under liquids"},
      // Tint colours (red, green, blue) and their 8-bit palette ranges (first, count).
      {"tinting_colors",
       {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0},
       "synthetic: red, green, blue, yellow"},
      {"tinting_color_ranges", {0, 32, 0, 16, 0, 48, 0, 16, 0, 64, 0, 16, 0, 80, 0, 16}, "synthetic"},
      // The background colour of shape copies: white.
      {"rgb_copy_background", {0xFF, 0xFF}, "synthetic"},
      {"rgb_copy_background_green", {0xFF, 0xFF}, "synthetic"},
      {"rgb_copy_background_blue", {0xFF, 0xFF}, "synthetic"},
      {"bad_monster_action_format", cstring("monster action %d?", 28), "synthetic: a report with one integer"},
      // The menus go into the menu bar on the first toggle.
      {"menus_not_inserted", {0x01}, "synthetic: any value but 0"},
      // The default map and physics files are looked up on first use.
      {"default_map_spec_pending", {0x01}, "synthetic: any value but 0"},
      {"default_physics_spec_pending", {0x01}, "synthetic: any value but 0"},
      // No scenario file is open before the first map file.
      {"scenario_file_refnum", {0xFF, 0xFF}, "synthetic: -1, the value that means no scenario file is open"},
      // The preferences pop-up's placeholder item (a one-space Str255), and the monitor map's
      // colour of usable monitors: blue.
      {"pane_placeholder_text", {0x01, 0x20}, "synthetic"},
      {"device_usable_color", {0, 0, 0, 0, 0xFF, 0xFF}, "synthetic"},
      // The network game-setup dialog: its duration radio items (untimed, timed, kill limit)
      // and the level pop-up's placeholder item (a one-space Str255).
      {"duration_radio_items", {0, 9, 0, 10, 0, 11}, "synthetic"},
      {"level_placeholder_text", {0x01, 0x20}, "synthetic"},
      {"ticks_per_cd_frame", be_double(60.0 / 75.0), "synthetic: 60 ticks over the CD's 75 frames a second"},
      // The game C library's character map of key events, and the dialogs' map of key and
      // button-title characters: the character itself, and its lower-case form.
      {"character_map", identity_map(false), "synthetic: each character itself"},
      {"keyboard_equivalent_map", identity_map(true), "synthetic: letters folded to lower case"},
      // A projected vertex on both opposite edges of a clipping window: the window's two
      // edges and the vertex number.
      {"both_horizontal_edges_format", cstring("window [%d,%d]: vertex #%d on both sides", 64),
       "synthetic: a report with three integers"},
      {"both_vertical_edges_format", cstring("window [%d,%d]: vertex #%d on top and bottom", 60),
       "synthetic: a report with three integers"},
      {"object_edges_format_block", cstring("\x01object window [%d,%d]", 44),
       "synthetic: a report with two integers, from the block's second byte"},
      // Debug reports of the action queues and of reloading.
      {"queue_overflow_format", cstring("player %d: queue %x overflowed", 34),
       "synthetic: the player index and the queue's address"},
      {"queue_size_bypassed_format", cstring("size bypassed", 18), "synthetic"},
      {"dequeue_bypassed_format", cstring("dequeue bypassed", 18), "synthetic"},
      {"reload_not_started_format", cstring("the reload did not start", 48), "synthetic"},
      {"weapon_not_readied_on_pickup_format", cstring("player %d: weapon %d not readied", 48),
       "synthetic: the player and the weapon"},
      // Movie file names take the number's three digits before their last four characters;
      // the level dialog names the number of levels with a C format.
      {"texture_movie_name_template", pstring("Wall Movie 000.mov", 32), "synthetic"},
      {"item_movie_name_template", pstring("Item Movie 000.mov", 32), "synthetic"},
      {"level_count_format", {'%'}, "synthetic: \"%d\""},
      {"level_count_format_tail", {'d', 0}, "synthetic"},
      {"quit_dialog_location_v", {0, 100}, "synthetic"},
      {"quit_dialog_location_h", {0, 170}, "synthetic"},
      {"weapon_not_readied_format", cstring("player %d could not ready weapon %d", 40),
       "synthetic: a report with two integers"},
      // The interface panels: their area at the bottom of the 640 x 480 screen, and the same
      // area in the world GWorld, whose origin the panels move to the screen's row 320.
      {"panel_screen_rectangle", {0x01, 0x40, 0, 0, 0x01, 0xE0, 0x02, 0x80}, "synthetic: 320, 0, 480, 640"},
      {"panel_world_rectangle", {0, 0, 0, 0, 0, 0xA0, 0x02, 0x80}, "synthetic: 0, 0, 160, 640"},
      // No projectile type is overridden.
      {"projectile_type_override", {0xFF, 0xFF}, "synthetic: -1, no override"},
      {"flagged_projectile_type_override", {0xFF, 0xFF}, "synthetic: -1, no override"},
      {"player_shapes", player_tables::shape_bytes(), "synthetic: distinct shapes of collection 6"},
      {"damage_responses", player_life_tables::response_bytes(player_life_tables::game_damage_responses()),
       "synthetic: the life tests' records with the synthetic game's sounds and red and yellow flashes"},
      {"armor_pass_through_threshold", player_life_tables::threshold_bytes(), "synthetic: the life tests' 10 %"},
      {"platform_definitions", platform_definition_bytes(), "synthetic: one platform type, type 0"},
      // The overhead map's tables: the map tests' colours, pens, shapes and sizes.
      {"overhead_map_line_definitions", overhead_map_tables::table_bytes(overhead_map_tables::kLineDefinitionsAt),
       "synthetic: green walls, darker and grey lines"},
      {"overhead_map_thing_definitions", overhead_map_tables::table_bytes(overhead_map_tables::kThingDefinitionsAt),
       "synthetic: six coloured squares and circles"},
      {"overhead_map_player_shapes", overhead_map_tables::table_bytes(overhead_map_tables::kPlayerShapesAt),
       "synthetic: one arrow for every colour"},
      {"overhead_map_annotation_definitions",
       overhead_map_tables::table_bytes(overhead_map_tables::kAnnotationDefinitionsAt), "synthetic: cyan notes"},
      {"overhead_map_name_color", overhead_map_tables::table_bytes(overhead_map_tables::kNameColorAt),
       "synthetic: yellow"},
      {"overhead_map_polygon_color", overhead_map_tables::table_bytes(overhead_map_tables::kPolygonColorAt),
       "synthetic: dark blue floors"},
      {"preferences_pane_table", preference_pane_bytes(), "synthetic: the five panes the dialog's resources hold",
       preference_pane_routines()},
      {"keyword_table", keyword_table_bytes(), "synthetic: a keyword for each action code", {}, keyword_texts()},
      // Sounds loaded at every level, and by environment code.
      {"common_game_sounds", be16s({0, 1, 2}), "synthetic: the first three sounds"},
      {"environment_0_game_sounds", be16s({3, 4}), "synthetic"},
      {"environment_1_game_sounds", be16s({6}), "synthetic"},
      {"song_table", [] {
         std::vector<uint8_t> song(36, 0);
         put32(song, 32, 300);
         return song;
       }(), "synthetic: song 0 starts again 300 ticks after it ends"},
      // The network game's dialogs and graphs.
      {"network_speed_table", network_speed_bytes(0, 2), "synthetic: the setup tests' pairs"},
      {"network_speed_table_rest", network_speed_bytes(2, 16), "synthetic: the setup tests' pairs"},
      {"bevel_light_factor", be_double(GraphConstants{}.bevel_light_factor), "synthetic: half again as light"},
      {"bevel_shade_factor", be_double(GraphConstants{}.bevel_shade_factor), "synthetic: half as light"},
      {"kill_rest_factor", be_double(GraphConstants{}.kill_rest_factor), "synthetic: black"},
      {"ticks_per_second", be_float(GraphConstants{}.ticks_per_second), "the world's 30 ticks a second"},
      {"seconds_per_minute", be_double(GraphConstants{}.seconds_per_minute), "60"},
      {"minimum_game_minutes", be_float(GraphConstants{}.minimum_game_minutes), "synthetic: a minute"},
      {"graph_empty_text", {0}, "synthetic: the empty text"},
      {"graph_separator_entry", {1, '-'}, "synthetic: \"-\", a separator line"},
      {"ranking_number_format", {'%', 'd'}, "synthetic: \"%d\", ended by the byte after the block"},
      {"score_name_format", {0}, "synthetic: empty (the block holds the text's first byte)"},
      {"ranking_time_format", cstring("%d:%02d", 8), "synthetic: minutes and seconds"},
      {"prefixed_score_format", cstring("%s %s", 6), "synthetic: the two strings"},
      // Colours of the distribution's progress bar: only the red components are declared.
      {"rgb_progress_background", {0, 0}, "synthetic: black"},
      {"rgb_progress_bar", {0xFF, 0xFF}, "synthetic: red"},
      {"dialog_frame_color", {0, 0, 0, 0, 0, 0}, "synthetic: black"},
      // The network's names and texts. Most are declared by their first bytes only; those
      // that cannot end inside their block are the empty text.
      {"default_object_name", {0}, "synthetic: empty (the block holds the length byte)"},
      {"type_suffix_format", {0}, "synthetic: empty (the block holds the text's first byte)"},
      {"registered_zone_name", {1, '*'}, "synthetic: \"*\", this zone"},
      {"lookup_type_format", {0, 0}, "synthetic: empty (the block holds the text's first bytes)"},
      {"lookup_kill_error_format", {0}, "synthetic: empty (the block holds the text's first byte)"},
      {"lookup_restart_error_format", {0}, "synthetic: empty (the block holds the text's first byte)"},
      {"zone_menu_item_text", {1, '*'}, "synthetic: \"*\", this zone"},
      {"lookup_object_name", {1, '='}, "synthetic: \"=\", any name"},
      {"network_entity_type", {0, 0}, "synthetic: empty (the block holds the text's first bytes)"},
      {"first_lookup_zone", {1, '*'}, "synthetic: \"*\", this zone"},
      {"lookup_open_error_format", {0, 0}, "synthetic: empty (the block holds the text's first bytes)"},
      {"appletalk_driver_name", {0, 0}, "synthetic: empty (the block holds the name's first bytes)"},
      {"ddp_write_error_format", {0}, "synthetic: empty (the block holds the text's first byte)"},
      {"adsp_driver_name", pstring(".DSP", 5), "the stream driver's name, as the transport tests open it"},
      {"adsp_listen_error_format", {0}, "synthetic: empty (the block holds the text's first byte)"},
      {"adsp_relisten_error_format", cstring("listening again failed: %d", 50), "synthetic: the result"},
      {"adsp_write_busy_format", {0, 0}, "synthetic: empty (the block holds the text's first bytes)"},
      {"adsp_write_error_format", {0}, "synthetic: empty (the block holds the text's first byte)"},
      {"adsp_read_wait_format", {0}, "synthetic: empty (the block holds the text's first byte)"},
      // Debug reports and texts of the shell, the files and the sounds.
      {"too_many_aliases_format", cstring(kTooManyAliasesText, 24), "synthetic: the sort tests' text"},
      {"idle_debug_message", cstring("unused idle action", 20), "synthetic"},
      {"alert_number_format", cstring("%d", 3), "synthetic: the number"},
      {"alert_filler_string", {0}, "the empty Str255"},
      {"debug_alert_string", pstring("Bug", 4), "synthetic"},
      {"dprintf_enabled", {0}, "synthetic: the debug alerts stay hidden"},
      {"scale_rect_ratio_limit", be_float(1.0f), "synthetic: the bounds' own size"},
      {"duplicate_key_filler", {0, 0, 0, 0}, "synthetic: the empty Str255"},
      {"level_dialog_filler", {0}, "the empty Str255"},
      // The environment pane's pop-up items are appended with this text before their file
      // names are set: a one-space Str255, as the preferences pop-up's (an empty text
      // appends no item, and the file names would go nowhere).
      {"popup_placeholder_text", {0x01, 0x20}, "synthetic"},
      {"ethernet_driver_name", {0, 0}, "synthetic: empty (the block holds the name's first bytes)"},
      {"saved_game_resource_name", pstring("L", 2), "synthetic"},
      {"application_name_resource_name", pstring("A", 2), "synthetic"},
      {"open_failure_format", cstring("open %s (%d, %d): %d", 32), "synthetic: name, volume, directory, result"},
      {"patch_file_open_format", cstring("patch %s not opened", 32), "synthetic: the file's name"},
      {"patch_tag_missing_format", cstring("patch fits no tag", 28), "synthetic"},
      {"search_failure_format", cstring("search failed: %d", 32), "synthetic: the result"},
      {"preferences_error_format", cstring("prefs %d (%d)", 16), "synthetic: code and type"},
      {"extension_folder_format", cstring("dir %d", 10), "synthetic: the error"},
      {"sound_file_mismatch_message", cstring("sounds %x: version %d, tag %x, %d of %d sounds", 47),
       "synthetic: the header, its version, tag and count, and the definitions' count"},
      {"sound_allocation_message", {0}, "synthetic: empty (the block holds the text's first byte)"},
      // Start-up state that the game's data gives.
      {"menus_not_inserted", {1}, "the game's menus go in at the first toggle"},
      {"local_random_seed", be16(int16_t(65005)), "synthetic: any seed other than 0; the one set_random_seed takes for 0"},
      {"randomize_seed", {0x00, 0x01}, "synthetic: any seed other than 0"},
  };
  static const std::vector<InitialValue> with_model = [] {
    std::vector<InitialValue> all = values;
    for (InitialValue& v : own_physics_model()) all.push_back(std::move(v));
    return all;
  }();
  return with_model;
}

const std::vector<FunctionWordRoutine>& function_word_routines() {
  static const std::vector<FunctionWordRoutine> list = {
      // Cancelling the preferences dialog calls it once the panes have changed the records in
      // place, while the file still holds the settings from before the dialog (the command
      // writes them just before): reading the file again gives them back.
      {"preferences_cancel_vector", game::entry::load_preferences,
       "synthetic: the preferences read back from their file"},
  };
  return list;
}

const std::vector<JumpTableCases>& jump_table_cases() {
  static const std::vector<JumpTableCases> tables = {
      // translate_object's stop reports by hit code: entry 0 is never used (synthetic: the
      // case that adds nothing); then floor, liquid, ceiling, wall, monster, scenery, resting.
      {"kTranslateObjectTable",
       {0x01021F34, 0x01021F00, 0x01021F08, 0x01021F18, 0x01021EF8, 0x01021F10, 0x01021F20, 0x01021F28}},
      // translate_projectile's flags by contact kind: nothing, floor (0x08), liquid, ceiling
      // (0x20), wall, monster, scenery; the floor and ceiling pairing is synthetic.
      {"kProjectileContactTable",
       {0x01031208, 0x010311DC, 0x010311EC, 0x010311E4, 0x010311FC, 0x010311D4, 0x010311F4}},
      // A monster action's shape, by action: stationary and waiting to attack again (the
      // stationary shape), moving, melee, ranged, being hit, dying hard, dying soft, dying
      // flaming (+136), the hit of damage type 1 (+144), frozen and frozen-and-killed (the
      // last colour table), 12 to 14 bad, 15 the special ability (synthetic).
      {"kMonsterActionShapeTable",
       {0x0101CF68, 0x0101CF68, 0x0101CF7C, 0x0101CF90, 0x0101CFA4, 0x0101CFB8, 0x0101CFCC, 0x0101CFE0, 0x0101CECC,
        0x0101CF28, 0x0101CFF4, 0x0101CEF4, 0x0101D028, 0x0101D028, 0x0101D028, 0x0101CF50}},
      // A monster action's behaviour in the tick, by action: 0 to 2 moving or stationary,
      // 3 and 4 attacking, 5 being hit, 6 to 8 dying, 9 hit with a vitality check, 10
      // frozen, 11 dying, 12 to 14 nothing, 15 the special ability (synthetic).
      {"kMonsterActionTable",
       {0x0101A404, 0x0101A404, 0x0101A404, 0x0101A410, 0x0101A410, 0x0101A3A4, 0x0101A50C, 0x0101A50C, 0x0101A50C,
        0x0101A4C8, 0x0101A57C, 0x0101A50C, 0x0101A660, 0x0101A660, 0x0101A660, 0x0101A5C0}},
      // The pick-up cases by item kind: weapon, ammunition, powerup (synthetic), two
      // inventory kinds, access (synthetic), ball, empty (synthetic).
      {"kItemPickupTable",
       {0x010108E0, 0x01010ABC, 0x0101086C, 0x01010ABC, 0x01010ABC, 0x01010BCC, 0x0101089C, 0x01010C1C}},
      // The menu screen's commands by item (synthetic order): 0 nothing, 1 new game, 2 load,
      // 3 and 4 the network game (gather, join), 5 preferences, 6 the about level or the
      // credits, 7 the quit screens, 8 nothing.
      {"menu_command_table",
       {0x0100D150, 0x0100D028, 0x0100D0AC, 0x0100D060, 0x0100D060, 0x0100D108, 0x0100D0B4, 0x0100D14C, 0x0100D150}},
      // The events by code (synthetic pairing): mouse down (1), key down (3) and auto-key
      // (5), update (6), operating-system (15) and high-level (23) events; the others nothing.
      {"event_dispatch_table",
       {0x01012DE8, 0x01012D44, 0x01012DE8, 0x01012D78, 0x01012DE8, 0x01012D78, 0x01012D9C, 0x01012DE8,
        0x01012DE8, 0x01012DE8, 0x01012DE8, 0x01012DE8, 0x01012DE8, 0x01012DE8, 0x01012DE8, 0x01012DBC,
        0x01012DE8, 0x01012DE8, 0x01012DE8, 0x01012DE8, 0x01012DE8, 0x01012DE8, 0x01012DE8, 0x01012DB0}},
      // The idle actions by state (synthetic pairing): the picture sequences' next screen
      // (0, 3 to 6), the debug message for the states nothing sets (1, 2), playing (7: the
      // phase renewed), the main menu's animation (8), nothing (9, 13), the end of the game
      // back to the menu (10, 11), the revert (12), the end of the game with the epilogue
      // (14), the main menu again after the network dialogs (15).
      {"idle_action_table",
       {0x0100D35C, 0x0100D398, 0x0100D398, 0x0100D35C, 0x0100D35C, 0x0100D35C, 0x0100D35C, 0x0100D41C,
        0x0100D364, 0x0100D430, 0x0100D374, 0x0100D374, 0x0100D3A8, 0x0100D430, 0x0100D40C, 0x0100D36C}},
      // Requests 4 to 13 while playing (synthetic pairing): 4 the game is lost (state 14),
      // 5 to 8 nothing, 9 quit with the quit screens, 10 end the game, 11 revert, 12 the
      // game is won (state 12), 13 a level change (state 13).
      {"playing_transition_table",
       {0x0100D6F8, 0x0100D760, 0x0100D760, 0x0100D760, 0x0100D760, 0x0100D718, 0x0100D70C, 0x0100D728,
        0x0100D73C, 0x0100D74C}},
      // The dialog filter by character 0 to 13 (synthetic pairing): Enter (3) and Return
      // (13) the default button, Tab (9) the Shift-Tab case, the others the keyboard
      // equivalents.
      {"filter_key_cases",
       {0x01004F2C, 0x01004F2C, 0x01004F2C, 0x01004EAC, 0x01004F2C, 0x01004F2C, 0x01004F2C, 0x01004F2C,
        0x01004F2C, 0x01004E74, 0x01004F2C, 0x01004F2C, 0x01004F2C, 0x01004EAC}},
      // An object's view by the view kind of its shape (synthetic pairing): 1 and 5 eight
      // views, 2 four, 4 five, the others one; and the eight views by octant.
      {"kObjectViewTable",
       {0x0101F658, 0x0101F724, 0x0101F660, 0x0101F658, 0x0101F6B8, 0x0101F724, 0x0101F658, 0x0101F658,
        0x0101F658, 0x0101F658, 0x0101F658, 0x0101F658}},
      {"kObjectOctantTable",
       {0x0101F768, 0x0101F760, 0x0101F758, 0x0101F750, 0x0101F788, 0x0101F780, 0x0101F778, 0x0101F770}},
      // The key setup filter's branch by event kind: null and key events catch keys, a press
      // selects a field, the others pass (synthetic).
      // Key codes 0x60 to 0x7A during play (synthetic): F5 0x60 smaller view, F6 0x61
      // larger view, F7 0x62 high resolution, F3 0x63 volume down, F8 0x64 volume up, 0x65
      // F9 the key layout or map follow mode, 0x67 F11 gamma down, 0x6F F12 gamma up; the
      // others nothing.
      {"function_key_table",
       {0x01012088, 0x01012114, 0x010121CC, 0x0101219C, 0x010121B4, 0x0101222C, 0x010122C0, 0x01012264, 0x010122C0,
        0x010122C0, 0x010122C0, 0x010122C0, 0x010122C0, 0x010122C0, 0x010122C0, 0x01012294, 0x010122C0, 0x010122C0,
        0x010122C0, 0x010122C0, 0x010122C0, 0x010122C0, 0x010122C0, 0x010122C0, 0x010122C0, 0x010122C0, 0x010122C0}},
      // The keywords' actions by code (synthetic): six powerups, the option bits, saving,
      // access, weapons, then nothing.
      {"keyword_action_table",
       {0x010131D4, 0x010131E8, 0x010131FC, 0x01013210, 0x01013224, 0x01013238, 0x0101324C, 0x01013264, 0x01013270,
        0x01013330, 0x01013424, 0x01013424, 0x01013424, 0x01013424, 0x01013424, 0x01013424, 0x01013424, 0x01013424,
        0x01013424}},
      {"key_setup_event_cases",
       {0x01011168, 0x0101125C, 0x010112B8, 0x01011168, 0x01011168, 0x01011168, 0x010112B8}},
      // Key codes 96..127: the function keys refused with a warning, the arrows accepted, the
      // others refused silently (synthetic).
      {"reserved_key_cases",
       {0x010115B4, 0x010115B4, 0x010115B4, 0x010115B4, 0x010115B4, 0x010115B4, 0x010115BC, 0x010115B4,
        0x010115BC, 0x010115B4, 0x010115BC, 0x010115B4, 0x010115BC, 0x010115B4, 0x010115BC, 0x010115B4,
        0x010115BC, 0x010115B4, 0x010115BC, 0x010115BC, 0x010115BC, 0x010115BC, 0x010115BC, 0x010115BC,
        0x010115BC, 0x010115BC, 0x010115BC, 0x010115C0, 0x010115C0, 0x010115C0, 0x010115C0, 0x010115BC}},
      // The graphics and sound panes' actions by item - first, in item order (synthetic).
      {"graphics_item_cases",
       {0x0102CBDC, 0x0102CA4C, 0x0102CA5C, 0x0102CA78, 0x0102CAB4, 0x0102CB34, 0x0102CB68, 0x0102CBAC}},
      {"sound_item_cases",
       {0x0102D334, 0x0102D110, 0x0102D160, 0x0102D1B0, 0x0102D200, 0x0102D2A0, 0x0102D250, 0x0102D2E4,
        0x0102D328}},
      // The network game-setup dialog's actions by item - 6, in item order (synthetic): two
      // check boxes, the teams box, the three duration radios, nothing for items 12 to 19,
      // the game type pop-up.
      {"game_setup_item_cases",
       {0x010523E8, 0x010523E8, 0x0105236C, 0x010522F8, 0x01052304, 0x01052310, 0x010524AC, 0x010524AC, 0x010524AC,
        0x010524AC, 0x010524AC, 0x010524AC, 0x010524AC, 0x010524AC, 0x01052420}},
      // The join filter's case by join result -1..10 (synthetic pairing): nothing for no
      // change, the ends for closed and cancelled, cancel made inactive once accepted (3),
      // the start (4), the joined message and the grid for a new player list (9), the error
      // case (10), nothing for the rest.
      {"join_state_cases",
       {0x010520B4, 0x01051FFC, 0x010520B4, 0x010520B4, 0x0105200C, 0x01052028, 0x010520B4, 0x010520B4, 0x010520B4,
        0x01051FFC, 0x01052038, 0x010520A8}},
      // Polygon transfer modes (synthetic pairing of the listed bodies): 0 plain, 1 to 3
      // hidden, 4 to 6 pulsing, 7 and 8 static, 9 the sky, 10 plain, 11 and 12 static, 13
      // and 14 plain, 15 to 24 timed, 25 and 26 plain (alternating frames).
      {"polygon_transfer_mode_table",
       {0x01038728, 0x01038700, 0x01038700, 0x01038700, 0x0103863C, 0x0103863C, 0x0103863C, 0x0103870C, 0x0103870C,
        0x01038720, 0x01038728, 0x0103870C, 0x0103870C, 0x01038728, 0x01038728, 0x010384BC, 0x010384BC, 0x010384BC,
        0x010384BC, 0x010384BC, 0x010384BC, 0x010384BC, 0x010384BC, 0x010384BC, 0x010384BC, 0x01038728, 0x01038728}},
      // Timed modes 15 to 24 (synthetic pairing): slide in x, fast; in y, fast; wander,
      // fast; reverse slide in x, fast; in y, fast.
      {"timed_transfer_mode_table",
       {0x010384EC, 0x010384E8, 0x010384F8, 0x010384F4, 0x01038528, 0x01038524, 0x01038504, 0x01038500, 0x01038518,
        0x01038514}},
      // Rectangle transfer modes (synthetic pairing): 0 textured, 1 and 2 tinted, 3 to 6
      // textured, 7 and 8 static, 9 and 10 nothing, 11 static by phase, 12 pulsing static,
      // 13 fold in, 14 fold out.
      {"rectangle_transfer_mode_table",
       {0x01038374, 0x01038334, 0x01038334, 0x01038374, 0x01038374, 0x01038374, 0x01038374, 0x01038380, 0x01038380,
        0x01038444, 0x01038444, 0x010383A8, 0x010383B8, 0x010383FC, 0x010383F4}},
      // The action key's cases by target kind 0 to 6: platform, control panel, elevator
      // panel, level exit, movie wall, message walls 0 and 1.
      {"kActionKeyTable",
       {0x010237C8, 0x010237DC, 0x010237EC, 0x01023800, 0x01023948, 0x010239B4, 0x01023A0C}},
      // Polygon entry cases by type 5 to 27 (synthetic pairing): 5 platform, 6 and 8 light
      // switches, 7 and 9 platform switches, 10 to 12 nothing, 13 and 14 the two alarms, 15
      // nothing, 16 items, 17 visited, 18 to 21 nothing, 22 one-shot sound, 23 access reset,
      // 24 and 25 nothing, 26 texture movies, 27 nothing. The cases that spend the polygon's
      // +4 (the sound, the movies) go with types whose +4 nothing else reads: a spawning
      // polygon (24) keeps its monster type there.
      {"kPolygonTriggerTable",
       {0x010013E8, 0x010013C0, 0x0100140C, 0x010013C0, 0x0100140C, 0x01001578, 0x01001578, 0x01001578,
        0x01001368, 0x01001388, 0x01001578, 0x010013A8, 0x0100144C, 0x01001578, 0x01001578, 0x01001578,
        0x01001578, 0x01001460, 0x0100148C, 0x01001578, 0x01001578, 0x010014AC, 0x01001578}},
      // A powerup running out blinks off every other 5 ticks (synthetic pattern of the two
      // case bodies).
      {"kPlayerFlickerTable", player_tables::flicker_cases()},
      // The overhead map's objects by owner kind (synthetic: the game's data gives the case
      // bodies' code order, not their addresses): monsters to the monsters' body,
      // projectiles to thing type 3, items to thing type 0, debris to thing type 2, scenery
      // to thing type 4, the others to nothing; the same table the map's tests use.
      {"overhead_map_object_cases", overhead_map_tables::switch_cases()},
  };
  return tables;
}

}  // namespace synthetic
