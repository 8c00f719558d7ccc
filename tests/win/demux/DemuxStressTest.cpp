// The demultiplexer under load in Wine's graph: many state changes and seeks while it delivers, with a
// watchdog that ends the run with a message instead of letting a deadlock hang it; and the filter's
// lifetime against the graph's, in both orders of release.
#include "DemuxFixture.h"
#include "win/support/Watchdog.h"

#include <algorithm>

namespace vexo::test {
namespace {

constexpr std::uint32_t kFrames = 400;
constexpr std::uint32_t kKeyInterval = 10;

FilePlan StressPlan() {
    FilePlan plan;
    plan.frames = kFrames;
    plan.keyInterval = kKeyInterval;
    plan.audio = {AudioKind::Mpeg, AudioKind::Pcm};
    for (std::uint32_t f = 0; f < kFrames; f += 25) plan.subtitleFrames.push_back(f);
    return plan;
}

// What a renderer received since the last end of a flush.
std::vector<RecordedEvent> SinceLastFlush(const std::vector<RecordedEvent>& events) {
    const auto last = std::find_if(events.rbegin(), events.rend(),
                                   [](const RecordedEvent& e) { return e.kind == RecordedEvent::Kind::EndFlush; });
    return {last.base(), events.end()};
}

class DemuxStress : public DemuxGraph {
protected:
    void ReleaseAll() {
        if (control) control->Stop();
        control.reset();
        seeking.reset();
        graph.reset();
        renderers.clear();
        source.reset();
        demux = {};
        video = audio = subtitle = nullptr;
    }
};

TEST_F(DemuxStress, StateChangesWhileDeliveringNeverDeadlock) {
    Watchdog watchdog("200 stop, pause and run cycles", std::chrono::seconds(90));
    OpenAndConnect(WriteFile("stresscycles", StressPlan()));
    demux.object->Host().subtitleOn();
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        // Let some samples through on every other cycle, and stop in the middle of reading on the others.
        if (i % 2 == 0) {
            const std::size_t seen = video->SampleCount();
            ASSERT_TRUE(WaitFor(
                video, [&](const auto&) { return video->SampleCount() > seen || HasEndOfStream(video->Events()); }));
        }
        ASSERT_TRUE(SUCCEEDED(control->Pause()));
        ASSERT_TRUE(SUCCEEDED(control->Stop()));
    }
    // Still plays after all that.
    const std::size_t before = video->Events().size();
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(
        video,
        [&](const auto& events) {
            return HasEndOfStream({events.begin() + static_cast<std::ptrdiff_t>(before), events.end()});
        },
        20000));
    ReleaseAll();
    EXPECT_EQ(objectsAtStart, CBaseObject::ObjectsActive());
}

TEST_F(DemuxStress, SeeksWhileRunningLoseAndRepeatNoSample) {
    Watchdog watchdog("200 seeks while running", std::chrono::seconds(90));
    OpenAndConnect(WriteFile("stressseeks", StressPlan()));
    demux.object->Host().subtitleOn();
    ASSERT_EQ(S_OK, control->Run());
    std::vector<std::uint32_t> frames;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        seed = seed * 1103515245u + 12345u;
        const std::uint32_t frame = (seed >> 8) % kFrames;
        frames.push_back(frame);
        ASSERT_EQ(S_OK, SeekTo(static_cast<LONGLONG>(frame) * kFrameDuration));
        // Sometimes wait for the new position's first sample, sometimes seek again at once. (A position
        // near the end may have had its end of stream too by the time the log is read.)
        if (i % 3 == 0) {
            ASSERT_TRUE(WaitFor(video, [&](const auto& events) {
                return CountOf(events, RecordedEvent::Kind::EndFlush) == frames.size() &&
                       !SamplesOf(SinceLastFlush(events)).empty();
            }));
        }
    }
    // The end of the last position's stream, not of an earlier one.
    ASSERT_TRUE(WaitFor(
        video,
        [&](const auto& events) {
            return CountOf(events, RecordedEvent::Kind::EndFlush) == frames.size() &&
                   HasEndOfStream(SinceLastFlush(events));
        },
        20000));

    // Between two flushes the video runs on from the key frame before the position, frame by frame.
    const std::vector<RecordedEvent> events = video->Events();
    EXPECT_EQ(frames.size(), CountOf(events, RecordedEvent::Kind::BeginFlush));
    std::size_t seek = 0;
    bool inSegment = false;
    int expected = 0;
    std::int64_t time = 0;
    for (const RecordedEvent& e : events) {
        if (e.kind == RecordedEvent::Kind::BeginFlush) inSegment = false;
        if (e.kind == RecordedEvent::Kind::EndFlush) {
            ASSERT_LT(seek, frames.size());
            inSegment = true;
            expected = static_cast<int>(frames[seek++] / kKeyInterval * kKeyInterval);
            time = 0;
        }
        if (e.kind != RecordedEvent::Kind::Sample || !inSegment) continue;
        SCOPED_TRACE(seek);
        ASSERT_EQ(expected, EntryOf(e)) << e.Describe();
        ASSERT_EQ(time, e.start.value_or(-1));
        ASSERT_EQ(time == 0, e.discontinuity);
        ++expected;
        time += kFrameDuration;
    }
    EXPECT_EQ(static_cast<int>(kFrames), expected);
    ReleaseAll();
    EXPECT_EQ(objectsAtStart, CBaseObject::ObjectsActive());
}

TEST_F(DemuxStress, TheFilterOutlivesNoneOfItsPinsWhicheverIsReleasedFirst) {
    for (bool graphFirst : {true, false}) {
        SCOPED_TRACE(graphFirst ? "graph first" : "filter first");
        OpenAndConnect(WriteFile("release", StressPlan()));
        ASSERT_EQ(S_OK, control->Run());
        ASSERT_TRUE(WaitFor(video, [](const auto& events) { return SamplesOf(events).size() >= 3; }));
        // A pin held from outside keeps the filter alive after everything else has let go.
        ComPtr<IPin> heldPin(static_cast<IPin*>(demux.object->OutputPin(2)));
        control.reset();
        seeking.reset();
        if (graphFirst) {
            graph.reset();
            demux = {};
        } else {
            demux = {};
            graph.reset();
        }
        renderers.clear();
        source.reset();
        PIN_INFO info = {};
        ASSERT_EQ(S_OK, heldPin->QueryPinInfo(&info));
        ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::adopt(info.pFilter);
        EXPECT_STREQ(L"Audio", info.achName);
        EXPECT_TRUE(owner);
        owner.reset();
        heldPin.reset();
        EXPECT_EQ(objectsAtStart, CBaseObject::ObjectsActive());
    }
}

}  // namespace
}  // namespace vexo::test
