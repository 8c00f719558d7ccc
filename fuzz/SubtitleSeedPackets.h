// Subtitle packets for the seed corpora of the subtitle fuzz targets, made with the encoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SeedFolder.h"
#include "authoring/SubpictureEncoder.h"

namespace vexo::seeds {

inline SubpictureBitmap stripes(std::uint16_t width, std::uint16_t height, std::uint32_t runLength) {
    SubpictureBitmap b(width, height);
    for (std::uint32_t line = 0; line < height; ++line)
        for (std::uint32_t x = 0; x < width; ++x) b.at(x, line) = static_cast<std::uint8_t>((x / runLength + line) % 4);
    return b;
}

inline std::vector<std::vector<std::byte>> subtitlePackets() {
    SubpictureHeader fields;
    fields.setTimeRange("[00:00:01.500-00:00:04.000]");
    fields.left = 40;
    fields.top = 400;
    // Colour 2 becomes {120, 128, 135}. The casts would wrap from i = 5 on, where 60 * i passes
    // 255.
    for (std::size_t i = 0; i < kSubpictureColourCount; ++i)
        fields.setColour(i, {static_cast<std::uint8_t>(60 * i), 128, static_cast<std::uint8_t>(255 - 60 * i)});
    std::vector<std::vector<std::byte>> out;
    out.push_back(encodeSubtitlePacket(fields, SubpictureBitmap(1, 1, 3)));
    out.push_back(encodeSubtitlePacket(fields, stripes(5, 3, 1)));
    out.push_back(encodeSubtitlePacket(fields, stripes(33, 8, 5)));
    out.push_back(encodeSubtitlePacket(fields, stripes(200, 12, 70)));
    // Runs longer than a byte can count: each line is split 300, 300, 120.
    out.push_back(encodeSubtitlePacket(fields, stripes(720, 6, 300)));
    out.push_back(encodeSubtitlePacket(fields, SubpictureBitmap(100, 20, 2)));
    return out;
}

}  // namespace vexo::seeds
