// Seeking: a time seek in a title resumes at the key frame at or before the position, with the filter's
// times starting again at 0; a menu is not repositioned from outside; titles and chapters, chosen as
// table of contents entries, start at the frame `vexo navigate` gives their section.
#include <gtest/gtest.h>

#include <gst/video/navigation.h>

#include <algorithm>

#include "gst/DemuxRun.h"
#include "gst/GstTestFiles.h"
#include "support/MediaTime.h"
#include "tools/DemoSample.h"

namespace vexo::gsttest {
namespace {

// The tests play a file in a DemuxRun, send the demuxer a seek or a table of contents entry, and
// compare what its video pad recorded with what the command line tool and the packet list say
// about the same file. A record keeps the buffers from before a flush, so the last value of
// buffersAtFlush is the index where delivery after the newest flush begins. Pictures are matched
// by entry number and checksum, their times count from 0 after each reposition, and the segment's
// time holds the position in the title.
constexpr std::uint64_t kNs = kNanosecondsPerUnit;

// The position goes in the start field whatever the rate, and the stop is left as it is (type
// NONE). For a negative rate it is therefore the picture to step back from.
GstEvent* seekTo(std::uint64_t ns, double rate = 1.0) {
    return gst_event_new_seek(rate, GST_FORMAT_TIME, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH), GST_SEEK_TYPE_SET,
                              static_cast<gint64>(ns), GST_SEEK_TYPE_NONE, -1);
}

// For frame 25 the expected delivery is video[20] onwards: video.size() - 20 buffers, the first
// timed 0 and the segment's time at 20 frames.
TEST(Seek, TimeSeekInATitleResumesAtTheKeyFrameBeforeWithTimesFromZero) {
    const TestFiles& files = testFiles();
    const nlohmann::json info = infoOf(files.plain);
    const auto frameDuration = info["segments"][0]["avg_frame_duration"].get<std::int64_t>();
    const std::vector<Packet> video = packetsOf(files.plain, 0, 0);
    struct Case {
        std::size_t frame;  // sought
        std::size_t key;    // where delivery resumes
    };
    // The title's key frames are 10 apart.
    for (const Case c : {Case{25, 20}, Case{20, 20}, Case{0, 0}, Case{49, 40}}) {
        SCOPED_TRACE(c.frame);
        // Guards the table itself: the file must really have a key frame where the case expects
        // delivery to resume.
        ASSERT_TRUE(video.at(c.key).key);
        DemuxRun run(files.plain);
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(run.waitForEnd());
        // The first end has been seen already. It is forgotten before the seek, so that the next
        // waitForEnd stands for the end of what the seek delivers.
        run.clearEnded();
        ASSERT_TRUE(run.sendToDemux(seekTo(c.frame * frameDuration * kNs)));
        ASSERT_TRUE(run.waitForEnd());
        ASSERT_FALSE(run.error()) << *run.error();
        const PadRecord v = run.pads().at("video");
        ASSERT_FALSE(v.buffersAtFlush.empty());
        // The number of buffers recorded when the flush came, hence the index of the first one
        // after it.
        const std::size_t first = v.buffersAtFlush.back();
        ASSERT_EQ(v.buffers.size() - first, video.size() - c.key);
        for (std::size_t k = first; k < v.buffers.size(); ++k) {
            const Packet& p = video[c.key + (k - first)];
            EXPECT_EQ(v.buffers[k].offset, p.entry);
            EXPECT_EQ(v.buffers[k].crc, p.crc);
            EXPECT_EQ(v.buffers[k].pts, (k - first) * frameDuration * kNs);
        }
        EXPECT_TRUE(v.buffers[first].discont);
        // Buffer times restart at 0, so only the segment's time tells where in the title they
        // belong: 20 frames for a seek to frame 25.
        EXPECT_EQ(v.segmentTimes.back(), c.key * frameDuration * kNs);
    }
}

// Trick play: a rate above 1 steps forward over the key frames, a negative one backward; each picture is
// timed as a frame, and the segment says the rate is applied. Slow motion has no step.
TEST(Seek, RatesStepOverTheKeyFrames) {
    const TestFiles& files = testFiles();
    const nlohmann::json info = infoOf(files.plain);
    const auto frameDuration = info["segments"][0]["avg_frame_duration"].get<std::int64_t>();
    const std::vector<Packet> video = packetsOf(files.plain, 0, 0);
    // Entry numbers, not positions in this list, since a buffer's offset is compared with them.
    std::vector<std::size_t> keys;
    for (const Packet& p : video)
        if (p.key) keys.push_back(p.entry);
    // With fewer key frames, stepping over them in order could hardly be told from a single jump.
    ASSERT_GE(keys.size(), 3u);
    struct Case {
        double rate;
        std::size_t fromFrame;
        std::vector<std::size_t> entries;  // delivered after the seek
    };
    // Keys 0, 10, 20 become 20, 10, 0. Sought from the last frame, the backward run begins at the
    // last key frame and ends at the first.
    const std::vector<std::size_t> backward(keys.rbegin(), keys.rend());
    for (const Case& c : {Case{2.0, 0, keys}, Case{-1.0, video.size() - 1, backward}}) {
        SCOPED_TRACE(c.rate);
        DemuxRun run(files.plain);
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(run.waitForEnd());
        run.clearEnded();
        ASSERT_TRUE(run.sendToDemux(seekTo(c.fromFrame * frameDuration * kNs, c.rate)));
        ASSERT_TRUE(run.waitForEnd());
        const PadRecord v = run.pads().at("video");
        const std::size_t first = v.buffersAtFlush.back();
        ASSERT_EQ(v.buffers.size() - first, c.entries.size());
        for (std::size_t k = first; k < v.buffers.size(); ++k) {
            EXPECT_EQ(v.buffers[k].offset, c.entries[k - first]);
            EXPECT_FALSE(v.buffers[k].delta);
            // The times advance by one frame a picture, though the key frames lie further apart:
            // the second picture is due after one frame duration, at either rate.
            EXPECT_EQ(v.buffers[k].pts, (k - first) * frameDuration * kNs);
        }
    }
    DemuxRun run(files.plain);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.waitForEnd());
    // Position 0 is accepted at other rates in the same state, after the end, so the refusal comes
    // from the rate of 0.5.
    EXPECT_FALSE(run.sendToDemux(seekTo(0, 0.5)));
}

// The query is answered by the video pad, and only once a picture has been pushed is the menu sure
// to be what plays. Two commands are looked for; others may be in the list.
TEST(Seek, NavigationCommandsAreWhatTheMenuOrTheTitleTakes) {
    DemuxRun run(testFiles().menu);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.waitFor([](const auto& pads) { return pads.count("video") && !pads.at("video").buffers.empty(); }));
    // This returns a reference of our own, given back at the end of the test.
    GstPad* video = gst_element_get_static_pad(run.demux(), "video");
    GstQuery* query = gst_navigation_query_new_commands();
    ASSERT_TRUE(gst_pad_query(video, query));
    guint n = 0;
    ASSERT_TRUE(gst_navigation_query_parse_commands_length(query, &n));
    // The list is read in two steps: its length first, to size the vector, then each command by
    // its index.
    std::vector<GstNavigationCommand> commands(n);
    for (guint i = 0; i < n; ++i) gst_navigation_query_parse_commands_nth(query, i, &commands[i]);
    EXPECT_NE(std::find(commands.begin(), commands.end(), GST_NAVIGATION_COMMAND_ACTIVATE), commands.end());
    EXPECT_NE(std::find(commands.begin(), commands.end(), GST_NAVIGATION_COMMAND_UP), commands.end());
    gst_query_unref(query);
    gst_object_unref(video);
}

// The seek is the same flushing one that a title takes. It must be refused, and it must leave no
// trace: no flush may have reached the video pad.
TEST(Seek, MenusAreNotRepositionedFromOutside) {
    DemuxRun run(testFiles().menu);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.waitFor([](const auto& pads) { return pads.count("video") && !pads.at("video").buffers.empty(); }));
    EXPECT_FALSE(run.sendToDemux(seekTo(0)));
    EXPECT_TRUE(run.pads().at("video").buffersAtFlush.empty());
}

// Each case names one path twice, as entries for the element and as keys for the tool, and the two
// must stay in step. The tool's result gives the segment and start frame that the element's last
// reposition must match. The third case goes back from chapter 3 to chapter 1.
TEST(Seek, TitlesAndChaptersStartWhereTheNavigationPutsThem) {
    tooltest::TempDir dir;
    const tooltest::DemoFile demo = tooltest::authorDemo(dir);
    struct Case {
        std::vector<std::string> entries;
        std::string keys;
    };
    const std::vector<Case> cases = {
        {{"title-1"}, "title:1"},
        {{"title-1", "chapter-2"}, "title:1,chapter:2"},
        {{"title-1", "chapter-3", "chapter-1"}, "title:1,chapter:3,chapter:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        const tooltest::ToolResult nav = tooltest::runVexo({"navigate", demo.path, "--keys", c.keys});
        ASSERT_EQ(nav.status, 0) << nav.err;
        // The search starts one character before the final newline. For "a\nb\n" it finds the
        // newline at 1 and yields "b\n"; with a single line nothing is found, npos + 1 wraps to 0
        // and the whole output is taken.
        const std::string lastLine = nav.out.substr(nav.out.rfind('\n', nav.out.size() - 2) + 1);
        const nlohmann::json last = nlohmann::json::parse(lastLine);
        const nlohmann::json& item = last["items"][0];
        const auto startFrame = item["start_frame"].get<std::size_t>();
        const auto segmentStart = item["segment"].get<std::uint64_t>();
        const nlohmann::json info = infoOf(demo.path);
        // The tool names the segment by its start in the file, while packetsOf wants its index. If
        // no start matches, the -1 stays and the assertion below stops the test.
        int segment = -1;
        for (std::size_t i = 0; i < info["segments"].size(); ++i)
            if (info["segments"][i]["start"].get<std::uint64_t>() == segmentStart) segment = static_cast<int>(i);
        ASSERT_GE(segment, 0);
        const auto frameDuration = info["segments"][segment]["avg_frame_duration"].get<std::int64_t>();
        const std::vector<Packet> video = packetsOf(demo.path, segment, 0);

        // In real time: the title must not have played to its end (which ends the run) before the entries.
        DemuxRun run(demo.path, 0, true);
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(
            run.waitFor([](const auto& pads) { return pads.count("video") && !pads.at("video").buffers.empty(); }));
        for (const std::string& entry : c.entries) {
            // Messages up to here belong to earlier events and are skipped in the search below.
            const std::size_t before = run.elementMessages().size();
            ASSERT_TRUE(run.sendToDemux(gst_event_new_toc_select(entry.c_str()))) << entry;
            // The pass that dispatched this entry's event (14 a title, 10 a chapter, with its number): a pass
            // for another event (the menu's end, just before the title) may come between.
            const int event = entry.rfind("title-", 0) == 0 ? 14 : 10;
            // "chapter-3" gives 3, the number after the dash.
            const int number = std::stoi(entry.substr(entry.find('-') + 1));
            // Two messages are needed in this order: the dispatch of this entry's event, then a
            // navigation. Waiting for both keeps the next entry from being sent before this one
            // has taken effect.
            ASSERT_TRUE(run.waitForMessages([&](const std::vector<GstStructure*>& messages) {
                bool dispatched = false;
                for (std::size_t m = before; m < messages.size(); ++m) {
                    int e = 0, a = 0;
                    if (gst_structure_has_name(messages[m], "vexo-menu-event") &&
                        gst_structure_get_int(messages[m], "event", &e) &&
                        gst_structure_get_int(messages[m], "a", &a) && e == event && a == number)
                        dispatched = true;
                    if (dispatched && gst_structure_has_name(messages[m], "vexo-navigation")) return true;
                }
                return false;
            })) << entry;
        }
        // Three pictures after the newest flush are enough for the checks below, so the title need
        // not play to its end. The test for an empty list must come first, as back() needs an
        // element.
        ASSERT_TRUE(run.waitFor([&](const auto& pads) {
            const PadRecord& v = pads.at("video");
            return !v.buffersAtFlush.empty() && v.buffers.size() >= v.buffersAtFlush.back() + 3;
        }));
        ASSERT_FALSE(run.error()) << *run.error();
        const PadRecord v = run.pads().at("video");
        const std::size_t first = v.buffersAtFlush.back();
        // The section's own start frame, as the filter repositions there (not at a key frame before it).
        const std::size_t key = startFrame;
        for (std::size_t k = first; k < first + 3; ++k) {
            const Packet& p = video.at(key + (k - first));
            EXPECT_EQ(v.buffers[k].offset, p.entry);
            EXPECT_EQ(v.buffers[k].crc, p.crc);
            EXPECT_EQ(v.buffers[k].pts, (k - first) * frameDuration * kNs);
        }
        // For a section starting at frame 30, the three pictures are timed 0, 1 and 2 frames and
        // the segment's time is 30 frames.
        EXPECT_EQ(v.segmentTimes.back(), key * frameDuration * kNs);
    }
}

// The table of contents of a playing title: each chapter's name, and its start and stop in the title's
// stream time, where `vexo navigate` starts and ends its section (the last one running to the title's end).
TEST(Seek, TheContentsGiveThePlayingTitlesChaptersTheirTimes) {
    // The expected times are worked out first, by navigating to each chapter with the tool. Then
    // the contents are looked at twice, in the menu and after title 1 is chosen.
    tooltest::TempDir dir;
    const tooltest::DemoFile demo = tooltest::authorDemo(dir);
    const nlohmann::json info = infoOf(demo.path);
    const nlohmann::json& chapters = info["menu"]["titles"][0]["chapters"];
    ASSERT_GE(chapters.size(), 2u);
    struct Expected {
        std::string name;
        std::uint64_t start, stop;
    };
    std::vector<Expected> expected;
    // Chapters count from 1 in the keys and in the entries' ids, but from 0 in the JSON array,
    // hence the c - 1 below.
    for (std::size_t c = 1; c <= chapters.size(); ++c) {
        const tooltest::ToolResult nav =
            tooltest::runVexo({"navigate", demo.path, "--keys", "title:1,chapter:" + std::to_string(c)});
        ASSERT_EQ(nav.status, 0) << nav.err;
        const nlohmann::json item =
            nlohmann::json::parse(nav.out.substr(nav.out.rfind('\n', nav.out.size() - 2) + 1))["items"][0];
        int segment = -1;
        for (std::size_t i = 0; i < info["segments"].size(); ++i)
            if (info["segments"][i]["start"].get<std::uint64_t>() == item["segment"].get<std::uint64_t>())
                segment = static_cast<int>(i);
        ASSERT_GE(segment, 0);
        const auto frameDuration = info["segments"][segment]["avg_frame_duration"].get<std::uint64_t>();
        const auto frames = static_cast<std::int64_t>(packetsOf(demo.path, segment, 0).size());
        const auto end = item["end_frame"].get<std::int64_t>();
        // An end that is not after the start means the section runs to the title's end, and a
        // later end is cut to it. With 250 frames, a start of 50 and an end of 100 stop at 100; a
        // start of 200 and an end of 0, or of 300, stop at 250.
        const std::int64_t stop = end > item["start_frame"].get<std::int64_t>() ? std::min(end, frames) : frames;
        expected.push_back({chapters[c - 1]["name"].get<std::string>(),
                            item["start_frame"].get<std::uint64_t>() * frameDuration * kNs,
                            static_cast<std::uint64_t>(stop) * frameDuration * kNs});
    }
    // Checks the expected values themselves: sections may leave a gap but not overlap.
    for (std::size_t c = 0; c + 1 < expected.size(); ++c) EXPECT_LE(expected[c].stop, expected[c + 1].start) << c;

    DemuxRun run(demo.path, 0, true);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.waitFor([](const auto& pads) { return pads.count("video") && !pads.at("video").buffers.empty(); }));
    // In the menu no title plays: the contents name the titles only.
    const std::vector<std::vector<TocEntry>> before = run.tocs();
    ASSERT_FALSE(before.empty());
    for (const TocEntry& e : before.front()) EXPECT_EQ(e.uid.rfind("title-", 0), 0u) << e.uid;
    ASSERT_TRUE(run.sendToDemux(gst_event_new_toc_select("title-1")));
    std::vector<TocEntry> shown;
    // Contents without chapters may be posted before and after the event, so the wait goes on
    // until one holds a chapter, and that one is copied out for the checks.
    ASSERT_TRUE(run.waitForTocs([&](const std::vector<std::vector<TocEntry>>& tocs) {
        for (const std::vector<TocEntry>& toc : tocs) {
            if (std::any_of(toc.begin(), toc.end(),
                            [](const TocEntry& e) { return e.uid.rfind("chapter-", 0) == 0; })) {
                shown = toc;
                return true;
            }
        }
        return false;
    }));
    ASSERT_FALSE(run.error()) << *run.error();
    std::vector<TocEntry> shownChapters;
    // The list is flat, titles and chapters together. Filtering keeps the order, which the
    // comparison by index needs.
    for (const TocEntry& e : shown)
        if (e.uid.rfind("chapter-", 0) == 0) shownChapters.push_back(e);
    ASSERT_EQ(shownChapters.size(), expected.size());
    for (std::size_t c = 0; c < expected.size(); ++c) {
        SCOPED_TRACE(c + 1);
        EXPECT_EQ(shownChapters[c].uid, "chapter-" + std::to_string(c + 1));
        EXPECT_EQ(shownChapters[c].parent, "title-1");
        EXPECT_EQ(shownChapters[c].name, expected[c].name);
        EXPECT_EQ(shownChapters[c].start, static_cast<std::int64_t>(expected[c].start));
        EXPECT_EQ(shownChapters[c].stop, static_cast<std::int64_t>(expected[c].stop));
    }
}

}  // namespace
}  // namespace vexo::gsttest
