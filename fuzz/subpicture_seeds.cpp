// Seeds for fuzz_subpicture: encoded subtitle packets.
#include <string>

#include "SubtitleSeedPackets.h"

int main(int argc, char** argv) {
    const auto folder = vexo::seeds::seedFolder(argc, argv);
    if (!folder) return 2;
    const std::filesystem::path& dir = *folder;
    int n = 0;
    for (const auto& packet : vexo::seeds::subtitlePackets())
        vexo::seeds::writeSeed(dir, "packet-" + std::to_string(n++), packet);
    return 0;
}
