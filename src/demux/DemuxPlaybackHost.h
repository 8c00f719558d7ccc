// The playback controller's host on Windows. The flags the controller sets and reads are the filter's
// shared state; the pins' share of its requests is carried out here; what needs the graph (a seek, a
// flush, a restart of the graph, a restart of the timing) goes back to the filter. Called as
// PlaybackHost.h says: on the controller's caller's thread, with no controller lock held.
#pragma once

#include "VexoDemuxControl.h"

#include "demux/DemuxState.h"
#include "playback/PlaybackHost.h"

#include <cstdint>
#include <mutex>

namespace vexo {

class CVexoWowDemux;
class TrackListPublisher;

// The application's event callback: every menu event the controller dispatches, before it acts on it,
// with the context the application registered (pointer-sized, so that it can carry a pointer).
using DemuxEventCallback = ::DemuxEventCallback;

class DemuxPlaybackHost final : public PlaybackHost {
public:
    DemuxPlaybackHost(CVexoWowDemux& filter, DemuxState& state, TrackListPublisher& tracks)
        : m_Filter(filter), m_State(state), m_Tracks(tracks) {}

    // None removes it; once this returns the old callback is not called any more.
    void SetEventCallback(DemuxEventCallback callback, std::uintptr_t context);

    void setMenuMode(bool on) override { m_State.menuMode = on; }
    bool menuMode() const override { return m_State.menuMode.load(); }
    bool restartOnTitleChange() const override { return m_State.restartOnTitleChange.load(); }
    void setTitleChanged() override { m_State.titleChanged = true; }
    void setControllerSeek() override { m_State.controllerSeek = true; }
    void setSeekPending(bool on) override { m_State.seekPending = on; }
    std::uint32_t currentVideoChunk() const override { return m_State.currentVideoChunk.load(); }
    bool seekPending() const override { return m_State.seekPending.load(); }
    bool stopped() const override;
    void markMediaTypeChanged() override;
    void clearFinished() override;
    void resetTiming() override;
    void setTiming(std::int64_t averageFrameDuration, std::int64_t titleDuration) override;
    void audioOn() override;
    void audioOff() override;
    void subtitleOn() override;
    void subtitleOff() override;
    void overlayClear() override;
    void clearSubpicture() override;
    void publishTrackList() override;
    void notifyCurrentTracks() override;
    void eventCallback(MenuEventId event, std::int32_t a, std::int32_t b) override;
    void requestRestart() override;
    void controllerSeek() override;
    void flush() override;

private:
    CVexoWowDemux& m_Filter;
    DemuxState& m_State;
    TrackListPublisher& m_Tracks;

    // Guards the callback and its context, and is held while it is called, so that a callback replaced
    // is not called any more once the replacement returns; re-entrant, for a callback that replaces
    // itself. Nothing else is taken under it but what the callback takes.
    std::recursive_mutex m_CallbackLock;
    DemuxEventCallback m_pEventCallback = nullptr;
    std::uintptr_t m_CallbackContext = 0;
};

}  // namespace vexo
