/*
 * Runs the filter's main thread, which dispatches queued controller events and, while delivery is
 * allowed, has the pull pin read one chunk per pass. NextChunk picks a chunk under the position
 * lock and stamps its request with the position epoch; PrepareAndDeliver takes a filled sample
 * with such a request, times it and sends it on the pin of its kind. The lock is not held between
 * the two, so the delivery steps take it again and drop a sample whose epoch has passed. Waits for
 * a pin's own sample come before the lock, while samples go out under it, in step with the
 * counters.
 */
#include "demux/DemuxDelivery.h"

#include "container/Records.h"
#include "container/Trace.h"
#include "demux/CDemuxInputPin.h"
#include "demux/CDemuxOutputPin.h"
#include "demux/CVexoWowDemux.h"
#include "demux/ExternalControllerLink.h"
#include "demux/TrackListPublisher.h"
#include "playback/NextChunkRule.h"
#include "playback/SampleTiming.h"
#include "subtitle/SubtitlePacket.h"

#include <new>

namespace vexo {

namespace {

// One bit per pin slot: index 0 gives 1, index 2 gives 4. The cast keeps eight bits, so an index
// above 7 would give 0 and match no pin.
constexpr std::uint8_t bitOf(std::size_t index) { return static_cast<std::uint8_t>(1u << index); }

// The part of a wave format the timing reads; none when the block is too short for it.
std::optional<AudioFormatView> AudioFormatOf(std::span<const std::byte> block) {
    const auto wave = readRecord<WaveFormatEx>(block);
    if (!wave) return std::nullopt;
    return AudioFormatView{wave->blockAlign, wave->samplesPerSec, wave->avgBytesPerSec};
}

// Reads the bitmap header at the start of the block; none when the block is too short to hold one.
std::optional<FrameSize> FrameSizeOf(std::span<const std::byte> block) {
    const auto header = readRecord<BitmapInfoHeader>(block);
    if (!header) return std::nullopt;
    return FrameSize{header->width, header->height};
}

}  // namespace

// Entry point of the main thread. Its objects come by name from the thread; when one is missing it
// returns before COM, the thread id or the link is touched, so there is nothing to undo.
std::uint32_t DemuxDelivery::MainThreadBody(NamedThread& thread) {
    auto* demux = thread.LookupAs<CVexoWowDemux>("Filter");
    auto* delivery = thread.LookupAs<DemuxDelivery>("Delivery");
    auto* link = thread.LookupAs<ExternalControllerLink>("Link");
    if (!demux || !delivery || !link) return 0;
    // The result is kept because only a successful call may be paired with CoUninitialize.
    // S_FALSE, for COM already initialized on this thread, counts as success and needs its pair
    // too.
    const HRESULT hrCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // Set before the link attaches and the first event is dispatched: calls into the graph from
    // the main thread are treated differently from those of other threads, so the id must be known
    // by then.
    demux->SetMainThreadId(GetCurrentThreadId());
    link->Attach();
    std::uint32_t result = 0;
    try {
        result = delivery->Loop(thread);
    } catch (const std::bad_alloc&) {
        // What a file claims is bounded before it is allocated; a process out of memory all the same
        // stops delivering, and the filter and the process go on.
        trace("main thread: not enough memory; delivery stops\n");
    }
    // Reached after a normal end and after running out of memory alike, so the controller learns
    // in both cases that its queue is no longer dispatched from here.
    delivery->m_Controller.setDispatcherRunning(false);
    // The command thread stops before the controller is let go.
    link->Release();
    // The system may give the id of an ended thread to a new one, so it is not left standing after
    // this thread's work.
    demux->SetMainThreadId(0);
    if (SUCCEEDED(hrCom)) CoUninitialize();
    return result;
}

// Stop requests and the quit flag are looked at between passes only, so a chunk being read is
// finished first. The idle wait has a time limit, which means that a change made without waking
// the thread is still noticed.
std::uint32_t DemuxDelivery::Loop(NamedThread& thread) {
    auto* reader = thread.LookupAs<CDemuxPullPin>("PullPin");
    auto* controller = thread.LookupAs<DemuxUtility>("DemuxUtility");
    if (!reader || !controller) return 0;
    while (!thread.StopRequested() && !m_bQuit.load()) {
        // Events go first because they can change what should be read next. Only a dispatch that
        // returns true skips the read; after any other the same pass goes on to it.
        if (controller->queueLength() > 0 && controller->dispatchQueued()) {
            // The graph is about to be restarted: give the restart a moment before reading on.
            WaitForSingleObject(m_Demux.WakeEvent(), kIdleWaitMs);
            continue;
        }
        if (CanDeliver())
            reader->ReadChunk();
        else
            WaitForSingleObject(m_Demux.WakeEvent(), kIdleWaitMs);
    }
    return 0;
}

// A snapshot of separate flags, taken without a lock, so it may be out of date at once; NextChunk
// and the delivery steps test the flush again. A title change holds reading back only when a
// restart is wanted for it; otherwise the new title is read on in place. The input pin is tested
// before its reader is used.
bool DemuxDelivery::CanDeliver() {
    const DemuxState& s = m_State;
    CDemuxInputPin* input = m_Demux.InputPin();
    return m_Controller.deliveryEnabled() && !m_Demux.IsStopped() && !s.flushing.load() && !s.titleEnded.load() &&
           input && input->Reader().IsActive() && !s.stopping.load() && !s.menuEndPosted() &&
           !(s.titleChanged.load() && s.restartOnTitleChange.load());
}

// Fills the request and returns true when there is a chunk to read; false means a flush or an end.
// The position lock is held throughout, so the pin states, the counters, the cursors and the epoch
// in the request all belong to one position.
bool DemuxDelivery::NextChunk(ChunkRequest& request) {
    DemuxState& s = m_State;
    DemuxUtility& controller = m_Controller;
    StreamCursors& cursors = controller.cursors();
    std::lock_guard<std::mutex> position(s.positionLock);
    if (s.flushing.load()) return false;

    // The rule works on copies of the state, not on the pins. Pin numbers start at 1 and slots at
    // 0, so slot 2 describes output pin 3.
    NextChunkState state;
    CDemuxOutputPin* pins[kMaxOutputPins] = {};
    for (std::size_t i = 0; i < kMaxOutputPins; ++i) {
        pins[i] = m_Demux.OutputPin(static_cast<int>(i) + 1);
        if (!pins[i]) continue;
        PinView& view = state.pins[i];
        view.exists = true;
        view.connected = pins[i]->IsConnected() != FALSE;
        view.kind = pins[i]->Kind();
        view.lastSampleTime = pins[i]->lastSampleTime.load();
        view.finished = pins[i]->finished.load();
        view.off = pins[i]->off.load();
        view.endOfStreamSent = pins[i]->endOfStreamSent.load();
    }
    state.trickStep = s.trickStep.load();
    state.videoFrameCounter = s.videoFrameCounter.load();
    state.subtitleSampleCounter = s.subtitleSampleCounter.load();
    state.hasMenu = controller.hasMenu();
    state.menuSegment = controller.isMenuSegment();

    CursorChunkSource source(cursors);
    const NextChunkDecision decision = decideNextChunk(state, source);
    // Both masks are applied whatever the outcome, so a pass that yields a chunk for one pin can
    // also end another pin's stream. An endOfStream of 4, for example, ends slot 2, which is
    // output pin 3.
    for (std::size_t i = 0; i < kMaxOutputPins; ++i) {
        if (!pins[i]) continue;
        if (decision.finished & bitOf(i)) pins[i]->finished = true;
        if (decision.endOfStream & bitOf(i)) pins[i]->DeliverEndOfStream();
    }

    switch (decision.outcome) {
    case ChunkOutcome::Chunk:
        request.position = decision.chunk.position;
        request.length = decision.chunk.length;
        request.kind = decision.kind;
        request.entry = decision.chunk.entry;
        // Taken under the same lock as the cursor's position. Stale compares it later to recognize
        // a chunk picked before a repositioning.
        request.epoch = s.positionEpoch.load();
        // Audio and subtitle delivery compare this with the stream selected by then, so a chunk
        // picked before a switch of track is dropped even when the epoch is unchanged.
        request.stream = decision.kind == StreamKind::Audio      ? cursors.audioStream()
                         : decision.kind == StreamKind::Subtitle ? cursors.subtitleStream()
                                                                 : cursors.videoStream();
        request.startChunkOfStream = cursors.isStartChunk(decision.kind);
        request.keyFrame =
            decision.kind == StreamKind::Video && cursors.isKeyFrame(cursors.videoStream(), request.entry);
        return true;
    case ChunkOutcome::MenuMediaEnded:
        // Once: the menu's end action may give nothing to play, and the next pass must not ask again.
        if (s.takeMenuEnd()) controller.post(MenuEventId::MenuFinished, 0, 0);
        return false;
    case ChunkOutcome::TitleEnded:
        // Keeps CanDeliver false until the flag is cleared, so the loop idles instead of finding
        // the same end again in each pass. The event is posted only for a file with a menu.
        s.titleEnded = true;
        cursors.rewindCounters();
        if (state.hasMenu) controller.post(MenuEventId::TitleEnd, 0, 0);
        return false;
    }
    return false;
}

// True when a sample picked at this epoch must no longer go out. MustGiveUp asks without the
// position lock, as an early way out; the delivery steps ask again under the lock before they
// change counters.
bool DemuxDelivery::Stale(std::uint32_t epoch) {
    const DemuxState& s = m_State;
    return s.flushing.load() || s.positionEpoch.load() != epoch;
}

// The condition handed to GetOwnSample with each request for a sample: stop, flush, repositioning
// and a lost connection all make the sample pointless.
bool DemuxDelivery::MustGiveUp(CDemuxOutputPin* pin, std::uint32_t epoch) {
    return m_State.stopping.load() || m_Demux.IsStopped() || Stale(epoch) || !pin->IsConnected();
}

// S_OK also covers samples that were dropped, and the pin's own delivery result is not passed on.
// S_FALSE means that the chunk's pin is not connected, E_POINTER that there was no sample.
HRESULT DemuxDelivery::PrepareAndDeliver(IMediaSample* pSample, const ChunkRequest& request) {
    if (!pSample) return E_POINTER;
    DemuxState& s = m_State;
    // Dropped at once: waiting here for the flush to end would hold the reader lock that Stop waits for.
    if (s.flushing.load()) return S_OK;
    // The graph is about to be restarted for the new title.
    if (s.titleChanged.load() && s.restartOnTitleChange.load()) return S_OK;
    // The exchange lets one sample do the work of a start. It stands after the drops above, so a
    // discarded sample does not use it up.
    if (!s.started.exchange(true)) {
        m_Demux.StartInputCapture();
        m_Tracks.PublishTrackList();
    }
    // A blank that is due goes out ahead of a chunk of any kind; it need not wait for the next
    // subtitle chunk, which may be far off.
    if (CDemuxOutputPin* subtitles = m_Demux.OutputPin(s.subtitlePinNumber.load());
        subtitles && subtitles->clearDue.load())
        DeliverBlankSubtitle(subtitles, request.epoch);

    CDemuxOutputPin* pin = nullptr;
    // Video is fixed on pin 1, while the audio and subtitle pin numbers are read from the shared
    // state.
    switch (request.kind) {
    case StreamKind::Video: pin = m_Demux.OutputPin(1); break;
    case StreamKind::Audio: pin = m_Demux.OutputPin(s.audioPinNumber.load()); break;
    case StreamKind::Subtitle: pin = m_Demux.OutputPin(s.subtitlePinNumber.load()); break;
    case StreamKind::None: break;
    }
    if (!pin) return S_OK;
    if (!pin->IsConnected()) return S_FALSE;

    switch (request.kind) {
    case StreamKind::Video: return DeliverVideo(pin, pSample, request);
    case StreamKind::Audio: return DeliverAudio(pin, pSample, request);
    case StreamKind::Subtitle: return DeliverSubtitle(pin, pSample, request);
    case StreamKind::None: break;
    }
    return S_OK;
}

// Times the sample from the frame counter and sends it under the position lock, then lets go of
// the lock to end the audio stream if that is pending.
HRESULT DemuxDelivery::DeliverVideo(CDemuxOutputPin* pin, IMediaSample* pSample, const ChunkRequest& request) {
    DemuxState& s = m_State;
    std::unique_lock<std::mutex> position(s.positionLock);
    if (Stale(request.epoch)) return S_OK;

    VideoSampleIn in;
    in.frameCounter = s.videoFrameCounter.load();
    in.frameDuration = s.averageFrameDuration.load();
    in.entry = request.entry;
    in.keyFrame = request.keyFrame;
    in.startChunkOfStream = request.startChunkOfStream;
    in.startChunk = s.startChunk.load();
    const VideoSampleOut out = timeVideoSample(in);
    // Written back before the test for delivery, so that a sample the timing withholds still
    // leaves the state right for the next one.
    s.videoFrameCounter = out.nextFrameCounter;
    pin->lastSampleTime = out.stop;
    s.currentVideoChunk = request.entry;
    if (!out.deliver) return S_OK;

    REFERENCE_TIME start = out.start, stop = out.stop;
    LONGLONG mediaStart = out.mediaStart, mediaStop = out.mediaStop;
    pSample->SetTime(&start, &stop);
    pSample->SetMediaTime(&mediaStart, &mediaStop);
    pSample->SetSyncPoint(out.syncPoint ? TRUE : FALSE);
    pSample->SetDiscontinuity(out.discontinuity ? TRUE : FALSE);
    pSample->SetPreroll(FALSE);
    CommonDelivery(pin, pSample);

    CDemuxOutputPin* audio = m_Demux.OutputPin(s.audioPinNumber.load());
    const bool audioEnd = audio && audio->off.load() && s.audioEndPending.load();
    // Copied while the lock is held: once it is released a repositioning may restart the counter.
    // The epoch passed along lets SendAudioEnd notice that.
    const std::uint32_t frames = s.videoFrameCounter.load();
    const std::int64_t frameDuration = in.frameDuration;
    position.unlock();
    // The buffer wait happens outside the position lock, so that a repositioning is never held up by it.
    if (audioEnd) SendAudioEnd(frames, frameDuration, request.epoch);
    return S_OK;
}

// The format stays empty without a selected audio stream or with a block that is too short, and
// the timing is then left to cope without it.
HRESULT DemuxDelivery::DeliverAudio(CDemuxOutputPin* pin, IMediaSample* pSample, const ChunkRequest& request) {
    DemuxState& s = m_State;
    std::span<const std::byte> block;
    std::optional<AudioFormatView> format;
    if (m_Demux.StreamFormat(StreamKind::Audio, block) == S_OK) format = AudioFormatOf(block);

    std::lock_guard<std::mutex> position(s.positionLock);
    if (Stale(request.epoch) || request.stream != m_Controller.cursors().audioStream()) return S_OK;
    AudioSampleIn in;
    in.lastSampleTime = pin->lastSampleTime.load();
    in.sampleCounter = s.audioSampleCounter.load();
    in.blockDuration = pin->blockDuration.load();
    in.format = format;
    in.length = pSample->GetActualDataLength();
    in.startChunkOfStream = request.startChunkOfStream;
    in.off = pin->off.load();
    const AudioSampleOut out = timeAudioSample(in);
    // The results become the input of the next audio sample, so they are stored even when this one
    // is not delivered, as may happen while the pin is off.
    pin->blockDuration = out.blockDuration;
    pin->lastSampleTime = out.lastSampleTime;
    s.audioSampleCounter = out.nextSampleCounter;
    if (!out.deliver) return S_OK;

    REFERENCE_TIME start = out.start, stop = out.stop;
    pSample->SetPreroll(FALSE);
    pSample->SetTime(&start, &stop);
    pSample->SetDiscontinuity(out.discontinuity ? TRUE : FALSE);
    // An empty value means no decision: the sample keeps the flag it arrived with.
    if (out.syncPoint) pSample->SetSyncPoint(*out.syncPoint ? TRUE : FALSE);
    CommonDelivery(pin, pSample);
    return S_OK;
}

// The sample that was read serves only as the source; what goes out is a sample of the pin's own,
// filled from the packet. It is fetched before the position lock is taken, because waiting for it
// under the lock would hold up a repositioning.
HRESULT DemuxDelivery::DeliverSubtitle(CDemuxOutputPin* pin, IMediaSample* pSample, const ChunkRequest& request) {
    DemuxState& s = m_State;
    ComPtr<IMediaSample> out;
    if (FAILED(pin->GetOwnSample(out.put(), [&] { return MustGiveUp(pin, request.epoch); })) || !out) return S_OK;

    BYTE* packetData = nullptr;
    BYTE* outData = nullptr;
    pSample->GetPointer(&packetData);
    out->GetPointer(&outData);
    const long packetLength = pSample->GetActualDataLength();
    const long outSize = out->GetSize();
    if (!outData || outSize <= 0) return S_OK;
    SubtitleStepInput input;
    if (packetData && packetLength > 0)
        input.packet = std::span<const std::byte>(reinterpret_cast<const std::byte*>(packetData),
                                                  static_cast<std::size_t>(packetLength));
    input.entry = request.entry;
    std::span<const std::byte> block;
    if (m_Demux.StreamFormat(StreamKind::Subtitle, block) == S_OK) input.formatFrameSize = FrameSizeOf(block);
    input.menuSegment = m_Controller.isMenuSegment();

    std::lock_guard<std::mutex> position(s.positionLock);
    // Position and track may both have changed during the wait for the sample, so both are checked
    // here, before any state is touched.
    if (Stale(request.epoch) || request.stream != m_Controller.cursors().subtitleStream()) return S_OK;
    input.playbackStartOffset = s.playbackStartOffset.load();
    CDemuxOutputPin* video = m_Demux.OutputPin(1);
    input.videoLastSampleTime = video ? video->lastSampleTime.load() : 0;
    const SubtitleStep step = prepareSubtitleSample(
        input, std::span<std::byte>(reinterpret_cast<std::byte*>(outData), static_cast<std::size_t>(outSize)));
    switch (step.outcome) {
    // NextChunk passes this flag to the rule in its next pass.
    case SubtitleStep::Outcome::StreamEnded: pin->finished = true; return S_OK;
    case SubtitleStep::Outcome::TooLarge:
        trace("Subtitle packet of %ld bytes does not fit the sample\n", packetLength);
        return S_OK;
    case SubtitleStep::Outcome::Deliver: break;
    }
    REFERENCE_TIME start = step.sample.start, stop = step.sample.end;
    LONGLONG mediaStart = step.sample.mediaStart, mediaStop = step.sample.mediaEnd;
    out->SetActualDataLength(static_cast<long>(step.sample.length));
    out->SetTime(&start, &stop);
    out->SetMediaTime(&mediaStart, &mediaStop);
    // Counter and time move on even when the pin is off, because NextChunk gives both to the rule
    // that picks the next chunk.
    ++s.subtitleSampleCounter;
    pin->lastSampleTime = step.sample.lastSampleTime;
    if (pin->off.load()) return S_OK;
    out->SetPreroll(FALSE);
    out->SetDiscontinuity(request.startChunkOfStream ? TRUE : FALSE);
    CommonDelivery(pin, out.get());
    return S_OK;
}

// Sends a blank picture timed from the last video sample. The request stays due when no sample can
// be had or the epoch has passed, so a later chunk tries again; on an unconnected pin it is
// dropped.
void DemuxDelivery::DeliverBlankSubtitle(CDemuxOutputPin* pin, std::uint32_t epoch) {
    if (!pin->IsConnected()) {
        pin->clearDue = false;
        return;
    }
    ComPtr<IMediaSample> out;
    if (FAILED(pin->GetOwnSample(out.put(), [&] { return MustGiveUp(pin, epoch); })) || !out) return;
    BYTE* data = nullptr;
    out->GetPointer(&data);
    const long size = out->GetSize();
    if (!data || size <= 0) return;
    std::span<const std::byte> block;
    std::optional<FrameSize> frame;
    if (m_Demux.StreamFormat(StreamKind::Subtitle, block) == S_OK) frame = FrameSizeOf(block);

    DemuxState& s = m_State;
    std::lock_guard<std::mutex> position(s.positionLock);
    // The order matters: a stale call returns before the exchange and leaves the blank due. The
    // exchange then takes the request, even if no blank can be made for the frame and buffer.
    if (Stale(epoch) || !pin->clearDue.exchange(false)) return;
    CDemuxOutputPin* video = m_Demux.OutputPin(1);
    const std::optional<SubtitleSample> blank =
        blankSubtitleSample(frame, video ? video->lastSampleTime.load() : 0,
                            std::span<std::byte>(reinterpret_cast<std::byte*>(data), static_cast<std::size_t>(size)));
    if (!blank) return;
    REFERENCE_TIME start = blank->start, stop = blank->end;
    out->SetActualDataLength(static_cast<long>(blank->length));
    out->SetTime(&start, &stop);
    out->SetPreroll(FALSE);
    out->SetDiscontinuity(FALSE);
    CommonDelivery(pin, out.get());
}

// Ends the stream of an audio pin that is off, at a time worked out from the video frames. Every
// early return leaves audioEndPending set, so a later video sample tries again.
void DemuxDelivery::SendAudioEnd(std::uint32_t videoFrames, std::int64_t frameDuration, std::uint32_t epoch) {
    DemuxState& s = m_State;
    CDemuxOutputPin* audio = m_Demux.OutputPin(s.audioPinNumber.load());
    if (!audio || !audio->IsConnected()) return;
    ComPtr<IMediaSample> sample;
    if (FAILED(audio->GetOwnSample(sample.put(), [&] { return MustGiveUp(audio, epoch); })) || !sample) return;

    std::lock_guard<std::mutex> position(s.positionLock);
    // The wait above ran without the lock, so the pending end may have been withdrawn meanwhile.
    if (Stale(epoch) || !s.audioEndPending.load()) return;
    const AudioEndOut times = timeAudioEnd(videoFrames, frameDuration);
    REFERENCE_TIME start = times.start, stop = times.stop;
    sample->SetActualDataLength(0);
    sample->SetTime(&start, &stop);
    sample->SetDiscontinuity(TRUE);
    sample->SetSyncPoint(TRUE);
    // CommonDelivery is not used here, so the segment is announced directly; it has to reach the
    // pin before the sample.
    m_Demux.AnnounceSegment(audio);
    // Deliver takes over one reference, hence the detach; the end of stream must follow the
    // sample.
    audio->Deliver(sample.detach());
    audio->DeliverEndOfStream();
    s.audioEndPending = false;
}

// The callers hold the position lock, which keeps the segment announced here and the sample after
// it together.
void DemuxDelivery::CommonDelivery(CDemuxOutputPin* pin, IMediaSample* pSample) {
    m_Demux.AnnounceSegment(pin);
    bool attached = false;
    // The flag is taken before the type is read, so a change marked during this delivery sets it
    // anew and is not lost. If the type cannot be read or attached, the flag is put back.
    if (pin->mediaTypeChanged.exchange(false)) {
        CMediaType type;
        if (pin->GetMediaType(0, &type) == S_OK && SUCCEEDED(pSample->SetMediaType(&type)))
            attached = true;
        else
            pin->mediaTypeChanged = true;
    }
    // Deliver uses up a reference, and the caller keeps its own.
    pSample->AddRef();
    const HRESULT hr = pin->Deliver(pSample);
    // The next sample carries the type when this one did not get through.
    if (attached && hr != S_OK) pin->mediaTypeChanged = true;
}

}  // namespace vexo
