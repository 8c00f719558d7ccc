// Seeds taken from whole files authored from the checked-in samples: several segments, menus in several
// languages, titles with tracks and subtitles. They give the fuzzers inputs of the sizes real files
// have, and the parts the other targets read (menu chunks, index chunks, subtitle packets, stream
// names) as a real file holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/Authoring.h"
#include "authoring/Description.h"
#include "container/Records.h"
#include "container/SegmentHeader.h"
#include "menu/MenuChunkUtility.h"

namespace vexo::seeds {

struct AuthoredSample {
    std::string name;  // "demo", "large"
    AuthoredFile file;
};

// The samples, authored; a description that does not author is a broken checkout, so it throws.
inline std::vector<AuthoredSample> authoredSamples() {
    const std::filesystem::path samples = std::filesystem::path(VEXO_SOURCE_DIR) / "samples";
    const std::pair<const char*, std::filesystem::path> descriptions[] = {{"demo", samples / "demo.json"},
                                                                          {"large", samples / "large" / "large.json"}};
    std::vector<AuthoredSample> out;
    for (const auto& [name, path] : descriptions) {
        std::ifstream in(path);
        const std::string json{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ParsedDescription parsed = parseDescription(json, path.parent_path().string());
        if (!in || !parsed.findings.empty()) throw std::runtime_error(path.string() + " cannot be read");
        out.push_back({name, authorFile(parsed.description)});
    }
    return out;
}

// Each segment of an authored file, parsed, with its index chunk data.
struct ParsedSegment {
    SegmentHeader header;
    std::vector<std::byte> indexData;  // the index chunk's data, without its header
};

inline std::vector<ParsedSegment> segmentsOf(const AuthoredFile& file) {
    MemoryReader reader(file.bytes);
    std::vector<ParsedSegment> out;
    for (const AuthoredSegment& s : file.segments) {
        ParsedSegment segment;
        if (segment.header.parse(s.layout.start, reader) != kS_OK)
            throw std::runtime_error("an authored segment does not parse");
        if (s.layout.indexPosition) {
            const std::uint64_t at = *s.layout.indexPosition + layout::kChunkHeaderSize;
            const std::uint32_t size = *MenuChunkUtility::readUInt32(file.bytes, *s.layout.indexPosition + 4);
            segment.indexData.assign(file.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                     file.bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        }
        out.push_back(std::move(segment));
    }
    return out;
}

// The chunk data of every subtitle entry of the file.
inline std::vector<std::vector<std::byte>> subtitlePacketsOf(const AuthoredFile& file) {
    std::vector<std::vector<std::byte>> out;
    for (const ParsedSegment& s : segmentsOf(file)) {
        for (std::size_t i = 0; i < s.header.streamCount(); ++i) {
            if (s.header.kind(i) != StreamKind::Subtitle) continue;
            for (std::size_t e = 0; e < s.header.entryCount(i); ++e) {
                const std::uint64_t at = *s.header.chunkDataPosition(i, e);
                const std::uint64_t length = *s.header.index(i).length(e);
                out.emplace_back(file.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 file.bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
            }
        }
    }
    return out;
}

}  // namespace vexo::seeds
