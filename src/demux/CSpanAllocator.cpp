/*
 * Lends out a fixed set of samples that point into shared spans and own no buffers. Take waits for
 * a free slot, stores the span in it and hands out its sample; ReleaseBuffer empties the slot and
 * wakes the waiters. Samples can be taken only after Commit. Decommit makes waiting and later
 * calls fail, but leaves the samples already out untouched.
 */
#include "demux/CSpanAllocator.h"

#include "platform/baseclasses/CMediaSample.h"

#include <algorithm>
#include <limits>
#include <new>

namespace vexo {

ComPtr<CSpanAllocator> CSpanAllocator::Create(long count) {
    CSpanAllocator* allocator = nullptr;
    try {
        allocator = new CSpanAllocator(count);
    } catch (const std::bad_alloc&) {
        return {};
    }
    return ComPtr<CSpanAllocator>(allocator);
}

CSpanAllocator::CSpanAllocator(long count) : CUnknown(L"Span allocator", nullptr) {
    // A count below one becomes one: with no slot at all, a waiting Take could end only through a
    // decommit.
    m_Slots.resize(static_cast<std::size_t>(std::max(count, 1L)));
    for (Slot& slot : m_Slots) slot.sample = std::make_unique<CMediaSample>(this, nullptr, 0);
}

// Every sample out holds a reference: none is out here.
CSpanAllocator::~CSpanAllocator() = default;

HRESULT CSpanAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSpanAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
    if (!pRequest || !pActual) return E_POINTER;
    // The request is ignored and the caller learns the real values from pActual: for eight slots,
    // 8 buffers of size 0, alignment 1 and no prefix.
    return GetProperties(pActual);
}

HRESULT CSpanAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
    if (!pProps) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_Lock);
    *pProps = {static_cast<LONG>(m_Slots.size()), 0, 1, 0};
    return S_OK;
}

HRESULT CSpanAllocator::Commit() {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_bCommitted = true;
    return S_OK;
}

HRESULT CSpanAllocator::Decommit() {
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bCommitted = false;
    }
    m_Changed.notify_all();
    return S_OK;
}

HRESULT CSpanAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD dwFlags) {
    return Take(nullptr, {}, dwFlags, ppBuffer);
}

HRESULT CSpanAllocator::Take(SharedSpan span, std::span<const std::byte> bytes, DWORD dwFlags,
                             IMediaSample** ppSample) {
    if (!ppSample) return E_POINTER;
    *ppSample = nullptr;
    // The sample's length is a LONG, so a larger size would not survive the cast below.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<LONG>::max())) return E_INVALIDARG;
    CMediaSample* sample = nullptr;
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        auto free = [this] {
            return std::find_if(m_Slots.begin(), m_Slots.end(), [](const Slot& s) { return !s.out; });
        };
        // The condition is tested again under the lock after each wake, so a thread that finds the
        // slot already taken by another goes back to waiting.
        if (!(dwFlags & AM_GBF_NOWAIT)) m_Changed.wait(lock, [&] { return !m_bCommitted || free() != m_Slots.end(); });
        // Tested before the slot, so a decommitted allocator refuses even when a sample is free.
        if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
        const auto slot = free();
        // Reached only with AM_GBF_NOWAIT, since a wait that ends while committed has found a free
        // slot.
        if (slot == m_Slots.end()) return VFW_E_TIMEOUT;
        slot->out = true;
        slot->span = std::move(span);
        // The bytes are the file's, shared with the span's other samples: a downstream filter reads them.
        slot->sample->Reset(const_cast<BYTE*>(reinterpret_cast<const BYTE*>(bytes.data())),
                            static_cast<LONG>(bytes.size()));
        sample = slot->sample.get();
        // A sample out keeps its allocator.
        NonDelegatingAddRef();
    }
    sample->AddRef();
    *ppSample = sample;
    return S_OK;
}

HRESULT CSpanAllocator::ReleaseBuffer(IMediaSample* pBuffer) {
    if (!pBuffer) return E_POINTER;
    SharedSpan span;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const auto slot = std::find_if(m_Slots.begin(), m_Slots.end(), [&](const Slot& s) {
            return static_cast<IMediaSample*>(s.sample.get()) == pBuffer;
        });
        // Refuses a foreign sample and one already returned, so a second return cannot drop the
        // allocator's reference twice.
        if (slot == m_Slots.end() || !slot->out) return E_INVALIDARG;
        slot->out = false;
        span = std::move(slot->span);
        slot->sample->Reset(nullptr, 0);
    }
    // Notifying comes before the release below, which may destroy this object and the condition
    // variable with it.
    m_Changed.notify_all();
    span.reset();
    // The sample's hold on the allocator; the last reference may be this one.
    NonDelegatingRelease();
    return S_OK;
}

}  // namespace vexo
