/*
 * Ends a filter graph by logging what arrives instead of showing it. The pin turns each call from
 * upstream into a RecordedEvent and hands it to the filter, which passes it to the listener and
 * the log under m_LogLock and then wakes waiters through m_Changed. A sample first goes through
 * the base class's checks, the gate, the optional pacing and a flush check; once recorded it may
 * be held or answered with an injected failure. Flushes and stops bump m_GateRelease, so that a
 * blocked Receive can return.
 */
#include "RecordingRenderer.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <utility>

namespace vexo::play {

CRecordingInputPin::CRecordingInputPin(CRecordingRenderer* pRenderer, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(L"Recording input pin", pRenderer, pLock, phr, L"In"), m_pRenderer(pRenderer) {}

// A given predicate decides alone, without a validity check beside it. Refusal is S_FALSE, not an
// error code.
HRESULT CRecordingInputPin::CheckMediaType(const CMediaType* pmt) {
    if (!m_pRenderer->m_Options.accepts) return pmt->IsValid() ? S_OK : S_FALSE;
    return m_pRenderer->m_Options.accepts(*pmt) ? S_OK : S_FALSE;
}

// E_NOTIMPL tells the upstream pin that there is no preference, so it is the normal answer until
// requirements are set.
HRESULT CRecordingInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) {
    if (!pProps) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_pRenderer->m_LogLock);
    if (!m_pRenderer->m_Requirements) return E_NOTIMPL;
    *pProps = *m_pRenderer->m_Requirements;
    return S_OK;
}

ComPtr<IMemAllocator> CRecordingInputPin::Allocator() {
    CAutoLock lock(m_pLock);
    return m_pAllocator;
}

HRESULT CRecordingInputPin::Receive(IMediaSample* pSample) {
    HRESULT hr = CBaseInputPin::Receive(pSample);
    // S_FALSE stops here too: a sample the base class turned away goes back without being
    // recorded.
    if (hr != S_OK) return hr;
    m_pRenderer->PassGate();
    if (m_pRenderer->m_Options.paced) m_pRenderer->WaitForSampleTime(pSample);
    // A flush that let the sample through the gate (or its time) discards it.
    if (IsFlushing()) return S_FALSE;
    if (m_pRenderer->m_Options.discardSamples) {
        // Only what a tally needs: the sample's times.
        RecordedEvent e;
        REFERENCE_TIME start = 0, stop = 0;
        // GetTime has three outcomes: S_OK gives both times, VFW_S_NO_STOP_TIME is a success with
        // a start only, and a failure means no times. Hence SUCCEEDED for the start but S_OK for
        // the stop.
        const HRESULT timed = pSample->GetTime(&start, &stop);
        if (SUCCEEDED(timed)) e.start = start;
        if (timed == S_OK) e.stop = stop;
        // Returns before the hold and the injected failure, so neither applies to discarded
        // samples.
        return m_pRenderer->RecordSample(std::move(e)) ? S_OK : S_FALSE;
    }

    RecordedEvent e;
    e.kind = RecordedEvent::Kind::Sample;
    e.threadId = GetCurrentThreadId();
    REFERENCE_TIME start = 0, stop = 0;
    hr = pSample->GetTime(&start, &stop);
    if (SUCCEEDED(hr)) {
        e.start = start;
        if (hr == S_OK) e.stop = stop;
    }
    LONGLONG mediaStart = 0, mediaStop = 0;
    if (pSample->GetMediaTime(&mediaStart, &mediaStop) == S_OK) {
        e.mediaStart = mediaStart;
        e.mediaStop = mediaStop;
    }
    e.sync = pSample->IsSyncPoint() == S_OK;
    e.discontinuity = pSample->IsDiscontinuity() == S_OK;
    e.preroll = pSample->IsPreroll() == S_OK;
    AM_MEDIA_TYPE* type = nullptr;
    // The sample answers S_FALSE when its type has not changed. Otherwise the structure belongs to
    // the caller: it is copied into the event, then freed.
    if (pSample->GetMediaType(&type) == S_OK && type) {
        e.mediaType = CMediaType(*type);
        DeleteMediaType(type);
    }
    BYTE* data = nullptr;
    const long length = pSample->GetActualDataLength();
    if (SUCCEEDED(pSample->GetPointer(&data)) && data && length > 0) {
        // The stated length is capped at the buffer's size, so that the copy never reads past it:
        // length 5000 in a buffer of 4096 records 4096 bytes.
        const long size = pSample->GetSize();
        e.bytes.assign(data, data + (length < size ? length : size));
    }
    const std::optional<std::size_t> index = m_pRenderer->RecordSample(std::move(e));
    // A flush can begin between the check above and the log lock. RecordSample looks again under
    // the lock and gives no number, and the sample is refused like any other in a flush.
    if (!index) return S_FALSE;
    m_pRenderer->MaybeHold(pSample);
    // The failure goes by the sample's number and comes after recording. With FailReceiveFrom(2,
    // E_FAIL), samples 0 and 1 return S_OK, and sample 2 is in the log although its Receive fails.
    return m_pRenderer->InjectedFailure(*index).value_or(S_OK);
}

HRESULT CRecordingInputPin::EndOfStream() {
    RecordedEvent e;
    e.kind = RecordedEvent::Kind::EndOfStream;
    e.threadId = GetCurrentThreadId();
    // Recorded before EC_COMPLETE is sent, so whoever reacts to the completion finds this event
    // already dealt with.
    m_pRenderer->Record(std::move(e));
    m_pRenderer->NotifyEvent(EC_COMPLETE, S_OK, 0);
    return CBaseInputPin::EndOfStream();
}

HRESULT CRecordingInputPin::BeginFlush() {
    // The base class goes first, so that IsFlushing is true before any waiter wakes. Released
    // earlier, a waiting sample could pass the flush check and be logged as if nothing had
    // happened.
    HRESULT hr = CBaseInputPin::BeginFlush();
    m_pRenderer->ReleaseGateWaiters();
    RecordedEvent e;
    e.kind = RecordedEvent::Kind::BeginFlush;
    e.threadId = GetCurrentThreadId();
    m_pRenderer->Record(std::move(e));
    return hr;
}

HRESULT CRecordingInputPin::EndFlush() {
    RecordedEvent e;
    e.kind = RecordedEvent::Kind::EndFlush;
    e.threadId = GetCurrentThreadId();
    // Recorded while the pin is still flushing: RecordSample refuses samples until the base class
    // ends the flush, so none can be logged ahead of this event.
    m_pRenderer->Record(std::move(e));
    return CBaseInputPin::EndFlush();
}

HRESULT CRecordingInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    RecordedEvent e;
    e.kind = RecordedEvent::Kind::NewSegment;
    e.threadId = GetCurrentThreadId();
    e.segmentStart = tStart;
    e.segmentStop = tStop;
    e.rate = dRate;
    m_pRenderer->Record(std::move(e));
    return CBaseInputPin::NewSegment(tStart, tStop, dRate);
}

HRESULT CRecordingInputPin::Active() {
    // Cleared before the base class activates the pin, so that a closed gate holds from the first
    // sample on.
    m_pRenderer->SetInactive(false);
    return CBaseInputPin::Active();
}

HRESULT CRecordingInputPin::Inactive() {
    // A stop lets a held Receive go, and one still on its way to the gate, or the upstream thread could
    // never be joined.
    m_pRenderer->SetInactive(true);
    return CBaseInputPin::Inactive();
}

ComPtr<IBaseFilter> CRecordingRenderer::CreateWith(RendererOptions options, CRecordingRenderer** ppRenderer) {
    auto* renderer = new (std::nothrow) CRecordingRenderer(std::move(options));
    if (!renderer) return nullptr;
    HRESULT hr = S_OK;
    renderer->m_pInput.reset(new (std::nothrow) CRecordingInputPin(renderer, &renderer->m_csFilter, &hr));
    if (renderer->m_pInput)
        renderer->m_pPosition.reset(
            new (std::nothrow) CPosPassThru(L"Renderer position", renderer->GetOwner(), &hr, renderer->m_pInput.get()));
    // The smart pointer takes the filter before the check below, so that the early return gives it
    // up with whatever parts were made.
    ComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(renderer));
    if (!renderer->m_pInput || !renderer->m_pPosition || FAILED(hr)) return nullptr;
    // A borrowed pointer without a reference: it is good only as long as the filter lives. On
    // failure it is left untouched.
    if (ppRenderer) *ppRenderer = renderer;
    return filter;
}

ComPtr<IBaseFilter> CRecordingRenderer::Create(std::vector<CMediaType> accepted, CRecordingRenderer** ppRenderer) {
    RendererOptions options;
    if (!accepted.empty()) {
        options.accepts = [accepted = std::move(accepted)](const CMediaType& mt) {
            for (const CMediaType& a : accepted)
                if (mt.MatchesPartial(&a)) return true;
            return false;
        };
    }
    return CreateWith(std::move(options), ppRenderer);
}

CRecordingRenderer::CRecordingRenderer(RendererOptions options)
    : CBaseFilter(L"Recording renderer", nullptr, &m_csFilter, options.clsid),
      m_Options(std::move(options)),
      m_bPassesSeeking(m_Options.passSeeking) {}

CRecordingRenderer::~CRecordingRenderer() {
    // The position helper was built on the pin, so it goes first.
    m_pPosition.reset();
    m_pInput.reset();
}

HRESULT CRecordingRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) {
        if (!m_bPassesSeeking.load()) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
    }
    if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

void CRecordingRenderer::SetAllocatorRequirements(const ALLOCATOR_PROPERTIES& props) {
    std::lock_guard<std::mutex> lock(m_LogLock);
    m_Requirements = props;
}

void CRecordingRenderer::HoldSamples(std::size_t count) {
    std::lock_guard<std::mutex> lock(m_LogLock);
    m_cToHold = count;
}

std::vector<ComPtr<IMediaSample>> CRecordingRenderer::TakeHeldSamples() {
    std::lock_guard<std::mutex> lock(m_LogLock);
    return std::exchange(m_Held, {});
}

void CRecordingRenderer::MaybeHold(IMediaSample* pSample) {
    std::lock_guard<std::mutex> lock(m_LogLock);
    if (m_cToHold == 0) return;
    --m_cToHold;
    // The reference keeps the sample's buffer from returning to its allocator, so holding as many
    // samples as the allocator has makes upstream wait for a free one.
    m_Held.emplace_back(pSample);
}

void CRecordingRenderer::CloseGate() {
    std::lock_guard<std::mutex> lock(m_LogLock);
    m_bGateClosed = true;
}

void CRecordingRenderer::OpenGate() {
    {
        std::lock_guard<std::mutex> lock(m_LogLock);
        m_bGateClosed = false;
        // Waiters look at this count, not at the flag. If the gate closes again before a waiter
        // wakes, the changed count still lets it go.
        ++m_GateRelease;
    }
    m_Changed.notify_all();
}

void CRecordingRenderer::ReleaseGateWaiters() {
    {
        std::lock_guard<std::mutex> lock(m_LogLock);
        // The gate itself stays closed: those waiting now leave, and a sample that comes after the
        // flush waits again.
        ++m_GateRelease;
    }
    m_Changed.notify_all();
}

void CRecordingRenderer::SetInactive(bool bInactive) {
    {
        std::lock_guard<std::mutex> lock(m_LogLock);
        m_bInactive = bInactive;
        if (bInactive) ++m_GateRelease;
    }
    m_Changed.notify_all();
}

void CRecordingRenderer::PassGate() {
    std::unique_lock<std::mutex> lock(m_LogLock);
    // A flush or stop that came while the sample was between the pin's checks and the gate lets it pass:
    // its release was before this wait began. Both are set before the release takes this lock.
    const auto released = [&] { return m_bInactive || m_pInput->IsFlushing(); };
    if (!m_bGateClosed || released()) return;
    const unsigned release = m_GateRelease;
    ++m_cHeldAtGate;
    // Wakes WaitUntilHeldAtGate, which shares this condition variable.
    m_Changed.notify_all();
    m_Changed.wait(lock, [&] { return m_GateRelease != release || released(); });
    --m_cHeldAtGate;
}

void CRecordingRenderer::WaitForSampleTime(IMediaSample* pSample) {
    REFERENCE_TIME start = 0, stop = 0;
    if (FAILED(pSample->GetTime(&start, &stop))) return;
    // Looked at again at least this often: a Run or a Pause wakes nothing here.
    constexpr REFERENCE_TIME kLookEvery = 10 * 10000;
    for (;;) {
        // The filter lock is not taken under the log lock: a Stop holds it while it takes the log lock.
        REFERENCE_TIME left = kLookEvery;
        // While the graph is not running there is no time to compare with, so the loop just looks
        // again after kLookEvery.
        if (State() == State_Running) {
            REFERENCE_TIME now = 0;
            if (StreamTime(now) != S_OK) return;  // no clock: nothing to keep time by
            left = start - now;
            // A late sample is taken at once.
            if (left <= 0) return;
        }
        std::unique_lock<std::mutex> lock(m_LogLock);
        if (m_bInactive || m_pInput->IsFlushing()) return;
        const unsigned release = m_GateRelease;
        // Times are in 100-ns units, so dividing by 10 gives microseconds. With 250000 left (25
        // ms) the wait is capped at 100000, that is 10 ms; with 40000 left it is 4 ms. OpenGate
        // also ends this wait, but then the loop only looks at the clock again.
        m_Changed.wait_for(lock, std::chrono::microseconds(std::min(left, kLookEvery) / 10),
                           [&] { return m_GateRelease != release || m_bInactive || m_pInput->IsFlushing(); });
    }
}

bool CRecordingRenderer::WaitUntilHeldAtGate(DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(m_LogLock);
    return m_Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_cHeldAtGate > 0; });
}

void CRecordingRenderer::FailReceiveFrom(std::size_t index, HRESULT hr) {
    std::lock_guard<std::mutex> lock(m_LogLock);
    m_FailFrom = index;
    m_FailWith = hr;
}

std::optional<HRESULT> CRecordingRenderer::InjectedFailure(std::size_t sampleIndex) {
    std::lock_guard<std::mutex> lock(m_LogLock);
    if (m_FailFrom && sampleIndex >= *m_FailFrom) return m_FailWith;
    return std::nullopt;
}

std::optional<std::size_t> CRecordingRenderer::RecordSample(RecordedEvent event) {
    std::optional<std::size_t> index;
    {
        std::lock_guard<std::mutex> lock(m_LogLock);
        if (m_pInput->IsFlushing()) return std::nullopt;
        // Numbers start at 0 and count on even when no log is kept.
        index = m_cSamples++;
        // The listener sees the event before it is moved into the log.
        if (m_Options.listener) m_Options.listener(event);
        if (m_Options.keepLog) m_Events.push_back(std::move(event));
    }
    m_Changed.notify_all();
    return index;
}

void CRecordingRenderer::Record(RecordedEvent event) {
    {
        std::lock_guard<std::mutex> lock(m_LogLock);
        if (m_Options.listener) m_Options.listener(event);
        if (m_Options.keepLog) m_Events.push_back(std::move(event));
    }
    m_Changed.notify_all();
}

std::vector<RecordedEvent> CRecordingRenderer::Events() {
    std::lock_guard<std::mutex> lock(m_LogLock);
    return m_Events;
}

std::size_t CRecordingRenderer::SampleCount() {
    std::lock_guard<std::mutex> lock(m_LogLock);
    return m_cSamples;
}

bool CRecordingRenderer::WaitForEvents(std::size_t n, DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(m_LogLock);
    // Counts the log, so with keepLog off no n above 0 is ever reached and the wait runs into its
    // timeout.
    return m_Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_Events.size() >= n; });
}

}  // namespace vexo::play
