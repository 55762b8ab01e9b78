// VH_INPUT texts: parsing never fails and gives at most one entry per piece, each with a
// command word and key name of at most 31 non-blank characters; key names give a key
// code and character, or -1.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "presentation/scripted_input.h"

namespace {
bool is_word(const std::string& w, bool may_be_empty) {
  if (w.size() > 31 || (!may_be_empty && w.empty())) return false;
  for (char c : w)
    if (std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

void check_code(const std::string& name) {
  int32_t code = key_name_to_code(name);
  if (code != -1 && (code < 0 || code > 0x7FFF)) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ScriptEntry> entries = parse_input_script(text);
  size_t pieces = 1;
  for (char c : text) pieces += c == ';';
  if (entries.size() > pieces) std::abort();
  for (const ScriptEntry& e : entries) {
    if (!is_word(e.command, false) || !is_word(e.key_name, true)) std::abort();
    bool key_command = e.command == "key" || e.command == "hold" || e.command == "release";
    if (!key_command && !e.key_name.empty()) std::abort();
    check_code(e.key_name);
  }
  if (size <= 40) check_code(text);
  return 0;
}
