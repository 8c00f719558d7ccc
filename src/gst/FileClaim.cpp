/*
 * Tries the menu list first, then steps from segment header to segment header until a tag decides;
 * a failed read means no claim.
 */
#include "gst/FileClaim.h"

#include <array>

#include "container/MenuList.h"
#include "container/Records.h"
#include "support/ByteReader.h"

namespace vexo::gst {

bool claimsFile(SyncReader& reader) {
    if (findMenuList(reader)) return true;
    std::uint64_t position = 0;
    for (std::size_t i = 0; i < kSegmentsLookedAt; ++i) {
        std::array<std::byte, 8> header{};
        if (reader.syncRead(position, header) != kS_OK) return false;
        ByteReader r(header);
        const FourCC tag = FourCC::fromU32LE(*r.readU32LE());
        const std::uint32_t size = *r.readU32LE();
        if (tag == fourcc::kMenuRiff) return true;
        if (tag != fourcc::kRiff) return false;
        // Widened to 64 bits so that the sum can pass 4 GiB; a size of 1000 at offset 0 leads to
        // 1008.
        position += 8 + static_cast<std::uint64_t>(size);
    }
    return false;
}

}  // namespace vexo::gst
