// Seeds for fuzz_subtitlestep: the 16 input bytes the target reads, then an encoded subtitle packet.
#include <algorithm>
#include <string>

#include "AuthoredSeeds.h"
#include "SubtitleSeedPackets.h"
#include "support/ByteWriter.h"

int main(int argc, char** argv) {
    const auto folder = vexo::seeds::seedFolder(argc, argv);
    if (!folder) return 2;
    const std::filesystem::path& dir = *folder;
    int n = 0;
    std::vector<std::vector<std::byte>> packets = vexo::seeds::subtitlePackets();
    for (const vexo::seeds::AuthoredSample& sample : vexo::seeds::authoredSamples()) {
        for (auto& packet : vexo::seeds::subtitlePacketsOf(sample.file)) packets.push_back(std::move(packet));
    }
    for (const auto& packet : packets) {
        for (std::uint8_t flags : {0, 1, 3}) {
            vexo::ByteWriter out;
            out.writeU8(flags);
            // An even n gives the packet's size plus 8, an odd n one more. The cap holds a large
            // packet at 0xFFFF, where the cast alone would wrap round to a small number.
            out.writeU16LE(static_cast<std::uint16_t>(std::min<std::size_t>(packet.size() + 8 + n % 2, 0xFFFF)));
            out.writeI16LE(720);
            out.writeI16LE(static_cast<std::int16_t>(flags == 1 ? 0 : 576));
            out.writeI32LE(flags == 0 ? 0 : 10'000);
            out.writeI32LE(123'456);
            out.writeU8(static_cast<std::uint8_t>(n));
            out.writeBytes(packet);
            // The number moves on last, so the fields and the file name share one n. The first
            // packet takes 0 to 2 and the next 3 to 5, so a flag value meets both parities in
            // neighbouring packets.
            vexo::seeds::writeSeed(dir, "step-" + std::to_string(n++), out.take());
        }
    }
    return 0;
}
