// Four ASCII bytes that name a chunk, a list or a format; compared byte for byte, case-sensitively.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vexo {

struct FourCC {
    std::array<char, 4> chars{};

    constexpr FourCC() = default;
    constexpr explicit FourCC(const char (&text)[5]) : chars{text[0], text[1], text[2], text[3]} {}

    static constexpr FourCC fromU32LE(std::uint32_t v) {
        FourCC f;
        for (int i = 0; i < 4; ++i) f.chars[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return f;
    }
    static FourCC fromBytes(std::span<const std::byte> b) {
        FourCC f;
        for (std::size_t i = 0; i < 4 && i < b.size(); ++i) f.chars[i] = static_cast<char>(b[i]);
        return f;
    }
    // The value a little-endian 32-bit load of the four bytes gives (mmioFOURCC order).
    constexpr std::uint32_t toU32LE() const {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(chars[i])) << (8 * i);
        return v;
    }
    std::string str() const { return std::string(chars.data(), 4); }

    friend constexpr bool operator==(const FourCC&, const FourCC&) = default;
};

}  // namespace vexo
