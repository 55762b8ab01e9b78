// Writes the synthetic game folder and the header that gives its application's digest to
// the program built for it:
//
//   make_synthetic_game <game folder> <digest header>
//
// Fails (exit code 1, one line per problem) when the program's declared globals cannot be
// laid out: overlapping or contradicting declarations, storage that does not fit, values
// of support/synthetic_values that match no declaration. Deterministic, and files whose
// bytes would not change are left untouched, so the build reruns nothing downstream.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "support/synthetic_game.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <game folder> <digest header>\n", argv[0]);
    return 2;
  }
  synthetic::SyntheticGame game = synthetic::write_synthetic_game(argv[1]);
  if (!game.problems.empty()) {
    std::fprintf(stderr, "make_synthetic_game: the declared globals cannot be laid out:\n");
    for (const std::string& p : game.problems) std::fprintf(stderr, "  %s\n", p.c_str());
    return 1;
  }
  const std::string header = "// Written by make_synthetic_game: the synthetic application's digest.\n"
                             "#define VH_SYNTHETIC_APPLICATION_DIGEST \"" + game.digest + "\"\n";
  {
    std::ifstream in(argv[2]);
    std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (old == header) return 0;
  }
  std::ofstream out(argv[2], std::ios::trunc);
  out << header;
  if (!out) {
    std::fprintf(stderr, "make_synthetic_game: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
