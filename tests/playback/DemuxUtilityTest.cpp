// The playback controller on authored files, seen through a recording host: opening, the play list
// switch, Dispatch and its follow-ups, and the event queue with its main-thread walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "PlaybackFiles.h"
#include "RecordingHost.h"
#include "playback/DemuxUtility.h"

namespace vexo {
namespace {

using namespace std::chrono_literals;

using test::MainButton;
using Role = AuthoredSegment::Role;

// Authored on first use and then kept for the whole run. The tests share it, so those that damage
// a file work on a copy of its bytes.
const AuthoredFile& menuFile() {
    static const AuthoredFile file = test::menuFile();
    return file;
}

// The menu in its chunk form, ready to be placed in a segment where the controller must not accept
// it.
std::vector<std::byte> menuChunk() { return MenuChunkUtility::writeMenu(*menuFile().menu); }

// One controller with all it needs, built new for each test or loop pass so that no queue, host
// call or menu state carries over.
struct Controller {
    explicit Controller(std::vector<std::byte> bytes) : file(std::move(bytes)) {}

    // Opens, then applies the play list as the filter does once its pins exist; the calls so far are dropped.
    void openAndApply() {
        // A failed ASSERT in a helper leaves the helper and not the test that called it, so the
        // checks of that test still run.
        ASSERT_EQ(utility.open(reader), kS_OK);
        utility.applyPlayList();
        host.takeCalls();
    }
    // Segments are told apart by their start position in the file; tests compare it with
    // startOf().
    std::uint64_t currentStart() const { return utility.currentSegment()->segmentStart(); }
    // Moves the highlight with the pointer, so a following Return acts on this button. The five
    // pixels keep the point inside the left edge. The move is itself a dispatch, so a test that
    // checks exact host calls has to drop them after it.
    void pointAt(MainButton b) { utility.dispatch(MenuEventId::MouseMove, test::kButtonLeft + 5, test::buttonY(b)); }

    // The order of the members matters, as they are built from top to bottom: the reader needs the
    // bytes, and the controller needs the host and the trick step. Destruction runs the other way,
    // so the controller goes first.
    std::vector<std::byte> file;
    MemoryReader reader{file};
    test::RecordingHost host;
    std::atomic<std::int32_t> trickStep{0};
    DemuxUtility utility{host, trickStep};
};

// Counts from zero among the segments of one role, so the second menu segment is nth = 1.
std::uint64_t startOf(Role role, std::size_t nth = 0) { return test::segmentOf(menuFile(), role, nth).layout.start; }

bool contains(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// ---- opening ---------------------------------------------------------------------------------------

TEST(DemuxUtility, APlainFileSelectsItsFirstStreamsAndIgnoresEveryEvent) {
    Controller c(test::fileWithMenuListAt({}, -1, 2));
    ASSERT_EQ(c.utility.open(c.reader), kS_OK);
    EXPECT_FALSE(c.utility.hasMenu());
    EXPECT_FALSE(c.host.menuMode());
    EXPECT_TRUE(c.utility.hasExtendedFeatures());  // two audio streams
    EXPECT_EQ(c.currentStart(), 0u);
    // The numbers are the stream, its start, its counter and its end. Video is stream 0, the two
    // audio streams are 1 and 2, and the subtitle is 3, which is why the first subtitle cursor
    // names stream 3.
    EXPECT_EQ(c.utility.cursors().cursor(StreamKind::Video), (StreamCursor{0, 0, 0, 3}));
    EXPECT_EQ(c.utility.cursors().cursor(StreamKind::Audio), (StreamCursor{1, 0, 0, 3}));
    EXPECT_EQ(c.utility.cursors().cursor(StreamKind::Subtitle), (StreamCursor{3, 0, 0, 1}));
    EXPECT_EQ(c.utility.reportedDuration(), 3 * 400000);
    EXPECT_EQ(c.utility.audioCount(), 2);
    EXPECT_EQ(c.utility.subtitleCount(), 1);

    c.host.takeCalls();
    // Set by hand, because an ignored event must still clear a pending seek; otherwise the host
    // would go on waiting for a seek that never comes.
    c.host.setSeekPending(true);
    // Runs through the event values up to 17, which is TitleEnd. None may reach the callback of
    // the host when there is no menu.
    for (std::int32_t event = 0; event <= 17; ++event) {
        EXPECT_EQ(c.utility.dispatch(static_cast<MenuEventId>(event), 1, 2), DispatchOutcome::Nothing) << event;
        EXPECT_EQ(c.utility.lastNavigationResult(), 5) << event;
    }
    EXPECT_EQ(c.host.calls(), std::vector<std::string>{});
    EXPECT_FALSE(c.host.seekPending());
    // False says that there was no play list to switch to; a menu file gives true here.
    EXPECT_EQ(c.utility.applyPlayList(), false);
}

TEST(DemuxUtility, AMenuTheControllerMustNotUseLeavesAPlainFile) {
    std::vector<std::byte> tooLong = menuFile().bytes;
    // The size field follows the four-byte tag of the chunk. Set to the length of the whole file,
    // it makes a chunk that starts further in end past the last byte.
    test::overwriteU32LE(tooLong, test::menuChunkPosition(menuFile()) + 4, static_cast<std::uint32_t>(tooLong.size()));
    std::vector<std::byte> wrapping = menuFile().bytes;
    // With the eight header bytes this size comes to exactly 2 to the power of 32, which is 0 in
    // 32-bit arithmetic. A check done in 32 bits would take the chunk for one that fits.
    test::overwriteU32LE(wrapping, test::menuChunkPosition(menuFile()) + 4, 0xFFFFFFF8u);
    std::vector<std::byte> badMenuSegment = menuFile().bytes;
    // Here the menu chunk is left intact and the segment its starting menu points to is broken, so
    // the menu must be given up after it has been read.
    test::overwrite(badMenuSegment, startOf(Role::Menu), "JUNK");

    struct Case {
        const char* what;
        std::vector<std::byte> file;
    };
    // The first row numbers segments from zero, so index 2 is the third. The second row has the
    // right position but another segment tag.
    const Case cases[] = {
        {"the menu list in the third segment", test::fileWithMenuListAt(menuChunk(), 2)},
        {"a second segment tagged MRIF", test::fileWithMenuListAt(menuChunk(), 1, 3, FourCC("MRIF"))},
        {"a menu chunk larger than the file", tooLong},
        {"a menu chunk whose size wraps in 32 bits", wrapping},
        {"a starting menu whose segment does not parse", badMenuSegment},
    };
    // In each case the file still opens and plays from its first segment, up to the last video
    // entry, with no menu mode and no callbacks.
    for (const Case& k : cases) {
        Controller c(k.file);
        ASSERT_EQ(c.utility.open(c.reader), kS_OK) << k.what;
        EXPECT_FALSE(c.utility.hasMenu()) << k.what;
        EXPECT_FALSE(c.host.menuMode()) << k.what;
        EXPECT_EQ(c.currentStart(), 0u) << k.what;
        EXPECT_EQ(c.utility.cursors().cursor(StreamKind::Video).end,
                  static_cast<std::int32_t>(c.utility.currentSegment()->entryCount(0)))
            << k.what;
        EXPECT_EQ(c.utility.dispatch(MenuEventId::Return, 0, 0), DispatchOutcome::Nothing) << k.what;
        EXPECT_FALSE(c.host.called("callback 5 0 0")) << k.what;
    }
}

// Without a first segment there is nothing to fall back to, so this damage fails the open, unlike
// a broken menu segment.
TEST(DemuxUtility, AFileWhoseFirstSegmentDoesNotParseDoesNotOpen) {
    std::vector<std::byte> bytes = menuFile().bytes;
    test::overwrite(bytes, 0, "JUNK");
    Controller c(bytes);
    EXPECT_EQ(c.utility.open(c.reader), kE_FAIL);
}

TEST(DemuxUtility, AMenuFileStartsOnItsStartingMenu) {
    Controller c(menuFile().bytes);
    ASSERT_EQ(c.utility.open(c.reader), kS_OK);
    EXPECT_TRUE(c.utility.hasMenu());
    EXPECT_TRUE(c.host.menuMode());
    EXPECT_EQ(c.currentStart(), 0u);  // until the filter applies the play list with its pins
    // The menu's segment is the second one parsed: its length is the one reported.
    EXPECT_EQ(c.utility.reportedDuration(), 20 * 400000);
    EXPECT_EQ(c.utility.fileLength(), menuFile().bytes.size());
    c.host.takeCalls();

    // The move to the menu segment happens here and not in open(), and true reports that it took
    // place.
    EXPECT_TRUE(c.utility.applyPlayList());
    EXPECT_EQ(c.currentStart(), startOf(Role::Menu));
    EXPECT_TRUE(c.utility.isMenuSegment());
    // The exact order is checked. The duration is 20 frames of 400000, which makes 8000000.
    EXPECT_EQ(c.host.calls(), (std::vector<std::string>{"mediaTypeChanged", "timing 400000 8000000", "audioOn",
                                                        "overlayClear", "subtitleOn", "notifyCurrentTracks"}));
    const MenuDriver& d = c.utility.driver();
    // Start and counter are equal because nothing has been read yet.
    EXPECT_EQ(c.utility.cursors().cursor(StreamKind::Video),
              (StreamCursor{0, d.videoStartFrame(), d.videoStartFrame(), d.videoEndFrame()}));
    EXPECT_EQ(c.utility.cursors().cursor(StreamKind::Subtitle).stream, static_cast<std::uint32_t>(d.subtitleStream()));
    EXPECT_EQ(c.utility.cursors().cursor(StreamKind::Subtitle).start, d.subtitleStartFrame());
}

TEST(DemuxUtility, ASecondOpenStartsAfresh) {
    Controller c(menuFile().bytes);
    c.openAndApply();
    // A file without a menu, so menu mode, the driver's model and the current segment must all be
    // replaced, not just the reader.
    std::vector<std::byte> plain = test::fileWithMenuListAt({}, -1, 1);
    MemoryReader other(plain);
    ASSERT_EQ(c.utility.open(other), kS_OK);
    EXPECT_FALSE(c.utility.hasMenu());
    EXPECT_FALSE(c.host.menuMode());
    EXPECT_FALSE(c.utility.driver().hasModel());
    EXPECT_EQ(c.currentStart(), 0u);
    EXPECT_EQ(c.utility.currentSegment()->streamCount(), 4u);
}

// ---- Dispatch ----------------------------------------------------------------------------------------

TEST(DemuxUtility, ArrowsMoveTheHighlightInPlace) {
    Controller c(menuFile().bytes);
    c.openAndApply();
    const std::uint64_t menu = c.currentStart();

    // Nothing means that the file position stays; it does not mean that the event failed. The
    // navigation result 0 on the next line is the sign that the highlight moved.
    EXPECT_EQ(c.utility.dispatch(MenuEventId::DownArrow, 0, 0), DispatchOutcome::Nothing);
    EXPECT_EQ(c.utility.lastNavigationResult(), 0);
    EXPECT_EQ(c.utility.driver().playKind(), PlayKind::InPlace);
    // No media type or timing call appears, because the segment stays the same and just the
    // overlay and the subtitle stream are renewed.
    EXPECT_EQ(c.host.calls(),
              (std::vector<std::string>{"callback 4 0 0", "overlayClear", "subtitleOn", "notifyCurrentTracks"}));
    EXPECT_EQ(c.utility.cursors().cursor(StreamKind::Subtitle).start, c.utility.driver().subtitleStartFrame());
    EXPECT_EQ(c.currentStart(), menu);

    // Up from the top button goes nowhere.
    c.utility.dispatch(MenuEventId::UpArrow, 0, 0);
    c.host.takeCalls();
    // The Up before this one took back the Down, so this press starts on the top button. The
    // callback is told of it all the same, but no overlay work follows.
    EXPECT_EQ(c.utility.dispatch(MenuEventId::UpArrow, 0, 0), DispatchOutcome::Nothing);
    EXPECT_EQ(c.utility.lastNavigationResult(), 5);
    EXPECT_EQ(c.host.calls(), std::vector<std::string>{"callback 3 0 0"});
}

// A Return that leads nowhere must not leave the seek flag set, or the host would wait for a
// reposition that no one carries out.
TEST(DemuxUtility, ASelectThatDoesNothingLeavesNoSeekPending) {
    for (MainButton b : {MainButton::Idle, MainButton::Next}) {
        Controller c(menuFile().bytes);
        c.openAndApply();
        c.pointAt(b);
        EXPECT_EQ(c.utility.dispatch(MenuEventId::Return, 0, 0), DispatchOutcome::Nothing);
        EXPECT_FALSE(c.host.seekPending());
        EXPECT_EQ(c.currentStart(), startOf(Role::Menu));
    }
}

TEST(DemuxUtility, SelectingATitleMovesToItsSegment) {
    // Both answers the host can give to a title change are tried: renewing the times in place, or
    // asking for the whole graph to be restarted.
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "restart on title change" : "times restart in place");
        Controller c(menuFile().bytes);
        c.host.restart = restart;
        c.openAndApply();

        // Both records are queued before the walk, so one pass starts the title and then meets an
        // arrow meant for the menu that is already gone.
        c.utility.post(MenuEventId::Return, 0, 0);
        c.utility.post(MenuEventId::LeftArrow, 0, 0);
        EXPECT_EQ(c.utility.dispatchQueued(), restart);
        const auto calls = c.host.calls();

        EXPECT_EQ(c.utility.driver().playKind(), PlayKind::Title);
        EXPECT_EQ(c.currentStart(), startOf(Role::Title));
        EXPECT_FALSE(c.utility.isMenuSegment());
        EXPECT_TRUE(c.host.titleChanged);
        EXPECT_TRUE(contains(calls, "controllerSeekFlag"));
        EXPECT_TRUE(contains(calls, "mediaTypeChanged"));
        EXPECT_TRUE(contains(calls, "publishTrackList"));
        EXPECT_TRUE(contains(calls, "timing 400000 " + std::to_string(test::kTitleFrames * 400000)));
        // A title plays to the end of its segment.
        EXPECT_EQ(c.utility.cursors().cursor(StreamKind::Video).end, static_cast<std::int32_t>(test::kTitleFrames));
        // Times are reset and delivery is switched on again just when the graph keeps running.
        // With a restart, delivery stays off at the end of the pass.
        EXPECT_EQ(contains(calls, "resetTiming"), !restart);
        EXPECT_EQ(c.utility.deliveryEnabled(), !restart);

        // The seek repositions (seek pending was set), then the arrow finds no menu; the restart comes last,
        // from behind every record queued before it.
        const auto at = [&](const std::string& call) {
            // Gives the position of a call in the recording, so two calls can be compared by
            // order.
            return std::find(calls.begin(), calls.end(), call) - calls.begin();
        };
        EXPECT_LT(at("controllerSeek pending"), at("callback 1 0 0"));
        // The track list goes out with the new title's duration (its SetDuration) in place.
        EXPECT_LT(at("timing 400000 " + std::to_string(test::kTitleFrames * 400000)), at("publishTrackList"));
        if (restart) {
            EXPECT_EQ(calls.back(), "requestRestart");
        }
        EXPECT_FALSE(contains(calls, "flush"));
        EXPECT_FALSE(c.host.seekPending());
        EXPECT_EQ(c.utility.queueLength(), 0u);
    }
}

// The end of a title does not navigate by itself: the host hears of it, and no segment or stream
// changes.
TEST(DemuxUtility, ATitleEndReachesTheCallbackOnly) {
    Controller c(menuFile().bytes);
    c.openAndApply();
    EXPECT_EQ(c.utility.dispatch(MenuEventId::TitleEnd, 0, 0), DispatchOutcome::Nothing);
    EXPECT_EQ(c.host.calls(), std::vector<std::string>{"callback 17 0 0"});
}

TEST(DemuxUtility, AMenuThatEndsStartsOverInPlace) {
    Controller c(menuFile().bytes);
    c.openAndApply();
    ChunkLocation chunk;
    // Reads ahead so that the counter has left the start frame. Without this the check for the
    // rewind below would pass even if nothing had been rewound.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(c.utility.cursors().getNextChunk(StreamKind::Video, chunk), kS_OK);

    c.utility.post(MenuEventId::MenuFinished, 0, 0);
    c.utility.dispatchQueued();
    EXPECT_EQ(c.utility.driver().playKind(), PlayKind::SameMenu);
    // Rewound, the streams that ended are read again; no seek happens, so the loop runs on seamlessly.
    EXPECT_EQ(c.utility.cursors().cursor(StreamKind::Video).counter, c.utility.driver().videoStartFrame());
    // The word idle shows that no seek was pending, in contrast to the pending one when a title
    // starts.
    EXPECT_EQ(c.host.calls(), (std::vector<std::string>{"callback 6 0 0", "clearFinished", "controllerSeek idle"}));
}

TEST(DemuxUtility, AMenuEndPostedJustBeforeATitleStartedLeavesTheTitlePlaying) {
    Controller c(menuFile().bytes);
    c.openAndApply();
    c.utility.post(MenuEventId::Return, 0, 0);
    // This record is out of date by the time it is reached, because the Return before it has
    // already started the title. It must not be taken for the end of that title or bring the menu
    // back.
    c.utility.post(MenuEventId::MenuFinished, 0, 0);
    c.utility.dispatchQueued();
    EXPECT_EQ(c.utility.lastNavigationResult(), toInt(NavResult::NothingToDo));
    EXPECT_EQ(c.currentStart(), startOf(Role::Title));
    EXPECT_EQ(c.utility.driver().navigationState(), NavigationState::TitlePlaying);
}

TEST(DemuxUtility, AMoveToAnotherSegmentAlwaysRepositions) {
    Controller c(menuFile().bytes);
    c.openAndApply();
    // To the other menu, in the second menu segment: a new menu, moved.
    c.pointAt(MainButton::Other);
    // Drops the calls made by pointing, so what is found below comes from the Return alone.
    c.host.takeCalls();
    EXPECT_EQ(c.utility.dispatch(MenuEventId::Return, 0, 0), DispatchOutcome::Reposition);
    EXPECT_EQ(c.utility.driver().playKind(), PlayKind::Menu);
    EXPECT_EQ(c.currentStart(), startOf(Role::Menu, 1));
    EXPECT_TRUE(c.host.seekPending());
    EXPECT_TRUE(c.host.called("resetTiming"));

    // Its end action starts the title: MenuFinished sets no seek pending itself, yet the move repositions.
    c.host.setSeekPending(false);
    c.host.takeCalls();
    c.utility.post(MenuEventId::MenuFinished, 0, 0);
    c.utility.dispatchQueued();
    EXPECT_EQ(c.utility.driver().playKind(), PlayKind::Title);
    EXPECT_EQ(c.currentStart(), startOf(Role::Title));
    EXPECT_TRUE(c.host.called("controllerSeek pending"));
}

// The place to resume at is taken when the title is left, from the video chunk the host reports at
// that moment. It is then rounded down to a key frame, since decoding has to begin on one.
TEST(DemuxUtility, ResumeStartsATitleAtTheKeyFrameBeforeWhereItWasLeftForAMenu) {
    Controller c(menuFile().bytes);
    c.openAndApply();
    // A title never played starts at its start.
    c.pointAt(MainButton::Resume);
    EXPECT_EQ(c.utility.dispatch(MenuEventId::Return, 0, 0), DispatchOutcome::Reposition);
    EXPECT_EQ(c.utility.driver().playKind(), PlayKind::Resume);
    EXPECT_EQ(c.currentStart(), startOf(Role::Title));
    EXPECT_EQ(c.utility.driver().videoStartFrame(), 0);
    EXPECT_TRUE(c.host.seekPending());

    // Left for the menu at frame 27 (key frames every 10): resumed at 20, with the cursor there.
    c.host.videoChunk = 27;
    // Leaving the title stores its position: 27 lies between the key frames 20 and 30, so 20 is
    // used.
    EXPECT_EQ(c.utility.dispatch(MenuEventId::RootMenu, 0, 0), DispatchOutcome::Reposition);
    ASSERT_TRUE(c.utility.isMenuSegment());
    c.host.videoChunk = 3;  // the menu's own frames do not count
    c.pointAt(MainButton::Resume);
    EXPECT_EQ(c.utility.dispatch(MenuEventId::Return, 0, 0), DispatchOutcome::Reposition);
    EXPECT_EQ(c.currentStart(), startOf(Role::Title));
    EXPECT_EQ(c.utility.driver().videoStartFrame(), 20);
    // The cursor has to agree with the driver, or reading would begin at another frame than the
    // one announced.
    EXPECT_EQ(c.utility.cursors().cursor(StreamKind::Video).start, 20);

    // A title that played to its end starts over.
    c.host.videoChunk = 49;
    // The end of the title discards the place to resume at. If 49 had been kept, the title would
    // start again at 40 and not at 0.
    EXPECT_EQ(c.utility.dispatch(MenuEventId::TitleEnd, 0, 0), DispatchOutcome::Nothing);
    EXPECT_EQ(c.utility.dispatch(MenuEventId::RootMenu, 0, 0), DispatchOutcome::Reposition);
    c.pointAt(MainButton::Resume);
    EXPECT_EQ(c.utility.dispatch(MenuEventId::Return, 0, 0), DispatchOutcome::Reposition);
    EXPECT_EQ(c.utility.driver().videoStartFrame(), 0);
}

TEST(DemuxUtility, AFailedEventSwitchesNothing) {
    Controller c(menuFile().bytes);
    c.openAndApply();
    // No title plays, so there is no chapter 3: the driver holds no play list.
    EXPECT_EQ(c.utility.dispatch(MenuEventId::SeekChapter, 3, 0), DispatchOutcome::Nothing);
    EXPECT_EQ(c.utility.lastNavigationResult(), toInt(NavResult::NoTarget));
    EXPECT_EQ(c.currentStart(), startOf(Role::Menu));
    // The event and its arguments reach the callback even when the navigation then fails.
    EXPECT_EQ(c.host.calls(), std::vector<std::string>{"callback 10 3 0"});
    EXPECT_FALSE(c.host.seekPending());
}

TEST(DemuxUtility, ATitleSegmentThatDoesNotParseIsRefused) {
    std::vector<std::byte> bytes = menuFile().bytes;
    // The damage is to the title segment alone, so opening the file and showing the menu still
    // work and the error shows up when the title is selected.
    test::overwrite(bytes, startOf(Role::Title), "JUNK");
    Controller c(bytes);
    c.openAndApply();
    EXPECT_EQ(c.utility.dispatch(MenuEventId::Return, 0, 0), DispatchOutcome::Nothing);
    EXPECT_EQ(c.utility.lastNavigationResult(), 1);
    // The new segment has to be parsed before anything is given up, so the menu stays current and
    // can still be used.
    EXPECT_EQ(c.currentStart(), startOf(Role::Menu));
    EXPECT_TRUE(c.utility.isMenuSegment());
    EXPECT_FALSE(c.host.titleChanged);
    EXPECT_FALSE(c.host.seekPending());
    // The callback is the sole call: no flush, media type or timing may reach the host for a move
    // that was refused.
    EXPECT_EQ(c.host.calls(), std::vector<std::string>{"callback 5 0 0"});
}

// ---- the queue -----------------------------------------------------------------------------------------

TEST(DemuxUtility, PointerMovesAreDroppedWhileAnythingIsQueued) {
    // Posting needs no open file, so an empty one will do for the queue.
    Controller c({});
    // The first move enters an empty queue. The second and third find something queued and are
    // dropped, while the Return is kept, so two records remain out of four.
    c.utility.post(MenuEventId::MouseMove, 1, 1);
    EXPECT_EQ(c.utility.queueLength(), 1u);
    c.utility.post(MenuEventId::MouseMove, 2, 2);
    c.utility.post(MenuEventId::Return, 0, 0);
    c.utility.post(MenuEventId::MouseMove, 3, 3);
    EXPECT_EQ(c.utility.queueLength(), 2u);

    // While the host is stopped, postUnlessStopped drops even a click; once it runs again, the
    // same call adds the third record.
    c.host.isStopped = true;
    c.utility.postUnlessStopped(MenuEventId::LeftClick, 1, 1);
    EXPECT_EQ(c.utility.queueLength(), 2u);
    c.host.isStopped = false;
    c.utility.postUnlessStopped(MenuEventId::LeftClick, 1, 1);
    EXPECT_EQ(c.utility.queueLength(), 3u);
}

TEST(DemuxUtility, ARestartEndsThePassAndDropsWhatFollows) {
    Controller c(menuFile().bytes);
    c.openAndApply();
    c.utility.post(MenuEventId::DownArrow, 0, 0);
    // The restart record sits between two equal arrows, so the number of callbacks for DownArrow
    // tells whether the walk went on behind it.
    c.utility.post(MenuEventId::RestartGraph, 0, 0);
    c.utility.post(MenuEventId::DownArrow, 0, 0);
    EXPECT_TRUE(c.utility.dispatchQueued());
    const auto calls = c.host.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "callback 4 0 0"), 1);
    // The request comes last, after the queue has been given up, and the second arrow is not left
    // over for a later pass.
    EXPECT_EQ(calls.back(), "requestRestart");
    EXPECT_EQ(c.utility.queueLength(), 0u);
}

TEST(DemuxUtility, ARecordPostedByADispatchIsDispatchedInTheSamePass) {
    Controller c(menuFile().bytes);
    c.openAndApply();
    const std::int32_t first = c.utility.driver().currentButtonId();
    // Posts from inside a running dispatch, so post() must be callable at that point and the walk
    // must look at the queue again after each record.
    c.host.onCallback = [&](MenuEventId event) {
        if (event == MenuEventId::DownArrow) c.utility.post(MenuEventId::UpArrow, 0, 0);
    };
    c.utility.post(MenuEventId::DownArrow, 0, 0);
    EXPECT_FALSE(c.utility.dispatchQueued());
    EXPECT_TRUE(c.host.called("callback 3 0 0"));
    // The Up added during the pass takes back the Down, which ends on the button from the start.
    // With the added record left undone, the highlight would be one lower.
    EXPECT_EQ(c.utility.driver().currentButtonId(), first);
    EXPECT_EQ(c.utility.queueLength(), 0u);
}

TEST(DemuxUtility, AWaitForTheQueueEndsAfterTheEventTookEffect) {
    Controller c(menuFile().bytes);
    c.openAndApply();
    const std::int32_t first = c.utility.driver().currentButtonId();

    // The dispatch holds on until the waiter is about to wait, so the waiter sees the queue still full.
    std::atomic<bool> waiting{false};
    c.host.onCallback = [&](MenuEventId) {
        while (!waiting.load()) std::this_thread::yield();
    };
    c.utility.post(MenuEventId::DownArrow, 0, 0);
    // Neither starting value can pass for a result: 99 is not the length of this queue, and the
    // first button fails the check for a changed highlight.
    std::size_t left = 99;
    std::int32_t buttonSeen = first;
    std::thread waiter([&] {
        // Set just before the wait begins, as it releases the dispatch that is held in the
        // callback on the other thread.
        waiting = true;
        left = c.utility.waitUntilQueueEmpty(10s);
        // Read directly after the wait, which is the point of the test: an empty queue has to mean
        // that the event has taken effect, not merely that it was taken out.
        buttonSeen = c.utility.driver().currentButtonId();
    });
    c.utility.dispatchQueued();
    // The join comes before the results are read, because both are plain variables written by the
    // waiter.
    waiter.join();
    EXPECT_EQ(left, 0u);
    EXPECT_NE(buttonSeen, first);

    // Nobody walks the queue: the wait gives up after its bound.
    c.host.onCallback = nullptr;
    c.utility.post(MenuEventId::DownArrow, 0, 0);
    // The return value is the number of records still queued, so 1 tells the caller that the time
    // ran out.
    EXPECT_EQ(c.utility.waitUntilQueueEmpty(20ms), 1u);
}

}  // namespace
}  // namespace vexo
