#include "platform/baseclasses/CMemAllocator.h"

#include "platform/baseclasses/CMediaSample.h"

#include <cstdint>
#include <new>

namespace {

constexpr std::uint64_t AlignUp(std::uint64_t n, std::uint64_t align) { return (n + align - 1) / align * align; }

// No allocator of the base classes asks for more than this in all.
constexpr std::uint64_t kMaxMemory = std::uint64_t{1} << 30;

}  // namespace

HRESULT CMemAllocator::Create(IMemAllocator** ppAllocator) {
    if (!ppAllocator) return E_POINTER;
    *ppAllocator = nullptr;
    auto* allocator = new (std::nothrow) CMemAllocator();
    if (!allocator) return E_OUTOFMEMORY;
    return allocator->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(ppAllocator));
}

CMemAllocator::CMemAllocator() : CUnknown(L"Memory allocator", nullptr) {}

// Every sample out holds a reference: none is out here.
CMemAllocator::~CMemAllocator() = default;

HRESULT CMemAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
    if (!pRequest || !pActual) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
    if (m_Free.size() != m_Samples.size()) return VFW_E_BUFFERS_OUTSTANDING;
    if (pRequest->cbAlign <= 0 || (pRequest->cbAlign & (pRequest->cbAlign - 1)) != 0) return VFW_E_BADALIGN;
    if (pRequest->cBuffers < 0 || pRequest->cbBuffer < 0 || pRequest->cbPrefix < 0) return E_INVALIDARG;
    m_Props = *pRequest;
    *pActual = m_Props;
    return S_OK;
}

HRESULT CMemAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
    if (!pProps) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_Lock);
    *pProps = m_Props;
    return S_OK;
}

HRESULT CMemAllocator::AllocateLocked() {
    const std::uint64_t align = static_cast<std::uint64_t>(m_Props.cbAlign);
    const std::uint64_t prefix = AlignUp(static_cast<std::uint64_t>(m_Props.cbPrefix), align);
    const std::uint64_t stride = AlignUp(prefix + static_cast<std::uint64_t>(m_Props.cbBuffer), align);
    const std::uint64_t total = stride * static_cast<std::uint64_t>(m_Props.cBuffers) + align;
    if (total > kMaxMemory) return E_OUTOFMEMORY;
    std::unique_ptr<BYTE[]> memory(new (std::nothrow) BYTE[static_cast<std::size_t>(total)]);
    if (!memory) return E_OUTOFMEMORY;
    const std::uintptr_t raw = reinterpret_cast<std::uintptr_t>(memory.get());
    BYTE* const base = memory.get() + (AlignUp(raw, align) - raw);
    std::vector<std::unique_ptr<CMediaSample>> samples;
    std::vector<CMediaSample*> free;
    try {
        for (LONG i = 0; i < m_Props.cBuffers; ++i) {
            samples.push_back(std::make_unique<CMediaSample>(
                this, base + stride * static_cast<std::uint64_t>(i) + prefix, m_Props.cbBuffer));
            free.push_back(samples.back().get());
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    m_pMemory = std::move(memory);
    m_Samples = std::move(samples);
    m_Free = std::move(free);
    return S_OK;
}

HRESULT CMemAllocator::Commit() {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_bCommitted) return S_OK;
    if (m_Props.cBuffers <= 0 || m_Props.cbBuffer <= 0) return VFW_E_SIZENOTSET;
    // Samples of the last commit still out: the same buffers serve again.
    if (!m_pMemory) {
        HRESULT hr = AllocateLocked();
        if (FAILED(hr)) return hr;
    }
    m_bCommitted = true;
    return S_OK;
}

HRESULT CMemAllocator::Decommit() {
    std::vector<std::unique_ptr<CMediaSample>> freed;
    std::unique_ptr<BYTE[]> memory;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_bCommitted) return S_OK;
        m_bCommitted = false;
        if (m_Free.size() == m_Samples.size()) {
            freed = std::move(m_Samples);
            memory = std::move(m_pMemory);
            m_Samples.clear();
            m_Free.clear();
        }
        m_Changed.notify_all();
    }
    return S_OK;
}

HRESULT CMemAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD dwFlags) {
    if (!ppBuffer) return E_POINTER;
    *ppBuffer = nullptr;
    CMediaSample* sample = nullptr;
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        if (!(dwFlags & AM_GBF_NOWAIT)) m_Changed.wait(lock, [this] { return !m_bCommitted || !m_Free.empty(); });
        if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
        if (m_Free.empty()) return VFW_E_TIMEOUT;
        sample = m_Free.back();
        m_Free.pop_back();
        sample->Reset();
        // A sample out keeps its allocator.
        NonDelegatingAddRef();
    }
    sample->AddRef();
    *ppBuffer = sample;
    return S_OK;
}

HRESULT CMemAllocator::ReleaseBuffer(IMediaSample* pBuffer) {
    if (!pBuffer) return E_POINTER;
    std::vector<std::unique_ptr<CMediaSample>> freed;
    std::unique_ptr<BYTE[]> memory;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        CMediaSample* sample = nullptr;
        for (const auto& s : m_Samples)
            if (static_cast<IMediaSample*>(s.get()) == pBuffer) sample = s.get();
        if (!sample) return E_INVALIDARG;
        for (const CMediaSample* f : m_Free)
            if (f == sample) return E_INVALIDARG;
        m_Free.push_back(sample);
        // The last sample of a decommit takes the memory with it.
        if (!m_bCommitted && m_Free.size() == m_Samples.size()) {
            freed = std::move(m_Samples);
            memory = std::move(m_pMemory);
            m_Samples.clear();
            m_Free.clear();
        }
        m_Changed.notify_all();
    }
    freed.clear();
    memory.reset();
    // The sample's hold on the allocator; the last reference may be this one.
    NonDelegatingRelease();
    return S_OK;
}
