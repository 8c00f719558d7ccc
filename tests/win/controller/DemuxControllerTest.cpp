// The demultiplexer with the external controller double, created out of process as the filter creates it:
// registration, the file name, the track list of a file without a menu and of one with a menu (in the menu
// and in its title), the current tracks, detaching, the commands the double queues acting on the filter,
// and the settings that keep it away.
#include "ControllerClient.h"

#include "win/demux/DemuxFixture.h"

#include "playback/MenuFixture.h"

#include <algorithm>
#include <filesystem>

namespace vexo::test {
namespace {

// WaitUntil returns as soon as its check holds, so the full 20 seconds are spent only when a check
// fails. The value can be raised for a slow machine without slowing a run that passes.
constexpr std::chrono::milliseconds kCallBound{20000};

// GoogleTest runs SetUp once before the first test and TearDown once after the last, so the tests
// of this program share one registered double. What one test leaves in it would show in the next,
// which is why DemuxController::SetUp resets it.
class ControllerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The apartment has to exist before the double is created, and the double must be
        // registered before Create can find it. Each ASSERT leaves SetUp at the first step that
        // fails.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(0, RegisterControllerDouble());
        ASSERT_EQ(S_OK, controller.Create());
    }
    void TearDown() override {
        // Assigning an empty double releases what the old one held while COM is still initialised.
        // The member itself is destroyed later, when GoogleTest deletes the environment, and by
        // then there is nothing left in it to release.
        controller = ControllerDouble();
        CoUninitialize();
    }
    ControllerDouble controller;
};

// Initialised before main, so the environment is in place when the tests start.
// AddGlobalTestEnvironment hands back the pointer it was given and GoogleTest takes ownership:
// nothing here may delete it.
ControllerEnvironment* const g_Environment =
    static_cast<ControllerEnvironment*>(::testing::AddGlobalTestEnvironment(new ControllerEnvironment));

// Polls on the calling thread, about once a millisecond. The check comes before the deadline, so
// it runs at least once and a condition that already holds succeeds even with a bound of zero.
bool WaitUntil(const std::function<bool()>& check, std::chrono::milliseconds bound = kCallBound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!check()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// With 0 as the position, rfind can match only at the very start, so this is a prefix test:
// "SetCurrentAudioTrack 1" starts with "SetCurrent", while "AddAudioTrack 1" does not.
bool StartsWith(const std::string& line, const std::string& head) { return line.rfind(head, 0) == 0; }

// Two audio streams (MPEG, then PCM), one subtitle stream, a metadata block; no menu.
FilePlan TrackPlan() {
    FilePlan plan;
    plan.frames = 40;
    plan.audio = {AudioKind::Mpeg, AudioKind::Pcm};
    plan.subtitleFrames = {0, 20};
    // These names are the source of the titles the first test expects: "Main - en;02" is published
    // as "English Audio Track - Primary Feature", and "Subs - fr" as "French Subtitle Track".
    // "Notes;03" carries no language, so its title begins with the space that would follow one.
    plan.names = {"Main - en;02", "Notes;03", "Subs - fr"};
    return plan;
}

std::string WritePlanFile(const std::string& path) {
    SegmentWriter segment = PlanSegment(TrackPlan());
    // The zero bytes matter: the block must arrive as four counted bytes, 41 00 42 00, and would
    // be cut after the first if it were handled as a zero-terminated string.
    segment.setMetadata({std::byte{'A'}, std::byte{0}, std::byte{'B'}, std::byte{0}});
    FileWriter file;
    file.addSegment(segment);
    // ADD_FAILURE rather than an ASSERT, which cannot be used in a function that returns a value.
    // The path is returned even so, and the test is already marked as failed.
    if (!file.writeTo(path)) ADD_FAILURE() << "cannot write " << path;
    return path;
}

// A test calls OpenFile, then ConnectRenderers and Run when it needs streaming, and compares what
// the double recorded. Tests that open several files call TearDown themselves between them and set
// the fixture up again.
class DemuxController : public DemuxGraph {
protected:
    void SetUp() override {
        DemuxGraph::SetUp();
        ASSERT_EQ(S_OK, double_.test()->Reset());
    }
    // beforeConnect: the player's own settings, made through the menu control before the input connects.
    HRESULT OpenFile(const std::string& path, bool controllerEnabled = true,
                     const std::function<void(IDemuxMenuControl*)>& beforeConnect = nullptr) {
        // Builds the graph as far as source to demultiplexer and returns the first error met. The
        // outputs stay unconnected, so a test can look at what happens on connecting the input
        // alone.
        HRESULT hr =
            CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder, graph.putVoid());
        if (FAILED(hr)) return hr;
        graph.as(control);
        graph.as(seeking);
        hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, source.putVoid());
        if (FAILED(hr)) return hr;
        ComPtr<IFileSourceFilter> file;
        if (FAILED(hr = source.as(file))) return hr;
        if (FAILED(hr = file->Load(Wide(path).c_str(), nullptr))) return hr;
        demux = Demux::Make();
        if (!demux.filter) return E_FAIL;
        if (FAILED(hr = demux.filter->QueryInterface(IID_IDemuxMenuControl, menu.putVoid()))) return hr;
        // Decided before the filter joins the graph. With false, the double is expected to record
        // nothing at all, not even a Register.
        menu->SetExternalControllerEnabled(controllerEnabled ? 1 : 0);
        if (beforeConnect) beforeConnect(menu.get());
        graph->AddFilter(source.get(), L"source");
        graph->AddFilter(demux.filter.get(), L"demux");
        // Pin 0 of the demultiplexer is its input. The null media type leaves the choice to the
        // two pins, and the result of this connection is the result of OpenFile.
        return graph->ConnectDirect(pinByDirection(source.get(), PINDIR_OUTPUT).get(),
                                    pinByNumber(demux.filter.get(), 0).get(), nullptr);
    }
    void TearDown() override {
        // This pointer holds a reference to the filter. It has to go before the base class takes
        // the graph down, or the filter would live on and its Detach, which the first test waits
        // for after TearDown, would not come.
        menu.reset();
        DemuxGraph::TearDown();
    }
    // Takes the calls out of the double, so the next Record returns just those made since. The
    // tests rely on this to compare one step at a time.
    std::vector<std::string> Record() { return double_.TakeRecord(); }
    // The temporary Bstr lives until the call has returned. S_OK says only that the double took
    // the command; whether the filter has acted on it must be waited for separately.
    HRESULT Queue(const std::wstring& command, LONG argument) {
        return double_.test()->QueueCommand(Bstr(command).get(), argument);
    }

    // A reference to the shared double, not a copy; g_Environment is set before any fixture is
    // constructed.
    const ControllerDouble& double_ = g_Environment->controller;
    ComPtr<IDemuxMenuControl> menu;
};

TEST_F(DemuxController, TheFilterRegistersNamesItsFileAndPublishesItsTracks) {
    // 50 characters are passed whole, 60 are cut to 49 and "...".
    const std::string name50 = "demux_ctl_" + std::string(36, 'x') + ".avi";
    // 10 + 46 + 4 characters. The first 49 are "demux_ctl_" and 39 of the y's, so the name told is
    // 52 characters long with its dots and has lost the extension.
    const std::string name60 = "demux_ctl_" + std::string(46, 'y') + ".avi";
    ASSERT_EQ(50u, name50.size());
    ASSERT_EQ(60u, name60.size());
    struct NameCase {
        std::string file;
        std::string told;
    };
    const NameCase names[] = {{name50, name50}, {name60, name60.substr(0, 49) + "..."}};
    for (const NameCase& c : names) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(S_OK, OpenFile(WritePlanFile(c.file)));
        ASSERT_TRUE(double_.WaitForCall("SetFileName", kCallBound));
        ConnectRenderers();
        ASSERT_EQ(S_OK, control->Run());
        ASSERT_TRUE(double_.WaitForCall("EndTrackList", kCallBound));
        std::vector<std::string> lines = Record();
        ASSERT_GE(lines.size(), 4u);
        // Registration must be the first call, with this process's id and a quoted event name. The
        // name itself is not compared; the last test covers the form without one, which ends in
        // "-> null".
        EXPECT_TRUE(StartsWith(lines[0], "Register " + std::to_string(GetCurrentProcessId()) + " -> \""));
        const auto fileName =
            std::find_if(lines.begin(), lines.end(), [](auto& l) { return StartsWith(l, "SetFileName"); });
        ASSERT_NE(lines.end(), fileName);
        EXPECT_EQ("SetFileName \"" + c.told + "\"", *fileName);
        // Run reports the current tracks on its own thread, in the middle of the list or not.
        const auto current = [](const std::string& l) { return StartsWith(l, "SetCurrent"); };
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "SetCurrentAudioTrack 1"));
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "SetCurrentSubtitleTrack 1"));
        const auto begin = std::find(lines.begin(), lines.end(), "BeginTrackList");
        ASSERT_NE(lines.end(), begin);
        // Runs to the end of the record, not just to EndTrackList, so an unexpected call after the
        // list fails the comparison too.
        std::vector<std::string> trackList(begin, lines.end());
        trackList.erase(std::remove_if(trackList.begin(), trackList.end(), current), trackList.end());
        const std::vector<std::string> expected = {
            "BeginTrackList",
            "AddAudioTrack 1 \"English Audio Track - Primary Feature\" \"\"",
            "AddAudioTrack 2 \" Audio Track - Director Commentary\" \"\"",
            "AddSubtitleTrack 1 \"French Subtitle Track\" \"\"",
            "SetDuration 16",  // 40 frames at 25 per second, in tenths
            "SetFileSize 0 " + std::to_string(std::filesystem::file_size(c.file)),
            "SetMetadata 41004200 4",
            "EndTrackList",
        };
        EXPECT_EQ(expected, trackList);
        // A switch is reported; the filter's end detaches.
        ASSERT_EQ(S_OK, menu->SetSubtitleTrack(1));
        // Nothing is waited for here: the report must already be in the record when
        // SetSubtitleTrack returns. Track 1 was reported as current before, and setting it again
        // is still reported.
        EXPECT_EQ(std::vector<std::string>{"SetCurrentSubtitleTrack 1"}, Record());
        // Called by hand so that the filter ends while the test can still look at the record.
        // Exactly one Detach and no other call may follow.
        TearDown();
        EXPECT_TRUE(double_.WaitForCall("Detach", kCallBound));
        EXPECT_EQ(std::vector<std::string>{"Detach"}, Record());
        // Makes up for the TearDown above, so that the next round, or GoogleTest's own TearDown
        // after the last one, finds the fixture set up. Only the base part is needed: Record has
        // already emptied the double.
        ComTest::SetUp();
    }
}

// ---- a file with a menu: the root menu (its starting one) and a title menu, each with a button that plays
// the title; the title has two named audio tracks, a named subtitle track and two named chapters.

namespace menu {
// Object ids within the menu tree. They must be distinct, since objects refer to one another by
// them: a play action names kTitle, a track names its source and its translation. The ids of the
// two menus, 30 and 40, are also the numbers the controller is told in AddMenu.
constexpr std::int32_t kMedia = 2, kMenuTracks = 3, kMenuSource = 4, kMenuVideo = 10, kHighlight = 12;
constexpr std::int32_t kEnglish = 20, kRoot = 30, kRootPlay = 31, kRootAction = 32, kRootPlayTitle = 33,
                       kTitleMenu = 40, kTitlePlay = 41, kTitleAction = 42, kTitlePlayTitle = 43;
constexpr std::int32_t kTitle = 50, kTitleSource = 51, kTitleVideo = 52, kAudioEn = 53, kAudioFr = 54, kSubEn = 55;
constexpr std::int32_t kChapter1 = 60, kChapter1Video = 61, kChapter2 = 62, kChapter2Video = 63;
constexpr std::int32_t kTable = 79, kAudioEnName = 80, kAudioFrName = 81, kSubEnName = 82, kChapter1Name = 83,
                       kChapter2Name = 84;
constexpr std::uint32_t kTitleFrames = 40, kChapter2Frame = 20, kMenuFrames = 10;
}  // namespace menu

// menuSegment is the file position of the segment with the menus' own media. Nothing else in the
// tree depends on it, which lets WriteTrackMenuFile build the tree twice.
MenuTree TrackMenu(std::int64_t menuSegment) {
    using namespace menu;
    MenuTree t;
    auto& media = t.add<Media>(t.root(), kMedia);
    auto& menuTracks = t.add<MenuTracks>(media, kMenuTracks);
    t.source(menuTracks, kMenuSource, menuSegment);
    t.track(menuTracks, kMenuVideo, kMenuSource, u"00dc", 0, -1);
    t.track(menuTracks, kHighlight, kMenuSource, u"01sb", 0, 0);

    auto& title = t.add<Title>(media, kTitle);
    title.setDefaultAudioTrack(u"01wb");
    title.setDefaultSubtitleTrack(u"03sb");
    // Position 0, because WriteTrackMenuFile puts the title's segment first in the file. Changing
    // that order means changing this value.
    t.source(title, kTitleSource, 0);
    // The track ids number the streams of the title's segment in the order of its plan: 00 is the
    // video, 01 and 02 the two audio streams, 03 the subtitles. The last argument of a named track
    // leads to its text: kAudioFrName is looked up in the table below and gives "French".
    t.track(title, kTitleVideo, kTitleSource, u"00dc", 0, -1);
    t.track(title, kAudioEn, kTitleSource, u"01wb", 0, 0, u"en", kAudioEnName);
    t.track(title, kAudioFr, kTitleSource, u"02wb", 0, 0, u"fr", kAudioFrName);
    t.track(title, kSubEn, kTitleSource, u"03sb", 0, -1, u"en", kSubEnName);
    auto& chapter1 = t.add<Chapter>(title, kChapter1);
    chapter1.setTranslationLookupID(kChapter1Name);
    // The end is inclusive: chapter 1 covers frames 0 to 19 and chapter 2 starts at frame 20, with
    // -1 leaving its end open.
    t.track(chapter1, kChapter1Video, kTitleSource, u"00dc", 0, kChapter2Frame - 1);
    auto& chapter2 = t.add<Chapter>(title, kChapter2);
    chapter2.setTranslationLookupID(kChapter2Name);
    t.track(chapter2, kChapter2Video, kTitleSource, u"00dc", kChapter2Frame, -1);
    auto& table = t.add<TranslationTable>(t.root(), kTable);
    t.lookup(table, kAudioEnName, {{u"en", u"English"}});
    t.lookup(table, kAudioFrName, {{u"en", u"French"}});
    t.lookup(table, kSubEnName, {{u"en", u"English subtitles"}});
    t.lookup(table, kChapter1Name, {{u"en", u"Opening"}});
    t.lookup(table, kChapter2Name, {{u"en", u"Middle"}});

    auto& english = t.language(kEnglish, u"en", kRoot, kRoot);
    auto& root = t.menu(english, kRoot, kMenuVideo, -1, kRootPlay);
    auto& rootPlay = t.button(root, kRootPlay, kHighlight);
    t.rect(rootPlay, 34, 100, 100, 200, 30);
    // This is the action the menu test sets off with Select in the starting menu, and it is what
    // brings the title and its track list into play.
    t.play(t.buttonAction(rootPlay, kRootAction), kRootPlayTitle, kTitle, kTitle);
    // The "title" given here is what makes the controller hear "Title Menu"; the menu above,
    // without it, is published as "Root Menu".
    auto& titleMenu = t.menu(english, kTitleMenu, kMenuVideo, -1, kTitlePlay, u"title");
    auto& titlePlay = t.button(titleMenu, kTitlePlay, kHighlight);
    t.rect(titlePlay, 44, 100, 100, 200, 30);
    t.play(t.buttonAction(titlePlay, kTitleAction), kTitlePlayTitle, kTitle, kTitle);
    return t;
}

SegmentWriter TrackMenuMedia() {
    SegmentWriter s = SegmentWriter::menuSegment();
    // The order of the addStream calls gives the stream numbers: video 0 and subtitles 1. They
    // must agree with the ids "00dc" and "01sb" of the menu tracks in TrackMenu and with the first
    // argument of addMediaChunk.
    s.addStream(videoStream(FourCC("VEXO"), 720, 480));
    s.addStream(subtitleStream(720, 480));
    s.addMediaChunk(1, ChunkType::Subtitle, SubtitlePacketAt(0));
    for (std::uint32_t n = 0; n < menu::kMenuFrames; ++n)
        s.addMediaChunk(0, ChunkType::CompressedVideo, VideoChunk(n, 32), n == 0);
    return s;
}

std::string WriteTrackMenuFile(const std::string& path) {
    FilePlan plan;
    plan.frames = menu::kTitleFrames;
    plan.audio = {AudioKind::Mpeg, AudioKind::Mpeg};
    plan.subtitleFrames = {0, 20};
    SegmentWriter title = PlanSegment(plan);
    title.setMetadata({std::byte{'M'}, std::byte{0}});
    // The menu list comes before the menu media but has to contain that segment's position, so it
    // is first written with 0 just to learn its size. If the title took 1000 bytes and the list
    // 300, the media would start at 1300. This holds as long as the list's size does not depend on
    // the position stored in it.
    const std::uint64_t menuStart =
        title.write().bytes.size() + MenuListSegment(TrackMenu(0).chunk()).write().bytes.size();
    FileWriter file;
    file.addSegment(title);
    file.addSegment(MenuListSegment(TrackMenu(static_cast<std::int64_t>(menuStart)).chunk()));
    // Besides checking the computed position against the real one, this line adds the segment:
    // without it the file would have no menu media.
    EXPECT_EQ(menuStart, file.addSegment(TrackMenuMedia()).start);
    if (!file.writeTo(path)) ADD_FAILURE() << "cannot write " << path;
    return path;
}

// The calls from BeginTrackList to EndTrackList, without the current track reports that may come between.
std::vector<std::string> TrackListOf(const std::vector<std::string>& lines) {
    const auto begin = std::find(lines.begin(), lines.end(), "BeginTrackList");
    // The search starts at begin. If there is no BeginTrackList, begin is already the end of the
    // lines, this finds nothing either, and the result is empty, as it is for a list that was
    // never closed.
    const auto end = std::find(begin, lines.end(), "EndTrackList");
    if (end == lines.end()) return {};
    std::vector<std::string> list;
    for (auto it = begin; it != end + 1; ++it)
        if (!StartsWith(*it, "SetCurrent")) list.push_back(*it);
    return list;
}

// Attaching asks the external controller for its preferred languages, which become the navigation's
// defaults over the player's own: an empty reply changes nothing, a failed one leaves no default.
TEST_F(DemuxController, ThePreferredLanguagesOfTheExternalControllerBecomeTheDefaults) {
    struct Case {
        const char* name;
        HRESULT audioResult;
        const wchar_t* audio;
        HRESULT subtitleResult;
        const wchar_t* subtitle;
        std::string expected;  // audio/subtitle, two characters each
    };
    // The replies marked as failed still carry a language, which must not be taken: the default
    // becomes two zero characters, not "de" and not the player's "fr". "IT" is expected back in
    // lower case. The zeros are built with a count because a literal would end at the first one.
    const Case cases[] = {
        {"both given", S_OK, L"de", S_OK, L"IT", "de/it"},
        {"empty replies", S_OK, L"", S_OK, L"", "fr/en"},
        {"failed replies", E_FAIL, L"de", E_FAIL, L"it", std::string(2, '\0') + "/" + std::string(2, '\0')},
        {"one of each", S_OK, L"de", E_FAIL, L"it", "de/" + std::string(2, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(S_OK, double_.test()->Reset());
        ASSERT_EQ(S_OK, double_.test()->SetPreferredLanguages(c.audioResult, Bstr(c.audio).get(), c.subtitleResult,
                                                              Bstr(c.subtitle).get()));
        ASSERT_EQ(S_OK, OpenFile(WritePlanFile("demux_ctl_languages.avi"), true, [](IDemuxMenuControl* m) {
                      EXPECT_EQ(S_OK, m->SetDefaultAudioLanguage("fr"));
                      EXPECT_EQ(S_OK, m->SetDefaultSubtitleLanguage("en"));
                  }));
        // The languages are taken before the file name is told.
        ASSERT_TRUE(double_.WaitForCall("SetFileName", kCallBound));
        // The question marks are neither a language nor zeros, so a getter that writes nothing
        // cannot pass for a cleared default. The arrays have no terminator, hence the explicit
        // length of 2 when they are compared.
        char audio[2] = {'?', '?'}, subtitle[2] = {'?', '?'};
        EXPECT_EQ(S_OK, menu->GetDefaultAudioLanguage(audio));
        EXPECT_EQ(S_OK, menu->GetDefaultSubtitleLanguage(subtitle));
        EXPECT_EQ(c.expected, std::string(audio, 2) + "/" + std::string(subtitle, 2));
        // Each case needs a new filter, since the languages are asked for on attaching. The SetUp
        // after the last case leaves the fixture ready for GoogleTest's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(DemuxController, AMenuFilePublishesItsMenusByObjectIdThenTheTitlesTracksAndChaptersByName) {
    const std::string path = WriteTrackMenuFile("demux_ctl_menu.avi");
    ASSERT_EQ(S_OK, OpenFile(path));
    demux.object->SetRestartOnTitleChange(false);
    ASSERT_TRUE(double_.WaitForCall("SetFileName", kCallBound));
    ConnectRenderers();
    ASSERT_EQ(S_OK, control->Run());

    // In the starting menu: the two menus, by object id; the menu's own streams have no names.
    ASSERT_TRUE(double_.WaitForCall("EndTrackList", kCallBound));
    const std::string rootMenu = "AddMenu " + std::to_string(menu::kRoot) + " \"Root Menu\"";
    const std::string titleMenu = "AddMenu " + std::to_string(menu::kTitleMenu) + " \"Title Menu\"";
    EXPECT_EQ((std::vector<std::string>{"BeginTrackList", rootMenu, titleMenu, "EndTrackList"}), TrackListOf(Record()));

    // The title started: its tracks and chapters by the names the menus give them, and its segment's
    // metadata with the duration and the file's size.
    ASSERT_EQ(S_OK, menu->Select());
    ASSERT_TRUE(double_.WaitForCall("EndTrackList", kCallBound));
    // The second list is complete in itself: the two menus are sent again before the title's own
    // entries. Record took the first list away, so only calls made since then are compared here.
    const std::vector<std::string> expected = {
        "BeginTrackList",
        rootMenu,
        titleMenu,
        "AddAudioTrack 1 \"English\" \"\"",
        "AddAudioTrack 2 \"French\" \"\"",
        "AddSubtitleTrack 1 \"English subtitles\" \"\"",
        "AddChapter 1 \"Opening\"",
        "AddChapter 2 \"Middle\"",
        "SetDuration 16",  // 40 frames at 25 per second, in tenths
        "SetFileSize 0 " + std::to_string(std::filesystem::file_size(path)),
        "SetMetadata 4d00 2",
        "EndTrackList",
    };
    EXPECT_EQ(expected, TrackListOf(Record()));
}

TEST_F(DemuxController, CommandsActOnTheFilterAndOtherWordsAreIgnored) {
    ASSERT_EQ(S_OK, OpenFile(WritePlanFile("demux_ctl_commands.avi")));
    ASSERT_TRUE(double_.WaitForCall("SetFileName", kCallBound));
    ASSERT_TRUE(demux.object->Link().CommandThreadRunning());
    demux.object->SetRestartOnTitleChange(false);
    DemuxUtility& playback = demux.object->Controller();
    // Both readers start from 0, a value no case below waits for, so a failed read cannot be
    // mistaken for success.
    const auto audioTrack = [&] {
        LONG n = 0;
        menu->GetAudioTrack(&n);
        return n;
    };
    const auto subtitleTrack = [&] {
        LONG n = 0;
        menu->GetSubtitleTrack(&n);
        return n;
    };
    struct CommandCase {
        const wchar_t* word;
        LONG argument;
        std::function<bool()> done;
    };
    // Taken before the first command, and each count below is measured from it. The track commands
    // must therefore post nothing, and the order of the rows is part of what is tested.
    const std::uint64_t posted = playback.lastTicket();
    // A word that should be ignored leaves nothing to wait for, so "select" and "SELECTED" count
    // as done at once. The rows after them and the final count reveal a wrong match: had one of
    // them posted, SELECT would end at posted + 6 instead of posted + 5. Words are thus matched
    // whole and by case.
    const CommandCase cases[] = {
        {L"SET_SUBTITLE_TRACK", 1, [&] { return subtitleTrack() == 1; }},
        {L"SET_SUBTITLE_OFF", 0, [&] { return subtitleTrack() == -1; }},
        {L"SET_AUDIO_TRACK", 2, [&] { return audioTrack() == 2; }},
        {L"SET_AUDIO_OFF", 0, [&] { return audioTrack() == -1; }},
        // Each navigation word posts its event; a file without a menu has no chapter to go to.
        {L"SET_CHAPTER", 1, [&] { return playback.lastTicket() == posted; }},
        {L"UP", 0, [&] { return playback.lastTicket() == posted + 1; }},
        {L"DOWN", 0, [&] { return playback.lastTicket() == posted + 2; }},
        {L"select", 0, [] { return true; }},
        {L"SELECTED", 0, [] { return true; }},
        {L"LEFT", 0, [&] { return playback.lastTicket() == posted + 3; }},
        {L"RIGHT", 0, [&] { return playback.lastTicket() == posted + 4; }},
        {L"SELECT", 0, [&] { return playback.lastTicket() == posted + 5; }},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.word, c.word + wcslen(c.word)));
        // One command at a time: the next is queued only after the condition of this one has held
        // or its wait has run out.
        ASSERT_EQ(S_OK, Queue(c.word, c.argument));
        EXPECT_TRUE(WaitUntil(c.done));
    }
    // The words ignored posted nothing: the last one is the fifth.
    EXPECT_TRUE(WaitUntil([&] { return playback.queueLength() == 0; }));
    // UP, DOWN, LEFT, RIGHT and SELECT make the five.
    EXPECT_EQ(posted + 5, playback.lastTicket());
}

TEST_F(DemuxController, NoControllerWhenDisabledAndNoCommandThreadWithoutAnEventName) {
    ASSERT_EQ(S_OK, OpenFile(WritePlanFile("demux_ctl_disabled.avi"), false));
    ConnectRenderers();
    ASSERT_EQ(S_OK, control->Run());
    // The track list goes out (to nobody) after the attach step.
    ASSERT_TRUE(WaitFor(video, [](const auto& events) { return !SamplesOf(events).empty(); }));
    // Without a controller the link stays empty and no command thread starts, yet the graph plays:
    // a video sample has arrived by now.
    EXPECT_FALSE(demux.object->Link().Get());
    EXPECT_FALSE(demux.object->Link().CommandThreadRunning());
    EXPECT_TRUE(Record().empty());
    TearDown();
    ComTest::SetUp();

    // Set before the file is opened, because the event name is handed over during registration.
    ASSERT_EQ(S_OK, double_.test()->SetEventName(nullptr));
    ASSERT_EQ(S_OK, OpenFile(WritePlanFile("demux_ctl_noevent.avi")));
    ASSERT_TRUE(double_.WaitForCall("SetFileName", kCallBound));
    // The record cannot be empty here, since SetFileName has been waited for. A missing event name
    // costs only the command thread: the controller is still attached and told about the file.
    EXPECT_EQ("Register " + std::to_string(GetCurrentProcessId()) + " -> null", Record().front());
    EXPECT_TRUE(demux.object->Link().Get());
    EXPECT_FALSE(demux.object->Link().CommandThreadRunning());
}

}  // namespace
}  // namespace vexo::test
