// The lines `vexo packets` prints for a stream's index entries:
// segment stream kind entry position length key frame start end start_time end_time, tab-separated, "-"
// where a column does not apply; or, for --json, one JSON object an entry with the same keys (null where
// a column has "-").
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include "container/SegmentHeader.h"
#include "container/SyncReader.h"

namespace vexo::cli {

// One line per entry of the stream, in entry order. A subtitle entry's times are those of the packet's
// own time range text, read from the file; "-" when its bytes cannot be read.
// json: objects, each after a comma but the very first (first says whether one was written before).
void listStreamPackets(std::ostream& out, SyncReader& reader, std::uint64_t fileSize, std::size_t segmentNumber,
                       const SegmentHeader& header, std::size_t stream, bool json = false, bool* first = nullptr);

// 100-ns units as seconds, exactly: "12.3456789".
std::string secondsText(std::int64_t units);

}  // namespace vexo::cli
