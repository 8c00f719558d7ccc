// While playing, vexodemux reads no further ahead of the playback than its lead, whatever the sinks take.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "gst/DemuxRun.h"
#include "gst/GstTestFiles.h"
#include "support/MediaTime.h"
#include "tools/DemoSample.h"

namespace vexo::gsttest {
namespace {

// Paused (while the pipeline starts) the element may read 2 seconds ahead; the title must be longer than
// that for the playing part to show: the demo's, of 10 seconds, extracted as a plain file.
TEST(Pacing, ReadsNoFurtherThanTheLeadAheadOfThePlayback) {
    tooltest::TempDir dir;
    const tooltest::DemoFile demo = tooltest::authorDemo(dir);
    const std::string title = dir.file("title.avi");
    // The demo's segments: the first, the menu list, two menu segments, the title.
    const tooltest::ToolResult extracted = tooltest::runVexo({"extract", demo.path, "--segment", "4", "-o", title});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    const nlohmann::json info = infoOf(title);
    const auto frame = info["segments"][0]["avg_frame_duration"].get<std::uint64_t>() * kNanosecondsPerUnit;
    constexpr GstClockTime kLead = 200 * GST_MSECOND;
    constexpr GstClockTime kPausedLead = 2 * GST_SECOND;
    DemuxRun run(title);
    g_object_set(run.demux(), "lead", kLead, nullptr);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.waitFor([](const auto& pads) { return pads.count("video") && !pads.at("video").buffers.empty(); }));
    // Looked at now and then while the title plays: the pushed pictures never run further ahead than the
    // lead of the clock's reading taken after them (nor, before it plays, past the paused lead), and the
    // picture being waited for.
    std::size_t looks = 0;
    while (!run.ended() && looks < 40) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto pads = run.pads();
        const auto running = run.runningTime();
        ASSERT_TRUE(running);
        const PadRecord& v = pads.at("video");
        if (!v.buffers.empty()) {
            EXPECT_LE(v.buffers.back().pts, std::max(*running + kLead, kPausedLead) + frame) << "look " << looks;
        }
        ++looks;
    }
    ASSERT_TRUE(run.waitForEnd(std::chrono::seconds(60)));
    // The last picture went out no sooner than the paused lead before its time.
    const std::vector<Packet> video = packetsOf(title, 0, 0);
    const auto ended = run.runningTime();
    ASSERT_TRUE(ended);
    EXPECT_GE(*ended + kPausedLead + kLead, (video.size() - 1) * frame);
    EXPECT_FALSE(run.error());
    EXPECT_EQ(run.pads().at("video").buffers.size(), video.size());
}

}  // namespace
}  // namespace vexo::gsttest
