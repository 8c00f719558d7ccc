/*
 * Writes one line of text or one JSON object for each index entry of a stream. Positions, lengths
 * and key flags come from the segment header's index; the file itself is read just for subtitle
 * packets, whose display times stand at the start of their data. Lines are built in place in a
 * block of text that is committed line by line and flushed at the end. Both forms carry the same
 * twelve values in the same order.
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
    // A packet shorter than a time range is read as far as it goes and its short text is left to
    // the parser to judge; a read that falls short of this gives no times.
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, text.size()));
    const ReadOutcome read = readAt(reader, fileSize, position, std::span(text).first(wanted));
    if (read.bytes < wanted) return std::nullopt;
    return timeRangeToTimes(std::string_view(reinterpret_cast<const char*>(text.data()), wanted));
}

// The longest piece: a JSON object of eight 20-digit numbers, two signed ones and two times of 30
// characters, its keys, a kind name and the punctuation.
constexpr std::size_t kLongestLine = 12 * 31 + 120;
// Each line is written as a single piece, so a new field or a longer key must be added to the sum
// above, now 492, for this check to keep its worth.
static_assert(kLongestLine <= BlockText::kMaxPiece);

char* putSeconds(char* p, std::int64_t units) {
    const std::string text = secondsText(units);
    return BlockText::put(p, text);
}

}  // namespace

// Formats a count of 100-nanosecond units as seconds with seven decimals, using integers so that
// no digit is rounded: 15000000 gives "1.5000000".
std::string secondsText(std::int64_t units) {
    const bool negative = units < 0;
    // In unsigned arithmetic, so that the most negative value has a magnitude too.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    std::string fraction = std::to_string(magnitude % 10'000'000);
    // Leading zeros keep the place value: 5 units give "0.0000005", not "0.5". The remainder has
    // one to seven digits, so the subtraction cannot wrap.
    fraction.insert(0, 7 - fraction.size(), '0');
    // The sign is put on as text, since a time such as -5 units has a whole part of 0 that could
    // not carry it.
    return (negative ? "-" : "") + std::to_string(magnitude / 10'000'000) + "." + fraction;
}

void listStreamPackets(std::ostream& out, SyncReader& reader, std::uint64_t fileSize, std::size_t segmentNumber,
                       const SegmentHeader& header, std::size_t stream, bool json, bool* first) {
    const StreamIndex& index = header.index(stream);
    const bool subtitle = header.kind(stream) == StreamKind::Subtitle;
    const std::string_view kind = streamKindName(header.kind(stream));
    const std::span<const std::uint32_t> lengths = index.lengths();
    const std::size_t count = index.entryCount();
    // Most lines are short: this only sizes the block, which grows no further than its limit anyway.
    constexpr std::size_t kTypicalLine = 48;
    // For 100 entries this asks for 4800 bytes as plain text or 19200 as JSON.
    BlockText text(out, count * (json ? 4 * kTypicalLine : kTypicalLine));

    using B = BlockText;
    for (std::size_t e = 0; e < count; ++e) {
        const std::uint64_t position = *header.chunkDataPosition(stream, e);
        const std::uint64_t length = lengths[e];
        const std::optional<TimeRange> times =
            subtitle ? packetTimes(reader, fileSize, position, length) : std::optional<TimeRange>();
        char* p = text.room();
        if (json) {
            // The separator goes before an object, not after, so the last one has no trailing
            // comma. The flag belongs to the caller and lasts across calls, which lets several
            // streams share one array; the array's brackets are not written here.
            if (first && !*first) p = B::put(p, ",\n");
            if (first) *first = false;
            p = B::put(p, "  {\"segment\": ");
            p = B::putNumber(p, segmentNumber);
            p = B::put(p, ", \"stream\": ");
            p = B::putNumber(p, stream);
            p = B::put(p, ", \"kind\": \"");
            p = B::put(p, kind);
            p = B::put(p, "\", \"entry\": ");
            p = B::putNumber(p, e);
            p = B::put(p, ", \"position\": ");
            p = B::putNumber(p, position);
            p = B::put(p, ", \"length\": ");
            p = B::putNumber(p, length);
            p = B::put(p, index.isKey(e) ? ", \"key\": true, \"frame\": " : ", \"key\": false, \"frame\": ");
            // Frame numbers are looked up for subtitle streams alone; other streams get null, so
            // the key is there in every object.
            if (subtitle)
                p = B::putNumber(p, index.frameNumbers()[e]);
            else
                p = B::put(p, "null");
            if (times) {
                p = B::put(p, ", \"start\": ");
                p = B::putNumber(p, times->start);
                p = B::put(p, ", \"end\": ");
                p = B::putNumber(p, times->end);
                p = B::put(p, ", \"start_time\": ");
                // The same time again in seconds, unquoted and so a JSON number: a start of
                // 15000000 is followed by a start_time of 1.5000000.
                p = putSeconds(p, times->start);
                p = B::put(p, ", \"end_time\": ");
                p = putSeconds(p, times->end);
                p = B::put(p, "}");
            } else {
                p = B::put(p, ", \"start\": null, \"end\": null, \"start_time\": null, \"end_time\": null}");
            }
            text.commit(p);
            continue;
        }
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
        p = B::put(p, index.isKey(e) ? "\t1\t" : "\t0\t");
        // Each branch from here completes twelve columns after the seven already written: a frame
        // number and four times, a frame number and four dashes, or five dashes. A script that
        // splits on tabs relies on this.
        if (subtitle) {
            p = B::putNumber(p, index.frameNumbers()[e]);
            if (times) {
                p = B::put(p, '\t');
                p = B::putNumber(p, times->start);
                p = B::put(p, '\t');
                p = B::putNumber(p, times->end);
                p = B::put(p, '\t');
                p = putSeconds(p, times->start);
                p = B::put(p, '\t');
                p = putSeconds(p, times->end);
                p = B::put(p, '\n');
            } else {
                p = B::put(p, "\t-\t-\t-\t-\n");
            }
        } else {
            p = B::put(p, "-\t-\t-\t-\t-\n");
        }
        text.commit(p);
    }
    // Sends out the lines still held in the block, which would otherwise wait past the end of this
    // stream.
    text.flush();
}

}  // namespace vexo::cli
