#include "demux/TrackListPublisher.h"

#include "demux/CVexoWowDemux.h"

namespace vexo {

void TrackListPublisher::SetListener(TrackListListener* listener) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_pListener = listener;
}

int TrackListPublisher::PublishTrackList() {
    const std::int32_t audio = m_Demux.Controller().audioCount();
    const std::int32_t subtitles = m_Demux.Controller().subtitleCount();
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_pListener) return 1;
    m_pListener->trackListPublished(audio, subtitles);
    return 0;
}

HRESULT TrackListPublisher::NotifyCurrentTracks() {
    const StreamCursors& cursors = m_Demux.Controller().cursors();
    const std::int32_t audio = m_Demux.State().audioPinNumber.load() > 0 ? cursors.audioTrackNumber() : 0;
    const std::int32_t subtitles = m_Demux.State().subtitlePinNumber.load() > 0 ? cursors.subtitleTrackNumber() : 0;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_pListener) return E_FAIL;
    m_pListener->currentTracks(audio, subtitles);
    return S_OK;
}

}  // namespace vexo
