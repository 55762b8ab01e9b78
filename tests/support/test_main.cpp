// The suite's main: GoogleTest's own, after the line that tells a started run from one
// that never began (support/first_line.h).
#include <gtest/gtest.h>

#include "support/first_line.h"

int main(int argc, char** argv) {
  say_started("vexhold_tests");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
