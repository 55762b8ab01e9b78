// What the runs of the whole program on the synthetic game share: a scratch folder of each
// run's own, the log setting that makes the program tell its alerts, the hang rule of a
// lockstep run and what marks a sanitizer's report.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>

#include "support/process.h"

// Makes a new empty folder named `prefix` and a random number in the temporary folder;
// an empty path with the reason in `ec` when it cannot.
std::filesystem::path make_scratch_folder(const std::string& prefix, std::error_code& ec);

// The scratch folder of the runner `name` ("vh_<name>_<number>"); an empty path, with the
// reason told on standard error, when it cannot be made.
std::filesystem::path runner_scratch_folder(const std::string& name);

// Copies `program` into `folder` (made if missing) as `name` (empty: its own file name; the
// extension stays), with the libraries beside it (the .dll files on Windows), so that the
// configuration file it reads and writes beside itself is this run's own. A hard link
// stands for the copy where the file system allows one. The copy's path, or an empty path
// with the reason in `ec`.
std::filesystem::path place_program(const std::filesystem::path& program, const std::filesystem::path& folder,
                                    std::error_code& ec, const std::string& name = "");

// "VH_LOG=..." for a run whose alerts and ExitToShell must show on standard error (they are
// told under "unimpl"), keeping whatever this process's own VH_LOG asks for.
std::string alert_log_setting();

// How a lockstep run is judged hung: its virtual clock stands still for two minutes of wall
// time. A run that a busy machine slows still moves its clock on, however long it takes as a
// whole; CTest's limit is the only bound on that.
inline HangRule lockstep_hang_rule() { return HangRule::virtual_clock(std::chrono::seconds(120)); }

// What a line of a program's output says a sanitizer found, or empty.
std::string sanitizer_report_line(const std::string& line);
