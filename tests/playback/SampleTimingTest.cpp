// Sample timing: times made by counting frames, MPEG blocks or bytes, and the marks each sample carries.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "playback/SampleTiming.h"

namespace vexo {
namespace {

// Gathers the timing and the marks of one sample in a single value, so a test can compare a whole
// run of samples with one expected list.
struct Timed {
    std::int64_t start, stop;
    bool sync, discontinuity;
    friend bool operator==(const Timed&, const Timed&) = default;
};

std::ostream& operator<<(std::ostream& out, const Timed& t) {
    return out << t.start << "-" << t.stop << (t.sync ? " sync" : "") << (t.discontinuity ? " disc" : "");
}

TEST(SampleTiming, VideoFramesAreCountedFromTheStart) {
    // Three frames after a start at entry 0 (key frames at 0 and 2), then a frame after a seek that
    // started at key frame 20 with the counter back at 0.
    struct Case {
        VideoSampleIn in;
        Timed expected;
        std::int64_t mediaStart;
    };
    // Times follow the frame counter, while the media position follows the entry. The last row
    // shows both: counter 0 gives 0 to 400000, entry 20 gives media 20 to 21. It also expects a
    // discontinuity although its fifth field is false.
    const Case cases[] = {
        {{0, 400000, 0, true, true, 0}, {0, 400000, true, true}, 0},
        {{1, 400000, 1, false, false, 0}, {400000, 800000, false, false}, 1},
        {{2, 400000, 2, true, false, 0}, {800000, 1200000, true, false}, 2},
        {{0, 400000, 20, true, false, 20}, {0, 400000, true, true}, 20},
    };
    for (const Case& c : cases) {
        const VideoSampleOut out = timeVideoSample(c.in);
        EXPECT_EQ((Timed{out.start, out.stop, out.syncPoint, out.discontinuity}), c.expected)
            << "frame " << c.in.frameCounter;
        EXPECT_EQ(out.mediaStart, c.mediaStart);
        EXPECT_EQ(out.mediaStop, c.mediaStart + 1);
        EXPECT_TRUE(out.deliver);
        EXPECT_EQ(out.nextFrameCounter, c.in.frameCounter + 1);
    }
}

TEST(SampleTiming, VideoWithoutFrameDurationIsCountedButNotDelivered) {
    const VideoSampleOut out = timeVideoSample({5, 0, 5, true, false, 0});
    EXPECT_FALSE(out.deliver);
    EXPECT_EQ(out.nextFrameCounter, 6u);
}

// Runs chunks through the audio step as the filter does, carrying the pin's state from one to the next.
struct AudioRun {
    explicit AudioRun(AudioFormatView f) : format(f) {}
    AudioFormatView format;
    std::vector<Timed> delivered;
    std::vector<bool> syncSet;
    std::uint32_t counter = 0;
    std::int64_t lastSampleTime = 0;
    std::int64_t blockDuration = 0;

    void chunk(std::int64_t length, bool startChunk = false, bool off = false) {
        // The state is carried over before the delivery check, because a chunk that is switched
        // off still moves the clock and the counter for its successors.
        const AudioSampleOut out =
            timeAudioSample({lastSampleTime, counter, blockDuration, format, length, startChunk, off});
        lastSampleTime = out.lastSampleTime;
        blockDuration = out.blockDuration;
        counter = out.nextSampleCounter;
        if (!out.deliver) return;
        // An unset sync mark is folded into false here, so syncSet records separately whether the
        // step set it at all.
        delivered.push_back({out.start, out.stop, out.syncPoint.value_or(false), out.discontinuity});
        syncSet.push_back(out.syncPoint.has_value());
    }
};

TEST(SampleTiming, AudioIsTimedByBlocksOrByBytes) {
    // One block lasts 1152 × 10000000 / 48000 = 240000 units, whatever the chunk's length of 384
    // bytes.
    AudioRun mpeg({1152, 48000, 16000});
    for (int i = 0; i < 3; ++i) mpeg.chunk(384, i == 0);
    EXPECT_EQ(
        mpeg.delivered,
        (std::vector<Timed>{{0, 240000, true, true}, {240000, 480000, true, false}, {480000, 720000, true, false}}));
    EXPECT_EQ(mpeg.blockDuration, 240000);

    // At 44100 Hz the block duration is truncated once, and the times are whole multiples of it.
    AudioRun mpeg44({1152, 44100, 16000});
    // 11520000000 / 44100 = 261224.49 is cut to 261224, and three of those end at 783672. Cutting
    // only the final product would give 783673.
    for (int i = 0; i < 3; ++i) mpeg44.chunk(384);
    ASSERT_EQ(mpeg44.delivered.size(), 3u);
    EXPECT_EQ(mpeg44.delivered[2], (Timed{522448, 783672, true, false}));

    // Without MPEG blocks the length counts: 17640 bytes at 176400 bytes per second last 0.1 s, or
    // 1000000 units.
    AudioRun pcm({4, 44100, 176400});
    for (int i = 0; i < 3; ++i) pcm.chunk(17640, i == 0);
    EXPECT_EQ(pcm.delivered,
              (std::vector<Timed>{
                  {0, 1000000, false, true}, {1000000, 2000000, false, false}, {2000000, 3000000, false, false}}));
    EXPECT_EQ(pcm.syncSet, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(pcm.counter, 3u);
}

TEST(SampleTiming, AudioThatCannotBeTimedIsNotDeliveredNorCounted) {
    AudioRun empty({4, 44100, 176400});
    empty.chunk(0);
    EXPECT_TRUE(empty.delivered.empty());
    EXPECT_EQ(empty.counter, 0u);

    AudioRun noRate({4, 44100, 0});
    noRate.chunk(17640);
    EXPECT_TRUE(noRate.delivered.empty());
    EXPECT_EQ(noRate.counter, 0u);

    // With no format the incoming time, counter and block duration must come back unchanged, so
    // later chunks can go on from them.
    const AudioSampleOut noFormat = timeAudioSample({800000, 2, 240000, std::nullopt, 384, false, false});
    EXPECT_FALSE(noFormat.deliver);
    EXPECT_EQ(noFormat.nextSampleCounter, 2u);
    EXPECT_EQ(noFormat.lastSampleTime, 800000);
    EXPECT_EQ(noFormat.blockDuration, 240000);
}

TEST(SampleTiming, SwitchedOffAudioStaysInStepWithoutDelivery) {
    AudioRun run({4, 44100, 176400});
    // The two silent chunks use up 0 to 2000000. The start flag belongs to the first of them, so
    // the chunk finally delivered carries no discontinuity.
    run.chunk(17640, true, true);
    run.chunk(17640, false, true);
    run.chunk(17640);
    EXPECT_EQ(run.delivered, (std::vector<Timed>{{2000000, 3000000, false, false}}));
    EXPECT_EQ(run.counter, 3u);
}

TEST(SampleTiming, AudioStartsAtZeroAfterARestartOrFromANegativeTime) {
    const AudioFormatView pcm{4, 44100, 176400};
    // A counter of 0 overrides the old time of 5000000, and a negative time is raised to 0. The
    // last call has neither and runs on from 5000000 for another 1000000.
    EXPECT_EQ(timeAudioSample({5000000, 0, 0, pcm, 17640, false, false}).start, 0);
    EXPECT_EQ(timeAudioSample({-7, 4, 0, pcm, 17640, false, false}).start, 0);
    EXPECT_EQ(timeAudioSample({5000000, 4, 0, pcm, 17640, false, false}).stop, 6000000);
}

TEST(SampleTiming, AudioEndSpansTheLastVideoFrame) {
    // The argument is the count of video frames, so the span is that of frame count - 1: for 3
    // frames, 2 × 400000 to 3 × 400000.
    EXPECT_EQ(timeAudioEnd(1, 400000).start, 0);
    EXPECT_EQ(timeAudioEnd(1, 400000).stop, 400000);
    EXPECT_EQ(timeAudioEnd(3, 400000).start, 800000);
    EXPECT_EQ(timeAudioEnd(3, 400000).stop, 1200000);
}

}  // namespace
}  // namespace vexo
