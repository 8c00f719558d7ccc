// vexodemux's events and queries from the application and the sinks: seeks (positions and trick-play
// rates), navigation, stream selection, contents entries; position, duration, seeking and the navigation
// commands.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "gst/ClockTime.h"
#include "gst/VexoDemux.h"

GST_DEBUG_CATEGORY_EXTERN(vexo_demux_debug);
#define GST_CAT_DEFAULT vexo_demux_debug

namespace vexo::gst {

// ---- from the application ------------------------------------------------------------------------------

bool VexoDemux::sourceEvent(GstEvent* event) {
    bool handled = false;
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_SEEK: handled = seek(event); break;
    case GST_EVENT_NAVIGATION: handled = navigate(event); break;
    case GST_EVENT_SELECT_STREAMS: handled = selectStreams(event); break;
    case GST_EVENT_TOC_SELECT: handled = selectTocEntry(event); break;
    default: break;
    }
    gst_event_unref(event);
    return handled;
}

std::vector<GstPad*> VexoDemux::padsHeld() {
    std::vector<GstPad*> pads;
    for (const OutputPad& pad : pads_) pads.push_back(GST_PAD(gst_object_ref(pad.pad)));
    return pads;
}

bool VexoDemux::seek(GstEvent* event) {
    gdouble rate = 1.0;
    GstFormat format = GST_FORMAT_UNDEFINED;
    GstSeekFlags flags = GST_SEEK_FLAG_NONE;
    GstSeekType startType = GST_SEEK_TYPE_NONE, stopType = GST_SEEK_TYPE_NONE;
    gint64 start = 0, stop = 0;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    if (format != GST_FORMAT_TIME) return false;
    // Held until the flush has begun: the pads and the controller stay meanwhile.
    std::unique_lock<std::mutex> life(lifeLock_);
    if (!opened_.load(std::memory_order_acquire)) return false;
    // Menus are not repositioned from outside: the navigation moves them; nor played over key frames.
    if (controller_->isMenuSegment()) return false;
    const guint32 seqnum = gst_event_get_seqnum(event);
    // Trick play is the controller's key-frame step: forward for a rate above 1, backward for a negative
    // one (each shown picture is a key frame, timed as a frame); a rate between 0 and 1 has no step.
    const std::optional<std::int32_t> step = rate == 1.0  ? std::optional<std::int32_t>(0)
                                             : rate > 1.0 ? std::optional<std::int32_t>(1)
                                             : rate < 0.0 ? std::optional<std::int32_t>(-1)
                                                          : std::nullopt;
    if (!step) return false;
    if (startType != GST_SEEK_TYPE_SET) {
        if (startType != GST_SEEK_TYPE_NONE || *step == position_.trickStep.load()) return false;
        // The rate alone changes, in place: the step changes inside a flush, as the filter's does.
        if (!beginSeekFlush(life, std::nullopt)) return false;
        position_.trickStep = *step;
        appliedRate_ = rate;
        restart(RestartReason::Flush);
        endSeekFlush(false, std::nullopt);
        return true;
    }

    if (!beginSeekFlush(life, seqnum)) return false;
    std::int64_t position = toUnits(static_cast<GstClockTime>(start < 0 ? 0 : start));
    if (position > position_.titleDuration.load()) position = 0;
    const std::int64_t frameDuration = position_.averageFrameDuration.load();
    std::int32_t frame = frameDuration > 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(
                                                 position / frameDuration, std::numeric_limits<std::int32_t>::max()))
                                           : 0;
    position_.trickStep = *step;
    appliedRate_ = rate;
    // Playback resumes at the key frame at or before the position, as the filter's does.
    controller_->cursors().seekToFrame(frame, true, nullptr);
    const auto first = static_cast<std::uint32_t>(frame < 0 ? 0 : frame);
    restart(RestartReason::Seek, first);
    segmentTime_ = position_.playbackStartOffset.load();
    seekSeqnum_ = seqnum;
    endSeekFlush(true, seqnum);
    return true;
}

bool VexoDemux::beginSeekFlush(std::unique_lock<std::mutex>& life, std::optional<guint32> seqnum) {
    flushing_ = true;
    wake();
    const std::vector<GstPad*> pads = padsHeld();
    life.unlock();
    for (GstPad* pad : pads) {
        GstEvent* flushStart = gst_event_new_flush_start();
        if (seqnum) gst_event_set_seqnum(flushStart, *seqnum);
        gst_pad_push_event(pad, flushStart);
        gst_object_unref(pad);
    }
    GST_PAD_STREAM_LOCK(sinkPad_);
    flushing_ = false;
    // The element is going: it ends the streaming thread, not this seek.
    if (quit_) {
        GST_PAD_STREAM_UNLOCK(sinkPad_);
        return false;
    }
    return true;
}

void VexoDemux::endSeekFlush(bool resetTime, std::optional<guint32> seqnum) {
    stopFlush(resetTime, seqnum);
    startStreaming();
    GST_PAD_STREAM_UNLOCK(sinkPad_);
}

bool VexoDemux::selectStreams(GstEvent* event) {
    std::lock_guard<std::mutex> life(lifeLock_);
    if (!opened_.load(std::memory_order_acquire)) return false;
    const std::optional<TrackChoice> choice = choiceOf(event);
    if (!choice) return false;
    {
        std::lock_guard<std::mutex> lock(requestLock_);
        trackRequest_ = TrackRequest{choice};
        trackRequested_ = true;
    }
    wake();
    return true;
}

bool VexoDemux::selectTocEntry(GstEvent* event) {
    std::lock_guard<std::mutex> life(lifeLock_);
    if (!opened_.load(std::memory_order_acquire)) return false;
    gchar* uid = nullptr;
    gst_event_parse_toc_select(event, &uid);
    const std::string entry = uid ? uid : "";
    g_free(uid);
    std::int32_t n = 0;
    MenuEventId id = MenuEventId::None;
    if (std::sscanf(entry.c_str(), "title-%d", &n) == 1)
        id = MenuEventId::Title;
    else if (std::sscanf(entry.c_str(), "chapter-%d", &n) == 1)
        id = MenuEventId::SeekChapter;
    if (id == MenuEventId::None || n < 1 || !controller_->hasMenu()) return false;
    postEvent(id, n, 0);
    wake();
    return true;
}

bool VexoDemux::navigate(GstEvent* event) {
    std::lock_guard<std::mutex> life(lifeLock_);
    if (!opened_.load(std::memory_order_acquire)) return false;
    if (const std::optional<TrackKey> key = trackKeyFor(event)) {
        {
            std::lock_guard<std::mutex> lock(requestLock_);
            trackRequest_ = TrackRequest{std::nullopt, *key};
            trackRequested_ = true;
        }
        wake();
        return true;
    }
    const std::optional<ControllerEvent> e = controllerEventFor(event);
    if (!e) return false;
    postEvent(e->event, e->a, e->b);
    wake();
    return true;
}

bool VexoDemux::sourceQuery(GstPad* pad, GstQuery* query) {
    std::unique_lock<std::mutex> life(lifeLock_);
    const bool opened = opened_.load(std::memory_order_acquire);
    switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_POSITION: {
        GstFormat format = GST_FORMAT_UNDEFINED;
        gst_query_parse_position(query, &format, nullptr);
        if (format != GST_FORMAT_TIME || !opened) return false;
        gst_query_set_position(query, GST_FORMAT_TIME, static_cast<gint64>(toClockTime(currentPosition())));
        return true;
    }
    case GST_QUERY_DURATION: {
        GstFormat format = GST_FORMAT_UNDEFINED;
        gst_query_parse_duration(query, &format, nullptr);
        if (format != GST_FORMAT_TIME || !opened || position_.titleDuration.load() <= 0) return false;
        gst_query_set_duration(query, GST_FORMAT_TIME,
                               static_cast<gint64>(toClockTime(position_.titleDuration.load())));
        return true;
    }
    case GST_QUERY_SEEKING: {
        GstFormat format = GST_FORMAT_UNDEFINED;
        gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
        if (format != GST_FORMAT_TIME) return false;
        const bool seekable = opened && !controller_->isMenuSegment();
        gst_query_set_seeking(query, GST_FORMAT_TIME, seekable ? TRUE : FALSE, 0,
                              static_cast<gint64>(toClockTime(position_.titleDuration.load())));
        return true;
    }
    default:
        if (gst_navigation_query_get_type(query) == GST_NAVIGATION_QUERY_COMMANDS) {
            if (!opened || !controller_->hasMenu()) return false;
            // A menu takes the moves and the select; a title only the way back to the menus.
            if (controller_->isMenuSegment())
                gst_navigation_query_set_commandsv(query, static_cast<gint>(std::size(kMenuCommands)),
                                                   const_cast<GstNavigationCommand*>(kMenuCommands));
            else
                gst_navigation_query_set_commandsv(query, static_cast<gint>(std::size(kTitleCommands)),
                                                   const_cast<GstNavigationCommand*>(kTitleCommands));
            return true;
        }
        // Not under the lock: the default handling may ask upstream, or other pads.
        life.unlock();
        return gst_pad_query_default(pad, GST_OBJECT(element_), query) != FALSE;
    }
}

}  // namespace vexo::gst
