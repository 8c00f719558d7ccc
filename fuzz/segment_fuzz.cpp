// The segment parser, the menu list search and the menu chunk read over file bytes in memory.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "container/MenuList.h"
#include "container/SegmentHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vexo;
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    MemoryReader reader(bytes);

    // The segments as the tool walks them; a few are enough to reach the later ones' parsers.
    std::uint64_t start = 0;
    for (int n = 0; n < 4 && start < size; ++n) {
        SegmentHeader header;
        if (header.parse(start, reader) == kS_OK) {
            for (std::size_t i = 0; i < header.streamCount(); ++i) {
                const StreamIndex& index = header.index(i);
                for (std::size_t e = 0; e < index.entryCount(); ++e) (void)header.chunkDataPosition(i, e);
                if (index.entryCount() > 0) (void)index.previousKey(index.entryCount() - 1);
                (void)index.nextKey(0);
                (void)header.formatBlock(i);
                (void)header.name(i);
            }
        }
        (void)findTopLevelList(reader, start, FourCC("VMNU"));
        if (start + 8 > size) break;
        const std::uint32_t segmentSize =
            static_cast<std::uint32_t>(data[start + 4]) | (static_cast<std::uint32_t>(data[start + 5]) << 8) |
            (static_cast<std::uint32_t>(data[start + 6]) << 16) | (static_cast<std::uint32_t>(data[start + 7]) << 24);
        start += 8 + static_cast<std::uint64_t>(segmentSize);
    }

    if (const auto list = findMenuList(reader)) {
        std::vector<std::byte> chunk;
        (void)readMenuChunk(reader, *list, chunk);
    }
    return 0;
}
