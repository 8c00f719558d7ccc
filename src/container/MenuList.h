// Finding the menu list ("VMNU") of a file and reading the menu chunk it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "container/ContainerError.h"
#include "container/SyncReader.h"
#include "support/FourCC.h"
#include "support/Result.h"

namespace vexo {

// The position of the first top-level chunk of the segment at segmentStart whose bytes 8..11 (a list's
// type) are listType; none when there is none or a read fails first.
std::optional<std::uint64_t> findTopLevelList(SyncReader& reader, std::uint64_t segmentStart, FourCC listType);

// The menu list among the top-level chunks of the file's second segment; the first two segments must
// both be tagged "RIFF".
std::optional<std::uint64_t> findMenuList(SyncReader& reader);

// The menu chunk inside the menu list at listPosition, its 8-byte header included. kE_FAIL (with the
// reason in error, when given) when the chunk cannot be read in full or reaches past the end of the file.
HResult readMenuChunk(SyncReader& reader, std::uint64_t listPosition, std::vector<std::byte>& chunk,
                      ContainerError* error = nullptr);

}  // namespace vexo
