/*
 * Measures how close two RGB pictures are, as a peak signal-to-noise ratio in decibels over all
 * colour bytes.
 */
#include "media/Picture.h"

#include <cmath>

#include "media/MediaError.h"

namespace vexo {

double psnr(const RgbPicture& a, const RgbPicture& b) {
    if (a.width() != b.width() || a.height() != b.height()) throw MediaError("pictures of different sizes");
    const std::size_t n = std::size_t{a.width()} * a.height() * 3;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(a.data()[i]) - static_cast<double>(b.data()[i]);
        sum += d * d;
    }
    // Equal or empty pictures give infinity, avoiding a division by zero below.
    if (sum == 0 || n == 0) return INFINITY;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

}  // namespace vexo
