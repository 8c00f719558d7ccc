// Decoders for the graph restart, registered in the test module so that intelligent connect picks them:
// an audio decoder per format (MPEG audio 0x0055, PCM 0x0001), each taking only its format, and a video
// decoder under a class id the demultiplexer's "Video" pin accepts. Audio passes its bytes on under a
// type that names the decoder and keeps the input's WAVEFORMATEX; video becomes grey RGB32 pictures of
// the input's size, which Wine's video renderer can show, each starting with its chunk's first 8 bytes
// and the chunk's length (32 bits). The first sample of each run of the stream
// carries the output type, so that a renderer sees which decoder it now comes from.
#pragma once

#include "platform/VexoGuids.h"
#include "platform/baseclasses/CTransformFilter.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vexo::doubles {

// What every audio decoder's output is: "decoded audio" with the input's format block.
inline constexpr GUID kSubtypeDecodedAudio = fourccSubtype(vexo::FourCC("VDAU"));

// {5B0E6A61-3C4D-4E8F-9A10-7B2C3D4E5F20} and {...5F21}
inline constexpr GUID kClsidMpegAudioDecoder = {
    0x5b0e6a61, 0x3c4d, 0x4e8f, {0x9a, 0x10, 0x7b, 0x2c, 0x3d, 0x4e, 0x5f, 0x20}};
inline constexpr GUID kClsidPcmAudioDecoder = {
    0x5b0e6a61, 0x3c4d, 0x4e8f, {0x9a, 0x10, 0x7b, 0x2c, 0x3d, 0x4e, 0x5f, 0x21}};
// Above the platform's own decoders and converters for the same types.
inline constexpr DWORD kMeritTestDecoder = MERIT_PREFERRED + 0x100;

// The length of the chunk a decoded picture came from.
inline std::uint32_t ChunkLengthOfPicture(const std::vector<BYTE>& picture) {
    std::uint32_t n = 0;
    if (picture.size() >= 12) std::memcpy(&n, picture.data() + 8, sizeof(n));
    return n;
}

class CTestDecoder : public CTransformFilter {
public:
    enum class Kind { MpegAudio, PcmAudio, Video };

    static CUnknown* CreateMpegAudio(LPUNKNOWN pUnk, HRESULT* phr);
    static CUnknown* CreatePcmAudio(LPUNKNOWN pUnk, HRESULT* phr);
    static CUnknown* CreateVideo(LPUNKNOWN pUnk, HRESULT* phr);

    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT StartStreaming() override;

private:
    CTestDecoder(LPUNKNOWN pUnk, Kind kind);
    static CUnknown* Create(LPUNKNOWN pUnk, HRESULT* phr, Kind kind);
    bool IsAudio() const { return m_Kind != Kind::Video; }

    const Kind m_Kind;
    std::atomic<bool> m_bAnnounceType{true};
};

}  // namespace vexo::doubles
