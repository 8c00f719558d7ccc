// The track list as GStreamer sees it: a stream collection of the playing segment's video, audio and
// subtitle tracks with their languages and names, and the stream-selection event read as the tracks to
// play. The pads stay one per kind; the selection chooses which track of a kind flows through its pad.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "container/StreamKind.h"
#include "playback/DemuxUtility.h"

namespace vexo::gst {

struct Track {
    StreamKind kind = StreamKind::None;
    std::int32_t number = 0;  // from 1 among the tracks of its kind
    std::string name;         // "audio-2": the end of its stream id
    std::string language;     // ISO 639-1 code, empty when the stream's name gives none
    std::string title;        // the menus' name of the track, else its display name
};

std::vector<Track> tracksOf(const DemuxUtility& controller);
// The two-letter code of the language a stream's name gives; empty for none.
std::string languageCodeOf(std::optional<std::string_view> streamName);
// Ids are "<prefix>/<name>"; the collection takes references of its own.
GstStreamCollection* collectionOf(const std::vector<Track>& tracks, const std::string& prefix);

// What a selection asks for: per kind the track number, 0 for none of that kind (switched off).
struct TrackChoice {
    std::int32_t audio = 0;
    std::int32_t subtitle = 0;
};
std::optional<TrackChoice> choiceOf(GstEvent* selectStreams);
// The same from a list of stream ids (the ends after the last "/" count); none when an id names nothing.
std::optional<TrackChoice> choiceOfIds(const std::vector<std::string>& ids);

}  // namespace vexo::gst
