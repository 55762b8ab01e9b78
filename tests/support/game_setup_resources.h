// The network game-setup dialog's resources as a copy of the game would carry them:
// 'DLOG' 3000 with its 29 items and pop-ups (speed, level, difficulty, team, game type,
// colour) and the kill-limit texts ('STR#' 141). Written from the resource formats alone.
#pragma once
#include <string>
#include <vector>

#include "support/dialog_resources.h"

namespace synthetic {

constexpr int16_t kGameSetupId = 3000, kKillLimitStringsId = 141;
// Synthetic: the speed pop-up's four pairs of the game's data, as the dialog copies them.
struct NetworkSpeed {
  int16_t first, second;
};
constexpr NetworkSpeed kNetworkSpeeds[4] = {{1, 10}, {2, 20}, {3, 30}, {4, 40}};
constexpr DitlRect kGameSetupBounds{20, 40, 460, 600};

inline std::vector<ResourceEntry> game_setup_resources() {
  std::vector<ResourceEntry> out;
  auto add = [&](uint32_t type, int16_t id, std::vector<uint8_t> data) {
    ResourceEntry e;
    e.type = type;
    e.id = id;
    e.data = std::move(data);
    out.push_back(std::move(e));
  };
  auto popup = [&](int16_t id, const std::string& title, const std::vector<std::string>& items) {
    add(kCntlType, id, popup_cntl_bytes(id, 70, title));
    add(kMenuType, id, menu_bytes(id, items));
  };
  auto row = [](int r, int left, int right) {
    return DitlRect{int16_t(40 + 26 * r), int16_t(left), int16_t(58 + 26 * r), int16_t(right)};
  };
  DitlWriter d;
  d.item(kDitlButton, {400, 440, 420, 540}, "OK")                  // 1
      .item(kDitlButton, {400, 330, 420, 430}, "Cancel")           // 2
      .control(row(0, 20, 260), 3003)                              // 3 speed
      .control(row(1, 20, 260), 3004)                              // 4 level
      .control(row(2, 20, 260), 3005)                              // 5 difficulty
      .item(kDitlCheck, row(3, 20, 260), "Option A")               // 6
      .item(kDitlCheck, row(4, 20, 260), "Option B")               // 7
      .item(kDitlCheck, row(5, 20, 260), "Teams")                  // 8
      .item(kDitlRadio, row(6, 20, 260), "Untimed")                // 9
      .item(kDitlRadio, row(7, 20, 260), "Time Limit")             // 10
      .item(kDitlRadio, row(8, 20, 260), "Kill Limit")             // 11
      .item(kDitlEdit, row(7, 280, 340), "")                       // 12 minutes
      .item(kDitlEdit, row(8, 280, 340), "")                       // 13 limit
      .item(kDitlStatic, row(8, 350, 450), "")                     // 14 limit label
      .item(kDitlStatic, {8, 20, 24, 300}, "Game Setup")           // 15
      .item(kDitlStatic, row(10, 20, 100), "Name:")                // 16
      .item(kDitlEdit, row(10, 110, 400), "")                      // 17 name
      .control(row(11, 20, 260), 3018)                             // 18 team
      .item(kDitlStatic, {370, 20, 386, 200}, "")                  // 19
      .control(row(0, 280, 520), 3020)                             // 20 game type
      .control(row(1, 280, 520), 3021);                            // 21 colour
  for (int k = 22; k <= 28; ++k) d.item(kDitlStatic, {int16_t(330 + 2 * k), 520, int16_t(331 + 2 * k), 521}, "");
  d.item(kDitlStatic, row(7, 350, 450), "minutes");                // 29
  add(kDlogType, kGameSetupId, dlog_bytes(kGameSetupBounds, kGameSetupId));
  add(kDitlType, kGameSetupId, d.bytes());
  popup(3003, "Speed:", {"Slow", "Medium", "Fast", "Fastest"});
  popup(3004, "Level:", {});
  popup(3005, "Difficulty:", {"Easy", "Normal", "Hard", "Major", "Total"});
  popup(3018, "Team:", numbered("Team ", 8));
  popup(3020, "Game:", {"Kills", "Evidence", "Hill", "Ball", "Tag"});
  popup(3021, "Color:", numbered("Color ", 8));
  add(kStrListType, kKillLimitStringsId, string_list_bytes({"Kill Limit", "kills", "Item Limit", "items"}));
  return out;
}

}  // namespace synthetic
