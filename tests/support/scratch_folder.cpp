/*
 * Makes a folder of its own by trying random names until one is new.
 */
#include "support/scratch_folder.h"

#include <random>

namespace fs = std::filesystem;

fs::path make_scratch_folder(const std::string& prefix, std::error_code& ec) {
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) return {};
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / (prefix + std::to_string(random()));
    // False with no error means the folder already exists, so another name is tried.
    if (fs::create_directory(candidate, ec)) return candidate;
    if (ec) return {};
  }
  ec = std::make_error_code(std::errc::file_exists);
  return {};
}
