// The lines `vexo packets` prints for a stream's index entries:
// segment stream kind entry position length key frame start end, tab-separated, "-" where a column
// does not apply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "container/SegmentHeader.h"
#include "container/SyncReader.h"

namespace vexo::cli {

// One line per entry of the stream, in entry order. A subtitle entry's times are those of the packet's
// own time range text, read from the file; "-" when its bytes cannot be read.
void listStreamPackets(std::ostream& out, SyncReader& reader, std::uint64_t fileSize, std::size_t segmentNumber,
                       const SegmentHeader& header, std::size_t stream);

}  // namespace vexo::cli
