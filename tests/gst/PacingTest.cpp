// While playing, vexodemux reads no further ahead of the playback than its lead, whatever the sinks take.
#include <gtest/gtest.h>

#include <thread>

#include "gst/DemuxRun.h"
#include "gst/GstTestFiles.h"
#include "support/MediaTime.h"

namespace vexo::gsttest {
namespace {

TEST(Pacing, ReadsNoFurtherThanTheLeadAheadOfThePlayback) {
    const TestFiles& files = testFiles();
    const nlohmann::json info = infoOf(files.plain);
    const auto frame = info["segments"][0]["avg_frame_duration"].get<std::uint64_t>() * kNanosecondsPerUnit;
    constexpr GstClockTime kLead = 200 * GST_MSECOND;
    DemuxRun run(files.plain);
    g_object_set(run.demux(), "lead", kLead, nullptr);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.waitFor([](const auto& pads) { return pads.count("video") && !pads.at("video").buffers.empty(); }));
    // Looked at now and then while the 2-second title plays: the pushed pictures never run further ahead
    // than the lead (and the picture being waited for) of the clock's reading taken after them.
    std::size_t looks = 0;
    while (!run.ended() && looks < 15) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto pads = run.pads();
        const auto running = run.runningTime();
        ASSERT_TRUE(running);
        const PadRecord& v = pads.at("video");
        if (!v.buffers.empty()) {
            EXPECT_LE(v.buffers.back().pts, *running + kLead + frame) << "look " << looks;
        }
        ++looks;
    }
    ASSERT_TRUE(run.waitForEnd());
    // The last picture went out no sooner than the lead before its time.
    const std::vector<Packet> video = packetsOf(files.plain, 0, 0);
    const auto ended = run.runningTime();
    ASSERT_TRUE(ended);
    EXPECT_GE(*ended + kLead, (video.size() - 1) * frame);
    EXPECT_FALSE(run.error());
    EXPECT_EQ(run.pads().at("video").buffers.size(), packetsOf(files.plain, 0, 0).size());
}

}  // namespace
}  // namespace vexo::gsttest
