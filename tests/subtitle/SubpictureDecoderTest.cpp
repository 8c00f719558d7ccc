/*
 * Checks the subpicture decoder against bitmaps worked out by hand, against the nibble-at-a-time
 * reference and against bitmaps that went through the encoder. headerFor supplies the size, field
 * offset and coded bytes, and the table tests decode them into an output prefilled with 0xEE, so
 * that a byte left unwritten or written too far shows. The random test sends one header through
 * both decoders and compares the results. The remaining tests cover empty sizes, an output buffer
 * that is short or reused, the size limit and pixel lookup.
 */
#include "subtitle/SubpictureDecoder.h"

#include <gtest/gtest.h>

#include "authoring/SubpictureEncoder.h"
#include "subtitle/Bytes.h"
#include "subtitle/ReferenceSubpictureDecoder.h"

namespace vexo {
namespace {

using test::bytes;

// The header views the coded bytes and does not copy them, so they must outlive it.
SubpictureHeader headerFor(std::uint16_t width, std::uint16_t height, std::uint16_t secondFieldOffset,
                           std::span<const std::byte> coded) {
    SubpictureHeader h;
    h.width = width;
    h.height = height;
    h.secondFieldOffset = secondFieldOffset;
    h.codedData = coded;
    return h;
}

// One byte is two pixels, so repeated(0x11, 8) stands for sixteen pixels of colour 1.
std::vector<std::byte> repeated(unsigned value, std::size_t count) {
    return std::vector<std::byte>(count, std::byte(value));
}

std::vector<std::byte> concat(std::vector<std::byte> a, const std::vector<std::byte>& b) {
    a.reserve(a.size() + b.size());
    for (std::byte x : b) a.push_back(x);
    return a;
}

// coded holds both fields back to back, the second from byte secondFieldOffset on. bitmap is the
// expected output: two pixels a byte, high nibble first, bottom display line first. Lines are not
// padded, so with an odd width every second one starts in a low nibble.
struct DecodeCase {
    const char* what;
    std::uint16_t width, height, secondFieldOffset;
    std::vector<std::byte> coded;
    std::vector<std::byte> bitmap;
};

TEST(SubpictureDecoder, DecodesTheWorkedExamples) {
    const DecodeCase cases[] = {
        {"two fields, a four-nibble code and two one-nibble codes", 4, 2, 2, bytes({0x00, 0x01, 0xAB}),
         bytes({0x22, 0x33, 0x11, 0x11})},
        {"an odd pixel count rounds the size up", 3, 1, 1, bytes({0xF0}), bytes({0x33, 0x30})},
        {"one line: only the first field is decoded", 2, 1, 1, bytes({0xA0, 0xFF}), bytes({0x22})},
        {"memory row 1 of a 3x3 bitmap starts in a low nibble", 3, 3, 2, bytes({0xD0, 0xF0, 0xE0}),
         bytes({0x33, 0x32, 0x22, 0x11, 0x10})},
        {"0x7 is one pixel of colour 3", 8, 1, 3, bytes({0x70, 0x00, 0x10}), bytes({0x31, 0x11, 0x11, 0x11})},
        {"0x16 is five pixels of colour 2", 5, 1, 1, bytes({0x16}), bytes({0x22, 0x22, 0x20})},
        {"0x041 is sixteen pixels of colour 1", 16, 1, 2, bytes({0x04, 0x10}), repeated(0x11, 8)},
        {"0x0002 fills the rest of the line with colour 2", 6, 1, 3, bytes({0x70, 0x00, 0x20}),
         bytes({0x32, 0x22, 0x22})},
        {"a run of 200 with 50 pixels left writes 50", 60, 1, 3, bytes({0x29, 0x03, 0x22}),
         concat(repeated(0x11, 5), repeated(0x22, 25))},
        {"a run longer than its line is cut at the line's end", 2, 2, 1, bytes({0xF0, 0xD0}), bytes({0x11, 0x33})},
        {"surplus data after the last line is ignored", 1, 1, 3, bytes({0x50, 0xFF, 0xFF, 0xFF}), bytes({0x10})},
    };
    for (const DecodeCase& c : cases) {
        // The three extra bytes are room for a stray write, and the 0xEE fill shows whether the
        // decoder clears what it leaves at colour 0, such as the unused low nibble of 33 30.
        std::vector<std::byte> out(c.bitmap.size() + 3, std::byte{0xEE});
        const auto size = decodeSubpicture(headerFor(c.width, c.height, c.secondFieldOffset, c.coded), out);
        // A refused decode is an empty optional, which equals no size, so the test stops here
        // before *size is read.
        ASSERT_EQ(size, c.bitmap.size()) << c.what;
        EXPECT_EQ(std::vector<std::byte>(out.begin(), out.begin() + *size), c.bitmap) << c.what;
        EXPECT_EQ(out[*size], std::byte{0xEE}) << c.what << ": wrote past the bitmap";
    }
}

TEST(SubpictureDecoder, NeverReadsPastAFieldsData) {
    const DecodeCase cases[] = {
        {"a field whose data ends leaves its later lines colour 0", 2, 3, 1, bytes({0xA0, 0xF0}),
         bytes({0x00, 0x33, 0x22})},
        {"a code cut off by the field's end ends the field", 4, 1, 2, bytes({0x50, 0x01}), bytes({0x10, 0x00})},
        {"a cut code does not borrow the second field's bytes", 4, 2, 1, bytes({0x50, 0x5F}),
         bytes({0x13, 0x33, 0x10, 0x00})},
        {"a second field offset beyond the data is the data's end", 4, 2, 10, bytes({0x00, 0x01}),
         bytes({0x00, 0x00, 0x11, 0x11})},
        {"no coded data at all", 3, 3, 0, {}, bytes({0, 0, 0, 0, 0})},
    };
    for (const DecodeCase& c : cases) {
        // The buffer is exactly the bitmap's size, and the 0xEE fill must be gone even from lines
        // that had no data.
        std::vector<std::byte> out(c.bitmap.size(), std::byte{0xEE});
        // The coded data lives in its own allocation, so that the sanitizer sees a read past it.
        const auto coded = std::make_unique<std::byte[]>(c.coded.size());
        std::copy(c.coded.begin(), c.coded.end(), coded.get());
        const auto size = decodeSubpicture(
            headerFor(c.width, c.height, c.secondFieldOffset, std::span(coded.get(), c.coded.size())), out);
        ASSERT_EQ(size, c.bitmap.size()) << c.what;
        EXPECT_EQ(out, c.bitmap) << c.what;
    }
}

// The decoder takes codes from a wide window and writes runs a word at a time: its bitmap is the
// nibble-at-a-time rule's, on arbitrary bytes (cut codes, runs past a line, fields ending anywhere) and
// on encoded bitmaps of every width near a word's, with runs from a pixel to several words long.
TEST(SubpictureDecoder, DecodesAsTheRuleReadOneNibbleAtATime) {
    // The fixed seed makes a failure repeat. The shift drops the low bits, which in this kind of
    // generator have short cycles: the lowest one just alternates, which would make random() % 2
    // predictable.
    std::uint32_t seed = 1;
    auto random = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // The ASSERT inside leaves only this lambda, so after a size mismatch the loops below carry on
    // with the next header.
    auto check = [](const SubpictureHeader& h, const char* what) {
        const std::vector<std::byte> expected = reference::decodeSubpicture(h);
        // Eight guard bytes catch a word-wide store that runs over the end of the bitmap.
        std::vector<std::byte> out(expected.size() + 8, std::byte{0xEE});
        const auto size = decodeSubpicture(h, out);
        ASSERT_EQ(size, expected.size()) << what;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()))
            << what << " " << h.width << "x" << h.height << " offset " << h.secondFieldOffset;
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(expected.size()), out.end(),
                                [](std::byte b) { return b == std::byte{0xEE}; }))
            << what << ": wrote past the bitmap";
    };
    for (int n = 0; n < 3000; ++n) {
        const auto width = static_cast<std::uint16_t>(1 + random() % 70);
        const auto height = static_cast<std::uint16_t>(1 + random() % 9);
        std::vector<std::byte> coded(random() % 160);
        // Small bytes make the longer codes; any byte makes cut ones.
        const bool longCodes = random() % 2 == 0;
        // A byte below 0x20 has a high nibble of 0 or 1, and a code that starts with a nibble
        // under 4 needs at least one more.
        for (std::byte& b : coded) b = std::byte(longCodes ? random() % 0x20 : random() % 256);
        // Adding 4 lets the offset point up to three bytes beyond the data, and keeps the divisor
        // from being zero when coded is empty.
        const auto offset = static_cast<std::uint16_t>(random() % (coded.size() + 4));
        check(headerFor(width, height, offset, coded), "arbitrary bytes");
    }
    for (std::uint16_t width = 1; width <= 50; ++width) {
        SubpictureBitmap b(width, 7);
        // Runs are laid over the pixels without regard to line ends, so one may cover several
        // short lines; the encoder has to cut it at each line.
        for (std::size_t p = 0; p < b.pixels.size();) {
            const std::size_t run = 1 + (random() % 4 == 0 ? random() % 60 : random() % 18);
            const auto colour = static_cast<std::uint8_t>(random() % 4);
            for (std::size_t i = 0; i < run && p < b.pixels.size(); ++i) b.pixels[p++] = colour;
        }
        const std::vector<std::byte> packet = encodeSubtitlePacket(SubpictureHeader{}, b);
        const auto h = unpackSubpictureHeader(packet);
        ASSERT_TRUE(h.has_value());
        check(*h, "an encoded bitmap");
        // ... and that is the bitmap encoded.
        const std::vector<std::byte> decoded = reference::decodeSubpicture(*h);
        // Comparing the reference's output is enough here, as check has already compared the
        // decoder with it.
        for (std::uint32_t line = 0; line < 7; ++line) {
            for (std::uint32_t x = 0; x < width; ++x)
                ASSERT_EQ(decodedPixel(decoded, width, 7, x, line), b.at(x, line)) << width << " " << x << " " << line;
        }
    }
}

// No pixels is a success of size 0, not a refusal, even though a coded byte is present.
TEST(SubpictureDecoder, AnEmptyBitmapDecodesToNothing) {
    const auto coded = bytes({0xFF});
    std::vector<std::byte> out;
    EXPECT_EQ(decodeSubpicture(headerFor(0, 5, 1, coded), std::span<std::byte>(out)), 0u);
    EXPECT_EQ(decodeSubpicture(headerFor(5, 0, 1, coded), std::span<std::byte>(out)), 0u);
}

// Three pixels need two bytes and the buffer has one; the refusal has to come before the first
// write.
TEST(SubpictureDecoder, RefusesAnOutputBufferTooSmallAndLeavesItAlone) {
    const auto coded = bytes({0xF0});
    std::vector<std::byte> out(1, std::byte{0xEE});
    EXPECT_FALSE(decodeSubpicture(headerFor(3, 1, 1, coded), std::span<std::byte>(out)).has_value());
    EXPECT_EQ(out[0], std::byte{0xEE});
}

// The first packet is the code 0x0003 in each field, so all 100 bytes become 0x33. The second has
// the same size but no coded data, so any 0x33 that survives was left over from the first.
TEST(SubpictureDecoder, AReusedBufferStartsZeroFilledForEveryPacket) {
    std::vector<std::byte> buffer;
    const auto full = bytes({0x00, 0x03, 0x00, 0x03});
    const auto first = decodeSubpictureToBuffer(headerFor(100, 2, 2, full), buffer);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(std::to_integer<int>((*first)[0]), 0x33);

    const auto second = decodeSubpictureToBuffer(headerFor(100, 2, 0, {}), buffer);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->size(), 100u);
    EXPECT_TRUE(std::all_of(second->begin(), second->end(), [](std::byte b) { return b == std::byte{0}; }));
}

// 65535 x 65535 pixels would take about 2 GB and is refused; 4096 x 4096 takes 8 MiB and must
// still pass, so a limit has to lie between the two.
TEST(SubpictureDecoder, DoesNotAllocateForAnImplausiblyLargeBitmap) {
    std::vector<std::byte> buffer;
    EXPECT_FALSE(decodeSubpictureToBuffer(headerFor(65535, 65535, 0, {}), buffer).has_value());
    EXPECT_TRUE(decodeSubpictureToBuffer(headerFor(4096, 4096, 0, {}), buffer).has_value());
}

TEST(SubpictureDecoder, PixelAccessCountsLinesFromTheTop) {
    // 3x3 bitmap: display line 0 colour 1, line 1 colour 2, line 2 colour 3.
    const auto bitmap = bytes({0x33, 0x32, 0x22, 0x11, 0x10});
    for (std::uint32_t line = 0; line < 3; ++line)
        for (std::uint32_t x = 0; x < 3; ++x) EXPECT_EQ(decodedPixel(bitmap, 3, 3, x, line), line + 1);
}

}  // namespace
}  // namespace vexo
