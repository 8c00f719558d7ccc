// The segments of a file, walked from offset 0 (each next one at start + 8 + size), each parsed as the
// demultiplexer parses it; and the names the tool prints for what it finds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "container/SegmentHeader.h"
#include "container/SyncReader.h"

namespace vexo::cli {

struct SegmentEntry {
    std::uint64_t start = 0;
    std::string tag;                    // the bytes at the start, printable (fewer than four when the file ends)
    std::optional<std::uint32_t> size;  // none when the file ends inside the size field
    bool parsed = false;
    SegmentHeader header;  // as far as the parse got
    bool hasMenuList = false;
    // Where the segment ends; past the file's end when its size says so.
    [[nodiscard]] std::uint64_t end() const { return start + 8 + size.value_or(0); }
    [[nodiscard]] std::string reason() const;
};

// A file holds a segment per title and per menu. The walk stops after this many, so that bytes that only
// look like a long chain of tiny segments cannot make a report that grows without bound.
inline constexpr std::size_t kMaxSegments = 4096;

// At most kMaxSegments segments.
std::vector<SegmentEntry> walkSegments(SyncReader& reader, std::uint64_t fileSize);
// Why the walk ended before the end of the file (it reached kMaxSegments); none when it did not.
std::optional<std::string> walkLimitProblem(const std::vector<SegmentEntry>& segments, std::uint64_t fileSize);

// Why a command that covers the segments (or the one named by --segment) has nothing to work on: the
// file is empty, or the walk has no segment of that number; none when there is work.
std::optional<std::string> segmentChoiceProblem(const std::vector<SegmentEntry>& segments, std::uint64_t fileSize,
                                                std::optional<std::size_t> wanted);
// A stream name's bytes, one code unit each, as UTF-8.
std::string nameToUtf8(std::string_view name);
// "segment N at offset X: reason"
std::string describeFailure(std::size_t number, const SegmentEntry& segment);

}  // namespace vexo::cli
