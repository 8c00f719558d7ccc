// Media types and class ids of the test doubles.
#pragma once

#include "RecordingRenderer.h"
#include "platform/VexoGuids.h"
#include "platform/baseclasses/CMediaType.h"

#include <string>

namespace vexo::doubles {

// The test chain's types: the source speaks "VTIN", the test transform turns it into "VTOU".
inline constexpr GUID kSubtypeIn = fourccSubtype(vexo::FourCC("VTIN"));
inline constexpr GUID kSubtypeOut = fourccSubtype(vexo::FourCC("VTOU"));

// A complete video type of the given subtype without a format block.
CMediaType VideoType(const GUID& subtype);

// The test module's transforms: the same filter under two class ids and two merits.
// {5B0E6A61-3C4D-4E8F-9A10-7B2C3D4E5F01} / {5B0E6A61-3C4D-4E8F-9A10-7B2C3D4E5F02}
inline constexpr GUID kClsidTestTransformHigh = {
    0x5b0e6a61, 0x3c4d, 0x4e8f, {0x9a, 0x10, 0x7b, 0x2c, 0x3d, 0x4e, 0x5f, 0x01}};
inline constexpr GUID kClsidTestTransformLow = {
    0x5b0e6a61, 0x3c4d, 0x4e8f, {0x9a, 0x10, 0x7b, 0x2c, 0x3d, 0x4e, 0x5f, 0x02}};
inline constexpr DWORD kMeritTestTransformHigh = MERIT_NORMAL + 1;
inline constexpr DWORD kMeritTestTransformLow = MERIT_NORMAL;
// Class ids the in-process doubles report from GetClassID.
inline constexpr GUID kClsidPushSource = {0x5b0e6a61, 0x3c4d, 0x4e8f, {0x9a, 0x10, 0x7b, 0x2c, 0x3d, 0x4e, 0x5f, 0x10}};

// The tests' renderer is the player's.
using play::CRecordingInputPin;
using play::CRecordingRenderer;
using play::Describe;
using play::kClsidRecordingRenderer;
using play::RecordedEvent;
using play::RendererOptions;

// "{XXXXXXXX-...}" for messages.
std::string GuidText(const GUID& guid);

}  // namespace vexo::doubles
