// vexodemux's work: the file read in pull mode through the container's reader interface, the playback
// controller and its navigation carried out by a GStreamer host, and the filter's delivery step on the
// sink pad's streaming thread: each pass hands the queued menu events to the controller and then reads
// one chunk, timed by the same rules as the filter's, and pushes it on its kind's source pad.
//
// Threads: the streaming thread (the sink pad's task) does everything that moves the cursors, the
// timing and the pads' flags, under the sink pad's stream lock. An application's seek or track switch
// flushes downstream, takes the stream lock and changes them there; navigation only posts to the
// controller's queue and wakes the streaming thread.
#pragma once

#include <gst/base/gstflowcombiner.h>
#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "menu/ChapterSpans.h"
#include "gst/GstHost.h"
#include "gst/OutputPad.h"
#include "gst/Navigation.h"
#include "gst/PadReader.h"
#include "gst/Tracks.h"
#include "playback/DemuxUtility.h"
#include "playback/SampleTiming.h"
#include "playback/Repositioning.h"

namespace vexo::gst {

// The filter's output queues hold a few samples per pin; the demuxer reads as far ahead of the playback,
// so that a highlight a key moved shows at once, whatever the queues downstream would take.
inline constexpr GstClockTime kDefaultLead = 500 * GST_MSECOND;

class VexoDemux {
public:
    VexoDemux(GstElement* element, GstPad* sinkPad);
    ~VexoDemux();
    VexoDemux(const VexoDemux&) = delete;
    VexoDemux& operator=(const VexoDemux&) = delete;

    // ---- from the element ------------------------------------------------------------------------
    // Pull mode on or off: the streaming thread starts, or is told to end and joined.
    bool activate(bool on);
    // On a source pad, or the element's own.
    bool sourceEvent(GstEvent* event);
    bool sourceQuery(GstPad* pad, GstQuery* query);
    // The streaming thread's body, one pass.
    void loop();
    // How far ahead of the playback the demuxer reads (the "lead" property); none: as fast as downstream takes.
    void setLead(GstClockTime lead);
    [[nodiscard]] GstClockTime lead() const { return lead_.load(); }
    // A state change may end a wait of the streaming thread.
    void wake();

    // ---- for the host (streaming thread) ---------------------------------------------------------
    void markMediaTypeChanged();
    void clearFinished();
    void resetTiming();
    void setTiming(std::int64_t averageFrameDuration, std::int64_t titleDuration);
    void setKindOff(StreamKind kind, bool off);
    void postControllerEvent(MenuEventId event, std::int32_t a, std::int32_t b);
    void postTrackList();
    // After a pass over the queue: where the navigation is, for applications and tests.
    void postNavigationState();
    // The controller's repositioning at the navigation's start frame, a flush without one.
    void repositionAtNavigationStart();
    void flushInPlace();
    [[nodiscard]] std::uint32_t currentVideoChunk() const { return position_.currentVideoChunk.load(); }
    [[nodiscard]] bool stopped() const;

private:
    struct Chunk;

    bool open();
    // Why a file with a menu list has no menu the controller could play.
    std::string menuProblem();
    bool startStreaming();
    void createPads();
    OutputPad* padOfKind(StreamKind kind);
    [[nodiscard]] bool canDeliver() const;
    void waitForWork();
    // Waits while the playback is more than the lead behind time (PLAYING only).
    void paceTo(GstClockTime time);
    // The running time the playback is at (paused: where it stopped); none when neither.
    std::optional<GstClockTime> playbackTime();
    void step();
    void deliver(const Chunk& chunk, GstBuffer* data);
    void deliverVideo(OutputPad& pad, const Chunk& chunk, GstBuffer* data);
    void deliverAudio(OutputPad& pad, const Chunk& chunk, GstBuffer* data);
    void deliverSubtitle(OutputPad& pad, const Chunk& chunk, GstBuffer* data);
    void sendAudioEnd();
    void keepSparseStreamUp(GstClockTime videoTime);
    static GstEvent* colourTableEvent(const DvdColourTable& colours);

    // Sticky events owed, then the buffer; the combined flow decides whether the thread goes on.
    void push(OutputPad& pad, GstBuffer* buffer);
    void pushEndOfStream(OutputPad& pad);
    void sendOwedEvents(OutputPad& pad);
    GstCaps* currentCaps(StreamKind kind);
    void pushSegment(OutputPad& pad);
    void flushDownstream(bool resetTime);
    // The flush stops on every pad, with the seek's number when it has one; the pads owe a new segment.
    void stopFlush(bool resetTime, std::optional<guint32> seqnum);
    // A seek from outside the streaming thread: flushing from here (life is let go once the pads are
    // held), a flush start on each pad, then the sink pad's stream lock; false, with nothing held, when
    // the element is going meanwhile. The end stops the flush, starts streaming and lets the lock go.
    bool beginSeekFlush(std::unique_lock<std::mutex>& life, std::optional<guint32> seqnum);
    void endSeekFlush(bool resetTime, std::optional<guint32> seqnum);
    void fail(const std::string& message);

    bool seek(GstEvent* event);
    // References to the source pads, taken under the life lock, for events pushed outside it.
    std::vector<GstPad*> padsHeld();
    bool selectStreams(GstEvent* event);
    bool selectTocEntry(GstEvent* event);
    // The streaming thread carries out a track choice the application asked for.
    void applyTrackChoice(const TrackChoice& choice);
    // The choice the key asks for: audio from one track to the next, subtitles from none through each.
    TrackChoice nextChoice(TrackKey key);
    void switchAudio(std::int32_t track);
    void switchSubtitle(std::int32_t track);
    void postSelectedStreams();
    GstToc* currentToc();
    // The playing title's chapters in frames of its segment; empty when none can be told.
    std::vector<std::optional<ChapterSpan>> playingChapterSpans();
    bool navigate(GstEvent* event);
    [[nodiscard]] std::int64_t currentPosition() const;
    // Every event this element gives the controller's queue goes through here.
    void postEvent(MenuEventId event, std::int32_t a, std::int32_t b);
    // Delivery starts again for the reason (playback/Repositioning.h), the pads as the step asks.
    void restart(RestartReason reason, std::uint32_t startAt = 0);

    GstElement* element_;
    GstPad* sinkPad_;
    PadReader reader_;
    GstHost host_;
    // The application's threads (events, queries) use the controller and the pads only while they hold
    // the life lock and opened_ is set; the streaming thread replaces the controller and sets opened_
    // under it, and deactivation clears opened_ under it first. A leaf lock: nothing is waited for while
    // it is held but the short calls of those handlers (never the stream lock).
    std::mutex lifeLock_;
    std::unique_ptr<DemuxUtility> controller_;
    std::atomic<bool> opened_{false};
    std::vector<OutputPad> pads_;  // pin number n is pads_[n - 1]
    GstFlowCombiner* combiner_ = nullptr;

    // The playing segment's timing, counters and flags (100-ns units); written under the stream lock, read
    // also by queries. The trick step is the controller's cursors' too.
    PlaybackPosition position_;
    // Downstream takes nothing more (every pad answered end of stream) until the next flush.
    bool downstreamEnded_ = false;
    // A chunk past the end of the file has been reported (once a file).
    bool cutChunkReported_ = false;
    // The playing audio stream's format, as its chunks are timed by it.
    struct AudioFormatOf {
        const SegmentHeader* segment = nullptr;
        std::uint32_t stream = 0;
        std::optional<AudioFormatView> format;
    };
    std::optional<AudioFormatOf> audioFormat_;
    // The segment that plays and its streams of each kind, looked up again only when they may have
    // changed: at the opening, after the queue's events and after a track choice (the streaming
    // thread's; a seek moves the counters only).
    void notePlaying();
    const SegmentHeader* playing_ = nullptr;
    struct PlayingStreams {
        std::uint32_t video = 0, audio = 0, subtitle = 0;
    } playingStreams_;
    bool playingStale_ = true;
    // An event was posted since the streaming thread last looked at the queue.
    std::atomic<bool> eventsPosted_{true};
    // The stream time the segment after the next flush starts at, and the seek it answers.
    std::int64_t segmentTime_ = 0;
    double appliedRate_ = 1.0;
    std::optional<guint32> seekSeqnum_;

    // The playing segment's tracks as last announced; the streaming thread's.
    std::vector<Track> tracks_;
    std::string streamPrefix_;
    GstStreamCollection* collection_ = nullptr;
    // A track choice waiting for the streaming thread.
    std::mutex requestLock_;
    struct TrackRequest {
        std::optional<TrackChoice> choice;  // none: the next track of a kind
        TrackKey next = TrackKey::NextAudio;
    };
    std::optional<TrackRequest> trackRequest_;
    std::atomic<bool> trackRequested_{false};  // trackRequest_ holds one: the streaming thread looks

    // The streaming thread waits here when it has nothing to do; wake() ends the wait.
    std::mutex wakeLock_;
    std::condition_variable wakeUp_;
    bool woken_ = false;
    std::atomic<bool> flushing_{false};
    std::atomic<GstClockTime> lead_{kDefaultLead};
    std::atomic<bool> quit_{false};
};

}  // namespace vexo::gst
