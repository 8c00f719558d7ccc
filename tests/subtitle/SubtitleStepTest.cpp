/*
 * Checks the step that turns one subtitle chunk into a timed sample in the caller's buffer. Each
 * test builds a chunk, mostly with packetWithTimes, and passes it through run, which hands
 * prepareSubtitleSample a buffer prefilled with 0xEE. The tests then look at the outcome, the
 * sample's times and the bytes written; a surviving 0xEE shows that a place was left untouched.
 */
#include <gtest/gtest.h>

#include "authoring/SubpictureEncoder.h"
#include "subtitle/Bytes.h"
#include "subtitle/SubtitlePacket.h"
#include "support/ByteReader.h"

namespace vexo {
namespace {

using Outcome = SubtitleStep::Outcome;

std::vector<std::byte> packetWithTimes(std::string_view timeRange) {
    SubpictureHeader fields;
    fields.setTimeRange(timeRange);
    SubpictureBitmap bitmap(4, 2, 1);
    return encodeSubtitlePacket(fields, bitmap);
}

struct Delivered {
    SubtitleStep step;
    std::vector<std::byte> buffer;
};

// The returned buffer keeps its full size, so the bytes after the sample can be checked as well.
// The used length is in step.sample.length.
Delivered run(const SubtitleStepInput& input, std::size_t bufferSize = 4096) {
    Delivered d;
    d.buffer.assign(bufferSize, std::byte{0xEE});
    d.step = prepareSubtitleSample(input, d.buffer);
    return d;
}

TEST(SubtitleStep, TimesASampleFromItsTextLessThePlaybackStartOffset) {
    const auto packet = packetWithTimes("[00:00:01.500-00:00:04.000]");
    struct Case {
        std::int64_t offset, start, end;
    };
    // With an offset of one second, 1.5 s to 4 s becomes 0.5 s to 3 s. Media times count entries
    // instead, so entry 7 spans 7 to 8 whatever the offset.
    for (const Case& c : {Case{0, 15'000'000, 40'000'000}, Case{10'000'000, 5'000'000, 30'000'000}}) {
        const auto d = run({.packet = packet, .entry = 7, .playbackStartOffset = c.offset});
        ASSERT_EQ(d.step.outcome, Outcome::Deliver);
        EXPECT_EQ(d.step.sample.start, c.start);
        EXPECT_EQ(d.step.sample.end, c.end);
        EXPECT_EQ(d.step.sample.lastSampleTime, c.start);
        EXPECT_EQ(d.step.sample.mediaStart, 7);
        EXPECT_EQ(d.step.sample.mediaEnd, 8);
    }
}

TEST(SubtitleStep, DeliversThePacketFollowedByTheFrameSize) {
    const auto packet = packetWithTimes("[00:00:01.500-00:00:04.000]");
    struct Case {
        std::optional<FrameSize> format;
        std::uint32_t width, height;
    };
    // A dimension of 0 falls back on its own: 720 x 0 becomes 720 x 480, keeping the known width.
    // Without a format both defaults apply, 640 x 480.
    for (const Case& c : {Case{FrameSize{720, 576}, 720, 576}, Case{FrameSize{720, 0}, 720, 480},
                          Case{FrameSize{0, 0}, 640, 480}, Case{std::nullopt, 640, 480}}) {
        const auto d = run({.packet = packet, .formatFrameSize = c.format});
        ASSERT_EQ(d.step.outcome, Outcome::Deliver);
        ASSERT_EQ(d.step.sample.length, packet.size() + 8);
        EXPECT_TRUE(std::equal(packet.begin(), packet.end(), d.buffer.begin()));
        // The trailer is two 32-bit little-endian numbers, width then height, directly after the
        // packet with no padding.
        ByteReader trailer(std::span(d.buffer).subspan(packet.size(), 8));
        EXPECT_EQ(trailer.readU32LE(), c.width);
        EXPECT_EQ(trailer.readU32LE(), c.height);
        EXPECT_EQ(d.buffer[packet.size() + 8], std::byte{0xEE});  // nothing written beyond L + 8
    }
}

// For a menu the packet's own times are ignored. The start is the video's last sample time, not
// reduced by the playback offset, and the end is the largest 64-bit value, so the subtitle stays
// up. Only the first 27 bytes are replaced; the rest of the packet is copied as it is.
TEST(SubtitleStep, AMenuSubtitleCarriesTheDefaultTextAndHasNoEnd) {
    const auto packet = packetWithTimes("[00:00:01.500-00:00:04.000]");
    const auto d = run({.packet = packet,
                        .entry = 3,
                        .menuSegment = true,
                        .playbackStartOffset = 10'000'000,
                        .videoLastSampleTime = 123'456});
    ASSERT_EQ(d.step.outcome, Outcome::Deliver);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(d.buffer.data()), kTimeRangeLength), kDefaultTimeRange);
    EXPECT_TRUE(std::equal(packet.begin() + kTimeRangeLength, packet.end(), d.buffer.begin() + kTimeRangeLength));
    EXPECT_EQ(d.step.sample.start, 123'456);
    EXPECT_EQ(d.step.sample.end, 0x7FFFFFFFFFFFFFFF);
    EXPECT_EQ(d.step.sample.lastSampleTime, 0x7FFFFFFFFFFFFFFF);
    EXPECT_EQ(d.step.sample.mediaStart, 3);
    EXPECT_EQ(d.step.sample.mediaEnd, 4);
}

TEST(SubtitleStep, AChunkNotBeginningWithABracketEndsTheStream) {
    auto packet = packetWithTimes("[00:00:01.500-00:00:04.000]");
    packet[0] = std::byte{'X'};
    // The first byte alone decides this, and nothing is written to the buffer.
    const auto d = run({.packet = packet});
    EXPECT_EQ(d.step.outcome, Outcome::StreamEnded);
    EXPECT_EQ(d.buffer[0], std::byte{0xEE});
    EXPECT_EQ(run({}).step.outcome, Outcome::StreamEnded);  // an empty chunk
}

TEST(SubtitleStep, APacketThatDoesNotFitTheBufferIsSkipped) {
    const auto packet = packetWithTimes("[00:00:01.500-00:00:04.000]");
    // The buffer must hold the packet plus the 8 trailer bytes. One byte less is refused before
    // anything is written, and the exact size is accepted.
    const auto d = run({.packet = packet}, packet.size() + 7);
    EXPECT_EQ(d.step.outcome, Outcome::TooLarge);
    EXPECT_EQ(d.buffer[0], std::byte{0xEE});
    EXPECT_EQ(run({.packet = packet}, packet.size() + 8).step.outcome, Outcome::Deliver);
}

// The 9-byte chunk is far shorter than a header but is still delivered. The default text is cut to
// 9 bytes so that it does not run into the trailer, which starts at byte 9.
TEST(SubtitleStep, AShortMenuPacketGetsOnlyAsMuchDefaultTextAsItHasBytes) {
    const auto packet = test::bytes("[00:00:05");
    const auto d = run({.packet = packet, .menuSegment = true});
    ASSERT_EQ(d.step.outcome, Outcome::Deliver);
    EXPECT_EQ(d.step.sample.length, packet.size() + 8);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(d.buffer.data()), packet.size()),
              kDefaultTimeRange.substr(0, packet.size()));
    ByteReader trailer(std::span(d.buffer).subspan(packet.size(), 8));
    EXPECT_EQ(trailer.readU32LE(), 640u);
}

TEST(SubtitleStep, ExtremeOffsetsSaturateInsteadOfOverflowing) {
    const auto packet = packetWithTimes("[00:00:01.500-00:00:04.000]");
    // Subtracting the smallest 64-bit value adds 2^63 to the start, which no signed 64-bit number
    // can hold.
    const auto d = run({.packet = packet, .playbackStartOffset = std::numeric_limits<std::int64_t>::min()});
    EXPECT_EQ(d.step.sample.start, std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace vexo
