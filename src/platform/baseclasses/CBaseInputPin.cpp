#include "platform/baseclasses/CBaseInputPin.h"

#include "platform/baseclasses/CMemAllocator.h"

using vexo::ComPtr;

CBaseInputPin::CBaseInputPin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                             LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() = default;

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator) {
    if (!ppAllocator) return E_POINTER;
    *ppAllocator = nullptr;
    CAutoLock lock(m_pLock);
    if (!m_pAllocator) {
        HRESULT hr = CMemAllocator::Create(m_pAllocator.put());
        if (FAILED(hr)) return hr;
    }
    *ppAllocator = ComPtr<IMemAllocator>(m_pAllocator).detach();
    return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
    if (!pAllocator) return E_POINTER;
    CAutoLock lock(m_pLock);
    m_pAllocator = ComPtr<IMemAllocator>(pAllocator);
    m_bReadOnly = bReadOnly;
    return S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

// The order decides the answer when several conditions hold: flushing after a run-time error gives
// S_FALSE, not the error.
HRESULT CBaseInputPin::CheckStreaming() {
    if (!IsConnected()) return VFW_E_NOT_CONNECTED;
    if (IsStopped()) return VFW_E_WRONG_STATE;
    if (m_bFlushing.load()) return S_FALSE;
    if (m_bRunTimeError.load()) return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

HRESULT CBaseInputPin::Receive(IMediaSample* pSample) {
    if (!pSample) return E_POINTER;
    HRESULT hr = CheckStreaming();
    // Compared with S_OK rather than tested with FAILED, because S_FALSE while flushing must also
    // turn the sample away.
    if (hr != S_OK) return hr;

    ComPtr<IMediaSample2> sample2;
    // Cleared for each sample, since the fallback below only adds flags and would otherwise keep
    // those of the previous sample.
    m_SampleProps = {};
    if (SUCCEEDED(pSample->QueryInterface(IID_IMediaSample2, sample2.putVoid())) &&
        SUCCEEDED(sample2->GetProperties(sizeof(m_SampleProps), reinterpret_cast<BYTE*>(&m_SampleProps)))) {
        // The type pointer is the sample's own; it is not kept past this call.
        m_SampleProps.pMediaType = nullptr;
    } else {
        // Without usable IMediaSample2 properties, the same fields are put together from the
        // IMediaSample getters.
        m_SampleProps.cbData = sizeof(m_SampleProps);
        REFERENCE_TIME start = 0, stop = 0;
        hr = pSample->GetTime(&start, &stop);
        if (SUCCEEDED(hr)) {
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
            // GetTime can also succeed with VFW_S_NO_STOP_TIME; then only the start time is marked
            // valid.
            if (hr == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_STOPVALID;
            m_SampleProps.tStart = start;
            m_SampleProps.tStop = stop;
        }
        if (pSample->IsSyncPoint() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
        if (pSample->IsDiscontinuity() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
        if (pSample->IsPreroll() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_PREROLL;
        m_SampleProps.lActual = pSample->GetActualDataLength();
        m_SampleProps.cbBuffer = pSample->GetSize();
        pSample->GetPointer(&m_SampleProps.pbBuffer);
    }

    AM_MEDIA_TYPE* changed = nullptr;
    if (pSample->GetMediaType(&changed) == S_OK && changed) {
        m_SampleProps.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
        CMediaType mt;
        hr = mt.Set(*changed);
        // The returned type belongs to this call, so it is freed before the result of the copy is
        // examined; an early return would leak it.
        DeleteMediaType(changed);
        if (FAILED(hr)) return hr;
        // An accepted type is only checked here and m_mt stays as it was; a derived pin has to act
        // on AM_SAMPLE_TYPECHANGED itself.
        if (CheckMediaType(&mt) != S_OK) {
            // The end of stream goes first: a derived pin passes it on only while still streaming.
            EndOfStream();
            // From here CheckStreaming refuses further samples until EndFlush or Inactive clears
            // the flag.
            m_bRunTimeError = true;
            m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
            return VFW_E_INVALIDMEDIATYPE;
        }
    }
    return S_OK;
}

HRESULT CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, long nSamples, long* nSamplesProcessed) {
    if (!pSamples || !nSamplesProcessed) return E_POINTER;
    *nSamplesProcessed = 0;
    HRESULT hr = S_OK;
    for (long i = 0; i < nSamples; ++i) {
        hr = Receive(pSamples[i]);
        // Only samples answered with S_OK are counted: if the third of five gives S_FALSE, the
        // count is 2 and S_FALSE is returned.
        if (hr != S_OK) break;
        ++*nSamplesProcessed;
    }
    return hr;
}

HRESULT CBaseInputPin::ReceiveCanBlock() {
    // A filter blocks when any of its outputs delivers to a pin that may block; one without outputs
    // (a renderer) may block itself.
    bool anyOutput = false;
    const int count = m_pFilter->GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* pin = m_pFilter->GetPin(i);
        if (!pin || pin->Direction() != PINDIR_OUTPUT) continue;
        anyOutput = true;
        ComPtr<IPin> peer = pin->ConnectedPeer();
        if (!peer) continue;
        ComPtr<IMemInputPin> input;
        // A peer that can't be asked is taken as one that may block.
        if (FAILED(peer->QueryInterface(IID_IMemInputPin, input.putVoid()))) return S_OK;
        if (input->ReceiveCanBlock() == S_OK) return S_OK;
    }
    return anyOutput ? S_FALSE : S_OK;
}

// Only raises the flag; queued data and downstream pins are left to derived classes.
HRESULT CBaseInputPin::BeginFlush() {
    CAutoLock lock(m_pLock);
    m_bFlushing = true;
    return S_OK;
}

HRESULT CBaseInputPin::EndFlush() {
    CAutoLock lock(m_pLock);
    m_bFlushing = false;
    m_bRunTimeError = false;
    return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
    m_bRunTimeError = false;
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    m_bFlushing = false;
    return m_pAllocator->Decommit();
}

// Also runs after failed connection attempts, so a missing allocator is no error. Decommit comes
// first because the output pin may share the allocator, and dropping this reference alone would
// not stop it handing out buffers.
HRESULT CBaseInputPin::BreakConnect() {
    if (m_pAllocator) {
        m_pAllocator->Decommit();
        m_pAllocator.reset();
    }
    return S_OK;
}
