// The start-up run: starts the program built for the synthetic game on a fresh copy of the
// game folder, under SDL's dummy drivers, in its lockstep mode (a virtual clock: the mark's
// time limit and the input script's times are of that clock, so every machine gets the same
// run), with every routine watched; gathers where it stopped and which routines it entered,
// and judges that against the committed mark.
//
//   startup_run <program> <synthetic game folder> <mark file>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/first_line.h"
#include "support/process.h"
#include "support/program_run.h"
#include "support/startup_mark.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  say_started("startup_run");
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <program> <synthetic game folder> <mark file>\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1], mark_path = argv[3];
  std::ifstream mark_file(mark_path);
  std::string text((std::istreambuf_iterator<char>(mark_file)), std::istreambuf_iterator<char>());
  std::string why;
  std::optional<StartupMark> mark = mark_file ? parse_startup_mark(text, &why) : std::nullopt;
  if (!mark) {
    std::fprintf(stderr, "startup_run: %s: %s\n", mark_path.c_str(), mark_file ? why.c_str() : "cannot read it");
    return 1;
  }

  RunLimits limits{"startup_run", 1, {}, 0};
  limits.add("the start-up run", lockstep_hang_rule());
  if (!limits_fit_timeout(limits)) return 1;

  // A fresh copy of the game folder and an empty user volume: nothing one run writes
  // (preferences, saved games) reaches the next.
  std::error_code ec;
  const fs::path scratch = runner_scratch_folder("startup_run");
  if (scratch.empty()) return 1;
  fs::copy(argv[2], scratch / "game", fs::copy_options::recursive, ec);
  if (ec) {
    std::fprintf(stderr, "startup_run: cannot copy %s: %s\n", argv[2], ec.message().c_str());
    fs::remove_all(scratch, ec);
    return 1;
  }

  std::vector<std::string> env = {
      "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "VH_TEST_LOCKSTEP=1", "VH_WATCH=*",
      "VH_RUN_SECONDS=" + std::to_string(mark->seconds), "VH_INPUT=" + mark->input,
      "VH_GAME_DIR=" + (scratch / "game").string(), "VH_USER_DIR=" + (scratch / "user").string(),
  };
  for (const std::string& e : passed_environment()) env.push_back(e);
  env.push_back(alert_log_setting());

  StartupRun run;
  // The program ends itself after its virtual run time, however long that takes on this
  // machine; only a run whose virtual clock stands still is ended as hung.
  run_watched_program(program, {}, env, lockstep_hang_rule(), run);
  fs::remove_all(scratch, ec);

  StartupVerdict verdict = judge_startup_run(*mark, run, mark_path);
  std::printf("start-up run: stopped at \"%s\" after %zu distinct routines (mark: \"%s\" after %u)\n",
              startup_stop(run).c_str(), run.entered.size(), mark->stop.c_str(), mark->routines);
  std::string names;
  for (const std::string& n : run.entered) names += (names.empty() ? "" : ", ") + n;
  std::printf("routines entered: %s\n", names.c_str());
  if (!verdict.message.empty()) std::printf("%s\n", verdict.message.c_str());
  return verdict.pass ? 0 : 1;
}
