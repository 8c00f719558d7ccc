// Seeking: the seeking object's methods, and graph seeks in Wine's graph, which reach the filter once
// directly and once through each renderer that passes seeking upstream.
#include "DemuxFixture.h"

#include "demux/CDemuxSeeking.h"

namespace vexo::test {
namespace {

class DemuxSeekingTest : public DemuxGraph {
protected:
    // The pointer is borrowed: s gives up its reference on return, so the result is good only
    // while demux.filter keeps the object alive, and a test that rebuilds the fixture must ask
    // again. The cast is unchecked and relies on the filter handing out a CDemuxSeeking for
    // IMediaSeeking.
    CDemuxSeeking* Seeking() {
        ComPtr<IMediaSeeking> s;
        if (FAILED(demux.filter.as(s))) return nullptr;
        return static_cast<CDemuxSeeking*>(s.get());
    }

    // The events after the renderer's last end of a flush.
    static std::vector<RecordedEvent> AfterLastFlush(const std::vector<RecordedEvent>& events) {
        // Stays 0 when the log holds no EndFlush, so the whole log comes back. With Sample,
        // BeginFlush, EndFlush, Sample it becomes 3 and one event is left. It cannot tell which
        // seek a flush belongs to, so callers look only after the call that flushes has returned.
        std::size_t from = 0;
        for (std::size_t i = 0; i < events.size(); ++i)
            if (events[i].kind == RecordedEvent::Kind::EndFlush) from = i + 1;
        return {events.begin() + static_cast<std::ptrdiff_t>(from), events.end()};
    }
};

TEST_F(DemuxSeekingTest, SeekingMethodsAnswerInMediaTime) {
    FilePlan plan;
    plan.frames = 1500;
    plan.audio = {};
    ASSERT_EQ(S_OK, Open(WriteFile("seekmethods", plan), true));
    ComPtr<IMediaSeeking> s;
    ASSERT_EQ(S_OK, demux.filter.as(s));
    ComPtr<IMediaPosition> p;
    ASSERT_EQ(S_OK, demux.filter.query(IID_IMediaPosition, p.putVoid()));

    DWORD caps = 0;
    EXPECT_EQ(S_OK, s->GetCapabilities(&caps));
    // The mask lacks AM_SEEKING_CanGetCurrentPos (0x08), in keeping with the E_NOTIMPL from
    // GetCurrentPosition below, and AM_SEEKING_CanPlayBackwards (0x40), which the check of "more"
    // relies on.
    EXPECT_EQ(DWORD{0x37}, caps);
    DWORD some = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetDuration;
    EXPECT_EQ(S_OK, s->CheckCapabilities(&some));
    DWORD more = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanPlayBackwards;
    EXPECT_EQ(S_FALSE, s->CheckCapabilities(&more));
    // A partly supported request gets S_FALSE and keeps its bits; it is not cut down to the
    // supported ones.
    EXPECT_EQ(DWORD{AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanPlayBackwards}, more);
    EXPECT_EQ(S_OK, s->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME));
    EXPECT_EQ(S_FALSE, s->IsFormatSupported(&TIME_FORMAT_FRAME));
    EXPECT_EQ(S_OK, s->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME));
    EXPECT_EQ(E_INVALIDARG, s->SetTimeFormat(&TIME_FORMAT_FRAME));
    LONGLONG value = 0;
    // A null format stands for the current one, media time, so 1234 comes through unchanged.
    EXPECT_EQ(S_OK, s->ConvertTimeFormat(&value, nullptr, 1234, &TIME_FORMAT_MEDIA_TIME));
    EXPECT_EQ(1234, value);
    EXPECT_EQ(E_INVALIDARG, s->ConvertTimeFormat(&value, &TIME_FORMAT_FRAME, 1234, nullptr));
    EXPECT_EQ(S_OK, s->GetDuration(&value));
    // 1500 frames must also come out as 60 seconds below, so a frame lasts 400000 units of 100 ns.
    // The seek targets in the other tests build on that.
    EXPECT_EQ(1500 * kFrameDuration, value);
    REFTIME seconds = 0;
    EXPECT_EQ(S_OK, p->get_Duration(&seconds));
    EXPECT_DOUBLE_EQ(60.0, seconds);
    EXPECT_EQ(E_NOTIMPL, s->GetCurrentPosition(&value));
    EXPECT_EQ(E_NOTIMPL, s->SetRate(2.0));
    // Set in seconds through IMediaPosition and read back in 100 ns units through IMediaSeeking:
    // 12.5 * 10000000 = 125000000. Both interfaces must work on the same stop position.
    EXPECT_EQ(S_OK, p->put_StopTime(12.5));
    EXPECT_EQ(S_OK, s->GetStopPosition(&value));
    EXPECT_EQ(125000000, value);
    LONG can = 0;
    EXPECT_EQ(S_OK, p->CanSeekBackward(&can));
    EXPECT_EQ(1, can);
    EXPECT_EQ(E_POINTER, s->GetCapabilities(nullptr));
    EXPECT_EQ(E_POINTER, s->CheckCapabilities(nullptr));
    EXPECT_EQ(E_POINTER, s->GetDuration(nullptr));
    EXPECT_EQ(E_POINTER, p->get_Duration(nullptr));
}

TEST_F(DemuxSeekingTest, InvalidPositioningRequestsAreRefused) {
    FilePlan plan;
    plan.audio = {};
    ASSERT_EQ(S_OK, Open(WriteFile("seekargs", plan), true));
    ComPtr<IMediaSeeking> s;
    ASSERT_EQ(S_OK, demux.filter.as(s));
    struct Case {
        const char* name;
        bool current, stop;
        DWORD currentFlags, stopFlags;
        HRESULT result;
    };
    // E_POINTER answers flags that need a value whose pointer is null; E_INVALIDARG answers flags
    // that are not accepted in that place or combination.
    const Case cases[] = {
        {"no flush", true, true, AM_SEEKING_AbsolutePositioning | AM_SEEKING_NoFlush, 0, E_INVALIDARG},
        {"segment", true, true, 0, AM_SEEKING_AbsolutePositioning | AM_SEEKING_Segment, E_INVALIDARG},
        {"time asked back twice", true, true, AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime,
         AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime, E_INVALIDARG},
        {"stop flags without a stop", true, false, 0, AM_SEEKING_AbsolutePositioning, E_POINTER},
        {"stop flags beyond positioning", true, true, 0, AM_SEEKING_AbsolutePositioning | AM_SEEKING_SeekToKeyFrame,
         E_INVALIDARG},
        {"current flags without a current", false, true, AM_SEEKING_AbsolutePositioning, 0, E_POINTER},
        {"incremental current", true, true, AM_SEEKING_IncrementalPositioning, 0, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LONGLONG current = 0, stop = 0;
        EXPECT_EQ(c.result, s->SetPositions(c.current ? &current : nullptr, c.currentFlags, c.stop ? &stop : nullptr,
                                            c.stopFlags));
    }
    // Refusal comes before counting: after seven bad requests the counter still stands at 0.
    EXPECT_EQ(0u, Seeking()->Requests());
}

TEST_F(DemuxSeekingTest, AGraphSeekRepositionsOnceAtTheKeyFrameBeforeIt) {
    struct Case {
        const char* name;
        std::vector<AudioKind> audio;
        std::vector<std::uint32_t> subtitleFrames;
        // The expected share of the renderers in the request count. The second audio stream of
        // "video and audio" adds nothing to it, and neither does the subtitle renderer of the last
        // case.
        std::uint32_t renderersPassingSeeking;
    };
    const Case cases[] = {
        {"video", {}, {}, 1},
        {"video and audio", {AudioKind::Mpeg, AudioKind::Pcm}, {}, 2},
        {"video, audio and subtitles", {AudioKind::Mpeg}, {5, 40}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilePlan plan;
        plan.frames = 60;
        plan.audio = c.audio;
        plan.subtitleFrames = c.subtitleFrames;
        OpenAndConnect(WriteFile("graphseek", plan), true);
        if (subtitle) demux.object->Host().subtitleOn();
        ASSERT_EQ(S_OK, control->Run());
        ASSERT_TRUE(WaitFor(video, [](const auto& events) { return SamplesOf(events).size() >= 5; }));
        // Fetched anew for each case, because the fixture is rebuilt at the end of the loop body.
        CDemuxSeeking* s = Seeking();
        ASSERT_NE(nullptr, s);

        // Twice to the same position: each graph seek repositions once.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            // The counters run on over the filter's life, so only their growth during this one
            // seek is compared.
            const std::uint32_t requests = s->Requests(), repositionings = s->Repositionings();
            ASSERT_EQ(S_OK, SeekTo(10000000));
            EXPECT_EQ(c.renderersPassingSeeking + 1, s->Requests() - requests);
            // The requests of one graph seek must collapse into one repositioning. Comparing the
            // position with the last one would not be enough for that: the second round asks for
            // the same position and must still reposition.
            EXPECT_EQ(1u, s->Repositionings() - repositionings);
            ASSERT_TRUE(WaitFor(video, [](const auto& events) { return !SamplesOf(AfterLastFlush(events)).empty(); }));
            const RecordedEvent first = SamplesOf(AfterLastFlush(video->Events())).front();
            // Frame 25 lies after the key frame at 20.
            EXPECT_EQ(20, EntryOf(first));
            // Time restarts at zero with the first sample delivered, the key frame, and not with
            // the frame asked for. A missing time becomes -1 and fails the check.
            EXPECT_EQ(0, first.start.value_or(-1));
            EXPECT_EQ(kFrameDuration, first.stop.value_or(-1));
            EXPECT_TRUE(first.discontinuity);
            EXPECT_TRUE(first.sync);
        }
        for (CRecordingRenderer* r : {video, audio}) {
            if (!r) continue;
            // One flush for each of the two rounds, however many requests a round brought.
            EXPECT_EQ(2u, CountOf(r->Events(), RecordedEvent::Kind::BeginFlush));
        }
        // Subtitles are not flushed.
        if (subtitle) {
            EXPECT_EQ(0u, CountOf(subtitle->Events(), RecordedEvent::Kind::BeginFlush));
        }
        // Rebuilds the fixture between cases. The pair leaves it set up, as the framework expects
        // when it calls TearDown after the body.
        TearDown();
        SetUp();
    }
}

TEST_F(DemuxSeekingTest, AStopRepositionsWhereTheGraphSaysPlaybackStands) {
    FilePlan plan;
    plan.frames = 60;
    plan.audio = {AudioKind::Mpeg, AudioKind::Mpeg};
    OpenAndConnect(WriteFile("stoprun", plan));
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_EQ(S_OK, SeekTo(10000000));
    ASSERT_TRUE(WaitFor(video, HasEndOfStream));
    CDemuxSeeking* s = Seeking();
    // Taken after the seek, so that only the repositioning caused by the stop is counted.
    const std::uint32_t repositionings = s->Repositionings();
    // The graph asks every filter for its current position after a stop: one repositioning.
    ASSERT_EQ(S_OK, control->Stop());
    EXPECT_EQ(1u, s->Repositionings() - repositionings);
    LONGLONG position = -1;
    ASSERT_EQ(S_OK, s->GetPositions(&position, nullptr));
    ASSERT_GE(position, 0);
    // The stop position depends on timing, so the key frame is worked out from what the filter
    // reports. A position of 23000000 is frame 57 and gives key frame 50; 24000000 or more is past
    // the last of the 60 frames and gives 0.
    const int expectedKey = position < 60 * kFrameDuration ? static_cast<int>(position / kFrameDuration) / 10 * 10 : 0;

    // This restart is told apart by the length of the log, not by a flush. The mark is taken after
    // Stop and before Run, so that everything past it belongs to the new run.
    const std::size_t before = video->Events().size();
    const auto sinceRun = [&](const std::vector<RecordedEvent>& events) {
        return std::vector<RecordedEvent>(events.begin() + static_cast<std::ptrdiff_t>(before), events.end());
    };
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(video, [&](const auto& events) { return HasEndOfStream(sinceRun(events)); }));
    const std::vector<RecordedEvent> samples = SamplesOf(sinceRun(video->Events()));
    // Playback runs from the key frame to the end: from key frame 50 that is 10 samples.
    ASSERT_EQ(static_cast<std::size_t>(60 - expectedKey), samples.size());
    EXPECT_EQ(expectedKey, EntryOf(samples.front()));
    EXPECT_EQ(0, samples.front().start.value_or(-1));
    EXPECT_TRUE(samples.front().discontinuity);
}

TEST_F(DemuxSeekingTest, APositionBeyondTheTitleStartsAtTheBeginning) {
    FilePlan plan;
    plan.frames = 30;
    plan.audio = {};
    OpenAndConnect(WriteFile("beyond", plan), true);
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(video, HasEndOfStream));
    // One unit past the end: 30 * 400000 + 1 = 12000001. The stream has already ended at this
    // point, so the seek must also bring the delivery back to life.
    ASSERT_EQ(S_OK, SeekTo(30 * kFrameDuration + 1));
    ASSERT_TRUE(WaitFor(video, [](const auto& events) { return HasEndOfStream(AfterLastFlush(events)); }));
    const std::vector<RecordedEvent> samples = SamplesOf(AfterLastFlush(video->Events()));
    ASSERT_EQ(30u, samples.size());
    EXPECT_EQ(0, EntryOf(samples.front()));
}

TEST_F(DemuxSeekingTest, TrickPlayReadsOnlyVideoKeyFramesUntilASeek) {
    FilePlan plan;
    plan.frames = 60;
    plan.audio = {AudioKind::Mpeg, AudioKind::Mpeg};
    OpenAndConnect(WriteFile("trick", plan));
    std::int32_t step = 0;
    // Taken before Run, so the very first sample is already chosen by trick play.
    ASSERT_EQ(S_OK, demux.object->TrickStepUp(&step));
    EXPECT_EQ(1, step);
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(video, HasEndOfStream));
    const std::vector<RecordedEvent> samples = SamplesOf(video->Events());
    // 60 frames with a key frame every 10 leave entries 0, 10, 20, 30, 40 and 50. Entry 50 is then
    // stamped 5 * 400000 = 2000000 instead of 20000000.
    ASSERT_EQ(6u, samples.size());
    for (std::size_t n = 0; n < samples.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(static_cast<int>(n * 10), EntryOf(samples[n]));
        // Key frames at the normal frame rate: that is the fast motion.
        EXPECT_EQ(static_cast<REFERENCE_TIME>(n) * kFrameDuration, samples[n].start.value_or(-1));
    }
    // The audio renderer gets no samples but still needs its end of stream, since the graph
    // reports completion only when every renderer has had one.
    ASSERT_TRUE(WaitFor(audio, HasEndOfStream));
    EXPECT_TRUE(SamplesOf(audio->Events()).empty());
    // A repositioning ends trick play.
    ASSERT_EQ(S_OK, SeekTo(0));
    EXPECT_EQ(0, demux.object->State().trickStep.load());
    ASSERT_TRUE(WaitFor(video, [](const auto& events) { return HasEndOfStream(AfterLastFlush(events)); }));
    // All 60 frames again, not just the 6 key frames: the reset step has reached the reader too.
    EXPECT_EQ(60u, SamplesOf(AfterLastFlush(video->Events())).size());
}

// The step changes inside its flush: the chunk the reader chose before it, waiting for a buffer while
// every buffer is downstream, is not delivered after the flush as if the step had not been taken.
TEST_F(DemuxSeekingTest, ATrickStepTakenWhilePlayingDeliversOnlyKeyFramesAfterItsFlush) {
    FilePlan plan;
    plan.frames = 100;
    // Entry 10, the one the reader holds when the step is taken, must not be a key frame. With an
    // interval of 10 its wrongful delivery would look like a correct one.
    plan.keyInterval = 25;
    plan.audio = {};
    OpenAndConnect(WriteFile("trickplaying", plan), true);
    // Closed before Run, so that samples pile up downstream until the reader runs out of buffers
    // at a known entry.
    video->CloseGate();
    ASSERT_EQ(S_OK, control->Run());
    // Entries 0 to 9 are downstream; the reader has chosen entry 10 and waits for a buffer.
    ASSERT_TRUE(WaitUntil([&] { return demux.object->State().videoFrameCounter.load() == 10; }));
    std::int32_t step = 0;
    ASSERT_EQ(S_OK, demux.object->TrickStepUp(&step));
    // Opened only after the step has returned, so the step and its flush must get through while
    // the renderer is still held up.
    video->OpenGate();
    ASSERT_TRUE(WaitFor(video, [](const auto& events) { return HasEndOfStream(AfterLastFlush(events)); }));
    const std::vector<RecordedEvent> samples = SamplesOf(AfterLastFlush(video->Events()));
    std::vector<int> entries;
    for (const RecordedEvent& sample : samples) entries.push_back(EntryOf(sample));
    // Trick play goes on from where the reader stood: the next key frame after entry 10 is 25.
    // Entry 0 is not repeated and entry 10 is dropped.
    EXPECT_EQ((std::vector<int>{25, 50, 75}), entries);
}

}  // namespace
}  // namespace vexo::test
