#pragma once
// Byte text to and from the UTF-16 that the Windows API takes. Not for use outside
// src/platform: the rest of the program speaks byte text.

#ifdef _WIN32
#include <cstddef>
#include <string>
#include <string_view>

namespace cenlu::platform_internal {

std::wstring WideText(std::string_view text);
std::string TextOfWide(const wchar_t* wide, std::size_t length);

}  // namespace cenlu::platform_internal
#endif
