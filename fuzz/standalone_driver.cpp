// A main of our own for the fuzz targets built without libFuzzer (the sanitizer build): a
// short run of one target that fits in the test suite. Every target is linked into this one
// program, which runs the target it is named after (the build makes a link of each target's
// name to it):
//
//   <target> [--seconds=S] [--runs=N] [--seed=K] [corpus folder or file ...]
//
// It calls the target's LLVMFuzzerInitialize (if it has one), then feeds
// LLVMFuzzerTestOneInput every seed (the files of the folders and the files given, and the
// seeds the target writes itself to VH_FUZZ_SEED_OUT, which the driver points at a folder of
// its own when it is not set), then damaged copies of the seeds made by the suite's seeded
// mutator (tests/support/file_mutator), round the seeds in turn, until S seconds (default 5)
// or N inputs (default no limit) have run. For a target of the game's own files (one that
// names the physics model, VHFuzzPhysicsModel), every third copy is damaged consistently
// instead (a shapes file's bitmaps and collections, a wad's records dropped or repeated)
// and every third has a field that names a table or bounds a lookup set to an extreme,
// where the seed holds such things. The same seeds and K (default 1) make the same inputs in
// the same order. It prints how many inputs ran. With --every-field=I/N it runs, after the
// seeds, every field extreme of the seeds' first wads, of a sounds file or of a shapes file
// (each listed field of each record set to each of its extremes) whose number is I modulo
// N, and no random damage: the walk by hand over a game file's every field, shared among N
// processes. With --every-record=I/N it runs instead the inputs of the sweep of every record
// at once (file_mutator::every_record_sweep: each word of each record type of the seeds'
// first wads set in every record of its type, to each of its values; an input that repeats
// one already run byte for byte, once) whose number is I modulo N; --input=K runs input K
// alone, without the seeds, and --list names the inputs without running them;
// --only-indexes sweeps the fields the field tables mark as indexes alone, each whole, at -1
// and at its table's length; --only-seed=NAME (given once or more) sweeps the seeds of those
// names alone (the inputs keep the numbers of the whole sweep's). Unlike the other modes, the sweep does not stop at a finding: it
// names each (its input, the chunk, the word's offset and value, the game's last lines) and
// goes on; it ends with a summary line and a non-zero exit when it found any, or when a seed
// could not be swept whole (unreadable, or a field whose table could not be counted).
//
// A finding is the sanitizer's own report (or the target's abort, or an input that runs for
// more than a minute) and a non-zero exit; before the process ends the driver names the
// input (its seed and mutator seed, and the damages made) and writes it to
// fuzz-crash-<target> in the working folder, so that the target can run it again, here
// (given as a seed file) or built with libFuzzer (scripts/fuzz).
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "game/files/physics_fields.h"
#include "game/files/preferences_fields.h"
#include "game/sound/sounds_fields.h"
#include "game/world/map_fields.h"
#include "support/file_mutator.h"
#include "support/first_line.h"
#include "support/wad_writer.h"

// Each target's entry points, renamed after the target when it is compiled into this program
// (fuzz/CMakeLists.txt): LLVMFuzzerTestOneInput; LLVMFuzzerInitialize where the target has
// one; and, defined by the targets of the game's files, VHFuzzPhysicsModel, the path of the
// physics file whose model counts the tables a map's fields name. fuzz_targets.inc lists the
// targets, one VH_FUZZ_TARGET(name) each.
#define VH_FUZZ_TARGET(name)                                                            \
  extern "C" int name##_test_one_input(const uint8_t* data, size_t size);               \
  extern "C" int name##_initialize(int* argc, char*** argv) __attribute__((weak));      \
  extern "C" const char* name##_physics_model() __attribute__((weak));
#include "fuzz_targets.inc"
#undef VH_FUZZ_TARGET

namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  int (*test_one_input)(const uint8_t* data, size_t size);
  int (*initialize)(int* argc, char*** argv);  // null when the target has none
  const char* (*physics_model)();               // null unless the target reads a game file
};

const Target kTargets[] = {
#define VH_FUZZ_TARGET(name) {#name, name##_test_one_input, name##_initialize, name##_physics_model},
#include "fuzz_targets.inc"
#undef VH_FUZZ_TARGET
};

const Target* g_target = nullptr;  // the one this process runs

struct Seed {
  std::string name;
  std::vector<uint8_t> bytes;
};

// The input being run, for the report of a finding (read by the handlers below, which may
// run inside the sanitizer's report or a signal handler: plain memory only).
pid_t g_driver_pid = 0;
const uint8_t* g_input = nullptr;
size_t g_input_size = 0;
char g_input_name[1024] = "";
char g_crash_file[1024] = "";

void write_all(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, p, size);
    if (n <= 0) return;
    p += n;
    size -= size_t(n);
  }
}
void say(const char* text) { write_all(2, text, strlen(text)); }

// Names the input and keeps it; only in the driver's own process (a target's forked child
// that dies is reported by its parent, which then aborts here).
void report_input() {
  if (getpid() != g_driver_pid || !g_input) return;
  say("fuzz driver: the input was ");
  say(g_input_name);
  const int fd = open(g_crash_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    write_all(fd, g_input, g_input_size);
    close(fd);
    say("; written to ");
    say(g_crash_file);
  }
  say("\n");
  g_input = nullptr;
}

void on_abort(int sig) {
  report_input();
  signal(sig, SIG_DFL);
  raise(sig);
}

// An input that spends this much processor time counts as hung (a target of the game's
// files ends a hung child itself, sooner). Processor time, not the wall clock: a machine
// busy with other work slows an input without making it a finding.
constexpr unsigned kHangSeconds = 60;

void on_hang(int) {
  say("fuzz driver: an input spent more than a minute of processor time\n");
  abort();
}

void arm_hang_timer(unsigned seconds) {
  itimerval t{};
  t.it_value.tv_sec = seconds;
  setitimer(ITIMER_PROF, &t, nullptr);
}

bool starts_with(const std::string& s, const char* prefix, std::string& rest) {
  if (s.rfind(prefix, 0) != 0) return false;
  rest = s.substr(strlen(prefix));
  return true;
}

bool read_file(const fs::path& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The regular files of `path` (a folder: its files in the order of their names; a file: itself).
void add_seeds(const fs::path& path, std::vector<Seed>& seeds) {
  std::error_code ec;
  std::vector<fs::path> files;
  if (fs::is_directory(path, ec)) {
    for (const fs::directory_entry& e : fs::directory_iterator(path, ec))
      if (e.is_regular_file(ec)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
  } else if (fs::is_regular_file(path, ec)) {
    files.push_back(path);
  } else {
    std::fprintf(stderr, "fuzz driver: %s is neither a folder nor a file\n", path.c_str());
    std::exit(1);
  }
  for (const fs::path& f : files) {
    Seed s{f.filename().string(), {}};
    if (!read_file(f, s.bytes)) {
      std::fprintf(stderr, "fuzz driver: cannot read %s\n", f.c_str());
      std::exit(1);
    }
    seeds.push_back(std::move(s));
  }
}

// A damaged copy of a game file's seed: byte damage, consistent damage or a field's
// extreme by the copy's number (the last two only where the seed holds what they change;
// byte damage otherwise). The changes made are said in `what`.
// The rows of the fields a game file's wads hold: a map's (a saved game's too), a physics
// model's (its sound definitions among them) and the preferences'.
const std::vector<game::FileField>& game_file_rows() {
  static const std::vector<game::FileField> rows = [] {
    std::vector<game::FileField> all(std::begin(game::kMapFields), std::end(game::kMapFields));
    all.insert(all.end(), std::begin(game::kPhysicsFields), std::end(game::kPhysicsFields));
    all.insert(all.end(), std::begin(game::kSoundDefinitionFields), std::end(game::kSoundDefinitionFields));
    all.insert(all.end(), std::begin(game::kPreferencesFields), std::end(game::kPreferencesFields));
    return all;
  }();
  return rows;
}

std::vector<uint8_t> damaged_game_file(const std::vector<uint8_t>& seed, const std::vector<uint8_t>& model,
                                       unsigned long long made, uint32_t mutator_seed, std::string* what) {
  const std::vector<game::FileField>& rows = game_file_rows();
  static const std::vector<file_mutator::RecordChunk> chunks = [] {
    std::vector<file_mutator::RecordChunk> all = file_mutator::map_record_chunks();
    const std::vector<file_mutator::RecordChunk>& physics = file_mutator::physics_record_chunks();
    all.insert(all.end(), physics.begin(), physics.end());
    return all;
  }();
  std::vector<uint8_t> copy;
  std::string why;
  // Only a file's first wad: the level a new game starts on, a saved game's or a model's.
  if (made % 3 == 1 && (file_mutator::shapes_structured_copy(seed, mutator_seed, &copy, what, &why) ||
                        file_mutator::wad_records_copy(seed, chunks, mutator_seed, &copy, what, &why, 0)))
    return copy;
  if (made % 3 == 2 && file_mutator::field_extreme_copy(seed, rows, &model, mutator_seed, &copy, what, &why, 0))
    return copy;
  copy = file_mutator::damaged_copy(seed, mutator_seed, what);
  if (!what->empty() && what->back() == ';') what->pop_back();
  if (!what->empty()) what->erase(0, 1);
  return copy;
}

// What identifies an input among those a sweep runs: its length and two hashes (FNV-1a and a
// multiply-rotate one) of its bytes.
std::tuple<size_t, uint64_t, uint64_t> input_key(const std::vector<uint8_t>& bytes) {
  uint64_t a = 0xCBF29CE484222325ull, b = 0x9E3779B97F4A7C15ull;
  for (uint8_t byte : bytes) {
    a = (a ^ byte) * 0x100000001B3ull;
    b = ((b ^ byte) * 0xFF51AFD7ED558CCDull);
    b = (b << 31) | (b >> 33);
  }
  return {bytes.size(), a, b};
}

// Runs one input from a block of exactly its size, so that a read past its end is caught.
void run_one(const std::vector<uint8_t>& bytes, const std::string& name) {
  std::snprintf(g_input_name, sizeof g_input_name, "%s", name.c_str());
  if (std::getenv("VH_FUZZ_VERBOSE")) std::fprintf(stderr, "fuzz driver: running %s\n", name.c_str());
  std::unique_ptr<uint8_t[]> copy(new uint8_t[std::max<size_t>(bytes.size(), 1)]);
  if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
  g_input = copy.get();
  g_input_size = bytes.size();
  arm_hang_timer(kHangSeconds);
  g_target->test_one_input(copy.get(), bytes.size());
  arm_hang_timer(0);
  g_input = nullptr;
}

// The sweep's findings: while it runs, a target of the game's files hands each finding here
// instead of aborting (VHFuzzKeepGoing, fuzz/game_fuzz.h).
bool g_keep_going = false;
std::string g_sweep_input, g_rerun;  // the input running, and the command that runs it alone
unsigned long long g_findings = 0;

// The line that names a finding, for its report and for grouping findings alike: the FATAL
// line, the sanitizer's report with its first frames, the broken world rule, or how the run
// ended.
std::string finding_signature(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (line.rfind("FATAL:", 0) == 0) return line;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t error = line.find("runtime error:");
    if (error != std::string::npos) {
      const size_t slash = line.rfind('/', error);
      return line.substr(slash == std::string::npos ? 0 : slash + 1);
    }
    if (line.find("ERROR: AddressSanitizer") != std::string::npos) {
      std::string s = line.substr(line.find("ERROR: "));
      s = s.substr(0, s.find(" on address"));
      int frames = 0;
      for (size_t j = i + 1; j < lines.size() && frames < 3; ++j) {
        const size_t in = lines[j].find(" in ");
        if (lines[j].find("    #") != 0 || in == std::string::npos) continue;
        const std::string frame = lines[j].substr(in + 4);
        s += (frames++ ? " < " : " in ") + frame.substr(0, frame.find(' '));
      }
      return s;
    }
  }
  for (const std::string& line : lines)
    if (line.rfind("world rule", 0) == 0) return line.substr(0, line.find(" after tick"));
  for (const std::string& line : lines)
    if (line.rfind("==== ", 0) == 0) return line.substr(5);
  return lines.empty() ? "no output" : lines.back();
}

}  // namespace

extern "C" bool VHFuzzKeepGoing(const char* report) {
  if (!g_keep_going) return false;
  std::vector<std::string> lines;
  for (const char* p = report; *p;) {
    const char* end = std::strchr(p, '\n');
    lines.emplace_back(p, end ? size_t(end - p) : std::strlen(p));
    p = end ? end + 1 : p + lines.back().size();
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  constexpr size_t kLastLines = 12;
  const size_t from = lines.size() > kLastLines ? lines.size() - kLastLines : 0;
  ++g_findings;
  std::printf("finding: %s\n  input %s\n  rerun: %s\n  the game's last lines:\n", finding_signature(lines).c_str(),
              g_sweep_input.c_str(), g_rerun.c_str());
  for (size_t i = 0; i < from; ++i)
    if (lines[i].rfind("FATAL:", 0) == 0) std::printf("    %s\n    ...\n", lines[i].c_str());
  for (size_t i = from; i < lines.size(); ++i) std::printf("    %s\n", lines[i].c_str());
  std::fflush(stdout);
  return true;
}

int main(int argc, char** argv) {
  say_started("fuzz target");
  double seconds = 5;
  unsigned long long max_runs = 0;  // 0: no limit
  uint32_t mutator_base = 1;
  // --every-field=I/N: instead of damaged copies, every field extreme of the seeds' first
  // wad whose number is I modulo N (so that N processes share the walk).
  long every_field_part = -1, every_field_parts = 1;
  // --every-record=I/N: the sweep of every record at once, shared alike; --input=K its input K
  // alone; --list its inputs named, not run; --only-indexes its index fields alone.
  long every_record_part = -1, every_record_parts = 1;
  long long only_input = -1;
  bool only_indexes = false, list_only = false;
  std::vector<std::string> only_seeds;  // --only-seed=NAME: the sweep of these seeds alone
  std::vector<fs::path> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string value;
    if (starts_with(arg, "--seconds=", value)) seconds = std::stod(value);
    else if (starts_with(arg, "--runs=", value)) max_runs = std::stoull(value);
    else if (starts_with(arg, "--seed=", value)) mutator_base = uint32_t(std::stoul(value));
    else if (starts_with(arg, "--every-field=", value)) {
      if (std::sscanf(value.c_str(), "%ld/%ld", &every_field_part, &every_field_parts) != 2 ||
          every_field_parts < 1 || every_field_part < 0 || every_field_part >= every_field_parts) {
        std::fprintf(stderr, "fuzz driver: --every-field wants I/N with 0 <= I < N, not \"%s\"\n", value.c_str());
        return 1;
      }
    } else if (starts_with(arg, "--every-record=", value)) {
      if (std::sscanf(value.c_str(), "%ld/%ld", &every_record_part, &every_record_parts) != 2 ||
          every_record_parts < 1 || every_record_part < 0 || every_record_part >= every_record_parts) {
        std::fprintf(stderr, "fuzz driver: --every-record wants I/N with 0 <= I < N, not \"%s\"\n", value.c_str());
        return 1;
      }
    } else if (starts_with(arg, "--input=", value)) {
      only_input = std::stoll(value);
    } else if (starts_with(arg, "--only-seed=", value)) {
      only_seeds.push_back(value);
    } else if (arg == "--only-indexes") {
      only_indexes = true;
    } else if (arg == "--list") {
      list_only = true;
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr,
                   "usage: %s [--seconds=S] [--runs=N] [--seed=K] [--every-field=I/N] [--every-record=I/N "
                   "[--only-indexes] [--only-seed=NAME ...] [--input=K] [--list]] [corpus folder or file ...]\n",
                   argv[0]);
      return 1;
    } else paths.emplace_back(arg);
  }
  const std::string target = fs::path(argv[0]).filename().string();
  for (const Target& t : kTargets)
    if (target == t.name) g_target = &t;
  if (!g_target) {
    std::fprintf(stderr, "fuzz driver: no target is named %s; run this program through a link named as one of:",
                 target.c_str());
    for (const Target& t : kTargets) std::fprintf(stderr, " %s", t.name);
    std::fprintf(stderr, "\n");
    return 1;
  }
  const auto physics_model = g_target->physics_model;
  g_driver_pid = getpid();
  std::snprintf(g_crash_file, sizeof g_crash_file, "fuzz-crash-%s", target.c_str());
  __sanitizer_set_death_callback(report_input);
  signal(SIGABRT, on_abort);
  signal(SIGPROF, on_hang);

  // The seeds the target writes itself go to a folder of the driver's own unless one is set;
  // that folder is removed once they are read (before any input runs, so that a finding,
  // which ends the process at once, leaves nothing behind).
  fs::path seed_out;
  bool own_seed_out = false;
  if (const char* out = std::getenv("VH_FUZZ_SEED_OUT"); out && *out) {
    seed_out = out;
  } else {
    std::string pattern = (fs::temp_directory_path() / (target + "-seeds.XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
      std::perror("fuzz driver: mkdtemp");
      return 1;
    }
    seed_out = pattern;
    own_seed_out = true;
    setenv("VH_FUZZ_SEED_OUT", pattern.c_str(), 1);
  }

  const auto start = std::chrono::steady_clock::now();
  if (g_target->initialize) g_target->initialize(&argc, &argv);

  std::vector<Seed> seeds;
  for (const fs::path& p : paths) add_seeds(p, seeds);
  std::error_code ec;
  if (fs::is_directory(seed_out, ec)) add_seeds(seed_out, seeds);
  if (own_seed_out) fs::remove_all(seed_out, ec);
  if (seeds.empty()) {
    std::fprintf(stderr, "fuzz driver: %s has no seeds (give a corpus folder)\n", target.c_str());
    return 1;
  }

  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  const bool sweep = every_record_part >= 0;
  if (sweep && !physics_model) {
    std::fprintf(stderr, "fuzz driver: %s reads no game file; --every-record has no records to sweep\n",
                 target.c_str());
    return 1;
  }
  g_keep_going = sweep;
  unsigned long long runs = 0;
  for (const Seed& s : seeds) {
    if (sweep && (only_input >= 0 || list_only)) break;
    if (sweep && !only_seeds.empty() && std::find(only_seeds.begin(), only_seeds.end(), s.name) == only_seeds.end())
      continue;
    g_sweep_input = "the seed '" + s.name + "'";
    g_rerun = argv[0];
    run_one(s.bytes, "the seed '" + s.name + "'");
    ++runs;
  }
  std::vector<uint8_t> model, map;
  if (physics_model && !read_file(physics_model(), model)) {
    std::fprintf(stderr, "fuzz driver: cannot read %s\n", physics_model());
    return 1;
  }
  // The game folder's map, beside its physics file: the levels a saved game's fields name.
  if (physics_model) read_file(fs::path(physics_model()).parent_path() / "Map", map);
  unsigned long long made = 0;
  if (every_field_part >= 0) {
    if (!physics_model) {
      std::fprintf(stderr, "fuzz driver: %s reads no game file; --every-field has no fields to walk\n",
                   target.c_str());
      return 1;
    }
    unsigned long long walked = 0;
    for (const Seed& s : seeds) {
      std::string why;
      const auto visit = [&](const std::vector<uint8_t>& copy, const std::string& what) {
        if (long(walked++ % (unsigned long long)every_field_parts) != every_field_part) return;
        run_one(copy, "the seed '" + s.name + "' with its " + what);
        ++made;
        ++runs;
      };
      // A sounds file's rows, by its header; a wad's; else a shapes file's.
      int wads = 0;
      std::string not_sounds, not_a_wad;
      bool walkable = file_mutator::every_sounds_field_extreme(s.bytes, model, visit, &not_sounds);
      if (!walkable && not_sounds.rfind("not a sounds file", 0) != 0)
        why = not_sounds;
      else if (!walkable && file_mutator::wad_count(s.bytes, &wads, &not_a_wad))
        walkable = file_mutator::every_field_extreme(s.bytes, game_file_rows(), &model, 0, visit, &why);
      else if (!walkable)
        walkable = file_mutator::every_shapes_field_extreme(s.bytes, visit, &why);
      if (!walkable)
        std::printf("%s: the seed '%s' has no fields to walk: %s\n", target.c_str(), s.name.c_str(), why.c_str());
    }
    std::printf("%s: %llu inputs in %.1f s (%zu seeds, %llu of their %llu field extremes)\n", target.c_str(), runs,
                elapsed(), seeds.size(), made, walked);
    return 0;
  }
  if (sweep) {
    static const char* const kFiles[] = {"a map", "a saved game", "a physics model"};
    unsigned long long number = 0, words = 0, repeats = 0;
    // An input that repeats one already run byte for byte (two seeds that hold a chunk alike
    // and a value that leaves the rest alike) is run once: kept by its length and two hashes
    // of its bytes, which two different files share by chance far too rarely to matter.
    std::set<std::tuple<size_t, uint64_t, uint64_t>> run_inputs;
    std::vector<std::string> unswept;
    for (const std::string& name : only_seeds)
      if (std::none_of(seeds.begin(), seeds.end(), [&](const Seed& seed) { return seed.name == name; })) {
        std::printf("%s: no seed is named '%s'\n", target.c_str(), name.c_str());
        unswept.push_back(name);
      }
    for (const Seed& s : seeds) {
      // A seed left out is still counted, so that every input keeps its number.
      const bool chosen =
          only_seeds.empty() || std::find(only_seeds.begin(), only_seeds.end(), s.name) != only_seeds.end();
      file_mutator::SweepOptions options{only_indexes, {}};
      options.map = map.empty() ? nullptr : &map;
      std::string why;
      file_mutator::SweepCounts counts;
      const auto visit = [&](const std::vector<uint8_t>& copy, const file_mutator::SweptWord& swept) {
        const unsigned long long k = number++;
        if (!chosen) return;
        if (only_input >= 0 ? (long long)k != only_input
                            : long(k % (unsigned long long)every_record_parts) != every_record_part)
          return;
        g_sweep_input = std::to_string(k) + ": the seed '" + s.name + "' with " + swept.what;
        g_rerun = std::string(argv[0]) + " --every-record=0/1" + (only_indexes ? " --only-indexes" : "") +
                  " --input=" + std::to_string(k);
        if (list_only) {
          std::printf("input %s\n", g_sweep_input.c_str());
          return;
        }
        if (only_input < 0 && !run_inputs.insert(input_key(copy)).second) {
          ++repeats;
          return;
        }
        run_one(copy, "input " + g_sweep_input);
        ++made;
        ++runs;
      };
      // A seed the sweep cannot read, or whose sweep stops partway, fails the run: its records
      // were not swept (or not all of them).
      if (!file_mutator::every_record_sweep(s.bytes, game_file_rows(), &model, options, visit, &counts, &why)) {
        std::printf("%s: the sweep of the seed '%s' stopped after %d of its inputs: %s\n", target.c_str(),
                    s.name.c_str(), counts.inputs, why.c_str());
        unswept.push_back(s.name);
        continue;
      }
      if (!chosen) continue;
      words += (unsigned long long)counts.words;
      std::string left_out;
      for (const std::string& tag : counts.without_layout) left_out += " " + tag;
      const int file = counts.file == game::FieldFile::kPhysics ? 2 : counts.file == game::FieldFile::kSavedGame;
      std::printf("%s: the seed '%s', %s: %d record types, %d %s, %d inputs%s%s\n", target.c_str(), s.name.c_str(),
                  kFiles[file], counts.chunks, counts.words, only_indexes ? "index fields" : "words", counts.inputs,
                  left_out.empty() ? "" : "; chunks without a layout, left out:", left_out.c_str());
    }
    if (repeats) std::printf("%s: %llu inputs repeated one already run, run once\n", target.c_str(), repeats);
    for (const std::string& name : unswept)
      std::printf("%s: FAILED: the seed '%s' was not swept whole\n", target.c_str(), name.c_str());
    std::printf("%s: every record at once: %llu %s, %llu of %llu files run, %llu findings in %.1f s\n",
                target.c_str(), words, only_indexes ? "index fields" : "fields (words)", made, number, g_findings,
                elapsed());
    return g_findings || !unswept.empty() ? 1 : 0;
  }
  while (elapsed() < seconds && (max_runs == 0 || runs < max_runs)) {
    const Seed& s = seeds[made % seeds.size()];
    const uint32_t mutator_seed = mutator_base + uint32_t(made);
    std::string what;
    std::vector<uint8_t> input;
    if (physics_model) {
      input = damaged_game_file(s.bytes, model, made, mutator_seed, &what);
    } else {
      input = file_mutator::damaged_copy(s.bytes, mutator_seed, &what);
      if (!what.empty() && what.back() == ';') what.pop_back();
      if (!what.empty()) what.erase(0, 1);
    }
    run_one(input, "the seed '" + s.name + "' damaged by mutator seed " + std::to_string(mutator_seed) + " (" + what +
                       ")");
    ++made;
    ++runs;
  }
  std::printf("%s: %llu inputs in %.1f s (%zu seeds, %llu damaged copies of them)\n", target.c_str(), runs, elapsed(),
              seeds.size(), made);
  return 0;
}
