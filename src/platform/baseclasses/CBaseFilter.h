// The frame of a filter: its state, clock, graph membership and pins. Derived filters supply the pins
// (GetPinCount/GetPin) and the lock that serialises their state changes.
#pragma once

#include "platform/baseclasses/CCritSec.h"
#include "platform/baseclasses/CUnknown.h"
#include "support/ComPtr.h"

#include <atomic>
#include <string>

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
public:
    // pLock is the filter lock (owned by the derived filter); it guards state changes and the pin list.
    CBaseFilter(const WCHAR* pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid);
    CBaseFilter(const WCHAR* pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClsID) override;
    // IMediaFilter
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME tStart) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD dwMSecs, FILTER_STATE* State) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* pClock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** pClock) override;
    // IBaseFilter
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** ppEnum) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin** ppPin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* pInfo) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* pVendorInfo) override;
    // IAMovieSetup: registers the filter's setup data with the filter mapper (S_FALSE without any).
    HRESULT STDMETHODCALLTYPE Register() override;
    HRESULT STDMETHODCALLTYPE Unregister() override;

    virtual int GetPinCount() = 0;
    // The n-th pin, not AddRef'd; null beyond the last.
    virtual CBasePin* GetPin(int n) = 0;
    virtual LONG GetPinVersion() { return m_PinVersion.load(); }
    void IncrementPinVersion() { ++m_PinVersion; }
    virtual const AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }

    // Stream time: the clock's time minus the start time of Run. VFW_E_NO_CLOCK without a clock.
    virtual HRESULT StreamTime(REFERENCE_TIME& rtStream);
    // Sends an event to the graph's event sink (E_NOTIMPL outside a graph).
    HRESULT NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);

    BOOL IsStopped() const { return m_State.load() == State_Stopped; }
    BOOL IsActive() const { return m_State.load() != State_Stopped; }
    FILTER_STATE State() const { return m_State.load(); }
    // The graph the filter is in (not AddRef'd), or null.
    IFilterGraph* GetFilterGraph() const { return m_pGraph.load(); }
    CCritSec* FilterLock() const { return m_pLock; }

protected:
    // Written under m_pLock by state changes, read by streaming threads.
    std::atomic<FILTER_STATE> m_State{State_Stopped};
    vexo::ComPtr<IReferenceClock> m_pClock;  // guarded by m_pLock
    REFERENCE_TIME m_tStart = 0;             // guarded by m_pLock
    CLSID m_clsid;
    CCritSec* const m_pLock;
    std::wstring m_pName;  // the name the graph gave; guarded by m_pLock
    // Not held: the graph holds the filter. Set by JoinFilterGraph, read by streaming threads.
    std::atomic<IFilterGraph*> m_pGraph{nullptr};
    std::atomic<IMediaEventSink*> m_pSink{nullptr};
    std::atomic<LONG> m_PinVersion{1};

private:
    HRESULT RegisterWithMapper(BOOL bRegister);
};
