// The samples the reader delivers without copying: each points at its chunk inside a span the reader
// read ahead and holds that span, which goes when the reader has moved past it and the last of its
// samples is released. A fixed number of samples, as the file reader's allocator has buffers, so that
// delivery waits for the downstream filters in the same way; a decommit wakes every waiter, whenever
// it comes (as CMemAllocator's).
#pragma once

#include "platform/baseclasses/CUnknown.h"
#include "support/ComPtr.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class CMediaSample;

namespace vexo {

// A span's bytes, shared by the reader and the samples that lie in it.
using SharedSpan = std::shared_ptr<const std::vector<std::byte>>;

class CSpanAllocator final : public CUnknown, public IMemAllocator {
public:
    // Uncommitted, with a reference for the caller; none when out of memory.
    static ComPtr<CSpanAllocator> Create(long count);

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // The count is fixed: SetProperties takes no other and keeps no size (the chunks have theirs).
    HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
    HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    HRESULT STDMETHODCALLTYPE Commit() override;
    HRESULT STDMETHODCALLTYPE Decommit() override;
    // A free sample without bytes (a chunk is given one by Take).
    HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                        DWORD dwFlags) override;
    HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* pBuffer) override;

    // A free sample over `bytes`, which lie in `span`; it holds the span until its last Release. Waits for
    // one as GetBuffer does (VFW_E_NOT_COMMITTED when decommitted, VFW_E_TIMEOUT with AM_GBF_NOWAIT).
    HRESULT Take(SharedSpan span, std::span<const std::byte> bytes, DWORD dwFlags, IMediaSample** ppSample);

private:
    explicit CSpanAllocator(long count);
    ~CSpanAllocator() override;

    struct Slot {
        std::unique_ptr<CMediaSample> sample;
        SharedSpan span;  // while out
        bool out = false;
    };

    // m_Lock guards everything below; m_Changed wakes a waiter when a sample comes back or on a decommit.
    // A leaf lock: a span is let go after it is left.
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_bCommitted = false;
    std::vector<Slot> m_Slots;
};

}  // namespace vexo
