/*
 * Decodes a subtitle packet to pixels, codes them again and builds a subpicture unit around the
 * result. The unit holds its size, the offset of the first control sequence, the coded fields, a
 * sequence that shows the picture and, when a display time is given, a second one that stops it.
 * Offsets count from the start of the unit, so those not yet known are written as placeholders and
 * patched later. Nothing is kept between calls, and each failure it detects gives an empty result.
 */
#include "gst/DvdSubpicture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "subtitle/SubpictureDecoder.h"
#include "subtitle/SubpictureEncoder.h"
#include "subtitle/SubtitlePacket.h"
#include "support/MediaTime.h"

namespace vexo::gst {

namespace {

// The commands of a display control sequence.
enum : std::uint8_t {
    kForcedStart = 0x00,
    kStart = 0x01,
    kStop = 0x02,
    kSetColour = 0x03,
    kSetContrast = 0x04,
    kSetArea = 0x05,
    kSetFieldOffsets = 0x06,
    kEnd = 0xFF
};
constexpr std::size_t kMaxUnitSize = 0xFFFF;
constexpr unsigned kMaxCoordinate = 0xFFF;  // 12 bits each in the area command

void putU16BE(std::vector<std::byte>& out, std::size_t value) {
    out.push_back(static_cast<std::byte>((value >> 8) & 0xFF));
    out.push_back(static_cast<std::byte>(value & 0xFF));
}

// Overwrites in place: both bytes must already be in the vector, which is why placeholders are
// pushed first.
void setU16BE(std::vector<std::byte>& out, std::size_t at, std::size_t value) {
    out[at] = static_cast<std::byte>((value >> 8) & 0xFF);
    out[at + 1] = static_cast<std::byte>(value & 0xFF);
}

void put(std::vector<std::byte>& out, std::uint8_t value) { out.push_back(static_cast<std::byte>(value)); }

// Rounds and clamps before narrowing, so a value just outside the range does not wrap around.
std::uint8_t clampByte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

// The red difference goes in the middle byte and the blue one in the lowest: pure red gives 81,
// 240 and 90, packed as 0x0051F05A, and white gives 0x00EB8080.
std::uint32_t dvdColourOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const double r = red, g = green, b = blue;
    const std::uint8_t y = clampByte(16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0);
    const std::uint8_t cb = clampByte(128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0);
    const std::uint8_t cr = clampByte(128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0);
    return (std::uint32_t{y} << 16) | (std::uint32_t{cr} << 8) | cb;
}

std::optional<DvdSubpicture> wrapAsDvdSubpicture(std::span<const std::byte> packet,
                                                 std::optional<std::int64_t> displayFor) {
    const std::optional<SubpictureHeader> header = unpackSubpictureHeader(packet);
    if (!header || header->width == 0 || header->height == 0) return std::nullopt;
    std::vector<std::byte> decoded;
    const auto bitmap = decodeSubpictureToBuffer(*header, decoded);
    if (!bitmap) return std::nullopt;
    const std::uint32_t width = header->width;
    const std::uint32_t height = header->height;
    const std::uint32_t left = header->left;
    const std::uint32_t top = header->top;
    // The right edge is left + width, not one less, because of the added column. The limit also
    // keeps width + 1 within the 16 bits it is cast to below.
    if (left + width > kMaxCoordinate || top + height - 1 > kMaxCoordinate) return std::nullopt;

    // One transparent column more than the picture has.
    SubpictureBitmap wider(static_cast<std::uint16_t>(width + 1), static_cast<std::uint16_t>(height), 0);
    // The last column is not written and keeps the fill value 0.
    for (std::uint32_t line = 0; line < height; ++line)
        for (std::uint32_t x = 0; x < width; ++x) wider.at(x, line) = decodedPixel(*bitmap, width, height, x, line);
    EncodedSubpicture coded;
    try {
        coded = encodeSubpicture(wider);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }

    DvdSubpicture out;
    std::vector<std::byte>& unit = out.unit;
    putU16BE(unit, 0);  // the unit's size, known at the end
    putU16BE(unit, 0);  // where the first control sequence is
    const std::size_t firstField = unit.size();
    unit.insert(unit.end(), coded.codedData.begin(), coded.codedData.end());
    // The encoder counts from the start of its own data, which begins at byte 4 here: an offset of
    // 100 becomes 104.
    const std::size_t secondField = firstField + coded.secondFieldOffset;

    const std::size_t first = unit.size();
    setU16BE(unit, 2, first);
    putU16BE(unit, 0);      // shown at the buffer's time
    // A sequence that names itself as the next one is the last, so without a stop this value
    // stands.
    putU16BE(unit, first);  // the next sequence: patched below when there is a stop
    put(unit, displayFor ? kStart : kForcedStart);
    // Pixel value v shows colour table entry v; value 0 is transparent, the others opaque.
    put(unit, kSetColour);
    // The four-bit entries run from pixel value 3 down to 0, in the colour bytes and in the
    // contrast bytes alike.
    put(unit, 0x32);
    put(unit, 0x10);
    put(unit, kSetContrast);
    put(unit, 0xFF);
    put(unit, 0xF0);
    const std::uint32_t x1 = left, x2 = left + width, y1 = top, y2 = top + height - 1;
    put(unit, kSetArea);
    // Two 12-bit coordinates share three bytes: 0x123 and 0x456 become 12 34 56.
    put(unit, static_cast<std::uint8_t>(x1 >> 4));
    put(unit, static_cast<std::uint8_t>(((x1 & 0xF) << 4) | (x2 >> 8)));
    put(unit, static_cast<std::uint8_t>(x2 & 0xFF));
    put(unit, static_cast<std::uint8_t>(y1 >> 4));
    put(unit, static_cast<std::uint8_t>(((y1 & 0xF) << 4) | (y2 >> 8)));
    put(unit, static_cast<std::uint8_t>(y2 & 0xFF));
    put(unit, kSetFieldOffsets);
    putU16BE(unit, firstField);
    putU16BE(unit, secondField);
    put(unit, kEnd);

    if (displayFor) {
        const std::size_t stop = unit.size();
        setU16BE(unit, first + 2, stop);
        const std::int64_t units = std::max<std::int64_t>(*displayFor, 0);
        // Two seconds, 20000000 units, give 175 delay ticks, rounded down. The saturating product
        // and the cap make an overlong time stop at 0xFFFF, and a negative one counts as 0.
        const std::int64_t delay = std::min<std::int64_t>(
            saturatingProduct(units, kDvdClockRate) / (kUnitsPerSecond * kDvdDelayTicks), 0xFFFF);
        putU16BE(unit, static_cast<std::size_t>(delay));
        putU16BE(unit, stop);
        put(unit, kStop);
        put(unit, kEnd);
    }
    // Every offset written above lies below the unit's size, so this one check also covers the
    // offsets, of which only the low 16 bits were stored.
    if (unit.size() > kMaxUnitSize) return std::nullopt;
    setU16BE(unit, 0, unit.size());

    // Table entries past the packet's own colours stay 0.
    for (std::size_t i = 0; i < kSubpictureColourCount; ++i) {
        const SubpictureColour c = header->colour(i);
        out.colours[i] = dvdColourOf(c.red, c.green, c.blue);
    }
    return out;
}

}  // namespace vexo::gst
