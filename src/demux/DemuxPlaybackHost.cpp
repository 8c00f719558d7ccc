/*
 * Carries out the playback controller's requests on the filter and its output pins. A request
 * about one kind of stream walks the pins and sets flags on those of that kind, while timing
 * values go into the shared state. Seeks, flushes, restarts and overlay clearing are passed on to
 * the filter. Menu events pass through here to the registered callback, under a lock shared with
 * its registration.
 */
#include "demux/DemuxPlaybackHost.h"

#include "demux/CDemuxOutputPin.h"
#include "demux/CVexoWowDemux.h"
#include "demux/TrackListPublisher.h"
#include "playback/DemuxUtility.h"

namespace vexo {

bool DemuxPlaybackHost::stopped() const { return m_Filter.IsStopped() != FALSE; }

void DemuxPlaybackHost::markMediaTypeChanged() {
    for (CDemuxOutputPin* pin : m_Filter.OutputPins()) pin->mediaTypeChanged = true;
}

void DemuxPlaybackHost::clearFinished() {
    for (CDemuxOutputPin* pin : m_Filter.OutputPins()) pin->finished = false;
    m_State.menuMayPlayAgain();
}

void DemuxPlaybackHost::resetTiming() { m_Filter.RestartTiming(); }

void DemuxPlaybackHost::setTiming(std::int64_t averageFrameDuration, std::int64_t titleDuration) {
    m_State.averageFrameDuration = averageFrameDuration;
    m_State.titleDuration = titleDuration;
}

void DemuxPlaybackHost::audioOn() {
    // Read once before the loop, so that a change of the setting meanwhile cannot make the audio
    // pins differ in treatment.
    const bool flushAudio = m_State.restartOnTitleChange.load();
    for (CDemuxOutputPin* pin : m_Filter.OutputPins()) {
        if (pin->Kind() != StreamKind::Audio) continue;
        pin->off = false;
        pin->finished = false;
        if (flushAudio) {
            // Begin and end come as a pair: the first makes downstream discard queued audio, the
            // second lets it accept samples again.
            pin->DeliverBeginFlush();
            pin->DeliverEndFlush();
            // Announced with the next audio sample, in the range of the segment it belongs to.
            pin->newSegmentDue = true;
        }
    }
}

void DemuxPlaybackHost::audioOff() {
    for (CDemuxOutputPin* pin : m_Filter.OutputPins())
        if (pin->Kind() == StreamKind::Audio) pin->off = true;
}

void DemuxPlaybackHost::subtitleOn() {
    for (CDemuxOutputPin* pin : m_Filter.OutputPins()) {
        if (pin->Kind() != StreamKind::Subtitle) continue;
        pin->off = false;
        pin->lastSampleTime = 0;
        pin->finished = false;
        m_Filter.OverlayClear();
    }
}

void DemuxPlaybackHost::subtitleOff() {
    for (CDemuxOutputPin* pin : m_Filter.OutputPins()) {
        if (pin->Kind() != StreamKind::Subtitle) continue;
        m_Filter.OverlayClear();
        pin->off = true;
    }
}

void DemuxPlaybackHost::overlayClear() { m_Filter.OverlayClear(); }

void DemuxPlaybackHost::clearSubpicture() {
    // Only marks the pins; nothing is delivered on the controller's caller's thread.
    for (CDemuxOutputPin* pin : m_Filter.OutputPins())
        if (pin->Kind() == StreamKind::Subtitle) pin->clearDue = true;
}

void DemuxPlaybackHost::publishTrackList() { m_Tracks.PublishTrackList(); }

void DemuxPlaybackHost::notifyCurrentTracks() { m_Tracks.NotifyCurrentTracks(); }

void DemuxPlaybackHost::SetEventCallback(DemuxEventCallback callback, std::uintptr_t context) {
    // Waits for a callback running on another thread; callback and context then change together,
    // so neither is called with the other's predecessor.
    std::lock_guard<std::recursive_mutex> lock(m_CallbackLock);
    m_pEventCallback = callback;
    m_CallbackContext = context;
}

void DemuxPlaybackHost::eventCallback(MenuEventId event, std::int32_t a, std::int32_t b) {
    // Any event but the menu's own end may give the menu something to play again.
    if (event != MenuEventId::MenuFinished) m_State.menuMayPlayAgain();
    std::lock_guard<std::recursive_mutex> lock(m_CallbackLock);
    // The application's callback takes the event's number: the control interface's form.
    if (m_pEventCallback) m_pEventCallback(toInt(event), a, b, static_cast<ULONG_PTR>(m_CallbackContext));
}

void DemuxPlaybackHost::requestRestart() { m_Filter.RequestRestart(); }

void DemuxPlaybackHost::controllerSeek() {
    // The filter seeks first: both flags still read as set while it does, and are cleared once it
    // returns.
    m_Filter.ControllerSeek();
    m_State.seekPending = false;
    m_State.controllerSeek = false;
}

void DemuxPlaybackHost::flush() {
    // Cleared before the filter flushes; a pending seek stays pending.
    m_State.controllerSeek = false;
    m_Filter.Flush();
}

}  // namespace vexo
