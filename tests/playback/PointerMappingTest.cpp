#include "playback/PointerMapping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace vexo {
namespace {

TEST(PointerMapping, MapsFromTheRightAndBottomEdges) {
    struct Case {
        std::int32_t cx, cy, clientWidth, clientHeight, videoWidth, videoHeight;
        std::optional<VideoPoint> expected;
    };
    const Case cases[] = {
        // Half-size client area: 720 - trunc(259 × 2), 576 - trunc(238 × 2).
        {101, 50, 360, 288, 720, 576, VideoPoint{202, 100}},
        {360, 288, 360, 288, 720, 576, VideoPoint{720, 576}},
        {0, 0, 360, 288, 720, 576, VideoPoint{0, 0}},
        // The product is truncated, not each factor: 720 - trunc(3 × 1.5) = 716.
        {477, 0, 480, 320, 720, 480, VideoPoint{716, 0}},
        // Outside the client area the mapping goes on past the picture's edges.
        {-10, 300, 360, 288, 720, 576, VideoPoint{-20, 600}},
        {10, 10, 0, 288, 720, 576, std::nullopt},
        {10, 10, 360, 0, 720, 576, std::nullopt},
        {10, 10, -5, 288, 720, 576, std::nullopt},
        // Whatever a window reports, the result stays a 32-bit value.
        {INT32_MIN, INT32_MAX, 1, 1, INT32_MAX, INT32_MAX, VideoPoint{INT32_MIN, INT32_MAX}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, mapPointerToVideo(c.cx, c.cy, c.clientWidth, c.clientHeight, c.videoWidth, c.videoHeight))
            << c.cx << "," << c.cy << " in " << c.clientWidth << "x" << c.clientHeight;
    }
}

}  // namespace
}  // namespace vexo
