// The reason of a failed step, for `return fail(error, "...")` in the storage's readers.
#pragma once
#include <string>

// Stores `text` as the reason in `error` and answers false.
inline bool fail(std::string& error, const std::string& text) {
  error = text;
  return false;
}
