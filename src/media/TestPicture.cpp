#include "media/TestPicture.h"

#include <algorithm>
#include <array>

#include "media/PixelFont.h"

namespace vexo {

namespace {

constexpr std::array<RgbColour, 7> kBars = {RgbColour{191, 191, 191}, RgbColour{191, 191, 0}, RgbColour{0, 191, 191},
                                            RgbColour{0, 191, 0},     RgbColour{191, 0, 191}, RgbColour{191, 0, 0},
                                            RgbColour{0, 0, 191}};
constexpr RgbColour kInk{255, 255, 255};
constexpr RgbColour kShadow{0, 0, 0};

// Text with a dark edge, readable over any pattern.
void drawLabel(RgbPicture& p, std::int64_t x, std::int64_t y, const std::string& text, std::uint32_t scale) {
    drawText(p, x + scale, y + scale, text, kShadow, scale);
    drawText(p, x, y, text, kInk, scale);
}

}  // namespace

RgbPicture drawTestPicture(const TestPictureRecipe& r, std::uint32_t frame) {
    RgbPicture p(r.width, r.height, r.colour);
    if (r.pattern == TestPictureRecipe::Pattern::Bars) {
        // Bar edges on whole blocks of 8 pixels, which the halved colour planes of the video keep sharp.
        auto edge = [&](std::size_t i) {
            return i == kBars.size() ? std::int64_t{r.width}
                                     : static_cast<std::int64_t>(r.width * i / kBars.size() / 8 * 8);
        };
        for (std::size_t i = 0; i < kBars.size(); ++i) {
            const std::int64_t left = edge(i);
            const std::int64_t right = edge(i + 1);
            p.fillRectangle(left, 0, right - left, r.height, kBars[i]);
        }
    }
    // The text in the top tenth of the picture, where menus seldom put a button; the frame's number in
    // the bottom right corner, half as large.
    const std::uint32_t scale = std::clamp<std::uint32_t>(r.height / 120, 1, 8);
    if (!r.text.empty()) {
        const std::uint32_t width = textWidth(r.text, scale);
        drawLabel(p, (static_cast<std::int64_t>(r.width) - width) / 2, r.height / 24, r.text, scale);
    }
    if (r.frameNumber) {
        const std::uint32_t small = std::max<std::uint32_t>(scale / 2, 1);
        const std::string number = "frame " + std::to_string(frame);
        drawLabel(p, static_cast<std::int64_t>(r.width) - textWidth(number, small) - 4 * small,
                  static_cast<std::int64_t>(r.height) - (kGlyphHeight + 4) * small, number, small);
    }
    // The moving square: one step a frame along the lower third, back at the start after a lap.
    const std::uint32_t side = std::max<std::uint32_t>(r.height / 8, 2);
    if (r.movingSquare && r.width > side) {
        const std::uint32_t lap = r.width - side;
        p.fillRectangle((std::int64_t{frame} * 4) % lap, r.height * 2 / 3 - side / 2, side, side, kInk);
    }
    return p;
}

}  // namespace vexo
