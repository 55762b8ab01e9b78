// Proves that the application's data fork is the one build the translation was made
// from, then loads it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Compares the SHA-1 of `data` with `expected_digest` (40 lower-case hex digits). On a
// mismatch returns "this is not the Vexhold application this port was built from
// (SHA-1 <computed>, expected <expected>)" and touches no guest memory. On a match runs
// the PEF loader over `data` and returns its error text, or nullopt when the
// application is loaded. (The one-argument form in runtime/services.h passes the digest
// built into the program.)
std::optional<std::string> verify_application(const std::vector<uint8_t>& data,
                                              const std::string& expected_digest);
