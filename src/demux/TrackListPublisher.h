// What the demultiplexer tells about its tracks: the track list of the playing file and the tracks
// playing now. The one who listens (the external controller's link, a test) registers here; without a
// listener nothing is told and the calls say so.
#pragma once

#include "platform/baseclasses/Platform.h"

#include <cstdint>
#include <mutex>

namespace vexo {

class CVexoWowDemux;

class TrackListListener {
public:
    virtual ~TrackListListener() = default;
    // Track counts of the playing segment.
    virtual void trackListPublished(std::int32_t audioTracks, std::int32_t subtitleTracks) = 0;
    // Track numbers from 1; 0 for a kind that has no pin or no selected track.
    virtual void currentTracks(std::int32_t audioTrack, std::int32_t subtitleTrack) = 0;
};

class TrackListPublisher {
public:
    explicit TrackListPublisher(CVexoWowDemux& demux) : m_Demux(demux) {}
    // None removes the listener; once this returns the old one is not called any more.
    void SetListener(TrackListListener* listener);

    // 1 without a listener, else 0 after telling it the track list.
    int PublishTrackList();
    // E_FAIL without a listener, else S_OK after telling it the current audio and subtitle tracks.
    HRESULT NotifyCurrentTracks();

private:
    CVexoWowDemux& m_Demux;
    // Guards m_pListener and is held while it is called, so that SetListener waits for a call in
    // progress; a leaf lock (the listener must not call back into the demultiplexer).
    std::mutex m_Lock;
    TrackListListener* m_pListener = nullptr;
};

}  // namespace vexo
