#include "gst/VexoDemux.h"

#include <algorithm>
#include <utility>

#include "gst/ClockTime.h"
#include "gst/DemuxElement.h"
#include "container/Records.h"
#include "gst/FileCheck.h"
#include "gst/FormatBlocks.h"
#include "container/MenuList.h"
#include "playback/DeliveryLimits.h"
#include "playback/NextChunkRule.h"
#include "playback/SampleTiming.h"
#include "subtitle/SubtitlePacket.h"
#include "support/MediaTime.h"

GST_DEBUG_CATEGORY_EXTERN(vexo_demux_debug);
#define GST_CAT_DEFAULT vexo_demux_debug

namespace vexo::gst {

namespace {

constexpr std::uint8_t bitOf(std::size_t index) { return static_cast<std::uint8_t>(1u << index); }

}  // namespace

struct VexoDemux::Chunk {
    std::uint64_t position = 0;
    std::uint32_t length = 0;
    StreamKind kind = StreamKind::None;
    std::uint32_t entry = 0;
    std::uint32_t stream = 0;
    bool keyFrame = false;
    bool startChunkOfStream = false;
    bool whole = true;  // every byte read from the file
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
        return startStreaming();
    }
    {
        // From here the application's threads leave the controller and the pads alone.
        std::lock_guard<std::mutex> life(lifeLock_);
        opened_ = false;
    }
    quit_ = true;
    wake();
    const bool stopped = gst_pad_stop_task(sinkPad_) != FALSE;
    // A seek that began before waits for the stream lock: it sees the quit and ends, and the pads go
    // only then. The controller stays until the next opening replaces it, as a thread may still read it.
    GST_PAD_STREAM_LOCK(sinkPad_);
    gst_flow_combiner_clear(combiner_);
    for (OutputPad& pad : pads_) {
        gst_pad_set_active(pad.pad, FALSE);
        gst_element_remove_pad(element_, pad.pad);
    }
    pads_.clear();
    tracks_.clear();
    reader_.release();
    if (collection_) gst_object_unref(collection_);
    collection_ = nullptr;
    GST_PAD_STREAM_UNLOCK(sinkPad_);
    {
        std::lock_guard<std::mutex> lock(requestLock_);
        trackRequest_.reset();
        trackRequested_ = false;
    }
    return stopped;
}

bool VexoDemux::startStreaming() {
    return gst_pad_start_task(
               sinkPad_, [](gpointer self) { static_cast<VexoDemux*>(self)->loop(); }, this, nullptr) != FALSE;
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
    // Only a post (every one of ours sets the flag after it) gives the queue something to dispatch.
    if (eventsPosted_.load(std::memory_order_acquire) && eventsPosted_.exchange(false, std::memory_order_acq_rel) &&
        controller_->queueLength() > 0) {
        controller_->dispatchQueued();
        playingStale_ = true;
        postNavigationState();
        return;
    }
    // After the menu events: a title started by a key just before is the one whose tracks are chosen.
    std::optional<TrackRequest> request;
    if (trackRequested_.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(requestLock_);
        request = std::exchange(trackRequest_, std::nullopt);
        trackRequested_ = false;
    }
    if (request) {
        applyTrackChoice(request->choice ? *request->choice : nextChoice(request->next));
        playingStale_ = true;
    }
    if (playingStale_) notePlaying();
    if (canDeliver())
        step();
    else
        waitForWork();
}

bool VexoDemux::canDeliver() const {
    return controller_->deliveryEnabled() && !flushing_.load() && !quit_.load() && !position_.titleEnded.load() &&
           !position_.menuEndPosted() && !downstreamEnded_;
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

bool VexoDemux::stopped() const {
    return GST_STATE(element_) <= GST_STATE_READY && GST_STATE_PENDING(element_) != GST_STATE_PAUSED;
}

// ---- opening ---------------------------------------------------------------------------------------------

bool VexoDemux::open() {
    {
        std::lock_guard<std::mutex> life(lifeLock_);
        controller_ = std::make_unique<DemuxUtility>(host_, position_.trickStep);
    }
    host_.reset();
    position_.restart(RestartReason::Open);
    // Nothing here keeps an audio end from an earlier file: a title that starts with audio off owes one.
    position_.audioEndPending = true;
    appliedRate_ = 1.0;
    downstreamEnded_ = false;
    segmentTime_ = 0;
    cutChunkReported_ = false;
    audioFormat_.reset();
    playingStale_ = true;
    eventsPosted_ = true;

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
    // The controller plays a file whose menu does not load as a plain one: its first segment alone, which
    // in a file made for its menus is not what the viewer asked for, and would say nothing of why.
    if (!controller_->hasMenu() && findMenuList(reader_)) {
        fail("the file's menus cannot be played: " + menuProblem());
        return false;
    }
    // A cut file plays as far as it goes: its menus and the titles before the cut stay whole.
    if (const std::optional<SegmentOverrun> overrun = segmentOverrun(reader_))
        GST_ELEMENT_WARNING(element_, STREAM, DEMUX,
                            ("%s; what lies past the end does not play", describe(*overrun).c_str()), (nullptr));
    createPads();
    {
        std::lock_guard<std::mutex> life(lifeLock_);
        opened_.store(true, std::memory_order_release);
    }
    return true;
}

std::string VexoDemux::menuProblem() {
    if (std::optional<std::string> chunk = menuChunkProblem(reader_)) return *chunk;
    const MenuDriver& driver = controller_->driver();
    if (driver.hasModel() && driver.segmentPosition() > 0) {
        const auto position = static_cast<std::uint64_t>(driver.segmentPosition());
        SegmentHeader segment;
        if (segment.parse(position, reader_) != kS_OK)
            return "the segment its starting menu plays (at byte " + std::to_string(position) + ") does not parse" +
                   (segment.error() ? ": " + segment.error()->reason : "");
    }
    return "its starting menu does not load";
}

void VexoDemux::createPads() {
    const bool menu = host_.menuMode();
    const SegmentHeader* segment = controller_->currentSegment();
    const bool wantAudio = menu || (segment && segment->audioCount() > 0);
    const bool wantSubtitles = menu || (segment && segment->subtitleCount() > 0);
    if (!menu && segment) {
        const std::int64_t frameDuration = segment->averageFrameDuration();
        position_.averageFrameDuration = frameDuration;
        position_.titleDuration = framesToUnits(
            static_cast<std::int64_t>(segment->streamCount() ? segment->entryCount(0) : 0), frameDuration);
    }

    std::vector<StreamKind> kinds{StreamKind::Video};
    if (wantAudio) kinds.push_back(StreamKind::Audio);
    if (wantSubtitles) kinds.push_back(StreamKind::Subtitle);
    GstElementClass* klass = GST_ELEMENT_GET_CLASS(element_);
    for (StreamKind kind : kinds) {
        OutputPad out;
        out.kind = kind;
        GstPadTemplate* templ = gst_element_class_get_pad_template(klass, streamKindName(kind));
        out.pad = gst_pad_new_from_template(templ, streamKindName(kind));
        gst_pad_set_event_function(out.pad, [](GstPad*, GstObject* parent, GstEvent* event) -> gboolean {
            return demuxOf(GST_ELEMENT(parent))->sourceEvent(event);
        });
        gst_pad_set_query_function(out.pad, [](GstPad* pad, GstObject* parent, GstQuery* query) -> gboolean {
            return demuxOf(GST_ELEMENT(parent))->sourceQuery(pad, query);
        });
        gst_pad_use_fixed_caps(out.pad);
        gst_pad_set_active(out.pad, TRUE);
        gchar* id = gst_pad_create_stream_id(out.pad, element_, streamKindName(kind));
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
                if (const auto wave = readRecord<WaveFormatEx>(block))
                    out.blockDuration = audioBlockDuration(wave->blockAlign, wave->samplesPerSec);
        }
        pads_.push_back(out);
    }
    controller_->applyPlayList();
    // A title that starts with audio on has no renderer to finish while audio is off.
    if (const OutputPad* audio = padOfKind(StreamKind::Audio); audio && !audio->off) position_.audioEndPending = false;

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
    state.trickStep = position_.trickStep.load();
    state.videoFrameCounter = position_.videoFrameCounter;
    state.subtitleSampleCounter = position_.subtitleSampleCounter;
    state.hasMenu = controller_->hasMenu();
    state.menuSegment = playing_ && playing_->isMenuSegment();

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
        chunk.stream = decision.kind == StreamKind::Audio      ? playingStreams_.audio
                       : decision.kind == StreamKind::Subtitle ? playingStreams_.subtitle
                                                               : playingStreams_.video;
        chunk.startChunkOfStream = cursors.isStartChunk(decision.kind);
        // A parsed segment does not change: its index is read without the cursors' lock.
        chunk.keyFrame = decision.kind == StreamKind::Video && playing_ && chunk.stream < playing_->streamCount() &&
                         playing_->index(chunk.stream).isKey(chunk.entry);

        // A longer chunk is cut to the room a step has, as the filter's reader buffer cuts it.
        const std::size_t length = std::min<std::size_t>(chunk.length, kChunkBufferSize);
        // The file source's buffer goes downstream as it is, without a copy.
        GstBuffer* data = reader_.pull(chunk.position, length);
        if (data) {
            data = gst_buffer_make_writable(data);
        } else {
            data = gst_buffer_new_allocate(nullptr, length, nullptr);
            GstMapInfo map;
            if (length > 0 && gst_buffer_map(data, &map, GST_MAP_WRITE)) {
                std::uint64_t total = 0;
                if (failed(reader_.length(total))) total = 0;
                const ReadOutcome read = readAt(reader_, total, chunk.position,
                                                std::span<std::byte>(reinterpret_cast<std::byte*>(map.data), length));
                // What the read did not fill holds zeros, never stale bytes; such a chunk is timed as the
                // others but not pushed, as a decoder would take the zeros for data.
                const std::size_t filled = std::min(read.bytes, length);
                std::fill(map.data + filled, map.data + length, 0);
                gst_buffer_unmap(data, &map);
                chunk.whole = filled == length;
                if (!chunk.whole && !cutChunkReported_) {
                    cutChunkReported_ = true;
                    GST_ELEMENT_WARNING(
                        element_, STREAM, DEMUX,
                        ("a chunk runs past the end of the file: stream %u, entry %u, at byte %" G_GUINT64_FORMAT
                         ", %u bytes, of a file of %" G_GUINT64_FORMAT " bytes; such chunks do not play",
                         chunk.stream, chunk.entry, chunk.position, chunk.length, total),
                        (nullptr));
                }
            }
        }
        deliver(chunk, data);
        return;
    }
    case ChunkOutcome::MenuMediaEnded:
        // Once: the menu's end action may give nothing to play, and the next pass must not ask again.
        if (position_.takeMenuEnd()) postEvent(MenuEventId::MenuFinished, 0, 0);
        return;
    case ChunkOutcome::TitleEnded:
        position_.titleEnded = true;
        cursors.rewindCounters();
        if (state.hasMenu) postEvent(MenuEventId::TitleEnd, 0, 0);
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
    in.frameCounter = position_.videoFrameCounter;
    in.frameDuration = position_.averageFrameDuration.load();
    in.entry = chunk.entry;
    in.keyFrame = chunk.keyFrame;
    in.startChunkOfStream = chunk.startChunkOfStream;
    in.startChunk = position_.startChunk;
    const VideoSampleOut out = timeVideoSample(in);
    position_.videoFrameCounter = out.nextFrameCounter;
    pad.lastSampleTime = out.stop;
    position_.currentVideoChunk = chunk.entry;
    if (!out.deliver || !chunk.whole) {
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
    if (audio && audio->off && position_.audioEndPending) sendAudioEnd();
    keepSparseStreamUp(videoTime);
}

void VexoDemux::deliverAudio(OutputPad& pad, const Chunk& chunk, GstBuffer* data) {
    StreamCursors& cursors = controller_->cursors();
    // The step took the chunk from the playing audio stream.
    const std::uint32_t stream = chunk.stream;
    // Read once a stream of a segment: a chunk is timed by it, and the stream seldom changes.
    const SegmentHeader* segment = playing_;
    if (!audioFormat_ || audioFormat_->segment != segment || audioFormat_->stream != stream) {
        audioFormat_ = AudioFormatOf{segment, stream, std::nullopt};
        std::span<const std::byte> block;
        if (cursors.streamKind(stream) == StreamKind::Audio && cursors.streamFormat(stream, block) == kS_OK)
            if (const auto wave = readRecord<WaveFormatEx>(block))
                audioFormat_->format = AudioFormatView{wave->blockAlign, wave->samplesPerSec, wave->avgBytesPerSec};
    }
    const std::optional<AudioFormatView>& format = audioFormat_->format;
    AudioSampleIn in;
    in.lastSampleTime = pad.lastSampleTime;
    in.sampleCounter = position_.audioSampleCounter;
    in.blockDuration = pad.blockDuration;
    in.format = format;
    in.length = static_cast<std::int64_t>(gst_buffer_get_size(data));
    in.startChunkOfStream = chunk.startChunkOfStream;
    in.off = pad.off;
    const AudioSampleOut out = timeAudioSample(in);
    pad.blockDuration = out.blockDuration;
    pad.lastSampleTime = out.lastSampleTime;
    position_.audioSampleCounter = out.nextSampleCounter;
    if (!out.deliver || !chunk.whole) {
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
    if (!chunk.whole) {
        gst_buffer_unref(data);
        return;
    }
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
    input.playbackStartOffset = position_.playbackStartOffset;
    const OutputPad* video = padOfKind(StreamKind::Video);
    input.videoLastSampleTime = video ? video->lastSampleTime : 0;

    const std::size_t room = std::min(packet.size + kSubtitleTrailerSize, kChunkBufferSize);
    GstBuffer* out = gst_buffer_new_allocate(nullptr, room, nullptr);
    GstMapInfo outMap;
    SubtitleStep step;
    if (gst_buffer_map(out, &outMap, GST_MAP_WRITE)) {
        step =
            prepareSubtitleSample(input, std::span<std::byte>(reinterpret_cast<std::byte*>(outMap.data), outMap.size));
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
    ++position_.subtitleSampleCounter;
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
    GST_BUFFER_DURATION(dvd) =
        forGood ? GST_CLOCK_TIME_NONE : toClockTime(step.sample.end) - toClockTime(step.sample.start);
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

// ---- what the host carries out -------------------------------------------------------------------------

void VexoDemux::markMediaTypeChanged() {
    for (OutputPad& pad : pads_) pad.typeChanged = true;
    playingStale_ = true;
}

void VexoDemux::notePlaying() {
    playing_ = controller_->currentSegment();
    const StreamCursors& cursors = controller_->cursors();
    playingStreams_ = {cursors.videoStream(), cursors.audioStream(), cursors.subtitleStream()};
    playingStale_ = false;
}

void VexoDemux::clearFinished() {
    for (OutputPad& pad : pads_) pad.finished = false;
    position_.menuMayPlayAgain();
}

void VexoDemux::resetTiming() { restart(RestartReason::TitleStart); }

void VexoDemux::restart(RestartReason reason, std::uint32_t startAt) {
    const PinRestart asked = position_.restart(reason, startAt);
    for (OutputPad& pad : pads_) {
        if (asked.reposition) pad.reposition();
        if (asked.newSegmentDue) pad.segmentOwed = true;
        if (asked.endOfStreamAllowed) pad.endOfStreamSent = false;
    }
}

void VexoDemux::setTiming(std::int64_t averageFrameDuration, std::int64_t titleDuration) {
    position_.averageFrameDuration = averageFrameDuration;
    position_.titleDuration = titleDuration;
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

void VexoDemux::postControllerEvent(MenuEventId event, std::int32_t a, std::int32_t b) {
    // Any event but the menu's own end may give the menu something to play again.
    if (event != MenuEventId::MenuFinished) position_.menuMayPlayAgain();
    GstStructure* s = gst_structure_new("vexo-menu-event", "event", G_TYPE_INT, toInt(event), "a", G_TYPE_INT, a, "b",
                                        G_TYPE_INT, b, nullptr);
    gst_element_post_message(element_, gst_message_new_element(GST_OBJECT(element_), s));
}

void VexoDemux::postNavigationState() {
    const MenuDriver& driver = controller_->driver();
    GstStructure* s = gst_structure_new("vexo-navigation", "result", G_TYPE_INT, controller_->lastNavigationResult(),
                                        "kind", G_TYPE_INT, static_cast<gint>(driver.playKind()), "state", G_TYPE_INT,
                                        static_cast<gint>(driver.navigationState()), "menu", G_TYPE_INT,
                                        driver.currentMenuId(), "button", G_TYPE_INT, driver.currentButtonId(), "title",
                                        G_TYPE_INT, driver.currentTitleId(), nullptr);
    gst_element_post_message(element_, gst_message_new_element(GST_OBJECT(element_), s));
}

void VexoDemux::repositionAtNavigationStart() {
    const std::int32_t frame = controller_->driver().videoStartFrame();
    const auto start = static_cast<std::uint32_t>(frame < 0 ? 0 : frame);
    GST_DEBUG_OBJECT(element_, "repositioning at frame %d", frame);
    seekSeqnum_ = gst_util_seqnum_next();
    controller_->cursors().rewindAndAlign();
    restart(RestartReason::Seek, start);
    segmentTime_ = position_.playbackStartOffset.load();
    // Times start again at 0: downstream's running time with them, as after a flushing seek.
    flushDownstream(true);
}

void VexoDemux::flushInPlace() {
    restart(RestartReason::Flush);
    // The times run on: the running time too.
    flushDownstream(false);
}

void VexoDemux::postEvent(MenuEventId event, std::int32_t a, std::int32_t b) {
    controller_->post(event, a, b);
    eventsPosted_.store(true, std::memory_order_release);
}

std::int64_t VexoDemux::currentPosition() const {
    return framesToUnits(position_.currentVideoChunk.load(), position_.averageFrameDuration.load());
}

}  // namespace vexo::gst
