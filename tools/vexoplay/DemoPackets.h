// A packets file to try the player with: a few subtitles made with the authoring encoder.
#pragma once

#include <cstddef>
#include <vector>

namespace vexo::play {

// Three 64 x 16 subtitles shown at 1.0-3.0 s, 3.5-5.0 s and 5.5-8.0 s, as a packets file (PacketFile.h).
std::vector<std::byte> demoPacketFile();

}  // namespace vexo::play
