// Text in the host's legacy 8-bit code page, as older tools write file names into text
// files. Plain functions; no operating-system types leak out.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// UTF-8 of bytes in the system's ANSI code page: on Windows the code page the system is
// set to; elsewhere, having none, the Windows Western code page (1252).
std::string ansi_to_utf8(std::string_view bytes);

}  // namespace platform
