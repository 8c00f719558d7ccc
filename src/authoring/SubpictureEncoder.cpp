/*
 * Run-length codes a four-value bitmap as two interlaced fields and builds a subtitle packet
 * around it. encodeSubpicture checks the bitmap, sends even lines to one NibbleWriter and odd
 * lines to another, and joins the results; encodeSubtitlePacket puts the header in front.
 * formatTimeRange stands apart from these and gives two times as fixed-width text.
 */
#include "authoring/SubpictureEncoder.h"

#include <cstdio>
#include <stdexcept>

#include "support/ByteWriter.h"
#include "support/MediaTime.h"

namespace vexo {

namespace {

constexpr unsigned kMaxCodedRun = 255;          // the longest run a code can name
constexpr unsigned kToLineEndFrom = 64;         // a last run this long costs four nibbles either way

class NibbleWriter {
public:
    // high_ means that the next nibble opens a new byte. That byte starts with its low half 0, so
    // the second nibble can be OR-ed in.
    void put(unsigned nibble) {
        if (high_) {
            bytes_.push_back(std::byte(nibble << 4));
        } else {
            bytes_.back() |= std::byte(nibble);
        }
        high_ = !high_;
    }
    // A run code: one to four nibbles, the fewest that hold it.
    void putCode(unsigned code) {
        // The number of leading zero bits tells a reader how long the code is. Run 3 of colour 2
        // is 0xE, one nibble; run 20 of colour 1 is 0x51, written 0 5 1; run 100 of colour 1 is
        // 0x191, written 0 1 9 1.
        if (code >= 0x100) put(0);
        if (code >= 0x40) put((code >> 8) & 0xF);
        if (code >= 0x10) put((code >> 4) & 0xF);
        put(code & 0xF);
    }
    // Run 0 (to the end of the line) is always four nibbles.
    void putToLineEnd(unsigned colour) {
        put(0);
        put(0);
        put(0);
        put(colour);
    }
    // After the last run of a line: the remaining low nibble stays 0.
    void alignToByte() { high_ = true; }
    std::vector<std::byte>& bytes() { return bytes_; }

private:
    std::vector<std::byte> bytes_;
    bool high_ = true;
};

void encodeLine(const SubpictureBitmap& bitmap, std::uint32_t line, NibbleWriter& out) {
    const std::uint8_t* pixels = bitmap.pixels.data() + std::size_t{line} * bitmap.width;
    std::uint32_t x = 0;
    while (x < bitmap.width) {
        const unsigned colour = pixels[x];
        std::uint32_t end = x + 1;
        while (end < bitmap.width && pixels[end] == colour) ++end;
        std::uint32_t run = end - x;
        if (end == bitmap.width && run >= kToLineEndFrom) {
            out.putToLineEnd(colour);
        } else {
            // A run above 255 is split: 300 pixels in mid-line become codes for 255 and 45.
            while (run > 0) {
                const unsigned part = run > kMaxCodedRun ? kMaxCodedRun : run;
                out.putCode((part << 2) | colour);
                run -= part;
            }
        }
        x = end;
    }
    out.alignToByte();
}

}  // namespace

EncodedSubpicture encodeSubpicture(const SubpictureBitmap& bitmap) {
    if (bitmap.pixels.size() != std::size_t{bitmap.width} * bitmap.height)
        throw std::invalid_argument("subpicture bitmap: pixel count does not match its size");
    // The colour fills the low two bits of a run code, so a larger value would spill into the run
    // length.
    for (std::uint8_t v : bitmap.pixels)
        if (v > 3) throw std::invalid_argument("subpicture bitmap: pixel value above 3");

    NibbleWriter first;
    NibbleWriter second;
    for (std::uint32_t line = 0; line < bitmap.height; ++line) encodeLine(bitmap, line, line % 2 == 0 ? first : second);
    // Only the first field is limited, because its length is what the 16-bit offset has to hold.
    if (first.bytes().size() > 0xFFFF)
        throw std::invalid_argument("subpicture bitmap: first field longer than 65535 bytes");

    EncodedSubpicture out;
    out.secondFieldOffset = static_cast<std::uint16_t>(first.bytes().size());
    out.codedData = std::move(first.bytes());
    out.codedData.insert(out.codedData.end(), second.bytes().begin(), second.bytes().end());
    return out;
}

std::vector<std::byte> encodeSubtitlePacket(const SubpictureHeader& fields, const SubpictureBitmap& bitmap) {
    // Coded first, since the header in front needs the second field's offset. The header is a
    // copy, so the caller's fields stay as they are.
    const EncodedSubpicture coded = encodeSubpicture(bitmap);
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
    // Hours have two digits, and the limit itself is refused, so the modulo 100 below never drops
    // anything.
    constexpr std::int64_t kLimit = std::int64_t{100} * 3600 * kUnitsPerSecond;
    // Room for what the format could write for any int, though the checked times give exactly 27 characters.
    char text[64] = {};
    std::int64_t millis[2] = {};
    for (int i = 0; i < 2; ++i) {
        const std::int64_t t = i == 0 ? range.start : range.end;
        if (t < 0 || t >= kLimit) throw std::invalid_argument("time range: time outside 0 to 99:59:59.999");
        millis[i] = t / kUnitsPerMillisecond;
    }
    // Divides down to the unit, then drops what belongs to the next larger one: 3,723,004 ms gives
    // 01, 02, 03 and 004.
    auto part = [](std::int64_t ms, std::int64_t unit, std::int64_t modulo) { return static_cast<int>(ms / unit % modulo); };
    std::snprintf(text, sizeof text, "[%02d:%02d:%02d.%03d-%02d:%02d:%02d.%03d]", part(millis[0], 3600000, 100),
                  part(millis[0], 60000, 60), part(millis[0], 1000, 60), part(millis[0], 1, 1000),
                  part(millis[1], 3600000, 100), part(millis[1], 60000, 60), part(millis[1], 1000, 60),
                  part(millis[1], 1, 1000));
    return std::string(text, kTimeRangeLength);
}

}  // namespace vexo
