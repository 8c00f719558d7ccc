// The FourCC codes the system's media types are named by, and the rule that turns a FourCC into a media
// subtype GUID. Portable: the core names the codes, the Windows side builds its GUIDs from them
// (platform/VexoGuids.h).
#pragma once

#include <array>
#include <cstdint>

#include "support/FourCC.h"

namespace vexo::fourcc {

inline constexpr FourCC kVexo{"vexo"};  // the demultiplexer's video subtype, also a video decoder's class id
inline constexpr FourCC kVQRE{"VQRE"};  // coded subtitle packets
inline constexpr FourCC kVqre{"vqre"};
inline constexpr FourCC kVQSB{"VQSB"};  // decoded subtitle bitmaps with their header
inline constexpr FourCC kVqsb{"vqsb"};
inline constexpr FourCC kVids{"vids"};  // the video major type

// A FourCC subtype GUID: Data1 is the four bytes read as a little-endian 32-bit number, then
// -0000-0010-8000-00AA00389B71.
inline constexpr std::uint16_t kGuidData2 = 0x0000;
inline constexpr std::uint16_t kGuidData3 = 0x0010;
inline constexpr std::array<std::uint8_t, 8> kGuidData4 = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr std::uint32_t guidData1(FourCC code) { return code.toU32LE(); }

}  // namespace vexo::fourcc
