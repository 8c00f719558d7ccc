// The one home of the system's class ids, interface ids and FourCC media subtypes (Windows); the control
// interfaces' ids and the external controller's are in include/VexoDemuxControl.idl, whose header players use.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include "support/MediaFourCC.h"

namespace vexo {

// The media subtype GUID of a FourCC.
constexpr GUID fourccSubtype(FourCC code) {
    const auto& t = fourcc::kGuidData4;
    return {fourcc::guidData1(code),
            fourcc::kGuidData2,
            fourcc::kGuidData3,
            {t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]}};
}

// The demultiplexer's "Video" pin type, whatever the stream's compression.
inline constexpr GUID MEDIASUBTYPE_vexo = fourccSubtype(fourcc::kVexo);
// Coded subtitle packets: the demultiplexer's "Subtitle" pin and the subtitle decoder's input.
inline constexpr GUID MEDIASUBTYPE_VQRE = fourccSubtype(fourcc::kVQRE);
inline constexpr GUID MEDIASUBTYPE_vqre = fourccSubtype(fourcc::kVqre);
// Decoded subtitle bitmaps: the subtitle decoder's output.
inline constexpr GUID MEDIASUBTYPE_VQSB = fourccSubtype(fourcc::kVQSB);
inline constexpr GUID MEDIASUBTYPE_vqsb = fourccSubtype(fourcc::kVqsb);

// {85516702-9C45-4A9C-861B-BC4492D355DC}
inline constexpr GUID CLSID_VexoDemux = {0x85516702, 0x9c45, 0x4a9c, {0x86, 0x1b, 0xbc, 0x44, 0x92, 0xd3, 0x55, 0xdc}};
inline constexpr const WCHAR* kDemuxName = L"Vexo Demux";
// {BA11F969-397A-4146-AC96-236C3D76711D}
inline constexpr GUID CLSID_VexoSubtitleDecoder = {
    0xba11f969, 0x397a, 0x4146, {0xac, 0x96, 0x23, 0x6c, 0x3d, 0x76, 0x71, 0x1d}};
inline constexpr const WCHAR* kSubtitleDecoderName = L"Vexo Subtitle Decoder";

// The two video decoders the demultiplexer's "Video" pin connects to: the one whose class id is the
// "vexo" subtype, and this one. {7ECF1FAE-893A-455D-B882-DF18F71F0F9B}
inline constexpr GUID CLSID_VexoVideoDecoderVexo = MEDIASUBTYPE_vexo;
inline constexpr GUID CLSID_VexoVideoDecoder = {
    0x7ecf1fae, 0x893a, 0x455d, {0xb8, 0x82, 0xdf, 0x18, 0xf7, 0x1f, 0x0f, 0x9b}};

// The overlay interface a filter of the graph may expose; the demultiplexer calls its second method to
// clear the overlay. {EAE29A9D-3538-40BB-A598-0FC5043B9E9F}
inline constexpr GUID IID_IVexoOverlay = {0xeae29a9d, 0x3538, 0x40bb, {0xa5, 0x98, 0x0f, 0xc5, 0x04, 0x3b, 0x9e, 0x9f}};

struct IVexoOverlay : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Reserved() = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearOverlay() = 0;
};

}  // namespace vexo
