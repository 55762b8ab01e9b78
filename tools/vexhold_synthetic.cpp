// The program built for the synthetic game folder: the game's own routine table, accepting
// the synthetic application's digest (written by make_synthetic_game at build time) in
// place of the digest given at configure time.
#include "runtime/startup.h"
#include "synthetic_digest.h"
#include "translation/program.h"

int main(int argc, char** argv) {
  use_application_digest(VH_SYNTHETIC_APPLICATION_DIGEST);
  return program_main(argc, argv);
}
