// The game's own preferences file with some of its records changed, for the runs of the
// whole program that must start with settings the player would choose in the preferences
// dialog (a screen size, a colour depth, an input device).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace game_preferences {

// Changes a record's bytes in place; false when the record cannot take the change.
using RecordEdit = std::function<bool(std::vector<uint8_t>& record)>;

// Starts `program` on a copy of `game` with an empty user folder for a short run, so that it
// writes its own preferences file, then applies each edit to the record of its tag ('graf',
// 'inpu', ...) and keeps that user folder at `keep` (which must not exist yet). False with
// the reason in `why` when that first start failed (did not exit 0, hung, or told a fatal
// error or a sanitizer's report), wrote no preferences file, a record is missing or an edit
// refuses.
bool prepare_user_folder(const std::filesystem::path& program, const std::filesystem::path& game,
                         const std::filesystem::path& scratch, const std::filesystem::path& keep,
                         const std::map<uint32_t, RecordEdit>& edits, std::string& why);

// The edit of a 'graf' record that chooses a screen mode: the world window's size code
// (0 to 3), high resolution and the colour depth (8, 16 or 32).
RecordEdit screen_mode(int16_t size, bool high_resolution, int16_t depth);

// The edit of a 'plyr' record that chooses the camera a player sees the game through: 1
// the camera trailing behind, 2 that of a monster hunting the player, 0 the player's eyes.
// The preferences dialogs never change it; the game reads it from the file as it stands.
RecordEdit camera_mode(int16_t mode);

}  // namespace game_preferences
