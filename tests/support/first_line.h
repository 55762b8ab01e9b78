// The first line of every test program, said on standard output and flushed as the
// program's very first act, before any test or run starts. A run that ended having printed
// nothing at all, not even this line, never reached its main: under wine that is a start
// that wine lost, which scripts/wine-run tries again. A run that printed it is judged as it
// ended, whatever it did after.
#pragma once
#include <cstdio>

inline void say_started(const char* program) {
  std::printf("%s: started\n", program);
  std::fflush(stdout);
}
