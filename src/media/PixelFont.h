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

// Rows a letter's marks take above its cell (acute, grave, circumflex, diaeresis, tilde, ring) and below
// it (cedilla), where a text has room for them.
inline constexpr int kMarkRowsAbove = 2;
inline constexpr int kMarkRowsBelow = 2;
// Whether font pixel (column, row) of the character is set, with its marks: row 0 is the cell's top,
// rows -kMarkRowsAbove .. -1 above it and kGlyphHeight .. kGlyphHeight + kMarkRowsBelow - 1 below.
bool fontPixel(char32_t character, int column, int row);

}  // namespace vexo
