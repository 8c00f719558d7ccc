// A renderer that records everything its input pin receives, in one ordered log: the player's video,
// audio and subtitle renderers, and the tests'. It may pass seeking upstream and report a class id of
// its choice; its Receive can be held at a gate, and can fail on purpose (for tests).
#pragma once

#include "RecordedEvent.h"
#include "platform/baseclasses/CBaseFilter.h"
#include "platform/baseclasses/CBaseInputPin.h"
#include "platform/baseclasses/CPosPassThru.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vexo::play {

class CRecordingRenderer;

// The class id a recording renderer reports unless told otherwise.
// {5B0E6A61-3C4D-4E8F-9A10-7B2C3D4E5F11}
inline constexpr GUID kClsidRecordingRenderer = {
    0x5b0e6a61, 0x3c4d, 0x4e8f, {0x9a, 0x10, 0x7b, 0x2c, 0x3d, 0x4e, 0x5f, 0x11}};

struct RendererOptions {
    // The types the input pin takes; every valid type when none.
    std::function<bool(const CMediaType&)> accepts;
    // What IPersist::GetClassID reports: upstream filters may connect only to certain class ids.
    CLSID clsid = kClsidRecordingRenderer;
    // Answers IMediaSeeking and IMediaPosition by passing them to the upstream pin.
    bool passSeeking = true;
    // Called with every event as it is recorded, in the log's order (under the renderer's log lock: it must
    // not call the renderer back).
    std::function<void(const RecordedEvent&)> listener;
    // False: events go to the listener only and the log stays empty (a long play keeps no samples).
    bool keepLog = true;
    // Samples are only counted and timed: their bytes, flags and media types are not looked at.
    bool discardSamples = false;
    // Each sample is taken when the graph's clock reaches its start time, as a renderer that shows it
    // would (held while paused; let go at once by a flush or a stop); otherwise as soon as it comes.
    bool paced = false;
};

class CRecordingInputPin : public CBaseInputPin {
public:
    CRecordingInputPin(CRecordingRenderer* pRenderer, CCritSec* pLock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // The allocator the upstream pin agreed on, with a reference.
    vexo::ComPtr<IMemAllocator> Allocator();

private:
    CRecordingRenderer* const m_pRenderer;
};

class CRecordingRenderer : public CBaseFilter, public IAMFilterMiscFlags {
public:
    static vexo::ComPtr<IBaseFilter> CreateWith(RendererOptions options, CRecordingRenderer** ppRenderer);
    // Accepts types matching any of `accepted` (partially specified types match more); all when empty.
    static vexo::ComPtr<IBaseFilter> Create(std::vector<CMediaType> accepted, CRecordingRenderer** ppRenderer);

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // The graph counts the filter as a renderer, with or without seeking.
    ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pInput.get() : nullptr; }
    CRecordingInputPin* InputPin() { return m_pInput.get(); }

    // The class id GetClassID reports (a filter that checks its peer's class sees this one).
    void SetClassID(REFCLSID clsid) { m_clsid = clsid; }
    // Whether the renderer answers IMediaSeeking and IMediaPosition (passing them upstream); set before
    // the renderer joins a graph.
    void SetPassesSeeking(bool passes) { m_bPassesSeeking = passes; }

    // What GetAllocatorRequirements answers (E_NOTIMPL while unset).
    void SetAllocatorRequirements(const ALLOCATOR_PROPERTIES& props);
    // Receive waits at the gate while it is closed (until opened, a flush or a stop).
    void CloseGate();
    void OpenGate();
    // Wait until a Receive is waiting at the closed gate.
    bool WaitUntilHeldAtGate(DWORD timeoutMs);
    // Receive of sample number `index` (0-based) and every later one returns hr (after recording).
    void FailReceiveFrom(std::size_t index, HRESULT hr);
    // The next `count` samples received are kept, a reference each, as a renderer that holds a picture
    // would, until taken by TakeHeldSamples (or the renderer goes).
    void HoldSamples(std::size_t count);
    std::vector<vexo::ComPtr<IMediaSample>> TakeHeldSamples();

    std::vector<RecordedEvent> Events();
    std::size_t SampleCount();
    // Waits until the log holds at least n events.
    bool WaitForEvents(std::size_t n, DWORD timeoutMs);

private:
    friend class CRecordingInputPin;
    explicit CRecordingRenderer(RendererOptions options);
    ~CRecordingRenderer() override;

    void Record(RecordedEvent event);
    // A received sample, unless a flush has begun: checked and recorded under the log lock, which the
    // flush's own record takes after the flush began, so that no sample is logged inside a flush it came
    // in beside. Its number among the samples; none when dropped.
    std::optional<std::size_t> RecordSample(RecordedEvent event);
    // Blocks at a closed gate; false when released by a flush or a stop instead of OpenGate.
    void PassGate();
    // Paced: until the sample's start on the graph's clock, a flush or a stop.
    void WaitForSampleTime(IMediaSample* pSample);
    void ReleaseGateWaiters();
    // From a stop until the next activation the gate holds nothing.
    void SetInactive(bool bInactive);
    std::optional<HRESULT> InjectedFailure(std::size_t sampleIndex);
    void MaybeHold(IMediaSample* pSample);

    CCritSec m_csFilter;  // the filter lock: state changes and the pin's connection
    const RendererOptions m_Options;
    std::unique_ptr<CRecordingInputPin> m_pInput;
    std::unique_ptr<CPosPassThru> m_pPosition;
    std::atomic<bool> m_bPassesSeeking;

    // m_LogLock guards everything below; m_Changed wakes waiters on the log and the gate.
    std::mutex m_LogLock;
    std::condition_variable m_Changed;
    std::vector<RecordedEvent> m_Events;
    std::size_t m_cSamples = 0;
    std::optional<ALLOCATOR_PROPERTIES> m_Requirements;
    bool m_bGateClosed = false;
    int m_cHeldAtGate = 0;
    unsigned m_GateRelease = 0;  // bumped by every release, so waiters know to leave
    bool m_bInactive = false;    // the pin went inactive: a sample that reaches the gate late passes too
    std::optional<std::size_t> m_FailFrom;
    HRESULT m_FailWith = S_OK;
    std::size_t m_cToHold = 0;
    std::vector<vexo::ComPtr<IMediaSample>> m_Held;
};

}  // namespace vexo::play
