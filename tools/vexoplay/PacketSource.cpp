/*
 * Pushes prepared samples into a filter graph from the calling thread, with no streaming thread of
 * its own. The filter keeps one media type and one buffer size, both fixed at creation, and its
 * single output pin reads them while it negotiates a connection. After the graph is connected and
 * running, Play copies each sample into an allocator buffer, sends it downstream and closes with
 * the end of the stream.
 */
#include "PacketSource.h"

#include <cstring>
#include <new>

namespace vexo::play {

namespace {

// Enough for the renderer to hold a few samples while the next is filled.
constexpr long kBuffers = 4;

}  // namespace

CPacketSourcePin::CPacketSourcePin(CPacketSource* pSource, CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin(L"Packet source pin", pSource, pLock, phr, L"Out"), m_pSource(pSource) {}

// Compares the major type and subtype only, so a proposal that differs just in its format block is
// still accepted.
HRESULT CPacketSourcePin::CheckMediaType(const CMediaType* pmt) {
    const CMediaType& offered = m_pSource->m_Type;
    return *pmt->Type() == *offered.Type() && *pmt->Subtype() == *offered.Subtype() ? S_OK : S_FALSE;
}

HRESULT CPacketSourcePin::GetMediaType(int iPosition, CMediaType* pMediaType) {
    if (iPosition < 0) return E_INVALIDARG;
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
    return pMediaType->Set(m_pSource->m_Type);
}

// Starts from the downstream pin's request but overrides its count and size; only the alignment
// survives, raised to 1 when it is left at zero.
HRESULT CPacketSourcePin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* ppropInputRequest) {
    ALLOCATOR_PROPERTIES props = *ppropInputRequest;
    props.cBuffers = kBuffers;
    props.cbBuffer = m_pSource->m_BufferSize;
    if (props.cbAlign < 1) props.cbAlign = 1;
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = pAlloc->SetProperties(&props, &actual);
    if (FAILED(hr)) return hr;
    // A smaller buffer would cut samples short.
    return actual.cbBuffer < props.cbBuffer ? E_FAIL : S_OK;
}

// {5B0E6A61-3C4D-4E8F-9A10-7B2C3D4E5F20}
static constexpr GUID kClsidPacketSource = {
    0x5b0e6a61, 0x3c4d, 0x4e8f, {0x9a, 0x10, 0x7b, 0x2c, 0x3d, 0x4e, 0x5f, 0x20}};

vexo::ComPtr<IBaseFilter> CPacketSource::Create(const CMediaType& type, long bufferSize, CPacketSource** ppSource) {
    auto* source = new (std::nothrow) CPacketSource(type, bufferSize);
    if (!source) return nullptr;
    // The smart pointer owns the filter from here, so the early return below also frees it. The
    // pin comes second because it needs the filter and its lock.
    vexo::ComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(source));
    HRESULT hr = S_OK;
    source->m_pOutput.reset(new (std::nothrow) CPacketSourcePin(source, &source->m_csFilter, &hr));
    if (!source->m_pOutput || FAILED(hr)) return nullptr;
    // A borrowed pointer: it stays valid only while someone holds a reference to the filter.
    if (ppSource) *ppSource = source;
    return filter;
}

CPacketSource::CPacketSource(const CMediaType& type, long bufferSize)
    : CBaseFilter(L"Packet source", nullptr, &m_csFilter, kClsidPacketSource), m_Type(type), m_BufferSize(bufferSize) {}

CPacketSource::~CPacketSource() { m_pOutput.reset(); }

HRESULT CPacketSource::Play(const std::vector<PacketSample>& samples) {
    for (const PacketSample& item : samples) {
        HRESULT hr = Deliver(item);
        if (FAILED(hr)) return hr;
    }
    return m_pOutput->DeliverEndOfStream();
}

HRESULT CPacketSource::Deliver(const PacketSample& item) {
    vexo::ComPtr<IMediaSample> sample;
    // Blocks while all the buffers are held downstream, and fails once the allocator is
    // decommitted.
    HRESULT hr = m_pOutput->GetDeliveryBuffer(sample.put(), nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    hr = sample->GetPointer(&data);
    if (FAILED(hr)) return hr;
    const auto size = static_cast<std::size_t>(sample->GetSize());
    // An oversized item is refused whole, never truncated.
    if (item.bytes.size() > size) return VFW_E_BUFFER_OVERFLOW;
    if (!item.bytes.empty()) std::memcpy(data, item.bytes.data(), item.bytes.size());
    // Buffers are sized for the largest item, so the receiver needs the real length to ignore the
    // bytes behind a shorter one.
    sample->SetActualDataLength(static_cast<long>(item.bytes.size()));
    REFERENCE_TIME start = item.start, stop = item.stop;
    sample->SetTime(&start, &stop);
    LONGLONG mediaStart = item.mediaStart, mediaStop = item.mediaStop;
    sample->SetMediaTime(&mediaStart, &mediaStop);
    sample->SetDiscontinuity(item.discontinuity);
    return m_pOutput->Deliver(sample.get());
}

}  // namespace vexo::play
