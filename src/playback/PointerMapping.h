// Where a pointer in the player's video window falls in the video picture, in the picture's pixels.
// The mapping measures from the right and bottom edges: the client area's right edge maps to the
// picture's width, its left edge to 0, which is what the navigation's hit test expects.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace vexo {

struct VideoPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const VideoPoint&, const VideoPoint&) = default;
};

// (cx, cy) in a client area of clientWidth × clientHeight showing a videoWidth × videoHeight picture.
// None for an empty client area: there is nothing to map into.
inline std::optional<VideoPoint> mapPointerToVideo(std::int32_t cx, std::int32_t cy, std::int32_t clientWidth,
                                                   std::int32_t clientHeight, std::int32_t videoWidth,
                                                   std::int32_t videoHeight) {
    if (clientWidth <= 0 || clientHeight <= 0) return std::nullopt;
    const auto along = [](std::int32_t c, std::int32_t client, std::int32_t video) {
        const double scale = static_cast<double>(video) / static_cast<double>(client);
        const double fromEnd = (static_cast<double>(client) - static_cast<double>(c)) * scale;
        // Truncated toward zero, and kept inside the 32-bit range whatever the window reports.
        const double mapped = static_cast<double>(video) - std::trunc(fromEnd);
        if (mapped > 2147483647.0) return INT32_MAX;
        if (mapped < -2147483648.0) return INT32_MIN;
        return static_cast<std::int32_t>(mapped);
    };
    return VideoPoint{along(cx, clientWidth, videoWidth), along(cy, clientHeight, videoHeight)};
}

}  // namespace vexo
