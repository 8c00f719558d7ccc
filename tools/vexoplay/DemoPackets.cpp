/*
 * Builds a small packets file in memory from fixed times, a fixed position and drawn bitmaps. Each
 * time range gets its own header and bitmap, encodeSubtitlePacket() joins the two, and
 * writePacketFile() wraps the packets in the order of the times.
 */
#include "DemoPackets.h"

#include "PacketFile.h"
#include "authoring/SubpictureEncoder.h"
#include "support/MediaTime.h"

#include <cstdint>

namespace vexo::play {

namespace {

constexpr std::uint16_t kWidth = 64;
constexpr std::uint16_t kHeight = 16;

// A framed bar: a border of colour 1, its inside striped in colours 2 and 3, shifted per subtitle.
SubpictureBitmap demoBitmap(unsigned shift) {
    SubpictureBitmap b(kWidth, kHeight);
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const bool border = x == 0 || y == 0 || x == kWidth - 1u || y == kHeight - 1u;
            // Stripes are 8 pixels wide. At x = 4, shift 0 gives 2 + (4 / 8) % 2 = 2, while shift
            // 4 gives 2 + (8 / 8) % 2 = 3.
            b.at(x, y) = border ? 1 : static_cast<std::uint8_t>(2 + ((x + shift) / 8) % 2);
        }
    return b;
}

}  // namespace

std::vector<std::byte> demoPacketFile() {
    const TimeRange times[] = {{kUnitsPerSecond, 3 * kUnitsPerSecond},
                               {35 * kUnitsPerSecond / 10, 5 * kUnitsPerSecond},
                               {55 * kUnitsPerSecond / 10, 8 * kUnitsPerSecond}};
    std::vector<std::vector<std::byte>> packets;
    unsigned shift = 0;
    for (const TimeRange& t : times) {
        SubpictureHeader fields;
        fields.setTimeRange(formatTimeRange(t));
        fields.left = 288;
        fields.top = 440;
        // Right and bottom lie one past the last pixel: 288 + 64 = 352 and 440 + 16 = 456. They
        // must follow the bitmap's size.
        fields.right = static_cast<std::uint16_t>(fields.left + kWidth);
        fields.bottom = static_cast<std::uint16_t>(fields.top + kHeight);
        fields.setColour(0, {0, 0, 0});
        fields.setColour(1, {255, 255, 255});
        fields.setColour(2, {255, 200, 0});
        fields.setColour(3, {0, 120, 255});
        packets.push_back(encodeSubtitlePacket(fields, demoBitmap(shift)));
        // Half a stripe per subtitle, so the shifts are 0, 4 and 8, and the last has colours 2 and
        // 3 swapped against the first.
        shift += 4;
    }
    return writePacketFile(packets);
}

}  // namespace vexo::play
