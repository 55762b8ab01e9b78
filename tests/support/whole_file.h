// A host file read whole, in one read. The runners read screenshots and sound dumps of
// megabytes after every program run; read a character at a time, in the sanitizer build
// (where the suite's own code is not optimised), that was a fifth of such a test's time.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

// The bytes of the file at `path` (a std::vector<uint8_t>, or a std::string), or nothing
// when it cannot be opened or read whole.
template <class Container = std::vector<uint8_t>>
std::optional<Container> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  const std::streamoff size = in.tellg();
  if (size < 0 || !in.seekg(0)) return std::nullopt;
  Container bytes(size_t(size), 0);
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
  return bytes;
}
