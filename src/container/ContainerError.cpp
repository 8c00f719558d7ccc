/*
 * Turns raw bytes, such as a FourCC, into text fit for a message, each byte either as itself or as
 * an escape.
 */
#include "container/ContainerError.h"

#include <cstdio>

namespace vexo {

std::string printableBytes(std::string_view bytes) {
    std::string text;
    for (char c : bytes) {
        // Without the cast, a byte from 0x80 up could be negative and print with more than two
        // digits.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\' && c != '"') {
            text.push_back(c);
        } else {
            // Four characters, as in \x0A, and the closing NUL.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

std::string printableFourCC(const FourCC& id) { return printableBytes(std::string_view(id.chars.data(), 4)); }

}  // namespace vexo
