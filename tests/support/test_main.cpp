// The suite's main: GoogleTest's own, after the line that tells a started run from one
// that never began (support/first_line.h).
#include <gtest/gtest.h>

#include "support/first_line.h"
#ifdef _WIN32
#include "runtime/fatal.h"
#endif

int main(int argc, char** argv) {
  say_started("vexhold_tests");
#ifdef _WIN32
  // GoogleTest built with mingw catches no processor fault, and a program that crashes ends
  // as wine makes it end. With the program's own handler, installed before the first test
  // whether or not the test makes guest memory, a test that crashes ends with the fault's
  // report and exit code 2. The Linux builds leave a crash to the system and the sanitizers,
  // whose reports say more.
  install_fatal_exception_handler();
#endif
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
