// Title changes in Wine's graph with the test module's decoders: a title whose audio format differs
// from the menu's restarts the graph, whose audio chain then runs through the decoder of the new format
// while video keeps its decoder, and back again; with restart off the switch happens in place; the
// setting starts and stops the worker; many changes in a row and a graph destroyed during a restart
// leave nothing behind.
#include "RestartFixture.h"

#include "container/Trace.h"

namespace vexo::test {
namespace {

using doubles::ChunkLengthOfPicture;

class RestartGraph : public DecoderGraph {
protected:
    // The first video sample after index `from` that shows a chunk of the given length.
    static std::optional<RecordedEvent> FirstPictureOf(const std::vector<RecordedEvent>& events, std::size_t from,
                                                       std::size_t chunkBytes) {
        for (std::size_t i = from; i < events.size(); ++i)
            if (events[i].kind == RecordedEvent::Kind::Sample && ChunkLengthOfPicture(events[i].bytes) == chunkBytes)
                return events[i];
        return std::nullopt;
    }
    // The first audio sample after index `from` whose attached type has the format tag.
    static bool HasTypedAudio(const std::vector<RecordedEvent>& events, std::size_t from, int tag) {
        for (std::size_t i = from; i < events.size(); ++i)
            if (events[i].kind == RecordedEvent::Kind::Sample && FormatTagOf(events[i]) == tag) return true;
        return false;
    }
};

TEST_F(RestartGraph, ATitleInAnotherFormatRunsThroughTheDecoderOfItsFormatAndBack) {
    Build(RestartFile{}.Write("formats"));
    CallbackLog events;
    demux.object->Host().SetEventCallback(&CallbackLog::Record, reinterpret_cast<std::uintptr_t>(&events));
    const ComPtr<IBaseFilter> videoDecoder = PeerFilter(OutputPin(1));
    ASSERT_EQ(CLSID_VexoVideoDecoder, PeerFilterClass(OutputPin(1)));
    ASSERT_EQ(doubles::kClsidMpegAudioDecoder, PeerFilterClass(OutputPin(2)));
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(audio, [](const auto& events) { return HasTypedAudio(events, 0, WAVE_FORMAT_MPEGLAYER3); }));

    struct Step {
        const char* name;
        MenuEventId event;
        GUID decoder;
        int formatTag;
        std::size_t chunkBytes;
    };
    const Step steps[] = {
        {"the title", MenuEventId::Return, doubles::kClsidPcmAudioDecoder, WAVE_FORMAT_PCM,
         RestartFile::kTitleChunkBytes},
        {"the menu again", MenuEventId::RootMenu, doubles::kClsidMpegAudioDecoder, WAVE_FORMAT_MPEGLAYER3,
         RestartFile::kMenuChunkBytes},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::size_t videoFrom = video->Events().size();
        const std::size_t audioFrom = audio->Events().size();
        const std::uint32_t restarts = Restarts();
        Post(step.event);
        ASSERT_TRUE(WaitUntil([&] { return Restarts() == restarts + 1; }, kRestartWaitMs));
        // The renderer's first audio sample of the new chain carries the new format.
        ASSERT_TRUE(
            WaitFor(audio, [&](const auto& events) { return HasTypedAudio(events, audioFrom, step.formatTag); }));
        EXPECT_EQ(step.decoder, PeerFilterClass(OutputPin(2)));
        EXPECT_TRUE(audio->InputPin()->IsConnected());
        EXPECT_EQ(videoDecoder, PeerFilter(OutputPin(1)));
        // The new segment plays from its first frame, timed from 0.
        ASSERT_TRUE(WaitFor(
            video, [&](const auto& events) { return FirstPictureOf(events, videoFrom, step.chunkBytes).has_value(); }));
        const RecordedEvent first = *FirstPictureOf(video->Events(), videoFrom, step.chunkBytes);
        EXPECT_EQ(0, first.mediaStart.value_or(-1));
        EXPECT_EQ(0, first.start.value_or(-1));
        EXPECT_TRUE(first.discontinuity);
        // The restart's own stop, in the menu it went to, is not taken for the viewer's: no root menu.
        const std::vector<LONG> seen = events.Events();
        EXPECT_EQ(step.event == MenuEventId::RootMenu ? 1 : 0, std::count(seen.begin(), seen.end(), 7));
    }
    demux.object->Host().SetEventCallback(nullptr, 0);
    // One decoder per format at most: the one the chain left has left the graph.
    ComPtr<IBaseFilter> stale;
    EXPECT_NE(S_OK, graph->FindFilterByName(L"Vexo Test PCM Audio Decoder", stale.put()));
}

TEST_F(RestartGraph, WithRestartOffTheTitleStartsInPlace) {
    CapturingTraceSink traces;
    const ScopedTraceSink scope(&traces);
    Build(RestartFile{}.Write("inplace"), false);
    EXPECT_EQ(nullptr, demux.object->Restarter());
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(video, [](const auto& events) { return SamplesOf(events).size() >= 3; }));
    const std::size_t videoFrom = video->Events().size();
    Post(MenuEventId::Return);
    ASSERT_TRUE(WaitFor(video, [&](const auto& events) {
        return FirstPictureOf(events, videoFrom, RestartFile::kTitleChunkBytes).has_value();
    }));
    const RecordedEvent first = *FirstPictureOf(video->Events(), videoFrom, RestartFile::kTitleChunkBytes);
    EXPECT_EQ(0, first.mediaStart.value_or(-1));
    EXPECT_EQ(0, first.start.value_or(-1));
    // Nothing was rebuilt: the menu's decoder still takes the audio pin, which now carries the title's format.
    EXPECT_EQ(doubles::kClsidMpegAudioDecoder, PeerFilterClass(OutputPin(2)));
    EXPECT_FALSE(traces.contains("!!!RESTARTING GRAPH!!!\n"));
}

TEST_F(RestartGraph, TheSettingStopsAndStartsTheWorker) {
    Build(RestartFile{}.Write("setting"));
    const std::shared_ptr<RestartWorker> worker = demux.object->Restarter();
    ASSERT_TRUE(worker);
    EXPECT_TRUE(worker->IsRunning());
    demux.object->SetRestartOnTitleChange(false);
    EXPECT_FALSE(worker->IsRunning());
    demux.object->SetRestartOnTitleChange(true);
    EXPECT_TRUE(worker->IsRunning());
    EXPECT_EQ(worker, demux.object->Restarter());
}

// A title started in place while restarts were off plays on to its end when they are switched on
// meanwhile: no restart is due for a change already taken.
TEST_F(RestartGraph, RestartsSwitchedOnDuringATitleStartedInPlaceLetItPlayToItsEnd) {
    Build(RestartFile{}.Write("switched_on"));
    demux.object->SetRestartOnTitleChange(false);
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(video, [](const auto& events) { return SamplesOf(events).size() >= 2; }));
    const std::size_t videoFrom = video->Events().size();
    // The title's first pictures are held at the renderer while the setting changes.
    video->CloseGate();
    DemuxUtility& controller = demux.object->Controller();
    const std::uint64_t ticket = controller.post(MenuEventId::Return, 0, 0);
    demux.object->WakeMainThread();
    ASSERT_EQ(DemuxUtility::DispatchWait::Dispatched,
              controller.waitForDispatch(ticket, std::chrono::milliseconds(kRestartWaitMs)));
    ASSERT_FALSE(controller.isMenuSegment());
    demux.object->SetRestartOnTitleChange(true);
    video->OpenGate();
    ASSERT_TRUE(WaitFor(video, HasEndOfStream, kRestartWaitMs));
    const std::vector<RecordedEvent> events = video->Events();
    std::size_t title = 0;
    for (std::size_t i = videoFrom; i < events.size(); ++i)
        title += events[i].kind == RecordedEvent::Kind::Sample &&
                 ChunkLengthOfPicture(events[i].bytes) == RestartFile::kTitleChunkBytes;
    EXPECT_EQ(RestartFile::kTitleFrames, title);
    EXPECT_EQ(0u, Restarts());
}

TEST_F(RestartGraph, ManyTitleChangesInARowLeaveTheWorkerIdleAndNothingBehind) {
    Watchdog watchdog("200 title changes with a restart each", std::chrono::seconds(240));
    RendererOptions quiet;
    quiet.keepLog = false;
    quiet.accepts = [](const CMediaType& t) {
        return *t.Type() == MEDIATYPE_Video && *t.Subtype() == MEDIASUBTYPE_RGB32;
    };
    // Pictures of the menu [0] and of the title [1].
    std::atomic<std::size_t> pictures[2] = {0, 0};
    quiet.listener = [&pictures](const RecordedEvent& e) {
        if (e.kind != RecordedEvent::Kind::Sample) return;
        ++pictures[ChunkLengthOfPicture(e.bytes) == RestartFile::kTitleChunkBytes ? 1 : 0];
    };
    Build(RestartFile{}.Write("stress"), true, quiet);
    const std::shared_ptr<RestartWorker> worker = demux.object->Restarter();
    ASSERT_TRUE(worker);
    ASSERT_EQ(S_OK, control->Run());
    for (std::uint32_t change = 0; change < 200; ++change) {
        SCOPED_TRACE(change);
        const bool toTitle = change % 2 == 0;
        ASSERT_EQ(toTitle, demux.object->Controller().isMenuSegment());
        // The graph runs again and delivers the new segment before the next change.
        const std::size_t seen = pictures[toTitle].load();
        Post(toTitle ? MenuEventId::Return : MenuEventId::RootMenu);
        ASSERT_TRUE(WaitUntil([&] { return worker->Restarts() == change + 1; }, kRestartWaitMs));
        ASSERT_TRUE(WaitUntil([&] { return pictures[toTitle].load() > seen; }));
        const GUID wanted = toTitle ? doubles::kClsidPcmAudioDecoder : doubles::kClsidMpegAudioDecoder;
        ASSERT_EQ(wanted, PeerFilterClass(OutputPin(2)));
    }
    EXPECT_TRUE(WaitUntil([&] { return worker->Idle(); }));
    ASSERT_EQ(S_OK, control->Stop());
    // Held here so that the module's count can be read after COM lets it go.
    const HMODULE module = LoadLibraryW(TestModulePath().c_str());
    ASSERT_NE(nullptr, module);
    TearDown();
    EXPECT_TRUE(WaitUntil([] { return CBaseObject::ObjectsActive() == 0; })) << CBaseObject::ObjectsActive();
    // The test module's decoders are gone too.
    using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
    const auto canUnload =
        reinterpret_cast<CanUnloadNow>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    ASSERT_NE(nullptr, canUnload);
    EXPECT_EQ(S_OK, canUnload());
    FreeLibrary(module);
    SetUp();
}

// A title chosen while the graph is stopped plays once the graph runs again: with restart on, through a
// restart of the graph when the connected decoder cannot take the title's audio format (the restart is
// then done by the time the title plays); with restart off, in place.
TEST_F(RestartGraph, ATitleChosenWhileStoppedPlaysWhenTheGraphRunsAgain) {
    struct Case {
        const char* name;
        bool restart;
        std::uint32_t restarts;
        GUID audioDecoder;
    };
    const Case cases[] = {
        {"restart on", true, 1, doubles::kClsidPcmAudioDecoder},
        {"restart off", false, 0, doubles::kClsidMpegAudioDecoder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build(RestartFile{}.Write(std::string("stopped_title_") + (c.restart ? "on" : "off")), c.restart);
        ASSERT_EQ(S_OK, control->Run());
        ASSERT_TRUE(WaitFor(video, [](const auto& events) { return SamplesOf(events).size() >= 2; }));
        ASSERT_EQ(S_OK, control->Stop());
        Post(MenuEventId::Return);
        ASSERT_TRUE(WaitUntil([&] { return !demux.object->Controller().isMenuSegment(); }));
        EXPECT_EQ(0u, Restarts());
        const std::size_t videoFrom = video->Events().size();
        const std::size_t audioFrom = audio->Events().size();
        ASSERT_EQ(S_OK, control->Run());
        ASSERT_TRUE(WaitFor(
            video,
            [&](const auto& events) {
                return FirstPictureOf(events, videoFrom, RestartFile::kTitleChunkBytes).has_value();
            },
            kRestartWaitMs));
        const RecordedEvent first = *FirstPictureOf(video->Events(), videoFrom, RestartFile::kTitleChunkBytes);
        EXPECT_EQ(0, first.mediaStart.value_or(-1));
        EXPECT_EQ(0, first.start.value_or(-1));
        // Through the decoder of its format (the one of the menu's format does not pass PCM on).
        if (c.restart) {
            ASSERT_TRUE(
                WaitFor(audio, [&](const auto& events) { return HasTypedAudio(events, audioFrom, WAVE_FORMAT_PCM); }));
        }
        // A restart is counted once the worker is done with it, a moment after the title flows.
        if (const std::shared_ptr<RestartWorker> worker = demux.object->Restarter()) {
            EXPECT_TRUE(WaitUntil([&] { return worker->Idle(); }));
        }
        EXPECT_EQ(c.restarts, Restarts());
        EXPECT_EQ(c.audioDecoder, PeerFilterClass(OutputPin(2)));
        // The title plays to its end: every frame from the first, nothing of the menu after it.
        ASSERT_TRUE(WaitFor(video, HasEndOfStream, kRestartWaitMs));
        std::vector<int> entries;
        bool titleSeen = false;
        for (const RecordedEvent& e : SamplesOf(video->Events())) {
            titleSeen = titleSeen || ChunkLengthOfPicture(e.bytes) == RestartFile::kTitleChunkBytes;
            if (titleSeen) entries.push_back(static_cast<int>(e.mediaStart.value_or(-1)));
        }
        std::vector<int> expected(RestartFile::kTitleFrames);
        for (std::size_t n = 0; n < expected.size(); ++n) expected[n] = static_cast<int>(n);
        EXPECT_EQ(expected, entries);
        ASSERT_EQ(S_OK, control->Stop());
        TearDown();
        SetUp();
    }
}

// With restart off, a move from the title to the menu sets the segment change as a restart would; the
// viewer's Stop in that menu is still the viewer's and goes back to the root menu.
TEST_F(RestartGraph, AStopInAMenuReachedWithRestartOffPostsTheRootMenu) {
    Build(RestartFile{}.Write("stop_root"), false);
    CallbackLog events;
    demux.object->Host().SetEventCallback(&CallbackLog::Record, reinterpret_cast<std::uintptr_t>(&events));
    const auto roots = [&] {
        const std::vector<LONG> seen = events.Events();
        return std::count(seen.begin(), seen.end(), 7);
    };
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(video, [](const auto& events) { return SamplesOf(events).size() >= 2; }));
    for (const MenuEventId event : {MenuEventId::Return, MenuEventId::RootMenu}) {
        const std::size_t videoFrom = video->Events().size();
        const std::size_t bytes =
            event == MenuEventId::Return ? RestartFile::kTitleChunkBytes : RestartFile::kMenuChunkBytes;
        Post(event);
        ASSERT_TRUE(WaitFor(video, [&](const auto& e) { return FirstPictureOf(e, videoFrom, bytes).has_value(); }));
    }
    ASSERT_TRUE(demux.object->Controller().isMenuSegment());
    EXPECT_EQ(1, roots());
    ASSERT_EQ(S_OK, control->Stop());
    EXPECT_TRUE(WaitUntil([&] { return roots() == 2; }));
    demux.object->Host().SetEventCallback(nullptr, 0);
}

// The application stops the graph and may let it go at once; a restart the filter's main thread asks for
// after that must not take the graph up again (it once kept a graph whose teardown had begun, and the
// worker drove it while its filters were freed).
TEST_F(RestartGraph, ARestartAskedForAfterTheGraphStoppedRestartsNothing) {
    Build(RestartFile{}.Write("stopped"));
    const std::shared_ptr<RestartWorker> worker = demux.object->Restarter();
    ASSERT_TRUE(worker);
    CapturingTraceSink traces;
    const ScopedTraceSink scope(&traces);
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(video, [](const auto& events) { return SamplesOf(events).size() >= 2; }));
    ASSERT_EQ(S_OK, control->Stop());
    Post(MenuEventId::RestartGraph);
    EXPECT_TRUE(
        WaitUntil([&] { return traces.contains("Restart of the graph asked for while it is stopped: none\n"); }));
    EXPECT_TRUE(worker->Idle());
    EXPECT_EQ(0u, worker->Restarts());
    EXPECT_FALSE(traces.contains("!!!RESTARTING GRAPH!!!\n"));
}

// A trace sink that tells when a restart begins.
class RestartStarts final : public TraceSink {
public:
    void write(const char* format, std::va_list) override {
        if (std::strcmp(format, "!!!RESTARTING GRAPH!!!\n") == 0) m_Started.Set();
    }
    bool Wait(DWORD timeoutMs) { return m_Started.Wait(timeoutMs) != FALSE; }
    void Reset() { m_Started.Reset(); }

private:
    CAMEvent m_Started{TRUE};
};

TEST_F(RestartGraph, TheGraphReleasedDuringARestartTakesTheFilterAndItsWorkerWithIt) {
    Watchdog watchdog("graphs released during their restart", std::chrono::seconds(120));
    RestartStarts starts;
    const ScopedTraceSink scope(&starts);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        Build(RestartFile{}.Write("release" + std::to_string(round)));
        ASSERT_EQ(S_OK, control->Run());
        ASSERT_TRUE(WaitFor(video, [](const auto& events) { return SamplesOf(events).size() >= 2; }));
        starts.Reset();
        Post(MenuEventId::Return);
        ASSERT_TRUE(starts.Wait(20000));
        // Everything the test holds goes while the worker drives the graph.
        control.reset();
        seeking.reset();
        renderers.clear();
        video = audio = subtitle = nullptr;
        demux = {};
        graph.reset();
        source.reset();
        // The last references may go on the threads that held them a moment longer.
        EXPECT_TRUE(WaitUntil([] { return CBaseObject::ObjectsActive() == 0; })) << CBaseObject::ObjectsActive();
    }
}

}  // namespace
}  // namespace vexo::test
