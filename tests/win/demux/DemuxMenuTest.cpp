// A file with a menu in Wine's graph: the menu plays and loops, a stop in the menu goes back to the root
// menu, a chapter picked in the menu starts its title there and a stop keeps it there, and a menu whose
// end gives nothing to play is not asked again on every pass.
#include "DemuxFixture.h"

#include "VexoDemuxControl.h"

#include "demux/CDemuxControl.h"
#include "demux/CDemuxSeeking.h"
#include "playback/DemuxUtility.h"
#include "platform/VexoGuids.h"
#include "playback/MenuFixture.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vexo::test {
namespace {

// Segments: the title (RIFF, at 0), the segment with the menu list (RIFF), the menu's media (MRIF).
constexpr std::uint32_t kTitleFrames = 60;
constexpr std::uint32_t kChapter2Frame = 30;
constexpr std::uint32_t kMenuFrames = 20;
// Menu video chunks are shorter than the title's, so that a sample tells which segment it came from.
constexpr std::size_t kMenuChunkBytes = 32;

namespace id {
constexpr std::int32_t kMedia = 2, kMenuTracks = 3, kMenuSource = 4, kMenuVideo = 10, kHighlight1 = 12,
                       kHighlight2 = 13;
constexpr std::int32_t kEnglish = 20, kMain = 30, kPlay = 31, kChapterButton = 32, kPlayAction = 35,
                       kChapterAction = 37, kMainEnd = 39;
constexpr std::int32_t kTitle = 50, kTitleSource = 51, kTitleVideo = 52, kTitleAudio = 53;
constexpr std::int32_t kChapter1 = 60, kChapter1Video = 61, kChapter2 = 62, kChapter2Video = 63;
}  // namespace id

MenuTree MenuOf(std::int64_t menuSegment, bool loops) {
    MenuTree t;
    auto& media = t.add<Media>(t.root(), id::kMedia);
    auto& menuTracks = t.add<MenuTracks>(media, id::kMenuTracks);
    t.source(menuTracks, id::kMenuSource, menuSegment);
    t.track(menuTracks, id::kMenuVideo, id::kMenuSource, u"00dc", 0, kMenuFrames);
    t.track(menuTracks, id::kHighlight1, id::kMenuSource, u"01sb", 0, 0);
    t.track(menuTracks, id::kHighlight2, id::kMenuSource, u"01sb", 1, 1);

    auto& title = t.add<Title>(media, id::kTitle);
    title.setDefaultAudioTrack(u"01wb");
    t.source(title, id::kTitleSource, 0);
    t.track(title, id::kTitleVideo, id::kTitleSource, u"00dc", 0, -1);
    t.track(title, id::kTitleAudio, id::kTitleSource, u"01wb", 0, 300, u"en");
    auto& chapter1 = t.add<Chapter>(title, id::kChapter1);
    t.track(chapter1, id::kChapter1Video, id::kTitleSource, u"00dc", 0, kChapter2Frame - 1);
    auto& chapter2 = t.add<Chapter>(title, id::kChapter2);
    t.track(chapter2, id::kChapter2Video, id::kTitleSource, u"00dc", kChapter2Frame, -1);

    auto& english = t.language(id::kEnglish, u"en", id::kMain, id::kMain);
    auto& main = t.menu(english, id::kMain, id::kMenuVideo, -1, id::kPlay, u"title");
    auto& play = t.button(main, id::kPlay, id::kHighlight1);
    t.rect(play, 131, 100, 100, 200, 30);
    play.setDownAction(id::kChapterButton);
    t.play(t.buttonAction(play, id::kPlayAction), 36, id::kTitle, id::kTitle);
    auto& chapter = t.button(main, id::kChapterButton, id::kHighlight2);
    t.rect(chapter, 132, 100, 140, 200, 30);
    chapter.setUpAction(id::kPlay);
    t.play(t.buttonAction(chapter, id::kChapterAction), 38, id::kTitle, id::kChapter2);
    if (loops) {
        main.setEndActionID(id::kMainEnd);
        t.goToMenu(t.add<Action>(main, id::kMainEnd), 44, id::kMain);
    }
    return t;
}

SegmentWriter MenuMediaSegment() {
    SegmentWriter s = SegmentWriter::menuSegment();
    s.addStream(videoStream(FourCC("VEXO"), 720, 480));
    s.addStream(subtitleStream(720, 480));
    s.addMediaChunk(1, ChunkType::Subtitle, SubtitlePacketAt(0));
    s.addMediaChunk(1, ChunkType::Subtitle, SubtitlePacketAt(1));
    for (std::uint32_t n = 0; n < kMenuFrames; ++n)
        s.addMediaChunk(0, ChunkType::CompressedVideo, VideoChunk(n, kMenuChunkBytes), n % 10 == 0);
    return s;
}

std::string WriteMenuFile(const std::string& name, bool loops) {
    FilePlan title;
    title.frames = kTitleFrames;
    title.audio = {AudioKind::Mpeg};
    const SegmentWriter titleSegment = PlanSegment(title);
    const std::uint64_t listStart = titleSegment.write().bytes.size();
    // The list's size does not depend on where the menu segment lies: place it, then write for real.
    const std::uint64_t menuStart = listStart + MenuListSegment(MenuOf(0, loops).chunk()).write().bytes.size();
    FileWriter file;
    file.addSegment(titleSegment);
    file.addSegment(MenuListSegment(MenuOf(static_cast<std::int64_t>(menuStart), loops).chunk()));
    const SegmentLayout& menu = file.addSegment(MenuMediaSegment());
    EXPECT_EQ(menuStart, menu.start);
    const std::string path = "demux_menu_" + name + ".avi";
    if (!file.writeTo(path)) ADD_FAILURE() << "cannot write " << path;
    return path;
}

// The events the callback saw, in order.
struct EventLog {
    std::mutex lock;
    std::vector<std::int32_t> events;

    static void __cdecl Callback(LONG event, LONG, LONG, ULONG_PTR context) {
        auto* log = reinterpret_cast<EventLog*>(context);
        std::lock_guard<std::mutex> guard(log->lock);
        log->events.push_back(event);
    }
    std::size_t Count(std::int32_t event) {
        std::lock_guard<std::mutex> guard(lock);
        return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
    }
};

class DemuxMenu : public DemuxGraph {
protected:
    void OpenMenuFile(const std::string& name, bool loops = true) {
        ASSERT_EQ(S_OK, Open(WriteMenuFile(name, loops)));
        demux.object->Host().SetEventCallback(&EventLog::Callback, reinterpret_cast<std::uintptr_t>(&log));
        // The title plays in this graph without a restart.
        demux.object->SetRestartOnTitleChange(false);
        ConnectRenderers();
    }
    void TearDown() override {
        if (demux.object) demux.object->Host().SetEventCallback(nullptr, 0);
        DemuxGraph::TearDown();
    }
    void Post(MenuEventId event) { demux.object->Controller().post(event, 0, 0); }

    EventLog log;
};

TEST_F(DemuxMenu, TheMenuPlaysWithItsHighlightAndLoops) {
    OpenMenuFile("loop");
    ASSERT_EQ(4, demux.object->GetPinCount());
    EXPECT_STREQ(L"Audio", demux.object->GetPin(2)->Name());
    EXPECT_STREQ(L"Subtitle", demux.object->GetPin(3)->Name());
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(video, [](const auto& events) { return SamplesOf(events).size() >= kMenuFrames + 5; }));
    const std::vector<RecordedEvent> samples = SamplesOf(video->Events());
    for (std::size_t n = 0; n < kMenuFrames + 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(kMenuChunkBytes, samples[n].bytes.size());
        EXPECT_EQ(static_cast<int>(n % kMenuFrames), EntryOf(samples[n]));
        // The loop is seamless: times run on.
        EXPECT_EQ(static_cast<REFERENCE_TIME>(n) * kFrameDuration, samples[n].start.value_or(-1));
    }
    EXPECT_GE(log.Count(toInt(MenuEventId::MenuFinished)), 1u);
    // The menu has no audio. Restart on title change was switched off, which leaves no audio end to
    // send: the audio renderer has had neither a sample nor an end while the menu looped.
    EXPECT_TRUE(SamplesOf(audio->Events()).empty());
    EXPECT_FALSE(HasEndOfStream(audio->Events()));
    // The first button's highlight, shown from the video's position on and never ending.
    ASSERT_TRUE(WaitFor(subtitle, [](const auto& events) { return !SamplesOf(events).empty(); }));
    const RecordedEvent highlight = SamplesOf(subtitle->Events()).front();
    EXPECT_EQ(0, highlight.mediaStart.value_or(-1));
    EXPECT_EQ(kMenuSubtitleEnd, highlight.stop.value_or(-1));
    // A seek from outside does not move a menu.
    LONGLONG position = 5 * kFrameDuration;
    ComPtr<IMediaSeeking> s;
    ASSERT_EQ(S_OK, demux.filter.as(s));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(i < 2 ? S_OK : S_FALSE, s->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, 0));

    // A stop arms the audio end again: the silent menu's audio renderer now gets an empty sample at 0
    // and its end, once.
    ASSERT_EQ(S_OK, control->Stop());
    const std::size_t videoBefore = SamplesOf(video->Events()).size();
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(audio, HasEndOfStream));
    ASSERT_TRUE(
        WaitFor(video, [&](const auto& events) { return SamplesOf(events).size() >= videoBefore + 2 * kMenuFrames; }));
    const std::vector<RecordedEvent> audioSamples = SamplesOf(audio->Events());
    ASSERT_EQ(1u, audioSamples.size());
    EXPECT_TRUE(audioSamples[0].bytes.empty());
    EXPECT_EQ(0, audioSamples[0].start.value_or(-1));
    EXPECT_EQ(1u, CountOf(audio->Events(), RecordedEvent::Kind::EndOfStream));
}

TEST_F(DemuxMenu, AStopInTheMenuGoesBackToTheRootMenu) {
    OpenMenuFile("stop");
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(video, [](const auto& events) { return SamplesOf(events).size() >= 3; }));
    EXPECT_EQ(0u, log.Count(toInt(MenuEventId::RootMenu)));
    ASSERT_EQ(S_OK, control->Stop());
    EXPECT_TRUE(WaitUntil([&] { return log.Count(toInt(MenuEventId::RootMenu)) == 1; }));
}

TEST_F(DemuxMenu, AChapterPickedInTheMenuStartsTheTitleThereAndAStopKeepsIt) {
    OpenMenuFile("chapter");
    // The two keys are dispatched in one pass, with no end of the looping menu between them: the reader
    // waits for a buffer (ten video samples are downstream) while they are posted.
    video->CloseGate();
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitUntil([&] { return demux.object->State().videoFrameCounter.load() == 10; }));
    Post(MenuEventId::DownArrow);
    Post(MenuEventId::Return);
    video->OpenGate();
    const auto titleSamples = [](const std::vector<RecordedEvent>& events) {
        std::vector<RecordedEvent> title;
        for (const RecordedEvent& e : SamplesOf(events))
            if (e.bytes.size() != kMenuChunkBytes) title.push_back(e);
        return title;
    };
    ASSERT_TRUE(WaitFor(video, [&](const auto& events) { return !titleSamples(events).empty(); }));
    const RecordedEvent first = titleSamples(video->Events()).front();
    EXPECT_EQ(static_cast<int>(kChapter2Frame), EntryOf(first));
    EXPECT_EQ(0, first.start.value_or(-1));
    EXPECT_TRUE(first.discontinuity);
    EXPECT_TRUE(first.mediaType.has_value());

    // Stopped, the graph may ask for position 0: the title starts again at its chapter.
    ASSERT_EQ(S_OK, control->Stop());
    ComPtr<IMediaSeeking> s;
    ASSERT_EQ(S_OK, demux.filter.as(s));
    const int requests = demux.object->ConnectedStreamPinCount() + 1;
    for (int i = 0; i < requests; ++i) {
        LONGLONG zero = 0;
        ASSERT_EQ(S_OK, s->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, 0));
    }
    const std::size_t before = video->Events().size();
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(video, [&](const auto& events) { return events.size() > before + 2; }));
    const std::vector<RecordedEvent> events = video->Events();
    const std::vector<RecordedEvent> after =
        SamplesOf({events.begin() + static_cast<std::ptrdiff_t>(before), events.end()});
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(static_cast<int>(kChapter2Frame), EntryOf(after.front()));
    EXPECT_EQ(0, after.front().start.value_or(-1));
}

TEST_F(DemuxMenu, AMenuWhoseEndGivesNothingToPlayIsNotAskedAgainAndAgain) {
    OpenMenuFile("noend", false);
    ASSERT_EQ(S_OK, control->Run());
    const std::int32_t finished = toInt(MenuEventId::MenuFinished);
    ASSERT_TRUE(WaitUntil([&] { return log.Count(finished) == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return demux.object->Controller().queueLength() == 0; }));
    EXPECT_TRUE(demux.object->State().menuEndPosted());
    EXPECT_FALSE(demux.object->Delivery().CanDeliver());
    EXPECT_EQ(1u, log.Count(finished));
    EXPECT_TRUE(WaitFor(video, [](const auto& events) { return SamplesOf(events).size() == kMenuFrames; }));
    // An event gives the menu a chance again.
    Post(MenuEventId::DownArrow);
    EXPECT_TRUE(WaitUntil([&] { return log.Count(finished) == 2; }));
}

// A callback that moves the highlight up again from inside the dispatch of a move down.
struct Reentrant {
    IDemuxMenuControl* menu = nullptr;
    std::atomic<HRESULT> result{E_UNEXPECTED};
    EventLog* log = nullptr;

    static void __cdecl Callback(LONG event, LONG a, LONG b, ULONG_PTR context) {
        auto* self = reinterpret_cast<Reentrant*>(context);
        EventLog::Callback(event, a, b, reinterpret_cast<ULONG_PTR>(self->log));
        if (event == toInt(MenuEventId::DownArrow)) self->result = self->menu->Up();
    }
};

TEST_F(DemuxMenu, MenuCallsReturnOnceDispatchedAndInAMenuTheTitleCallsRefuse) {
    OpenMenuFile("control");
    ComPtr<IDemuxMenuControl> menu;
    ComPtr<IDemuxPlaybackControl> playback;
    ComPtr<IDemuxCallback> callback;
    ASSERT_EQ(S_OK, demux.filter->QueryInterface(IID_IDemuxMenuControl, menu.putVoid()));
    ASSERT_EQ(S_OK, demux.filter->QueryInterface(IID_IDemuxPlaybackControl, playback.putVoid()));
    ASSERT_EQ(S_OK, demux.filter->QueryInterface(IID_IDemuxCallback, callback.putVoid()));
    const MenuDriver& driver = demux.object->Controller().driver();

    // Stopped: a pointer move posts nothing.
    EXPECT_EQ(S_OK, menu->PointerMove(135, 145));
    EXPECT_EQ(0u, log.Count(toInt(MenuEventId::MouseMove)));
    // Dispatched before the call returns (the main thread dispatches in every state).
    EXPECT_EQ(S_OK, menu->Down());
    EXPECT_EQ(1u, log.Count(toInt(MenuEventId::DownArrow)));
    EXPECT_EQ(id::kChapterButton, driver.currentButtonId());

    LONG n = 5;
    WCHAR name[16] = {L'#'};
    boolean b = 0;
    struct Case {
        const char* call;
        HRESULT result;
        HRESULT expected;
    };
    const Case cases[] = {
        {"IsInMenu", menu->IsInMenu(&b), S_OK},
        {"SetChapter", menu->SetChapter(1), S_FALSE},
        {"GetChapterCount", menu->GetChapterCount(&n), S_FALSE},
        {"GetChapterName", menu->GetChapterName(1, name, 16), S_FALSE},
        {"GetAudioTrackName", menu->GetAudioTrackName(1, name, 16), S_FALSE},
        {"SetAudioTrack", menu->SetAudioTrack(1), S_FALSE},
        {"SetSubtitleOn", menu->SetSubtitleOn(), S_FALSE},
        {"SetTrickStep", playback->SetTrickStep(1), S_FALSE},
        {"TrickStepUp", playback->TrickStepUp(&n), S_FALSE},
        {"SetEventCallback null", callback->SetEventCallback(nullptr, 0), E_FAIL},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.result) << c.call;
    EXPECT_EQ(1, b);
    EXPECT_EQ(0, n);  // the trick step stays 0
    EXPECT_EQ(0, name[0]);
    EXPECT_EQ(0, demux.object->State().trickStep.load());
    boolean root = 0;
    EXPECT_EQ(S_OK, menu->HasRootMenu(&root));
    EXPECT_EQ(1, root);

    // The null callback kept the one before.
    EXPECT_EQ(S_OK, menu->Up());
    EXPECT_EQ(1u, log.Count(toInt(MenuEventId::UpArrow)));

    // From inside the callback a call posts without waiting; its event is dispatched in the same pass.
    Reentrant reentrant;
    reentrant.menu = menu.get();
    reentrant.log = &log;
    ASSERT_EQ(S_OK, callback->SetEventCallback(&Reentrant::Callback, reinterpret_cast<ULONG_PTR>(&reentrant)));
    EXPECT_EQ(S_OK, menu->Down());
    EXPECT_EQ(kPostedOnMainThread, reentrant.result.load());
    EXPECT_EQ(2u, log.Count(toInt(MenuEventId::UpArrow)));
    EXPECT_EQ(id::kPlay, driver.currentButtonId());
}

TEST_F(DemuxMenu, AMenuCallWhileTheMainThreadIsHeldDownstreamGivesUpAfterItsBound) {
    OpenMenuFile("bound");
    ComPtr<IDemuxMenuControl> menu;
    ASSERT_EQ(S_OK, demux.filter->QueryInterface(IID_IDemuxMenuControl, menu.putVoid()));
    // Every buffer is held downstream: the main thread waits for one and dispatches nothing.
    video->CloseGate();
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitUntil([&] { return demux.object->State().videoFrameCounter.load() == 10; }));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(kDispatchTimedOut, menu->Down());
    EXPECT_GE(std::chrono::steady_clock::now() - before, kPostAndWaitBound);
    EXPECT_EQ(0u, log.Count(toInt(MenuEventId::DownArrow)));
    // The event stays queued and takes effect once the main thread goes on.
    video->OpenGate();
    EXPECT_TRUE(WaitUntil([&] { return log.Count(toInt(MenuEventId::DownArrow)) == 1; }));
}

// A filter of the graph with an overlay, and no pins: it counts the clears and the searches for its
// overlay, and can hold the next clear.
class COverlayFilter : public CBaseFilter, public IVexoOverlay {
public:
    static ComPtr<IBaseFilter> Create(COverlayFilter** out) {
        *out = new COverlayFilter;
        return ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(*out));
    }
    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IVexoOverlay) {
            ++m_cSearches;
            return GetInterface(static_cast<IVexoOverlay*>(this), ppv);
        }
        return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
    }
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }

    HRESULT STDMETHODCALLTYPE Reserved() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ClearOverlay() override {
        std::unique_lock<std::mutex> lock(m_Lock);
        ++m_cClears;
        if (!m_bHolding || m_bHeld) return S_OK;
        m_bHeld = true;
        m_Changed.notify_all();
        // Bounded, so that a fault shows as a failure rather than a hang.
        m_Changed.wait_for(lock, std::chrono::seconds(30), [this] { return !m_bHolding; });
        return S_OK;
    }

    // The next clear waits until LetGo; the clears after it do not.
    void Hold() {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bHolding = true;
    }
    void LetGo() {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bHolding = false;
        m_Changed.notify_all();
    }
    bool WaitUntilHeld(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_Lock);
        return m_Changed.wait_for(lock, timeout, [this] { return m_bHeld; });
    }
    int Clears() {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_cClears;
    }
    // How often the overlay interface was asked for.
    int Searches() const { return m_cSearches.load(); }

private:
    COverlayFilter() : CBaseFilter(L"Overlay", nullptr, &m_csFilter, GUID_NULL) {}

    CCritSec m_csFilter;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_bHolding = false;
    bool m_bHeld = false;  // the one clear held has come
    int m_cClears = 0;
    std::atomic<int> m_cSearches{0};
};

TEST_F(DemuxMenu, TheOverlayIsFoundWhenTheGraphStartsAndTheMainThreadNeverSearchesTheGraph) {
    OpenMenuFile("overlay");
    COverlayFilter* overlay = nullptr;
    const ComPtr<IBaseFilter> overlayFilter = COverlayFilter::Create(&overlay);
    ASSERT_EQ(S_OK, graph->AddFilter(overlayFilter.get(), L"overlay"));
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(video, [](const auto& events) { return SamplesOf(events).size() >= 3; }));
    const int searches = overlay->Searches();
    EXPECT_GE(searches, 1);
    // Each move to another button clears the overlay from the main thread, without a walk of the graph's
    // filters (the graph may be removing one at that moment, without its lock).
    const int clears = overlay->Clears();
    Post(MenuEventId::DownArrow);
    Post(MenuEventId::UpArrow);
    ASSERT_TRUE(WaitUntil([&] { return demux.object->Controller().queueLength() == 0; }));
    EXPECT_GE(overlay->Clears(), clears + 2);
    EXPECT_EQ(searches, overlay->Searches());

    // The application lets the running graph go while the main thread's clear is held: the graph goes at
    // once, the overlay filter lives on until its clear returns.
    overlay->Hold();
    const std::unique_ptr<COverlayFilter, void (*)(COverlayFilter*)> letGo(overlay,
                                                                           [](COverlayFilter* o) { o->LetGo(); });
    Post(MenuEventId::DownArrow);
    ASSERT_TRUE(overlay->WaitUntilHeld(std::chrono::seconds(10)));
    std::thread release([this] {
        control.reset();
        seeking.reset();
        graph.reset();
    });
    release.join();
    EXPECT_EQ(nullptr, demux.object->GetFilterGraph());
    EXPECT_EQ(nullptr, overlay->GetFilterGraph());
    overlay->LetGo();
}

}  // namespace
}  // namespace vexo::test
