// A filter with one input and one output that makes one output sample from each input sample. The base
// owns the pins ("XForm In", "XForm Out"), the allocators, streaming state, sample properties and
// delivery; a derived filter supplies the media-type checks, the buffer sizes and Transform.
#pragma once

#include "platform/baseclasses/CBaseFilter.h"
#include "platform/baseclasses/CTransformInputPin.h"
#include "platform/baseclasses/CTransformOutputPin.h"

#include <memory>

class CTransformFilter : public CBaseFilter {
public:
    CTransformFilter(const WCHAR* pName, LPUNKNOWN pUnk, REFCLSID clsid);
    ~CTransformFilter() override;

    int GetPinCount() override { return 2; }
    // Creates both pins on first use.
    CBasePin* GetPin(int n) override;

    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR Id, IPin** ppPin) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;

    // The derived filter's part.
    virtual HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut);
    virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
    virtual HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) = 0;
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) = 0;

    // Hooks around streaming and connection, all S_OK by default.
    virtual HRESULT StartStreaming() { return S_OK; }
    virtual HRESULT StopStreaming() { return S_OK; }
    virtual HRESULT AlterQuality(Quality) { return S_FALSE; }
    virtual HRESULT SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
    virtual HRESULT CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
    virtual HRESULT BreakConnect(PIN_DIRECTION) { return S_OK; }
    virtual HRESULT CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }

    // One input sample, under the receive lock, after the input pin's checks.
    virtual HRESULT Receive(IMediaSample* pSample);
    // An output sample with the input's times, media times and flags; null and an error when none.
    virtual HRESULT InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample);
    // Passed on synchronously to the output pin's peer.
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

protected:
    friend class CTransformInputPin;
    friend class CTransformOutputPin;

    // Lock order: m_csFilter before m_csReceive. m_csFilter guards state changes and the pins' connection;
    // m_csReceive serialises Receive and end of stream with stopping.
    CCritSec m_csFilter;
    CCritSec m_csReceive;
    std::unique_ptr<CTransformInputPin> m_pInput;
    std::unique_ptr<CTransformOutputPin> m_pOutput;
    // Streaming-thread state, guarded by m_csReceive.
    bool m_bSampleSkipped = false;
    bool m_bQualityChanged = false;
    std::atomic<bool> m_bEOSDelivered{false};
    // StartStreaming has run and StopStreaming is still owed; guarded by m_csFilter.
    bool m_bStreaming = false;
};
