// vexodemux's pads against `vexo packets`: every buffer of every pad is the listed chunk (size and
// CRC), in the filter's order, with the filter's timestamps.
#include <gtest/gtest.h>

#include "gst/DemuxRun.h"
#include "gst/GstTestFiles.h"
#include "gst/DvdSubpicture.h"
#include "support/MediaTime.h"
#include "tools/DemoSample.h"

namespace vexo::gsttest {
namespace {

constexpr std::uint64_t kNs = kNanosecondsPerUnit;

struct StreamInfo {
    int number = 0;
    std::string kind;
    nlohmann::json json;
};

std::vector<StreamInfo> streamsOf(const nlohmann::json& info, int segment) {
    std::vector<StreamInfo> out;
    for (const auto& s : info["segments"][segment]["streams"]) out.push_back({s["number"].get<int>(), s["kind"], s});
    return out;
}

int firstStreamOfKind(const std::vector<StreamInfo>& streams, const std::string& kind) {
    for (const StreamInfo& s : streams)
        if (s.kind == kind) return s.number;
    return -1;
}

// The audio times as the filter counts them: MPEG frames at their fixed duration, other audio by bytes.
std::vector<std::int64_t> audioStarts(const nlohmann::json& stream, const std::vector<Packet>& packets) {
    const auto blockAlign = stream["block_align"].get<std::uint32_t>();
    const auto rate = stream["sample_rate"].get<std::uint32_t>();
    const auto bytesPerSec = stream["avg_bytes_per_sec"].get<std::uint32_t>();
    std::vector<std::int64_t> starts;
    std::int64_t t = 0;
    for (std::size_t c = 0; c < packets.size(); ++c) {
        if (blockAlign == kMpegFrameBlockAlign) {
            starts.push_back(static_cast<std::int64_t>(c) * audioBlockDuration(blockAlign, rate));
        } else {
            starts.push_back(t);
            t += bytesToUnits(packets[c].length, bytesPerSec);
        }
    }
    return starts;
}

void expectChunk(const PadBuffer& b, const Packet& p, const std::string& where) {
    EXPECT_EQ(b.size, p.length) << where;
    EXPECT_EQ(b.crc, p.crc) << where;
}

void expectPlainFileDelivered(const std::string& path) {
    const nlohmann::json info = infoOf(path);
    const std::vector<StreamInfo> streams = streamsOf(info, 0);
    const auto frameDuration = info["segments"][0]["avg_frame_duration"].get<std::int64_t>();
    const std::vector<Packet> video = packetsOf(path, 0, firstStreamOfKind(streams, "video"));
    const int audioNumber = firstStreamOfKind(streams, "audio");
    const std::vector<Packet> audio = packetsOf(path, 0, audioNumber);
    ASSERT_FALSE(video.empty());
    ASSERT_FALSE(audio.empty());

    DemuxRun run(path);
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.waitForEnd());
    ASSERT_FALSE(run.error()) << *run.error();
    const auto pads = run.pads();
    ASSERT_EQ(pads.count("video"), 1u);
    ASSERT_EQ(pads.count("audio"), 1u);

    const PadRecord& v = pads.at("video");
    ASSERT_EQ(v.buffers.size(), video.size());
    for (std::size_t k = 0; k < video.size(); ++k) {
        const std::string where = "video buffer " + std::to_string(k);
        expectChunk(v.buffers[k], video[k], where);
        EXPECT_EQ(v.buffers[k].offset, video[k].entry) << where;
        EXPECT_EQ(v.buffers[k].pts, static_cast<std::uint64_t>(k) * frameDuration * kNs) << where;
        EXPECT_EQ(v.buffers[k].duration, static_cast<std::uint64_t>(frameDuration) * kNs) << where;
        EXPECT_EQ(v.buffers[k].delta, !video[k].key) << where;
    }
    EXPECT_TRUE(v.buffers.front().discont);
    EXPECT_TRUE(v.eos);

    const PadRecord& a = pads.at("audio");
    const std::vector<std::int64_t> starts = audioStarts(streams[audioNumber].json, audio);
    // Audio is read while it lags the video: what lies past the video's end is not.
    ASSERT_LE(a.buffers.size(), audio.size());
    ASSERT_GE(a.buffers.size(), audio.size() - 1);
    for (std::size_t k = 0; k < a.buffers.size(); ++k) {
        const std::string where = "audio buffer " + std::to_string(k);
        expectChunk(a.buffers[k], audio[k], where);
        EXPECT_EQ(a.buffers[k].pts, static_cast<std::uint64_t>(starts[k]) * kNs) << where;
    }
    EXPECT_TRUE(a.eos);

    // A plain file's subtitles are off until a track is chosen: the pad only ends.
    if (pads.count("subtitle")) {
        EXPECT_TRUE(pads.at("subtitle").buffers.empty());
        EXPECT_TRUE(pads.at("subtitle").eos);
    }
}

// The chunks are cut from spans read ahead, or pulled alone when large: small chunks across the spans'
// edges (the controller's title), and pictures larger than a span with small audio chunks between them.
TEST(DemuxPads, PlainFileDeliversEveryVideoChunkAndTheFirstAudioTrackWithTheFilterTimes) {
    const TestFiles& files = testFiles();
    tooltest::TempDir dir;
    const tooltest::DemoFile large = tooltest::authorDemo(dir, [](nlohmann::ordered_json& d) {
        d["titles"][0]["video"] = {
            {"generate", "video"}, {"frames", 250}, {"key_interval", 12}, {"frame_bytes", 70000}};
    });
    const std::string largeTitle = dir.file("large-title.avi");
    // The demo's segments: the first, the menu list, two menu segments, the title.
    const tooltest::ToolResult extracted =
        tooltest::runVexo({"extract", large.path, "--segment", "4", "-o", largeTitle});
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    // Larger than the element's span of 64 KiB.
    ASSERT_GT(packetsOf(largeTitle, 0, 0).front().length, 64u * 1024u);
    for (const std::string& path : {files.plain, largeTitle}) {
        SCOPED_TRACE(path);
        expectPlainFileDelivered(path);
    }
}

TEST(DemuxPads, StartingMenuLoopsItsMediaWithTimesRunningOn) {
    const TestFiles& files = testFiles();
    const int segment = files.mainMenuSegment;
    const nlohmann::json info = infoOf(files.menu);
    const std::vector<StreamInfo> streams = streamsOf(info, segment);
    const auto frameDuration = info["segments"][segment]["avg_frame_duration"].get<std::int64_t>();
    const std::vector<Packet> video = packetsOf(files.menu, segment, firstStreamOfKind(streams, "video"));
    const int audioNumber = firstStreamOfKind(streams, "audio");
    const std::vector<Packet> audio = packetsOf(files.menu, segment, audioNumber);
    const std::vector<Packet> highlights = packetsOf(files.menu, segment, firstStreamOfKind(streams, "subtitle"));
    ASSERT_FALSE(video.empty());
    ASSERT_FALSE(highlights.empty());

    DemuxRun run(files.menu);
    ASSERT_TRUE(run.start());
    const std::size_t twoLoops = 2 * video.size();
    ASSERT_TRUE(run.waitFor([&](const auto& pads) {
        return pads.count("video") && pads.at("video").buffers.size() >= twoLoops;
    })) << "the menu did not play twice over";
    ASSERT_FALSE(run.error()) << *run.error();
    const auto pads = run.pads();

    const PadRecord& v = pads.at("video");
    for (std::size_t k = 0; k < twoLoops; ++k) {
        const Packet& p = video[k % video.size()];
        const std::string where = "video buffer " + std::to_string(k);
        expectChunk(v.buffers[k], p, where);
        EXPECT_EQ(v.buffers[k].offset, p.entry) << where;
        // The loop is seamless: no flush, the times run on.
        EXPECT_EQ(v.buffers[k].pts, static_cast<std::uint64_t>(k) * frameDuration * kNs) << where;
    }
    EXPECT_TRUE(std::find(v.events.begin(), v.events.end(), "flush-start") == v.events.end());

    ASSERT_EQ(pads.count("audio"), 1u);
    const PadRecord& a = pads.at("audio");
    const std::vector<std::int64_t> starts = audioStarts(streams[audioNumber].json, audio);
    ASSERT_GE(a.buffers.size(), audio.size() - 1);
    for (std::size_t k = 0; k + 1 < audio.size(); ++k) {
        const std::string where = "audio buffer " + std::to_string(k);
        expectChunk(a.buffers[k], audio[k], where);
        EXPECT_EQ(a.buffers[k].pts, static_cast<std::uint64_t>(starts[k]) * kNs) << where;
    }

    // The highlight of the current button: a listed packet as a DVD subpicture unit, shown until the next.
    ASSERT_EQ(pads.count("subtitle"), 1u);
    const PadRecord& s = pads.at("subtitle");
    EXPECT_EQ(s.caps, "subpicture/x-dvd");
    ASSERT_FALSE(s.buffers.empty());
    for (const PadBuffer& b : s.buffers) {
        ASSERT_LT(b.offset, highlights.size());
        const auto unit = gst::wrapAsDvdSubpicture(highlights[b.offset].data, std::nullopt);
        ASSERT_TRUE(unit);
        EXPECT_EQ(b.size, unit->unit.size());
        EXPECT_EQ(b.crc, crc32Of(reinterpret_cast<const std::uint8_t*>(unit->unit.data()), unit->unit.size()));
        EXPECT_EQ(b.duration, GST_CLOCK_TIME_NONE);
    }
}

}  // namespace
}  // namespace vexo::gsttest
