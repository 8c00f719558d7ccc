// One thing a recording renderer received, in the order received, and its one text form.
#pragma once

#include "platform/baseclasses/CMediaType.h"

#include <optional>
#include <string>
#include <vector>

namespace vexo::play {

struct RecordedEvent {
    enum class Kind { Sample, EndOfStream, BeginFlush, EndFlush, NewSegment };
    Kind kind = Kind::Sample;
    DWORD threadId = 0;

    // Sample
    std::optional<REFERENCE_TIME> start, stop;
    std::optional<LONGLONG> mediaStart, mediaStop;
    bool sync = false, discontinuity = false, preroll = false;
    std::optional<CMediaType> mediaType;  // attached to the sample (type changed)
    std::vector<BYTE> bytes;              // the actual data

    // NewSegment
    REFERENCE_TIME segmentStart = 0, segmentStop = 0;
    double rate = 0;

    // One line, e.g. "sample 0-100 m5-6 sync disc type bytes=01 02" or "newsegment 0 100 1".
    std::string Describe() const;
};

std::vector<std::string> Describe(const std::vector<RecordedEvent>& events);

}  // namespace vexo::play
