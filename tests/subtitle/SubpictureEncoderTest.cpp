/*
 * Checks the subpicture encoder by decoding what it writes, and by comparing its bytes with codes
 * worked out by hand. fromRuns and pseudoRandom make the bitmaps; decodedFrom takes a finished
 * packet through header unpacking, decoding and pixel lookup back to a bitmap that can be
 * compared. A round trip would also accept needlessly long codes, so a separate test fixes the
 * exact bytes. The rest covers the header fields a packet carries, the input that is refused, and
 * the text form of time ranges.
 */
#include "authoring/SubpictureEncoder.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "subtitle/Bytes.h"
#include "subtitle/SubpictureDecoder.h"

namespace vexo {
namespace {

using test::bytes;

// A bitmap made line by line from runs of the given lengths, colours cycling; the last run of a line
// is cut at its end.
SubpictureBitmap fromRuns(std::uint16_t width, std::uint16_t height, const std::vector<std::uint32_t>& runs) {
    SubpictureBitmap b(width, height);
    std::size_t next = 0;
    for (std::uint32_t line = 0; line < height; ++line) {
        std::uint32_t x = 0;
        while (x < width) {
            const std::uint32_t run = runs[next % runs.size()];
            const auto colour = static_cast<std::uint8_t>((next + line) % 4);
            for (std::uint32_t i = 0; i < run && x < width; ++i) b.at(x++, line) = colour;
            ++next;
        }
    }
    return b;
}

// Runs of 1 to 8 pixels of random colours (a field of 720 x 480 single pixels would not fit its offset).
SubpictureBitmap pseudoRandom(std::uint16_t width, std::uint16_t height, std::uint32_t seed) {
    // The length comes from bits 16 to 18 of the seed and the colour from its top two bits.
    // Neighbouring runs may draw the same colour and join, and runs carry over line ends. Single
    // pixels would take 360 bytes a line, 86400 for a field of 240 lines, more than a 16-bit
    // offset can hold.
    SubpictureBitmap b(width, height);
    std::size_t p = 0;
    while (p < b.pixels.size()) {
        seed = seed * 1664525u + 1013904223u;
        const std::size_t run = 1 + ((seed >> 16) & 7);
        for (std::size_t i = 0; i < run && p < b.pixels.size(); ++i)
            b.pixels[p++] = static_cast<std::uint8_t>(seed >> 30);
    }
    return b;
}

// Decodes a packet made by the encoder and reads its pixels back, top line first.
SubpictureBitmap decodedFrom(const std::vector<std::byte>& packet) {
    const auto header = unpackSubpictureHeader(packet);
    EXPECT_TRUE(header.has_value());
    // ASSERT macros return void and cannot be used in a function with a result, so a bad header is
    // reported by the EXPECT above and gives an empty bitmap.
    if (!header) return {};
    std::vector<std::byte> buffer;
    const auto bitmap = decodeSubpictureToBuffer(*header, buffer);
    EXPECT_TRUE(bitmap.has_value());
    SubpictureBitmap out(header->width, header->height);
    for (std::uint32_t line = 0; line < out.height; ++line)
        for (std::uint32_t x = 0; x < out.width; ++x)
            out.at(x, line) = decodedPixel(*bitmap, out.width, out.height, x, line);
    return out;
}

// The cases with no pixels matter as well: a 5 x 0 bitmap has to come back with its width of 5,
// not as 0 x 0.
TEST(SubpictureEncoder, TheDecoderReproducesEveryBitmap) {
    struct Case {
        const char* what;
        SubpictureBitmap bitmap;
    };
    SubpictureBitmap single(1, 1, 2);
    SubpictureBitmap onePixelLines(1, 7);
    // At one pixel a line, two neighbouring lines share a byte of the decoded bitmap, although
    // they come from different fields.
    for (std::uint32_t line = 0; line < 7; ++line) onePixelLines.at(0, line) = static_cast<std::uint8_t>(line % 4);
    SubpictureBitmap longRunInside(700, 2, 3);
    for (std::uint32_t x = 0; x < 5; ++x) longRunInside.at(x, 0) = longRunInside.at(699 - x, 1) = 1;
    const Case cases[] = {
        {"1x1", single},
        {"one pixel per line, both fields", onePixelLines},
        {"every run length from 1 to 3, 4 to 15, 16 to 63, 64 to 255 and beyond",
         fromRuns(900, 6, {1, 2, 3, 4, 15, 16, 63, 64, 255, 256, 300})},
        {"runs to the end of the line, short and long", fromRuns(77, 5, {10, 100})},
        {"odd widths", fromRuns(17, 9, {3, 5, 1})},
        {"a run longer than 255 inside a line and at its end", longRunInside},
        {"a whole line of one colour", SubpictureBitmap(300, 3, 1)},
        {"colour 0 everywhere", SubpictureBitmap(640, 4, 0)},
        {"720x480 of short runs", pseudoRandom(720, 480, 1)},
        {"720x480 of mixed runs", fromRuns(720, 480, {1, 7, 40, 3, 200, 90, 2})},
        {"no pixels", SubpictureBitmap(0, 0)},
        {"a width but no lines", SubpictureBitmap(5, 0)},
    };
    for (const Case& c : cases) {
        SubpictureHeader fields;
        const auto packet = encodeSubtitlePacket(fields, c.bitmap);
        const SubpictureBitmap decoded = decodedFrom(packet);
        EXPECT_EQ(decoded.width, c.bitmap.width) << c.what;
        EXPECT_EQ(decoded.height, c.bitmap.height) << c.what;
        EXPECT_EQ(decoded.pixels, c.bitmap.pixels) << c.what;
    }
}

// A code is the run times 4 plus the colour, in as few nibbles as the reading rule allows: five
// pixels of colour 2 are 22, or 0x16, and 63 are 254, which takes three nibbles, 0x0FE. With a
// single line the second field is empty, so its offset equals the length of the data.
TEST(SubpictureEncoder, WritesTheShortestCodesAndAlignsEachLine) {
    struct Case {
        const char* what;
        SubpictureBitmap bitmap;
        std::vector<std::byte> coded;
        std::uint16_t secondFieldOffset;
    };
    SubpictureBitmap twoLines(4, 2, 1);
    twoLines.at(0, 1) = twoLines.at(1, 1) = 2;
    twoLines.at(2, 1) = twoLines.at(3, 1) = 3;
    const Case cases[] = {
        {"one-nibble codes, the low nibble of a line's last byte left 0", twoLines, bytes({0x11, 0xAB}), 1},
        {"one pixel: one nibble", SubpictureBitmap(1, 1, 3), bytes({0x70}), 1},
        {"five pixels: two nibbles", SubpictureBitmap(5, 1, 2), bytes({0x16}), 1},
        {"sixteen pixels: three nibbles", SubpictureBitmap(16, 1, 1), bytes({0x04, 0x10}), 2},
        {"sixty-four to the end: the four-nibble end-of-line code", SubpictureBitmap(64, 1, 2), bytes({0x00, 0x02}), 2},
        {"63 is still coded by its length", SubpictureBitmap(63, 1, 2), bytes({0x0F, 0xE0}), 2},
    };
    for (const Case& c : cases) {
        const EncodedSubpicture e = encodeSubpicture(c.bitmap);
        EXPECT_EQ(e.codedData, c.coded) << c.what;
        EXPECT_EQ(e.secondFieldOffset, c.secondFieldOffset) << c.what;
    }
    // A run of 300 inside a line: 255 and 45 (four and three nibbles), then a pixel of colour 0.
    SubpictureBitmap split(301, 1, 1);
    // The last pixel differs, so the run of 300 cannot use the end-of-line code. 255 * 4 + 1 is
    // 0x03FD, 45 * 4 + 1 is 0x0B5, and the single pixel of colour 0 is 0x4.
    split.at(300, 0) = 0;
    EXPECT_EQ(encodeSubpicture(split).codedData, bytes({0x03, 0xFD, 0x0B, 0x54}));
}

TEST(SubpictureEncoder, ThePacketCarriesTheHeaderFieldsItWasGiven) {
    SubpictureHeader fields;
    fields.setTimeRange("[00:00:01.500-00:00:04.000]");
    fields.left = 10;
    fields.top = 400;
    fields.right = 110;
    fields.bottom = 420;
    // Only colours 0 and 3 are set; the comparison of the whole colour table below also covers the
    // ones left at their defaults.
    fields.setColour(0, {1, 2, 3});
    fields.setColour(3, {250, 251, 252});
    fields.width = 999;  // replaced by the bitmap's
    const SubpictureBitmap bitmap = fromRuns(100, 20, {7, 30});
    const auto packet = encodeSubtitlePacket(fields, bitmap);
    const auto header = unpackSubpictureHeader(packet);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->timeRangeText(), "[00:00:01.500-00:00:04.000]");
    EXPECT_EQ(header->width, 100);
    EXPECT_EQ(header->height, 20);
    EXPECT_EQ(header->left, 10);
    EXPECT_EQ(header->top, 400);
    EXPECT_EQ(header->right, 110);
    EXPECT_EQ(header->bottom, 420);
    EXPECT_EQ(header->colours, fields.colours);
    // Encoding the bitmap alone gives the bytes the packet must carry. The four-iterator
    // std::equal compares lengths too, so extra bytes at the packet's end would fail.
    const EncodedSubpicture coded = encodeSubpicture(bitmap);
    EXPECT_EQ(header->secondFieldOffset, coded.secondFieldOffset);
    EXPECT_TRUE(
        std::equal(header->codedData.begin(), header->codedData.end(), coded.codedData.begin(), coded.codedData.end()));
}

// A code has two bits for the colour, so 4 does not fit, and the number of pixels has to be width
// times height. In the last case a field would take 256 * 300 = 76800 bytes.
TEST(SubpictureEncoder, RefusesBitmapsItCannotCode) {
    SubpictureBitmap badValue(2, 1);
    badValue.pixels[1] = 4;
    EXPECT_THROW(encodeSubpicture(badValue), std::invalid_argument);
    SubpictureBitmap wrongSize(2, 2);
    wrongSize.pixels.pop_back();
    EXPECT_THROW(encodeSubpicture(wrongSize), std::invalid_argument);
    // Alternating pixels need a byte per two pixels: 256 even lines of 600 pixels exceed 65535 bytes.
    EXPECT_THROW(encodeSubpicture(fromRuns(600, 512, {1})), std::invalid_argument);
}

// Times count 100 ns units, ten million to the second: 15'000'000 is 1.5 s. The largest time that
// can be written is one millisecond short of 100 hours, since the hours have two digits; 100 hours
// exactly and negative times throw.
TEST(SubpictureEncoder, FormatsATimeRangeTheParserReadsBack) {
    const TimeRange range{15'000'000, 37'230'050'000};
    const std::string text = formatTimeRange(range);
    EXPECT_EQ(text, "[00:00:01.500-01:02:03.005]");
    EXPECT_EQ(timeRangeToTimes(text), range);
    EXPECT_EQ(formatTimeRange({0, 3'599'999'990'000}), "[00:00:00.000-99:59:59.999]");
    EXPECT_THROW(formatTimeRange({-1, 0}), std::invalid_argument);
    EXPECT_THROW(formatTimeRange({0, 3'600'000'000'000}), std::invalid_argument);
}

}  // namespace
}  // namespace vexo
