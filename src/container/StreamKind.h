#pragma once

#include <cstdint>

namespace vexo {

// The kind of a segment's stream; the same numbers are the output pins' kinds. None is a stream whose
// type is neither video nor audio: it keeps its place in the stream order but has no chunks.
enum class StreamKind : std::int32_t { None = 0, Video = 1, Audio = 2, Subtitle = 3 };

}  // namespace vexo
