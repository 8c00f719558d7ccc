// What the demultiplexer tells the external controller about its tracks: the track list of the playing
// file (numbered audio and subtitle tracks, menus and chapters with their display names, the duration,
// the file size and the metadata) and the tracks playing now. Without a controller nothing is told and
// the calls say so.
#pragma once

#include "platform/baseclasses/Platform.h"

#include <cstdint>

namespace vexo {

class CPinListFilter;
class DemuxUtility;
class ExternalControllerLink;
struct DemuxState;

// The longest name taken from the menus for the track list.
inline constexpr std::int32_t kTrackListNameCapacity = 256;

class TrackListPublisher {
public:
    TrackListPublisher(ExternalControllerLink& link, DemuxUtility& controller, const DemuxState& state,
                       CPinListFilter& pins)
        : m_Link(link), m_Controller(controller), m_State(state), m_Pins(pins) {}

    // 1 without an external controller, else 0 after telling it the track list.
    int PublishTrackList();
    // E_FAIL without an external controller, else S_OK after telling it the current audio and subtitle
    // track numbers (0 for a kind that has no pin or no selected track).
    HRESULT NotifyCurrentTracks();

private:
    ExternalControllerLink& m_Link;
    DemuxUtility& m_Controller;
    const DemuxState& m_State;
    CPinListFilter& m_Pins;
};

}  // namespace vexo
