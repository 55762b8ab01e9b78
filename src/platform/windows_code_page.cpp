/*
 * Converts text from the system's ANSI code page to UTF-8 by way of UTF-16.
 */
#include "platform/code_page.h"

#include <windows.h>

#include "platform/windows_text.h"

namespace platform {

std::string ansi_to_utf8(std::string_view bytes) {
  if (bytes.empty()) return {};
  // Without a buffer the call only returns the length needed.
  const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), wide.data(), n);
  return narrow_utf8(wide);
}

}  // namespace platform
