// Where the menu model's tracks are in the file: a MediaTrack's media source names a segment, its
// trackID a stream of that segment. Segments are parsed once each, as the demultiplexer parses them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "container/SegmentHeader.h"
#include "container/SyncReader.h"
#include "menu/MenuNodes.h"

namespace vexo::cli {

struct TrackStream {
    const MediaTrack* track = nullptr;
    std::uint64_t segmentStart = 0;
    std::size_t stream = 0;
};

// The track of this id (searched from the Media node) with its segment and stream; the reason why not.
struct TrackLookup {
    std::optional<TrackStream> found;
    std::string reason;
};
TrackLookup findTrackStream(const VexoMediaManager& model, std::int32_t trackId);

class SegmentCache {
public:
    explicit SegmentCache(SyncReader& reader) : reader_(reader) {}
    // The segment at start, or none with why not.
    const SegmentHeader* at(std::uint64_t start, std::string& reason);

private:
    SyncReader& reader_;
    std::map<std::uint64_t, SegmentHeader> parsed_;
    std::map<std::uint64_t, std::string> failed_;
};

}  // namespace vexo::cli
