// The desktop's file chooser, for a user to pick one existing file. Plain functions and
// structs; nothing of the desktop shows here. Main thread only.
#pragma once
#include <string>
#include <vector>

namespace platform {

// One entry of the chooser's list of file types: its label and its name patterns
// ("*.cue" and the like, "*" for every file).
struct FileChooserFilter {
  std::string label;
  std::vector<std::string> patterns;
};

// True when a desktop file chooser can be run (a display is there and the chooser
// program is found on PATH).
bool file_chooser_available();

// Lets the user pick one existing file; the first filter is selected at the start. The
// chooser runs as a separate program given its arguments as a list (no shell reads
// them) and the call waits for it. Returns the chosen path, or "" when the user
// cancels, nothing can be shown, or the answer is not the path of an existing regular
// file.
std::string choose_existing_file(const std::string& title, const std::vector<FileChooserFilter>& filters);

}  // namespace platform
