// Media time (100-ns units) as GStreamer's clock time (nanoseconds) and back.
#pragma once

#include <gst/gst.h>

#include <cstdint>

#include "support/MediaTime.h"

namespace vexo::gst {

// A negative time is 0; a time beyond the clock's range its largest valid value.
constexpr GstClockTime toClockTime(std::int64_t units) {
    if (units <= 0) return 0;
    return static_cast<GstClockTime>(saturatingProduct(units, kNanosecondsPerUnit));
}

constexpr std::int64_t toUnits(GstClockTime time) {
    if (!GST_CLOCK_TIME_IS_VALID(time)) return 0;
    return static_cast<std::int64_t>(time / static_cast<GstClockTime>(kNanosecondsPerUnit));
}

}  // namespace vexo::gst
