// What the demultiplexer tells the external controller about its tracks: the track list of the playing
// file (numbered audio and subtitle tracks, menus and chapters with their display names, the duration,
// the file size and the metadata) and the tracks playing now. Without a controller nothing is told and
// the calls say so.
#pragma once

#include "platform/baseclasses/Platform.h"

#include <cstdint>

namespace vexo {

class CVexoWowDemux;

// The longest name taken from the menus for the track list.
inline constexpr std::int32_t kTrackListNameCapacity = 256;

class TrackListPublisher {
public:
    explicit TrackListPublisher(CVexoWowDemux& demux) : m_Demux(demux) {}

    // 1 without an external controller, else 0 after telling it the track list.
    int PublishTrackList();
    // E_FAIL without an external controller, else S_OK after telling it the current audio and subtitle
    // track numbers (0 for a kind that has no pin or no selected track).
    HRESULT NotifyCurrentTracks();

private:
    CVexoWowDemux& m_Demux;
};

}  // namespace vexo
