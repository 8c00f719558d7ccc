// Subtitle packets made with the authoring encoder, and the decoder output a test expects for them,
// packed here pixel by pixel so that the expectation does not come from the decoder under test.
#pragma once

#include "authoring/SubpictureEncoder.h"
#include "subtitle/CVexoSubtitleDecoder.h"
#include "subtitle/SubtitlePacket.h"
#include "support/ByteWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vexo::test {

struct SubtitleCase {
    SubpictureHeader fields;  // time range, placement, colours
    SubpictureBitmap bitmap;
};

// A bitmap whose pixels depend on position, with runs of every length class.
inline SubpictureBitmap patterned(std::uint16_t width, std::uint16_t height, std::uint32_t seed) {
    SubpictureBitmap b(width, height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t band = (x / (1 + (y + seed) % 70)) + y / 3 + seed;
            b.at(x, y) = static_cast<std::uint8_t>(band % 4);
        }
    return b;
}

inline SubtitleCase subtitleCase(std::string_view timeRange, SubpictureBitmap bitmap, std::uint16_t left = 10,
                                 std::uint16_t top = 400) {
    SubtitleCase c;
    c.fields.setTimeRange(timeRange);
    c.fields.left = left;
    c.fields.top = top;
    c.fields.right = static_cast<std::uint16_t>(left + bitmap.width);
    c.fields.bottom = static_cast<std::uint16_t>(top + bitmap.height);
    for (std::size_t i = 0; i < kSubpictureColourCount; ++i)
        c.fields.setColour(i, {static_cast<std::uint8_t>(0x10 * i + 1), static_cast<std::uint8_t>(0x20 + i),
                               static_cast<std::uint8_t>(0xF0 - i)});
    c.bitmap = std::move(bitmap);
    return c;
}

inline std::vector<std::byte> packetOf(const SubtitleCase& c) { return encodeSubtitlePacket(c.fields, c.bitmap); }

// What the demultiplexer delivers for a packet: the packet, then the frame width and height.
inline std::vector<std::byte> withFrameSize(std::vector<std::byte> packet, std::uint32_t width, std::uint32_t height) {
    ByteWriter trailer;
    trailer.writeU32LE(width);
    trailer.writeU32LE(height);
    packet.insert(packet.end(), trailer.bytes().begin(), trailer.bytes().end());
    return packet;
}

// The 59-byte output header for a case.
inline std::vector<std::byte> expectedHeader(const SubtitleCase& c, std::uint32_t frameWidth,
                                             std::uint32_t frameHeight) {
    ByteWriter out;
    out.writeBytes(c.fields.timeRangeText());
    out.writeU16LE(c.bitmap.width);
    out.writeU16LE(c.bitmap.height);
    for (std::uint16_t v : {c.fields.left, c.fields.top, c.fields.right, c.fields.bottom}) out.writeU16LE(v);
    for (std::uint8_t v : c.fields.colours) out.writeU8(v);
    out.writeU32LE(frameWidth);
    out.writeU32LE(frameHeight);
    return out.take();
}

// 4 bits per pixel, rows back to back, bottom row first, even pixels in the high nibble.
inline std::vector<std::byte> expectedBitmap(const SubpictureBitmap& b) {
    const std::size_t pixels = std::size_t{b.width} * b.height;
    std::vector<std::byte> out((pixels + 1) / 2, std::byte{0});
    for (std::uint32_t y = 0; y < b.height; ++y)
        for (std::uint32_t x = 0; x < b.width; ++x) {
            const std::size_t p = std::size_t{b.height - 1u - y} * b.width + x;
            const unsigned shift = p % 2 == 0 ? 4 : 0;
            out[p / 2] |= std::byte(static_cast<unsigned>(b.at(x, y)) << shift);
        }
    return out;
}

inline std::vector<std::byte> expectedOutput(const SubtitleCase& c, std::uint32_t frameWidth,
                                             std::uint32_t frameHeight) {
    std::vector<std::byte> out = expectedHeader(c, frameWidth, frameHeight);
    const std::vector<std::byte> bitmap = expectedBitmap(c.bitmap);
    out.insert(out.end(), bitmap.begin(), bitmap.end());
    return out;
}

inline std::string hexOf(const std::byte* data, std::size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        const auto v = std::to_integer<unsigned>(data[i]);
        if (i) text += ' ';
        text += digits[v >> 4];
        text += digits[v & 15];
    }
    return text;
}

}  // namespace vexo::test
