// Media time: the products and quotients every timestamp is made of, at their edges.
#include <gtest/gtest.h>

#include <limits>

#include "support/MediaTime.h"

namespace vexo {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// One unit is 100 nanoseconds, 10,000,000 to the second. Results outside 64 bits stop at the
// nearest limit instead of wrapping, and a rate of 0 gives 0 instead of dividing.
TEST(MediaTime, ProductsAndQuotients) {
    struct Case {
        const char* what;
        // Computed while the table is built, so the loop below only compares.
        std::int64_t got;
        std::int64_t expected;
    };
    // Quotients drop their fraction: 1152 samples at 44100 Hz last 261224.49 units and give
    // 261224. A negative value moves up toward zero, so -1234567.8 gives -1234567. The frame
    // products of 2^80 show that the multiplication must not be done in plain 64-bit arithmetic.
    const Case cases[] = {
        {"frame 3 at 25 fps", framesToUnits(3, 400000), 1200000},
        {"frames saturate high", framesToUnits(std::int64_t{1} << 40, std::int64_t{1} << 40), kMax},
        {"frames saturate low", framesToUnits(-(std::int64_t{1} << 40), std::int64_t{1} << 40), kMin},
        {"frame -1", framesToUnits(-1, 400000), -400000},
        {"PCM chunk of 0.1 s", bytesToUnits(17640, 176400), 1000000},
        {"bytes truncate toward zero", bytesToUnits(1, 3), 3333333},
        {"bytes at rate 0", bytesToUnits(17640, 0), 0},
        {"bytes beyond the range", bytesToUnits(kMax, 1), kMax},
        {"MPEG block at 44100", audioBlockDuration(1152, 44100), 261224},
        {"MPEG block at 48000", audioBlockDuration(1152, 48000), 240000},
        {"MPEG block at 32000", audioBlockDuration(1152, 32000), 360000},
        {"block at rate 0", audioBlockDuration(1152, 0), 0},
        {"sum saturates", saturatingSum(kMax - 5, 1000), kMax},
        {"sum saturates low", saturatingSum(kMin + 5, -1000), kMin},
        {"seconds truncate", truncatedSecondsToUnits(0.12345678), 1234567},
        {"negative seconds truncate toward zero", truncatedSecondsToUnits(-0.12345678), -1234567},
        {"NaN seconds", truncatedSecondsToUnits(std::numeric_limits<double>::quiet_NaN()), 0},
        {"huge seconds", truncatedSecondsToUnits(1e300), kMax},
        {"minus huge seconds", truncatedSecondsToUnits(-1e300), kMin},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_DOUBLE_EQ(unitsToSeconds(600000000), 60.0);
}

}  // namespace
}  // namespace vexo
