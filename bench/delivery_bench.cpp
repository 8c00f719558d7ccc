// The main thread's per-packet work on a 20-minute title (25 frames per second, a key frame every 12,
// MPEG audio of one frame per chunk at 48000 Hz, a subtitle every 4 s): the next-chunk rule picks the
// stream, the cursors hand out the chunk, the sample timing times it. Against a floor that only walks the
// same index entries.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "../tests/playback/SegmentFixture.h"
#include "container/Records.h"
#include "playback/NextChunkRule.h"
#include "playback/SampleTiming.h"
#include "playback/StreamCursors.h"

namespace {

using namespace vexo;
using vexo::fixture::SegmentFixture;

// Builds one title with SegmentFixture and times how fast its packets can be handed out in play
// order. Player runs a loop in which the rule picks a chunk through the cursors, a timing function
// works out its times, and those times go back into the state that the next decision reads. Both
// benchmarks share the title from title(), and entryCount() is the number of packets that a full
// play must reach.
constexpr std::uint32_t kFrames = 20 * 60 * 25;
constexpr std::uint32_t kAudioStream = 1;
constexpr std::uint32_t kSubtitleStream = 2;

const SegmentFixture::Parsed& title() {
    static const SegmentFixture::Parsed parsed = [] {
        SegmentFixture f;
        f.addVideo();
        f.addAudio(fixture::mpegAudio(48000));
        f.addSubtitle();
        f.writeChunkData(false);
        std::uint64_t audioTime = 0;
        for (std::uint32_t v = 0; v < kFrames; ++v) {
            // Sizes run from 4000 to 4996 bytes, and 30000 frames give 2500 key frames.
            f.chunk(0, 4000 + v % 997, v % 12 == 0 ? SegmentFixture::kKey : 0);
            // Times are in units of 100 ns: 40 ms per picture, 24 ms per audio frame. The first
            // three pictures get 2, 2 and 1 audio chunks, so 30000 pictures get 50000. The ull
            // matters, as the product reaches 12000000000 and would overflow 32 bits.
            for (; audioTime < (v + 1) * 400000ull; audioTime += 240000)
                f.chunk(kAudioStream, 576, SegmentFixture::kKey);
            // Frames 50, 150, 250 and so on: 300 subtitles, the first at 2 s.
            if (v % 100 == 50) f.chunk(kSubtitleStream, 2000, SegmentFixture::kKey);
        }
        return f.parse();
    }();
    return parsed;
}

PinView pin(StreamKind kind) {
    PinView p;
    p.exists = true;
    p.connected = true;
    p.kind = kind;
    p.off = false;
    return p;
}

// The title from its start to its end, as the main thread delivers it.
class Player {
public:
    Player() {
        const SegmentHeader& segment = *title().header;
        // The cursors are given a pointer into the static title, which outlives every Player.
        cursors_.setSegment(&segment);
        const auto wave = readRecord<WaveFormatEx>(segment.formatBlock(kAudioStream));
        format_ = AudioFormatView{wave->blockAlign, wave->samplesPerSec, wave->avgBytesPerSec};
        frameDuration_ = segment.averageFrameDuration();
    }

    std::size_t play() {
        // Each call puts all three cursors back to the start, so one Player can play the title
        // again and again.
        cursors_.setCursor(StreamKind::Video, {0, 0, 0, static_cast<std::int32_t>(kFrames)});
        cursors_.setCursor(StreamKind::Audio, {kAudioStream, 0, 0, StreamCursor::kNoEnd});
        cursors_.setCursor(StreamKind::Subtitle, {kSubtitleStream, 0, 0, StreamCursor::kNoEnd});
        // A new state for each play, so the sample times and counters of the last play do not
        // carry over.
        NextChunkState state;
        state.pins = {pin(StreamKind::Video), pin(StreamKind::Audio), pin(StreamKind::Subtitle)};
        std::int64_t blockDuration = 0;
        std::uint32_t audioCounter = 0;
        std::size_t packets = 0;
        CursorChunkSource source(cursors_);
        for (;;) {
            const NextChunkDecision d = decideNextChunk(state, source);
            // Any outcome other than a chunk ends the play, whether it is the end or not; the
            // caller tells by the packet count.
            if (d.outcome != ChunkOutcome::Chunk) break;
            ++packets;
            switch (d.kind) {
            case StreamKind::Video: {
                const VideoSampleOut v = timeVideoSample({state.videoFrameCounter, frameDuration_, d.chunk.entry,
                                                          cursors_.isKeyFrame(0, d.chunk.entry),
                                                          cursors_.isStartChunk(StreamKind::Video), 0});
                state.videoFrameCounter = v.nextFrameCounter;
                // The stop time goes into the state, so the next decision sees how far the video
                // has got.
                state.pins[0].lastSampleTime = v.stop;
                benchmark::DoNotOptimize(v);
                break;
            }
            case StreamKind::Audio: {
                const AudioSampleOut a =
                    timeAudioSample({state.pins[1].lastSampleTime, audioCounter, blockDuration, format_, d.chunk.length,
                                     cursors_.isStartChunk(StreamKind::Audio), false});
                state.pins[1].lastSampleTime = a.lastSampleTime;
                // The counter and the block duration carry over from one audio sample to the next.
                audioCounter = a.nextSampleCounter;
                blockDuration = a.blockDuration;
                benchmark::DoNotOptimize(a);
                break;
            }
            default:
                // A subtitle packet is timed from its own text (not measured here).
                ++state.subtitleSampleCounter;
                // With no text read, the video's last time stands in, so the subtitle pin moves on
                // with the picture.
                state.pins[2].lastSampleTime = state.pins[0].lastSampleTime;
                break;
            }
        }
        return packets;
    }

private:
    // Declared before cursors_, which is initialised from it: members are built in the order of
    // their declaration. Zero is normal play.
    std::atomic<std::int32_t> trickStep_{0};
    StreamCursors cursors_{trickStep_};
    AudioFormatView format_{};
    std::int64_t frameDuration_ = 0;
};

// 30000 + 50000 + 300 = 80300 for this title.
std::size_t entryCount() {
    const SegmentHeader& segment = *title().header;
    return segment.entryCount(0) + segment.entryCount(kAudioStream) + segment.entryCount(kSubtitleStream);
}

void BM_DeliverTitle(benchmark::State& state) {
    Player player;
    std::size_t packets = 0;
    for (auto _ : state) {
        const std::size_t played = player.play();
        // A play that stops early would look fast, so the benchmark is marked as failed instead.
        if (played != entryCount()) {
            state.SkipWithError("the title did not play to its end");
            break;
        }
        packets += played;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(packets));
    state.SetLabel(std::to_string(entryCount()) + " packets a title");
}
BENCHMARK(BM_DeliverTitle)->Unit(benchmark::kMillisecond);

// The floor: every entry of the three streams' indexes read once, nothing decided.
void BM_WalkIndexFloor(benchmark::State& state) {
    const SegmentHeader& segment = *title().header;
    std::size_t entries = 0;
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (std::size_t s : {std::size_t{0}, std::size_t{kAudioStream}, std::size_t{kSubtitleStream}}) {
            const StreamIndex& index = segment.index(s);
            for (std::size_t e = 0; e < index.entryCount(); ++e) sum += index.offsets()[e] + index.lengths()[e];
            entries += index.entryCount();
        }
        // Using the sum keeps the compiler from dropping the loop that computes it.
        benchmark::DoNotOptimize(sum);
    }
    // Counts the same entries per iteration as a full play, so the two item rates compare
    // directly.
    state.SetItemsProcessed(static_cast<std::int64_t>(entries));
}
BENCHMARK(BM_WalkIndexFloor)->Unit(benchmark::kMillisecond);

}  // namespace
