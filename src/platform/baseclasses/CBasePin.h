// A pin and the connection protocol. The pin's reference count is the filter's unless a derived pin
// counts for itself (override NonDelegatingAddRef/NonDelegatingRelease).
#pragma once

#include "platform/baseclasses/CBaseFilter.h"
#include "platform/baseclasses/CMediaType.h"

#include <mutex>
#include <string>

class CBasePin : public CUnknown, public IPin, public IQualityControl {
public:
    // pLock is the lock that serialises the pin's connection and state changes (usually the filter lock).
    CBasePin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
             PIN_DIRECTION dir);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pPin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* pInfo) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* pPinDir) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* Id) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override = 0;
    HRESULT STDMETHODCALLTYPE EndFlush() override = 0;
    // Records the segment (start, stop, rate).
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // IQualityControl: handed to the sink set with SetSink, E_NOTIMPL without one.
    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* pSelf, Quality q) override;
    HRESULT STDMETHODCALLTYPE SetSink(IQualityControl* piqc) override;

    // Overridables of the connection protocol and of streaming.
    virtual LONG GetMediaTypeVersion() { return m_TypeVersion.load(); }
    void IncrementTypeVersion() { ++m_TypeVersion; }
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }
    // S_OK accepts; anything else refuses the type.
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    virtual HRESULT SetMediaType(const CMediaType* pmt);
    // The peer is acceptable (by default: it points the other way).
    virtual HRESULT CheckConnect(IPin* pPin);
    virtual HRESULT BreakConnect() { return S_OK; }
    virtual HRESULT CompleteConnect(IPin*) { return S_OK; }
    // The pin's preferred types in order; E_UNEXPECTED by default (none).
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);

    BOOL IsConnected() const;
    // The peer, not AddRef'd (valid while connected).
    IPin* GetConnected() const;
    // The peer with a reference, safe to use from a streaming thread while the pin may disconnect.
    vexo::ComPtr<IPin> ConnectedPeer() const;
    BOOL IsStopped() const { return m_pFilter->IsStopped(); }
    CMediaType& CurrentMediaType() { return m_mt; }
    LPCWSTR Name() const { return m_pName.c_str(); }
    PIN_DIRECTION Direction() const { return m_dir; }
    CBaseFilter* Filter() const { return m_pFilter; }
    REFERENCE_TIME CurrentStartTime() const { return m_tStart.load(); }
    REFERENCE_TIME CurrentStopTime() const { return m_tStop.load(); }
    double CurrentRate() const { return m_dRate.load(); }

protected:
    HRESULT AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt);
    HRESULT TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum);
    HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
    void SetConnected(IPin* pPin);

    const std::wstring m_pName;
    const PIN_DIRECTION m_dir;
    CBaseFilter* const m_pFilter;  // not held: the filter owns its pins
    CCritSec* const m_pLock;
    CMediaType m_mt;  // the connection's type; guarded by m_pLock
    // The last NewSegment, written by the streaming thread.
    std::atomic<REFERENCE_TIME> m_tStart{0};
    std::atomic<REFERENCE_TIME> m_tStop{MAXLONGLONG};
    std::atomic<double> m_dRate{1.0};
    BOOL m_bTryMyTypesFirst = FALSE;  // offer own types before the peer's
    BOOL m_bCanReconnectWhenActive = FALSE;
    std::atomic<IQualityControl*> m_pQSink{nullptr};  // not held: set by the graph, cleared before it goes
    std::atomic<LONG> m_TypeVersion{1};

private:
    // Guards the m_Connected pointer itself, so that a streaming thread can take a reference on the peer
    // while the application thread disconnects. A leaf lock: never held across a call out of the pin.
    mutable std::mutex m_PeerLock;
    vexo::ComPtr<IPin> m_Connected;
};
