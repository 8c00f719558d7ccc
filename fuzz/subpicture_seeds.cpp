// Seeds for fuzz_subpicture: encoded subtitle packets.
#include <cstdio>
#include <string>

#include "SubtitleSeedPackets.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seeds_subpicture DIR\n");
        return 2;
    }
    int n = 0;
    for (const auto& packet : vexo::seeds::subtitlePackets())
        vexo::seeds::writeSeed(argv[1], "packet-" + std::to_string(n++), packet);
    return 0;
}
