#include "platform/baseclasses/CBaseOutputPin.h"

#include "platform/baseclasses/CMemAllocator.h"

using vexo::ComPtr;

CBaseOutputPin::CBaseOutputPin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                               LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() = default;

ComPtr<IMemInputPin> CBaseOutputPin::PeerInput() const {
    std::lock_guard<std::mutex> lock(m_TransportLock);
    return m_pInputPin;
}

ComPtr<IMemAllocator> CBaseOutputPin::Allocator() const {
    std::lock_guard<std::mutex> lock(m_TransportLock);
    return m_pAllocator;
}

void CBaseOutputPin::SetTransport(IMemInputPin* pInput, IMemAllocator* pAllocator) {
    // Releasing a last reference can run code outside this pin, which must not happen while the
    // leaf lock is held.
    ComPtr<IMemInputPin> oldInput;
    ComPtr<IMemAllocator> oldAllocator;
    std::lock_guard<std::mutex> lock(m_TransportLock);
    oldInput = std::exchange(m_pInputPin, ComPtr<IMemInputPin>(pInput));
    oldAllocator = std::exchange(m_pAllocator, ComPtr<IMemAllocator>(pAllocator));
    // The old references go after the lock (declared before it, destroyed after).
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin) {
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr)) return hr;
    ComPtr<IMemInputPin> input;
    hr = pPin->QueryInterface(IID_IMemInputPin, input.putVoid());
    if (FAILED(hr)) return hr;
    // The input is stored before the connection is certain, so BreakConnect must follow if a later
    // step fails; CBasePin's connection methods see to that.
    SetTransport(input.get(), Allocator().get());
    return S_OK;
}

// Relies on CheckConnect having stored the peer's input. On failure no new allocator is stored.
HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
    ComPtr<IMemInputPin> input = PeerInput();
    if (!input) return VFW_E_NOT_CONNECTED;
    ComPtr<IMemAllocator> allocator;
    HRESULT hr = DecideAllocator(input.get(), allocator.put());
    if (FAILED(hr)) return hr;
    SetTransport(input.get(), allocator.get());
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
    ComPtr<IMemAllocator> allocator = Allocator();
    // Decommitted before the pointers are cleared: a thread waiting in GetBuffer holds its own
    // reference and would not be woken by the clearing alone.
    if (allocator) allocator->Decommit();
    SetTransport(nullptr, nullptr);
    return S_OK;
}

// The error without an allocator makes CBaseFilter::Pause fail, so the filter doesn't start on a
// pin that can't supply buffers.
HRESULT CBaseOutputPin::Active() {
    ComPtr<IMemAllocator> allocator = Allocator();
    return allocator ? allocator->Commit() : VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::Inactive() {
    ComPtr<IMemAllocator> allocator = Allocator();
    return allocator ? allocator->Decommit() : VFW_E_NO_ALLOCATOR;
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
    if (!pPin || !ppAlloc) return E_POINTER;
    *ppAlloc = nullptr;
    ALLOCATOR_PROPERTIES required = {};
    pPin->GetAllocatorRequirements(&required);  // a peer without requirements leaves them zero
    if (required.cbAlign == 0) required.cbAlign = 1;

    ComPtr<IMemAllocator> allocator;
    HRESULT hr = pPin->GetAllocator(allocator.put());
    if (SUCCEEDED(hr) && allocator) {
        // A fresh copy for each attempt, since DecideBufferSize can change it and the second
        // attempt must start from the peer's own requirements.
        ALLOCATOR_PROPERTIES props = required;
        hr = DecideBufferSize(allocator.get(), &props);
        if (SUCCEEDED(hr)) hr = pPin->NotifyAllocator(allocator.get(), FALSE);
        if (SUCCEEDED(hr)) {
            *ppAlloc = allocator.detach();
            return S_OK;
        }
    }
    // Reached when the peer offers no allocator, or when sizing or announcing its allocator fails.
    // A failure with our own allocator is final.
    hr = InitAllocator(allocator.put());
    if (FAILED(hr)) return hr;
    ALLOCATOR_PROPERTIES props = required;
    hr = DecideBufferSize(allocator.get(), &props);
    if (SUCCEEDED(hr)) hr = pPin->NotifyAllocator(allocator.get(), FALSE);
    if (FAILED(hr)) return hr;
    *ppAlloc = allocator.detach();
    return S_OK;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc) { return CMemAllocator::Create(ppAlloc); }

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                          DWORD dwFlags) {
    if (!ppSample) return E_POINTER;
    *ppSample = nullptr;
    ComPtr<IMemAllocator> allocator = Allocator();
    if (!allocator) return VFW_E_NO_ALLOCATOR;
    HRESULT hr = allocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
    // A wait without a time limit that ends in a time-out was ended by a decommit (the platform's
    // allocator reports it so); callers expect to hear that the allocator is not committed.
    if (hr == VFW_E_TIMEOUT && !(dwFlags & AM_GBF_NOWAIT)) hr = VFW_E_NOT_COMMITTED;
    return hr;
}

// The peer's answer is returned as it is, so callers must compare with S_OK: S_FALSE is a success
// code but means the peer is turning samples away, as during a flush.
HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample) {
    ComPtr<IMemInputPin> input = PeerInput();
    if (!input) return VFW_E_NOT_CONNECTED;
    return input->Receive(pSample);
}

// End of stream, flushes and new segments go through the peer's IPin, samples through its
// IMemInputPin. The local reference keeps the peer alive for the call.
HRESULT CBaseOutputPin::DeliverEndOfStream() {
    ComPtr<IPin> peer = ConnectedPeer();
    return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    ComPtr<IPin> peer = ConnectedPeer();
    return peer ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    ComPtr<IPin> peer = ConnectedPeer();
    return peer ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    ComPtr<IPin> peer = ConnectedPeer();
    return peer ? peer->NewSegment(tStart, tStop, dRate) : VFW_E_NOT_CONNECTED;
}
