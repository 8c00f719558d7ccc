#include "demux/CVexoWowDemux.h"

#include "container/Records.h"
#include "container/Trace.h"
#include "demux/CDemuxInputPin.h"
#include "demux/CDemuxOutputPin.h"
#include "demux/CDemuxSeeking.h"
#include "demux/CDemuxSettings.h"
#include "demux/GraphCallThread.h"
#include "demux/GraphUtility.h"
#include "demux/InputCapture.h"
#include "demux/ProcessCheck.h"
#include "demux/RestartWorker.h"
#include "platform/VexoGuids.h"
#include "support/MediaTime.h"
#include "support/Win32Thread.h"

#include <memory>
#include <new>
#include <thread>

namespace vexo {

CUnknown* WINAPI CVexoWowDemux::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    if (isRefusedProcess()) {
        if (phr) *phr = E_FAIL;
        return nullptr;
    }
    auto* demux = new (std::nothrow) CVexoWowDemux(pUnk);
    if (!demux) {
        if (phr) *phr = E_OUTOFMEMORY;
        return nullptr;
    }
    return demux;
}

CVexoWowDemux::CVexoWowDemux(LPUNKNOWN pUnk)
    : CPinListFilter(pUnk),
      m_pController(std::make_unique<DemuxUtility>(m_Host, m_Demux.trickStep)),
      m_pCapture(std::make_unique<InputCapture>(m_CaptureTarget)) {
    m_pInputPin = static_cast<CDemuxInputPin*>(GetPin(0));
}

CVexoWowDemux::~CVexoWowDemux() {
    m_Link.Detach();
    // The main thread lets the external controller go on its way out; this covers one that never ran.
    StopMainThread();
    m_Link.Release();
    StopInputCapture();
    StopRestartWorker(true);
    m_pSeeking.reset();
    m_pController.reset();
    // The pins go last, with the pin list (CPinListFilter).
}

HRESULT CVexoWowDemux::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) {
        std::lock_guard<std::mutex> lock(m_SeekingLock);
        if (!m_pSeeking) {
            // Seeking needs the video pin; the next request tries again.
            if (!OutputPin(1)) {
                *ppv = nullptr;
                return E_NOINTERFACE;
            }
            m_pSeeking.reset(new (std::nothrow) CDemuxSeeking(this, *m_pController, GetOwner()));
            if (!m_pSeeking) {
                *ppv = nullptr;
                return E_OUTOFMEMORY;
            }
        }
        return m_pSeeking->NonDelegatingQueryInterface(riid, ppv);
    }
    if (riid == IID_IDemuxSettings) return CDemuxSettings::Create(this, ppv);
    if (riid == IID_IDemuxMenuControl) return GetInterface(static_cast<IDemuxMenuControl*>(&m_MenuControl), ppv);
    if (riid == IID_IDemuxPlaybackControl)
        return GetInterface(static_cast<IDemuxPlaybackControl*>(&m_PlaybackControl), ppv);
    if (riid == IID_IDemuxCallback) return GetInterface(static_cast<IDemuxCallback*>(&m_CallbackControl), ppv);
    return CPinListFilter::NonDelegatingQueryInterface(riid, ppv);
}

// ---- the input connection ------------------------------------------------------------------------------

HRESULT CVexoWowDemux::Open() {
    CAutoLock lock(&m_csFilter);
    if (m_bOpened) return S_OK;
    if (!m_pInputPin) return E_POINTER;
    // A new connection starts afresh: no thread may use the old controller while it is replaced.
    StopMainThread();
    StopInputCapture();
    Restart(RestartReason::Open, false);
    m_Demux.menuMode = false;
    m_Demux.started = false;
    m_Demux.titleChanged = false;
    m_Demux.seekPending = false;
    m_Demux.controllerSeek = false;
    // The one controller of the filter's life opens the new file afresh; the default languages a player
    // set before connecting stay.
    HRESULT hr = m_pController->open(m_pInputPin->Reader().Reader());
    if (FAILED(hr)) return hr;
    // Files without the extended features are left to the ordinary splitters.
    if (!m_pController->hasExtendedFeatures() && !m_Demux.acceptPlainFiles.load()) return E_FAIL;
    if (m_Demux.menuMode.load()) m_Demux.controllerSeek = true;
    m_Link.SetFilePath(SourceFilePath());
    CreateOutputPins();
    if (m_Demux.restartOnTitleChange.load()) {
        std::lock_guard<std::mutex> restart(m_RestartLock);
        if (!m_pRestart)
            m_pRestart = std::make_shared<RestartWorker>(GetFilterGraph(), static_cast<IBaseFilter*>(this));
        m_pRestart->Start();
    }
    StartMainThread();
    m_bOpened = true;
    return S_OK;
}

void CVexoWowDemux::InputDisconnected() {
    {
        CAutoLock lock(&m_csFilter);
        m_bOpened = false;
    }
    // A call into another process: not under the filter lock.
    m_Link.Detach();
}

bool CVexoWowDemux::HasFile() const { return m_pController && m_pController->currentSegment() != nullptr; }

std::wstring CVexoWowDemux::SourceFilePath() {
    const ComPtr<IFilterGraph> graph(GetFilterGraph());
    if (!graph) return {};
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.put())) || !filters) return {};
    for (ComPtr<IBaseFilter> filter; filters->Next(1, filter.put(), nullptr) == S_OK;) {
        ComPtr<IFileSourceFilter> source;
        if (FAILED(filter.as(source))) continue;
        LPOLESTR path = nullptr;
        if (FAILED(source->GetCurFile(&path, nullptr)) || !path) return {};
        std::wstring text(path);
        CoTaskMemFree(path);
        return text;
    }
    return {};
}

bool CVexoWowDemux::InputConnected() { return m_pInputPin && m_pInputPin->IsConnected(); }

void CVexoWowDemux::StartMainThread() {
    m_Delivery.ClearQuit();
    m_MainThread.Register(&m_MainThread, "MainThread");
    m_MainThread.Register(&m_pInputPin->Reader(), "PullPin");
    m_MainThread.Register(m_pController.get(), "DemuxUtility");
    m_MainThread.Register(Restarter().get(), "RestartThread");
    m_MainThread.Register(GetFilterGraph(), "FilterGraph");
    m_MainThread.Register(this, "Filter");
    m_MainThread.Register(&m_Delivery, "Delivery");
    m_MainThread.Register(&m_Link, "Link");
    m_MainThread.SetBody(&DemuxDelivery::MainThreadBody);
    // Running from here on, so that a control call right after the connection waits for the dispatch.
    m_pController->setDispatcherRunning(true);
    if (!m_MainThread.Start()) m_pController->setDispatcherRunning(false);
}

void CVexoWowDemux::StopMainThread() {
    m_Delivery.RequestQuit();
    WakeMainThread();
    m_MainThread.Stop();
    if (m_pController) m_pController->setDispatcherRunning(false);
}

CDemuxOutputPin* CVexoWowDemux::PinOfKind(StreamKind kind, const WCHAR* name, std::int32_t& pinNumber) {
    const std::vector<CDemuxOutputPin*> pins = OutputPins();
    for (std::size_t i = 0; i < pins.size(); ++i) {
        if (pins[i]->Kind() == kind) {
            pinNumber = static_cast<std::int32_t>(i) + 1;
            return pins[i];
        }
    }
    auto* pin = static_cast<CDemuxOutputPin*>(CreatePin(PinDirection::Output, name, static_cast<int>(kind)));
    if (pin) pinNumber = OutputPinCount();
    return pin;
}

void CVexoWowDemux::CreateOutputPins() {
    const bool menu = m_Demux.menuMode.load();
    const SegmentHeader* segment = m_pController->currentSegment();
    const bool wantAudio = menu || (segment && segment->audioCount() > 0);
    const bool wantSubtitles = menu || (segment && segment->subtitleCount() > 0);
    if (!menu && segment) {
        const std::int64_t frameDuration = segment->averageFrameDuration();
        m_Demux.averageFrameDuration = frameDuration;
        m_Demux.titleDuration = framesToUnits(
            static_cast<std::int64_t>(segment->streamCount() ? segment->entryCount(0) : 0), frameDuration);
    }

    std::int32_t number = -1;
    if (CDemuxOutputPin* video = PinOfKind(StreamKind::Video, L"Video", number)) {
        video->Reposition();
        video->mediaTypeChanged = true;
        video->off = false;
    }
    if (wantAudio) {
        if (CDemuxOutputPin* audio = PinOfKind(StreamKind::Audio, L"Audio", number)) {
            audio->Reposition();
            audio->mediaTypeChanged = true;
            std::span<const std::byte> block;
            if (StreamFormat(StreamKind::Audio, block) == S_OK)
                if (const auto wave = readRecord<WaveFormatEx>(block))
                    audio->blockDuration = audioBlockDuration(wave->blockAlign, wave->samplesPerSec);
            // In a menu file the play list switches audio on when it has an audio item.
            audio->off = menu;
            m_Demux.audioPinNumber = number;
        }
    }
    if (wantSubtitles) {
        if (CDemuxOutputPin* subtitles = PinOfKind(StreamKind::Subtitle, L"Subtitle", number)) {
            subtitles->Reposition();
            subtitles->mediaTypeChanged = true;
            subtitles->off = true;
            m_Demux.subtitlePinNumber = number;
        }
    }
    m_pController->applyPlayList();
    // A title that starts with audio on has no renderer to finish while audio is off.
    if (CDemuxOutputPin* audio = OutputPin(m_Demux.audioPinNumber.load()); audio && !audio->off.load())
        m_Demux.audioEndPending = false;
}

// ---- what the pins and the steps ask -------------------------------------------------------------------

HRESULT CVexoWowDemux::StreamFormat(StreamKind kind, std::span<const std::byte>& block) {
    if (!m_pController) return E_FAIL;
    const StreamCursors& cursors = m_pController->cursors();
    std::uint32_t stream = 0;
    switch (kind) {
    case StreamKind::Video: stream = cursors.videoStream(); break;
    case StreamKind::Audio: stream = cursors.audioStream(); break;
    case StreamKind::Subtitle: stream = cursors.subtitleStream(); break;
    case StreamKind::None: return E_FAIL;
    }
    if (cursors.streamKind(stream) != kind) return E_FAIL;
    return cursors.streamFormat(stream, block) == kS_OK ? S_OK : E_FAIL;
}

bool CVexoWowDemux::OnMainThread() const { return GetCurrentThreadId() == m_MainThreadId.load(); }

bool CVexoWowDemux::CallGraph(const std::function<void(IFilterGraph*)>& call) {
    if (!OnMainThread()) {
        const ComPtr<IFilterGraph> graph(GetFilterGraph());
        if (!graph) return false;
        call(graph.get());
        return true;
    }
    // Begun here, before the thread holds the filter: a call begins only while the filter is in its graph,
    // which holds the filter until every call has ended.
    const std::optional<GraphCallTicket> ticket = m_GraphCalls.Begin();
    if (!ticket) return false;
    return RunGraphCall(m_GraphCalls, *ticket, GetOwner(), call);
}

int CVexoWowDemux::OverlayClear() {
    ComPtr<IVexoOverlay> overlay;
    {
        std::lock_guard<std::mutex> lock(m_OverlayLock);
        overlay = m_pOverlay;
    }
    // None found when the filter paused, or the filter is stopped: the application's calls, and the graph's
    // own, look in the graph now (the graph is theirs to keep as it is); the main thread does not.
    if (!overlay && !OnMainThread()) {
        const ComPtr<IFilterGraph> graph(GetFilterGraph());
        if (graph) findInterfaceInGraph(graph.get(), IID_IVexoOverlay, overlay.putVoid());
    }
    if (!overlay) return 1;
    overlay->ClearOverlay();
    return 0;
}

void CVexoWowDemux::FindOverlay() {
    ComPtr<IVexoOverlay> overlay;
    if (IFilterGraph* graph = GetFilterGraph()) findInterfaceInGraph(graph, IID_IVexoOverlay, overlay.putVoid());
    std::lock_guard<std::mutex> lock(m_OverlayLock);
    m_pOverlay = std::move(overlay);
}

void CVexoWowDemux::ForgetOverlay() {
    ComPtr<IVexoOverlay> overlay;
    {
        std::lock_guard<std::mutex> lock(m_OverlayLock);
        overlay = std::move(m_pOverlay);
    }
}

void CVexoWowDemux::BeginFlushPins() {
    m_Demux.flushing = true;
    for (CDemuxOutputPin* pin : OutputPins())
        if (pin->Kind() != StreamKind::Subtitle) pin->DeliverBeginFlush();
    OverlayClear();
}

void CVexoWowDemux::EndFlushPins() {
    for (CDemuxOutputPin* pin : OutputPins())
        if (pin->Kind() != StreamKind::Subtitle) pin->DeliverEndFlush();
    m_Demux.flushing = false;
    WakeMainThread();
}

void CVexoWowDemux::EndOfStreamPins() {
    for (CDemuxOutputPin* pin : OutputPins()) pin->DeliverEndOfStream();
}

// ---- state changes -------------------------------------------------------------------------------------

void CVexoWowDemux::ResetDebounce() {
    std::lock_guard<std::mutex> lock(m_SeekingLock);
    if (m_pSeeking) m_pSeeking->ResetDebounce();
}

HRESULT CVexoWowDemux::Stop() {
    HRESULT hr = S_OK;
    bool menuSegment = false;
    // The restart worker's own stop for a segment change is not the viewer's: the menu the change went
    // to stays, and no root menu is asked for.
    const std::shared_ptr<RestartWorker> worker = Restarter();
    const bool restartStop = worker && worker->OnThread();
    m_GraphCalls.Deactivate();
    {
        CAutoLock lock(&m_csFilter);
        m_Demux.stopping = true;
        // The output queues hand back the reader's samples they hold before the input pin decommits the
        // reader's allocator: a decommit that must wait for outstanding samples does not end a wait for
        // a buffer that begins after it, and the reader would wait for ever for one of its own samples.
        if (!IsStopped()) {
            for (CDemuxOutputPin* pin : OutputPins())
                if (pin->IsConnected()) pin->Inactive();
        }
        hr = CBaseFilter::Stop();
        // The reader stopped with the filter: no flush is needed.
        Restart(RestartReason::Stop, false);
        if (m_Demux.titleChanged.exchange(false)) TakeSegmentChange();
        OverlayClear();
        ForgetOverlay();
        menuSegment = m_pController->isMenuSegment();
        ResetDebounce();
    }
    // Posted outside the filter lock: the main thread may hold the queue and wait for this lock.
    if (menuSegment && !restartStop) m_pController->post(MenuEventId::RootMenu, 0, 0);
    WakeMainThread();
    return hr;
}

HRESULT CVexoWowDemux::Pause() {
    CAutoLock lock(&m_csFilter);
    m_Demux.stopping = false;
    const bool fromStopped = IsStopped() != FALSE;
    // Looked for while the graph calls the filter: its filters stay as they are meanwhile.
    if (fromStopped) FindOverlay();
    const HRESULT hr = CBaseFilter::Pause();
    if (IsStopped())
        ForgetOverlay();
    else
        m_GraphCalls.Activate();
    // A segment change made while the graph was stopped had no graph to restart: it takes effect now.
    if (fromStopped && !IsStopped() && m_Demux.titleChanged.load() && m_Demux.restartOnTitleChange.load())
        StartChangedSegment();
    m_pController->setDeliveryEnabled(true);
    m_Demux.menuMayPlayAgain();
    ResetDebounce();
    WakeMainThread();
    return hr;
}

HRESULT CVexoWowDemux::Run(REFERENCE_TIME tStart) {
    CAutoLock lock(&m_csFilter);
    const HRESULT hr = CBaseFilter::Run(tStart);
    if (!IsStopped()) m_GraphCalls.Activate();
    m_Demux.stopping = false;
    m_Demux.controllerSeek = false;
    // No new segment from here: each pin sends its own right before its first sample after a start or a
    // repositioning, with that sample's segment. Sent at Run it told the segment as it was then, which
    // may already be the next title's (a menu delivered whole while paused), and a repositioning under
    // way made it stale at once.
    m_Tracks.NotifyCurrentTracks();
    ResetDebounce();
    WakeMainThread();
    return hr;
}

void CVexoWowDemux::AnnounceSegment(CDemuxOutputPin* pin) {
    if (!pin->newSegmentDue.exchange(false)) return;
    pin->DeliverNewSegment(m_Demux.playbackStartOffset.load(), m_Demux.titleDuration.load(), 1.0);
}

void CVexoWowDemux::TakeSegmentChange() {
    m_Host.markMediaTypeChanged();
    PassVideoSizeToCapture();
}

bool CVexoWowDemux::PeersAcceptNewTypes() {
    // The pins the restart reconnects: every one after the video pin.
    const std::vector<CDemuxOutputPin*> pins = OutputPins();
    for (std::size_t i = 1; i < pins.size(); ++i) {
        const ComPtr<IPin> peer = pins[i]->ConnectedPeer();
        if (!peer) continue;
        CMediaType type;
        if (pins[i]->GetMediaType(0, &type) != S_OK || peer->QueryAccept(&type) != S_OK) return false;
    }
    return true;
}

void CVexoWowDemux::StartChangedSegment() {
    // Downstream takes the new segment's types as they come with its first samples: no restart needed.
    if (PeersAcceptNewTypes()) {
        m_Demux.titleChanged = false;
        TakeSegmentChange();
        return;
    }
    trace("The new segment's formats need the graph restarted\n");
    RequestRestart();
}

// ---- repositioning -------------------------------------------------------------------------------------

HRESULT CVexoWowDemux::Seek(LONGLONG& current, LONGLONG, bool keyFrame) {
    if (!m_pInputPin) return E_POINTER;
    m_Demux.trickStep = 0;
    if (current > m_Demux.titleDuration.load() || current < 0) current = 0;
    const bool controller = m_Demux.controllerSeek.load();
    const bool menuFile = m_pController->hasMenu();
    if (!controller) {
        const bool stopping = m_Demux.stopping.load();
        // Menus are not repositioned from outside. After a stop the graph asks for its own idea of the
        // position: a menu then starts over where the navigation put it, and so does a title of a menu
        // file asked back to 0 (its chapter, not the start of its segment). Any other position is taken
        // as it is: playback resumes at the key frame before it.
        if (m_pController->isMenuSegment()) {
            if (!stopping) return S_FALSE;
            RepositionAtNavigationStart(current, true);
            return S_OK;
        }
        if (stopping && menuFile && current == 0) {
            RepositionAtNavigationStart(current, true);
            return S_OK;
        }
        Restart(RestartReason::Seek, true, [&] {
            const std::int64_t frameDuration = m_Demux.averageFrameDuration.load();
            std::int32_t frame = frameDuration > 0 ? static_cast<std::int32_t>(current / frameDuration) : 0;
            m_pController->cursors().seekToFrame(frame, keyFrame, nullptr);
            return static_cast<std::uint32_t>(frame < 0 ? 0 : frame);
        });
        return S_OK;
    }
    RepositionAtNavigationStart(current, m_Demux.restartOnTitleChange.load() || m_Demux.seekPending.load());
    return S_OK;
}

void CVexoWowDemux::RepositionAtNavigationStart(LONGLONG& current, bool flush) {
    Restart(RestartReason::Seek, flush, [&] {
        // The audio and subtitle counters follow the video's start, not only their own.
        m_pController->cursors().rewindAndAlign();
        const std::int32_t frame = m_pController->driver().videoStartFrame();
        return static_cast<std::uint32_t>(frame < 0 ? 0 : frame);
    });
    current = m_Demux.playbackStartOffset.load();
    WakeMainThread();
}

void CVexoWowDemux::Restart(RestartReason reason, bool flush, const std::function<std::uint32_t()>& move) {
    if (flush) m_pInputPin->BeginFlush();
    {
        std::lock_guard<std::mutex> position(m_Demux.positionLock);
        const std::uint32_t startAt = move ? move() : 0;
        const PinRestart pins = m_Demux.restart(reason, startAt);
        for (CDemuxOutputPin* pin : OutputPins()) {
            if (pins.reposition) pin->Reposition();
            if (pins.newSegmentDue) pin->newSegmentDue = true;
            if (pins.endOfStreamAllowed) pin->endOfStreamSent = false;
        }
    }
    if (flush) m_pInputPin->EndFlush();
}

HRESULT CVexoWowDemux::ControllerSeek() {
    if (!GetFilterGraph()) return E_FAIL;
    if (!m_Demux.seekPending.load()) return S_FALSE;
    const std::int32_t frame = m_pController->driver().videoStartFrame();
    const LONGLONG position = framesToUnits(frame < 0 ? 0 : frame, m_Demux.averageFrameDuration.load());
    m_Demux.controllerSeek = true;
    // The graph pauses, passes the request through its renderers to this filter, and runs again.
    const bool called = CallGraph([position](IFilterGraph* graph) {
        ComPtr<IMediaSeeking> seeking;
        if (FAILED(ComPtr<IFilterGraph>(graph).as(seeking))) return;
        LONGLONG current = position;
        seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    });
    if (!called && IsStopped()) {
        // A stopped graph has nothing to flush or restart: the repositioning is the filter's alone.
        LONGLONG current = position;
        Seek(current, 0, true);
    }
    return S_OK;
}

HRESULT CVexoWowDemux::Flush() { return FlushChanging(nullptr); }

HRESULT CVexoWowDemux::FlushChanging(const std::function<void()>& change) {
    if (!m_pInputPin) return E_FAIL;
    Restart(RestartReason::Flush, true, [&] {
        if (change) change();
        return 0u;
    });
    m_Demux.seekPending = false;
    return S_OK;
}

HRESULT CVexoWowDemux::SetTrickStep(std::int32_t step) {
    if (!HasFile()) return S_FALSE;
    if (m_pController->isMenuSegment()) return S_FALSE;
    // The step changes inside the flush: a chunk chosen under the old step would otherwise be delivered
    // behind the flush (a frame that is not a key frame, an audio block in trick play).
    FlushChanging([&] { m_Demux.trickStep = step; });
    return S_OK;
}

HRESULT CVexoWowDemux::TrickStepDown(std::int32_t* step) {
    if (!step) return E_POINTER;
    // A menu is not played over its key frames: its highlights would be skipped.
    if (m_pController->isMenuSegment()) {
        *step = m_Demux.trickStep.load();
        return S_FALSE;
    }
    FlushChanging([&] { *step = --m_Demux.trickStep; });
    return S_OK;
}

HRESULT CVexoWowDemux::TrickStepUp(std::int32_t* step) {
    if (!step) return E_POINTER;
    if (m_pController->isMenuSegment()) {
        *step = m_Demux.trickStep.load();
        return S_FALSE;
    }
    FlushChanging([&] { *step = ++m_Demux.trickStep; });
    return S_OK;
}

void CVexoWowDemux::RequestRestart() {
    const std::shared_ptr<RestartWorker> worker = Restarter();
    if (!worker) {
        trace("Restart of the graph asked for; no restart worker\n");
        return;
    }
    // Held from here until the restart is done: the graph then outlives the restart even when the
    // application lets it go meanwhile. The filter knows its graph only by a plain pointer, so the
    // reference is taken under the filter lock and only while the filter runs or is paused: an
    // application's Stop reaches this filter under that lock before the application may let the graph go.
    // Once stopped, the graph may be on its way out (a reference taken then kept a graph whose teardown
    // had begun and freed its filters under the worker); the viewer's stop wins over the restart, and the
    // graph plays the new segment in place when it is started again.
    ComPtr<IFilterGraph> graph;
    {
        CAutoLock lock(&m_csFilter);
        if (!IsStopped()) graph = ComPtr<IFilterGraph>(GetFilterGraph());
    }
    if (!graph) {
        trace("Restart of the graph asked for while it is stopped: none\n");
        return;
    }
    // The change was taken meanwhile: by a stop, or when the graph started (in place, or with a restart
    // asked for then). Nothing is left to restart for.
    if (!m_Demux.titleChanged.load()) {
        trace("Restart of the graph asked for after the change was taken: none\n");
        return;
    }
    worker->Signal(std::move(graph));
}

// ---- the restart worker --------------------------------------------------------------------------------

std::shared_ptr<RestartWorker> CVexoWowDemux::Restarter() {
    std::lock_guard<std::mutex> lock(m_RestartLock);
    return m_pRestart;
}

void CVexoWowDemux::SetRestartOnTitleChange(bool restart) {
    const bool was = m_Demux.restartOnTitleChange.exchange(restart);
    if (!restart) m_Demux.audioEndPending = false;
    // A segment change played in place while restarts were off is taken: no restart is due for it, and
    // delivery must not wait for one.
    if (restart && !was && m_Demux.titleChanged.exchange(false)) TakeSegmentChange();
    const std::shared_ptr<RestartWorker> worker = Restarter();
    if (!worker) return;
    if (restart)
        worker->Start();
    else
        worker->Stop();
}

void CVexoWowDemux::StopRestartWorker(bool destroy) {
    std::shared_ptr<RestartWorker> worker = Restarter();
    if (!worker) return;
    worker->SetGraph(nullptr);
    // Bounded: a worker that does not end in time (or whose own thread is here, releasing the graph) is
    // told to stop and keeps itself alive until it does.
    if (worker->Stop() == E_PENDING) trace("The restart worker ends on its own\n");
    if (destroy) {
        std::lock_guard<std::mutex> lock(m_RestartLock);
        m_pRestart.reset();
    }
}

HRESULT CVexoWowDemux::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
    // Not under the filter lock: a restart under way may be waiting for it inside the graph's Stop.
    if (!pGraph) {
        StopInputCapture();
        StopRestartWorker(false);
        if (!m_GraphCalls.Leave()) trace("Leaving the graph: a call of the main thread into it did not end\n");
    }
    const HRESULT hr = CPinListFilter::JoinFilterGraph(pGraph, pName);
    m_GraphCalls.Join(pGraph);
    if (pGraph) {
        if (const std::shared_ptr<RestartWorker> worker = Restarter()) worker->SetGraph(pGraph);
    }
    return hr;
}

// ---- the input capture --------------------------------------------------------------------------------

void CVexoWowDemux::StartInputCapture() {
    m_pCapture->StartCapture();
    PassVideoSizeToCapture();
}

void CVexoWowDemux::StopInputCapture() { m_pCapture->StopCapture(); }

void CVexoWowDemux::PassVideoSizeToCapture() {
    std::span<const std::byte> block;
    if (!m_pInputPin || StreamFormat(StreamKind::Video, block) != S_OK) return;
    const auto header = readRecord<BitmapInfoHeader>(block);
    if (!header) return;
    // A top-down picture has as many rows as a bottom-up one.
    m_pCapture->SetVideoSize(header->width, header->height < 0 ? -header->height : header->height);
}

InputCapture::Snapshot CVexoWowDemux::CaptureState() { return m_pCapture->State(); }

bool CVexoWowDemux::WaitUntilCaptureReady(DWORD timeoutMs) { return m_pCapture->WaitUntilReady(timeoutMs); }

}  // namespace vexo
