// The desktop file chooser on Windows: the system's open-file dialog, without an owner
// window.
#include <windows.h>
#include <commdlg.h>

#include <filesystem>

#include "platform/file_chooser.h"
#include "platform/host_path.h"
#include "platform/setup_window.h"
#include "platform/windows_system_library.h"
#include "platform/windows_text.h"

namespace platform {

// There is no program to look for here, so a visible desktop is the only condition.
bool file_chooser_available() { return desktop_display_available(); }

std::string choose_existing_file(const std::string& title, const std::vector<FileChooserFilter>& filters) {
  if (!desktop_display_available()) return {};
  // "Label\0pattern;pattern\0...\0\0"; "*" is every file, "*.*" to the dialog.
  std::wstring filter;
  // Each filter adds two null-terminated strings: label "Discs" with patterns "*.cue" and "*.bin"
  // becomes "Discs\0*.cue;*.bin\0".
  for (const FileChooserFilter& f : filters) {
    filter += widen_utf8(f.label);
    filter += L'\0';
    for (size_t i = 0; i < f.patterns.size(); ++i) {
      if (i) filter += L';';
      filter += f.patterns[i] == "*" ? std::wstring(L"*.*") : widen_utf8(f.patterns[i]);
    }
    filter += L'\0';
  }
  // The list ends at an empty string, so this extra null must follow the last pair.
  filter += L'\0';
  const std::wstring wide_title = widen_utf8(title);
  // The dialog reads this buffer as the initial file name before writing its answer there, so it
  // must start out empty.
  wchar_t path[1040] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = nullptr;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = path;
  ofn.nMaxFile = DWORD(std::size(path));
  ofn.lpstrTitle = wide_title.c_str();
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  // Looked up on the first call only; a failed lookup is kept too, and every later call then
  // returns "".
  static const auto open_file_name =
      system_function<decltype(&GetOpenFileNameW)>(L"comdlg32.dll", "GetOpenFileNameW");
  // Cancelling and failing, such as on a path too long for the buffer, both give zero.
  if (!open_file_name || !open_file_name(&ofn)) return {};
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec)) return {};
  return narrow_utf8(path);
}

}  // namespace platform
