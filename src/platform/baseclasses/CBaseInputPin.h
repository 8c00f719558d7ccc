// An input pin that receives pushed samples through IMemInputPin, with the default allocator taken from
// the base classes' own memory allocator (CMemAllocator).
#pragma once

#include "platform/baseclasses/CBasePin.h"

class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);
    ~CBaseInputPin() override;

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemInputPin
    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** ppAllocator) override;
    HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    // The streaming checks, the sample's properties into m_SampleProps, and the type check of a sample
    // that carries a new type. Derived pins call this first and process the sample on S_OK.
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* pSample) override;
    HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** pSamples, long nSamples, long* nSamplesProcessed) override;
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

    // IPin
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;

    // Clears the run-time error and flushing; decommits the allocator, which wakes a GetBuffer waiting
    // on it with VFW_E_NOT_COMMITTED. VFW_E_NO_ALLOCATOR without one.
    HRESULT Inactive() override;
    // Decommits and drops the allocator.
    HRESULT BreakConnect() override;

    // S_OK while samples may be received; S_FALSE while flushing; an error when stopped, unconnected or
    // after a run-time error.
    virtual HRESULT CheckStreaming();
    BOOL IsFlushing() const { return m_bFlushing.load(); }
    BOOL IsReadOnly() const { return m_bReadOnly; }

protected:
    vexo::ComPtr<IMemAllocator> m_pAllocator;  // guarded by m_pLock
    BOOL m_bReadOnly = FALSE;
    // Set by flushes and type failures on one thread, read by the streaming thread.
    std::atomic<bool> m_bFlushing{false};
    std::atomic<bool> m_bRunTimeError{false};
    // The properties of the sample being received; valid during Receive only (on the streaming thread).
    AM_SAMPLE2_PROPERTIES m_SampleProps = {};
};
