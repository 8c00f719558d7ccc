/*
 * One transform filter plays three decoders, and the kind fixed at construction decides its name,
 * class id, accepted input and output. While connecting, CheckInputType screens the input,
 * GetMediaType derives the single output type from it, and DecideBufferSize sizes the buffers from
 * that output. While streaming, StartStreaming arms the type announcement and Transform fills one
 * output sample for each input. Audio is copied; video is replaced by a grey picture stamped with
 * data from its chunk.
 */
#include "TestDecoder.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace vexo::doubles {

namespace {

constexpr long kAudioBuffers = 4;
constexpr long kAudioBufferSize = 64 * 1024;
constexpr long kVideoBuffers = 2;
constexpr BYTE kGrey = 0x80;
// ChunkLengthOfPicture in the header reads the length at offset 8 and expects at least 12 bytes,
// so this value cannot change without it.
constexpr long kStampBytes = 8;

const WCHAR* NameOf(CTestDecoder::Kind kind) {
    switch (kind) {
    case CTestDecoder::Kind::MpegAudio: return L"Vexo Test MPEG Audio Decoder";
    case CTestDecoder::Kind::PcmAudio: return L"Vexo Test PCM Audio Decoder";
    case CTestDecoder::Kind::Video: break;
    }
    return L"Vexo Test Video Decoder";
}

const GUID& ClsidOf(CTestDecoder::Kind kind) {
    switch (kind) {
    case CTestDecoder::Kind::MpegAudio: return kClsidMpegAudioDecoder;
    case CTestDecoder::Kind::PcmAudio: return kClsidPcmAudioDecoder;
    case CTestDecoder::Kind::Video: break;
    }
    return CLSID_VexoVideoDecoder;
}

// The input's BITMAPINFOHEADER, when the type carries a whole VIDEOINFOHEADER.
const BITMAPINFOHEADER* InputPicture(const CMediaType& type) {
    // The length is checked before the header is read, so a short format block is never read past
    // its end. The returned pointer points into the type's own block and lasts only as long as
    // that does.
    if (*type.FormatType() != FORMAT_VideoInfo || type.FormatLength() < sizeof(VIDEOINFOHEADER) || !type.Format())
        return nullptr;
    return &reinterpret_cast<const VIDEOINFOHEADER*>(type.Format())->bmiHeader;
}

}  // namespace

CTestDecoder::CTestDecoder(LPUNKNOWN pUnk, Kind kind)
    : CTransformFilter(NameOf(kind), pUnk, ClsidOf(kind)), m_Kind(kind) {}

CUnknown* CTestDecoder::Create(LPUNKNOWN pUnk, HRESULT* phr, Kind kind) {
    auto* filter = new (std::nothrow) CTestDecoder(pUnk, kind);
    // phr is written only on failure and may be null.
    if (!filter && phr) *phr = E_OUTOFMEMORY;
    return filter;
}

CUnknown* CTestDecoder::CreateMpegAudio(LPUNKNOWN pUnk, HRESULT* phr) { return Create(pUnk, phr, Kind::MpegAudio); }
CUnknown* CTestDecoder::CreatePcmAudio(LPUNKNOWN pUnk, HRESULT* phr) { return Create(pUnk, phr, Kind::PcmAudio); }
CUnknown* CTestDecoder::CreateVideo(LPUNKNOWN pUnk, HRESULT* phr) { return Create(pUnk, phr, Kind::Video); }

HRESULT CTestDecoder::CheckInputType(const CMediaType* mtIn) {
    // The picture header is required because GetMediaType takes the output's size from it.
    if (m_Kind == Kind::Video)
        return *mtIn->Type() == MEDIATYPE_Video && *mtIn->Subtype() == MEDIASUBTYPE_vexo && InputPicture(*mtIn)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    // WAVEFORMAT is the leading part of WAVEFORMATEX and already holds the tag, so shorter blocks
    // will do. The audio subtype is not looked at.
    if (*mtIn->Type() != MEDIATYPE_Audio || *mtIn->FormatType() != FORMAT_WaveFormatEx ||
        mtIn->FormatLength() < sizeof(WAVEFORMAT) || !mtIn->Format())
        return VFW_E_TYPE_NOT_ACCEPTED;
    WAVEFORMAT format;
    // Copying into a local avoids relying on the alignment of the format block.
    std::memcpy(&format, mtIn->Format(), sizeof(format));
    const WORD wanted = m_Kind == Kind::MpegAudio ? WAVE_FORMAT_MPEGLAYER3 : WAVE_FORMAT_PCM;
    return format.wFormatTag == wanted ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// A bad input gives an error code, a wrong output only S_FALSE. The output is judged by major type
// and subtype alone, so a different picture size passes.
HRESULT CTestDecoder::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
    if (CheckInputType(mtIn) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    if (IsAudio())
        return *mtOut->Type() == MEDIATYPE_Audio && *mtOut->Subtype() == kSubtypeDecodedAudio ? S_OK : S_FALSE;
    return *mtOut->Type() == MEDIATYPE_Video && *mtOut->Subtype() == MEDIASUBTYPE_RGB32 ? S_OK : S_FALSE;
}

HRESULT CTestDecoder::GetMediaType(int iPosition, CMediaType* pMediaType) {
    if (iPosition < 0) return E_INVALIDARG;
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
    // The output type is derived from the input's, so there is nothing to offer until the input is
    // connected.
    if (!m_pInput->IsConnected()) return E_UNEXPECTED;
    const CMediaType& in = m_pInput->CurrentMediaType();
    if (IsAudio()) {
        // The whole input type is copied and only the subtype replaced, which keeps the format
        // block for the renderer.
        HRESULT hr = pMediaType->Set(in);
        if (FAILED(hr)) return hr;
        pMediaType->SetSubtype(&kSubtypeDecodedAudio);
        return S_OK;
    }
    const BITMAPINFOHEADER* picture = InputPicture(in);
    if (!picture) return E_UNEXPECTED;
    pMediaType->InitMediaType();
    pMediaType->SetType(&MEDIATYPE_Video);
    pMediaType->SetSubtype(&MEDIASUBTYPE_RGB32);
    pMediaType->SetFormatType(&FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(pMediaType->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!info) return E_OUTOFMEMORY;
    // The cast relies on InputPicture having found a whole VIDEOINFOHEADER in this same type.
    info->AvgTimePerFrame = reinterpret_cast<const VIDEOINFOHEADER*>(in.Format())->AvgTimePerFrame;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = picture->biWidth;
    // A negative height marks a top-down picture. The output is always bottom-up, so -240 becomes
    // 240.
    info->bmiHeader.biHeight = picture->biHeight < 0 ? -picture->biHeight : picture->biHeight;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 32;
    info->bmiHeader.biCompression = BI_RGB;
    // Must follow the width, height and bit count it is computed from: 320 x 240 at 32 bits gives
    // 307200 bytes. DecideBufferSize later reads this value as the sample size.
    info->bmiHeader.biSizeImage = GetBitmapSize(&info->bmiHeader);
    pMediaType->SetSampleSize(info->bmiHeader.biSizeImage);
    pMediaType->SetTemporalCompression(FALSE);
    return S_OK;
}

// Raises the request to the decoder's minimum but never lowers it. For a 320 x 240 picture, a
// request for 1 buffer of 0 bytes becomes 2 of 307200. An allocator that settles on smaller
// buffers fails the connection.
HRESULT CTestDecoder::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
    ALLOCATOR_PROPERTIES props = *pprop;
    if (IsAudio()) {
        if (props.cBuffers < kAudioBuffers) props.cBuffers = kAudioBuffers;
        if (props.cbBuffer < kAudioBufferSize) props.cbBuffer = kAudioBufferSize;
    } else {
        // The size comes from the output pin's current type, so that must be set before buffers
        // are decided.
        const CMediaType& out = m_pOutput->CurrentMediaType();
        if (props.cBuffers < kVideoBuffers) props.cBuffers = kVideoBuffers;
        if (props.cbBuffer < static_cast<long>(out.GetSampleSize()))
            props.cbBuffer = static_cast<long>(out.GetSampleSize());
    }
    if (props.cbAlign < 1) props.cbAlign = 1;
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = pAllocator->SetProperties(&props, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer < props.cbBuffer ? E_FAIL : S_OK;
}

HRESULT CTestDecoder::StartStreaming() {
    m_bAnnounceType = true;
    return S_OK;
}

HRESULT CTestDecoder::Transform(IMediaSample* pIn, IMediaSample* pOut) {
    BYTE* in = nullptr;
    BYTE* out = nullptr;
    HRESULT hr = pIn->GetPointer(&in);
    if (FAILED(hr)) return hr;
    hr = pOut->GetPointer(&out);
    if (FAILED(hr)) return hr;
    long length = 0;
    if (IsAudio()) {
        length = pIn->GetActualDataLength();
        // Audio larger than the output buffer is cut to fit, without an error.
        if (length > pOut->GetSize()) length = pOut->GetSize();
        if (length > 0) std::memcpy(out, in, static_cast<std::size_t>(length));
    } else {
        // A grey picture that starts with the chunk's first bytes and its length, so that a renderer can
        // still tell which chunk it shows.
        length = pOut->GetSize();
        std::memset(out, kGrey, static_cast<std::size_t>(length));
        const long inLength = pIn->GetActualDataLength();
        // The stamp needs 12 bytes of room, and a negative length must not reach the conversion to
        // size_t. A 5-byte chunk fills bytes 0 to 4, leaves 5 to 7 grey and puts the number 5 into
        // bytes 8 to 11.
        if (length >= kStampBytes + 4 && inLength >= 0) {
            std::memcpy(out, in, static_cast<std::size_t>(inLength < kStampBytes ? inLength : kStampBytes));
            // This is the chunk's full length, even though at most 8 of its bytes are copied.
            const auto n = static_cast<std::uint32_t>(inLength);
            std::memcpy(out + kStampBytes, &n, sizeof(n));
        }
    }
    hr = pOut->SetActualDataLength(length < 0 ? 0 : length);
    if (FAILED(hr)) return hr;
    // exchange reads and clears the flag in one step, so one sample per start carries the type. It
    // comes after the error returns, so a failed sample does not use up the announcement.
    if (m_bAnnounceType.exchange(false)) pOut->SetMediaType(&m_pOutput->CurrentMediaType());
    return S_OK;
}

}  // namespace vexo::doubles
