/*
 * Resolves a track id to a place in the file and keeps the parsed segment headers found there.
 * findTrackStream() goes from the Media node to the track, then to its media source for the
 * segment's offset, and to the track's own id text for the stream number. The offset it returns is
 * the kind of key SegmentCache::at() takes.
 */
#include "support/TrackStreams.h"

#include "container/ChunkId.h"
#include "support/Utf.h"

namespace vexo::cli {

TrackLookup findTrackStream(const VexoMediaManager& model, std::int32_t trackId) {
    TrackLookup out;
    const Media* media = model.getMedia();
    if (media == nullptr) {
        out.reason = "the menu has no media";
        return out;
    }
    const auto* track = dynamic_cast<const MediaTrack*>(media->findByIdAndTag(trackId, tags::MediaTrack));
    if (track == nullptr) {
        out.reason = "no track has id " + std::to_string(trackId);
        return out;
    }
    const auto* source =
        dynamic_cast<const MediaSource*>(media->findByIdAndTag(track->getMediaSourceID(), tags::MediaSource));
    // A negative offset is refused here because the cast below would turn it into a huge position.
    if (source == nullptr || source->getFileOffset() < 0) {
        out.reason = "track " + std::to_string(trackId) + " names no media source";
        return out;
    }
    const std::string code = utf16ToUtf8(track->getTrackID());
    const int stream = chunkStreamNumber(code);
    if (stream < 0) {
        out.reason = "track " + std::to_string(trackId) + " has no stream number in its id \"" + code + "\"";
        return out;
    }
    out.found =
        TrackStream{track, static_cast<std::uint64_t>(source->getFileOffset()), static_cast<std::size_t>(stream)};
    return out;
}

// Failures are remembered as well as successes, so a bad segment is parsed once and gives the same
// reason each time. On success reason is left as it was. The pointer stays valid while the cache
// lives, since inserting into a std::map does not move its elements.
const SegmentHeader* SegmentCache::at(std::uint64_t start, std::string& reason) {
    if (auto it = parsed_.find(start); it != parsed_.end()) return &it->second;
    if (auto it = failed_.find(start); it != failed_.end()) {
        reason = it->second;
        return nullptr;
    }
    SegmentHeader header;
    if (header.parse(start, reader_) != kS_OK) {
        reason = "the segment at offset " + std::to_string(start) +
                 " does not parse: " + (header.error() ? header.error()->reason : std::string("not parsed"));
        failed_[start] = reason;
        return nullptr;
    }
    return &parsed_.emplace(start, std::move(header)).first->second;
}

}  // namespace vexo::cli
