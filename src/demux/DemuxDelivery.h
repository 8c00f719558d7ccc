// The demultiplexer's main thread and its step: each pass hands the controller's queued menu events to
// the controller and then, while delivery is allowed, reads one chunk. Which chunk is read, and how a
// sample is timed, are the portable rules' decisions (NextChunkRule.h, SampleTiming.h, SubtitlePacket.h);
// this class applies them to the pins and the samples.
#pragma once

#include "container/StreamKind.h"
#include "platform/baseclasses/Platform.h"
#include "support/NamedThread.h"

#include <atomic>
#include <cstdint>

namespace vexo {

class CDemuxOutputPin;
class CVexoWowDemux;
class DemuxUtility;
class TrackListPublisher;
struct DemuxState;

// What the next-chunk rule gave the reader.
struct ChunkRequest {
    std::uint64_t position = 0;
    std::uint32_t length = 0;
    StreamKind kind = StreamKind::None;
    std::uint32_t entry = 0;
    // The stream it belongs to: a chunk of a track switched away from meanwhile is not delivered.
    std::uint32_t stream = 0;
    // The repositioning the chunk was taken under: a sample of an earlier one is stale.
    std::uint32_t epoch = 0;
    bool keyFrame = false;
    bool startChunkOfStream = false;
};

// Between passes while delivery is not allowed, and after a restart was asked for.
inline constexpr DWORD kIdleWaitMs = 100;

class DemuxDelivery {
public:
    // The filter gives the pins, the stream formats and the reader; the controller the cursors and its
    // queue; the track list goes out with the first delivered chunk.
    DemuxDelivery(CVexoWowDemux& demux, DemuxState& state, DemuxUtility& controller, TrackListPublisher& tracks)
        : m_Demux(demux), m_State(state), m_Controller(controller), m_Tracks(tracks) {}

    // The main thread's body; the table names the filter "Filter", this object "Delivery" and the
    // external controller's link "Link".
    static std::uint32_t MainThreadBody(NamedThread& thread);
    // The filter is going: the loop ends at its next look.
    void RequestQuit() { m_bQuit = true; }
    void ClearQuit() { m_bQuit = false; }

    // Paused or running, not stopping, flushing or at a title's end, the reader active, delivery enabled.
    bool CanDeliver();
    // Called by the reader under its lock: true and the chunk to read, or false when there is none
    // (the step has then done what the end of a stream asks).
    bool NextChunk(ChunkRequest& request);
    // The filled sample of a request: timed, marked and delivered through its pin, or dropped when a
    // flush or repositioning came in between. The caller keeps its reference.
    HRESULT PrepareAndDeliver(IMediaSample* pSample, const ChunkRequest& request);

private:
    std::uint32_t Loop(NamedThread& thread);
    HRESULT DeliverVideo(CDemuxOutputPin* pin, IMediaSample* pSample, const ChunkRequest& request);
    HRESULT DeliverAudio(CDemuxOutputPin* pin, IMediaSample* pSample, const ChunkRequest& request);
    HRESULT DeliverSubtitle(CDemuxOutputPin* pin, IMediaSample* pSample, const ChunkRequest& request);
    // The empty subpicture that replaces what the subtitle renderer shows (a title starts, a menu shows
    // no highlight), before the pin's next sample.
    void DeliverBlankSubtitle(CDemuxOutputPin* pin, std::uint32_t epoch);
    void SendAudioEnd(std::uint32_t videoFrames, std::int64_t frameDuration, std::uint32_t epoch);
    // The pin's media type on the sample when it changed, then the queue takes a new reference.
    void CommonDelivery(CDemuxOutputPin* pin, IMediaSample* pSample);
    // A buffer wait gives up when the step it serves can no longer deliver.
    bool MustGiveUp(CDemuxOutputPin* pin, std::uint32_t epoch);
    bool Stale(std::uint32_t epoch);

    CVexoWowDemux& m_Demux;
    DemuxState& m_State;
    DemuxUtility& m_Controller;
    TrackListPublisher& m_Tracks;
    std::atomic<bool> m_bQuit{false};
};

}  // namespace vexo
