// Included first in every test source of the Windows build: the few POSIX calls the
// tests use to set up their environment, in terms of the Windows run-time.
#pragma once
#ifdef _WIN32
// M_PI and its kin, which the run-time's <cmath> gives only on request.
#define _USE_MATH_DEFINES
#include <cstdlib>

// Windows keeps no empty variables: setting one to "" removes it, which every reader in
// the system treats as unset as well.
inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name)) return 0;
  return _putenv_s(name, value) == 0 ? 0 : -1;
}
inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }
#endif
