#include "demux/CDemuxOutputPin.h"

#include "container/Records.h"
#include "container/Trace.h"
#include "demux/CVexoWowDemux.h"
#include "platform/VexoGuids.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vexo {

namespace {

// The audio type offered while no audio stream format is known: MPEG layer 3, stereo, 48 kHz.
WAVEFORMATEX DefaultAudioFormat() {
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = 0x0055;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = 48000;
    // 16000 bytes a second are 128 kbit/s. The format is compressed, so it has no fixed sample
    // width, and wBitsPerSample stays 0.
    wfx.nAvgBytesPerSec = 16000;
    wfx.nBlockAlign = 1;
    wfx.wBitsPerSample = 0;
    wfx.cbSize = 0;
    return wfx;
}

// The platform's header with every field of the stream's.
BITMAPINFOHEADER PlatformBitmapHeader(const BitmapInfoHeader& header) {
    BITMAPINFOHEADER bmi = {};
    bmi.biSize = header.size;
    bmi.biWidth = header.width;
    bmi.biHeight = header.height;
    bmi.biPlanes = header.planes;
    bmi.biBitCount = header.bitCount;
    bmi.biCompression = header.compression.toU32LE();
    bmi.biSizeImage = header.sizeImage;
    bmi.biXPelsPerMeter = header.xPelsPerMeter;
    bmi.biYPelsPerMeter = header.yPelsPerMeter;
    bmi.biClrUsed = header.clrUsed;
    bmi.biClrImportant = header.clrImportant;
    return bmi;
}

constexpr LONG kDefaultSubtitleWidth = 640;
constexpr LONG kDefaultSubtitleHeight = 480;

}  // namespace

CDemuxOutputPin::CDemuxOutputPin(CVexoWowDemux* pDemux, CCritSec* pLock, HRESULT* phr, const WCHAR* pName, int kind)
    : CBaseOutputPin(L"Demux output pin", pDemux, pLock, phr, pName),
      m_pDemux(pDemux),
      m_Kind(static_cast<StreamKind>(kind)) {}

CDemuxOutputPin::~CDemuxOutputPin() {
    // The queue is torn down while the other members still exist, also when the pin goes away
    // without an Inactive call.
    m_Queue.Destroy();
    trace("CDemuxOutputPin::~CDemuxOutputPin()\n");
}

HRESULT CDemuxOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // Every pin hands out the filter's one seeking object.
    if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition)
        return m_pDemux->NonDelegatingQueryInterface(riid, ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

ULONG CDemuxOutputPin::NonDelegatingAddRef() { return m_Refs.AddRef(m_pDemux->GetOwner()); }

ULONG CDemuxOutputPin::NonDelegatingRelease() { return m_Refs.Release(m_pDemux->GetOwner()); }

HRESULT CDemuxOutputPin::CheckMediaType(const CMediaType* pmt) {
    if (!pmt) return E_POINTER;
    // The offered types come from the opened file, so without a connected input no type is
    // accepted.
    if (!m_pDemux->InputConnected()) return E_INVALIDARG;
    // Video looks at the major type and the format type but not at the subtype. Subtitles also
    // travel as MEDIATYPE_Video, so there the subtype has to tell them apart, in either of its two
    // spellings.
    switch (m_Kind) {
    case StreamKind::Video:
        if (*pmt->Type() == MEDIATYPE_Video &&
            (*pmt->FormatType() == FORMAT_VideoInfo || *pmt->FormatType() == FORMAT_VideoInfo2))
            return S_OK;
        return E_INVALIDARG;
    case StreamKind::Audio: return *pmt->Type() == MEDIATYPE_Audio ? S_OK : E_INVALIDARG;
    case StreamKind::Subtitle:
        if (*pmt->Type() == MEDIATYPE_Video &&
            (*pmt->Subtype() == MEDIASUBTYPE_VQRE || *pmt->Subtype() == MEDIASUBTYPE_vqre))
            return S_OK;
        return VFW_E_TYPE_NOT_ACCEPTED;
    case StreamKind::None: break;
    }
    return E_INVALIDARG;
}

HRESULT CDemuxOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
    if (!pMediaType) return E_POINTER;
    if (iPosition < 0) return E_INVALIDARG;
    // Each pin has one type, at position 0. VFW_S_NO_MORE_ITEMS is a success code that ends an
    // enumeration.
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
    switch (m_Kind) {
    case StreamKind::Video: return VideoType(pMediaType);
    case StreamKind::Audio: return AudioType(pMediaType);
    case StreamKind::Subtitle: return SubtitleType(pMediaType);
    case StreamKind::None: break;
    }
    return E_UNEXPECTED;
}

HRESULT CDemuxOutputPin::VideoType(CMediaType* pmt) {
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Video);
    pmt->SetSubtype(&MEDIASUBTYPE_vexo);
    pmt->SetFormatType(&FORMAT_VideoInfo);
    pmt->SetVariableSize();
    pmt->SetTemporalCompression(TRUE);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!vih) return E_OUTOFMEMORY;
    vih->AvgTimePerFrame = m_pDemux->State().averageFrameDuration.load();
    std::span<const std::byte> format;
    if (m_pDemux->StreamFormat(StreamKind::Video, format) == S_OK)
        if (const auto header = readRecord<BitmapInfoHeader>(format)) vih->bmiHeader = PlatformBitmapHeader(*header);
    return S_OK;
}

HRESULT CDemuxOutputPin::AudioType(CMediaType* pmt) {
    pmt->InitMediaType();
    std::span<const std::byte> format;
    if (m_pDemux->StreamFormat(StreamKind::Audio, format) != S_OK || format.empty()) {
        const WAVEFORMATEX wfx = DefaultAudioFormat();
        return CreateAudioMediaType(&wfx, sizeof(wfx), pmt, TRUE);
    }
    // A 16-byte format without cbSize reads as one with cbSize 0; a cbSize beyond the block is cut to it.
    std::vector<BYTE> block(std::max(format.size(), WaveFormatEx::kSize), 0);
    std::memcpy(block.data(), format.data(), format.size());
    auto* wfx = reinterpret_cast<WAVEFORMATEX*>(block.data());
    const auto wave = readRecord<WaveFormatEx>(format);
    wfx->cbSize = static_cast<WORD>(wave ? std::min<std::size_t>(wave->cbSize, block.size() - WaveFormatEx::kSize) : 0);
    return CreateAudioMediaType(wfx, block.size(), pmt, TRUE);
}

HRESULT CDemuxOutputPin::SubtitleType(CMediaType* pmt) {
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Video);
    pmt->SetSubtype(&MEDIASUBTYPE_VQRE);
    pmt->SetFormatType(&FORMAT_VideoInfo);
    pmt->SetSampleSize(kSubtitleSampleSize);
    pmt->SetTemporalCompression(FALSE);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!vih) return E_OUTOFMEMORY;
    BITMAPINFOHEADER& bmi = vih->bmiHeader;
    bmi.biWidth = kDefaultSubtitleWidth;
    bmi.biHeight = kDefaultSubtitleHeight;
    std::span<const std::byte> format;
    if (m_pDemux->StreamFormat(StreamKind::Subtitle, format) == S_OK) {
        if (const auto stream = readRecord<BitmapInfoHeader>(format)) {
            bmi.biWidth = stream->width;
            bmi.biHeight = stream->height;
            bmi.biXPelsPerMeter = stream->xPelsPerMeter;
            bmi.biYPelsPerMeter = stream->yPelsPerMeter;
        }
    }
    bmi.biSize = sizeof(BITMAPINFOHEADER);
    bmi.biPlanes = 1;
    bmi.biBitCount = 4;
    bmi.biCompression = MEDIASUBTYPE_VQRE.Data1;
    bmi.biClrUsed = 0;
    bmi.biClrImportant = 0;
    bmi.biSizeImage = GetBitmapSize(&bmi);
    return S_OK;
}

HRESULT CDemuxOutputPin::CheckConnect(IPin* pPin) {
    if (!pPin) return E_FAIL;
    PIN_INFO pinInfo = {};
    HRESULT hr = pPin->QueryPinInfo(&pinInfo);
    if (FAILED(hr)) return hr;
    // QueryPinInfo returns the filter with a reference added. Adopting it releases that reference
    // on every way out.
    const ComPtr<IBaseFilter> downstream = ComPtr<IBaseFilter>::adopt(pinInfo.pFilter);
    if (downstream) {
        FILTER_INFO filterInfo = {};
        if (SUCCEEDED(downstream->QueryFilterInfo(&filterInfo))) {
            // The graph is needed for nothing but the release of the reference that
            // QueryFilterInfo added.
            const ComPtr<IFilterGraph> graph = ComPtr<IFilterGraph>::adopt(filterInfo.pGraph);
            if (std::wcscmp(filterInfo.achName, kRefusedFilterName) == 0) return E_FAIL;
        }
    }
    if (m_Kind == StreamKind::Video) {
        // The video pin identifies its peer by class ID, so a peer without a filter, or a filter
        // without IPersist, is refused. If QueryFilterInfo fails above, only the name check is
        // skipped.
        if (!downstream) return E_FAIL;
        ComPtr<IPersist> persist;
        hr = downstream.as(persist);
        if (FAILED(hr)) return hr;
        CLSID clsid = GUID_NULL;
        hr = persist->GetClassID(&clsid);
        if (FAILED(hr)) return hr;
        // Only these two decoders take the video pin's type.
        if (clsid != CLSID_VexoVideoDecoderVexo && clsid != CLSID_VexoVideoDecoder) return E_FAIL;
    }
    return CBaseOutputPin::CheckConnect(pPin);
}

HRESULT CDemuxOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
    if (!pAlloc || !pRequest) return E_POINTER;
    pRequest->cBuffers = kOutputBufferCount;
    pRequest->cbBuffer = kOutputBufferSize;
    pRequest->cbAlign = 1;
    pRequest->cbPrefix = 0;
    ALLOCATOR_PROPERTIES actual = {};
    return pAlloc->SetProperties(pRequest, &actual);
}

HRESULT CDemuxOutputPin::Active() {
    CAutoLock lock(m_pLock);
    // An unconnected pin becomes active without a queue. The arguments ask for a queue that always
    // has its thread instead of choosing by itself, with batches of one sample, so that no sample
    // waits for a batch to fill.
    if (ComPtr<IPin> peer = ConnectedPeer()) {
        HRESULT hr = m_Queue.Create(peer.get(), FALSE, TRUE, 1, FALSE, 10, THREAD_PRIORITY_NORMAL);
        if (FAILED(hr)) return hr;
    }
    endOfStreamSent = false;
    return CBaseOutputPin::Active();
}

HRESULT CDemuxOutputPin::Inactive() {
    CAutoLock lock(m_pLock);
    m_Queue.Destroy();
    endOfStreamSent = false;
    // The base class result is dropped, so a failure there does not make stopping this pin fail.
    CBaseOutputPin::Inactive();
    return S_OK;
}

HRESULT CDemuxOutputPin::Deliver(IMediaSample* pSample) {
    if (!pSample) return E_POINTER;
    return m_Queue.Receive(pSample);
}

HRESULT CDemuxOutputPin::DeliverEndOfStream() {
    // The exchange tests and sets in one step: if two threads arrive together, one sees false and
    // sends the end of stream, and the other returns S_OK.
    if (endOfStreamSent.exchange(true)) return S_OK;
    return m_Queue.EOS();
}

HRESULT CDemuxOutputPin::DeliverBeginFlush() {
    // What follows a flush is a new run of samples, which needs an end of stream of its own.
    endOfStreamSent = false;
    return m_Queue.BeginFlush();
}

HRESULT CDemuxOutputPin::DeliverEndFlush() { return m_Queue.EndFlush(); }

HRESULT CDemuxOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    return m_Queue.NewSegment(tStart, tStop, dRate);
}

void CDemuxOutputPin::Reposition() {
    lastSampleTime = 0;
    finished = false;
    endOfStreamSent = false;
    newSegmentDue = true;
}

HRESULT CDemuxOutputPin::GetOwnSampleOnce(IMediaSample** ppSample) {
    const ComPtr<IMemAllocator> allocator = Allocator();
    if (!allocator) return VFW_E_NO_ALLOCATOR;
    // With AM_GBF_NOWAIT the call returns at once when no buffer is free, which lets GetOwnSample
    // ask giveUp between tries. A blocking wait could outlast a stop or a flush.
    return allocator->GetBuffer(ppSample, nullptr, nullptr, AM_GBF_NOWAIT);
}

}  // namespace vexo
