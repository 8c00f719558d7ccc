// The demultiplexer with the external controller double, created out of process as the filter creates it:
// registration, the file name, the track list of a file without a menu, the current tracks, detaching,
// the commands the double queues acting on the filter, and the settings that keep it away.
#include "ControllerClient.h"

#include "win/demux/DemuxFixture.h"

#include <algorithm>
#include <filesystem>

namespace vexo::test {
namespace {

// A bound for failure only: each wait ends as soon as its condition holds, so a passing test never
// spends it.
constexpr std::chrono::milliseconds kCallBound{20000};

// The test framework runs SetUp once before the first test and TearDown after the last, so one
// controller serves the whole run. COM comes first and the registration precedes Create, which
// needs the registered class.
class ControllerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(0, RegisterControllerDouble());
        ASSERT_EQ(S_OK, controller.Create());
    }
    void TearDown() override {
        // Assigning an empty double lets go of the held interfaces while COM is still up;
        // releasing a proxy after CoUninitialize is not allowed.
        controller = ControllerDouble();
        CoUninitialize();
    }
    ControllerDouble controller;
};

// Registered during static initialisation, before the tests run. The framework owns the
// environment and deletes it, so nothing here may.
ControllerEnvironment* const g_Environment =
    static_cast<ControllerEnvironment*>(::testing::AddGlobalTestEnvironment(new ControllerEnvironment));

// Polls on the calling thread. The check runs before the clock is read, so it is tried at least
// once even with a bound of zero; false means the bound passed with the check still failing.
bool WaitUntil(const std::function<bool()>& check, std::chrono::milliseconds bound = kCallBound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!check()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Searching backwards from position 0 can match only at the start, so the rest of the line is not
// scanned.
bool StartsWith(const std::string& line, const std::string& head) { return line.rfind(head, 0) == 0; }

// Two audio streams (MPEG, then PCM), one subtitle stream, a metadata block; no menu.
FilePlan TrackPlan() {
    FilePlan plan;
    plan.frames = 40;
    plan.audio = {AudioKind::Mpeg, AudioKind::Pcm};
    plan.subtitleFrames = {0, 20};
    // The second name has no " - xx" language part, which is why its expected track text below
    // begins with a space.
    plan.names = {"Main - en;02", "Notes;03", "Subs - fr"};
    return plan;
}

std::string WritePlanFile(const std::string& path) {
    SegmentWriter segment = PlanSegment(TrackPlan());
    // The zero bytes show that the block travels by length and not as terminated text: the double
    // records it as "41004200 4".
    segment.setMetadata({std::byte{'A'}, std::byte{0}, std::byte{'B'}, std::byte{0}});
    FileWriter file;
    file.addSegment(segment);
    // A fatal assertion needs a void function, so the failure is only noted here and the path is
    // returned all the same.
    if (!file.writeTo(path)) ADD_FAILURE() << "cannot write " << path;
    return path;
}

class DemuxController : public DemuxGraph {
protected:
    void SetUp() override {
        DemuxGraph::SetUp();
        // The double outlives each test, and the tests compare its record exactly, so they must
        // not start with what an earlier one left.
        ASSERT_EQ(S_OK, double_.test()->Reset());
    }
    // Builds source and demultiplexer by hand because the controller switch has to be set between
    // creating the filter and connecting it. Returns the first failure; members filled until then
    // are left to TearDown.
    HRESULT OpenFile(const std::string& path, bool controllerEnabled = true) {
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                      graph.putVoid());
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
        // Must precede ConnectDirect: connecting is what opens the file and makes the filter
        // register and send the file name, before any Run.
        menu->SetExternalControllerEnabled(controllerEnabled ? 1 : 0);
        graph->AddFilter(source.get(), L"source");
        graph->AddFilter(demux.filter.get(), L"demux");
        return graph->ConnectDirect(pinByDirection(source.get(), PINDIR_OUTPUT).get(),
                                    pinByNumber(demux.filter.get(), 0).get(), nullptr);
    }
    void TearDown() override {
        // This reference would keep the filter alive past the graph's teardown, and with it delay
        // the Detach that comes at the filter's end.
        menu.reset();
        DemuxGraph::TearDown();
    }
    std::vector<std::string> Record() { return double_.TakeRecord(); }
    HRESULT Queue(const std::wstring& command, LONG argument) {
        return double_.test()->QueueCommand(Bstr(command).get(), argument);
    }

    const ControllerDouble& double_ = g_Environment->controller;
    ComPtr<IDemuxMenuControl> menu;
};

TEST_F(DemuxController, TheFilterRegistersNamesItsFileAndPublishesItsTracks) {
    // 50 characters are passed whole, 60 are cut to 49 and "...".
    const std::string name50 = "demux_ctl_" + std::string(36, 'x') + ".avi";
    const std::string name60 = "demux_ctl_" + std::string(46, 'y') + ".avi";
    ASSERT_EQ(50u, name50.size());
    ASSERT_EQ(60u, name60.size());
    struct NameCase {
        std::string file;
        std::string told;
    };
    // The cut name is 49 + 3 = 52 characters, so it is longer than the longest name passed whole.
    const NameCase names[] = {{name50, name50}, {name60, name60.substr(0, 49) + "..."}};
    for (const NameCase& c : names) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(S_OK, OpenFile(WritePlanFile(c.file)));
        ASSERT_TRUE(double_.WaitForCall("SetFileName", kCallBound));
        ConnectRenderers();
        ASSERT_EQ(S_OK, control->Run());
        // Run has returned and the list has ended, so one Record takes all the lines checked below
        // and leaves the record empty for the switch.
        ASSERT_TRUE(double_.WaitForCall("EndTrackList", kCallBound));
        std::vector<std::string> lines = Record();
        ASSERT_GE(lines.size(), 4u);
        // Only the head is compared, since the double makes up a new event name at each Register.
        EXPECT_TRUE(StartsWith(lines[0], "Register " + std::to_string(GetCurrentProcessId()) + " -> \""));
        const auto fileName = std::find_if(lines.begin(), lines.end(), [](auto& l) { return StartsWith(l, "SetFileName"); });
        ASSERT_NE(lines.end(), fileName);
        EXPECT_EQ("SetFileName \"" + c.told + "\"", *fileName);
        // Run reports the current tracks on its own thread, in the middle of the list or not.
        const auto current = [](const std::string& l) { return StartsWith(l, "SetCurrent"); };
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "SetCurrentAudioTrack 1"));
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "SetCurrentSubtitleTrack 1"));
        const auto begin = std::find(lines.begin(), lines.end(), "BeginTrackList");
        ASSERT_NE(lines.end(), begin);
        // The current-track lines may fall anywhere, so they are checked by presence above and
        // removed here; what remains must match in order.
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
        // Read without waiting, so the report has to be recorded before SetSubtitleTrack returns.
        EXPECT_EQ(std::vector<std::string>{"SetCurrentSubtitleTrack 1"}, Record());
        // Ends the filter inside the loop so that its Detach can be seen. The setup after it
        // readies COM for the next file and for the framework's own TearDown; it skips Reset, as
        // the record has just been taken.
        TearDown();
        EXPECT_TRUE(double_.WaitForCall("Detach", kCallBound));
        EXPECT_EQ(std::vector<std::string>{"Detach"}, Record());
        ComTest::SetUp();
    }
}

TEST_F(DemuxController, CommandsActOnTheFilterAndOtherWordsAreIgnored) {
    ASSERT_EQ(S_OK, OpenFile(WritePlanFile("demux_ctl_commands.avi")));
    ASSERT_TRUE(double_.WaitForCall("SetFileName", kCallBound));
    ASSERT_TRUE(demux.object->Link().CommandThreadRunning());
    // With restarts on, a switch to another codec is refused, and SET_AUDIO_TRACK 2 goes from MPEG
    // to PCM.
    demux.object->SetRestartOnTitleChange(false);
    DemuxUtility& playback = demux.object->Controller();
    // The result is ignored on purpose: with the track off the call gives S_FALSE and still stores
    // -1, which the cases look for.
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
    const std::uint64_t posted = playback.lastTicket();
    // The order matters, as each ticket count builds on the cases before it. Words that post
    // nothing are done at once, perhaps before they are fetched; one that did post would push the
    // final count past posted + 5.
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
        ASSERT_EQ(S_OK, Queue(c.word, c.argument));
        // Queue only signals the event; the filter's command thread acts later, so the effect has
        // to be polled for.
        EXPECT_TRUE(WaitUntil(c.done));
    }
    // The words ignored posted nothing: the last one is the fifth.
    EXPECT_TRUE(WaitUntil([&] { return playback.queueLength() == 0; }));
    EXPECT_EQ(posted + 5, playback.lastTicket());
}

TEST_F(DemuxController, NoControllerWhenDisabledAndNoCommandThreadWithoutAnEventName) {
    ASSERT_EQ(S_OK, OpenFile(WritePlanFile("demux_ctl_disabled.avi"), false));
    ConnectRenderers();
    ASSERT_EQ(S_OK, control->Run());
    // The track list goes out (to nobody) after the attach step.
    ASSERT_TRUE(WaitFor(video, [](const auto& events) { return !SamplesOf(events).empty(); }));
    EXPECT_FALSE(demux.object->Link().Get());
    EXPECT_FALSE(demux.object->Link().CommandThreadRunning());
    EXPECT_TRUE(Record().empty());
    TearDown();
    ComTest::SetUp();

    // Set before opening, because the filter registers while it is being connected.
    ASSERT_EQ(S_OK, double_.test()->SetEventName(nullptr));
    ASSERT_EQ(S_OK, OpenFile(WritePlanFile("demux_ctl_noevent.avi")));
    ASSERT_TRUE(double_.WaitForCall("SetFileName", kCallBound));
    EXPECT_EQ("Register " + std::to_string(GetCurrentProcessId()) + " -> null", Record().front());
    // The controller stays attached without an event name; only the command thread is left out,
    // having no event to wait on.
    EXPECT_TRUE(demux.object->Link().Get());
    EXPECT_FALSE(demux.object->Link().CommandThreadRunning());
}

}  // namespace
}  // namespace vexo::test
