// Conversions between UTF-16 (the system's wide text) and UTF-8 (what the console and JSON carry).
#pragma once

#include <string>
#include <string_view>

namespace vexo {

// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view wide);
// Malformed sequences become U+FFFD.
std::u16string utf8ToUtf16(std::string_view utf8);

}  // namespace vexo
