#pragma once

#include <cstdint>

namespace vexo {

// The kind of a segment's stream; the same numbers are the output pins' kinds. None is a stream whose
// type is neither video nor audio: it keeps its place in the stream order but has no chunks.
enum class StreamKind : std::int32_t { None = 0, Video = 1, Audio = 2, Subtitle = 3 };

// The kind's name in listings and the GStreamer element's pad names.
constexpr const char* streamKindName(StreamKind kind) {
    switch (kind) {
    case StreamKind::Video: return "video";
    case StreamKind::Audio: return "audio";
    case StreamKind::Subtitle: return "subtitle";
    case StreamKind::None: break;
    }
    return "other";
}

}  // namespace vexo
