// The parsed header of one segment: its streams (kind, format block, name, index), the position of its
// "movi" list, its average frame duration and its metadata block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "container/ContainerError.h"
#include "container/StreamIndex.h"
#include "container/StreamKind.h"
#include "container/SyncReader.h"
#include "support/FourCC.h"
#include "support/Result.h"

namespace vexo {

class SegmentHeader {
public:
    // The parser reads one window of this size per top-level chunk and nothing of a header beyond it.
    static constexpr std::size_t kWindowSize = 1024;

    SegmentHeader() = default;
    explicit SegmentHeader(std::uint64_t segmentStart) : segmentStart_(segmentStart) {}

    // kS_OK, or kE_FAIL with error() saying where and why. A header whose parse failed is to be discarded.
    HResult parse(std::uint64_t start, SyncReader& reader);
    [[nodiscard]] const std::optional<ContainerError>& error() const { return error_; }

    [[nodiscard]] std::size_t streamCount() const { return indexes_.size(); }
    // StreamKind::None when i is not below the stream count.
    [[nodiscard]] StreamKind kind(std::size_t i) const;
    [[nodiscard]] std::size_t entryCount(std::size_t i) const;
    // Empty when i is not below the stream count.
    [[nodiscard]] std::span<const std::byte> formatBlock(std::size_t i) const;
    // None when i is not below the stream count or the stream had no name chunk.
    [[nodiscard]] std::optional<std::string_view> name(std::size_t i) const;
    [[nodiscard]] const StreamIndex& index(std::size_t i) const { return indexes_.at(i); }
    // The file position of the data of entry e of stream i.
    [[nodiscard]] std::optional<std::uint64_t> chunkDataPosition(std::size_t i, std::size_t e) const;

    [[nodiscard]] int videoCount() const { return videoCount_; }
    [[nodiscard]] int audioCount() const { return audioCount_; }
    [[nodiscard]] int subtitleCount() const { return subtitleCount_; }

    [[nodiscard]] bool hasMetadata() const { return metadata_.has_value(); }
    [[nodiscard]] std::span<const std::byte> metadata() const {
        return metadata_ ? std::span<const std::byte>(*metadata_) : std::span<const std::byte>();
    }
    [[nodiscard]] std::uint32_t metadataSize() const {
        return metadata_ ? static_cast<std::uint32_t>(metadata_->size()) : 0;
    }

    [[nodiscard]] bool isMenuSegment() const { return menuSegment_; }
    [[nodiscard]] std::uint64_t moviPosition() const { return moviPosition_; }
    [[nodiscard]] std::uint64_t segmentStart() const { return segmentStart_; }
    void setSegmentStart(std::uint64_t start) { segmentStart_ = start; }
    // 100-ns units, from the last video stream's rate; 0 without one.
    [[nodiscard]] std::int64_t averageFrameDuration() const { return averageFrameDuration_; }

    // Whether a video compression is accepted in a menu segment or an ordinary one.
    static bool acceptsVideoCompression(FourCC compression, bool menuSegment);
    // Those codes, for messages: "XVID, xvid, ...".
    static std::string acceptedVideoCompressions(bool menuSegment);
    // (1 / (rate / scale)) seconds in 100-ns units, truncated; 0 when either is 0.
    static std::int64_t frameDurationFor(std::uint32_t rate, std::uint32_t scale);

private:
    class Parser;
    friend class Parser;

    std::vector<StreamIndex> indexes_;
    std::vector<StreamKind> kinds_;
    std::vector<std::vector<std::byte>> formatBlocks_;
    std::vector<std::optional<std::string>> names_;
    std::optional<std::vector<std::byte>> metadata_;
    std::optional<ContainerError> error_;
    bool menuSegment_ = false;
    std::uint64_t moviPosition_ = 0;
    std::uint64_t segmentStart_ = 0;
    std::int64_t averageFrameDuration_ = 0;
    int videoCount_ = 0;
    int audioCount_ = 0;
    int subtitleCount_ = 0;
};

}  // namespace vexo
