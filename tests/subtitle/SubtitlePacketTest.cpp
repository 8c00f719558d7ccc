/*
 * Checks how a subtitle packet's header is read and written. The time range text is parsed with
 * scanf-like leniency into 100-nanosecond units, and the binary fields after it are unpacked from,
 * and packed back to, the same bytes. headerBytes builds the sample packet by hand, so the header
 * tests do not depend on the packing code they check.
 */
#include "subtitle/SubtitlePacket.h"

#include <gtest/gtest.h>

#include "subtitle/Bytes.h"

namespace vexo {
namespace {

using test::bytes;

TEST(TimeRange, ReadsStartAndEndIn100NanosecondUnits) {
    struct Case {
        std::string_view text;
        TimeRange expected;
    };
    // Digits after the point count as whole milliseconds, not as a decimal fraction: 1.5 reads as
    // 1 s and 5 ms, or 10'050'000 units. The default range ends at 362439.999 seconds, later than
    // the 99:59:59.999 that formatTimeRange accepts.
    const Case cases[] = {
        {"[00:00:01.500-00:00:04.000]", {15'000'000, 40'000'000}},
        {"[01:02:03.004-01:02:03.005]", {37'230'040'000, 37'230'050'000}},
        {kDefaultTimeRange, {10'000, 3'624'399'990'000}},
        // scanf rules: any number of digits, fields not read count as 0
        {"[0:0:1.5-0:0:2.25]xxxxxxxxx", {10'050'000, 20'250'000}},
        {"[00:00:01.500]00:00:04.000]", {15'000'000, 0}},
        {"X00:00:01.500-00:00:04.000]", {0, 0}},
        {"[00:01", {600'000'000, 0}},
        {"", {0, 0}},
        {std::string_view("[00:00:01\0.500-00:00:04.000]", 28), {10'000'000, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(timeRangeToTimes(c.text), c.expected) << c.text;
}

TEST(TimeRange, ReadsNothingBeyondTheTwentySevenCharacters) {
    // The end time's milliseconds would go on past byte 27 in a longer field.
    EXPECT_EQ(timeRangeToTimes("[00:00:00.000-00:00:00.0001234"), (TimeRange{0, 10'000}));
}

TEST(TimeRange, TheSecondsTotalWrapsAtThirtyTwoBits) {
    // (596524 * 60 + 0) * 60 + 0 = 2147486400 wraps to -2147480896 seconds.
    EXPECT_EQ(timeRangeToTimes("[596524:00:00.000-0:0:0.0]").start, -2'147'480'896LL * 10'000'000);
}

// A header of 53 bytes: 27 of text, seven 16-bit fields and four colours of three bytes. The bytes
// of the fields and colours are distinct apart from the offset's, so a swapped field or byte order
// shows up.
std::vector<std::byte> headerBytes() {
    auto out = bytes("[00:00:01.500-00:00:04.000]");
    for (unsigned v : {0x0102u, 0x0304u, 0x0506u, 0x0708u, 0x090Au, 0x0B0Cu, 0x0003u}) {
        out.push_back(std::byte(v & 0xFF));
        out.push_back(std::byte(v >> 8));
    }
    for (unsigned i = 0; i < 12; ++i) out.push_back(std::byte(0xF0 + i));
    return out;
}

TEST(SubpictureHeader, UnpacksTheLittleEndianFieldsAndViewsTheCodedData) {
    // The packet must be complete before it is unpacked, because a later push_back could move the
    // bytes the header views.
    auto packet = headerBytes();
    for (unsigned v : {0xAAu, 0xBBu, 0xCCu, 0xDDu}) packet.push_back(std::byte(v));

    const auto header = unpackSubpictureHeader(packet);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->timeRangeText(), "[00:00:01.500-00:00:04.000]");
    EXPECT_EQ(header->width, 0x0102);
    EXPECT_EQ(header->height, 0x0304);
    EXPECT_EQ(header->left, 0x0506);
    EXPECT_EQ(header->top, 0x0708);
    EXPECT_EQ(header->right, 0x090A);
    EXPECT_EQ(header->bottom, 0x0B0C);
    EXPECT_EQ(header->secondFieldOffset, 3);
    EXPECT_EQ(header->colour(0).red, 0xF0);
    EXPECT_EQ(header->colour(3).blue, 0xFB);
    EXPECT_EQ(header->codedData.data(), packet.data() + kSubpictureHeaderSize);  // a view, not a copy
    EXPECT_EQ(header->codedData.size(), 4u);
}

// The offset of 3 points past the empty coded data, yet the header unpacks: the offset is not
// checked against the data here.
TEST(SubpictureHeader, PackingWritesTheBytesUnpackingRead) {
    const auto packet = headerBytes();
    const auto header = unpackSubpictureHeader(packet);
    ASSERT_TRUE(header.has_value());
    EXPECT_TRUE(header->codedData.empty());
    ByteWriter out;
    packSubpictureHeader(*header, out);
    EXPECT_EQ(out.bytes(), packet);
}

TEST(SubpictureHeader, APacketShorterThanItsHeaderHasNone) {
    auto packet = headerBytes();
    // Leaves 52 bytes, one less than a header.
    packet.pop_back();
    EXPECT_FALSE(unpackSubpictureHeader(packet).has_value());
    EXPECT_FALSE(unpackSubpictureHeader({}).has_value());
}

}  // namespace
}  // namespace vexo
