/*
 * Prepares a test process for guest memory and gives tests scratch folders and whole-file access,
 * in binary mode so that bytes pass unchanged.
 */
#include "support/guest.h"

#include "runtime/fatal.h"

#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

void ensure_guest_memory() {
  install_fatal_exception_handler();
  reserve_guest_memory();
}

TempDir::TempDir() {
  static std::mt19937_64 rng{std::random_device{}()};
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    // The process id keeps parallel test runs apart. create_directory answers false for a name
    // already there, and the loop draws another number.
    path = base / ("vh-test-" + std::to_string(getpid()) + "-" + std::to_string(rng() % 1000000000));
    if (std::filesystem::create_directory(path)) break;
  }
}

TempDir::~TempDir() {
  // With an error_code a failed removal is ignored rather than thrown out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}
