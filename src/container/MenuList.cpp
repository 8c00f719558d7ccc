/*
 * Locates the menu list and copies the chunk inside it into memory, using positioned reads on a
 * SyncReader. findMenuList steps over the first segment and hands the second to findTopLevelList;
 * the position found there is what readMenuChunk expects as listPosition. The two searches answer
 * a failed read with none, while readMenuChunk reports its failures with an offset and a reason.
 */
#include "container/MenuList.h"

#include <array>
#include <new>
#include <string>

#include "container/Records.h"
#include "container/Trace.h"

namespace vexo {

namespace {

struct SegmentTag {
    FourCC tag;
    std::uint32_t size = 0;
};

// The tag decides, whatever the read says: a failed read leaves zeros, which match no tag.
SegmentTag readSegmentTag(SyncReader& reader, std::uint64_t position) {
    std::array<std::byte, layout::kSegmentTagSize> bytes{};
    [[maybe_unused]] const HResult ignored = reader.syncRead(position, bytes);
    // The size is the little-endian number in bytes 4..7, right behind the tag.
    return {FourCC::fromBytes(bytes), loadU32LE(std::span(bytes).subspan(4).first<4>())};
}

}  // namespace

std::optional<std::uint64_t> findTopLevelList(SyncReader& reader, std::uint64_t segmentStart, FourCC listType) {
    const SegmentTag segment = readSegmentTag(reader, segmentStart);
    const std::uint64_t end = segmentStart + segment.size;
    for (std::uint64_t p = segmentStart + layout::kSegmentTagSize; p + layout::kListHeaderSize < end;) {
        std::array<std::byte, layout::kListHeaderSize> header{};
        // Any result other than kS_OK ends the search, so a header that was not properly read is
        // never compared.
        if (reader.syncRead(p, header) != kS_OK) {
            trace("SyncRead() failed\n");
            return std::nullopt;
        }
        if (header[8] != std::byte{0} && FourCC::fromBytes(std::span(header).subspan(8)) == listType) return p;
        // The stored size leaves out the 8-byte chunk header: a chunk at 12 of size 100 is
        // followed by one at 120. Even a size of 0 moves p on, so the loop ends, and the 64-bit
        // sum does not wrap for sizes near 4 GiB.
        p += static_cast<std::uint64_t>(loadU32LE(std::span(header).subspan(4).first<4>())) + layout::kChunkHeaderSize;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> findMenuList(SyncReader& reader) {
    const SegmentTag first = readSegmentTag(reader, 0);
    if (first.tag != fourcc::kRiff) return std::nullopt;
    // A first segment of size 1000 puts the second at 1008.
    const std::uint64_t second = static_cast<std::uint64_t>(first.size) + layout::kChunkHeaderSize;
    if (readSegmentTag(reader, second).tag != fourcc::kRiff) return std::nullopt;
    return findTopLevelList(reader, second, fourcc::kMenuList);
}

HResult readMenuChunk(SyncReader& reader, std::uint64_t listPosition, std::vector<std::byte>& chunk,
                      ContainerError* error) {
    // Callers may pass no error object, so the reason is stored only when there is one.
    auto fail = [&](std::uint64_t offset, std::string reason) {
        if (error != nullptr) *error = ContainerError{offset, std::move(reason)};
        return kE_FAIL;
    };
    std::uint64_t total = 0;
    if (failed(reader.length(total))) return fail(listPosition, "the file's length cannot be had");
    const std::uint64_t at = listPosition + layout::kListHeaderSize;
    std::array<std::byte, layout::kChunkHeaderSize> header{};
    if (reader.syncRead(at, header) != kS_OK) {
        return fail(at, "the file ends inside the menu chunk header at offset " + std::to_string(at));
    }
    // Held in 64 bits so that adding the header size below cannot wrap.
    const std::uint64_t size = loadU32LE(std::span(header).subspan(4).first<4>());
    // The size is checked against the file before anything of that size is allocated.
    if (at + layout::kChunkHeaderSize + size > total) {
        return fail(at, "the menu chunk at offset " + std::to_string(at) + " (size " + std::to_string(size) +
                            ") reaches past the end of the file (" + std::to_string(total) + " bytes)");
    }
    std::vector<std::byte> bytes;
    // A size that fits the file may still be too large for memory, which becomes an ordinary
    // failure here.
    try {
        bytes.resize(static_cast<std::size_t>(size + layout::kChunkHeaderSize));
    } catch (const std::bad_alloc&) {
        return fail(at, "not enough memory for the menu chunk at offset " + std::to_string(at) + " (size " +
                            std::to_string(size) + ")");
    }
    // Reads from the chunk's start again, so the header is in the result. The caller's chunk is
    // replaced only after this succeeds and keeps its old content on failure.
    if (reader.syncRead(at, bytes) != kS_OK)
        return fail(at, "reading the menu chunk at offset " + std::to_string(at) + " failed");
    chunk = std::move(bytes);
    return kS_OK;
}

}  // namespace vexo
