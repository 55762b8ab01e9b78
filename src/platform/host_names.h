// Names of files and folders as this host's file system takes them: which names it holds
// for one and the same, and how long one name may be. Plain functions over UTF-8 names
// (one path component each, no separators).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// A key that is equal for two names this host's file system takes for one name. On a
// host that ignores letter case (Windows) the names are compared as its file system
// compares them, by the system's upper-case of every character, accented and other
// non-ASCII letters included. Elsewhere names that differ only in the case of ASCII
// letters share a key too, so that what is named apart here stays apart when the folder
// is moved to such a host.
std::string host_name_key(std::string_view utf8_name);

// A name's length as this host's file system counts it, and the most it allows: bytes of
// UTF-8 on POSIX hosts, UTF-16 code units on Windows.
struct HostNameLength {
  size_t length = 0;
  size_t limit = 0;
  const char* unit = "";  // "bytes" or "characters"
};
HostNameLength host_name_length(std::string_view utf8_name);

}  // namespace platform
