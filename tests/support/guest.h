// Shared test helpers: guest memory ready for use, temporary folders.
#pragma once
#include <filesystem>
#include <string>

#include "runtime/guest_memory.h"

// Reserves guest memory once per process and resets the system region's top.
void ensure_guest_memory();

// A fresh empty folder under the system's temporary folder, removed on destruction.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path path;
  std::string str() const { return path.string(); }
};

// Reads a whole file as text ("" when missing).
std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& text);
