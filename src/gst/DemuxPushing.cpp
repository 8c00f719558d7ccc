// vexodemux's pushing: the sticky events a pad owes before its next buffer (caps from the playing
// stream, segment, stream collection, contents), flushes, the pacing against the playback, and the
// gaps and colour tables of the subtitle pad.
#include <algorithm>
#include <array>
#include <chrono>

#include "gst/Caps.h"
#include "gst/ClockTime.h"
#include "gst/VexoDemux.h"
#include "playback/SampleTiming.h"

GST_DEBUG_CATEGORY_EXTERN(vexo_demux_debug);
#define GST_CAT_DEFAULT vexo_demux_debug

namespace vexo::gst {

namespace {

// Paused, how far ahead the demuxer reads: the decoders downstream may hold a second of pictures before
// the first one comes out, and the sinks preroll on it.
constexpr GstClockTime kPrerollLead = 2 * GST_SECOND;
// How often a paused wait looks at the state again.
constexpr std::chrono::nanoseconds kStateLook = std::chrono::milliseconds(20);

// How far the video may run ahead of the subtitles before a gap tells downstream where they are.
constexpr GstClockTime kSparseGapAfter = GST_SECOND;

// Enough of a video stream's first chunk to tell its bitstream.
constexpr std::size_t kProbeBytes = 64;

}  // namespace

std::optional<GstClockTime> VexoDemux::playbackTime() {
    const GstState state = GST_STATE(element_);
    // Not yet paused counts as paused: the streaming thread starts while the element is still READY
    // (its pads are activated in the change to PAUSED), and must not read the whole file meanwhile.
    if (state != GST_STATE_PLAYING) {
        // Where the playback stopped (0 before it first played, and after a flush that reset the time).
        const GstClockTime stoppedAt = gst_element_get_start_time(element_);
        return GST_CLOCK_TIME_IS_VALID(stoppedAt) ? stoppedAt : 0;
    }
    GstClock* clock = gst_element_get_clock(element_);
    if (!clock) return std::nullopt;
    const GstClockTime now = gst_clock_get_time(clock);
    const GstClockTime base = gst_element_get_base_time(element_);
    gst_object_unref(clock);
    // The buffers' times are running times: each segment starts at 0 with the running time.
    return now > base ? now - base : 0;
}

void VexoDemux::paceTo(GstClockTime time) {
    const GstClockTime lead = lead_.load();
    if (!GST_CLOCK_TIME_IS_VALID(lead)) return;
    std::unique_lock<std::mutex> lock(wakeLock_);
    // Until the playback is within the lead of this picture. Paused, the sinks must preroll, for which
    // the decoders may want more than the lead: there the bound is wider and nothing moves it but a
    // state change. A menu event, a flush, a state change or the end ends the wait early.
    while (!woken_ && !flushing_.load() && !quit_.load()) {
        const std::optional<GstClockTime> now = playbackTime();
        if (!now) break;
        const bool playing = GST_STATE(element_) == GST_STATE_PLAYING;
        const GstClockTime bound = playing ? lead : std::max(lead, kPrerollLead);
        if (*now + bound >= time) break;
        // Paused, the state is looked at again now and then: a state change wakes the thread before the
        // element's state reads as the new one.
        const auto wait = playing ? std::chrono::nanoseconds(time - bound - *now) : kStateLook;
        wakeUp_.wait_for(lock, wait);
    }
    woken_ = false;
}

void VexoDemux::keepSparseStreamUp(GstClockTime videoTime) {
    // Subtitles come now and then; a queue downstream that saw nothing of them for long would wait for
    // them, or grow the others without bound. A gap says how far the stream has come.
    OutputPad* subtitle = padOfKind(StreamKind::Subtitle);
    if (!subtitle || subtitle->endOfStreamSent || videoTime < subtitle->pushedUntil + kSparseGapAfter) return;
    sendOwedEvents(*subtitle);
    gst_pad_push_event(subtitle->pad, gst_event_new_gap(subtitle->pushedUntil, videoTime - subtitle->pushedUntil));
    subtitle->pushedUntil = videoTime;
}

GstEvent* VexoDemux::colourTableEvent(const DvdColourTable& colours) {
    GstStructure* s =
        gst_structure_new("application/x-gst-dvd", "event", G_TYPE_STRING, "dvd-spu-clut-change", nullptr);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::string name = "clut" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        gst_structure_set(s, name.c_str(), G_TYPE_INT, static_cast<gint>(colours[i]), nullptr);
    }
    return gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM, s);
}

void VexoDemux::sendAudioEnd() {
    OutputPad* audio = padOfKind(StreamKind::Audio);
    if (!audio) return;
    // The gap takes the place of the filter's empty sample: the audio sink prerolls and finishes.
    const AudioEndOut times = timeAudioEnd(position_.videoFrameCounter, position_.averageFrameDuration.load());
    sendOwedEvents(*audio);
    const GstClockTime start = toClockTime(times.start);
    gst_pad_push_event(audio->pad, gst_event_new_gap(start, toClockTime(times.stop) - start));
    pushEndOfStream(*audio);
    position_.audioEndPending = false;
}

// ---- pushing ---------------------------------------------------------------------------------------------

void VexoDemux::sendOwedEvents(OutputPad& pad) {
    // A pad that ended takes nothing more until a flush: one that plays again is flushed first.
    if (pad.endOfStreamSent && !GST_PAD_IS_EOS(pad.pad)) pad.endOfStreamSent = false;
    if (GST_PAD_IS_EOS(pad.pad)) {
        gst_pad_push_event(pad.pad, gst_event_new_flush_start());
        gst_pad_push_event(pad.pad, gst_event_new_flush_stop(FALSE));
        pad.segmentOwed = true;
    }
    if (pad.typeChanged) {
        pad.typeChanged = false;
        GstCaps* caps = currentCaps(pad.kind);
        GstCaps* current = gst_pad_get_current_caps(pad.pad);
        if (!current || !gst_caps_is_equal(current, caps)) gst_pad_push_event(pad.pad, gst_event_new_caps(caps));
        if (current) gst_caps_unref(current);
        gst_caps_unref(caps);
    }
    if (pad.segmentOwed) pushSegment(pad);
    if (pad.collectionOwed && collection_) {
        pad.collectionOwed = false;
        gst_pad_push_event(pad.pad, gst_event_new_stream_collection(collection_));
    }
    if (pad.tocOwed) {
        pad.tocOwed = false;
        if (GstToc* toc = currentToc()) {
            gst_pad_push_event(pad.pad, gst_event_new_toc(toc, FALSE));
            gst_toc_unref(toc);
        }
    }
}

GstCaps* VexoDemux::currentCaps(StreamKind kind) {
    const StreamCursors& cursors = controller_->cursors();
    const std::uint32_t stream = kind == StreamKind::Audio      ? cursors.audioStream()
                                 : kind == StreamKind::Subtitle ? cursors.subtitleStream()
                                                                : cursors.videoStream();
    std::span<const std::byte> block;
    if (cursors.streamKind(stream) != kind || cursors.streamFormat(stream, block) != kS_OK) block = {};
    switch (kind) {
    case StreamKind::Video: {
        // The bitstream of the section's first chunk tells what our own codes carry.
        std::array<std::byte, kProbeBytes> probe{};
        std::size_t probed = 0;
        const SegmentHeader* segment = cursors.segment();
        const StreamCursor video = cursors.cursor(StreamKind::Video);
        const auto entry = static_cast<std::size_t>(std::max(video.start, 0));
        if (segment && stream < segment->streamCount()) {
            const auto position = segment->chunkDataPosition(stream, entry);
            const auto length = segment->index(stream).length(entry);
            if (position && length) {
                probed = std::min<std::size_t>(*length, probe.size());
                std::uint64_t total = 0;
                if (failed(reader_.length(total))) total = 0;
                probed = std::min(probed, readAt(reader_, total, *position, std::span(probe).first(probed)).bytes);
            }
        }
        return videoCaps(block, position_.averageFrameDuration.load(), std::span<const std::byte>(probe).first(probed));
    }
    case StreamKind::Audio: return audioCaps(block);
    case StreamKind::Subtitle: return subtitleCaps();
    case StreamKind::None: break;
    }
    return gst_caps_new_any();
}

void VexoDemux::pushSegment(OutputPad& pad) {
    pad.segmentOwed = false;
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    // Buffer times count from 0 at every repositioning, as the filter's samples do; the stream time
    // says where in the title that is.
    segment.start = 0;
    segment.time = toClockTime(segmentTime_);
    // The key-frame steps of trick play are in the buffers already, which play at their own times.
    segment.applied_rate = appliedRate_;
    const std::int64_t duration = position_.titleDuration.load();
    if (duration > 0) segment.duration = toClockTime(duration);
    GstEvent* event = gst_event_new_segment(&segment);
    if (seekSeqnum_) gst_event_set_seqnum(event, *seekSeqnum_);
    gst_pad_push_event(pad.pad, event);
}

void VexoDemux::push(OutputPad& pad, GstBuffer* buffer) {
    sendOwedEvents(pad);
    GST_LOG_OBJECT(pad.pad, "pushing %" GST_TIME_FORMAT " entry %" G_GUINT64_FORMAT,
                   GST_TIME_ARGS(GST_BUFFER_PTS(buffer)), GST_BUFFER_OFFSET(buffer));
    // A gap may only follow what the buffer shows: a subtitle lasts its duration.
    if (GST_BUFFER_PTS_IS_VALID(buffer)) {
        const GstClockTime end = GST_BUFFER_DURATION_IS_VALID(buffer)
                                     ? GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer)
                                     : GST_BUFFER_PTS(buffer);
        pad.pushedUntil = std::max(pad.pushedUntil, end);
    }
    const GstFlowReturn flow = gst_pad_push(pad.pad, buffer);
    if (flow != GST_FLOW_OK) GST_DEBUG_OBJECT(pad.pad, "pushed: %s", gst_flow_get_name(flow));
    const GstFlowReturn combined = gst_flow_combiner_update_pad_flow(combiner_, pad.pad, flow);
    if (combined == GST_FLOW_OK) return;
    if (combined == GST_FLOW_FLUSHING) {
        // A seek or a deactivation under way: it restarts the thread or ends it.
        GST_DEBUG_OBJECT(element_, "flushing: pausing");
        gst_pad_pause_task(sinkPad_);
        return;
    }
    if (combined == GST_FLOW_EOS) {
        downstreamEnded_ = true;
        return;
    }
    GST_ELEMENT_FLOW_ERROR(element_, combined);
    for (OutputPad& p : pads_) gst_pad_push_event(p.pad, gst_event_new_eos());
    gst_pad_pause_task(sinkPad_);
}

void VexoDemux::pushEndOfStream(OutputPad& pad) {
    if (pad.endOfStreamSent) return;
    sendOwedEvents(pad);
    pad.endOfStreamSent = true;
    gst_pad_push_event(pad.pad, gst_event_new_eos());
}

void VexoDemux::flushDownstream(bool resetTime) {
    for (OutputPad& pad : pads_) {
        GstEvent* start = gst_event_new_flush_start();
        if (seekSeqnum_) gst_event_set_seqnum(start, *seekSeqnum_);
        gst_pad_push_event(pad.pad, start);
    }
    stopFlush(resetTime, seekSeqnum_);
}

void VexoDemux::stopFlush(bool resetTime, std::optional<guint32> seqnum) {
    for (OutputPad& pad : pads_) {
        GstEvent* stop = gst_event_new_flush_stop(resetTime ? TRUE : FALSE);
        if (seqnum) gst_event_set_seqnum(stop, *seqnum);
        gst_pad_push_event(pad.pad, stop);
        pad.segmentOwed = true;
        pad.endOfStreamSent = false;
        pad.colours.reset();
        pad.highlightShown = false;
    }
    gst_flow_combiner_reset(combiner_);
    downstreamEnded_ = false;
}

void VexoDemux::fail(const std::string& message) {
    GST_ELEMENT_ERROR(element_, STREAM, DEMUX, ("%s", message.c_str()), (nullptr));
    for (OutputPad& pad : pads_) gst_pad_push_event(pad.pad, gst_event_new_eos());
}

}  // namespace vexo::gst
