// Seeds for the index build: a kinds byte, then index entries in both id forms.
#include <string>

#include "AuthoredSeeds.h"
#include "SeedFolder.h"

#include "container/ChunkId.h"
#include "container/Records.h"

int main(int argc, char** argv) {
    using namespace vexo;
    const auto folder = vexo::seeds::seedFolder(argc, argv);
    if (!folder) return 2;
    // The byte works out as 1 + 8 + 32 + 192 = 233, with stream 0 in the lowest two bits.
    const std::filesystem::path& dir = *folder;
    // Kinds of streams 0..3, two bits each: video, audio, audio, subtitle.
    const std::uint8_t kinds = 1 | (2 << 2) | (2 << 4) | (3 << 6);
    for (int form = 0; form < 2; ++form) {
        ByteWriter w;
        w.writeU8(kinds);
        // Offsets run on across the frames and grow by the chunk's length plus 8: the first entry
        // has offset 4 and length 9, the second offset 4 + 17 = 21.
        std::uint32_t offset = 4;
        for (unsigned f = 0; f < 8; ++f) {
            const auto idForm = form == 0 ? ChunkIdForm::Normal : ChunkIdForm::Reversed;
            const std::pair<unsigned, ChunkType> chunks[] = {{0, ChunkType::CompressedVideo},
                                                             {1, ChunkType::Audio},
                                                             {2, ChunkType::Audio},
                                                             {3, ChunkType::Subtitle}};
            for (const auto& [stream, type] : chunks) {
                // Subtitles appear in frames 1, 4 and 7 only, which gives 8 * 3 + 3 = 27 entries
                // and leaves the subtitle stream sparse beside the others.
                if (type == ChunkType::Subtitle && f % 3 != 1) continue;
                writeRecord(w, IndexEntry{makeChunkId(stream, type, idForm), f % 4 == 0 ? 16u : 0u, offset, 9 + f});
                offset += 17 + f;
            }
        }
        seeds::writeSeed(dir, "index" + std::to_string(form), w.bytes());
    }

    // The index chunks of authored files, with the kinds of their first four streams.
    for (const seeds::AuthoredSample& sample : seeds::authoredSamples()) {
        int n = 0;
        for (const seeds::ParsedSegment& segment : seeds::segmentsOf(sample.file)) {
            // Skipped segments do not advance n, so the numbers in the names have no gaps. They
            // restart for each sample, whose name keeps the files apart.
            if (segment.indexData.empty()) continue;
            std::uint8_t streamKinds = 0;
            // Packs the kinds as the constant above does, two bits for each stream from the lowest
            // upwards, so that both sorts of seed share one layout.
            for (std::size_t i = 0; i < 4; ++i)
                streamKinds |= static_cast<std::uint8_t>(static_cast<unsigned>(segment.header.kind(i)) << (2 * i));
            ByteWriter w;
            w.writeU8(streamKinds);
            w.writeBytes(segment.indexData);
            seeds::writeSeed(dir, "index-authored-" + sample.name + "-" + std::to_string(n++), w.bytes());
        }
    }
    return 0;
}
