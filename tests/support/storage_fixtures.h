// Fixtures for the storage tests: running the peer tools that make disk and CD images
// (hfsutils, parted, genisoimage, bchunk, sox), MacBinary files to carry both forks of a
// Mac file through those tools, and raw CD sectors around 2048-byte user data.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/process.h"

// True when `name` is an executable found on PATH (or in /sbin, /usr/sbin).
bool tool_available(const std::string& name);
// Names of the tools in the list that are missing, separated by spaces; empty when all are there.
std::string missing_tools(std::initializer_list<const char*> names);

// A test that needs peer tools: skipped when one is missing, failed instead when the
// environment variable CI is set.
#define REQUIRE_TOOLS(...)                                                       \
  do {                                                                           \
    const std::string missing_tools_ = missing_tools({__VA_ARGS__});             \
    if (!missing_tools_.empty()) {                                               \
      if (std::getenv("CI")) FAIL() << "missing test tools: " << missing_tools_; \
      GTEST_SKIP() << "missing test tools: " << missing_tools_;                  \
    }                                                                            \
  } while (0)

// What run_tool answers for a tool it ended by its bound.
constexpr int kToolEndedAsHung = -2;

// Runs argv[0] with its arguments (no shell) in `home`, with HOME set to `home` so that
// tools keeping state there (hfsutils' current volume) stay apart between tests. Returns
// the exit status (-1 when it could not run); standard output and error go to `output`.
// A tool that hangs by `bound` (support/process.h; the default has no limit) is ended with
// all it started: run_tool then answers kToolEndedAsHung, and `output` says so first,
// naming the tool and the bound, before what the tool wrote (its lines, each ended by a
// line feed).
int run_tool(const std::vector<std::string>& argv, const std::filesystem::path& home,
             std::string* output = nullptr, const HangRule& bound = HangRule());

// A Mac file with both forks and its Finder information.
struct MacFile {
  std::string name;  // Mac OS Roman, 1 to 63 bytes
  uint32_t type = 0;
  uint32_t creator = 0;
  uint16_t flags = 0;
  std::vector<uint8_t> data;
  std::vector<uint8_t> rsrc;
};

// A Mac file of the given name, type, creator and Finder flags with its two forks.
MacFile mac_file(const std::string& name, const char (&type)[5], const char (&creator)[5], uint16_t flags,
                 std::vector<uint8_t> data, std::vector<uint8_t> rsrc = {});

// A MacBinary II file holding `file`.
std::vector<uint8_t> macbinary_encode(const MacFile& file);
// Unpacks a MacBinary file; false when it is not one.
bool macbinary_decode(const std::vector<uint8_t>& bytes, MacFile& file);

uint32_t ostype(const char (&code)[5]);

// 2352-byte sectors around `user` (a multiple of 2048 bytes): sync, header with the
// address of sector `first_sector` onwards (plus the 150-sector lead-in) and the mode
// byte, then for mode 1 the data at 16, for mode 2 form 1 a subheader and the data at 24.
// Error-correction bytes stay zero.
std::vector<uint8_t> raw_data_sectors(const std::vector<uint8_t>& user, int mode, uint64_t first_sector);

std::vector<uint8_t> read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// Makes (or replaces) a file of `size` bytes without writing them, sparse: a file far
// larger than the free disk costs nothing. On Windows the file is marked sparse first,
// since the run-time's own resizing asks for free space for every byte.
void sparse_file(const std::filesystem::path& path, uint64_t size);
// Deterministic filler bytes.
std::vector<uint8_t> pattern_bytes(size_t size, uint32_t seed);
