// The demultiplexer's input pin "Stream": it connects to an asynchronous file reader and works in pull
// mode. Its connection check attaches the reader and opens the file, so that a file the demultiplexer
// cannot play makes the connection itself fail. It relays flushes, ends of stream and new segments to
// the output pins.
#pragma once

#include "demux/CDemuxPullPin.h"
#include "demux/CPinListFilter.h"
#include "platform/baseclasses/CBaseInputPin.h"

namespace vexo {

// What the pin tells an upstream filter that asks about its allocator.
inline constexpr long kInputRequiredBuffers = 3;
inline constexpr long kInputRequiredAlign = 512;

class CDemuxInputPin : public CBaseInputPin {
public:
    CDemuxInputPin(CVexoWowDemux* pDemux, CCritSec* pLock, HRESULT* phr);
    ~CDemuxInputPin() override;

    DECLARE_IUNKNOWN
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;
    PinReferences& References() { return m_Refs; }

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT CompleteConnect(IPin*) override { return S_OK; }
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** ppAllocator) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;

    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    CDemuxPullPin& Reader() { return m_Reader; }

private:
    CVexoWowDemux* const m_pDemux;  // not held: every reference but the pin list's holds the filter
    PinReferences m_Refs;
    CDemuxPullPin m_Reader;
    ComPtr<IAsyncReader> m_pFileReader;  // guarded by the filter lock
};

}  // namespace vexo
