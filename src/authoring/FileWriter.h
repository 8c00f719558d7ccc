// Chains segments into a file: each segment starts where the previous one ends (start + 8 + size).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "authoring/SegmentWriter.h"

namespace vexo {

class FileWriter {
public:
    // Appends the segment at nextSegmentStart(); its layout carries file positions.
    const SegmentLayout& addSegment(const SegmentWriter& segment);
    // Raw bytes after the segments (for files with trailing data).
    void addBytes(std::span<const std::byte> bytes);

    [[nodiscard]] std::uint64_t nextSegmentStart() const { return bytes_.size(); }
    [[nodiscard]] const std::vector<SegmentLayout>& segments() const { return segments_; }
    [[nodiscard]] const std::vector<std::byte>& bytes() const { return bytes_; }
    // Overwrites bytes written earlier (a value known only once later segments are placed).
    void overwrite(std::uint64_t position, std::span<const std::byte> bytes);
    void overwriteU32LE(std::uint64_t position, std::uint32_t value);
    // The file cut to its first n bytes.
    void truncate(std::uint64_t size);

    // False when the file cannot be written in full.
    [[nodiscard]] bool writeTo(const std::string& path) const;

private:
    std::vector<std::byte> bytes_;
    std::vector<SegmentLayout> segments_;
};

}  // namespace vexo
