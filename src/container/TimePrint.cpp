/*
 * Peels hours, minutes, seconds and milliseconds off a time's magnitude by division and remainder,
 * puts the sign back as text, and lets printTime write the same string to a stream.
 */
#include "container/TimePrint.h"

#include "support/MediaTime.h"

namespace vexo {

namespace {
constexpr std::uint64_t kUnitsPerSecondU = kUnitsPerSecond;
constexpr std::uint64_t kUnitsPerMinute = 60 * kUnitsPerSecondU;
constexpr std::uint64_t kUnitsPerHour = 60 * kUnitsPerMinute;
constexpr std::uint64_t kUnitsPerMillisecondU = kUnitsPerMillisecond;
}  // namespace

std::string formatTime(std::int64_t time100ns) {
    const bool negative = time100ns < 0;
    // The magnitude in unsigned arithmetic, so that the most negative value has one too.
    std::uint64_t t = negative ? 0 - static_cast<std::uint64_t>(time100ns) : static_cast<std::uint64_t>(time100ns);
    const unsigned long long hours = t / kUnitsPerHour;
    // Each remainder feeds the next smaller unit: 3661.005 seconds leaves 61.005 here, then 1.005,
    // and prints as 01:01:01:005. What lies below a millisecond is dropped.
    t %= kUnitsPerHour;
    const unsigned minutes = static_cast<unsigned>(t / kUnitsPerMinute);
    t %= kUnitsPerMinute;
    const unsigned seconds = static_cast<unsigned>(t / kUnitsPerSecondU);
    const unsigned milliseconds = static_cast<unsigned>((t % kUnitsPerSecondU) / kUnitsPerMillisecondU);
    char text[64];
    const int n = std::snprintf(text, sizeof text, " %s%02llu:%02u:%02u:%03u ", negative ? "-" : "", hours, minutes,
                                seconds, milliseconds);
    // Even twenty hour digits fit in the 64 bytes, so n counts characters really stored; a failed
    // format gives an empty string.
    return std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

int printTime(std::FILE* out, std::int64_t time100ns) { return std::fprintf(out, "%s", formatTime(time100ns).c_str()); }

}  // namespace vexo
