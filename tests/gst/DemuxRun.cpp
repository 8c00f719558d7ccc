/*
 * Runs a file through filesrc and vexodemux in a pipeline and records what comes out, so that
 * tests can compare it with expected packets. Each pad the demuxer adds gets its own fakesink,
 * whose handoffs and events fill a record under the pad's name, while bus messages are taken in a
 * sync handler. These callbacks run on GStreamer's threads and share their state with the test
 * thread under lock_. They signal changed_, on which the wait methods sleep. A test constructs the
 * run, calls start(), waits for a condition and then reads copies through the getters.
 */
#include "gst/DemuxRun.h"

#include <zlib.h>

#include <utility>

namespace vexo::gsttest {

std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size) {
    // The inner call with Z_NULL yields zlib's starting value, so empty data gives 0.
    return static_cast<std::uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

DemuxRun::DemuxRun(const std::string& path, std::size_t trailerBytes, bool realTime) : trailerBytes_(trailerBytes) {
    pipeline_ = gst_pipeline_new(nullptr);
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    demux_ = gst_element_factory_make("vexodemux", nullptr);
    // As fast as the recording sinks take, unless the test needs the media to last.
    if (!realTime) g_object_set(demux_, "lead", G_MAXUINT64, nullptr);
    g_object_set(source, "location", path.c_str(), nullptr);
    // The bin takes over the floating references, so demux_ is a borrowed pointer that lives as
    // long as pipeline_.
    gst_bin_add_many(GST_BIN(pipeline_), source, demux_, nullptr);
    gst_element_link(source, demux_);
    // Connected before start(), because the pads appear only while the pipeline runs.
    g_signal_connect(demux_, "pad-added", G_CALLBACK(onPadAdded), this);
    GstBus* bus = gst_element_get_bus(pipeline_);
    // A sync handler runs on the thread that posts the message, so the messages are recorded
    // without a main loop or anyone polling the bus.
    gst_bus_set_sync_handler(bus, onMessage, this, nullptr);
    gst_object_unref(bus);
}

DemuxRun::~DemuxRun() {
    // A streaming thread may still be blocked in the hold probe; it is let go before the state
    // change has to stop it.
    releaseVideo();
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    // Freed only after the pipeline has gone to NULL, when its streaming threads no longer add
    // messages.
    for (GstStructure* s : messages_) gst_structure_free(s);
}

// An asynchronous state change counts as started too; only an outright failure gives false.
bool DemuxRun::start() { return gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE; }

void DemuxRun::onPadAdded(GstElement*, GstPad* pad, gpointer self) {
    auto* run = static_cast<DemuxRun*>(self);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // Without sync the sink takes buffers at once instead of waiting for their times. Without
    // async it needs no preroll, so a sink that joins late does not hold up the pipeline's state.
    // The handoff signal is emitted only when switched on.
    g_object_set(sink, "sync", FALSE, "async", FALSE, "signal-handoffs", TRUE, nullptr);
    // Named before it joins the pipeline: from then on the pipeline may send it an event (a latency, on
    // the thread that changes the pipeline's state) that the probe records under the pad's name.
    gchar* name = gst_pad_get_name(pad);
    {
        std::lock_guard<std::mutex> lock(run->lock_);
        // Creates an empty record, so a pad that never delivers a buffer still shows up in pads().
        run->pads_[name];
    }
    // The sink owns its own copy of the name and frees it when destroyed; onHandoff() and
    // onEvent() find their record by it.
    g_object_set_data_full(G_OBJECT(sink), "vexo-pad", g_strdup(name), g_free);
    g_free(name);
    g_signal_connect(sink, "handoff", G_CALLBACK(onHandoff), run);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    // The flush events need their own flag, since EVENT_BOTH does not cover them. The probe is in
    // place before the link, so the first events through the pad are not missed.
    gst_pad_add_probe(sinkPad,
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_BOTH | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                      onEvent, run, nullptr);
    gst_bin_add(GST_BIN(run->pipeline_), sink);
    // The sink has to reach the pipeline's state before the link, or it would refuse the first
    // data as an inactive pad.
    gst_element_sync_state_with_parent(sink);
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    // holdVideo_ is read without the lock, so it has to be set before the video pad appears.
    if (run->holdVideo_ && std::string(GST_PAD_NAME(pad)) == "video") {
        std::lock_guard<std::mutex> lock(run->lock_);
        // The reference keeps the pad valid until releaseVideo(), even if the demuxer removes it.
        // Pad and probe id are stored under one lock, so releaseVideo() sees both or neither.
        run->heldPad_ = GST_PAD(gst_object_ref(pad));
        run->holdProbe_ = gst_pad_add_probe(
            pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BLOCK_DOWNSTREAM | GST_PAD_PROBE_TYPE_BUFFER), onHeld,
            run, nullptr);
    }
}

GstPadProbeReturn DemuxRun::onHeld(GstPad*, GstPadProbeInfo*, gpointer self) {
    auto* run = static_cast<DemuxRun*>(self);
    {
        std::lock_guard<std::mutex> lock(run->lock_);
        run->videoHeld_ = true;
    }
    run->changed_.notify_all();
    // For a blocking probe, OK means stay blocked: the pushing thread waits here until
    // releaseVideo() removes the probe.
    return GST_PAD_PROBE_OK;
}

bool DemuxRun::waitUntilVideoHeld(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, bound, [&] { return videoHeld_; });
}

// Swapping heldPad_ for null makes a second call do nothing, which lets the destructor call this
// whether or not a test already has. The probe is removed outside the lock, because the woken
// thread goes on to callbacks that take lock_.
void DemuxRun::releaseVideo() {
    GstPad* pad = nullptr;
    gulong probe = 0;
    {
        std::lock_guard<std::mutex> lock(lock_);
        pad = std::exchange(heldPad_, nullptr);
        probe = holdProbe_;
    }
    if (!pad) return;
    gst_pad_remove_probe(pad, probe);
    gst_object_unref(pad);
}

// Runs on the thread that pushes the buffer. The checksums are computed before the lock is taken,
// so pads on other threads do not wait for them.
void DemuxRun::onHandoff(GstElement* sink, GstBuffer* buffer, GstPad*, gpointer self) {
    auto* run = static_cast<DemuxRun*>(self);
    PadBuffer b;
    b.pts = GST_BUFFER_PTS(buffer);
    b.duration = GST_BUFFER_DURATION(buffer);
    b.offset = GST_BUFFER_OFFSET(buffer);
    b.discont = GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    b.delta = GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT);
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        b.size = map.size;
        b.crc = crc32Of(map.data, map.size);
        // headCrc leaves out the last trailerBytes_ bytes: with a trailer of 4, a buffer of 100 is
        // summed over 96. With no trailer, or a buffer no longer than it, the whole buffer is
        // summed and headCrc equals crc.
        const std::size_t head =
            run->trailerBytes_ && run->trailerBytes_ < map.size ? map.size - run->trailerBytes_ : map.size;
        b.headCrc = crc32Of(map.data, head);
        gst_buffer_unmap(buffer, &map);
    }
    const char* name = static_cast<const char*>(g_object_get_data(G_OBJECT(sink), "vexo-pad"));
    {
        std::lock_guard<std::mutex> lock(run->lock_);
        run->pads_[name].buffers.push_back(b);
    }
    run->changed_.notify_all();
}

GstPadProbeReturn DemuxRun::onEvent(GstPad* pad, GstPadProbeInfo* info, gpointer self) {
    auto* run = static_cast<DemuxRun*>(self);
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    // gst_pad_get_parent() returns a reference; the name is copied into a string before it is
    // dropped.
    GstElement* sink = GST_ELEMENT(gst_pad_get_parent(pad));
    const std::string name = static_cast<const char*>(g_object_get_data(G_OBJECT(sink), "vexo-pad"));
    gst_object_unref(sink);
    std::string text;
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_EOS: text = "eos"; break;
    case GST_EVENT_FLUSH_START: text = "flush-start"; break;
    case GST_EVENT_FLUSH_STOP: text = "flush-stop"; break;
    case GST_EVENT_GAP: text = "gap"; break;
    case GST_EVENT_SEGMENT: {
        const GstSegment* segment = nullptr;
        gst_event_parse_segment(event, &segment);
        // The segment's time is kept twice: as text among the events, which preserves its order,
        // and as a number in segmentTimes.
        text = "segment " + std::to_string(segment->time);
        {
            std::lock_guard<std::mutex> lock(run->lock_);
            run->pads_[name].segmentTimes.push_back(segment->time);
        }
        break;
    }
    // Only the latest caps are kept, and they return early so that they do not appear in the list
    // of events.
    case GST_EVENT_CAPS: {
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        gchar* s = gst_caps_to_string(caps);
        std::lock_guard<std::mutex> lock(run->lock_);
        run->pads_[name].caps = s;
        g_free(s);
        return GST_PAD_PROBE_OK;
    }
    default: return GST_PAD_PROBE_OK;
    }
    {
        std::lock_guard<std::mutex> lock(run->lock_);
        PadRecord& record = run->pads_[name];
        record.events.push_back(text);
        if (text == "eos") record.eos = true;
        if (text == "flush-stop") {
            // After a flush the pad can deliver again, so an earlier end no longer counts. The
            // stored count is the index of the first buffer after the flush: with 40 buffers
            // recorded, that is buffers[40].
            record.eos = false;
            record.buffersAtFlush.push_back(record.buffers.size());
        }
    }
    run->changed_.notify_all();
    return GST_PAD_PROBE_OK;
}

GstBusSyncReply DemuxRun::onMessage(GstBus*, GstMessage* message, gpointer self) {
    auto* run = static_cast<DemuxRun*>(self);
    {
        std::lock_guard<std::mutex> lock(run->lock_);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            // The first error is kept, as later ones are often only its consequences. An error
            // also sets ended_, so that waiting tests wake instead of running into their bound.
            if (!run->error_) run->error_ = error ? error->message : "";
            if (error) g_error_free(error);
            run->ended_ = true;
            break;
        }
        case GST_MESSAGE_WARNING: {
            GError* warning = nullptr;
            gst_message_parse_warning(message, &warning, nullptr);
            run->warnings_.emplace_back(warning ? warning->message : "");
            if (warning) g_error_free(warning);
            break;
        }
        case GST_MESSAGE_TOC: {
            GstToc* toc = nullptr;
            gst_message_parse_toc(message, &toc, nullptr);
            std::vector<TocEntry> entries;
            // Flattens the tree with each parent ahead of its children; a child carries its
            // parent's uid, a top entry an empty one. It is a std::function because a lambda held
            // by auto could not call itself by name.
            const std::function<void(GList*, const std::string&)> walk = [&](GList* list, const std::string& parent) {
                for (GList* l = list; l; l = l->next) {
                    auto* entry = static_cast<GstTocEntry*>(l->data);
                    TocEntry e;
                    e.uid = gst_toc_entry_get_uid(entry);
                    e.parent = parent;
                    // These tags are borrowed from the entry and must not be released, unlike a
                    // stream's tags below.
                    if (GstTagList* tags = gst_toc_entry_get_tags(entry)) {
                        gchar* text = nullptr;
                        if (gst_tag_list_get_string(tags, GST_TAG_TITLE, &text)) e.name = text;
                        g_free(text);
                    }
                    gint64 start = -1, stop = -1;
                    if (gst_toc_entry_get_start_stop_times(entry, &start, &stop)) {
                        e.start = start;
                        e.stop = stop;
                    }
                    entries.push_back(e);
                    walk(gst_toc_entry_get_sub_entries(entry), e.uid);
                }
            };
            if (toc) {
                walk(gst_toc_get_entries(toc), "");
                gst_toc_unref(toc);
            }
            // Each message adds a whole table, so a test can see how the contents changed over
            // time.
            run->tocs_.push_back(entries);
            break;
        }
        // The pipeline posts this once its sinks have all reached their end, not for a single pad.
        case GST_MESSAGE_EOS: run->ended_ = true; break;
        case GST_MESSAGE_STREAM_COLLECTION: {
            GstStreamCollection* collection = nullptr;
            gst_message_parse_stream_collection(message, &collection);
            std::vector<StreamEntry> entries;
            for (guint i = 0; i < gst_stream_collection_get_size(collection); ++i) {
                // Borrowed from the collection, so it is not released here; the selected streams
                // below come with a reference and are.
                GstStream* stream = gst_stream_collection_get_stream(collection, i);
                StreamEntry e;
                e.id = gst_stream_get_stream_id(stream);
                if (GstTagList* tags = gst_stream_get_tags(stream)) {
                    gchar* text = nullptr;
                    if (gst_tag_list_get_string(tags, GST_TAG_LANGUAGE_CODE, &text)) e.language = text;
                    g_free(text);
                    // A failed lookup leaves text alone, so without the reset a missing title
                    // would free the language string twice.
                    text = nullptr;
                    if (gst_tag_list_get_string(tags, GST_TAG_TITLE, &text)) e.title = text;
                    g_free(text);
                    gst_tag_list_unref(tags);
                }
                entries.push_back(e);
            }
            gst_object_unref(collection);
            run->collections_.push_back(entries);
            break;
        }
        case GST_MESSAGE_STREAMS_SELECTED: {
            std::vector<std::string> ids;
            for (guint i = 0; i < gst_message_streams_selected_get_size(message); ++i) {
                GstStream* stream = gst_message_streams_selected_get_stream(message, i);
                ids.emplace_back(gst_stream_get_stream_id(stream));
                gst_object_unref(stream);
            }
            run->selections_.push_back(ids);
            break;
        }
        case GST_MESSAGE_ELEMENT: {
            const GstStructure* s = gst_message_get_structure(message);
            if (!s) break;
            // The structure belongs to the message, which is dropped on return; the copy is freed
            // in the destructor.
            run->messages_.push_back(gst_structure_copy(s));
            if (gst_structure_has_name(s, "vexo-menu-event")) {
                MenuEventMessage m;
                gst_structure_get_int(s, "event", &m.event);
                gst_structure_get_int(s, "a", &m.a);
                gst_structure_get_int(s, "b", &m.b);
                run->menuEvents_.push_back(m);
            }
            break;
        }
        default: break;
        }
    }
    run->changed_.notify_all();
    // Everything needed has been copied, so dropping keeps the unread bus queue from growing.
    return GST_BUS_DROP;
}

// Returns false only when the bound runs out. The end of the stream or an error also gives true,
// even if done was never satisfied, so the caller has to check what it got. An empty done waits
// for the end alone. done runs with lock_ held and must not call the getters, which take the same
// lock.
bool DemuxRun::waitFor(const std::function<bool(const std::map<std::string, PadRecord>&)>& done,
                       std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, bound, [&] { return ended_ || (done && done(pads_)); });
}

// Follows waitFor()'s rules, except that done must be callable; so does waitForTocs().
bool DemuxRun::waitForMessages(const std::function<bool(const std::vector<GstStructure*>&)>& done,
                               std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, bound, [&] { return ended_ || done(messages_); });
}

bool DemuxRun::waitForTocs(const std::function<bool(const std::vector<std::vector<TocEntry>>&)>& done,
                           std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(lock_);
    return changed_.wait_for(lock, bound, [&] { return ended_ || done(tocs_); });
}

bool DemuxRun::waitForEnd(std::chrono::milliseconds bound) { return waitFor({}, bound); }

// Clock time less base time: a clock at 7 s with a base of 5 s gives 2 s. Empty while the pipeline
// has no clock.
std::optional<GstClockTime> DemuxRun::runningTime() const {
    GstClock* clock = gst_element_get_clock(pipeline_);
    if (!clock) return std::nullopt;
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    const GstClockTime base = gst_element_get_base_time(pipeline_);
    // The times are unsigned, so a base ahead of the clock gives 0 instead of wrapping round.
    return now > base ? now - base : 0;
}

// Needed before waiting again after an end, since the waits return at once while ended_ is set. A
// recorded error stays.
void DemuxRun::clearEnded() {
    std::lock_guard<std::mutex> lock(lock_);
    ended_ = false;
}

// Goes straight to the demuxer, not through the sinks, and takes over the caller's reference to
// the event.
bool DemuxRun::sendToDemux(GstEvent* event) { return gst_element_send_event(demux_, event) != FALSE; }

// A copy, so the test can examine it without the lock while the pipeline keeps recording.
std::map<std::string, PadRecord> DemuxRun::pads() const {
    std::lock_guard<std::mutex> lock(lock_);
    return pads_;
}

std::optional<std::string> DemuxRun::error() const {
    std::lock_guard<std::mutex> lock(lock_);
    return error_;
}

std::vector<std::string> DemuxRun::warnings() const {
    std::lock_guard<std::mutex> lock(lock_);
    return warnings_;
}

std::vector<std::vector<TocEntry>> DemuxRun::tocs() const {
    std::lock_guard<std::mutex> lock(lock_);
    return tocs_;
}

std::vector<MenuEventMessage> DemuxRun::menuEvents() const {
    std::lock_guard<std::mutex> lock(lock_);
    return menuEvents_;
}

// Only the pointers are copied: the structures still belong to this run, must not be freed by the
// caller, and are valid until it is destroyed.
std::vector<GstStructure*> DemuxRun::elementMessages() const {
    std::lock_guard<std::mutex> lock(lock_);
    return messages_;
}

std::vector<std::vector<DemuxRun::StreamEntry>> DemuxRun::collections() const {
    std::lock_guard<std::mutex> lock(lock_);
    return collections_;
}

std::vector<std::vector<std::string>> DemuxRun::selections() const {
    std::lock_guard<std::mutex> lock(lock_);
    return selections_;
}

bool DemuxRun::ended() const {
    std::lock_guard<std::mutex> lock(lock_);
    return ended_;
}

}  // namespace vexo::gsttest
