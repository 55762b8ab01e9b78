// Captures what the log says while a piece of code runs.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Log lines written while `fn` runs, with `mask` as the enabled categories.
std::string capture_log(const std::function<void()>& fn, uint32_t mask = 0xFFFFFFFF);
