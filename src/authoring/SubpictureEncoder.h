// Writes subtitle packets: a 2-bit bitmap and its header fields become a packet that the subpicture
// decoder turns back into the same bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "subtitle/SubpictureEncoder.h"
#include "subtitle/SubtitlePacket.h"

namespace vexo {

// The whole packet: the time range, placement and colours of `fields`, the bitmap's width and height,
// the coded fields and their offset. `fields.codedData` is not used.
std::vector<std::byte> encodeSubtitlePacket(const SubpictureHeader& fields, const SubpictureBitmap& bitmap);

// "[HH:MM:SS.mmm-HH:MM:SS.mmm]" of two times in 100-ns units (milliseconds cut). Throws
// std::invalid_argument for a negative time or one of 100 hours or more.
std::string formatTimeRange(TimeRange range);

}  // namespace vexo
