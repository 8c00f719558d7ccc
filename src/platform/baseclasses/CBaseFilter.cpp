#include "platform/baseclasses/CBaseFilter.h"

#include "platform/baseclasses/CBasePin.h"
#include "platform/baseclasses/CEnumPins.h"
#include "platform/baseclasses/Registration.h"

#include <algorithm>
#include <cwchar>
#include <new>

using vexo::ComPtr;

CBaseFilter::CBaseFilter(const WCHAR* pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(pName, pUnk), m_clsid(clsid), m_pLock(pLock) {}

CBaseFilter::CBaseFilter(const WCHAR* pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT*)
    : CBaseFilter(pName, pUnk, pLock, clsid) {}

CBaseFilter::~CBaseFilter() = default;

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IBaseFilter) return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    if (riid == IID_IMediaFilter) return GetInterface(static_cast<IMediaFilter*>(this), ppv);
    if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
    if (riid == IID_IAMovieSetup) return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::GetClassID(CLSID* pClsID) {
    if (!pClsID) return E_POINTER;
    *pClsID = m_clsid;
    return S_OK;
}

// One failing pin doesn't end the loop: with pins 0 to 2 and a failure at 1, pin 2 still gets
// Inactive, the filter still becomes stopped, and pin 1's error is returned. Of several errors the
// first is kept.
HRESULT CBaseFilter::Stop() {
    CAutoLock lock(m_pLock);
    HRESULT hr = S_OK;
    if (m_State.load() != State_Stopped) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected()) continue;
            HRESULT hrPin = pin->Inactive();
            if (FAILED(hrPin) && SUCCEEDED(hr)) hr = hrPin;
        }
    }
    m_State = State_Stopped;
    return hr;
}

HRESULT CBaseFilter::Pause() {
    CAutoLock lock(m_pLock);
    // Pins are activated only when coming from stopped; going from running to paused changes just
    // the state.
    if (m_State.load() == State_Stopped) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected()) continue;
            // If pin 2 fails, pins 1 and 0 get Inactive in that order and pin 2 itself does not.
            HRESULT hr = pin->Active();
            if (FAILED(hr)) {
                // The filter stays stopped, so no Stop would ever deactivate the pins activated so far.
                for (int j = i - 1; j >= 0; --j) {
                    CBasePin* active = GetPin(j);
                    if (active && active->IsConnected()) active->Inactive();
                }
                return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME tStart) {
    CAutoLock lock(m_pLock);
    // Stored before the pins start, because StreamTime subtracts it. A Run while already running
    // also updates it, but the pins are not called again.
    m_tStart = tStart;
    if (m_State.load() == State_Stopped) {
        // Pause takes m_pLock a second time on this thread, so the lock has to be recursive.
        HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    if (m_State.load() != State_Running) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected()) continue;
            HRESULT hr = pin->Run(tStart);
            if (FAILED(hr)) return hr;
        }
    }
    m_State = State_Running;
    return S_OK;
}

// The time-out is ignored: there is no intermediate state to wait for, so the answer comes at
// once.
HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* State) {
    if (!State) return E_POINTER;
    *State = m_State.load();
    return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* pClock) {
    CAutoLock lock(m_pLock);
    m_pClock = ComPtr<IReferenceClock>(pClock);
    return S_OK;
}

// The caller gets its own reference and must release it; without a clock it gets null and S_OK.
HRESULT CBaseFilter::GetSyncSource(IReferenceClock** pClock) {
    if (!pClock) return E_POINTER;
    CAutoLock lock(m_pLock);
    *pClock = ComPtr<IReferenceClock>(m_pClock).detach();
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    auto* e = new (std::nothrow) CEnumPins(this, nullptr);
    if (!e) return E_OUTOFMEMORY;
    return GetInterface(static_cast<IEnumPins*>(e), reinterpret_cast<void**>(ppEnum));
}

// The id is the pin's name, the same string CBasePin::QueryId returns. With duplicate names the
// lowest index wins.
HRESULT CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
    if (!Id || !ppPin) return E_POINTER;
    *ppPin = nullptr;
    CAutoLock lock(m_pLock);
    const int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* pin = GetPin(i);
        if (pin && std::wcscmp(pin->Name(), Id) == 0)
            return GetInterface(static_cast<IPin*>(pin), reinterpret_cast<void**>(ppPin));
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
    if (!pInfo) return E_POINTER;
    CAutoLock lock(m_pLock);
    // A longer name is cut to leave room for the terminator: MAX_FILTER_NAME is 128, so 127
    // characters fit.
    const std::size_t n = std::min<std::size_t>(m_pName.size(), MAX_FILTER_NAME - 1);
    std::wmemcpy(pInfo->achName, m_pName.data(), n);
    pInfo->achName[n] = L'\0';
    // Null outside a graph; otherwise the caller must release this reference.
    pInfo->pGraph = ComPtr<IFilterGraph>(m_pGraph.load()).detach();
    return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
    CAutoLock lock(m_pLock);
    m_pGraph = pGraph;
    // Cleared first, so that leaving a graph, or joining one without a sink, doesn't leave the
    // previous graph's sink in use.
    m_pSink = nullptr;
    if (pGraph) {
        // The sink is the graph itself: keeping a reference would make a cycle.
        ComPtr<IMediaEventSink> sink;
        if (SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, sink.putVoid()))) m_pSink = sink.get();
    }
    m_pName = pName ? pName : L"";
    return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

HRESULT CBaseFilter::Register() { return RegisterWithMapper(TRUE); }

HRESULT CBaseFilter::Unregister() { return RegisterWithMapper(FALSE); }

HRESULT CBaseFilter::RegisterWithMapper(BOOL bRegister) {
    const AMOVIESETUP_FILTER* setup = GetSetupData();
    if (!setup) return S_FALSE;
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr =
        CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2, mapper.putVoid());
    if (FAILED(hr)) return hr;
    return AMovieSetupRegisterFilter2(setup, mapper.get(), bRegister);
}

HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& rtStream) {
    CAutoLock lock(m_pLock);
    if (!m_pClock) return VFW_E_NO_CLOCK;
    REFERENCE_TIME now = 0;
    HRESULT hr = m_pClock->GetTime(&now);
    if (FAILED(hr)) return hr;
    // In 100 ns units: a clock at 50,000,000 and a start of 20,000,000 give 30,000,000, three
    // seconds. Before the start time the result is negative.
    rtStream = now - m_tStart;
    return S_OK;
}

HRESULT CBaseFilter::NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
    // Loaded once, so the pointer tested for null is also the one called, even if JoinFilterGraph
    // changes the member in between.
    IMediaEventSink* sink = m_pSink.load();
    if (!sink) return E_NOTIMPL;
    // The graph tells renderers apart by the filter that completed.
    if (EventCode == EC_COMPLETE && EventParam2 == 0)
        EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return sink->Notify(EventCode, EventParam1, EventParam2);
}
