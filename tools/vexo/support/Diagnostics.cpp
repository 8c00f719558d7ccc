/*
 * Builds diagnostic text: one function escapes control characters, the other joins a step with the
 * system's error text.
 */
#include "support/Diagnostics.h"

#include <cstring>

namespace vexo::cli {

std::string oneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, so bytes from 0x80 up, as in UTF-8, are not negative and pass unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        static constexpr char kHex[] = "0123456789abcdef";
        if (c == '\n') {
            out += "\\n";
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

std::string systemReason(std::string_view step, int error) { return std::string(step) + ": " + std::strerror(error); }

}  // namespace vexo::cli
