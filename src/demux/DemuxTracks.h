// The demultiplexer's track operations: which audio and subtitle stream plays, switching them on and off
// while playing, their counts and names, the default languages. The control interfaces and the command
// thread call them; the selection itself lives in the playback controller's cursors.
#pragma once

#include "platform/baseclasses/Platform.h"

#include <cstdint>

namespace vexo {

class CVexoWowDemux;
class DemuxPlaybackHost;
class DemuxUtility;
class ExternalControllerLink;
struct DemuxState;

class DemuxTracks {
public:
    // The filter gives the pins, the stream formats and whether a file is open; the host switches the
    // pins on and off; the link tells the external controller.
    DemuxTracks(CVexoWowDemux& demux, DemuxUtility& controller, DemuxState& state, DemuxPlaybackHost& host,
                ExternalControllerLink& link)
        : m_Demux(demux), m_Controller(controller), m_State(state), m_Host(host), m_Link(link) {}

    // Track numbers count from 1 among the streams of their kind. Without an opened file E_FAIL; inside
    // a menu segment S_FALSE. A track that does not exist: S_FALSE, nothing changes.
    HRESULT SetAudioTrack(std::int32_t track);
    // The selected audio stream's number in its segment (not its track number); -1 and S_FALSE when
    // audio is off.
    HRESULT GetAudioTrack(std::int32_t* stream);
    HRESULT GetAudioTrackCount(std::int32_t* count);
    HRESULT SetSubtitleTrack(std::int32_t track);  // 0 switches subtitles off
    // The selected subtitle track's number; -1 and S_FALSE when subtitles are off.
    HRESULT GetSubtitleTrack(std::int32_t* track);
    HRESULT GetSubtitleTrackCount(std::int32_t* count);
    // capacity is the buffer's size in characters, the terminator included: a name fits when it is
    // shorter. A name that does not fit, or none: an empty text (when capacity allows) and S_FALSE.
    HRESULT GetAudioTrackName(std::int32_t track, WCHAR* buffer, std::int32_t capacity);
    HRESULT GetSubtitleTrackName(std::int32_t track, WCHAR* buffer, std::int32_t capacity);
    HRESULT SetDefaultAudioLanguage(const char* language);
    HRESULT GetDefaultAudioLanguage(char* buffer);  // two characters, no terminator
    HRESULT SetDefaultSubtitleLanguage(const char* language);
    HRESULT GetDefaultSubtitleLanguage(char* buffer);
    HRESULT SetAudioOn();
    HRESULT SetAudioOff();
    HRESULT SetSubtitleOn();
    HRESULT SetSubtitleOff();

private:
    // E_FAIL without a file, S_FALSE inside a menu segment, S_OK otherwise.
    HRESULT Playable();
    HRESULT TrackName(bool audio, std::int32_t track, WCHAR* buffer, std::int32_t capacity);
    void ReportAudioTrack();

    CVexoWowDemux& m_Demux;
    DemuxUtility& m_Controller;
    DemuxState& m_State;
    DemuxPlaybackHost& m_Host;
    ExternalControllerLink& m_Link;
};

// An empty text in a buffer of capacity characters, when it has room for the terminator.
inline void ClearName(WCHAR* buffer, std::int32_t capacity) {
    if (buffer && capacity >= 1) buffer[0] = 0;
}

}  // namespace vexo
