// The pictures of generated video: a plain colour or colour bars, a text, the frame's number and a
// square that moves from frame to frame, so that every frame differs and can be told apart.
#pragma once

#include <cstdint>
#include <string>

#include "media/Picture.h"

namespace vexo {

struct TestPictureRecipe {
    enum class Pattern { Colour, Bars };
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Pattern pattern = Pattern::Bars;
    RgbColour colour{32, 64, 128};  // the plain colour
    std::string text;               // UTF-8; drawn near the top, clear of a menu's buttons below it
    bool frameNumber = true;        // "frame N", small, in the bottom right corner
    bool movingSquare = true;       // one step a frame along the lower third
};

RgbPicture drawTestPicture(const TestPictureRecipe& recipe, std::uint32_t frame);

}  // namespace vexo
