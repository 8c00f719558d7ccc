// A file of three segments made with the authoring writers, and what was written into it, so that a
// test can state the tool's expected output from the writing side: an ordinary segment with one video,
// two audio and two subtitle streams (named, both chunk-id forms, odd sizes, metadata), an ordinary
// segment with a menu list and the other index id, and a menu segment with a highlight stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "authoring/FileWriter.h"

namespace vexo::tooltest {

struct WrittenEntry {
    std::size_t segment;
    std::size_t stream;
    std::string kind;
    std::size_t entry;
    std::uint64_t position;
    std::uint32_t length;
    bool key;
    std::optional<std::uint32_t> frame;  // subtitle entries
    std::optional<std::int64_t> start;   // subtitle entries: the packet's time range
    std::optional<std::int64_t> end;
};

struct RichFile {
    FileWriter file;
    std::vector<WrittenEntry> entries;  // by segment, then stream number, then entry
};

RichFile makeRichFile();

// The 53 + n byte subtitle packet with this time range text.
std::vector<std::byte> subtitlePacket(std::string_view timeRange, std::size_t codedBytes);

// What `vexo packets` prints for these entries, header line included.
std::string packetListing(const std::vector<WrittenEntry>& entries);

}  // namespace vexo::tooltest
