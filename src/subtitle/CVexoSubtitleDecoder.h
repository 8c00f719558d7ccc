// "Vexo Subtitle Decoder": a transform filter from run-length coded subtitle packets ("VQRE") to 4-bit
// subtitle bitmaps with their header ("VQSB") for the renderer that draws them. The transform base owns
// pins, allocators, streaming and sample properties; this class adds the types, the buffers and the
// decoding.
//
// Input sample: the packet (53-byte header, coded fields) followed by the frame width and height (u32
// each). Output sample, little-endian: time range text (27), width, height, left, top, right, bottom
// (u16 each), colours (12), frame width, frame height (u32 each), then the decoded bitmap.
#pragma once

#include "platform/baseclasses/CTransformFilter.h"
#include "platform/VexoGuids.h"

#include <cstddef>
#include <span>

namespace vexo {

inline constexpr std::size_t kSubtitleOutputHeaderSize = 59;
// The shortest input that holds the packet header and the frame size behind it.
inline constexpr std::size_t kSubtitleMinimumInputSize = 61;
// The output type's frame, and the buffer size used when downstream names none.
inline constexpr LONG kSubtitleOutputWidth = 720;
inline constexpr LONG kSubtitleOutputHeight = 480;
inline constexpr long kSubtitleDefaultBufferCount = 2;
inline constexpr long kSubtitleDefaultBufferSize = 460868;

// What one input sample put into its output buffer.
enum class SubtitleDecodeOutcome {
    NothingWritten,  // no picture (zero width or height), or an input or output too short for a header
    HeaderOnly,      // the bitmap would not fit behind the header
    Decoded,         // header and bitmap
};

// The transform itself, over the input's data and the whole output buffer. Reads only inside input and
// writes only inside output.
SubtitleDecodeOutcome decodeSubtitleSample(std::span<const std::byte> input, std::span<std::byte> output);

class CVexoSubtitleDecoder : public CTransformFilter {
public:
    // The factory's creation function: none with E_OUTOFMEMORY in *phr when memory runs out, none at
    // once without phr.
    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;

private:
    explicit CVexoSubtitleDecoder(LPUNKNOWN pUnk);
};

// What registration writes for the filter: pins "Input" (VQRE, vqre) and "Output" (VQSB, vqsb), merit
// MERIT_NORMAL.
extern const AMOVIESETUP_FILTER g_SubtitleDecoderSetup;

}  // namespace vexo
