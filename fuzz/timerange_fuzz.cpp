// The time range reader on arbitrary texts: it reads at most 27 bytes and never fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "subtitle/SubtitlePacket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vexo::TimeRange range = vexo::timeRangeToTimes(text);
    if (range != vexo::timeRangeToTimes(text.substr(0, vexo::kTimeRangeLength))) std::abort();
    return 0;
}
