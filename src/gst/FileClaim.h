// Which files the plugin claims: those with a menu list in their second segment, or a menu segment
// ("MRIF") among their first segments. Every other file, a plain AVI among them, is left to the
// ordinary AVI demultiplexer.
#pragma once

#include <cstddef>

#include "container/SyncReader.h"

namespace vexo::gst {

// How many segments the walk looks at: a menu file's menu segments follow its first two segments
// closely, and the walk of a plain file with many extension segments must stay short.
inline constexpr std::size_t kSegmentsLookedAt = 16;

bool claimsFile(SyncReader& reader);

}  // namespace vexo::gst
