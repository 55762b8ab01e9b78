// The program with the synthetic application's routines in place of the game's. The
// digest of the application it accepts comes from VH_FAKE_DIGEST; VH_TEST_LOCKSTEP=1 runs
// it on the virtual clock (tools/lockstep.h).
#include <cstdlib>

#include "fake_game/routines.h"
#include "lockstep.h"
#include "runtime/startup.h"
#include "support/first_line.h"
#include "translation/program.h"

int main(int argc, char** argv) {
  say_started("vexhold_fake_game");
  size_t count = 0;
  const RoutineEntry* rows = fake_game::routines(&count);
  const char* digest = std::getenv("VH_FAKE_DIGEST");
  use_other_program(rows, count, digest ? digest : "");
  lockstep::install_if_asked();
  return program_main(argc, argv);
}
