/*
 * Prints a stream's index entries as tab-separated lines, building each directly in a text block
 * that collects them for the output stream. The columns up to the key flag come from the segment
 * header and index; only subtitle entries also need the file, for the times in their packets.
 */
#include "support/PacketListing.h"

#include <array>
#include <optional>
#include <string_view>

#include "subtitle/SubtitlePacket.h"
#include "support/BlockText.h"
#include "support/SegmentWalk.h"

namespace vexo::cli {

namespace {

// The display times of a subtitle packet's own time range text; none when its bytes cannot be read.
std::optional<TimeRange> packetTimes(SyncReader& reader, std::uint64_t fileSize, std::uint64_t position,
                                     std::uint64_t length) {
    std::array<std::byte, kTimeRangeLength> text{};
    // The smaller value is taken in 64 bits before the cast, so a huge length cannot be cut to a
    // small one. A packet shorter than the time text is read only to its own end.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, text.size()));
    const ReadOutcome read = readAt(reader, fileSize, position, std::span(text).first(wanted));
    // A partly read time text counts as unreadable, not as a shorter one.
    if (read.bytes < wanted) return std::nullopt;
    return timeRangeToTimes(std::string_view(reinterpret_cast<const char*>(text.data()), wanted));
}

// The longest line: six 20-digit numbers, two signed ones, a kind name and the tabs.
constexpr std::size_t kLongestLine = 8 * 21 + 8 + 10;
// The columns are put in without a length check, so the bound is proved here at compile time: 8 *
// 21 + 8 + 10 is 186 bytes. A new column must be added to that sum.
static_assert(kLongestLine <= BlockText::kMaxPiece);

}  // namespace

void listStreamPackets(std::ostream& out, SyncReader& reader, std::uint64_t fileSize, std::size_t segmentNumber,
                       const SegmentHeader& header, std::size_t stream) {
    const StreamIndex& index = header.index(stream);
    const bool subtitle = header.kind(stream) == StreamKind::Subtitle;
    const std::string_view kind = kindName(header.kind(stream));
    const std::span<const std::uint32_t> lengths = index.lengths();
    const std::size_t count = index.entryCount();
    // Most lines are short: this only sizes the block, which grows no further than its limit anyway.
    constexpr std::size_t kTypicalLine = 48;
    BlockText text(out, count * kTypicalLine);

    using B = BlockText;
    for (std::size_t e = 0; e < count; ++e) {
        const std::uint64_t position = *header.chunkDataPosition(stream, e);
        const std::uint64_t length = lengths[e];
        char* p = text.room();
        p = B::putNumber(p, segmentNumber);
        p = B::put(p, '\t');
        p = B::putNumber(p, stream);
        p = B::put(p, '\t');
        p = B::put(p, kind);
        p = B::put(p, '\t');
        p = B::putNumber(p, e);
        p = B::put(p, '\t');
        p = B::putNumber(p, position);
        p = B::put(p, '\t');
        p = B::putNumber(p, length);
        // The flag brings the tabs on both sides of it, so the frame column that follows starts
        // without one.
        p = B::put(p, index.isKey(e) ? "\t1\t" : "\t0\t");
        if (subtitle) {
            // The frame number comes from the index, so it is printed even when the packet's times
            // cannot be read.
            p = B::putNumber(p, index.frameNumbers()[e]);
            if (const std::optional<TimeRange> times = packetTimes(reader, fileSize, position, length)) {
                p = B::put(p, '\t');
                p = B::putNumber(p, times->start);
                p = B::put(p, '\t');
                p = B::putNumber(p, times->end);
                p = B::put(p, '\n');
            } else {
                p = B::put(p, "\t-\t-\n");
            }
        } else {
            // Frame, start and end do not apply here, but their dashes keep the line at ten
            // columns.
            p = B::put(p, "-\t-\t-\n");
        }
        text.commit(p);
    }
    // Lines may still wait in the block after the last commit; this sends them out.
    text.flush();
}

}  // namespace vexo::cli
