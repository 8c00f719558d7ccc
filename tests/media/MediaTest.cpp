// The media library round trip: pictures encoded as MPEG-4 Part 2 and decoded again come back close to
// what was drawn, with key frames exactly where they were asked for; text is drawn where it is placed.
#include <gtest/gtest.h>

#include <cmath>

#include "media/Codecs.h"
#include "media/MediaError.h"
#include "media/PixelFont.h"
#include "media/TestPicture.h"

namespace vexo {
namespace {

// Sharp coloured edges lose some of their colour in any 4:2:0 video; a wrong picture (another pattern,
// shifted, colours swapped) scores below 20 dB.
constexpr double kMinimumPsnr = 28.0;

TEST(Mpeg4, DecodedFramesMatchWhatWasDrawnAndKeysAreWhereAsked) {
    const TestPictureRecipe recipe{160, 120, TestPictureRecipe::Pattern::Bars, {}, "Menu"};
    Mpeg4Encoder encoder({160, 120, 25, 1, 3});
    auto decoder = VideoDecoder::open(FourCC("XVID"), 160, 120);
    ASSERT_TRUE(decoder);
    constexpr std::uint32_t kFrames = 12;
    for (std::uint32_t n = 0; n < kFrames; ++n) {
        const RgbPicture drawn = drawTestPicture(recipe, n);
        const EncodedChunk chunk = encoder.encode(drawn, n % 5 == 0);
        EXPECT_EQ(chunk.key, n % 5 == 0) << "frame " << n;
        decoder->send(chunk.data);
        const auto decoded = decoder->receive();
        ASSERT_TRUE(decoded) << "frame " << n << " did not come out at once";
        EXPECT_GT(psnr(drawn, *decoded), kMinimumPsnr) << "frame " << n;
        // A neighbouring frame is told apart from this one.
        if (n > 0) {
            EXPECT_LT(psnr(drawTestPicture(recipe, n - 1), *decoded), psnr(drawn, *decoded));
        }
    }
}

TEST(Mpeg4, OddSizesAndUnknownCompressionsAreRefused) {
    EXPECT_THROW(Mpeg4Encoder(Mpeg4Encoder::Settings{161, 120, 25, 1, 3}), MediaError);
    EXPECT_FALSE(VideoDecoder::open(FourCC("VEXO"), 160, 120));
    EXPECT_EQ(videoCodecName(FourCC("VQ50")), "mpeg4");
    EXPECT_EQ(videoCodecName(FourCC("xvid")), "mpeg4");
    EXPECT_EQ(audioCodecName(0x55, 0), "mp3");
    EXPECT_EQ(audioCodecName(1, 16), "pcm_s16le");
    EXPECT_FALSE(audioCodecName(1, 12));
}

TEST(Mp3, EveryFrameIsOneLayerIiiFrameOfItsHeader) {
    Mp3Encoder encoder(48000, 2, 128000);
    ASSERT_EQ(encoder.frameSamples(), 1152u);
    std::vector<std::int16_t> samples(1152 * 2, 1000);
    std::vector<EncodedChunk> frames;
    for (int i = 0; i < 10; ++i) {
        for (auto& f : encoder.encode(samples)) frames.push_back(std::move(f));
    }
    for (auto& f : encoder.finish()) frames.push_back(std::move(f));
    ASSERT_GE(frames.size(), 10u);
    for (const EncodedChunk& f : frames) {
        // 144 x 128000 / 48000 bytes, a frame sync and the layer III, 128 kbit/s, 48 kHz header.
        ASSERT_EQ(f.data.size(), 384u);
        EXPECT_EQ(f.data[0], std::byte{0xFF});
        EXPECT_EQ(std::to_integer<int>(f.data[1]) & 0xFE, 0xFA);
        EXPECT_EQ(std::to_integer<int>(f.data[2]) >> 2, (9 << 2) | 1);
    }
}

TEST(PixelFont, GlyphsLandWhereTheTextIsPlaced) {
    RgbPicture p(40, 10, {0, 0, 0});
    const RgbColour ink{255, 0, 0};
    EXPECT_EQ(drawText(p, 3, 2, "I1", ink), 2 * kGlyphAdvance - 1);
    // "I" is a top bar of three pixels, columns 1..3 of its cell.
    EXPECT_EQ(p.at(3, 2), (RgbColour{0, 0, 0}));
    EXPECT_EQ(p.at(4, 2), ink);
    EXPECT_EQ(p.at(6, 2), ink);
    EXPECT_EQ(p.at(7, 2), (RgbColour{0, 0, 0}));
    // Nothing above the text or past its width.
    for (std::uint32_t x = 0; x < 40; ++x) EXPECT_EQ(p.at(x, 1), (RgbColour{0, 0, 0}));
    for (std::uint32_t y = 0; y < 10; ++y) EXPECT_EQ(p.at(3 + 2 * kGlyphAdvance, y), (RgbColour{0, 0, 0}));
    // Lower case and accented letters are drawn as their capitals; other characters as "?".
    RgbPicture a(40, 10), b(40, 10);
    drawText(a, 0, 0, "e\xC3\xA9", ink);
    drawText(b, 0, 0, "EE", ink);
    EXPECT_EQ(psnr(a, b), INFINITY);
    EXPECT_EQ(textWidth("\xE2\x82\xAC"), kGlyphWidth);
}

}  // namespace
}  // namespace vexo

namespace vexo {
namespace {

// Where a generated picture draws: the text in the top tenth, clear of a menu's buttons, the frame's
// number small in the bottom right corner, the square in the lower third; each of the last two only
// when asked for. Ink is the white of the text and the square.
TEST(TestPicture, TextCounterAndSquareKeepToTheirPlaces) {
    auto inkRows = [](const RgbPicture& p, std::uint32_t x0, std::uint32_t x1) {
        std::vector<std::uint32_t> rows;
        for (std::uint32_t y = 0; y < p.height(); ++y) {
            for (std::uint32_t x = x0; x < x1; ++x) {
                if (p.at(x, y) == RgbColour{255, 255, 255}) {
                    rows.push_back(y);
                    break;
                }
            }
        }
        return rows;
    };
    TestPictureRecipe r{720, 480, TestPictureRecipe::Pattern::Colour, {48, 24, 72}, "Chapters"};
    r.movingSquare = false;
    const RgbPicture withCounter = drawTestPicture(r, 7);
    for (std::uint32_t y : inkRows(withCounter, 0, 720)) EXPECT_TRUE(y < 48 || y >= 480 - 24) << "ink on line " << y;
    // The counter lies in the right half only.
    for (std::uint32_t y : inkRows(withCounter, 0, 360)) EXPECT_LT(y, 48u);
    r.frameNumber = false;
    for (std::uint32_t y : inkRows(drawTestPicture(r, 7), 0, 720)) EXPECT_LT(y, 48u);
    r.movingSquare = true;
    const auto square = inkRows(drawTestPicture(r, 7), 0, 720);
    ASSERT_FALSE(square.empty());
    EXPECT_GT(square.back(), 480u * 2 / 3 - 30);
}

}  // namespace
}  // namespace vexo
