// The stream cursors on a long title: two hours at 25 frames per second with a key frame every 12 frames,
// one audio stream per form (PCM chunks of 0.1 s, one MPEG frame per chunk) and a subtitle every 4 s.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <vector>

#include "../tests/playback/SegmentFixture.h"
#include "playback/StreamCursors.h"

namespace {

using vexo::ChunkLocation;
using vexo::StreamCursor;
using vexo::StreamCursors;
using vexo::StreamKind;
using vexo::fixture::SegmentFixture;

constexpr std::uint32_t kFrames = 2 * 60 * 60 * 25;
constexpr std::uint32_t kPcmStream = 1;
constexpr std::uint32_t kMpegStream = 2;
constexpr std::uint32_t kSubtitleStream = 3;

const SegmentFixture::Parsed& longTitle() {
    static const SegmentFixture::Parsed parsed = [] {
        SegmentFixture f;
        f.addVideo();
        f.addAudio(vexo::fixture::pcmAudio(176400));
        f.addAudio(vexo::fixture::mpegAudio(48000));
        f.addSubtitle();
        f.writeChunkData(false);
        std::uint64_t mpegTime = 0;
        for (std::uint32_t v = 0; v < kFrames; ++v) {
            f.chunk(0, 4000 + v % 997, v % 12 == 0 ? SegmentFixture::kKey : 0);
            if (v % 10 == 0) f.chunk(kPcmStream, 17640, SegmentFixture::kKey);
            // 400000 of video time per frame, 240000 per MPEG frame.
            for (; mpegTime < (v + 1) * 400000ull; mpegTime += 240000) f.chunk(kMpegStream, 576, SegmentFixture::kKey);
            if (v % 100 == 50) f.chunk(kSubtitleStream, 2000, SegmentFixture::kKey);
        }
        return f.parse();
    }();
    return parsed;
}

struct Cursors {
    explicit Cursors(std::uint32_t audioStream, std::int32_t step = 0) : trickStep(step) {
        cursors.setSegment(longTitle().header.get());
        cursors.setCursor(StreamKind::Video, {0, 0, 0, static_cast<std::int32_t>(kFrames)});
        cursors.setCursor(StreamKind::Audio, {audioStream, 0, 0, -1});
        cursors.setCursor(StreamKind::Subtitle, {kSubtitleStream, 0, 0, -1});
    }
    std::atomic<std::int32_t> trickStep;
    StreamCursors cursors{trickStep};
};

std::vector<std::int32_t> randomFrames() {
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int32_t> frame(0, kFrames - 1);
    std::vector<std::int32_t> frames(1024);
    for (auto& f : frames) f = frame(random);
    return frames;
}

// Video chunks one after the other, as in normal play; the title starts over at its end.
void BM_HandOutVideo(benchmark::State& state) {
    Cursors c(kPcmStream);
    ChunkLocation chunk;
    for (auto _ : state) {
        if (c.cursors.getNextChunk(StreamKind::Video, chunk) != vexo::kS_OK) c.cursors.rewindCounters();
        benchmark::DoNotOptimize(chunk);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandOutVideo);

// Video, audio and subtitle chunks with the key frame and start queries of each delivered sample.
void BM_HandOutInterleaved(benchmark::State& state) {
    Cursors c(kMpegStream);
    ChunkLocation chunk;
    const StreamKind kinds[] = {StreamKind::Video, StreamKind::Audio, StreamKind::Video, StreamKind::Audio,
                                StreamKind::Subtitle};
    std::size_t next = 0;
    for (auto _ : state) {
        const StreamKind kind = kinds[next];
        next = next + 1 == std::size(kinds) ? 0 : next + 1;
        if (c.cursors.getNextChunk(kind, chunk) != vexo::kS_OK) {
            c.cursors.rewindCounters();
            continue;
        }
        benchmark::DoNotOptimize(c.cursors.isKeyFrame(0, chunk.entry));
        benchmark::DoNotOptimize(c.cursors.isStartChunk(kind));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandOutInterleaved);

// Trick play: each chunk is the next (previous) key frame.
void BM_HandOutTrick(benchmark::State& state) {
    const auto step = static_cast<std::int32_t>(state.range(0));
    Cursors c(kPcmStream, step);
    const StreamCursor from{0, step > 0 ? 0 : static_cast<std::int32_t>(kFrames), 0, -1};
    c.cursors.setCursor(StreamKind::Video, from);
    ChunkLocation chunk;
    for (auto _ : state) {
        if (c.cursors.getNextChunk(StreamKind::Video, chunk) != vexo::kS_OK)
            c.cursors.setCursor(StreamKind::Video, from);
        benchmark::DoNotOptimize(chunk);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandOutTrick)->Arg(1)->Arg(-1);

// Audio and subtitles moved to random video frames: the byte form walks the PCM index from its start.
void BM_Align(benchmark::State& state) {
    Cursors c(static_cast<std::uint32_t>(state.range(0)));
    const auto frames = randomFrames();
    std::size_t next = 0;
    for (auto _ : state) {
        c.cursors.setCursor(StreamKind::Video, {0, frames[next], 0, -1});
        next = (next + 1) % frames.size();
        benchmark::DoNotOptimize(c.cursors.realign());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) == kPcmStream ? "pcm" : "mpeg");
}
BENCHMARK(BM_Align)->Arg(kPcmStream)->Arg(kMpegStream);

void BM_SeekToFrame(benchmark::State& state) {
    Cursors c(static_cast<std::uint32_t>(state.range(0)));
    const auto frames = randomFrames();
    std::size_t next = 0;
    for (auto _ : state) {
        std::int32_t frame = frames[next];
        std::int32_t distance = 0;
        next = (next + 1) % frames.size();
        benchmark::DoNotOptimize(c.cursors.seekToFrame(frame, false, &distance));
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) == kPcmStream ? "pcm" : "mpeg");
}
BENCHMARK(BM_SeekToFrame)->Arg(kPcmStream)->Arg(kMpegStream);

}  // namespace
