#include "container/ContainerError.h"

#include <cstdio>

namespace vexo {

std::string printableFourCC(const FourCC& id) {
    std::string text;
    for (char c : id.chars) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\' && c != '"') {
            text.push_back(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

}  // namespace vexo
