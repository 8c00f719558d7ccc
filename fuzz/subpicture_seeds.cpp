// Seeds for fuzz_subpicture: encoded subtitle packets.
#include <string>

#include "AuthoredSeeds.h"
#include "SubtitleSeedPackets.h"

int main(int argc, char** argv) {
    const auto folder = vexo::seeds::seedFolder(argc, argv);
    if (!folder) return 2;
    const std::filesystem::path& dir = *folder;
    int n = 0;
    for (const auto& packet : vexo::seeds::subtitlePackets())
        vexo::seeds::writeSeed(dir, "packet-" + std::to_string(n++), packet);
    // Subtitles and button highlights as authored files hold them, up to full-frame size.
    for (const vexo::seeds::AuthoredSample& sample : vexo::seeds::authoredSamples()) {
        for (const auto& packet : vexo::seeds::subtitlePacketsOf(sample.file))
            vexo::seeds::writeSeed(dir, "packet-" + std::to_string(n++), packet);
    }
    return 0;
}
