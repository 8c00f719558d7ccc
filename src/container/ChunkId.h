// Media chunk ids: a two-digit stream number and a two-letter type, in the normal form ("00dc") or the
// reversed one ("dc00").
#pragma once

#include <cstdint>
#include <string_view>

#include "support/FourCC.h"

namespace vexo {

enum class ChunkType { CompressedVideo, UncompressedVideo, Audio, Subtitle };
enum class ChunkIdForm { Normal, Reversed };

// The two letters of a type: "dc", "db", "wb", "sb".
std::string_view chunkTypeLetters(ChunkType type);
// The id of a chunk of stream number (0..99) and type in either form.
FourCC makeChunkId(unsigned streamNumber, ChunkType type, ChunkIdForm form = ChunkIdForm::Normal);

// The functions below know only the normal form. An id of fewer than four characters is no id.
bool isCompressedVideoId(std::string_view id);
bool isAudioId(std::string_view id);
bool isSubtitleId(std::string_view id);
// Characters 1-2 read as the C library reads a decimal integer; -1 for no id.
int chunkStreamNumber(std::string_view id);
// "dc" in either half.
bool hasCompressedVideoType(std::string_view id);

inline std::string_view idText(const FourCC& id) { return std::string_view(id.chars.data(), 4); }

// Two characters read as the C library's integer conversion reads them: blanks, a sign, digits.
int parseTwoDigitNumber(char first, char second);

}  // namespace vexo
