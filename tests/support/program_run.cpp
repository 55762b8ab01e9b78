#include "support/program_run.h"

#include <cstdio>
#include <cstdlib>
#include <random>

namespace fs = std::filesystem;

fs::path make_scratch_folder(const std::string& prefix, std::error_code& ec) {
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) return {};
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / (prefix + std::to_string(random()));
    if (fs::create_directory(candidate, ec)) return candidate;
    if (ec) return {};
  }
  ec = std::make_error_code(std::errc::file_exists);
  return {};
}

fs::path runner_scratch_folder(const std::string& name) {
  std::error_code ec;
  fs::path scratch = make_scratch_folder("vh_" + name + "_", ec);
  if (ec) std::fprintf(stderr, "%s: cannot make a scratch folder: %s\n", name.c_str(), ec.message().c_str());
  return scratch;
}

fs::path place_program(const fs::path& program, const fs::path& folder, std::error_code& ec, const std::string& name) {
  fs::create_directories(folder, ec);
  if (ec) return {};
  const fs::path copy = folder / (name.empty() ? program.filename() : fs::path(name + program.extension().string()));
  fs::create_hard_link(program, copy, ec);
  if (ec) {
    ec.clear();
    fs::copy_file(program, copy, ec);
    if (ec) return {};
  }
  for (auto it = fs::directory_iterator(program.parent_path(), ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    if (it->path().extension() == ".dll") fs::copy_file(it->path(), folder / it->path().filename(), ec);
  return ec ? fs::path() : copy;
}

std::string alert_log_setting() {
  const char* log = std::getenv("VH_LOG");
  return std::string("VH_LOG=") + (log && *log ? std::string(log) + "," : "") + "unimpl";
}

std::string sanitizer_report_line(const std::string& line) {
  for (const char* marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                             "SUMMARY: UndefinedBehaviorSanitizer", "WARNING: ThreadSanitizer"})
    if (line.find(marker) != std::string::npos) return line;
  return "";
}
