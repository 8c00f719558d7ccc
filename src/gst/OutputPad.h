// One source pad per stream kind, as the filter has one output pin per kind: whichever track of the
// kind plays flows through it. What the delivery rules read of a pin (its last sample time and flags)
// lives here; so do the sticky events a pad owes downstream before its next buffer.
// Touched only under the sink pad's stream lock (the streaming thread, or a thread that holds it).
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <optional>

#include "container/StreamKind.h"
#include "gst/DvdSubpicture.h"

namespace vexo::gst {

struct OutputPad {
    GstPad* pad = nullptr;  // owned by the element once added
    StreamKind kind = StreamKind::None;

    std::int64_t lastSampleTime = 0;  // 100-ns units
    std::int64_t blockDuration = 0;
    bool finished = false;
    bool off = true;
    bool endOfStreamSent = false;
    // The next buffer goes after a caps event with the current stream's caps / after a segment event.
    bool typeChanged = true;
    bool segmentOwed = true;
    bool collectionOwed = false;
    // How far downstream has been told the stream has come (a buffer's start or a gap's end), clock time.
    GstClockTime pushedUntil = 0;
    bool tocOwed = false;
    // The colour table dvdspu was last given on this pad (subtitles); none after a flush.
    std::optional<DvdColourTable> colours;
    // A menu highlight went out on this pad since the last flush.
    bool highlightShown = false;

    void reposition() {
        pushedUntil = 0;
        highlightShown = false;
        lastSampleTime = 0;
        finished = false;
        endOfStreamSent = false;
    }
};

}  // namespace vexo::gst
