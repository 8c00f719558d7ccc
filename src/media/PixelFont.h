// A small built-in pixel font, so that pictures can carry names and numbers without a font library:
// 5 x 7 cells for digits, letters (lower case drawn as capitals, accented letters as their base letter)
// and common punctuation; any other character is drawn as "?".
#pragma once

#include <cstdint>
#include <string_view>

#include "media/Picture.h"

namespace vexo {

inline constexpr std::uint32_t kGlyphWidth = 5;
inline constexpr std::uint32_t kGlyphHeight = 7;
inline constexpr std::uint32_t kGlyphAdvance = kGlyphWidth + 1;

// Draws UTF-8 text with its top left corner at (x, y), each font pixel as a scale x scale square.
// Returns the width drawn. Pixels outside the picture are left out.
std::uint32_t drawText(RgbPicture& picture, std::int64_t x, std::int64_t y, std::string_view utf8, RgbColour colour,
                       std::uint32_t scale = 1);
// The width drawText would take.
std::uint32_t textWidth(std::string_view utf8, std::uint32_t scale = 1);

}  // namespace vexo
