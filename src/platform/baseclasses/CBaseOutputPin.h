// An output pin that pushes samples into the peer's IMemInputPin, with allocator negotiation.
#pragma once

#include "platform/baseclasses/CBasePin.h"

class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
    ~CBaseOutputPin() override;

    // The peer must be an input with IMemInputPin.
    HRESULT CheckConnect(IPin* pPin) override;
    // Decides the allocator (DecideAllocator) and tells the peer.
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;
    // Commit / decommit the allocator; VFW_E_NO_ALLOCATOR without one.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // The downstream's requirements (cbAlign 0 read as 1); the peer's allocator first, else our own
    // (InitAllocator), each sized by DecideBufferSize and announced with NotifyAllocator.
    virtual HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc);
    virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* ppropInputRequest) = 0;
    // A new CMemAllocator.
    virtual HRESULT InitAllocator(IMemAllocator** ppAlloc);
    // A sample from the allocator; a wait ended by a decommit gives VFW_E_NOT_COMMITTED.
    virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                      DWORD dwFlags);

    // Synchronous delivery to the peer; VFW_E_NOT_CONNECTED when there is none.
    virtual HRESULT Deliver(IMediaSample* pSample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

    // Flushes and ends of stream arrive at input pins only.
    HRESULT STDMETHODCALLTYPE EndOfStream() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return E_UNEXPECTED; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return E_UNEXPECTED; }

    // The peer's IMemInputPin / the allocator, with a reference, for a streaming thread.
    vexo::ComPtr<IMemInputPin> PeerInput() const;
    vexo::ComPtr<IMemAllocator> Allocator() const;

protected:
    void SetTransport(IMemInputPin* pInput, IMemAllocator* pAllocator);

    // Both pointers are set while connecting (under m_pLock) and read by streaming threads; m_TransportLock
    // guards the pointers themselves; a leaf lock, never held across a call out of the pin.
    vexo::ComPtr<IMemAllocator> m_pAllocator;
    vexo::ComPtr<IMemInputPin> m_pInputPin;

private:
    mutable std::mutex m_TransportLock;
};
