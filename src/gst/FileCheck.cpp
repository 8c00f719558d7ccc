/*
 * Looks for damage in two independent ways, by loading and parsing the menu chunk and by following
 * segment sizes through the file. An empty result means nothing to report, which includes a file
 * whose length or headers cannot be read.
 */
#include "gst/FileCheck.h"

#include <array>
#include <vector>

#include "container/ContainerError.h"
#include "container/MenuList.h"
#include "menu/MenuChunkUtility.h"
#include "support/ByteReader.h"

namespace vexo::gst {

std::optional<std::string> menuChunkProblem(SyncReader& reader) {
    const std::optional<std::uint64_t> list = findMenuList(reader);
    if (!list) return std::nullopt;
    std::vector<std::byte> chunk;
    ContainerError error;
    if (failed(readMenuChunk(reader, *list, chunk, &error)))
        return error.reason.empty() ? "the menu chunk cannot be read" : error.reason;
    const MenuChunkUtility::Parsed parsed = MenuChunkUtility::tryParseMenu(chunk);
    if (!parsed.tree) return "the menu chunk cannot be read: " + parsed.error;
    return std::nullopt;
}

std::optional<SegmentOverrun> segmentOverrun(SyncReader& reader) {
    std::uint64_t total = 0;
    if (failed(reader.length(total))) return std::nullopt;
    // Every segment is at least 8 bytes long, so the walk ends. Fewer bytes after the last one are no
    // segment to lose (a pad byte, say).
    std::uint64_t start = 0;
    // The subtraction cannot wrap, as start only moves to an end that was within the file.
    for (std::size_t number = 1; total - start >= 8 && number <= kMaxCheckedSegments; ++number) {
        std::array<std::byte, 8> head{};
        if (readAt(reader, total, start, head).bytes < head.size()) return std::nullopt;
        // The size leaves out the 8 header bytes: a size of 100 at offset 0 ends at 108, an
        // overrun in a file of 104 bytes.
        const std::uint64_t end = start + 8 + loadU32LE(std::span(head).subspan<4, 4>());
        if (end > total) return SegmentOverrun{number, start, end, total};
        start = end;
    }
    return std::nullopt;
}

std::string describe(const SegmentOverrun& overrun) {
    return "the file is cut or a size in it is wrong: segment " + std::to_string(overrun.number) + " (at byte " +
           std::to_string(overrun.start) + ") runs to byte " + std::to_string(overrun.end) + ", but the file has " +
           std::to_string(overrun.fileSize) + " bytes";
}

}  // namespace vexo::gst
