/*
 * Builds subtitle packets from a bitmap and header fields, and writes a pair of times as bracketed
 * text; the two functions do not use each other and keep no state.
 */
#include "authoring/SubpictureEncoder.h"

#include <cstdio>
#include <stdexcept>

#include "support/ByteWriter.h"
#include "support/MediaTime.h"

namespace vexo {

std::vector<std::byte> encodeSubtitlePacket(const SubpictureHeader& fields, const SubpictureBitmap& bitmap) {
    const EncodedSubpicture coded = encodeSubpicture(bitmap);
    // Size and second-field offset come from the bitmap and its coding, whatever the caller left
    // in those fields, so that the header agrees with the data written after it.
    SubpictureHeader header = fields;
    header.width = bitmap.width;
    header.height = bitmap.height;
    header.secondFieldOffset = coded.secondFieldOffset;
    ByteWriter out;
    packSubpictureHeader(header, out);
    out.writeBytes(coded.codedData);
    return out.take();
}

std::string formatTimeRange(TimeRange range) {
    constexpr std::int64_t kLimit = std::int64_t{100} * 3600 * kUnitsPerSecond;
    // Room for what the format could write for any int, though the checked times give exactly 27 characters.
    char text[64] = {};
    std::int64_t millis[2] = {};
    for (int i = 0; i < 2; ++i) {
        const std::int64_t t = i == 0 ? range.start : range.end;
        if (t < 0 || t >= kLimit) throw std::invalid_argument("time range: time outside 0 to 99:59:59.999");
        millis[i] = t / kUnitsPerMillisecond;
    }
    // For 3661500 ms this gives hour 1 (3661500 / 3600000 % 100), minute 1 (61 % 60), second 1
    // (3661 % 60) and 500 milliseconds.
    auto part = [](std::int64_t ms, std::int64_t unit, std::int64_t modulo) {
        return static_cast<int>(ms / unit % modulo);
    };
    std::snprintf(text, sizeof text, "[%02d:%02d:%02d.%03d-%02d:%02d:%02d.%03d]", part(millis[0], 3600000, 100),
                  part(millis[0], 60000, 60), part(millis[0], 1000, 60), part(millis[0], 1, 1000),
                  part(millis[1], 3600000, 100), part(millis[1], 60000, 60), part(millis[1], 1000, 60),
                  part(millis[1], 1, 1000));
    return std::string(text, kTimeRangeLength);
}

}  // namespace vexo
