// Builds a graph in the platform's filter graph manager, plays into recording renderers and lists what
// each received. For now the input is a packets file (PacketFile.h) pushed into the subtitle decoder.
#pragma once

#include <string>
#include <vector>

namespace vexo::play {

struct PlayerOptions {
    std::wstring packetsFile;
    bool subtitleDecoder = true;  // false: the packets go straight to the renderer
};

struct PlayResult {
    int exitStatus = 0;              // 0 played, 1 the input could not be read or played
    std::string error;               // the reason, when exitStatus is 1
    std::vector<std::string> lines;  // the listing (EventLine.h), renderer by renderer
};

// Needs COM initialised on the calling thread.
PlayResult play(const PlayerOptions& options);

}  // namespace vexo::play
