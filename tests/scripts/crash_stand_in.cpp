// A Windows program that stands in for a test program which goes wrong after it started: it
// prints the first line every test program prints, then does what its argument says. It
// installs no handler of its own, so that its end is what wine makes of it.
//   crash_stand_in write    writes to address 0
//   crash_stand_in abort    calls abort
//   crash_stand_in pass     ends with code 0
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/first_line.h"

int main(int argc, char** argv) {
  say_started("crash_stand_in");
  const char* what = argc > 1 ? argv[1] : "";
  if (std::strcmp(what, "write") == 0) {
    // Through a pointer the compiler cannot see to be null, so that the write is made.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
    std::fputs("crash_stand_in: still running after its write to address 0\n", stderr);
    return 65;
  }
  if (std::strcmp(what, "abort") == 0) std::abort();
  if (std::strcmp(what, "pass") == 0) return 0;
  std::fprintf(stderr, "crash_stand_in: no such thing to do: \"%s\"\n", what);
  return 64;
}
