/*
 * Reads and writes the fixed header of a subtitle packet, and builds the timed sample that is
 * delivered for one. Unpacking and packing both walk SubpictureHeader::describe, and the type of
 * each field selects the readField or writeField overload. prepareSubtitleSample does not unpack
 * the header: it looks at the first byte and the time text, copies the packet whole and appends
 * the frame size. blankSubtitleSample packs a header of its own and appends the same trailer. No
 * state is kept between calls.
 */
#include "subtitle/SubtitlePacket.h"

#include <algorithm>
#include <cstring>

#include "support/MediaTime.h"
#include "support/StringUtility.h"

namespace vexo {

namespace {

// 100-ns units of h:m:s.ms; the seconds total is 32-bit arithmetic, wrapping as two's complement.
std::int64_t toTime(std::int32_t hours, std::int32_t minutes, std::int32_t seconds, std::int32_t millis) {
    // Unsigned, because signed overflow would be undefined. Minutes and seconds are not limited to
    // 59: 99:99:99 gives (99 * 60 + 99) * 60 + 99 = 362439 seconds.
    const std::uint32_t total = (static_cast<std::uint32_t>(hours) * 60u + static_cast<std::uint32_t>(minutes)) * 60u +
                                static_cast<std::uint32_t>(seconds);
    return (static_cast<std::int64_t>(static_cast<std::int32_t>(total)) * kMillisecondsPerSecond + millis) *
           kUnitsPerMillisecond;
}

// a - b, clamped to the 64-bit range. With a negative b the difference can only overflow upwards,
// otherwise only downwards, so the sign of b picks the limit.
std::int64_t saturatingSub(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (!__builtin_sub_overflow(a, b, &out)) return out;
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

bool readField(ByteReader& in, std::uint16_t& v) {
    auto r = in.readU16LE();
    if (r) v = *r;
    return r.has_value();
}
// N serves as both element count and byte count, so T has to be a one-byte type, as it is for
// timeRange and colours.
template <typename T, std::size_t N>
bool readField(ByteReader& in, std::array<T, N>& v) {
    auto r = in.readBytes(N);
    if (r) std::memcpy(v.data(), r->data(), N);
    return r.has_value();
}
void writeField(ByteWriter& out, std::uint16_t v) { out.writeU16LE(v); }
template <typename T, std::size_t N>
void writeField(ByteWriter& out, const std::array<T, N>& v) {
    out.writeBytes(std::as_bytes(std::span(v)));
}

// Byte by byte, so neither the host's byte order nor the alignment of at matters: 640 (0x280) is
// stored as 80 02 00 00.
void putU32LE(std::byte* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = std::byte{static_cast<std::uint8_t>(v >> (8 * i))};
}

}  // namespace

TimeRange timeRangeToTimes(std::string_view text) {
    std::int32_t f[8] = {};
    StringUtility::scanIntegers(text.substr(0, kTimeRangeLength), "[%d:%d:%d.%d-%d:%d:%d.%d]", f);
    return {toTime(f[0], f[1], f[2], f[3]), toTime(f[4], f[5], f[6], f[7])};
}

void SubpictureHeader::setTimeRange(std::string_view text) {
    // Clears the whole field first, so that a shorter text leaves no characters of the previous
    // one behind it.
    timeRange.fill('\0');
    std::copy_n(text.begin(), std::min(text.size(), timeRange.size()), timeRange.begin());
}

std::optional<SubpictureHeader> unpackSubpictureHeader(std::span<const std::byte> packet) {
    // 27 characters, seven 16-bit values and 12 colour bytes make the 53.
    if (packet.size() < kSubpictureHeaderSize) return std::nullopt;
    ByteReader in(packet);
    SubpictureHeader header;
    bool complete = true;
    // After a failed read the && skips the remaining fields, so none is filled from the wrong
    // position.
    SubpictureHeader::describe(header, [&](auto& field) { complete = complete && readField(in, field); });
    if (!complete) return std::nullopt;
    header.codedData = in.rest();
    return header;
}

void packSubpictureHeader(const SubpictureHeader& header, ByteWriter& out) {
    SubpictureHeader::describe(header, [&](const auto& field) { writeField(out, field); });
}

FrameSize subtitleFrameSize(std::optional<FrameSize> formatSize) {
    FrameSize size = formatSize.value_or(FrameSize{0, 0});
    // Width and height are replaced independently, and only when zero; a negative value passes
    // through.
    if (size.width == 0) size.width = kDefaultSubtitleFrameSize.width;
    if (size.height == 0) size.height = kDefaultSubtitleFrameSize.height;
    return size;
}

SubtitleStep prepareSubtitleSample(const SubtitleStepInput& input, std::span<std::byte> out) {
    const std::span<const std::byte> packet = input.packet;
    if (packet.empty() || packet[0] != std::byte{'['}) return {SubtitleStep::Outcome::StreamEnded, {}};
    const std::size_t length = packet.size() + kSubtitleTrailerSize;
    // Both early returns come before the first write, so out is untouched unless the outcome is
    // Deliver.
    if (length > out.size()) return {SubtitleStep::Outcome::TooLarge, {}};

    // The packet's own time range times it, also in a menu segment where the copy's text is replaced.
    const std::size_t textLength = std::min(packet.size(), kTimeRangeLength);
    const TimeRange range =
        timeRangeToTimes(std::string_view(reinterpret_cast<const char*>(packet.data()), textLength));

    std::memcpy(out.data(), packet.data(), packet.size());
    // textLength is at most 27, the length of the default text, so a shorter packet gets only its
    // beginning and the copy never runs into the trailer.
    if (input.menuSegment) std::memcpy(out.data(), kDefaultTimeRange.data(), textLength);
    const FrameSize frame = subtitleFrameSize(input.formatFrameSize);
    putU32LE(out.data() + packet.size(), static_cast<std::uint32_t>(frame.width));
    putU32LE(out.data() + packet.size() + 4, static_cast<std::uint32_t>(frame.height));

    SubtitleSample sample;
    sample.length = length;
    if (input.menuSegment) {
        // A menu subtitle starts at the current video position and stays until replaced.
        sample.start = input.videoLastSampleTime;
        sample.end = kMenuSubtitleEnd;
        sample.lastSampleTime = kMenuSubtitleEnd;
    } else {
        // A range that begins before the offset gives a negative start: 20000000 - 50000000 =
        // -30000000.
        sample.start = saturatingSub(range.start, input.playbackStartOffset);
        sample.end = saturatingSub(range.end, input.playbackStartOffset);
        sample.lastSampleTime = sample.start;
    }
    sample.mediaStart = input.entry;
    // The largest entry number has no successor in 64 bits, so it is its own end.
    sample.mediaEnd = input.entry == std::numeric_limits<std::int64_t>::max() ? input.entry : input.entry + 1;
    return {SubtitleStep::Outcome::Deliver, sample};
}

std::optional<SubtitleSample> blankSubtitleSample(std::optional<FrameSize> formatFrameSize, std::int64_t start,
                                                  std::span<std::byte> out) {
    // One pixel without coded data: it decodes as colour 0, transparent (a picture of no size decodes
    // to nothing, which would leave the decoder's buffer as it was).
    SubpictureHeader header;
    header.setTimeRange(kDefaultTimeRange);
    header.width = 1;
    header.height = 1;
    ByteWriter packet;
    packSubpictureHeader(header, packet);
    const FrameSize frame = subtitleFrameSize(formatFrameSize);
    packet.writeU32LE(static_cast<std::uint32_t>(frame.width));
    packet.writeU32LE(static_cast<std::uint32_t>(frame.height));
    // Assembled in a buffer of its own first, so a too small out is left unwritten; 53 + 8 = 61
    // bytes are needed.
    if (packet.size() > out.size()) return std::nullopt;
    std::memcpy(out.data(), packet.bytes().data(), packet.size());
    SubtitleSample sample;
    sample.length = packet.size();
    sample.start = start;
    sample.end = kMenuSubtitleEnd;
    sample.mediaStart = -1;
    sample.mediaEnd = -1;
    sample.lastSampleTime = start;
    return sample;
}

}  // namespace vexo
