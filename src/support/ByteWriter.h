// Little-endian writer into a growing byte buffer: the writing side of ByteReader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "support/FourCC.h"

namespace vexo {

// Appends integers, codes, raw bytes and zeros to one owned vector. The fixed-width integer
// writers wider than a byte end in a shared loop that emits the lowest byte first, whatever the
// host's byte order. A size field can be written as a placeholder and patched later, before the
// finished buffer is moved out.
class ByteWriter {
public:
    // Read before a write, this is the offset that patchU32LE needs for that value.
    [[nodiscard]] std::size_t size() const { return out_.size(); }
    [[nodiscard]] const std::vector<std::byte>& bytes() const { return out_; }
    // Moves the storage out without copying and leaves the writer empty, so later offsets count
    // from 0 again.
    std::vector<std::byte> take() { return std::move(out_); }

    void writeU8(std::uint8_t v) { out_.push_back(std::byte{v}); }
    void writeU16LE(std::uint16_t v) { writeLE(v, 2); }
    void writeU32LE(std::uint32_t v) { writeLE(v, 4); }
    void writeU64LE(std::uint64_t v) { writeLE(v, 8); }
    void writeI16LE(std::int16_t v) { writeU16LE(static_cast<std::uint16_t>(v)); }
    void writeI32LE(std::int32_t v) { writeU32LE(static_cast<std::uint32_t>(v)); }
    void writeI64LE(std::int64_t v) { writeU64LE(static_cast<std::uint64_t>(v)); }
    void writeFourCC(FourCC f) {
        for (char c : f.chars) out_.push_back(static_cast<std::byte>(c));
    }
    void writeBytes(std::span<const std::byte> b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void writeBytes(std::string_view s) {
        for (char c : s) out_.push_back(static_cast<std::byte>(c));
    }
    void writeZeros(std::size_t n) { out_.insert(out_.end(), n, std::byte{0}); }

    // Overwrites a 32-bit value written earlier (a size field filled in once its chunk is complete).
    void patchU32LE(std::size_t offset, std::uint32_t v) {
        if (offset + 4 > out_.size()) throw std::out_of_range("ByteWriter::patchU32LE");
        for (int i = 0; i < 4; ++i) out_[offset + i] = std::byte{static_cast<std::uint8_t>(v >> (8 * i))};
    }

private:
    // n must be at most 8, or the shift would reach the width of v. 0x1234 with n = 2 appends 34,
    // then 12.
    void writeLE(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out_.push_back(std::byte{static_cast<std::uint8_t>(v >> (8 * i))});
    }
    std::vector<std::byte> out_;
};

}  // namespace vexo
