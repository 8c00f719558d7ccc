// A segment parse: header walk, stream descriptions and the index of a one-hour title held in memory.
#include <benchmark/benchmark.h>

#include "authoring/FileWriter.h"
#include "container/SegmentHeader.h"

namespace {

using namespace vexo;

// Streams are numbered in the order they are added: video 0, the two audio streams 1 and 2,
// subtitles 3. The addMediaChunk calls below rely on those numbers.
FileWriter title(std::size_t frames) {
    SegmentWriter s;
    StreamDescription v = videoStream(FourCC("VEXO"), 720, 480);
    v.name = "Feature;MO";
    s.addStream(v);
    for (const char* name : {"Main - en;02", "Commentary - en;03"}) {
        StreamDescription a = audioStream(pcmFormat(2, 48000));
        a.name = name;
        s.addStream(a);
    }
    StreamDescription sub = subtitleStream(720, 480);
    sub.name = "Subs - en;02";
    s.addStream(sub);
    s.setMetadataText(u"Title=Bench");
    // Tiny payloads keep an hour small enough for memory while the number of chunks stays
    // realistic: 90,000 frames make 271,800 chunks with under 3 MB of payload.
    const std::vector<std::byte> video(16), audio(8), packet(60);
    for (std::size_t f = 0; f < frames; ++f) {
        s.addMediaChunk(0, ChunkType::CompressedVideo, video, f % 12 == 0);
        s.addMediaChunk(1, ChunkType::Audio, audio);
        s.addMediaChunk(2, ChunkType::Audio, audio);
        if (f % 50 == 0) s.addMediaChunk(3, ChunkType::Subtitle, packet);
    }
    FileWriter file;
    file.addSegment(s);
    return file;
}

void BM_SegmentParse(benchmark::State& state) {
    const FileWriter file = title(static_cast<std::size_t>(state.range(0)));
    MemoryReader reader(file.bytes());
    for (auto _ : state) {
        // A new header for each pass makes every parse start from nothing; its destruction is
        // timed as well.
        SegmentHeader header;
        // A failed parse marks the run as an error, so it is not reported as a speed.
        if (header.parse(0, reader) != kS_OK) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(header.entryCount(0));
    }
    // Counts the whole file for each pass, media payloads included.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(file.bytes().size()));
}
// 25 frames a second: one minute and one hour.
BENCHMARK(BM_SegmentParse)->Arg(1500)->Arg(90000);

}  // namespace
