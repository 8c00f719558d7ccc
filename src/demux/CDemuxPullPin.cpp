#include "demux/CDemuxPullPin.h"

#include "container/Trace.h"
#include "demux/CVexoWowDemux.h"
#include "demux/DemuxDelivery.h"

#include <algorithm>
#include <cstring>

namespace vexo {

CDemuxPullPin::CDemuxPullPin(CVexoWowDemux* pDemux)
    : m_pDemux(pDemux), m_pSpanSamples(CSpanAllocator::Create(kReaderBufferCount)) {}

CDemuxPullPin::~CDemuxPullPin() { Disconnect(); }

HRESULT CDemuxPullPin::Connect(IPin* pPin, IMemAllocator* pPreferred) {
    if (!pPin) return E_POINTER;
    CAutoLock lock(&m_csReader);
    if (m_pReader) return VFW_E_ALREADY_CONNECTED;
    ComPtr<IAsyncReader> reader;
    HRESULT hr = pPin->QueryInterface(IID_IAsyncReader, reader.putVoid());
    if (FAILED(hr)) return hr;
    ALLOCATOR_PROPERTIES request = {kReaderBufferCount, kReaderBufferSize, 0, 0};
    ComPtr<IMemAllocator> allocator;
    hr = reader->RequestAllocator(pPreferred, &request, allocator.put());
    if (FAILED(hr)) return hr;
    LONGLONG total = 0, available = 0;
    hr = reader->Length(&total, &available);
    if (FAILED(hr)) return hr;
    {
        // Both references are set together, after the last call that can fail, so an early return
        // above leaves the object detached.
        std::lock_guard<std::mutex> refs(m_RefsLock);
        m_pReader = reader;
        m_pAllocator = allocator;
    }
    // A negative length would turn into a huge unsigned one, so it counts as 0.
    m_FileLength = total < 0 ? 0 : static_cast<std::uint64_t>(total);
    m_Sync.Attach(reader.get());
    return S_OK;
}

HRESULT CDemuxPullPin::Disconnect() {
    CAutoLock lock(&m_csReader);
    // The drain needs m_pReader, so it runs before the references are moved out.
    DrainLocked();
    m_Sync.Detach();
    // The references move into locals so that their release, which may run foreign code, happens
    // after m_RefsLock is free again.
    ComPtr<IAsyncReader> reader;
    ComPtr<IMemAllocator> allocator;
    {
        std::lock_guard<std::mutex> refs(m_RefsLock);
        reader = std::move(m_pReader);
        allocator = std::move(m_pAllocator);
    }
    m_FileLength = 0;
    m_bActive = false;
    return S_OK;
}

bool CDemuxPullPin::IsConnected() {
    std::lock_guard<std::mutex> refs(m_RefsLock);
    return m_pReader != nullptr;
}

ComPtr<IMemAllocator> CDemuxPullPin::Allocator() {
    std::lock_guard<std::mutex> refs(m_RefsLock);
    return m_pAllocator;
}

ComPtr<IAsyncReader> CDemuxPullPin::FileReader() {
    std::lock_guard<std::mutex> refs(m_RefsLock);
    return m_pReader;
}

void CDemuxPullPin::DrainLocked() {
    if (!m_pReader) return;
    for (;;) {
        IMediaSample* sample = nullptr;
        DWORD_PTR user = 0;
        // A timeout of 0 collects only requests that are already complete. The result is not
        // looked at because a failed read also returns its sample, and that sample must be
        // released; a null sample ends the loop.
        m_pReader->WaitForNext(0, &sample, &user);
        if (!sample) break;
        sample->Release();
    }
}

HRESULT CDemuxPullPin::Active() {
    CAutoLock lock(&m_csReader);
    if (!m_pAllocator || !m_pReader) return E_UNEXPECTED;
    HRESULT hr = m_pAllocator->Commit();
    if (SUCCEEDED(hr) && m_pSpanSamples) hr = m_pSpanSamples->Commit();
    if (SUCCEEDED(hr)) m_bActive = true;
    return hr;
}

HRESULT CDemuxPullPin::Inactive() {
    // Before the reader lock: a read waiting for a sample holds it, and this wakes it.
    if (m_pSpanSamples) m_pSpanSamples->Decommit();
    CAutoLock lock(&m_csReader);
    m_bActive = false;
    if (m_pReader) {
        HRESULT hr = m_pReader->BeginFlush();
        if (FAILED(hr)) return hr;
        m_pReader->EndFlush();
    }
    DrainLocked();
    if (m_pAllocator) m_pAllocator->Decommit();
    return S_OK;
}

HRESULT CDemuxPullPin::ReadChunk() {
    CAutoLock lock(&m_csReader);
    if (!m_pReader || !m_pAllocator) return S_FALSE;
    ChunkRequest request;
    if (!m_pDemux->Delivery().NextChunk(request)) return S_FALSE;

    // A stop under way decommits the allocator; a wait that began after that might not end.
    if (m_pDemux->State().stopping.load()) return S_FALSE;
    ComPtr<IMediaSample> sample;
    // A chunk the span read ahead holds goes downstream in place, in a sample over the span's bytes.
    if (m_pSpanSamples && request.length > 0 && request.length <= static_cast<std::uint32_t>(kReaderBufferSize))
        if (const auto view = m_Sync.view(request.position, request.length)) {
            const HRESULT hr = m_pSpanSamples->Take(view->span, view->bytes, 0, sample.put());
            if (FAILED(hr) || !sample) {
                trace("Failed to get buffer\n");
                return FAILED(hr) ? hr : E_FAIL;
            }
            m_pDemux->Delivery().PrepareAndDeliver(sample.get(), request);
            return S_OK;
        }
    HRESULT hr = m_pAllocator->GetBuffer(sample.put(), nullptr, nullptr, 0);
    // A decommit ends the wait with an error (which one depends on the allocator): any failure means stop.
    if (FAILED(hr) || !sample) {
        trace("Failed to get buffer\n");
        return FAILED(hr) ? hr : E_FAIL;
    }
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const long size = sample->GetSize();
    const std::size_t capacity = data && size > 0 ? static_cast<std::size_t>(size) : 0;
    std::size_t length = request.length;
    if (length > capacity) {
        // The sample cannot hold more: the chunk is delivered cut to the buffer.
        trace("Chunk of %u bytes cut to the buffer's %u\n", static_cast<unsigned>(request.length),
              static_cast<unsigned>(capacity));
        length = capacity;
    }
    if (length == 0) {
        if (capacity) std::memset(data, 0, capacity);
    } else {
        const std::span<std::byte> buffer(reinterpret_cast<std::byte*>(data), length);
        const ReadOutcome read = readAt(m_Sync, m_FileLength, request.position, buffer);
        if (read.result != kS_OK) trace("Failed to read\n");
        // What the read did not fill holds no stale bytes of an earlier chunk.
        const std::size_t filled = std::min(read.bytes, length);
        if (filled < length) std::memset(data + filled, 0, length - filled);
    }
    sample->SetActualDataLength(static_cast<long>(length));
    m_pDemux->Delivery().PrepareAndDeliver(sample.get(), request);
    return S_OK;
}

}  // namespace vexo
