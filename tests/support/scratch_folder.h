// A folder of one test run's own in the temporary folder, for runs of the program that
// must not share what they write.
#pragma once
#include <filesystem>
#include <string>
#include <system_error>

// Makes a new empty folder in the temporary folder named `prefix` followed by a random
// number. Empty, with `ec` set, when none can be made.
std::filesystem::path make_scratch_folder(const std::string& prefix, std::error_code& ec);
