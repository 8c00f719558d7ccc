// One output pin per stream kind: "Video", "Audio", "Subtitle". Whichever track of its kind plays flows
// through it; a track switch changes the media type in the stream, not the pin. It delivers through an
// output queue with a thread of its own, so that the main thread never waits for a decoder.
#pragma once

#include "container/StreamKind.h"
#include "demux/CPinListFilter.h"
#include "platform/baseclasses/CBaseOutputPin.h"
#include "platform/baseclasses/COutputQueueHolder.h"
#include "playback/DeliveryLimits.h"

#include <atomic>
#include <cstdint>

namespace vexo {

// Buffers of the pin's own allocator: subtitle samples and the empty audio sample only.
inline constexpr long kOutputBufferCount = 10;
inline constexpr long kOutputBufferSize = static_cast<long>(kChunkBufferSize);
// 720 x 480 at four bits, and a 16-entry palette.
inline constexpr ULONG kSubtitleSampleSize = 172864;
// The one downstream filter name the pins refuse.
inline constexpr const WCHAR* kRefusedFilterName = L"Moonlight Odio Dekoda";

class CDemuxOutputPin : public CBaseOutputPin {
public:
    CDemuxOutputPin(CVexoWowDemux* pDemux, CCritSec* pLock, HRESULT* phr, const WCHAR* pName, int kind);
    ~CDemuxOutputPin() override;

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;
    PinReferences& References() { return m_Refs; }

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Through the output queue; without one the sample is released and dropped (S_OK).
    HRESULT Deliver(IMediaSample* pSample) override;
    // One end of stream until the pin is stopped, flushed or repositioned.
    HRESULT DeliverEndOfStream() override;
    HRESULT DeliverBeginFlush() override;
    HRESULT DeliverEndFlush() override;
    HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // A sample of the pin's own allocator, tried at a short interval while none is free, until one comes
    // or giveUp says so (stopping, flushing, inactive). None then.
    template <typename GiveUp>
    HRESULT GetOwnSample(IMediaSample** ppSample, GiveUp giveUp);

    StreamKind Kind() const { return m_Kind; }

    // Per-pin delivery state: written by the main thread, the seeking thread and the track switches.
    std::atomic<std::int64_t> lastSampleTime{0};
    std::atomic<std::int64_t> blockDuration{0};
    std::atomic<bool> finished{false};
    std::atomic<bool> off{true};
    std::atomic<bool> mediaTypeChanged{true};
    std::atomic<bool> endOfStreamSent{false};
    // The range of what the pin delivers next is still to be announced downstream: sent right before the
    // next sample, with the range of the segment that sample belongs to.
    std::atomic<bool> newSegmentDue{true};
    // Subtitle pin: the subpicture the renderer holds is to be replaced by an empty one (a title starts,
    // a menu shows no highlight) before anything else this pin delivers.
    std::atomic<bool> clearDue{false};

    // Back to the start of a stream: last sample time 0, not finished, a new end of stream allowed, a
    // new segment due.
    void Reposition();

private:
    HRESULT VideoType(CMediaType* pmt);
    HRESULT AudioType(CMediaType* pmt);
    HRESULT SubtitleType(CMediaType* pmt);
    HRESULT GetOwnSampleOnce(IMediaSample** ppSample);

    CVexoWowDemux* const m_pDemux;  // not held: every reference but the pin list's holds the filter
    const StreamKind m_Kind;
    PinReferences m_Refs;
    COutputQueueHolder m_Queue;
};

// Between tries of a pin's own allocator while all its buffers are downstream.
inline constexpr DWORD kOwnBufferRetryMs = 5;

template <typename GiveUp>
HRESULT CDemuxOutputPin::GetOwnSample(IMediaSample** ppSample, GiveUp giveUp) {
    for (;;) {
        HRESULT hr = GetOwnSampleOnce(ppSample);
        if (SUCCEEDED(hr)) return hr;
        if (giveUp() || hr == VFW_E_NO_ALLOCATOR) return hr;
        Sleep(kOwnBufferRetryMs);
    }
}

}  // namespace vexo
