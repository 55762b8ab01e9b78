// The configuration file "vexhold.ini" beside the executable, with environment overrides.
#pragma once
#include <string>

// Text of the option named by its environment name (such as "VH_HIRES"): the
// environment's value when set and not empty, else the file's non-empty value, else null.
// The text stays valid until the option changes.
const char* cfg_get(const char* env_name);
// Stores the value and writes it into the file at once: over the line the option is read
// from (the last line that sets it), else over the first line that names it commented
// out, else as a new last line; no other line changes. A line break in the value is
// dropped.
void cfg_set(const char* env_name, const std::string& value);

std::string config_path();
// "VH_MAX_FPS" -> "max_fps".
std::string config_key(const char* env_name);
// The commented file written when none exists.
const std::string& config_template();

// Points the configuration at another file and forgets what was loaded (tests).
void config_use_path(const std::string& path);
