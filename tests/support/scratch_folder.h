// Scratch folders for the runs of the program: a new empty folder of a run's own in the
// temporary folder, and a copy of the synthetic game in it, so that nothing one run writes
// (preferences, saved games) reaches the next.
#pragma once
#include <filesystem>
#include <string>
#include <system_error>

// A new empty folder "<prefix><random number>" in the temporary folder.
std::filesystem::path make_scratch_folder(const std::string& prefix, std::error_code& ec);
