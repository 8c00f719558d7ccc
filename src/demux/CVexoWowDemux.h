// "Vexo Demux": the demultiplexer filter. Its input pin connects to the graph's asynchronous file
// reader; opening the file (through the playback controller) creates one output pin per stream kind and
// starts the main thread, which from then on reads chunks and delivers them for as long as the filter
// lives. The filter coordinates state, pins and threads; the portable steps (the controller, the
// next-chunk rule, the sample timing) decide, and the classes here carry out what they decide.
#pragma once

#include "VexoDemuxControl.h"

#include "demux/CDemuxControl.h"
#include "demux/CPinListFilter.h"
#include "demux/DemuxCaptureTarget.h"
#include "demux/DemuxDelivery.h"
#include "demux/DemuxPlaybackHost.h"
#include "demux/DemuxState.h"
#include "demux/DemuxTracks.h"
#include "demux/ExternalControllerLink.h"
#include "demux/GraphCallGate.h"
#include "demux/TrackListPublisher.h"
#include "platform/VexoGuids.h"
#include "platform/baseclasses/CAMEvent.h"
#include "playback/DemuxUtility.h"
#include "support/NamedThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

namespace vexo {

class CDemuxSeeking;
class InputCapture;
class RestartWorker;

class CVexoWowDemux : public CPinListFilter {
public:
    // The factory's creation function. Refused (E_FAIL, none) inside the shell and the web browser.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override;
    // Leaving the graph stops the restart worker and the input capture first: neither may touch a graph
    // the filter is no longer in.
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;

    // ---- the input connection ------------------------------------------------------------------------
    // Called by the input pin's connection check once its reader is attached: opens the file (afresh
    // for each connection), refuses plain files, makes or reuses the output pins, starts the main thread.
    HRESULT Open();
    // The input pin's connection broke: the next connection opens its file afresh.
    void InputDisconnected();
    bool InputConnected();

    // ---- what the pins and the steps ask -------------------------------------------------------------
    // S_OK and the format block of the stream the controller selected for the kind; E_FAIL without one.
    HRESULT StreamFormat(StreamKind kind, std::span<const std::byte>& block);
    // Sends the pin's new segment when one is due: the playing segment's range from the start chunk.
    // Called under the position lock, which orders it before the pin's next sample.
    void AnnounceSegment(CDemuxOutputPin* pin);
    // The input pin's flush, end of stream: the output pins' share of them (subtitle pins are not
    // flushed). No filter lock is taken here: the callers hold it or must not.
    void BeginFlushPins();
    void EndFlushPins();
    void EndOfStreamPins();

    // ---- repositioning ---------------------------------------------------------------------------------
    // Flushes, repositions every stream at a video key frame and restarts the counters. current is the
    // position asked for and, on the controller's path, the position taken. S_FALSE inside a menu.
    HRESULT Seek(LONGLONG& current, LONGLONG stop, bool keyFrame);
    // Trick play: while the step is not 0 only video key frames are read, forward or backward.
    HRESULT SetTrickStep(std::int32_t step);
    HRESULT TrickStepDown(std::int32_t* step);
    HRESULT TrickStepUp(std::int32_t* step);

    // ---- settings (the control interfaces set these) ---------------------------------------------------
    void SetAcceptPlainFiles(bool accept) { m_Demux.acceptPlainFiles = accept; }
    // Takes effect at once: the restart worker, when there is one, is stopped or started.
    void SetRestartOnTitleChange(bool restart);

    // ---- what the parts ask --------------------------------------------------------------------------
    // A file was opened. The controller itself lives as long as the filter: before a file the control
    // methods answer as for a filter with nothing to play, and the default languages are kept.
    bool HasFile() const;
    bool OnMainThread() const;
    // Wakes the main thread from its wait between passes (a state change, a seek, an event).
    void WakeMainThread() { m_Wake.Set(); }
    HANDLE WakeEvent() const { return m_Wake; }
    void SetMainThreadId(DWORD id) { m_MainThreadId = id; }
    // The first delivered chunk starts the input capture and gives it the video size.
    void StartInputCapture();
    // The pins' view: the pull pin reads through the delivery, the pins read the shared state.
    DemuxDelivery& Delivery() { return m_Delivery; }
    DemuxState& State() { return m_Demux; }
    CDemuxInputPin* InputPin() const { return m_pInputPin; }
    // The settings object switches the external controller on and off.
    ExternalControllerLink& Link() { return m_Link; }

    // ---- for tests -------------------------------------------------------------------------------------
    IDemuxMenuControl* MenuControl() { return &m_MenuControl; }
    DemuxPlaybackHost& Host() { return m_Host; }
    DemuxUtility& Controller() { return *m_pController; }
    // The restart worker (none before the input connected with restart on).
    std::shared_ptr<RestartWorker> Restarter();
    // The input capture's findings (empty before the first delivered chunk).
    InputCapture::Snapshot CaptureState();
    bool WaitUntilCaptureReady(DWORD timeoutMs);

private:
    // The controller's host carries out its requests with the filter's own steps below.
    friend class DemuxPlaybackHost;

    explicit CVexoWowDemux(LPUNKNOWN pUnk);
    ~CVexoWowDemux() override;

    // Tells the graph's overlay filter, if there is one, to clear its overlay: 0 when one was told, 1 not.
    int OverlayClear();
    // Has the graph seek to the navigation's start frame (the controller moved playback).
    HRESULT ControllerSeek();
    HRESULT Flush();
    // A new title plays in place: its timing starts from 0 where the cursors are.
    void RestartTiming() { Restart(RestartReason::TitleStart, false); }
    // Event 12: wakes the restart worker, while the graph runs or is paused and the change is not taken.
    void RequestRestart();

    void CreateOutputPins();
    // The path the graph's file source plays; empty without one.
    std::wstring SourceFilePath();
    // The pin of that kind, made when there is none yet (a reconnection keeps the pins it has).
    CDemuxOutputPin* PinOfKind(StreamKind kind, const WCHAR* name, std::int32_t& pinNumber);
    // Repositions at the navigation's start frame: the controller's choice of where playback starts.
    void RepositionAtNavigationStart(LONGLONG& current, bool flush);
    // The one path of a restart: the input pin's flush around it when asked (which stops the reader
    // under its lock), then under the position lock the cursors' move, which gives the video entry to
    // start at, and the position's restart for the reason, carried out on the pins. Each pin sends its
    // new segment with its next sample.
    void Restart(RestartReason reason, bool flush, const std::function<std::uint32_t()>& move = {});
    // Flushes with change made while delivery is held, so that nothing read after the flush is
    // delivered as it was before the change.
    HRESULT FlushChanging(const std::function<void()>& change);
    void ResetDebounce();
    // The pins' next samples carry the new segment's types; the input capture gets its video size.
    void TakeSegmentChange();
    // The downstream pins of the chains a restart would rebuild accept the new segment's types as they are.
    bool PeersAcceptNewTypes();
    // At a start from stopped, for a segment change made while stopped with restart on title change:
    // the change in place when downstream takes the new types, otherwise a restart of the graph.
    void StartChangedSegment();
    void StartMainThread();
    void StopMainThread();
    // Detaches the restart worker from the graph and stops it (bounded); destroy also lets it go.
    void StopRestartWorker(bool destroy);
    void StopInputCapture();
    // The video stream format's size to the input capture.
    void PassVideoSizeToCapture();
    // Calls into the filter graph: at once on other threads (the application's, or the graph's own call
    // into the filter); from the main thread only while the filter runs or is paused, through the gate
    // (see GraphCallGate.h). False when nothing was called.
    bool CallGraph(const std::function<void(IFilterGraph*)>& call);
    // The graph's overlay, looked for when the filter pauses from stopped and let go when it stops.
    void FindOverlay();
    void ForgetOverlay();

    // The main thread's calls into the graph.
    GraphCallGate m_GraphCalls;
    // Guards m_pOverlay (the first filter of the graph that answers the overlay interface, held while the
    // filter runs or is paused); a leaf lock.
    std::mutex m_OverlayLock;
    ComPtr<IVexoOverlay> m_pOverlay;
    // Declared before the controller and the parts, which keep references into it.
    DemuxState m_Demux;
    CDemuxInputPin* m_pInputPin = nullptr;  // the pin list owns it
    // The parts keep references to each other and to the controller, which is made before them; the
    // host, which the controller keeps, comes first and only keeps references until the controller calls it.
    DemuxPlaybackHost m_Host{*this, m_Demux, m_Tracks};
    std::unique_ptr<DemuxUtility> m_pController;
    CDemuxMenuControl m_MenuControl{*this, *m_pController, m_TrackOps, m_Link};
    ExternalControllerLink m_Link{m_MenuControl, m_pController->driver()};
    TrackListPublisher m_Tracks{m_Link, *m_pController, m_Demux, *this};
    DemuxTracks m_TrackOps{*this, *m_pController, m_Demux, m_Host, m_Link};
    DemuxDelivery m_Delivery{*this, m_Demux, *m_pController, m_Tracks};
    CDemuxPlaybackControl m_PlaybackControl{*this};
    CDemuxCallbackControl m_CallbackControl{*this, m_Host};

    // Guards the creation of m_pSeeking; a leaf lock.
    std::mutex m_SeekingLock;
    std::unique_ptr<CDemuxSeeking> m_pSeeking;

    // Guards m_pRestart (the pointer, not the worker); never held while the worker is waited for. A leaf lock.
    std::mutex m_RestartLock;
    std::shared_ptr<RestartWorker> m_pRestart;
    // Lives as long as the filter; started on the first delivered chunk, stopped before the filter leaves
    // its graph. Its methods may be called on any thread.
    DemuxCaptureTarget m_CaptureTarget{*this, *m_pController};
    const std::unique_ptr<InputCapture> m_pCapture;

    CAMEvent m_Wake;  // auto-reset
    NamedThread m_MainThread;
    std::atomic<DWORD> m_MainThreadId{0};
    bool m_bOpened = false;  // guarded by the filter lock: Open ran for the present connection
};

}  // namespace vexo
