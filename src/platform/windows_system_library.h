// A function of a Windows system library, loaded the first time it is asked for. The
// libraries the program seldom needs (the open-file dialog's, the compositor's) then cost
// nothing at its start, which wine makes slow for each library loaded. Only the system
// folder is searched, so that no library beside the program can stand in for them.
#pragma once
#include <windows.h>

namespace platform {

// The function `name` of `library`, or null when either is missing.
template <typename Function>
Function system_function(const wchar_t* library, const char* name) {
  HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace platform
