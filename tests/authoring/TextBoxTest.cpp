// Generated text subtitles draw their letters in the pixel font, accents included.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "authoring/GeneratedMedia.h"
#include "support/Utf.h"

namespace vexo {
namespace {

SubpictureBitmap box(const std::string& utf8) {
    SubtitleEvent event;
    event.text = utf8ToUtf16(utf8);
    return drawTextBox(event).bitmap;
}

// The lines where two boxes' text pixels (value 2) differ.
std::set<std::uint32_t> differingLines(const SubpictureBitmap& a, const SubpictureBitmap& b) {
    std::set<std::uint32_t> out;
    for (std::uint32_t y = 0; y < a.height; ++y) {
        for (std::uint32_t x = 0; x < a.width; ++x) {
            if ((a.at(x, y) == 2) != (b.at(x, y) == 2)) out.insert(y);
        }
    }
    return out;
}

TEST(TextBox, EveryLetterAndDigitHasAPictureOfItsOwn) {
    std::set<std::vector<std::uint8_t>> pictures;
    const std::string characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (char c : characters) {
        const SubpictureBitmap b = box(std::string(1, c));
        pictures.insert(b.pixels);
    }
    EXPECT_EQ(pictures.size(), characters.size());
    // Small letters are drawn as the capitals; a line is as wide as its characters.
    EXPECT_EQ(box("hello").pixels, box("HELLO").pixels);
    EXPECT_EQ(box("ab").width + 12, box("abc").width);
}

// An accented letter is its base letter with its mark above (below for the cedilla), where each line
// leaves room for it.
TEST(TextBox, AccentsAreDrawnAboveOrBelowTheirLetter) {
    const SubpictureBitmap plain = box("E");
    const SubpictureBitmap c = box("C");
    // The letter's cell: the rows between the marks' rows (6 of padding, 2 font rows of 2 pixels above).
    const std::uint32_t cellTop = 6 + 2 * 2;
    const std::uint32_t cellBottom = cellTop + 7 * 2;
    std::set<std::vector<std::uint8_t>> marks;
    for (const char* accented : {"É", "È", "Ê", "Ë", "é"}) {
        SCOPED_TRACE(accented);
        const SubpictureBitmap b = box(accented);
        const auto lines = differingLines(plain, b);
        ASSERT_FALSE(lines.empty());
        EXPECT_LT(*lines.rbegin(), cellTop);
        marks.insert(b.pixels);
    }
    EXPECT_EQ(marks.size(), 4u);  // "é" is "É"
    const auto cedilla = differingLines(c, box("ç"));
    ASSERT_FALSE(cedilla.empty());
    EXPECT_GE(*cedilla.begin(), cellBottom);
    for (const auto& [base, marked] :
         {std::pair{"A", "ÅÀÁÂÃÄ"}, std::pair{"N", "Ñ"}, std::pair{"O", "ÖÔ"}, std::pair{"U", "Ü"}}) {
        SCOPED_TRACE(marked);
        const std::u16string letters = utf8ToUtf16(marked);
        for (char16_t letter : letters)
            EXPECT_FALSE(differingLines(box(base), box(utf16ToUtf8(std::u16string(1, letter)))).empty());
    }
}

}  // namespace
}  // namespace vexo
