#include "platform/baseclasses/CTransformFilter.h"

#include <cwchar>

using vexo::ComPtr;

CTransformFilter::CTransformFilter(const WCHAR* pName, LPUNKNOWN pUnk, REFCLSID clsid)
    : CBaseFilter(pName, pUnk, &m_csFilter, clsid) {}

CTransformFilter::~CTransformFilter() {
    // The output pin goes first: its seeking object refers to the input pin.
    m_pOutput.reset();
    m_pInput.reset();
}

CBasePin* CTransformFilter::GetPin(int n) {
    CAutoLock lock(&m_csFilter);
    // The pins exist both or not at all: when either fails, both are dropped and the next call
    // tries again. Testing m_pInput alone is therefore enough, here and in Pause.
    if (!m_pInput) {
        HRESULT hr = S_OK;
        m_pInput.reset(new (std::nothrow) CTransformInputPin(L"Transform input pin", this, &hr, L"XForm In"));
        if (!m_pInput || FAILED(hr)) {
            m_pInput.reset();
            return nullptr;
        }
        m_pOutput.reset(new (std::nothrow) CTransformOutputPin(L"Transform output pin", this, &hr, L"XForm Out"));
        if (!m_pOutput || FAILED(hr)) {
            m_pOutput.reset();
            m_pInput.reset();
            return nullptr;
        }
    }
    if (n == 0) return m_pInput.get();
    if (n == 1) return m_pOutput.get();
    return nullptr;
}

HRESULT CTransformFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
    if (!Id || !ppPin) return E_POINTER;
    *ppPin = nullptr;
    // "In" and "Out" are the pins' ids too.
    CBasePin* pin = nullptr;
    // The comparison is case-sensitive. Where the pins cannot be created, pin stays null and the
    // base class lookup decides the result.
    if (std::wcscmp(Id, L"In") == 0) pin = GetPin(0);
    if (std::wcscmp(Id, L"Out") == 0) pin = GetPin(1);
    if (pin) return GetInterface(static_cast<IPin*>(pin), reinterpret_cast<void**>(ppPin));
    return CBaseFilter::FindPin(Id, ppPin);
}

HRESULT CTransformFilter::Stop() {
    CAutoLock lock(&m_csFilter);
    if (m_State.load() == State_Stopped) return S_OK;
    GetPin(0);
    // A pin activated by Pause is deactivated whether or not its partner is connected. Deliveries into
    // the input fail from here (its allocator is decommitted). The output's allocator is decommitted before
    // the receive lock is waited for: a Receive that waits for an output buffer then wakes ("not committed")
    // and lets the lock go. Left committed, only the downstream filter's stop would end that wait, and a graph
    // may stop this filter while that one still runs (a Stop that never returned, under load, in Wine).
    HRESULT hr = S_OK;
    if (m_pInput && m_pInput->IsConnected()) hr = m_pInput->Inactive();
    if (m_pOutput && m_pOutput->IsConnected()) {
        HRESULT hrOut = m_pOutput->Inactive();
        if (SUCCEEDED(hr)) hr = hrOut;
    }
    CAutoLock receive(&m_csReceive);
    if (m_bStreaming) {
        m_bStreaming = false;
        HRESULT hrStop = StopStreaming();
        if (SUCCEEDED(hr)) hr = hrStop;
    }
    m_State = State_Stopped;
    m_bEOSDelivered = false;
    return hr;
}

HRESULT CTransformFilter::Pause() {
    CAutoLock lock(&m_csFilter);
    GetPin(0);
    if (!m_pInput) return E_OUTOFMEMORY;
    bool started = false;
    // Streaming starts only on the way out of the stopped state: a pause from running must not
    // start it twice. With a pin unconnected the filter still pauses, but without StartStreaming.
    if (m_State.load() == State_Stopped && m_pInput->IsConnected() && m_pOutput->IsConnected()) {
        CAutoLock receive(&m_csReceive);
        m_bSampleSkipped = false;
        m_bQualityChanged = false;
        // Comes before the base class Pause so that the derived filter is ready before a first
        // sample can arrive. On failure the state is still stopped and m_bStreaming still false,
        // so nothing is owed.
        HRESULT hr = StartStreaming();
        if (FAILED(hr)) return hr;
        m_bStreaming = true;
        started = true;
    }
    HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr) && started) {
        // Still stopped: streaming ends here, as no Stop will end it.
        CAutoLock receive(&m_csReceive);
        m_bStreaming = false;
        StopStreaming();
    }
    return hr;
}

// Not pure, so a filter that replaces Receive can leave it out. Otherwise the base Receive returns
// this error for the sample.
HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*) { return E_UNEXPECTED; }

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample) {
    *ppOutSample = nullptr;
    DWORD flags = 0;
    if (m_bSampleSkipped) flags |= AM_GBF_PREVFRAMESKIPPED;
    if (pSample->IsSyncPoint() != S_OK) flags |= AM_GBF_NOTASYNCPOINT;

    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT hrTime = pSample->GetTime(&start, &stop);
    const bool timeValid = SUCCEEDED(hrTime);
    const bool stopValid = hrTime == S_OK;

    ComPtr<IMediaSample> out;
    HRESULT hr =
        m_pOutput->GetDeliveryBuffer(out.put(), timeValid ? &start : nullptr, stopValid ? &stop : nullptr, flags);
    if (FAILED(hr)) return hr;

    ComPtr<IMediaSample2> in2;
    ComPtr<IMediaSample2> out2;
    AM_SAMPLE2_PROPERTIES inProps = {};
    AM_SAMPLE2_PROPERTIES outProps = {};
    const LONG propsUpToType = FIELD_OFFSET(AM_SAMPLE2_PROPERTIES, pbBuffer);
    if (SUCCEEDED(pSample->QueryInterface(IID_IMediaSample2, in2.putVoid())) &&
        SUCCEEDED(out->QueryInterface(IID_IMediaSample2, out2.putVoid())) &&
        SUCCEEDED(in2->GetProperties(sizeof(inProps), reinterpret_cast<BYTE*>(&inProps))) &&
        SUCCEEDED(out2->GetProperties(sizeof(outProps), reinterpret_cast<BYTE*>(&outProps)))) {
        outProps.dwTypeSpecificFlags = inProps.dwTypeSpecificFlags;
        // The output keeps its own type: a type change of the input is not one of the output.
        outProps.dwSampleFlags =
            (inProps.dwSampleFlags & ~AM_SAMPLE_TYPECHANGED) | (outProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED);
        outProps.tStart = inProps.tStart;
        outProps.tStop = inProps.tStop;
        outProps.cbData = propsUpToType;
        hr = out2->SetProperties(propsUpToType, reinterpret_cast<BYTE*>(&outProps));
        if (FAILED(hr)) return hr;
    } else {
        out->SetTime(timeValid ? &start : nullptr, stopValid ? &stop : nullptr);
        out->SetSyncPoint(pSample->IsSyncPoint() == S_OK);
        out->SetDiscontinuity(pSample->IsDiscontinuity() == S_OK);
        out->SetPreroll(pSample->IsPreroll() == S_OK);
    }
    LONGLONG mediaStart = 0, mediaStop = 0;
    if (pSample->GetMediaTime(&mediaStart, &mediaStop) == S_OK) out->SetMediaTime(&mediaStart, &mediaStop);
    *ppOutSample = out.detach();
    return S_OK;
}

// Transform decides the outcome: S_OK delivers the output, S_FALSE drops it, and anything else is
// returned to the input pin. A dropped or failed output buffer is released when out goes out of
// scope.
HRESULT CTransformFilter::Receive(IMediaSample* pSample) {
    ComPtr<IMediaSample> out;
    HRESULT hr = InitializeOutputSample(pSample, out.put());
    if (FAILED(hr)) return hr;
    hr = Transform(pSample, out.get());
    if (hr == S_OK) {
        m_bSampleSkipped = false;
        return m_pOutput->Deliver(out.get());
    }
    if (hr == S_FALSE) {
        // A dropped sample is a quality change the graph hears of once.
        m_bSampleSkipped = true;
        if (!m_bQualityChanged) {
            m_bQualityChanged = true;
            NotifyEvent(EC_QUALITY_CHANGE, 0, 0);
        }
        // S_FALSE must not leave here: to the upstream filter it would mean that no more samples
        // are wanted. m_bQualityChanged stays set until the next start, so later drops are silent.
        return S_OK;
    }
    return hr;
}

HRESULT CTransformFilter::EndOfStream() {
    // Set before delivery, whatever the peer returns, and cleared by Stop.
    m_bEOSDelivered = true;
    return m_pOutput->DeliverEndOfStream();
}

HRESULT CTransformFilter::BeginFlush() { return m_pOutput->DeliverBeginFlush(); }

HRESULT CTransformFilter::EndFlush() { return m_pOutput->DeliverEndFlush(); }

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    return m_pOutput->DeliverNewSegment(tStart, tStop, dRate);
}
