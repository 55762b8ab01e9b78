/*
 * Makes a preferences file by letting the program write its own and then changing chosen records
 * in it. The program runs briefly on a copied game folder with an empty user folder; its output is
 * watched for failure, and the file it leaves is parsed, edited record by record and rebuilt. The
 * resulting user folder is copied to the caller's place with the rebuilt file written over the
 * original. The functions at the end supply edits that write fixed offsets of a record.
 */
#include "support/game_preferences.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "support/process.h"
#include "support/program_run.h"
#include "support/wad_writer.h"
#include "support/whole_file.h"

namespace fs = std::filesystem;

namespace game_preferences {
namespace {

const char* const kPreferencesFolder = "Macintosh HD/System Folder/Preferences";
const char* const kPreferencesName = "Vexhold Preferences";

std::optional<std::vector<uint8_t>> read_file(const fs::path& path) {
  return read_whole_file(path);
}

std::string tag_text(uint32_t tag) {
  // Takes the characters from the highest byte down, so 0x67726166 reads "graf".
  return std::string{char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
}

}  // namespace

bool prepare_user_folder(const fs::path& program, const fs::path& game, const fs::path& scratch, const fs::path& keep,
                         const std::map<uint32_t, RecordEdit>& edits, std::string& why) {
  std::error_code ec;
  // The work folder is named after the last part of keep, so calls with different names can share
  // one scratch folder.
  const fs::path folder = scratch / ("first_start_" + keep.filename().string());
  fs::create_directories(folder, ec);
  // Each step runs only if ec is still clear, so the message below tells of the first step that
  // failed.
  const fs::path copy = ec ? fs::path() : place_program(program, folder / "bin", ec);
  if (!ec) fs::copy(game, folder / "game", fs::copy_options::recursive, ec);
  if (ec) {
    why = "cannot prepare " + folder.string() + ": " + ec.message();
    return false;
  }
  std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "VH_TEST_LOCKSTEP=1",
                                  "VH_RUN_SECONDS=2", "VH_GAME_DIR=" + (folder / "game").string(),
                                  "VH_USER_DIR=" + (folder / "user").string()};
  for (const std::string& e : passed_environment()) env.push_back(e);
  std::string transcript, fatal, sanitizer;
  // The whole output is kept for the failure message, but only the first fatal line and the first
  // sanitizer line are remembered, as later ones may just follow from them.
  const StreamedOutcome run = run_process_lines(copy.string(), {}, env, lockstep_hang_rule(),
                                                [&](const std::string& line) {
    transcript += line + "\n";
    if (fatal.empty() && line.rfind("FATAL: ", 0) == 0) fatal = line;
    if (sanitizer.empty()) sanitizer = sanitizer_report_line(line);
  });
  // A first start that crashed or hung may still have written a file: it is no start to build on.
  const std::string failed = !run.started       ? "it did not start"
                             : run.killed        ? "it was ended as hung: " + run.hang
                             : !fatal.empty()    ? fatal
                             : !sanitizer.empty() ? "sanitizer: " + sanitizer
                             : run.exit_code != 0 ? "exit code " + std::to_string(run.exit_code)
                                                  : "";
  // The conditions above are tried in order, so a fatal line or a sanitizer's report is given as
  // the reason before the bare exit code that comes with it.
  if (!failed.empty()) {
    why = "the first start of " + copy.string() + " failed: " + failed + "\n" + transcript;
    return false;
  }
  const fs::path written = folder / "user" / kPreferencesFolder / kPreferencesName;
  const std::optional<std::vector<uint8_t>> bytes = read_file(written);
  wad_file::ParsedFile parsed;
  if (!bytes || !wad_file::parse_file(*bytes, &parsed, &why) || parsed.wads.size() != 1) {
    why = "the game wrote no preferences file to change (" + written.string() + "): " + why + "\n" + transcript;
    return false;
  }
  wad_file::File file;
  file.version = parsed.version;
  file.data_version = parsed.data_version;
  file.file_name = parsed.file_name;
  file.checksum = parsed.checksum;
  file.parent_checksum = parsed.parent_checksum;
  wad_file::Wad wad;
  size_t changed = 0;
  // Entries are copied in their order, and those without an edit pass through unchanged. An edit
  // works on the copy in entry.data, so e.data still has the game's own size for the message.
  for (const wad_file::ParsedEntry& e : parsed.wads[0].entries) {
    wad_file::Entry entry;
    entry.tag = e.tag;
    entry.data = e.data;
    if (auto edit = edits.find(e.tag); edit != edits.end()) {
      if (!edit->second(entry.data)) {
        why = "the game's '" + tag_text(e.tag) + "' record (" + std::to_string(e.data.size()) +
              " bytes) cannot take the change";
        return false;
      }
      ++changed;
    }
    wad.entries.push_back(std::move(entry));
  }
  // Each edit has to find its record: two edits of which one tag is present give 1 against 2, and
  // nothing is written to keep.
  if (changed != edits.size()) {
    why = "the game's preferences lack a record to change";
    return false;
  }
  file.wads.push_back(std::move(wad));
  const std::vector<uint8_t> built = wad_file::build_file(file);
  // The user folder is copied first, which creates the directories that the stream below needs,
  // and the rebuilt file then replaces the copied one.
  fs::copy(folder / "user", keep, fs::copy_options::recursive, ec);
  std::ofstream out(keep / kPreferencesFolder / kPreferencesName, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(built.data()), std::streamsize(built.size()));
  if (ec || !out) {
    why = "cannot write " + (keep / kPreferencesFolder / kPreferencesName).string();
    return false;
  }
  out.close();
  // Reached on success alone; the failure returns above leave the work folder in scratch. An error
  // in removing it does not fail the call.
  fs::remove_all(folder, ec);
  return true;
}

// The last field written is two bytes at +32, hence the least size of 34. A shorter record is
// refused before any byte changes.
RecordEdit screen_mode(int16_t size, bool high_resolution, int16_t depth) {
  return [=](std::vector<uint8_t>& graf) {
    // The record begins with the screen mode: size, acceleration, high resolution, and the
    // depth at +8; the device chosen in the dialog follows at +28 (slot, flags, depth), which
    // the preferences' check asks for the depth: the first monitor at that depth.
    if (graf.size() < 34) return false;
    wad_file::put_u16(graf, 0, uint16_t(size));
    wad_file::put_u16(graf, 2, 0);
    graf[4] = high_resolution ? 1 : 0;
    wad_file::put_u16(graf, 8, uint16_t(depth));
    wad_file::put_u16(graf, 28, 0);
    wad_file::put_u16(graf, 32, uint16_t(depth));
    return true;
  };
}

// The mode is two bytes at +44, so the record must have at least 46 bytes.
RecordEdit camera_mode(int16_t mode) {
  return [=](std::vector<uint8_t>& plyr) {
    if (plyr.size() < 46) return false;
    wad_file::put_u16(plyr, 44, uint16_t(mode));
    return true;
  };
}

}  // namespace game_preferences
