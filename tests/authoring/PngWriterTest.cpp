// The one PNG writer: each colour type read back through the reader, and the ways writing is refused.
#include <gtest/gtest.h>

#include <png.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/AuthoringError.h"
#include "authoring/PngImage.h"

namespace vexo {
namespace {

// Runs writePng() with samples as the row source and a vector as the sink. The error is empty on
// success; after a failure the result holds whatever had reached the sink. linesAsked, if given,
// receives the row numbers in the order they were asked for.
std::vector<std::byte> writeToMemory(const PngLayout& layout, const std::vector<std::uint8_t>& samples,
                                     std::string& error, std::vector<std::uint32_t>* linesAsked = nullptr) {
    // A palette picture has one index byte a pixel.
    const std::size_t channels = layout.type == PngColourType::Rgb ? 3 : layout.type == PngColourType::Rgba ? 4 : 1;
    const std::size_t stride = layout.width * channels;
    std::vector<std::byte> out;
    error = writePng(
        layout,
        [&](std::uint32_t y) {
            if (linesAsked != nullptr) linesAsked->push_back(y);
            // Rows lie one after another without padding: for three RGB pixels the stride is 9, so
            // row 1 starts at sample 9. samples must hold a full stride for each row asked for.
            return samples.data() + y * stride;
        },
        [&](std::span<const std::byte> bytes) {
            out.insert(out.end(), bytes.begin(), bytes.end());
            return true;
        });
    return out;
}

// Three entries of red, green and blue.
constexpr std::array<std::uint8_t, 9> kPalette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
// Alpha for entry 0 alone; PNG takes entries beyond the end of this list as opaque.
constexpr std::array<std::uint8_t, 1> kFirstClear = {0};

// colourType is the value expected in the file's header, and transparency tells whether a "tRNS"
// chunk is expected.
struct TypeCase {
    const char* name;
    PngLayout layout;
    std::vector<std::uint8_t> samples;  // 3 x 2 pixels
    int colourType;
    bool transparency;
    std::vector<std::uint8_t> rgba;  // as the reader gives them back
};

// Expected pixels with alpha 0 have their colour as 0, because the test clears it before
// comparing: the first RGBA pixel goes in as 1, 2, 3, 0 and is listed as 0, 0, 0, 0. RGBA expects
// no "tRNS", as its alpha is in the samples.
const TypeCase kTypes[] = {
    {"Rgb",
     {3, 2, PngColourType::Rgb, {}, {}},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
     PNG_COLOR_TYPE_RGB,
     false,
     {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255}},
    {"Rgba",
     {3, 2, PngColourType::Rgba, {}, {}},
     {1, 2, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 255},
     PNG_COLOR_TYPE_RGB_ALPHA,
     false,
     {0, 0, 0, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 255}},
    {"OpaquePalette",
     {3, 2, PngColourType::Palette, kPalette, {}},
     {0, 1, 2, 2, 1, 0},
     PNG_COLOR_TYPE_PALETTE,
     false,
     {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 70, 80, 90, 255, 40, 50, 60, 255, 10, 20, 30, 255}},
    {"PaletteWithClearFirstEntry",
     {3, 2, PngColourType::Palette, kPalette, kFirstClear},
     {0, 1, 2, 2, 1, 0},
     PNG_COLOR_TYPE_PALETTE,
     true,
     {0, 0, 0, 0, 40, 50, 60, 255, 70, 80, 90, 255, 70, 80, 90, 255, 40, 50, 60, 255, 0, 0, 0, 0}},
};

class PngWriterType : public testing::TestWithParam<TypeCase> {};

TEST_P(PngWriterType, WritesEightBitsASampleThatReadBackAsGiven) {
    const TypeCase& c = GetParam();
    std::string error;
    std::vector<std::uint32_t> lines;
    const std::vector<std::byte> bytes = writeToMemory(c.layout, c.samples, error, &lines);
    ASSERT_EQ(error, "");
    // Each row is asked for once, from the top down.
    EXPECT_EQ(lines, (std::vector<std::uint32_t>{0, 1}));
    // Guards the two reads below. Before the bit depth come the 8-byte signature, the header
    // chunk's length and type, and the width and height: 8 + 4 + 4 + 4 + 4 = 24.
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(std::to_integer<int>(bytes[24]), 8);  // bit depth
    EXPECT_EQ(std::to_integer<int>(bytes[25]), c.colourType);
    // Built with its length, since a PNG holds zero bytes that would otherwise end the string.
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_EQ(text.find("tRNS") != std::string::npos, c.transparency);

    const RgbaImage back = decodePng(bytes);
    EXPECT_EQ(back.width, 3u);
    EXPECT_EQ(back.height, 2u);
    std::vector<std::uint8_t> rgba = back.pixels;
    // A clear pixel's colour is not part of what it shows.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        if (rgba[i + 3] == 0) rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
    EXPECT_EQ(rgba, c.rgba);
}

INSTANTIATE_TEST_SUITE_P(ColourTypes, PngWriterType, testing::ValuesIn(kTypes),
                         [](const testing::TestParamInfo<TypeCase>& info) { return info.param.name; });

TEST(PngWriter, StopsWithTheSinksRefusal) {
    const std::vector<std::uint8_t> samples(3 * 2 * 3, 7);
    int calls = 0;
    // The row source uses 9 bytes a row, 3 pixels of 3 samples, so the two rows fill the 18
    // samples.
    const std::string error = writePng(
        {3, 2, PngColourType::Rgb, {}, {}}, [&](std::uint32_t y) { return samples.data() + y * 9; },
        [&](std::span<const std::byte>) {
            ++calls;
            return false;
        });
    EXPECT_EQ(error, kPngSinkRefused);
    // The sink refuses its first bytes and must not be called again, though a whole picture was
    // still to come.
    EXPECT_EQ(calls, 1);
}

// Layouts libpng cannot write are reported, with nothing asked of the row source.
TEST(PngWriter, RefusesLayoutsThatMakeNoPicture) {
    // One entry more than an 8-bit index can reach.
    const std::vector<std::uint8_t> bigPalette(257 * 3, 1);
    const struct {
        const char* name;
        PngLayout layout;
    } cases[] = {
        {"no width", {0, 2, PngColourType::Rgb, {}, {}}},
        {"no height", {2, 0, PngColourType::Rgba, {}, {}}},
        {"palette type without a palette", {2, 2, PngColourType::Palette, {}, {}}},
        {"palette of 257 entries", {2, 2, PngColourType::Palette, bigPalette, {}}},
    };
    // Enough for the rows of any case here, the largest being 2 x 2 palette indices, so a row
    // asked for by mistake shows up in lines.
    const std::vector<std::uint8_t> samples(16, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        std::vector<std::uint32_t> lines;
        writeToMemory(c.layout, samples, error, &lines);
        EXPECT_NE(error, "");
        // The sink in writeToMemory() accepts everything, so the error has to be about the layout.
        EXPECT_NE(error, kPngSinkRefused);
        EXPECT_EQ(lines, std::vector<std::uint32_t>{});
    }
}

TEST(PngWriter, EncodeRefusesPixelsThatDoNotFillThePicture) {
    // Two lines of four RGBA pixels are 32 bytes, where three lines need 48.
    const RgbaImage shortOfOneLine{4, 3, std::vector<std::uint8_t>(4 * 2 * 4, 255)};
    EXPECT_THROW(encodePng(shortOfOneLine), AuthoringError);
    // With every alpha at 255 no colour is hidden, so the pixels can be compared as they are.
    const RgbaImage whole{4, 3, std::vector<std::uint8_t>(4 * 3 * 4, 255)};
    EXPECT_EQ(decodePng(encodePng(whole)).pixels, whole.pixels);
}

}  // namespace
}  // namespace vexo
