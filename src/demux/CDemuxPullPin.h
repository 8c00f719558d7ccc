// The input pin's reader: one chunk at a time, synchronously, on the main thread. It asks the filter
// which chunk comes next and hands a sample of it to the filter's per-sample step; the same sample then
// travels downstream. A chunk the reader's span holds (see AsyncSyncReader) is a sample over the span's
// bytes, never copied; any other chunk is read into a buffer of the file reader's allocator.
#pragma once

#include "demux/AsyncSyncReader.h"
#include "platform/baseclasses/CCritSec.h"
#include "platform/baseclasses/Platform.h"
#include "playback/DeliveryLimits.h"
#include "support/ComPtr.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vexo {

class CVexoWowDemux;

// What the reader asks of the file reader's allocator, and the largest chunk it reads whole.
inline constexpr long kReaderBufferCount = 10;
inline constexpr long kReaderBufferSize = static_cast<long>(kChunkBufferSize);

class CDemuxPullPin {
public:
    explicit CDemuxPullPin(CVexoWowDemux* pDemux);
    ~CDemuxPullPin();
    CDemuxPullPin(const CDemuxPullPin&) = delete;
    CDemuxPullPin& operator=(const CDemuxPullPin&) = delete;

    // Attaches to the upstream pin's IAsyncReader and gets an allocator from it. VFW_E_ALREADY_CONNECTED
    // while attached; the reader is left detached on failure.
    HRESULT Connect(IPin* pPin, IMemAllocator* pPreferred);
    HRESULT Disconnect();
    // Commits the allocators; E_UNEXPECTED while detached.
    HRESULT Active();
    // Flushes the file reader, drains it, decommits the allocators. Waits until a chunk in progress has
    // been handed on.
    HRESULT Inactive();
    // One read-and-deliver step: S_OK after a chunk went to the filter, S_FALSE without a chunk, the
    // allocator's error when no buffer could be had.
    HRESULT ReadChunk();

    bool IsActive() const { return m_bActive.load(); }
    bool IsConnected();
    ComPtr<IMemAllocator> Allocator();
    ComPtr<IAsyncReader> FileReader();
    // The file reader as the parsers' synchronous reader (stays valid for the pin's life).
    SyncReader& Reader() { return m_Sync; }

private:
    void DrainLocked();

    CVexoWowDemux* const m_pDemux;
    // The reader lock: every operation of the reader, a whole read-and-deliver step included. Lock order:
    // after the filter lock (Inactive runs under it), before the filter's position lock.
    CCritSec m_csReader;
    // The two references are changed under both locks and read under either: m_RefsLock is a leaf that
    // lets the pin's connection code read them while a step holds the reader lock.
    std::mutex m_RefsLock;
    ComPtr<IAsyncReader> m_pReader;
    ComPtr<IMemAllocator> m_pAllocator;
    std::uint64_t m_FileLength = 0;  // guarded by m_csReader
    std::atomic<bool> m_bActive{false};
    AsyncSyncReader m_Sync;
    // The samples over the span's bytes (none when out of memory: every chunk is then copied).
    const ComPtr<CSpanAllocator> m_pSpanSamples;
};

}  // namespace vexo
