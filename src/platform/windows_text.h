// UTF-8 and UTF-16 for the Windows side of the platform layer. Windows builds only.
#pragma once
#include <string>
#include <string_view>

namespace platform {

std::wstring widen_utf8(std::string_view utf8);
std::string narrow_utf8(std::wstring_view wide);

}  // namespace platform
