// One stream's entries of a segment's index chunk, in file order: offsets, lengths, flags, and for
// subtitle streams the video frame at which each packet sits in the interleaving.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "container/StreamKind.h"

namespace vexo {

class StreamIndex {
public:
    StreamIndex() = default;

    // Builds the index of one stream from the index chunk's data (16-byte entries).
    static StreamIndex build(std::span<const std::byte> indexData, std::uint32_t streamNumber, StreamKind kind);
    // Builds the indexes of streams 0 .. kinds.size() - 1 (stream i of kinds[i]) in one pass over the data.
    static std::vector<StreamIndex> buildAll(std::span<const std::byte> indexData, std::span<const StreamKind> kinds);

    // The same pass fed in blocks, so that an index is read a bounded piece at a time: add() takes whole
    // 16-byte entries (a block's incomplete tail is ignored), finish() hands over the indexes.
    class Builder {
    public:
        Builder(std::span<const StreamKind> kinds, std::uint32_t firstStream);
        void add(std::span<const std::byte> entries);
        [[nodiscard]] std::vector<StreamIndex> finish();

    private:
        std::vector<StreamIndex> indexes_;
        std::uint32_t firstStream_ = 0;
        std::uint64_t examined_ = 0;
        bool reversed_ = false;
        std::uint32_t frame_ = 0;
    };

    [[nodiscard]] std::size_t entryCount() const { return offsets_.size(); }
    [[nodiscard]] StreamKind kind() const { return kind_; }
    // The form of the last entry whose type was recognised.
    [[nodiscard]] bool reversedForm() const { return reversedForm_; }

    // None when i is not below the entry count.
    [[nodiscard]] std::optional<std::uint64_t> offset(std::size_t i) const;
    [[nodiscard]] std::optional<std::uint64_t> length(std::size_t i) const;
    [[nodiscard]] bool isKey(std::size_t i) const { return i < flags_.size() && flags_[i] != 0; }
    [[nodiscard]] std::size_t keyCount() const;

    // The largest j with 1 <= j <= i whose flags are set, else 0 (entry 0 is always a place to start).
    // i at or beyond the entry count is taken as the last entry.
    [[nodiscard]] std::size_t previousKey(std::size_t i) const;
    // The smallest j >= i whose flags are set; the entry count when there is none; i for an empty index.
    [[nodiscard]] std::size_t nextKey(std::size_t i) const;

    [[nodiscard]] std::span<const std::uint32_t> offsets() const { return offsets_; }
    [[nodiscard]] std::span<const std::uint32_t> lengths() const { return lengths_; }
    [[nodiscard]] std::span<const std::uint32_t> flags() const { return flags_; }
    // Subtitle streams only: one per entry, never decreasing.
    [[nodiscard]] std::span<const std::uint32_t> frameNumbers() const { return frameNumbers_; }

private:
    friend class Builder;
    std::vector<std::uint32_t> offsets_;
    std::vector<std::uint32_t> lengths_;
    std::vector<std::uint32_t> flags_;
    std::vector<std::uint32_t> frameNumbers_;
    bool reversedForm_ = false;
    StreamKind kind_ = StreamKind::None;
};

}  // namespace vexo
