/*
 * Folds only ASCII letters for the comparison key, so other UTF-8 bytes stay intact, and measures
 * names in bytes.
 */
#include <climits>

#include "platform/host_names.h"

namespace platform {

std::string host_name_key(std::string_view utf8_name) {
  std::string key(utf8_name);
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return key;
}

HostNameLength host_name_length(std::string_view utf8_name) { return {utf8_name.size(), NAME_MAX, "bytes"}; }

}  // namespace platform
