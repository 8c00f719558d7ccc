// A picture as a PNG file: 8-bit RGB, rows top first, stored without compression (the player has no
// compressor and its pictures are screenshots). An empty text means it was written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexo::play {

// rgb holds width × height pixels of three bytes (red, green, blue), row after row from the top.
std::string writePng(const std::wstring& path, std::uint32_t width, std::uint32_t height,
                     const std::vector<std::uint8_t>& rgb);

}  // namespace vexo::play
