// An RGB picture, 8 bits a channel, top line first, no gap between lines.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexo {

struct RgbColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const RgbColour&, const RgbColour&) = default;
};

class RgbPicture {
public:
    RgbPicture() = default;
    RgbPicture(std::uint32_t width, std::uint32_t height, RgbColour fill = {})
        : width_(width), height_(height), pixels_(std::size_t{width} * height * 3) {
        this->fill(fill);
    }

    [[nodiscard]] std::uint32_t width() const { return width_; }
    [[nodiscard]] std::uint32_t height() const { return height_; }
    [[nodiscard]] const std::uint8_t* data() const { return pixels_.data(); }
    [[nodiscard]] std::uint8_t* data() { return pixels_.data(); }
    [[nodiscard]] std::size_t stride() const { return std::size_t{width_} * 3; }

    [[nodiscard]] RgbColour at(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* p = &pixels_[offset(x, y)];
        return {p[0], p[1], p[2]};
    }
    // Pixels outside the picture are not drawn, so that shapes may reach past its edges.
    void set(std::int64_t x, std::int64_t y, RgbColour c) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        std::uint8_t* p = &pixels_[offset(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))];
        p[0] = c.red;
        p[1] = c.green;
        p[2] = c.blue;
    }
    void fill(RgbColour c) {
        for (std::size_t i = 0; i < pixels_.size(); i += 3) {
            pixels_[i] = c.red;
            pixels_[i + 1] = c.green;
            pixels_[i + 2] = c.blue;
        }
    }
    void fillRectangle(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height, RgbColour c) {
        for (std::int64_t y = std::max<std::int64_t>(top, 0); y < top + height && y < height_; ++y) {
            for (std::int64_t x = std::max<std::int64_t>(left, 0); x < left + width && x < width_; ++x) set(x, y, c);
        }
    }

private:
    [[nodiscard]] std::size_t offset(std::uint32_t x, std::uint32_t y) const {
        return (std::size_t{y} * width_ + x) * 3;
    }

    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

// Peak signal-to-noise ratio of b against a over the three channels, in dB; infinity when they are
// equal. The pictures must be of one size.
double psnr(const RgbPicture& a, const RgbPicture& b);

}  // namespace vexo
