// The player's listing: one tab-separated line per event a renderer received,
//
//   renderer event start stop mstart mstop sync disc preroll typechanged length crc32
//
// times in 100-ns units, flags 0 or 1, "-" where a column does not apply, crc32 of the sample's bytes as
// eight lowercase hex digits; a new segment puts its start and stop in the time columns and its rate in
// the length column.
#pragma once

#include "RecordedEvent.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vexo::play {

// The CRC-32 of zlib and PNG (reflected polynomial 0xEDB88320).
std::uint32_t crc32(std::span<const std::byte> bytes);

std::string eventLine(std::string_view renderer, const RecordedEvent& event);

}  // namespace vexo::play
