// Byte helpers shared by the subtitle tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace vexo::test {

// Keep each value in 0 to 255, since the cast to std::byte drops higher bits.
inline std::vector<std::byte> bytes(std::initializer_list<unsigned> values) {
    std::vector<std::byte> out;
    for (unsigned v : values) out.push_back(std::byte(v));
    return out;
}

// A literal converted to the view ends at its first zero character.
inline std::vector<std::byte> bytes(std::string_view text) {
    std::vector<std::byte> out;
    for (char c : text) out.push_back(std::byte(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace vexo::test
