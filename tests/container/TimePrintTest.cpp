/*
 * Checks the text form of times counted in 100 ns units, and that printing the same text to a file
 * returns its length.
 */
#include "container/TimePrint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>

namespace vexo {
namespace {

TEST(TimePrint, FormatsHoursMinutesSecondsMilliseconds) {
    // 37,230,040,000 units are 3723.004 seconds, or 01:02:03:004. Parts of a millisecond are
    // dropped, so 9,999 prints as zero. The smallest value has no positive counterpart in 64 bits.
    const std::pair<std::int64_t, const char*> cases[] = {
        {37'230'040'000, " 01:02:03:004 "},
        {0, " 00:00:00:000 "},
        {36'000'000'000LL * 100, " 100:00:00:000 "},
        {9'999, " 00:00:00:000 "},
        {599'999'999, " 00:00:59:999 "},
        {-15'000'000, " -00:00:01:500 "},
        {std::numeric_limits<std::int64_t>::min(), " -256204778:48:05:477 "},
    };
    for (const auto& [time, text] : cases) EXPECT_EQ(formatTime(time), text) << time;
}

TEST(TimePrint, PrintReturnsWhatTheWriteReturns) {
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file(std::tmpfile());
    ASSERT_TRUE(file);
    EXPECT_EQ(printTime(file.get(), 37'230'040'000), 14);
    // Switching from writing to reading needs a reposition.
    std::rewind(file.get());
    char text[32] = {};
    ASSERT_EQ(std::fread(text, 1, sizeof text - 1, file.get()), 14u);
    EXPECT_STREQ(text, " 01:02:03:004 ");
}

}  // namespace
}  // namespace vexo
