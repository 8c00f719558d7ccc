#include "gst/VexoDemux.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <utility>

#include "gst/Caps.h"
#include "gst/ClockTime.h"
#include "gst/DemuxElement.h"
#include "gst/FormatBlocks.h"
#include "gst/Navigation.h"
#include "playback/DeliveryLimits.h"
#include "playback/NextChunkRule.h"
#include "playback/SampleTiming.h"
#include "subtitle/SubtitlePacket.h"
#include "support/MediaTime.h"
#include "support/Utf.h"

GST_DEBUG_CATEGORY_EXTERN(vexo_demux_debug);
#define GST_CAT_DEFAULT vexo_demux_debug

namespace vexo::gst {

namespace {

constexpr std::uint8_t bitOf(std::size_t index) { return static_cast<std::uint8_t>(1u << index); }

// Paused, how far ahead the demuxer reads: the decoders downstream may hold a second of pictures before
// the first one comes out, and the sinks preroll on it.
constexpr GstClockTime kPrerollLead = 2 * GST_SECOND;

// How far the video may run ahead of the subtitles before a gap tells downstream where they are.
constexpr GstClockTime kSparseGapAfter = GST_SECOND;

// Enough of a video stream's first chunk to tell its bitstream.
constexpr std::size_t kProbeBytes = 64;

const char* padNameOf(StreamKind kind) {
    switch (kind) {
    case StreamKind::Video: return "video";
    case StreamKind::Audio: return "audio";
    case StreamKind::Subtitle: return "subtitle";
    case StreamKind::None: break;
    }
    return "other";
}

}  // namespace

struct VexoDemux::Chunk {
    std::uint64_t position = 0;
    std::uint32_t length = 0;
    StreamKind kind = StreamKind::None;
    std::uint32_t entry = 0;
    std::uint32_t stream = 0;
    bool keyFrame = false;
    bool startChunkOfStream = false;
};

VexoDemux::VexoDemux(GstElement* element, GstPad* sinkPad)
    : element_(element), sinkPad_(sinkPad), reader_(sinkPad), host_(*this), combiner_(gst_flow_combiner_new()) {}

VexoDemux::~VexoDemux() {
    gst_flow_combiner_free(combiner_);
    if (collection_) gst_object_unref(collection_);
}

// ---- activation and the streaming thread -----------------------------------------------------------------

bool VexoDemux::activate(bool on) {
    if (on) {
        quit_ = false;
        flushing_ = false;
        return gst_pad_start_task(sinkPad_, [](gpointer self) { static_cast<VexoDemux*>(self)->loop(); }, this,
                                  nullptr) != FALSE;
    }
    quit_ = true;
    wake();
    const bool stopped = gst_pad_stop_task(sinkPad_) != FALSE;
    // The streaming thread has ended: nothing else uses the controller or the pads now.
    opened_ = false;
    controller_.reset();
    gst_flow_combiner_clear(combiner_);
    for (OutputPad& pad : pads_) {
        gst_pad_set_active(pad.pad, FALSE);
        gst_element_remove_pad(element_, pad.pad);
    }
    pads_.clear();
    tracks_.clear();
    if (collection_) gst_object_unref(collection_);
    collection_ = nullptr;
    trackRequest_.reset();
    return stopped;
}

void VexoDemux::loop() {
    if (quit_) {
        gst_pad_pause_task(sinkPad_);
        return;
    }
    // A seek waits for the stream lock: the thread pauses, and the seek starts it again.
    if (flushing_) {
        gst_pad_pause_task(sinkPad_);
        return;
    }
    if (!opened_.load(std::memory_order_relaxed)) {
        if (!open()) gst_pad_pause_task(sinkPad_);
        return;
    }
    if (controller_->queueLength() > 0) {
        controller_->dispatchQueued();
        postNavigationState();
        return;
    }
    // After the menu events: a title started by a key just before is the one whose tracks are chosen.
    std::optional<TrackRequest> request;
    {
        std::lock_guard<std::mutex> lock(requestLock_);
        request = std::exchange(trackRequest_, std::nullopt);
    }
    if (request) applyTrackChoice(request->choice ? *request->choice : nextChoice(request->next));
    if (canDeliver())
        step();
    else
        waitForWork();
}

bool VexoDemux::canDeliver() const {
    return controller_->deliveryEnabled() && !flushing_.load() && !quit_.load() && !titleEnded_ && !menuEndPosted_ &&
           !downstreamEnded_;
}

void VexoDemux::waitForWork() {
    std::unique_lock<std::mutex> lock(wakeLock_);
    wakeUp_.wait(lock, [this] { return woken_ || quit_.load() || flushing_.load(); });
    woken_ = false;
}

void VexoDemux::setLead(GstClockTime lead) {
    lead_ = lead;
    wake();
}

void VexoDemux::wake() {
    {
        std::lock_guard<std::mutex> lock(wakeLock_);
        woken_ = true;
    }
    wakeUp_.notify_all();
}

bool VexoDemux::stopped() const { return GST_STATE(element_) <= GST_STATE_READY && GST_STATE_PENDING(element_) != GST_STATE_PAUSED; }

// ---- opening ---------------------------------------------------------------------------------------------

bool VexoDemux::open() {
    controller_ = std::make_unique<DemuxUtility>(host_, trickStep_);
    host_.reset();
    trickStep_ = 0;
    appliedRate_ = 1.0;
    playbackStartOffset_ = 0;
    videoFrameCounter_ = audioSampleCounter_ = subtitleSampleCounter_ = 0;
    currentVideoChunk_ = 0;
    startChunk_ = 0;
    titleEnded_ = menuEndPosted_ = downstreamEnded_ = false;
    audioEndPending_ = true;
    averageFrameDuration_ = 0;
    titleDuration_ = 0;
    segmentTime_ = 0;

    const HResult hr = controller_->open(reader_);
    if (failed(hr)) {
        // The controller says only that it failed; the first segment's parse says why.
        SegmentHeader first;
        std::string why = "the file's first segment cannot be read";
        if (first.parse(0, reader_) != kS_OK && first.error())
            why = "the file's first segment does not parse: " + first.error()->reason + " (at byte " +
                  std::to_string(first.error()->offset) + ")";
        fail(why);
        return false;
    }
    createPads();
    opened_.store(true, std::memory_order_release);
    return true;
}

void VexoDemux::createPads() {
    const bool menu = host_.menuMode();
    const SegmentHeader* segment = controller_->currentSegment();
    const bool wantAudio = menu || (segment && segment->audioCount() > 0);
    const bool wantSubtitles = menu || (segment && segment->subtitleCount() > 0);
    if (!menu && segment) {
        const std::int64_t frameDuration = segment->averageFrameDuration();
        averageFrameDuration_ = frameDuration;
        titleDuration_ = framesToUnits(
            static_cast<std::int64_t>(segment->streamCount() ? segment->entryCount(0) : 0), frameDuration);
    }

    std::vector<StreamKind> kinds{StreamKind::Video};
    if (wantAudio) kinds.push_back(StreamKind::Audio);
    if (wantSubtitles) kinds.push_back(StreamKind::Subtitle);
    GstElementClass* klass = GST_ELEMENT_GET_CLASS(element_);
    for (StreamKind kind : kinds) {
        OutputPad out;
        out.kind = kind;
        GstPadTemplate* templ = gst_element_class_get_pad_template(klass, padNameOf(kind));
        out.pad = gst_pad_new_from_template(templ, padNameOf(kind));
        gst_pad_set_event_function(out.pad, [](GstPad*, GstObject* parent, GstEvent* event) -> gboolean {
            return demuxOf(GST_ELEMENT(parent))->sourceEvent(event);
        });
        gst_pad_set_query_function(out.pad, [](GstPad* pad, GstObject* parent, GstQuery* query) -> gboolean {
            return demuxOf(GST_ELEMENT(parent))->sourceQuery(pad, query);
        });
        gst_pad_use_fixed_caps(out.pad);
        gst_pad_set_active(out.pad, TRUE);
        gchar* id = gst_pad_create_stream_id(out.pad, element_, padNameOf(kind));
        GstEvent* start = gst_event_new_stream_start(id);
        // Subtitles and highlights come now and then: queues downstream must not wait for them.
        if (kind == StreamKind::Subtitle) gst_event_set_stream_flags(start, GST_STREAM_FLAG_SPARSE);
        gst_pad_push_event(out.pad, start);
        // The tracks' ids share the pads' prefix (the file's).
        if (kind == StreamKind::Video) {
            streamPrefix_ = id;
            streamPrefix_.resize(streamPrefix_.size() - std::string_view("/video").size());
        }
        g_free(id);
        out.off = kind == StreamKind::Video ? false : kind == StreamKind::Audio ? menu : true;
        if (kind == StreamKind::Audio) {
            std::span<const std::byte> block;
            const StreamCursors& cursors = controller_->cursors();
            if (cursors.streamFormat(cursors.audioStream(), block) == kS_OK)
                if (const auto wave = readWaveFormat(block))
                    out.blockDuration = audioBlockDuration(wave->blockAlign, wave->samplesPerSec);
        }
        pads_.push_back(out);
    }
    controller_->applyPlayList();
    // A title that starts with audio on has no renderer to finish while audio is off.
    if (const OutputPad* audio = padOfKind(StreamKind::Audio); audio && !audio->off) audioEndPending_ = false;

    for (OutputPad& pad : pads_) {
        sendOwedEvents(pad);
        gst_flow_combiner_add_pad(combiner_, pad.pad);
        gst_element_add_pad(element_, pad.pad);
    }
    gst_element_no_more_pads(element_);
    postTrackList();
}

OutputPad* VexoDemux::padOfKind(StreamKind kind) {
    for (OutputPad& pad : pads_)
        if (pad.kind == kind) return &pad;
    return nullptr;
}

// ---- one delivery step -----------------------------------------------------------------------------------

void VexoDemux::step() {
    StreamCursors& cursors = controller_->cursors();
    NextChunkState state;
    for (std::size_t i = 0; i < std::min(pads_.size(), kMaxOutputPins); ++i) {
        const OutputPad& pad = pads_[i];
        PinView& view = state.pins[i];
        view.exists = true;
        // A source pad takes what is pushed whether it is linked yet or not, as an unlinked one drops it.
        view.connected = true;
        view.kind = pad.kind;
        view.lastSampleTime = pad.lastSampleTime;
        view.finished = pad.finished;
        view.off = pad.off;
        view.endOfStreamSent = pad.endOfStreamSent;
    }
    state.trickStep = trickStep_.load();
    state.videoFrameCounter = videoFrameCounter_;
    state.subtitleSampleCounter = subtitleSampleCounter_;
    state.hasMenu = controller_->hasMenu();
    state.menuSegment = controller_->isMenuSegment();

    CursorChunkSource source(cursors);
    const NextChunkDecision decision = decideNextChunk(state, source);
    for (std::size_t i = 0; i < std::min(pads_.size(), kMaxOutputPins); ++i) {
        if (decision.finished & bitOf(i)) pads_[i].finished = true;
        if (decision.endOfStream & bitOf(i)) pushEndOfStream(pads_[i]);
    }

    switch (decision.outcome) {
    case ChunkOutcome::Chunk: {
        Chunk chunk;
        chunk.position = decision.chunk.position;
        chunk.length = decision.chunk.length;
        chunk.kind = decision.kind;
        chunk.entry = decision.chunk.entry;
        chunk.stream = decision.kind == StreamKind::Audio      ? cursors.audioStream()
                       : decision.kind == StreamKind::Subtitle ? cursors.subtitleStream()
                                                               : cursors.videoStream();
        chunk.startChunkOfStream = cursors.isStartChunk(decision.kind);
        chunk.keyFrame = decision.kind == StreamKind::Video && cursors.isKeyFrame(cursors.videoStream(), chunk.entry);

        // A longer chunk is cut to the room a step has, as the filter's reader buffer cuts it.
        const std::size_t length = std::min<std::size_t>(chunk.length, kChunkBufferSize);
        GstBuffer* data = gst_buffer_new_allocate(nullptr, length, nullptr);
        GstMapInfo map;
        if (length > 0 && gst_buffer_map(data, &map, GST_MAP_WRITE)) {
            std::uint64_t total = 0;
            if (failed(reader_.length(total))) total = 0;
            const ReadOutcome read = readAt(reader_, total, chunk.position,
                                            std::span<std::byte>(reinterpret_cast<std::byte*>(map.data), length));
            if (read.result != kS_OK) GST_DEBUG_OBJECT(element_, "chunk at %" G_GUINT64_FORMAT " not read whole", chunk.position);
            // What the read did not fill holds zeros, never stale bytes.
            const std::size_t filled = std::min(read.bytes, length);
            std::fill(map.data + filled, map.data + length, 0);
            gst_buffer_unmap(data, &map);
        }
        deliver(chunk, data);
        return;
    }
    case ChunkOutcome::MenuMediaEnded:
        // Once: the menu's end action may give nothing to play, and the next pass must not ask again.
        if (!menuEndPosted_) {
            menuEndPosted_ = true;
            controller_->post(toInt(MenuEventId::MenuFinished), 0, 0);
        }
        return;
    case ChunkOutcome::TitleEnded:
        titleEnded_ = true;
        cursors.rewindCounters();
        if (state.hasMenu) controller_->post(toInt(MenuEventId::TitleEnd), 0, 0);
        return;
    }
}

void VexoDemux::deliver(const Chunk& chunk, GstBuffer* data) {
    OutputPad* pad = padOfKind(chunk.kind);
    if (!pad) {
        gst_buffer_unref(data);
        return;
    }
    switch (chunk.kind) {
    case StreamKind::Video: deliverVideo(*pad, chunk, data); return;
    case StreamKind::Audio: deliverAudio(*pad, chunk, data); return;
    case StreamKind::Subtitle: deliverSubtitle(*pad, chunk, data); return;
    case StreamKind::None: break;
    }
    gst_buffer_unref(data);
}

void VexoDemux::deliverVideo(OutputPad& pad, const Chunk& chunk, GstBuffer* data) {
    VideoSampleIn in;
    in.frameCounter = videoFrameCounter_;
    in.frameDuration = averageFrameDuration_.load();
    in.entry = chunk.entry;
    in.keyFrame = chunk.keyFrame;
    in.startChunkOfStream = chunk.startChunkOfStream;
    in.startChunk = startChunk_;
    const VideoSampleOut out = timeVideoSample(in);
    videoFrameCounter_ = out.nextFrameCounter;
    pad.lastSampleTime = out.stop;
    currentVideoChunk_ = chunk.entry;
    if (!out.deliver) {
        gst_buffer_unref(data);
        return;
    }
    GST_BUFFER_PTS(data) = toClockTime(out.start);
    GST_BUFFER_DTS(data) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(data) = toClockTime(out.stop) - toClockTime(out.start);
    GST_BUFFER_OFFSET(data) = static_cast<guint64>(out.mediaStart);
    GST_BUFFER_OFFSET_END(data) = static_cast<guint64>(out.mediaStop);
    if (!out.syncPoint) GST_BUFFER_FLAG_SET(data, GST_BUFFER_FLAG_DELTA_UNIT);
    if (out.discontinuity) GST_BUFFER_FLAG_SET(data, GST_BUFFER_FLAG_DISCONT);
    const GstClockTime videoTime = GST_BUFFER_PTS(data);
    paceTo(videoTime);
    push(pad, data);

    const OutputPad* audio = padOfKind(StreamKind::Audio);
    if (audio && audio->off && audioEndPending_) sendAudioEnd();
    keepSparseStreamUp(videoTime);
}

void VexoDemux::deliverAudio(OutputPad& pad, const Chunk& chunk, GstBuffer* data) {
    StreamCursors& cursors = controller_->cursors();
    std::optional<AudioFormatView> format;
    std::span<const std::byte> block;
    if (cursors.streamKind(cursors.audioStream()) == StreamKind::Audio &&
        cursors.streamFormat(cursors.audioStream(), block) == kS_OK)
        if (const auto wave = readWaveFormat(block))
            format = AudioFormatView{wave->blockAlign, wave->samplesPerSec, wave->avgBytesPerSec};
    if (chunk.stream != cursors.audioStream()) {
        gst_buffer_unref(data);
        return;
    }
    AudioSampleIn in;
    in.lastSampleTime = pad.lastSampleTime;
    in.sampleCounter = audioSampleCounter_;
    in.blockDuration = pad.blockDuration;
    in.format = format;
    in.length = static_cast<std::int64_t>(gst_buffer_get_size(data));
    in.startChunkOfStream = chunk.startChunkOfStream;
    in.off = pad.off;
    const AudioSampleOut out = timeAudioSample(in);
    pad.blockDuration = out.blockDuration;
    pad.lastSampleTime = out.lastSampleTime;
    audioSampleCounter_ = out.nextSampleCounter;
    if (!out.deliver) {
        gst_buffer_unref(data);
        return;
    }
    GST_BUFFER_PTS(data) = toClockTime(out.start);
    GST_BUFFER_DURATION(data) = toClockTime(out.stop) - toClockTime(out.start);
    if (out.discontinuity) GST_BUFFER_FLAG_SET(data, GST_BUFFER_FLAG_DISCONT);
    if (out.syncPoint && !*out.syncPoint) GST_BUFFER_FLAG_SET(data, GST_BUFFER_FLAG_DELTA_UNIT);
    push(pad, data);
}

void VexoDemux::deliverSubtitle(OutputPad& pad, const Chunk& chunk, GstBuffer* data) {
    StreamCursors& cursors = controller_->cursors();
    GstMapInfo packet;
    if (!gst_buffer_map(data, &packet, GST_MAP_READ)) {
        gst_buffer_unref(data);
        return;
    }
    SubtitleStepInput input;
    input.packet = std::span<const std::byte>(reinterpret_cast<const std::byte*>(packet.data), packet.size);
    input.entry = chunk.entry;
    std::span<const std::byte> block;
    if (cursors.streamKind(cursors.subtitleStream()) == StreamKind::Subtitle &&
        cursors.streamFormat(cursors.subtitleStream(), block) == kS_OK)
        if (const auto d = readFrameDimensions(block)) input.formatFrameSize = FrameSize{d->width, d->height};
    input.menuSegment = controller_->isMenuSegment();
    input.playbackStartOffset = playbackStartOffset_;
    const OutputPad* video = padOfKind(StreamKind::Video);
    input.videoLastSampleTime = video ? video->lastSampleTime : 0;

    const std::size_t room = std::min(packet.size + kSubtitleTrailerSize, kChunkBufferSize);
    GstBuffer* out = gst_buffer_new_allocate(nullptr, room, nullptr);
    GstMapInfo outMap;
    SubtitleStep step;
    if (gst_buffer_map(out, &outMap, GST_MAP_WRITE)) {
        step = prepareSubtitleSample(input, std::span<std::byte>(reinterpret_cast<std::byte*>(outMap.data), outMap.size));
        gst_buffer_unmap(out, &outMap);
    }
    // The packet stays mapped until it is wrapped below.
    struct Unmap {
        GstBuffer* buffer;
        GstMapInfo* map;
        ~Unmap() {
            gst_buffer_unmap(buffer, map);
            gst_buffer_unref(buffer);
        }
    } unmap{data, &packet};
    if (chunk.stream != cursors.subtitleStream()) {
        gst_buffer_unref(out);
        return;
    }
    switch (step.outcome) {
    case SubtitleStep::Outcome::StreamEnded:
        pad.finished = true;
        gst_buffer_unref(out);
        return;
    case SubtitleStep::Outcome::TooLarge:
        GST_DEBUG_OBJECT(element_, "subtitle packet of %u bytes does not fit a sample", chunk.length);
        gst_buffer_unref(out);
        return;
    case SubtitleStep::Outcome::Deliver: break;
    }
    ++subtitleSampleCounter_;
    pad.lastSampleTime = step.sample.lastSampleTime;
    gst_buffer_unref(out);
    if (pad.off) return;
    // The packet as a DVD subpicture unit for dvdspu; a menu's highlight shows until the next.
    const bool forGood = step.sample.end == kMenuSubtitleEnd;
    const std::optional<std::int64_t> displayFor =
        forGood ? std::nullopt : std::optional<std::int64_t>(step.sample.end - step.sample.start);
    std::optional<DvdSubpicture> unit = wrapAsDvdSubpicture(input.packet, displayFor);
    if (!unit) {
        GST_DEBUG_OBJECT(element_, "subtitle packet of entry %u cannot be shown", chunk.entry);
        return;
    }
    GstBuffer* dvd = gst_buffer_new_memdup(unit->unit.data(), unit->unit.size());
    GST_BUFFER_PTS(dvd) = toClockTime(step.sample.start);
    if (forGood && GST_CLOCK_TIME_IS_VALID(lead_.load())) {
        // A highlight the viewer moved shows now, not when the pictures queued downstream have played:
        // the one before it is flushed from the subtitle pad, and this one is timed at the playback.
        if (pad.highlightShown) {
            gst_pad_push_event(pad.pad, gst_event_new_flush_start());
            gst_pad_push_event(pad.pad, gst_event_new_flush_stop(FALSE));
            pad.segmentOwed = true;
            pad.colours.reset();
        }
        if (const auto now = playbackTime(); now && *now < GST_BUFFER_PTS(dvd)) GST_BUFFER_PTS(dvd) = *now;
        pad.highlightShown = true;
    }
    GST_BUFFER_DURATION(dvd) = forGood ? GST_CLOCK_TIME_NONE : toClockTime(step.sample.end) - toClockTime(step.sample.start);
    GST_BUFFER_OFFSET(dvd) = static_cast<guint64>(step.sample.mediaStart);
    GST_BUFFER_OFFSET_END(dvd) = static_cast<guint64>(step.sample.mediaEnd);
    if (chunk.startChunkOfStream) GST_BUFFER_FLAG_SET(dvd, GST_BUFFER_FLAG_DISCONT);
    sendOwedEvents(pad);
    if (pad.colours != unit->colours) {
        pad.colours = unit->colours;
        gst_pad_push_event(pad.pad, colourTableEvent(unit->colours));
    }
    push(pad, dvd);
}

std::optional<GstClockTime> VexoDemux::playbackTime() {
    const GstState state = GST_STATE(element_);
    if (state == GST_STATE_PAUSED) {
        // Where the playback stopped (0 before it first played, and after a flush that reset the time).
        const GstClockTime stoppedAt = gst_element_get_start_time(element_);
        return GST_CLOCK_TIME_IS_VALID(stoppedAt) ? stoppedAt : 0;
    }
    if (state != GST_STATE_PLAYING) return std::nullopt;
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
        if (playing)
            wakeUp_.wait_for(lock, std::chrono::nanoseconds(time - bound - *now));
        else
            wakeUp_.wait(lock);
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
    GstStructure* s = gst_structure_new("application/x-gst-dvd", "event", G_TYPE_STRING, "dvd-spu-clut-change", nullptr);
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
    const AudioEndOut times = timeAudioEnd(videoFrameCounter_, averageFrameDuration_.load());
    sendOwedEvents(*audio);
    const GstClockTime start = toClockTime(times.start);
    gst_pad_push_event(audio->pad, gst_event_new_gap(start, toClockTime(times.stop) - start));
    pushEndOfStream(*audio);
    audioEndPending_ = false;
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
        if (!current || !gst_caps_is_equal(current, caps))
            gst_pad_push_event(pad.pad, gst_event_new_caps(caps));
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
        return videoCaps(block, averageFrameDuration_.load(), std::span<const std::byte>(probe).first(probed));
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
    const std::int64_t duration = titleDuration_.load();
    if (duration > 0) segment.duration = toClockTime(duration);
    GstEvent* event = gst_event_new_segment(&segment);
    if (seekSeqnum_) gst_event_set_seqnum(event, *seekSeqnum_);
    gst_pad_push_event(pad.pad, event);
}

void VexoDemux::push(OutputPad& pad, GstBuffer* buffer) {
    sendOwedEvents(pad);
    GST_LOG_OBJECT(pad.pad, "pushing %" GST_TIME_FORMAT " entry %" G_GUINT64_FORMAT, GST_TIME_ARGS(GST_BUFFER_PTS(buffer)),
                   GST_BUFFER_OFFSET(buffer));
    // A gap may only follow what the buffer shows: a subtitle lasts its duration.
    if (GST_BUFFER_PTS_IS_VALID(buffer)) {
        const GstClockTime end = GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer)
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
    for (OutputPad& pad : pads_) {
        GstEvent* stop = gst_event_new_flush_stop(resetTime ? TRUE : FALSE);
        if (seekSeqnum_) gst_event_set_seqnum(stop, *seekSeqnum_);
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

// ---- what the host carries out -------------------------------------------------------------------------

void VexoDemux::markMediaTypeChanged() {
    for (OutputPad& pad : pads_) pad.typeChanged = true;
}

void VexoDemux::clearFinished() {
    for (OutputPad& pad : pads_) pad.finished = false;
    menuEndPosted_ = false;
}

void VexoDemux::resetTiming() {
    for (OutputPad& pad : pads_) pad.reposition();
    videoFrameCounter_ = audioSampleCounter_ = subtitleSampleCounter_ = 0;
    currentVideoChunk_ = 0;
    playbackStartOffset_ = 0;
    titleEnded_ = false;
    menuEndPosted_ = false;
}

void VexoDemux::setTiming(std::int64_t averageFrameDuration, std::int64_t titleDuration) {
    averageFrameDuration_ = averageFrameDuration;
    titleDuration_ = titleDuration;
}

void VexoDemux::setKindOff(StreamKind kind, bool off) {
    for (OutputPad& pad : pads_) {
        if (pad.kind != kind) continue;
        pad.off = off;
        if (!off) {
            pad.finished = false;
            if (kind == StreamKind::Subtitle) pad.lastSampleTime = 0;
        }
    }
}

void VexoDemux::postControllerEvent(std::int32_t event, std::int32_t a, std::int32_t b) {
    // Any event but the menu's own end may give the menu something to play again.
    if (event != toInt(MenuEventId::MenuFinished)) menuEndPosted_ = false;
    GstStructure* s = gst_structure_new("vexo-menu-event", "event", G_TYPE_INT, event, "a", G_TYPE_INT, a, "b",
                                        G_TYPE_INT, b, nullptr);
    gst_element_post_message(element_, gst_message_new_element(GST_OBJECT(element_), s));
}

void VexoDemux::postTrackList() {
    tracks_ = tracksOf(*controller_);
    if (collection_) gst_object_unref(collection_);
    collection_ = collectionOf(tracks_, streamPrefix_);
    gst_element_post_message(element_, gst_message_new_stream_collection(GST_OBJECT(element_), collection_));
    if (GstToc* toc = currentToc()) {
        gst_element_post_message(element_, gst_message_new_toc(GST_OBJECT(element_), toc, FALSE));
        gst_toc_unref(toc);
    }
    for (OutputPad& pad : pads_) {
        pad.collectionOwed = true;
        pad.tocOwed = pad.kind == StreamKind::Video && controller_->hasMenu();
    }
    postSelectedStreams();
}

GstToc* VexoDemux::currentToc() {
    if (!controller_->hasMenu()) return nullptr;
    const MenuDriver& driver = controller_->driver();
    constexpr std::int32_t kNameRoom = 255;
    auto tagged = [](GstTocEntry* entry, const char16_t* name) {
        const std::string text = utf16ToUtf8(name);
        if (text.empty()) return;
        GstTagList* tags = gst_tag_list_new(GST_TAG_TITLE, text.c_str(), nullptr);
        gst_toc_entry_set_tags(entry, tags);
    };
    GstToc* toc = gst_toc_new(GST_TOC_SCOPE_GLOBAL);
    const std::int32_t playing = driver.currentTitleNumber();
    for (std::int32_t n = 1; n <= driver.titleCount(); ++n) {
        GstTocEntry* title = gst_toc_entry_new(GST_TOC_ENTRY_TYPE_EDITION, ("title-" + std::to_string(n)).c_str());
        char16_t name[kNameRoom + 1] = {};
        if (driver.titleName(n, name, kNameRoom)) tagged(title, name);
        // The chapters are known for the playing title.
        if (n == playing) {
            for (std::int32_t c = 1; c <= driver.chapterCount(); ++c) {
                GstTocEntry* chapter = gst_toc_entry_new(GST_TOC_ENTRY_TYPE_CHAPTER, ("chapter-" + std::to_string(c)).c_str());
                char16_t chapterName[kNameRoom + 1] = {};
                if (driver.chapterName(c, chapterName, kNameRoom)) tagged(chapter, chapterName);
                gst_toc_entry_append_sub_entry(title, chapter);
            }
        }
        gst_toc_append_entry(toc, title);
    }
    return toc;
}

void VexoDemux::postSelectedStreams() {
    if (!collection_) return;
    GstMessage* message = gst_message_new_streams_selected(GST_OBJECT(element_), collection_);
    const StreamCursors& cursors = controller_->cursors();
    const OutputPad* audio = padOfKind(StreamKind::Audio);
    const OutputPad* subtitle = padOfKind(StreamKind::Subtitle);
    for (guint i = 0; i < gst_stream_collection_get_size(collection_); ++i) {
        const Track& t = tracks_.at(i);
        const bool selected = t.kind == StreamKind::Video ||
                              (t.kind == StreamKind::Audio && audio && !audio->off && t.number == cursors.audioTrackNumber()) ||
                              (t.kind == StreamKind::Subtitle && subtitle && !subtitle->off &&
                               t.number == cursors.subtitleTrackNumber());
        if (selected) gst_message_streams_selected_add(message, gst_stream_collection_get_stream(collection_, i));
    }
    gst_element_post_message(element_, message);
}

TrackChoice VexoDemux::nextChoice(TrackKey key) {
    const StreamCursors& cursors = controller_->cursors();
    const OutputPad* audio = padOfKind(StreamKind::Audio);
    const OutputPad* subtitle = padOfKind(StreamKind::Subtitle);
    TrackChoice choice;
    choice.audio = audio && !audio->off ? cursors.audioTrackNumber() : 0;
    choice.subtitle = subtitle && !subtitle->off ? cursors.subtitleTrackNumber() : 0;
    if (key == TrackKey::NextAudio && controller_->audioCount() > 0)
        choice.audio = choice.audio % controller_->audioCount() + 1;
    if (key == TrackKey::NextSubtitle)
        choice.subtitle = choice.subtitle >= controller_->subtitleCount() ? 0 : choice.subtitle + 1;
    return choice;
}

void VexoDemux::applyTrackChoice(const TrackChoice& choice) {
    // A menu plays the tracks its play list names.
    if (controller_->isMenuSegment()) return;
    if (choice.audio == 0)
        setKindOff(StreamKind::Audio, true);
    else
        switchAudio(choice.audio);
    if (choice.subtitle == 0)
        setKindOff(StreamKind::Subtitle, true);
    else
        switchSubtitle(choice.subtitle);
    postSelectedStreams();
}

void VexoDemux::switchAudio(std::int32_t track) {
    StreamCursors& cursors = controller_->cursors();
    OutputPad* pad = padOfKind(StreamKind::Audio);
    std::span<const std::byte> oldBlock, newBlock;
    std::optional<WaveFormat> old;
    if (cursors.streamKind(cursors.audioStream()) == StreamKind::Audio &&
        cursors.streamFormat(cursors.audioStream(), oldBlock) == kS_OK)
        old = readWaveFormat(oldBlock);
    if (cursors.audioTrackFormat(track, newBlock) != kS_OK) return;
    const std::optional<WaveFormat> format = readWaveFormat(newBlock);
    if (!format || !pad) return;
    // Another codec needs other decoders, which a running pipeline does not plug in: as the filter with
    // its restarts on, the switch is refused.
    if (old && old->formatTag != format->formatTag) {
        GST_INFO_OBJECT(element_, "audio track %d has another codec: not switched", track);
        return;
    }
    const bool same = cursors.audioTrackNumber() == track && !pad->off;
    if (!cursors.selectAudioTrack(track)) return;
    if (!same) {
        (void)cursors.realign();
        pad->off = false;
        pad->finished = false;
        const bool wasOneFrame = old && old->blockAlign == kMpegFrameBlockAlign;
        if (!wasOneFrame && format->blockAlign == kMpegFrameBlockAlign) {
            // Audio timing continues at the video's position.
            const std::int64_t block = audioBlockDuration(format->blockAlign, format->samplesPerSec);
            const OutputPad* video = padOfKind(StreamKind::Video);
            const std::int64_t videoTime = video ? video->lastSampleTime : 0;
            pad->blockDuration = block;
            if (block > 0) audioSampleCounter_ = static_cast<std::uint32_t>(videoTime / block);
            pad->lastSampleTime = videoTime;
        }
        pad->typeChanged = true;
    }
    if (controller_->hasMenu()) {
        MenuDriver& driver = controller_->driver();
        (void)driver.setAudioTrackById(driver.audioTrackIdByNumber(track));
    }
}

void VexoDemux::switchSubtitle(std::int32_t track) {
    StreamCursors& cursors = controller_->cursors();
    OutputPad* pad = padOfKind(StreamKind::Subtitle);
    if (!pad) return;
    const bool same = cursors.subtitleTrackNumber() == track && !pad->off;
    if (!cursors.selectSubtitleTrack(track)) return;
    if (!same) {
        (void)cursors.realign();
        pad->typeChanged = true;
        setKindOff(StreamKind::Subtitle, false);
    }
    if (controller_->hasMenu()) {
        MenuDriver& driver = controller_->driver();
        (void)driver.setSubtitleTrackById(driver.subtitleTrackIdByNumber(track));
    }
}

void VexoDemux::postNavigationState() {
    const MenuDriver& driver = controller_->driver();
    GstStructure* s = gst_structure_new(
        "vexo-navigation", "result", G_TYPE_INT, controller_->lastNavigationResult(), "kind", G_TYPE_INT,
        static_cast<gint>(driver.playKind()), "state", G_TYPE_INT, static_cast<gint>(driver.navigationState()), "menu",
        G_TYPE_INT, driver.currentMenuId(), "button", G_TYPE_INT, driver.currentButtonId(), "title", G_TYPE_INT,
        driver.currentTitleId(), nullptr);
    gst_element_post_message(element_, gst_message_new_element(GST_OBJECT(element_), s));
}

void VexoDemux::repositionAtNavigationStart() {
    const std::int32_t frame = controller_->driver().videoStartFrame();
    const auto start = static_cast<std::uint32_t>(frame < 0 ? 0 : frame);
    GST_DEBUG_OBJECT(element_, "repositioning at frame %d", frame);
    seekSeqnum_ = gst_util_seqnum_next();
    controller_->cursors().rewindAndAlign();
    for (OutputPad& pad : pads_) pad.reposition();
    startChunk_ = start;
    playbackStartOffset_ = framesToUnits(start, averageFrameDuration_.load());
    videoFrameCounter_ = audioSampleCounter_ = subtitleSampleCounter_ = 0;
    currentVideoChunk_ = start;
    titleEnded_ = false;
    menuEndPosted_ = false;
    segmentTime_ = playbackStartOffset_;
    // Times start again at 0: downstream's running time with them, as after a flushing seek.
    flushDownstream(true);
}

void VexoDemux::flushInPlace() {
    for (OutputPad& pad : pads_) pad.endOfStreamSent = false;
    menuEndPosted_ = false;
    // The times run on: the running time too.
    flushDownstream(false);
}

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

bool VexoDemux::seek(GstEvent* event) {
    gdouble rate = 1.0;
    GstFormat format = GST_FORMAT_UNDEFINED;
    GstSeekFlags flags = GST_SEEK_FLAG_NONE;
    GstSeekType startType = GST_SEEK_TYPE_NONE, stopType = GST_SEEK_TYPE_NONE;
    gint64 start = 0, stop = 0;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    if (format != GST_FORMAT_TIME) return false;
    if (!opened_.load(std::memory_order_acquire)) return false;
    // Menus are not repositioned from outside: the navigation moves them; nor played over key frames.
    if (controller_->isMenuSegment()) return false;
    const guint32 seqnum = gst_event_get_seqnum(event);
    // Trick play is the controller's key-frame step: forward for a rate above 1, backward for a negative
    // one (each shown picture is a key frame, timed as a frame); a rate between 0 and 1 has no step.
    const std::optional<std::int32_t> step = rate == 1.0 ? std::optional<std::int32_t>(0)
                                             : rate > 1.0 ? std::optional<std::int32_t>(1)
                                             : rate < 0.0 ? std::optional<std::int32_t>(-1)
                                                          : std::nullopt;
    if (!step) return false;
    if (startType != GST_SEEK_TYPE_SET) {
        if (startType != GST_SEEK_TYPE_NONE || *step == trickStep_.load()) return false;
        // The rate alone changes, in place: the step changes inside a flush, as the filter's does.
        flushing_ = true;
        wake();
        for (OutputPad& pad : pads_) gst_pad_push_event(pad.pad, gst_event_new_flush_start());
        GST_PAD_STREAM_LOCK(sinkPad_);
        flushing_ = false;
        trickStep_ = *step;
        appliedRate_ = rate;
        for (OutputPad& pad : pads_) {
            gst_pad_push_event(pad.pad, gst_event_new_flush_stop(FALSE));
            pad.segmentOwed = true;
            pad.endOfStreamSent = false;
            pad.colours.reset();
            pad.highlightShown = false;
        }
        menuEndPosted_ = false;
        gst_flow_combiner_reset(combiner_);
        downstreamEnded_ = false;
        gst_pad_start_task(sinkPad_, [](gpointer self) { static_cast<VexoDemux*>(self)->loop(); }, this, nullptr);
        GST_PAD_STREAM_UNLOCK(sinkPad_);
        return true;
    }

    flushing_ = true;
    wake();
    for (OutputPad& pad : pads_) {
        GstEvent* flushStart = gst_event_new_flush_start();
        gst_event_set_seqnum(flushStart, seqnum);
        gst_pad_push_event(pad.pad, flushStart);
    }
    GST_PAD_STREAM_LOCK(sinkPad_);
    flushing_ = false;
    std::int64_t position = toUnits(static_cast<GstClockTime>(start < 0 ? 0 : start));
    if (position > titleDuration_.load()) position = 0;
    const std::int64_t frameDuration = averageFrameDuration_.load();
    std::int32_t frame = frameDuration > 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(
                                                 position / frameDuration, std::numeric_limits<std::int32_t>::max()))
                                           : 0;
    trickStep_ = *step;
    appliedRate_ = rate;
    // Playback resumes at the key frame at or before the position, as the filter's does.
    controller_->cursors().seekToFrame(frame, true, nullptr);
    const auto first = static_cast<std::uint32_t>(frame < 0 ? 0 : frame);
    startChunk_ = first;
    playbackStartOffset_ = framesToUnits(first, frameDuration);
    for (OutputPad& pad : pads_) pad.reposition();
    videoFrameCounter_ = audioSampleCounter_ = subtitleSampleCounter_ = 0;
    currentVideoChunk_ = first;
    titleEnded_ = false;
    menuEndPosted_ = false;
    segmentTime_ = playbackStartOffset_;
    seekSeqnum_ = seqnum;
    for (OutputPad& pad : pads_) {
        GstEvent* flushStop = gst_event_new_flush_stop(TRUE);
        gst_event_set_seqnum(flushStop, seqnum);
        gst_pad_push_event(pad.pad, flushStop);
        pad.segmentOwed = true;
        pad.colours.reset();
        pad.highlightShown = false;
    }
    gst_flow_combiner_reset(combiner_);
    downstreamEnded_ = false;
    gst_pad_start_task(sinkPad_, [](gpointer self) { static_cast<VexoDemux*>(self)->loop(); }, this, nullptr);
    GST_PAD_STREAM_UNLOCK(sinkPad_);
    return true;
}

bool VexoDemux::selectStreams(GstEvent* event) {
    if (!opened_.load(std::memory_order_acquire)) return false;
    const std::optional<TrackChoice> choice = choiceOf(event);
    if (!choice) return false;
    {
        std::lock_guard<std::mutex> lock(requestLock_);
        trackRequest_ = TrackRequest{choice};
    }
    wake();
    return true;
}

bool VexoDemux::selectTocEntry(GstEvent* event) {
    if (!opened_.load(std::memory_order_acquire)) return false;
    gchar* uid = nullptr;
    gst_event_parse_toc_select(event, &uid);
    const std::string entry = uid ? uid : "";
    g_free(uid);
    std::int32_t n = 0;
    MenuEventId id = MenuEventId::None;
    if (std::sscanf(entry.c_str(), "title-%d", &n) == 1) id = MenuEventId::Title;
    else if (std::sscanf(entry.c_str(), "chapter-%d", &n) == 1) id = MenuEventId::SeekChapter;
    if (id == MenuEventId::None || n < 1 || !controller_->hasMenu()) return false;
    controller_->post(toInt(id), n, 0);
    wake();
    return true;
}

bool VexoDemux::navigate(GstEvent* event) {
    if (!opened_.load(std::memory_order_acquire)) return false;
    if (const std::optional<TrackKey> key = trackKeyFor(event)) {
        {
            std::lock_guard<std::mutex> lock(requestLock_);
            trackRequest_ = TrackRequest{std::nullopt, *key};
        }
        wake();
        return true;
    }
    const std::optional<ControllerEvent> e = controllerEventFor(event);
    if (!e) return false;
    controller_->post(toInt(e->event), e->a, e->b);
    wake();
    return true;
}

bool VexoDemux::sourceQuery(GstPad* pad, GstQuery* query) {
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
        if (format != GST_FORMAT_TIME || !opened || titleDuration_.load() <= 0) return false;
        gst_query_set_duration(query, GST_FORMAT_TIME, static_cast<gint64>(toClockTime(titleDuration_.load())));
        return true;
    }
    case GST_QUERY_SEEKING: {
        GstFormat format = GST_FORMAT_UNDEFINED;
        gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
        if (format != GST_FORMAT_TIME) return false;
        const bool seekable = opened && !controller_->isMenuSegment();
        gst_query_set_seeking(query, GST_FORMAT_TIME, seekable ? TRUE : FALSE, 0,
                              static_cast<gint64>(toClockTime(titleDuration_.load())));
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
        return gst_pad_query_default(pad, GST_OBJECT(element_), query) != FALSE;
    }
}

std::int64_t VexoDemux::currentPosition() const {
    return framesToUnits(currentVideoChunk_.load(), averageFrameDuration_.load());
}

}  // namespace vexo::gst
