// The player's interfaces of the demultiplexer in Wine's graph: one identity for all of them, what works
// before a file is open, and the track operations on a file without a menu (counts, names in a buffer of
// the size given, switching with the codec check and the new type on the next sample, subtitles on and
// off), with the settings and trick play.
#include "DemuxFixture.h"

#include "VexoDemuxControl.h"

#include "demux/CDemuxControl.h"

#include <cwchar>

namespace vexo::test {
namespace {

constexpr WCHAR kUntouched = L'#';

class DemuxControl : public DemuxGraph {
protected:
    void Query() {
        ASSERT_EQ(S_OK, demux.filter->QueryInterface(IID_IDemuxMenuControl, menu.putVoid()));
        ASSERT_EQ(S_OK, demux.filter->QueryInterface(IID_IDemuxPlaybackControl, playback.putVoid()));
        ASSERT_EQ(S_OK, demux.filter->QueryInterface(IID_IDemuxCallback, callback.putVoid()));
    }
    void TearDown() override {
        menu.reset();
        playback.reset();
        callback.reset();
        DemuxGraph::TearDown();
    }

    ComPtr<IDemuxMenuControl> menu;
    ComPtr<IDemuxPlaybackControl> playback;
    ComPtr<IDemuxCallback> callback;
};

void __cdecl IgnoreEvent(LONG, LONG, LONG, ULONG_PTR) {}

TEST_F(DemuxControl, EveryInterfaceIsPartOfTheFilterAndAnswersBeforeAFileAsAFilterWithoutOne) {
    demux = Demux::Make();
    ASSERT_TRUE(demux.filter);
    Query();
    ComPtr<IUnknown> identity;
    ASSERT_EQ(S_OK, demux.filter->QueryInterface(IID_IUnknown, identity.putVoid()));
    const std::vector<IUnknown*> parts = {menu.get(), playback.get(), callback.get()};
    for (IUnknown* part : parts) {
        ComPtr<IUnknown> same;
        ASSERT_EQ(S_OK, part->QueryInterface(IID_IUnknown, same.putVoid()));
        EXPECT_EQ(identity.get(), same.get());
        ComPtr<IBaseFilter> filter;
        EXPECT_EQ(S_OK, part->QueryInterface(IID_IBaseFilter, filter.putVoid()));
    }

    LONG n = 7, chapters = 7;
    boolean b = 1, inMenu = 1;
    WCHAR name[8] = {kUntouched};
    char language[2] = {};
    struct Case {
        const char* call;
        HRESULT result;
        HRESULT expected;
    };
    const Case cases[] = {
        // The one controller of the filter's life is there before a file: nothing to switch or name yet.
        {"SetAudioTrack", menu->SetAudioTrack(1), S_FALSE},
        {"GetAudioTrackCount", menu->GetAudioTrackCount(&n), S_FALSE},
        {"GetAudioTrackName", menu->GetAudioTrackName(1, name, 8), S_FALSE},
        {"GetAudioTrackName null", menu->GetAudioTrackName(1, nullptr, 8), E_POINTER},
        // A player sets its languages before it connects.
        {"SetDefaultAudioLanguage", menu->SetDefaultAudioLanguage("de"), S_OK},
        {"SetDefaultAudioLanguage null", menu->SetDefaultAudioLanguage(nullptr), E_POINTER},
        {"SetDefaultSubtitleLanguage", menu->SetDefaultSubtitleLanguage("it"), S_OK},
        {"GetDefaultSubtitleLanguage", menu->GetDefaultSubtitleLanguage(language), S_OK},
        {"SetSubtitleTrack", menu->SetSubtitleTrack(0), S_FALSE},
        {"SetChapter", menu->SetChapter(1), S_FALSE},
        {"GetChapterCount", menu->GetChapterCount(&chapters), S_OK},
        // A file without a menu plays as one title.
        {"GetTitleCount", menu->GetTitleCount(&n), S_OK},
        {"HasRootMenu", menu->HasRootMenu(&b), S_OK},
        {"IsInMenu", menu->IsInMenu(&inMenu), S_OK},
        // No main thread would ever dispatch them: they fail at once and post nothing.
        {"Select", menu->Select(), E_FAIL},
        {"PointerMove", menu->PointerMove(1, 2), E_FAIL},
        {"GoToRootMenu", menu->GoToRootMenu(), E_FAIL},
        {"Reserved20", menu->Reserved20(0), E_NOTIMPL},
        {"Reserved34", menu->Reserved34(), E_NOTIMPL},
        {"Reserved6", playback->Reserved6(nullptr), E_NOTIMPL},
        {"SetExternalControllerEnabled", menu->SetExternalControllerEnabled(0), S_OK},
        {"SetAcceptPlainFiles", playback->SetAcceptPlainFiles(1), S_OK},
        {"SetRestartOnTitleChange", playback->SetRestartOnTitleChange(0), S_OK},
        {"SetTrickStep", playback->SetTrickStep(1), S_FALSE},
        {"SetEventCallback null", callback->SetEventCallback(nullptr, 0), E_FAIL},
        {"SetEventCallback", callback->SetEventCallback(&IgnoreEvent, 0), S_OK},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.result) << c.call;
    EXPECT_EQ(L'\0', name[0]);
    EXPECT_EQ(1, n);
    EXPECT_EQ(0, chapters);
    EXPECT_EQ(0, b);
    EXPECT_EQ(0, inMenu);
    EXPECT_EQ("it", std::string(language, 2));
    char audioLanguage[2] = {};
    EXPECT_EQ(S_OK, menu->GetDefaultAudioLanguage(audioLanguage));
    EXPECT_EQ("de", std::string(audioLanguage, 2));
    EXPECT_EQ(0u, demux.object->Controller().queueLength());
    EXPECT_TRUE(demux.object->State().acceptPlainFiles.load());
    EXPECT_FALSE(demux.object->State().restartOnTitleChange.load());
    EXPECT_FALSE(demux.object->Link().Enabled());
}

// Audio 1 MPEG, audio 2 PCM, one subtitle stream; no menu.
FilePlan TrackPlan() {
    FilePlan plan;
    plan.frames = 40;
    plan.audio = {AudioKind::Mpeg, AudioKind::Pcm};
    plan.subtitleFrames = {0, 20};
    plan.names = {"Main - en;02", "Notes;03", "Subs - fr"};
    return plan;
}

// The languages a player sets before it connects are the filter's own: the connection and a
// reconnection keep them, and a setting made after the connection is read back as made.
TEST_F(DemuxControl, DefaultLanguagesSetBeforeTheConnectionStayAcrossItAndAReconnection) {
    ASSERT_EQ(S_OK, Open(WriteFile("control_languages", TrackPlan()), false, [](CVexoWowDemux& filter) {
                  IDemuxMenuControl* control = filter.MenuControl();
                  EXPECT_EQ(S_OK, control->SetDefaultAudioLanguage("de"));
                  EXPECT_EQ(S_OK, control->SetDefaultSubtitleLanguage("it"));
              }));
    Query();
    const auto languages = [&] {
        char audio[2] = {}, subtitle[2] = {};
        EXPECT_EQ(S_OK, menu->GetDefaultAudioLanguage(audio));
        EXPECT_EQ(S_OK, menu->GetDefaultSubtitleLanguage(subtitle));
        return std::string(audio, 2) + "/" + std::string(subtitle, 2);
    };
    EXPECT_EQ("de/it", languages());
    const ComPtr<IPin> input = pinByNumber(demux.filter.get(), 0);
    const ComPtr<IPin> output = pinByDirection(source.get(), PINDIR_OUTPUT);
    ASSERT_EQ(S_OK, graph->Disconnect(input.get()));
    ASSERT_EQ(S_OK, graph->Disconnect(output.get()));
    ASSERT_EQ(S_OK, graph->ConnectDirect(output.get(), input.get(), nullptr));
    EXPECT_EQ("de/it", languages());
    EXPECT_EQ(S_OK, menu->SetDefaultAudioLanguage("fr"));
    EXPECT_EQ(S_OK, menu->SetDefaultSubtitleLanguage("en"));
    EXPECT_EQ("fr/en", languages());
}

TEST_F(DemuxControl, TrackCountsAndNamesOfAFileWithoutAMenu) {
    ASSERT_EQ(S_OK, Open(WriteFile("control_names", TrackPlan())));
    Query();
    LONG n = 0;
    EXPECT_EQ(S_OK, menu->GetAudioTrackCount(&n));
    EXPECT_EQ(2, n);
    EXPECT_EQ(S_OK, menu->GetSubtitleTrackCount(&n));
    EXPECT_EQ(1, n);

    struct NameCase {
        bool audio;
        LONG track;
        LONG capacity;  // characters of the buffer, the terminator included
        HRESULT expected;
        const WCHAR* name;
    };
    const NameCase cases[] = {
        {true, 1, 13, S_OK, L"Main - en;02"}, {true, 1, 12, S_FALSE, L""},  // no room for the terminator
        {true, 2, 5, S_FALSE, L""},           {true, 2, 9, S_OK, L"Notes;03"},
        {true, 0, 20, S_FALSE, L""},  // not the video stream's name
        {true, 3, 20, S_FALSE, L""},          {false, 1, 20, S_OK, L"Subs - fr"},
        {false, 2, 20, S_FALSE, L""},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.audio ? "audio " : "subtitle ") << c.track << " in " << c.capacity);
        WCHAR buffer[32];
        std::wmemset(buffer, kUntouched, 32);
        const HRESULT hr = c.audio ? menu->GetAudioTrackName(c.track, buffer, c.capacity)
                                   : menu->GetSubtitleTrackName(c.track, buffer, c.capacity);
        EXPECT_EQ(c.expected, hr);
        EXPECT_STREQ(c.name, buffer);
        EXPECT_EQ(kUntouched, buffer[c.capacity]);  // nothing written past the capacity
    }
    WCHAR none[1] = {kUntouched};
    EXPECT_EQ(S_FALSE, menu->GetAudioTrackName(1, none, 0));
    EXPECT_EQ(kUntouched, none[0]);

    // One title, no chapters, no menus.
    struct CountCase {
        const char* what;
        HRESULT result;
        LONG value;
        HRESULT expected;
        LONG expectedValue;
    };
    LONG titles = 0, current = 0, chapters = -5;
    const HRESULT titleCount = menu->GetTitleCount(&titles);
    const HRESULT currentTitle = menu->GetCurrentTitle(&current);
    const HRESULT chapterCount = menu->GetChapterCount(&chapters);
    const CountCase counts[] = {
        {"GetTitleCount", titleCount, titles, S_OK, 1},
        {"GetCurrentTitle", currentTitle, current, S_OK, 1},
        {"GetChapterCount", chapterCount, chapters, S_OK, 0},
    };
    for (const CountCase& c : counts) {
        EXPECT_EQ(c.expected, c.result) << c.what;
        EXPECT_EQ(c.expectedValue, c.value) << c.what;
    }
    EXPECT_EQ(S_FALSE, menu->SetChapter(1));
    EXPECT_EQ(S_FALSE, menu->SetTitle(1));
    boolean b = 1;
    EXPECT_EQ(S_OK, menu->IsInMenu(&b));
    EXPECT_EQ(0, b);
    // Dispatched (a file without a menu does nothing with it) before the call returns.
    EXPECT_EQ(S_OK, menu->Select());

    // The default language keeps the characters the text has, lower-cased.
    char language[2] = {'x', 'x'};
    const struct {
        const char* set;
        char first, second;
    } languages[] = {{"FR", 'f', 'r'}, {"d", 'd', 0}, {"", 0, 0}, {"english", 'e', 'n'}};
    for (const auto& l : languages) {
        EXPECT_EQ(S_OK, menu->SetDefaultSubtitleLanguage(l.set));
        EXPECT_EQ(S_OK, menu->GetDefaultSubtitleLanguage(language));
        EXPECT_EQ(l.first, language[0]) << l.set;
        EXPECT_EQ(l.second, language[1]) << l.set;
    }
}

bool CarriesFormatTag(const RecordedEvent& e, WORD tag) {
    if (!e.mediaType || e.mediaType->cbFormat < sizeof(WAVEFORMAT)) return false;
    return reinterpret_cast<const WAVEFORMAT*>(e.mediaType->pbFormat)->wFormatTag == tag;
}

TEST_F(DemuxControl, AudioAndSubtitleSwitchesWhilePlaying) {
    OpenAndConnect(WriteFile("control_switch", TrackPlan()));
    Query();
    LONG stream = 0, track = 0;
    EXPECT_EQ(S_OK, menu->GetAudioTrack(&stream));
    EXPECT_EQ(1, stream);
    // A file without a menu starts with subtitles off.
    EXPECT_EQ(S_FALSE, menu->GetSubtitleTrack(&track));
    EXPECT_EQ(-1, track);
    const struct {
        LONG track;
        HRESULT expected;
    } refused[] = {{0, S_FALSE}, {3, S_FALSE}, {-1, S_FALSE}};
    for (const auto& r : refused) EXPECT_EQ(r.expected, menu->SetAudioTrack(r.track)) << r.track;
    // Another codec while restarts are on: refused, the track plays on.
    EXPECT_EQ(S_FALSE, menu->SetAudioTrack(2));
    EXPECT_EQ(S_OK, menu->GetAudioTrack(&stream));
    EXPECT_EQ(1, stream);

    ASSERT_EQ(S_OK, playback->SetRestartOnTitleChange(0));
    // The video is held at the renderer until the switches are made: the reader then runs at most its
    // buffers' worth of frames ahead (fewer than the 20 before the second subtitle packet), however slowly
    // this thread gets to the switches.
    video->CloseGate();
    ASSERT_EQ(S_OK, control->Run());
    ASSERT_TRUE(WaitFor(audio, [](const auto& events) { return SamplesOf(events).size() >= 3; }));
    ASSERT_EQ(S_OK, menu->SetAudioTrack(2));
    EXPECT_EQ(S_OK, menu->GetAudioTrack(&stream));
    EXPECT_EQ(2, stream);
    const std::vector<RecordedEvent> videoAtSwitch = video->Events();
    ASSERT_EQ(S_OK, menu->SetSubtitleTrack(1));
    EXPECT_EQ(S_OK, menu->GetSubtitleTrack(&track));
    EXPECT_EQ(1, track);
    EXPECT_EQ(S_FALSE, menu->SetSubtitleTrack(2));
    video->OpenGate();

    // The first PCM sample carries the new type; none before it does after the first.
    ASSERT_TRUE(WaitFor(audio, [](const auto& events) {
        for (const RecordedEvent& e : SamplesOf(events))
            if (CarriesFormatTag(e, WAVE_FORMAT_PCM)) return true;
        return false;
    }));
    const std::vector<RecordedEvent> samples = SamplesOf(audio->Events());
    std::size_t switched = 0;
    while (!CarriesFormatTag(samples[switched], WAVE_FORMAT_PCM)) ++switched;
    EXPECT_EQ(kPcmChunkBytes, samples[switched].bytes.size());
    for (std::size_t i = 1; i < switched; ++i) EXPECT_FALSE(samples[i].mediaType) << i;
    // Subtitles start at the video's position: the packet of frame 20, not the one of frame 0.
    ASSERT_TRUE(WaitFor(subtitle, [](const auto& events) { return !SamplesOf(events).empty(); }))
        << "video samples before the switch: " << SamplesOf(videoAtSwitch).size()
        << ", end of stream: " << std::count_if(videoAtSwitch.begin(), videoAtSwitch.end(), [](const RecordedEvent& e) {
               return e.kind == RecordedEvent::Kind::EndOfStream;
           });
    EXPECT_EQ(20 * kFrameDuration, SamplesOf(subtitle->Events()).front().start.value_or(-1));

    // Off again: -1 and S_FALSE.
    EXPECT_EQ(S_OK, menu->SetSubtitleTrack(0));
    EXPECT_EQ(S_FALSE, menu->GetSubtitleTrack(&track));
    EXPECT_EQ(-1, track);
    EXPECT_EQ(S_OK, menu->SetAudioOff());
    EXPECT_EQ(S_FALSE, menu->GetAudioTrack(&stream));
    EXPECT_EQ(-1, stream);
}

TEST_F(DemuxControl, TrickPlaySteps) {
    ASSERT_EQ(S_OK, Open(WriteFile("control_trick", TrackPlan())));
    Query();
    LONG step = 0;
    EXPECT_EQ(S_OK, playback->SetTrickStep(2));
    EXPECT_EQ(S_OK, playback->TrickStepUp(&step));
    EXPECT_EQ(3, step);
    EXPECT_EQ(S_OK, playback->TrickStepDown(&step));
    EXPECT_EQ(2, step);
    EXPECT_EQ(E_POINTER, playback->TrickStepDown(nullptr));
    EXPECT_EQ(2, demux.object->State().trickStep.load());
}

}  // namespace
}  // namespace vexo::test
