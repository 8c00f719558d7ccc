/*
 * Ties the upstream connection to the pull reader and the opened file, and passes stream events on
 * to the output pins. CheckConnect attaches the reader, takes over its allocator and file reader,
 * and then has the filter open the file; BreakConnect lets go of them again. While connected,
 * Active and Inactive switch the reader on and off. Those two and the stream events run under the
 * lock given to the constructor.
 */
#include "demux/CDemuxInputPin.h"

#include "demux/CDemuxOutputPin.h"
#include "demux/CVexoWowDemux.h"

namespace vexo {

CDemuxInputPin::CDemuxInputPin(CVexoWowDemux* pDemux, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(L"Demux input pin", pDemux, pLock, phr, L"Stream"), m_pDemux(pDemux), m_Reader(pDemux) {}

CDemuxInputPin::~CDemuxInputPin() = default;

ULONG CDemuxInputPin::NonDelegatingAddRef() { return m_Refs.AddRef(m_pDemux->GetOwner()); }

ULONG CDemuxInputPin::NonDelegatingRelease() { return m_Refs.Release(m_pDemux->GetOwner()); }

HRESULT CDemuxInputPin::CheckMediaType(const CMediaType* pmt) {
    if (!pmt) return E_POINTER;
    // A refusal is S_FALSE, which is still a success code, so callers have to compare with S_OK
    // and not use SUCCEEDED.
    return *pmt->Type() == MEDIATYPE_Stream && *pmt->Subtype() == MEDIASUBTYPE_Avi ? S_OK : S_FALSE;
}

HRESULT CDemuxInputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
    if (!pMediaType) return E_POINTER;
    if (iPosition < 0) return E_INVALIDARG;
    if (iPosition > 0) return E_UNEXPECTED;
    pMediaType->InitMediaType();
    pMediaType->SetType(&MEDIATYPE_Stream);
    pMediaType->SetSubtype(&MEDIASUBTYPE_Avi);
    return S_OK;
}

HRESULT CDemuxInputPin::CheckConnect(IPin* pPin) {
    HRESULT hr = CBaseInputPin::CheckConnect(pPin);
    if (FAILED(hr)) return hr;
    ComPtr<IMemAllocator> preferred;
    // The base class version is named outright because this pin's own GetAllocator hands out the
    // reader's allocator. Before m_Reader.Connect there is none, and the override would return
    // VFW_E_NO_ALLOCATOR.
    hr = CBaseInputPin::GetAllocator(preferred.put());
    if (FAILED(hr)) return hr;
    hr = m_Reader.Connect(pPin, preferred.get());
    preferred.reset();
    if (FAILED(hr)) return hr;
    // From here on the pin's allocator is the one the file reader gave.
    m_pAllocator = m_Reader.Allocator();
    m_pFileReader = m_Reader.FileReader();
    hr = m_pDemux->Open();
    if (FAILED(hr)) {
        m_pFileReader.reset();
        return hr;
    }
    return S_OK;
}

HRESULT CDemuxInputPin::BreakConnect() {
    // Disconnect takes the reader lock, which ReadChunk holds for a whole step, so a chunk in
    // progress is finished before the filter hears that its input is gone.
    m_Reader.Disconnect();
    m_pFileReader.reset();
    m_pDemux->InputDisconnected();
    return CBaseInputPin::BreakConnect();
}

HRESULT CDemuxInputPin::Active() {
    CAutoLock lock(m_pLock);
    HRESULT hr = CBaseInputPin::Active();
    if (FAILED(hr)) return hr;
    m_Reader.Active();
    return S_OK;
}

HRESULT CDemuxInputPin::Inactive() {
    CAutoLock lock(m_pLock);
    // The decommit here wakes a read waiting for a buffer, so that the reader's lock comes free.
    HRESULT hr = CBaseInputPin::Inactive();
    if (FAILED(hr)) return hr;
    m_Reader.Inactive();
    return S_OK;
}

HRESULT CDemuxInputPin::GetAllocator(IMemAllocator** ppAllocator) {
    if (!ppAllocator) return S_OK;
    *ppAllocator = nullptr;
    // The reference taken here passes to the caller through detach, and the caller must release
    // it.
    ComPtr<IMemAllocator> allocator = m_Reader.Allocator();
    if (!allocator) return VFW_E_NO_ALLOCATOR;
    *ppAllocator = allocator.detach();
    return S_OK;
}

HRESULT CDemuxInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) {
    if (!pProps) return E_POINTER;
    pProps->cBuffers = kInputRequiredBuffers;
    pProps->cbBuffer = kReaderBufferSize;
    pProps->cbAlign = kInputRequiredAlign;
    pProps->cbPrefix = 0;
    return S_OK;
}

HRESULT CDemuxInputPin::BeginFlush() {
    CAutoLock lock(m_pLock);
    // The flag goes up before the outputs start to flush and comes down in EndFlush only after
    // they have ended it.
    m_bFlushing = true;
    m_pDemux->BeginFlushPins();
    return S_OK;
}

HRESULT CDemuxInputPin::EndFlush() {
    CAutoLock lock(m_pLock);
    m_pDemux->EndFlushPins();
    m_bFlushing = false;
    m_bRunTimeError = false;
    return S_OK;
}

HRESULT CDemuxInputPin::EndOfStream() {
    CAutoLock lock(m_pLock);
    m_pDemux->EndOfStreamPins();
    return CBaseInputPin::EndOfStream();
}

HRESULT CDemuxInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    CAutoLock lock(m_pLock);
    // The results of the pins are ignored, so one that fails does not keep the segment from the
    // others.
    for (CDemuxOutputPin* pin : m_pDemux->OutputPins()) pin->DeliverNewSegment(tStart, tStop, dRate);
    return CBaseInputPin::NewSegment(tStart, tStop, dRate);
}

}  // namespace vexo
