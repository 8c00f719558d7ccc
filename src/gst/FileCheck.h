// What is wrong with a file the controller opened all the same, in words for the bus: a menu list whose
// menu does not load, and segments that run past the end of the file (a cut file, or a wrong size).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "container/SyncReader.h"

namespace vexo::gst {

// Why the menu of the file's menu list cannot be read; none when there is no menu list, or the chunk
// reads and parses (its fault, if any, is then in what it refers to).
std::optional<std::string> menuChunkProblem(SyncReader& reader);

// A file holds a segment per title and per menu; the walk looks at no more than this many.
inline constexpr std::size_t kMaxCheckedSegments = 4096;

struct SegmentOverrun {
    std::size_t number = 0;  // from 1
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // where its size says it ends
    std::uint64_t fileSize = 0;
};

// The first segment, walked from offset 0 by the sizes of their headers, that runs past the file's end;
// none when the chain ends with the file (or the walk gives up before).
std::optional<SegmentOverrun> segmentOverrun(SyncReader& reader);
std::string describe(const SegmentOverrun& overrun);

}  // namespace vexo::gst
