// The player's source for --packets: a filter with one output pin of one media type that delivers a list
// of samples and then the end of the stream, on the thread that plays them.
#pragma once

#include "platform/baseclasses/CBaseFilter.h"
#include "platform/baseclasses/CBaseOutputPin.h"
#include "support/ComPtr.h"

#include <memory>
#include <vector>

namespace vexo::play {

struct PacketSample {
    std::vector<BYTE> bytes;
    REFERENCE_TIME start = 0, stop = 0;
    LONGLONG mediaStart = 0, mediaStop = 0;
    bool discontinuity = false;
};

class CPacketSource;

class CPacketSourcePin : public CBaseOutputPin {
public:
    CPacketSourcePin(CPacketSource* pSource, CCritSec* pLock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* ppropInputRequest) override;

private:
    CPacketSource* const m_pSource;
};

class CPacketSource : public CBaseFilter {
public:
    // Offers `type`; its buffers hold bufferSize bytes each.
    static vexo::ComPtr<IBaseFilter> Create(const CMediaType& type, long bufferSize, CPacketSource** ppSource);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pOutput.get() : nullptr; }

    // Delivers each sample, then the end of the stream. The first failure ends playing and is returned.
    // The filter must be running.
    HRESULT Play(const std::vector<PacketSample>& samples);

private:
    friend class CPacketSourcePin;
    CPacketSource(const CMediaType& type, long bufferSize);
    ~CPacketSource() override;

    HRESULT Deliver(const PacketSample& item);

    CCritSec m_csFilter;  // the filter lock: state changes and the pin's connection
    const CMediaType m_Type;
    const long m_BufferSize;
    std::unique_ptr<CPacketSourcePin> m_pOutput;
};

}  // namespace vexo::play
