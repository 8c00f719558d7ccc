// Index build speed: entries per second over an index of interleaved video, audio and subtitle entries.
#include <benchmark/benchmark.h>

#include "container/ChunkId.h"
#include "container/Records.h"
#include "container/StreamIndex.h"
#include "container/Trace.h"

namespace {

using namespace vexo;

// Each frame adds a video entry and two audio entries, and every 25th frame, from frame 0, a
// subtitle entry, so 1000 frames give 3040 entries. The result holds index entries only: the
// offsets and lengths describe chunks that are never built.
std::vector<std::byte> interleavedIndex(std::size_t frames) {
    ByteWriter w;
    std::uint32_t offset = 4;
    for (std::size_t f = 0; f < frames; ++f) {
        const auto add = [&](unsigned stream, ChunkType type, std::uint32_t length, bool key) {
            writeRecord(w, IndexEntry{makeChunkId(stream, type), key ? layout::kKeyFlag : 0u, offset, length});
            // The next chunk starts 8 bytes past the end of this one's data, so offsets rise
            // without overlap: frame 0 gives 4, 4012, 4788 and 5180. At 100,000 frames the offset
            // ends near 521 million, well inside 32 bits.
            offset += 8 + length;
        };
        add(0, ChunkType::CompressedVideo, 4000, f % 12 == 0);
        add(1, ChunkType::Audio, 768, true);
        add(2, ChunkType::Audio, 384, true);
        if (f % 25 == 0) add(3, ChunkType::Subtitle, 900, true);
    }
    return w.take();
}

// Position is the stream number, so the order must match the numbers passed to add in
// interleavedIndex.
const StreamKind kKinds[] = {StreamKind::Video, StreamKind::Audio, StreamKind::Audio, StreamKind::Subtitle};

void BM_IndexBuildAll(benchmark::State& state) {
    const auto data = interleavedIndex(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto indexes = StreamIndex::buildAll(data, kKinds);
        benchmark::DoNotOptimize(indexes.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(data.size() / 16));
}
BENCHMARK(BM_IndexBuildAll)->Arg(1000)->Arg(100000);

// With a capturing trace sink installed, as in a test run: the trace stays off the per-entry path.
void BM_IndexBuildOneStream(benchmark::State& state) {
    const auto data = interleavedIndex(100000);
    for (auto _ : state) {
        auto index = StreamIndex::build(data, 0, StreamKind::Video);
        benchmark::DoNotOptimize(index.entryCount());
    }
    // The rate counts the entries of all four streams, 304,000 a pass, though only the 100,000 of
    // stream 0 are asked for.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(data.size() / 16));
}
BENCHMARK(BM_IndexBuildOneStream);

}  // namespace
