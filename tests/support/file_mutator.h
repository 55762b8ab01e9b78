// Damaged copies of a file, made from a seed: the same seed gives the same copy on every
// host, so that a test can name a fixed set of damaged files without storing them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace file_mutator {

// The copy of `bytes` that `seed` makes: one to four damages of the kinds a damaged disk or
// a careless editor makes (bytes changed at random, a 16- or 32-bit field set to a boundary
// value, the file cut short, a block zeroed, a block copied over another, a block removed).
// `what` (when given) says which were made, for the test's report.
std::vector<uint8_t> damaged_copy(const std::vector<uint8_t>& bytes, uint32_t seed, std::string* what = nullptr);

}  // namespace file_mutator
