// The track list as a stream collection, and the stream-selection event choosing the tracks that flow
// through the audio and subtitle pads.
#include <gtest/gtest.h>

#include <gst/video/navigation.h>

#include <functional>

#include "gst/DemuxRun.h"
#include "gst/DvdSubpicture.h"
#include "gst/GstTestFiles.h"

namespace vexo::gsttest {
namespace {

// The tests read the stream collection and selections a DemuxRun recorded, then change tracks by
// events sent to the demuxer's video pad and compare what the audio and subtitle pads delivered
// with the file's packets. The video is held while an event goes in, so that the switch comes
// before the file has played through. Streams are compared by the part of their id after the last
// slash; an id without one is kept whole, as npos + 1 wraps to 0.
std::string endOf(const std::string& id) { return id.substr(id.rfind('/') + 1); }

TEST(Tracks, CollectionListsEveryTrackWithLanguageAndName) {
    const TestFiles& files = testFiles();
    DemuxRun run(files.plain);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.waitForEnd());
    const auto collections = run.collections();
    ASSERT_FALSE(collections.empty());
    const auto& streams = collections.front();
    // The order matters too: names and languages below are matched to the streams by index.
    ASSERT_EQ(streams.size(), 4u);
    const char* names[] = {"video", "audio-1", "audio-2", "subtitle-1"};
    const char* languages[] = {"", "en", "fr", "en"};
    for (std::size_t i = 0; i < streams.size(); ++i) {
        EXPECT_EQ(endOf(streams[i].id), names[i]);
        EXPECT_EQ(streams[i].language, languages[i]) << names[i];
    }
    // Without menus the names come from the streams' codes.
    EXPECT_NE(streams[1].title.find("English"), std::string::npos) << streams[1].title;
    EXPECT_NE(streams[2].title.find("French"), std::string::npos) << streams[2].title;
    // At first the video and the first audio track play.
    const auto selections = run.selections();
    ASSERT_FALSE(selections.empty());
    // The subtitle track is in the collection but not selected at the start.
    ASSERT_EQ(selections.front().size(), 2u);
    EXPECT_EQ(endOf(selections.front()[1]), "audio-1");
}

// The list only borrows the strings' characters. The event takes copies of the ids, so the list
// alone is freed here and the strings need to live no longer than this call.
GstEvent* selectStreams(const std::vector<std::string>& streams) {
    GList* ids = nullptr;
    for (const std::string& id : streams) ids = g_list_append(ids, const_cast<char*>(id.c_str()));
    GstEvent* event = gst_event_new_select_streams(ids);
    g_list_free(ids);
    return event;
}

struct Selection {
    const char* name;
    // A function rather than an event, as sending gives the event away; it is made only when its
    // case runs.
    std::function<GstEvent*()> event;
    bool audio;            // the audio pad goes on delivering
    bool subtitles;        // the subtitle pad delivers the track's packets
    std::size_t selected;  // streams the selection reports
};

// Each case runs the file anew, so no selection carries over from the case before.
TEST(Tracks, SelectStreamsSwitchesTheTracksOfTheirPads) {
    const TestFiles& files = testFiles();
    const nlohmann::json info = infoOf(files.plain);
    const std::vector<Packet> subtitles = packetsOf(files.plain, 0, 3);
    const std::vector<Packet> audio = packetsOf(files.plain, 0, 1);
    ASSERT_EQ(info["segments"][0]["streams"][3]["kind"], "subtitle");
    const std::vector<Selection> cases = {
        {"subtitles on",
         [] {
             return selectStreams({"video", "audio-1", "subtitle-1"});
         },
         true, true, 3},
        {"audio off", [] { return selectStreams({"video"}); }, false, false, 1},
        // Another codec: the running decoders could not take it, so the first track stays.
        {"audio of another codec",
         [] {
             return selectStreams({"video", "audio-2"});
         },
         true, false, 2},
        {"key s: the next subtitle track",
         [] { return gst_navigation_event_new_key_press("s", GST_NAVIGATION_MODIFIER_NONE); }, true, true, 3},
        {"key a: the next audio track, of another codec",
         [] { return gst_navigation_event_new_key_press("a", GST_NAVIGATION_MODIFIER_NONE); }, true, false, 2},
    };
    for (const Selection& c : cases) {
        SCOPED_TRACE(c.name);
        DemuxRun run(files.plain);
        // Must be set before the start, or pictures could flow before the event is sent.
        run.holdVideo();
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(run.waitUntilVideoHeld());
        // What the audio pad had delivered by the time of the event. With audio off, the count
        // must stay exactly this.
        const std::size_t audioBefore = run.pads()["audio"].buffers.size();
        GstPad* video = gst_element_get_static_pad(run.demux(), "video");
        EXPECT_TRUE(gst_pad_send_event(video, c.event()));
        gst_object_unref(video);
        run.releaseVideo();
        ASSERT_TRUE(run.waitForEnd());
        ASSERT_FALSE(run.error()) << *run.error();
        const auto pads = run.pads();

        const auto& a = pads.at("audio").buffers;
        if (c.audio) {
            EXPECT_GT(a.size(), audioBefore + 1);
            // Compared from the first buffer on, with the first audio track's packets: a packet
            // skipped, repeated or taken from the other track would show.
            for (std::size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k].crc, audio.at(k).crc) << "audio buffer " << k;
        } else {
            EXPECT_EQ(a.size(), audioBefore);
        }
        const auto& s = pads.at("subtitle").buffers;
        if (c.subtitles) {
            ASSERT_EQ(s.size(), subtitles.size());
            for (std::size_t k = 0; k < s.size(); ++k) {
                const auto unit = gst::wrapAsDvdSubpicture(subtitles[k].data, 5'000'000);
                ASSERT_TRUE(unit);
                // The pad delivers the packet wrapped as a DVD subpicture, so its size is that of
                // the wrapped unit, not of the packet.
                EXPECT_EQ(s[k].size, unit->unit.size());
                // The packet's own time range: "Hi" from 0.5 to 1.0 seconds.
                EXPECT_EQ(s[k].pts, 500'000'000u);
                EXPECT_EQ(s[k].duration, 500'000'000u);
            }
        } else {
            EXPECT_TRUE(s.empty());
        }
        const auto selections = run.selections();
        // One selection from the start and at least one in answer to the event, even where the
        // requested audio track is not taken: then the last still counts two streams, the video
        // and the first audio track.
        ASSERT_GE(selections.size(), 2u);
        EXPECT_EQ(selections.back().size(), c.selected);
    }
}

}  // namespace
}  // namespace vexo::gsttest
