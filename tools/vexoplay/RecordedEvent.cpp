/*
 * Turns recorded events into text, one line each. Parts that a sample does not carry are left out,
 * so one with no times, flags or data gives just "sample bytes=". The parts come in a fixed order,
 * so two logs can be compared line by line.
 */
#include "RecordedEvent.h"

#include <cstdio>

namespace vexo::play {

std::string RecordedEvent::Describe() const {
    // Holds one formatted piece at a time. The longest is the segment line: 11 + 20 + 1 + 20 + 1 +
    // 13 = 66 characters at most, which fits.
    char buffer[96];
    switch (kind) {
    case Kind::EndOfStream: return "eos";
    case Kind::BeginFlush: return "beginflush";
    case Kind::EndFlush: return "endflush";
    case Kind::NewSegment:
        std::snprintf(buffer, sizeof(buffer), "newsegment %lld %lld %g", static_cast<long long>(segmentStart),
                      static_cast<long long>(segmentStop), rate);
        return buffer;
    case Kind::Sample: break;
    }
    std::string text = "sample";
    if (start) {
        std::snprintf(buffer, sizeof(buffer), " %lld", static_cast<long long>(*start));
        text += buffer;
        if (stop) {
            std::snprintf(buffer, sizeof(buffer), "-%lld", static_cast<long long>(*stop));
            text += buffer;
        }
    }
    if (mediaStart) {
        // A missing media stop prints as 0.
        std::snprintf(buffer, sizeof(buffer), " m%lld-%lld", static_cast<long long>(*mediaStart),
                      static_cast<long long>(mediaStop.value_or(0)));
        text += buffer;
    }
    if (sync) text += " sync";
    if (discontinuity) text += " disc";
    if (preroll) text += " preroll";
    if (mediaType) text += " type";
    text += " bytes=";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buffer, sizeof(buffer), i ? " %02X" : "%02X", bytes[i]);
        text += buffer;
    }
    return text;
}

std::vector<std::string> Describe(const std::vector<RecordedEvent>& events) {
    std::vector<std::string> lines;
    lines.reserve(events.size());
    for (const RecordedEvent& e : events) lines.push_back(e.Describe());
    return lines;
}

}  // namespace vexo::play
