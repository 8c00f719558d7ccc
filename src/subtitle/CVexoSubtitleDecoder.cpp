/*
 * Decodes coded subtitle packets into a fixed header followed by a bitmap, inside a DirectShow
 * transform filter. While pins connect, the type checks accept the coded and decoded subtypes,
 * GetMediaType offers the output format and DecideBufferSize asks for buffers. During streaming,
 * Transform wraps both sample buffers in bounded spans and passes them to decodeSubtitleSample,
 * which does the work without touching the filter. The class adds no fields of its own, so nothing
 * it decodes carries over from one sample to the next. The tables at the end describe the same
 * types for registration.
 */
#include "subtitle/CVexoSubtitleDecoder.h"

#include "subtitle/SubpictureDecoder.h"
#include "subtitle/SubtitlePacket.h"
#include "support/ByteReader.h"
#include "support/ByteWriter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

namespace vexo {

namespace {

// The two spellings are distinct GUIDs, so each has to be compared.
bool isCodedSubtype(const GUID& subtype) { return subtype == MEDIASUBTYPE_VQRE || subtype == MEDIASUBTYPE_vqre; }
bool isDecodedSubtype(const GUID& subtype) { return subtype == MEDIASUBTYPE_VQSB || subtype == MEDIASUBTYPE_vqsb; }

// The bytes of a sample that hold data: never more than its buffer, whatever the length says.
template <typename Byte>
std::span<Byte> sampleSpan(BYTE* data, long length, long size) {
    if (!data) return {};
    // A negative length becomes 0 and an excessive one is cut to the buffer. The size is raised to
    // at least 0 first, because std::clamp requires its upper bound not to lie below the lower.
    const long n = std::clamp(length, 0L, std::max(size, 0L));
    return {reinterpret_cast<Byte*>(data), static_cast<std::size_t>(n)};
}

// The frame size that follows the packet in the input; in the output it moves to the end of the
// header, just before the bitmap.
struct FrameTrailer {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The order of writes is the output layout: 27 bytes of time range, six 16-bit values (12), 12
// bytes of colours and two 32-bit values (8) make 59, which must stay equal to
// kSubtitleOutputHeaderSize.
std::vector<std::byte> outputHeader(const SubpictureHeader& packet, FrameTrailer frame) {
    ByteWriter out;
    out.writeBytes(std::span<const std::byte>(reinterpret_cast<const std::byte*>(packet.timeRange.data()),
                                              packet.timeRange.size()));
    for (std::uint16_t v : {packet.width, packet.height, packet.left, packet.top, packet.right, packet.bottom})
        out.writeU16LE(v);
    out.writeBytes(
        std::span<const std::byte>(reinterpret_cast<const std::byte*>(packet.colours.data()), packet.colours.size()));
    out.writeU32LE(frame.width);
    out.writeU32LE(frame.height);
    return out.take();
}

}  // namespace

// Validates input, picture size and output room before the first write, so NothingWritten means
// the output buffer is untouched. The minimum of 61 bytes is the 53-byte packet header plus the
// 8-byte trailer.
SubtitleDecodeOutcome decodeSubtitleSample(std::span<const std::byte> input, std::span<std::byte> output) {
    if (input.size() < kSubtitleMinimumInputSize) return SubtitleDecodeOutcome::NothingWritten;
    // The trailer is split off first so that the packet parser cannot take the frame size for
    // coded picture data.
    const std::span<const std::byte> packet = input.first(input.size() - kSubtitleTrailerSize);
    const std::optional<SubpictureHeader> header = unpackSubpictureHeader(packet);
    ByteReader trailer(input.last(kSubtitleTrailerSize));
    const std::optional<std::uint32_t> frameWidth = trailer.readU32LE();
    const std::optional<std::uint32_t> frameHeight = trailer.readU32LE();
    if (!header || !frameWidth || !frameHeight) return SubtitleDecodeOutcome::NothingWritten;
    if (header->width == 0 || header->height == 0) return SubtitleDecodeOutcome::NothingWritten;
    if (output.size() < kSubtitleOutputHeaderSize) return SubtitleDecodeOutcome::NothingWritten;

    const std::vector<std::byte> head = outputHeader(*header, {*frameWidth, *frameHeight});
    // The length test above covers kSubtitleOutputHeaderSize bytes, so this copy relies on
    // outputHeader producing no more than that. The header goes in before the bitmap is tried and
    // remains when the bitmap does not fit.
    std::memcpy(output.data(), head.data(), head.size());
    // The bitmap is decoded straight into the buffer; one that would not fit is left out, not cut.
    if (!decodeSubpicture(*header, output.subspan(kSubtitleOutputHeaderSize))) return SubtitleDecodeOutcome::HeaderOnly;
    return SubtitleDecodeOutcome::Decoded;
}

CVexoSubtitleDecoder::CVexoSubtitleDecoder(LPUNKNOWN pUnk)
    : CTransformFilter(nullptr, pUnk, CLSID_VexoSubtitleDecoder) {}

CUnknown* CVexoSubtitleDecoder::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    if (!phr) return nullptr;
    // The non-throwing form lets lack of memory come back as an HRESULT instead of an exception
    // leaving the factory call. On success *phr is not written.
    auto* filter = new (std::nothrow) CVexoSubtitleDecoder(pUnk);
    if (!filter) *phr = E_OUTOFMEMORY;
    return filter;
}

// A failure to get the input pointer is returned, but the decoding outcome is not: a packet that
// yields no picture still gives S_OK, so it does not end the stream with an error.
HRESULT CVexoSubtitleDecoder::Transform(IMediaSample* pIn, IMediaSample* pOut) {
    if (!pIn || !pOut) return E_POINTER;
    BYTE* in = nullptr;
    HRESULT hr = pIn->GetPointer(&in);
    if (FAILED(hr)) return hr;
    const auto input = sampleSpan<const std::byte>(in, pIn->GetActualDataLength(), pIn->GetSize());

    // The output's length stays as its allocator gave it; an output without data is left alone.
    BYTE* out = nullptr;
    if (FAILED(pOut->GetPointer(&out))) return S_OK;
    // The full capacity is passed as the length too, because the output is about to be filled and
    // its current data length says nothing about the room available.
    const auto output = sampleSpan<std::byte>(out, pOut->GetSize(), pOut->GetSize());
    decodeSubtitleSample(input, output);
    return S_OK;
}

// Only the major type and subtype decide; the format block is not examined.
HRESULT CVexoSubtitleDecoder::CheckInputType(const CMediaType* mtIn) {
    if (!mtIn) return E_POINTER;
    return *mtIn->Type() == MEDIATYPE_Video && isCodedSubtype(*mtIn->Subtype()) ? S_OK : S_FALSE;
}

HRESULT CVexoSubtitleDecoder::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
    if (!mtIn || !mtOut) return E_POINTER;
    // Compared with S_OK because S_FALSE, the refusal, is itself a success code and would pass a
    // SUCCEEDED test.
    if (CheckInputType(mtIn) != S_OK) return S_FALSE;
    return *mtOut->Type() == MEDIATYPE_Video && isDecodedSubtype(*mtOut->Subtype()) ? S_OK : S_FALSE;
}

// Fills in only what downstream left below 1: a request of 0 buffers of 4,096 bytes becomes 2
// buffers of 4,096. The changes go into a copy, so the caller's structure stays as it was.
HRESULT CVexoSubtitleDecoder::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
    if (!pAllocator || !pprop) return E_POINTER;
    ALLOCATOR_PROPERTIES wanted = *pprop;
    if (wanted.cBuffers < 1) wanted.cBuffers = kSubtitleDefaultBufferCount;
    if (wanted.cbBuffer < 1) wanted.cbBuffer = kSubtitleDefaultBufferSize;
    // Whatever the allocator settles on is used as it is: Transform sizes everything by the buffer.
    ALLOCATOR_PROPERTIES actual = {};
    pAllocator->SetProperties(&wanted, &actual);
    return S_OK;
}

// Offers a single type, at position 0, although CheckTransform also accepts the lower-case
// subtype.
HRESULT CVexoSubtitleDecoder::GetMediaType(int iPosition, CMediaType* pMediaType) {
    if (!pMediaType) return E_POINTER;
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;

    auto* format = reinterpret_cast<VIDEOINFOHEADER*>(pMediaType->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!format) return E_OUTOFMEMORY;
    // Clears the fields not set below, such as the rectangles and bit rate, which would otherwise
    // hold leftover memory.
    std::memset(format, 0, sizeof(VIDEOINFOHEADER));
    BITMAPINFOHEADER& bitmap = format->bmiHeader;
    bitmap.biSize = sizeof(BITMAPINFOHEADER);
    bitmap.biWidth = kSubtitleOutputWidth;
    bitmap.biHeight = kSubtitleOutputHeight;
    bitmap.biPlanes = 1;
    bitmap.biBitCount = 4;
    bitmap.biCompression = fourcc::kVQSB.toU32LE();
    // Computed from the width, height and bit count, so those must be set first: 720 pixels at 4
    // bits are 360 bytes a row, times 480 rows gives 172,800.
    bitmap.biSizeImage = GetBitmapSize(&bitmap);

    pMediaType->SetType(&MEDIATYPE_Video);
    pMediaType->SetSubtype(&MEDIASUBTYPE_VQSB);
    pMediaType->SetFormatType(&FORMAT_VideoInfo);
    pMediaType->SetSampleSize(bitmap.biSizeImage);
    pMediaType->SetTemporalCompression(FALSE);
    return S_OK;
}

namespace {

// Lists the subtypes isCodedSubtype accepts; change both together, or registration and connection
// will disagree.
const AMOVIESETUP_MEDIATYPE kInputTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_VQRE},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_vqre},
};
// The counterpart of isDecodedSubtype, with the same need to stay in step.
const AMOVIESETUP_MEDIATYPE kOutputTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_VQSB},
    {&MEDIATYPE_Video, &MEDIASUBTYPE_vqsb},
};
// The mapper's records take non-const names it never writes.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, const_cast<LPWSTR>(L"Output"),
     static_cast<UINT>(std::size(kInputTypes)), kInputTypes},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, const_cast<LPWSTR>(L"Input"),
     static_cast<UINT>(std::size(kOutputTypes)), kOutputTypes},
};

}  // namespace

// The pointers refer to tables with static storage, so they stay valid for as long as the module
// is loaded. The extern declaration in the header is what makes this const object visible to other
// source files.
const AMOVIESETUP_FILTER g_SubtitleDecoderSetup = {&CLSID_VexoSubtitleDecoder, kSubtitleDecoderName, MERIT_NORMAL,
                                                   static_cast<UINT>(std::size(kPins)), kPins};

}  // namespace vexo
