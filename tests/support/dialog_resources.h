// The settings dialogs' resources as the synthetic application carries them: the key setup
// dialog ('DLOG' 1000, 61 items, its pop-up of the five standard setups, its fields in a
// titled frame), the preferences
// dialog ('DLOG' 4000, eight items and a pane pop-up) with its five pane item lists
// ('DITL' 4001..4005 and the pane names in 'STR#' 4000), the monitor dialog ('DLOG' 20000),
// the duplicate-key alert ('ALRT' 136) and the key names ('STR#' 133, one per key code).
// Written from the resource formats alone; header-only, so the synthetic game's builder
// links nothing more for it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "storage/resource_fork.h"

namespace synthetic {

constexpr uint32_t kDlogType = 0x444C4F47, kDitlType = 0x4449544C, kAlrtType = 0x414C5254, kCntlType = 0x434E544C,
                   kMenuType = 0x4D454E55, kStrListType = 0x53545223;

// Item kinds of a 'DITL'.
constexpr uint8_t kDitlUser = 0, kDitlButton = 4, kDitlCheck = 5, kDitlRadio = 6, kDitlControl = 7, kDitlStatic = 8,
                  kDitlEdit = 16, kDitlDisabled = 128;

struct DitlRect {
  int16_t top, left, bottom, right;
};

// Builds a 'DITL' item by item.
class DitlWriter {
 public:
  DitlWriter& item(uint8_t kind, DitlRect r, const std::string& data) {
    put_be32(items_, 0);
    for (int16_t v : {r.top, r.left, r.bottom, r.right}) put_be16(items_, uint16_t(v));
    items_.push_back(kind);
    items_.push_back(uint8_t(data.size()));
    items_.insert(items_.end(), data.begin(), data.end());
    if (data.size() & 1) items_.push_back(0);
    ++count_;
    return *this;
  }
  // A control item naming 'CNTL' `id`.
  DitlWriter& control(DitlRect r, int16_t id) {
    return item(kDitlControl, r, std::string{char(uint16_t(id) >> 8), char(id)});
  }
  int count() const { return count_; }
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> b;
    put_be16(b, uint16_t(count_ - 1));
    b.insert(b.end(), items_.begin(), items_.end());
    return b;
  }

 private:
  std::vector<uint8_t> items_;
  int count_ = 0;
};

// A 'DLOG': bounds, a plain dialog box, hidden until the game shows it, the item list.
inline std::vector<uint8_t> dlog_bytes(DitlRect r, int16_t items) {
  std::vector<uint8_t> b;
  for (int16_t v : {r.top, r.left, r.bottom, r.right, int16_t(1)}) put_be16(b, uint16_t(v));
  put_be16(b, 0);  // hidden
  put_be16(b, 0);  // no close box
  put_be32(b, 0);
  put_be16(b, uint16_t(items));
  b.push_back(0);  // no title
  b.push_back(0);
  put_be16(b, 0);  // kept where it is
  return b;
}

// An 'ALRT': bounds, item list, stages (all show the alert, OK the default).
inline std::vector<uint8_t> alrt_bytes(DitlRect r, int16_t items) {
  std::vector<uint8_t> b;
  for (int16_t v : {r.top, r.left, r.bottom, r.right, items}) put_be16(b, uint16_t(v));
  put_be16(b, 0x5555);
  return b;
}

// A pop-up menu control's 'CNTL': the menu id in the minimum, the title width in the maximum.
inline std::vector<uint8_t> popup_cntl_bytes(int16_t menu_id, int16_t title_width, const std::string& title) {
  std::vector<uint8_t> b(8, 0);
  put_be16(b, 0);       // value
  put_be16(b, 0x0100);  // visible
  put_be16(b, uint16_t(title_width));
  put_be16(b, uint16_t(menu_id));
  put_be16(b, 1008);  // the pop-up menu control
  put_be32(b, 0);
  b.push_back(uint8_t(title.size()));
  b.insert(b.end(), title.begin(), title.end());
  return b;
}

// A 'MENU' with these items, all enabled.
inline std::vector<uint8_t> menu_bytes(int16_t id, const std::vector<std::string>& items) {
  std::vector<uint8_t> b;
  put_be16(b, uint16_t(id));
  put_be16(b, 0);
  put_be16(b, 0);
  put_be16(b, 0);
  put_be16(b, 0);
  put_be32(b, 0xFFFFFFFF);
  b.push_back(0);  // no title
  for (const std::string& item : items) {
    b.push_back(uint8_t(item.size()));
    b.insert(b.end(), item.begin(), item.end());
    b.insert(b.end(), 4, 0);
  }
  b.push_back(0);
  return b;
}

inline std::vector<uint8_t> string_list_bytes(const std::vector<std::string>& strings) {
  std::vector<uint8_t> b;
  put_be16(b, uint16_t(strings.size()));
  for (const std::string& s : strings) {
    b.push_back(uint8_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
  }
  return b;
}

// The names of the 128 key codes of the extended keyboard.
inline std::vector<std::string> key_names() {
  std::vector<std::string> names(128);
  const char* letters[] = {"A", "S", "D", "F", "H", "G", "Z", "X", "C", "V", "", "B", "Q", "W", "E", "R",
                           "Y", "T", "1", "2", "3", "4", "6", "5", "=", "9", "7", "-", "8", "0", "]", "O",
                           "U", "[", "I", "P", "Return", "L", "J", "'", "K", ";", "\\", ",", "/", "N", "M", "."};
  for (size_t k = 0; k < 48; ++k) names[k] = letters[k];
  names[48] = "Tab";
  names[49] = "Space";
  names[50] = "`";
  names[51] = "Delete";
  names[53] = "Esc";
  names[55] = "Command";
  names[56] = "Shift";
  names[57] = "Caps Lock";
  names[58] = "Option";
  names[59] = "Control";
  names[65] = "Keypad .";
  names[69] = "Keypad +";
  names[76] = "Enter";
  names[78] = "Keypad -";
  for (int k = 0; k < 10; ++k) names[size_t(k < 8 ? 82 + k : 91 + k - 8)] = "Keypad " + std::to_string(k);
  names[123] = "Left Arrow";
  names[124] = "Right Arrow";
  names[125] = "Down Arrow";
  names[126] = "Up Arrow";
  for (size_t k = 0; k < names.size(); ++k)
    if (names[k].empty()) names[k] = "Key " + std::to_string(k);
  return names;
}

// Item numbers and places the tests click on.
constexpr int16_t kKeySetupId = 1000, kPreferencesId = 4000, kDeviceId = 20000, kDuplicateAlertId = 136,
                  kKeyNamesId = 133, kPaneNamesId = 4000;
constexpr int16_t kFirstPaneDitl = 4001;
constexpr DitlRect kKeySetupBounds{40, 60, 440, 580}, kPreferencesBounds{40, 80, 420, 560},
                   kDeviceBounds{60, 120, 360, 520};
constexpr DitlRect kDeviceMapRect{20, 20, 140, 200};
inline DitlRect key_field_rect(int field) {  // field 0..23: item field + 3
  int16_t top = int16_t(60 + 24 * (field % 12)), left = int16_t(150 + 250 * (field / 12));
  return {top, left, int16_t(top + 16), int16_t(left + 80)};
}

inline std::vector<std::string> numbered(const std::string& stem, int count, int from = 0) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(stem + std::to_string(i + from));
  return out;
}

inline std::vector<ResourceEntry> settings_dialog_resources() {
  std::vector<ResourceEntry> out;
  auto add = [&](uint32_t type, int16_t id, std::vector<uint8_t> data) {
    ResourceEntry e;
    e.type = type;
    e.id = id;
    e.data = std::move(data);
    out.push_back(std::move(e));
  };
  auto popup = [&](int16_t id, int16_t title_width, const std::string& title, const std::vector<std::string>& items) {
    add(kCntlType, id, popup_cntl_bytes(id, title_width, title));
    add(kMenuType, id, menu_bytes(id, items));
  };

  // The key setup dialog.
  DitlWriter keys;
  keys.item(kDitlStatic, {8, 10, 24, 300}, "Keyboard Setup").item(kDitlButton, {366, 330, 386, 410}, "Cancel");
  for (int i = 0; i < 24; ++i) keys.item(kDitlEdit, key_field_rect(i), "");
  for (int i = 0; i < 24; ++i) {
    DitlRect f = key_field_rect(i);
    keys.item(kDitlStatic, {f.top, int16_t(f.left - 130), f.bottom, int16_t(f.left - 10)}, "Action " + std::to_string(i));
  }
  // A frame around the fields and their names, broken for its title: a disabled user item
  // with the title's static text next, lying across its top edge. It comes after the
  // fields, so a click on a field finds the field.
  keys.item(kDitlUser | kDitlDisabled, {52, 8, 340, 512}, "").item(kDitlStatic, {44, 20, 60, 110}, "Actions");
  for (int k = 2; k < 5; ++k) keys.item(kDitlStatic, {344, int16_t(10 + 50 * k), 356, int16_t(55 + 50 * k)}, "");
  keys.item(kDitlButton, {366, 420, 386, 500}, "OK");
  for (int k = 0; k < 4; ++k) keys.item(kDitlStatic, {370, int16_t(10 + 40 * k), 382, int16_t(45 + 40 * k)}, "");
  keys.control({30, 150, 50, 400}, kKeySetupId);
  add(kDlogType, kKeySetupId, dlog_bytes(kKeySetupBounds, kKeySetupId));
  add(kDitlType, kKeySetupId, keys.bytes());
  popup(kKeySetupId, 60, "Setup:", {"Standard", "Left Handed", "Power", "Classic", "Keypad", "-", "Custom"});

  // The duplicate-key alert.
  DitlWriter duplicate;
  duplicate.item(kDitlButton, {90, 270, 110, 350}, "OK").item(kDitlStatic, {10, 70, 74, 350}, "^0 is used twice.");
  add(kAlrtType, kDuplicateAlertId, alrt_bytes({100, 140, 220, 500}, kDuplicateAlertId));
  add(kDitlType, kDuplicateAlertId, duplicate.bytes());
  add(kStrListType, kKeyNamesId, string_list_bytes(key_names()));

  // The preferences dialog and its panes.
  DitlWriter prefs;
  prefs.item(kDitlButton, {340, 380, 360, 460}, "OK")
      .item(kDitlButton, {340, 280, 360, 360}, "Cancel")
      .control({10, 120, 30, 360}, kPreferencesId)
      .item(kDitlStatic, {40, 10, 56, 200}, "Settings");
  for (int k = 0; k < 4; ++k) prefs.item(kDitlStatic, {300, int16_t(10 + 60 * k), 316, int16_t(60 + 60 * k)}, "");
  add(kDlogType, kPreferencesId, dlog_bytes(kPreferencesBounds, kPreferencesId));
  add(kDitlType, kPreferencesId, prefs.bytes());
  popup(kPreferencesId, 50, "Show:", {});
  add(kStrListType, kPaneNamesId, string_list_bytes({"Graphics", "Player", "Sound", "Input", "Environment"}));

  DitlWriter graphics;
  graphics.item(kDitlButton, {70, 20, 90, 140}, "Monitor...")
      .item(kDitlCheck, {100, 20, 118, 200}, "Option")
      .item(kDitlCheck, {125, 20, 143, 200}, "Accelerator")
      .control({150, 20, 170, 300}, 4011)
      .control({180, 20, 200, 300}, 4012)
      .control({210, 20, 230, 300}, 4013)
      .control({240, 20, 260, 300}, 4014);
  add(kDitlType, kFirstPaneDitl, graphics.bytes());
  popup(4011, 60, "Colors:", {"256", "Thousands", "Millions"});
  popup(4012, 60, "Size:", {"Smallest", "Small", "Medium", "Large", "Full"});
  popup(4013, 60, "Detail:", {"High", "Low"});
  popup(4014, 60, "Bright:", numbered("Level ", 8));

  DitlWriter player;
  player.control({70, 20, 90, 300}, 4021)
      .item(kDitlEdit, {100, 120, 116, 400}, "")
      .control({130, 20, 150, 300}, 4023)
      .control({160, 20, 180, 300}, 4024);
  add(kDitlType, kFirstPaneDitl + 1, player.bytes());
  popup(4021, 60, "Level:", {"Easy", "Normal", "Hard", "Major", "Total"});
  popup(4023, 60, "Color:", numbered("Color ", 8));
  popup(4024, 60, "Team:", numbered("Team ", 8));

  DitlWriter sound;
  sound.item(kDitlCheck, {70, 20, 88, 200}, "Stereo")
      .item(kDitlCheck, {95, 40, 113, 220}, "Active Panning")
      .item(kDitlCheck, {120, 20, 138, 200}, "High Quality")
      .item(kDitlCheck, {145, 20, 163, 200}, "Ambient Sounds")
      .control({170, 20, 190, 300}, 4035)
      .item(kDitlCheck, {200, 20, 218, 200}, "More Sounds")
      .control({225, 20, 245, 300}, 4037)
      .item(kDitlButton, {255, 20, 275, 140}, "Music...");
  add(kDitlType, kFirstPaneDitl + 2, sound.bytes());
  popup(4035, 60, "Volume:", numbered("", 9));
  popup(4037, 60, "Music:", numbered("", 9));

  DitlWriter input;
  input.item(kDitlRadio, {70, 20, 88, 200}, "Mouse")
      .item(kDitlRadio, {95, 20, 113, 200}, "Keyboard")
      .item(kDitlButton, {125, 20, 145, 160}, "Keys...")
      .item(kDitlRadio, {155, 40, 173, 240}, "Mouse Steers")
      .item(kDitlRadio, {180, 40, 198, 240}, "Mouse Looks");
  add(kDitlType, kFirstPaneDitl + 3, input.bytes());

  DitlWriter environment;
  const char* files[] = {"Map:", "Physics:", "Shapes:", "Sounds:"};
  for (int16_t k = 0; k < 4; ++k) {
    environment.control({int16_t(70 + 30 * k), 20, int16_t(90 + 30 * k), 400}, int16_t(4041 + k));
    popup(int16_t(4041 + k), 70, files[k], {});
  }
  add(kDitlType, kFirstPaneDitl + 4, environment.bytes());

  // The monitor dialog.
  DitlWriter device;
  device.item(kDitlButton, {260, 300, 280, 380}, "OK")
      .item(kDitlButton, {260, 200, 280, 280}, "Cancel")
      .item(kDitlRadio, {20, 260, 38, 390}, "Colors")
      .item(kDitlRadio, {45, 260, 63, 390}, "Grays")
      .item(kDitlUser, kDeviceMapRect, "")
      .item(kDitlStatic, {150, 20, 166, 90}, "Monitor:")
      .item(kDitlStatic | kDitlDisabled, {70, 260, 86, 390}, "")
      .item(kDitlStatic | kDitlDisabled, {95, 260, 111, 390}, "")
      .item(kDitlStatic, {150, 100, 166, 380}, "");
  add(kDlogType, kDeviceId, dlog_bytes(kDeviceBounds, kDeviceId));
  add(kDitlType, kDeviceId, device.bytes());
  return out;
}

}  // namespace synthetic
