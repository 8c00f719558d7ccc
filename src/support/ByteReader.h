// The one bounds-checked reader over bytes that came from outside (a file, a chunk, a packet).
// Every read either succeeds and advances, or fails and moves nothing; nothing is ever read past the span.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "support/FourCC.h"

namespace vexo {

class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const std::byte> bytes) : bytes_(bytes) {}
    ByteReader(const void* data, std::size_t size) : bytes_(static_cast<const std::byte*>(data), size) {}

    [[nodiscard]] std::size_t position() const { return pos_; }
    [[nodiscard]] std::size_t size() const { return bytes_.size(); }
    [[nodiscard]] std::size_t remaining() const { return bytes_.size() - pos_; }
    [[nodiscard]] bool atEnd() const { return pos_ == bytes_.size(); }
    [[nodiscard]] std::span<const std::byte> bytes() const { return bytes_; }
    [[nodiscard]] std::span<const std::byte> rest() const { return bytes_.subspan(pos_); }

    [[nodiscard]] std::optional<std::uint8_t> readU8() { return readLE<std::uint8_t>(); }
    [[nodiscard]] std::optional<std::uint16_t> readU16LE() { return readLE<std::uint16_t>(); }
    [[nodiscard]] std::optional<std::uint32_t> readU32LE() { return readLE<std::uint32_t>(); }
    [[nodiscard]] std::optional<std::uint64_t> readU64LE() { return readLE<std::uint64_t>(); }
    [[nodiscard]] std::optional<std::int16_t> readI16LE() { return asSigned<std::int16_t>(readU16LE()); }
    [[nodiscard]] std::optional<std::int32_t> readI32LE() { return asSigned<std::int32_t>(readU32LE()); }
    [[nodiscard]] std::optional<std::int64_t> readI64LE() { return asSigned<std::int64_t>(readU64LE()); }

    [[nodiscard]] std::optional<FourCC> readFourCC() {
        auto b = readBytes(4);
        if (!b) return std::nullopt;
        return FourCC::fromBytes(*b);
    }

    // A view of the next n bytes; the reader moves past them.
    [[nodiscard]] std::optional<std::span<const std::byte>> readBytes(std::size_t n) {
        if (n > remaining()) return std::nullopt;
        auto out = bytes_.subspan(pos_, n);
        pos_ += n;
        return out;
    }

    // A reader over exactly the next n bytes, so that a chunk's parser cannot see its neighbours.
    [[nodiscard]] std::optional<ByteReader> subReader(std::size_t n) {
        auto b = readBytes(n);
        if (!b) return std::nullopt;
        return ByteReader(*b);
    }

    [[nodiscard]] bool skip(std::size_t n) {
        if (n > remaining()) return false;
        pos_ += n;
        return true;
    }

    [[nodiscard]] bool seek(std::size_t absolute) {
        if (absolute > bytes_.size()) return false;
        pos_ = absolute;
        return true;
    }

    // Peeks without moving.
    [[nodiscard]] std::optional<std::uint32_t> peekU32LE() const {
        ByteReader copy = *this;
        return copy.readU32LE();
    }

private:
    template <typename T>
    std::optional<T> readLE() {
        if (sizeof(T) > remaining()) return std::nullopt;
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<T>(static_cast<T>(std::to_integer<std::uint8_t>(bytes_[pos_ + i])) << (8 * i));
        pos_ += sizeof(T);
        return value;
    }
    template <typename S, typename U>
    static std::optional<S> asSigned(std::optional<U> u) {
        if (!u) return std::nullopt;
        return static_cast<S>(*u);
    }

    std::span<const std::byte> bytes_;
    std::size_t pos_ = 0;
};

// Little-endian loads from a span the caller has already bounds-checked (for fixed-layout records).
inline std::uint16_t loadU16LE(std::span<const std::byte, 2> b) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(b[0]) | (std::to_integer<unsigned>(b[1]) << 8));
}
inline std::uint32_t loadU32LE(std::span<const std::byte, 4> b) {
    return std::to_integer<std::uint32_t>(b[0]) | (std::to_integer<std::uint32_t>(b[1]) << 8) |
           (std::to_integer<std::uint32_t>(b[2]) << 16) | (std::to_integer<std::uint32_t>(b[3]) << 24);
}

}  // namespace vexo
