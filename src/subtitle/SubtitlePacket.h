// The subtitle packet: a 27-character time range text, the fixed subpicture header, then the coded bitmap
// (SubpictureDecoder.h). Also the subtitle step of delivery: what the "Subtitle" pin sends for a packet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "support/ByteReader.h"
#include "support/ByteWriter.h"

namespace vexo {

// --- Time range --------------------------------------------------------------------------------------

inline constexpr std::size_t kTimeRangeLength = 27;
// "[HH:MM:SS.mmm-HH:MM:SS.mmm]"; menu subtitles carry this one.
inline constexpr std::string_view kDefaultTimeRange = "[00:00:00.001-99:99:99.999]";

// Display times in 100-ns units.
struct TimeRange {
    std::int64_t start;
    std::int64_t end;
    friend constexpr bool operator==(const TimeRange&, const TimeRange&) = default;
};

// Reads at most the first 27 bytes of text (fewer when fewer are given; a NUL ends it) as
// "[%d:%d:%d.%d-%d:%d:%d.%d]" with scanf's rules: fields not read count as 0. A field too large for
// 32 bits is clamped; the seconds total is 32-bit arithmetic and wraps, the rest is 64-bit.
TimeRange timeRangeToTimes(std::string_view text);

// --- Subpicture header -------------------------------------------------------------------------------

inline constexpr std::size_t kSubpictureHeaderSize = 53;
inline constexpr std::size_t kSubpictureColourCount = 4;

struct SubpictureColour {
    std::uint8_t red, green, blue;
};

// Bytes 0..52 of a packet. codedData views the packet from byte 53 on: it is not a copy, so the header
// must not outlive the packet.
struct SubpictureHeader {
    std::array<char, kTimeRangeLength> timeRange{};
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint16_t right = 0;
    std::uint16_t bottom = 0;
    // Byte length of the first field's coded data; the second field follows it.
    std::uint16_t secondFieldOffset = 0;
    // One colour entry (red, green, blue) per pixel value 0..3.
    std::array<std::uint8_t, 3 * kSubpictureColourCount> colours{};
    std::span<const std::byte> codedData;

    std::string_view timeRangeText() const { return {timeRange.data(), timeRange.size()}; }
    // Copies at most 27 characters; the rest of the field is filled with NUL.
    void setTimeRange(std::string_view text);
    SubpictureColour colour(std::size_t value) const {
        return {colours[3 * value], colours[3 * value + 1], colours[3 * value + 2]};
    }
    void setColour(std::size_t value, SubpictureColour c) {
        colours[3 * value] = c.red;
        colours[3 * value + 1] = c.green;
        colours[3 * value + 2] = c.blue;
    }

    // The one description of the 53 header bytes, in packet order: reading and writing both walk it.
    template <typename Header, typename Field>
    static void describe(Header& h, Field&& field) {
        field(h.timeRange);
        field(h.width);
        field(h.height);
        field(h.left);
        field(h.top);
        field(h.right);
        field(h.bottom);
        field(h.secondFieldOffset);
        field(h.colours);
    }
};

// None when the packet is shorter than the 53 header bytes.
std::optional<SubpictureHeader> unpackSubpictureHeader(std::span<const std::byte> packet);
// Writes the 53 header bytes (not the coded data).
void packSubpictureHeader(const SubpictureHeader& header, ByteWriter& out);

// --- The subtitle step of delivery -------------------------------------------------------------------

// A frame size as the subtitle stream's format block gives it (biWidth, biHeight).
struct FrameSize {
    std::int32_t width;
    std::int32_t height;
    friend constexpr bool operator==(const FrameSize&, const FrameSize&) = default;
};
inline constexpr FrameSize kDefaultSubtitleFrameSize{640, 480};
// Each zero value, or a format block that cannot be had (none), takes the default's value.
FrameSize subtitleFrameSize(std::optional<FrameSize> formatSize);

// The delivered sample is the packet followed by the frame width and height (u32 each).
inline constexpr std::size_t kSubtitleTrailerSize = 8;
// A menu subtitle has no end.
inline constexpr std::int64_t kMenuSubtitleEnd = std::numeric_limits<std::int64_t>::max();

struct SubtitleStepInput {
    std::span<const std::byte> packet{};  // the chunk data of index entry `entry`, L bytes
    std::int64_t entry = 0;
    std::optional<FrameSize> formatFrameSize = std::nullopt;  // none when the stream's format block cannot be had
    bool menuSegment = false;
    std::int64_t playbackStartOffset = 0;  // time of the frame at which delivery started
    std::int64_t videoLastSampleTime = 0;  // the video pin's last-sample time
};

struct SubtitleSample {
    std::size_t length = 0;  // L + 8, the sample's actual data length
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t mediaStart = 0;      // the entry number
    std::int64_t mediaEnd = 0;        // the entry number + 1
    std::int64_t lastSampleTime = 0;  // the subtitle pin's new last-sample time
};

struct SubtitleStep {
    enum class Outcome {
        Deliver,      // `sample` says what was written into the output buffer
        StreamEnded,  // the packet does not begin with "[": mark the pin finished, deliver nothing
        TooLarge,     // the packet and its trailer do not fit the output buffer: skip it
    };
    Outcome outcome = Outcome::StreamEnded;
    SubtitleSample sample;
};

// Writes the delivered sample into out and says how to time it. Counting the sample, the pin's flags
// and the delivery itself are the caller's.
SubtitleStep prepareSubtitleSample(const SubtitleStepInput& input, std::span<std::byte> out);

// An empty subpicture (one transparent pixel), shown from start until replaced: what replaces a menu's highlight
// when a title starts or a menu shows none. Written into out with its trailer; none when out is too
// small. Its media times are none (-1): it is no entry of the stream.
std::optional<SubtitleSample> blankSubtitleSample(std::optional<FrameSize> formatFrameSize, std::int64_t start,
                                                  std::span<std::byte> out);

}  // namespace vexo
