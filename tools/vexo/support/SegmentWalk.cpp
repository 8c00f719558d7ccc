/*
 * Steps through a file from segment to segment and words the problems met on the way.
 * walkSegments() collects the entries, and the other functions work from that list without reading
 * the file again. Moving on depends on the size field alone, so a segment that does not parse is
 * still listed and the walk continues behind it.
 */
#include "support/SegmentWalk.h"

#include <array>

#include "container/MenuList.h"
#include "container/Records.h"
#include "support/Utf.h"

namespace vexo::cli {

std::string SegmentEntry::reason() const {
    // The parser's own error comes first; "not parsed" stands in when a failed parse left none.
    if (header.error()) return header.error()->reason;
    return parsed ? "" : "not parsed";
}

std::vector<SegmentEntry> walkSegments(SyncReader& reader, std::uint64_t fileSize) {
    std::vector<SegmentEntry> segments;
    // Every segment is at least 8 bytes long, so the walk ends.
    for (std::uint64_t start = 0; start < fileSize && segments.size() < kMaxSegments;) {
        SegmentEntry entry;
        entry.start = start;
        std::array<std::byte, 8> head{};
        const ReadOutcome read = readAt(reader, fileSize, start, head);
        entry.tag = printableBytes(
            std::string_view(reinterpret_cast<const char*>(head.data()), std::min<std::size_t>(read.bytes, 4)));
        // Left empty on a short read, which ends the walk after this entry. A size of 100 at
        // offset 0 puts the next segment at 108.
        if (read.bytes == head.size()) entry.size = loadU32LE(std::span(head).subspan(4).first<4>());
        entry.parsed = entry.header.parse(start, reader) == kS_OK;
        entry.hasMenuList = entry.size && findTopLevelList(reader, start, fourcc::kMenuList).has_value();
        const bool last = !entry.size;
        start = entry.end();
        segments.push_back(std::move(entry));
        if (last) break;
    }
    return segments;
}

std::optional<std::string> walkLimitProblem(const std::vector<SegmentEntry>& segments, std::uint64_t fileSize) {
    // Reaching the limit is no problem in itself: it is one only if the last entry has a size and
    // ends before the file does.
    if (segments.size() < kMaxSegments || !segments.back().size || segments.back().end() >= fileSize) {
        return std::nullopt;
    }
    return "the file has more than " + std::to_string(kMaxSegments) + " segments: the walk stops at offset " +
           std::to_string(segments.back().end());
}

std::optional<std::string> segmentChoiceProblem(const std::vector<SegmentEntry>& segments, std::uint64_t fileSize,
                                                std::optional<std::size_t> wanted) {
    if (segments.empty()) return "the file is empty";
    // Segment numbers count from 0. When the walk was cut short, the limit is the answer, because
    // the wanted segment may lie beyond it.
    if (wanted && *wanted >= segments.size()) {
        if (const auto limit = walkLimitProblem(segments, fileSize)) return limit;
        return "there is no segment " + std::to_string(*wanted) + ": the file has " + std::to_string(segments.size());
    }
    return std::nullopt;
}

std::string nameToUtf8(std::string_view name) {
    std::u16string wide;
    wide.reserve(name.size());
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes
    // U+00E9, not U+FFE9.
    for (char c : name) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return utf16ToUtf8(wide);
}

std::string describeFailure(std::size_t number, const SegmentEntry& segment) {
    return "segment " + std::to_string(number) + " at offset " + std::to_string(segment.start) + ": " +
           segment.reason();
}

}  // namespace vexo::cli
