// Media time: a signed 64-bit count of 100-ns units, the unit of every timestamp, duration and position.
// The one home of the unit and of the products and quotients that make times, so that the cursors, the
// sample timing, the seeking code and the authoring writers reckon alike.
#pragma once

#include <cstdint>
#include <limits>

namespace vexo {

inline constexpr std::int64_t kUnitsPerSecond = 10'000'000;
inline constexpr std::int64_t kUnitsPerMillisecond = 10'000;
inline constexpr std::int64_t kMillisecondsPerSecond = 1'000;
// GStreamer's clock counts nanoseconds.
inline constexpr std::int64_t kNanosecondsPerUnit = 100;

// One MPEG audio frame per chunk: the block alignment that marks such a stream.
inline constexpr std::uint16_t kMpegFrameBlockAlign = 1152;

// a × b, or the limit of the product's sign when it does not fit: a file's frame duration times a frame
// number is not bounded by anything.
constexpr std::int64_t saturatingProduct(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    if (!__builtin_mul_overflow(a, b, &product)) return product;
    return ((a < 0) != (b < 0)) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

// a + b, or the limit on the side of b when it does not fit.
constexpr std::int64_t saturatingSum(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

// A double truncated toward zero; values outside the 64-bit range (and NaN, as 0) do not convert, so
// they take the nearest limit instead of being undefined.
constexpr std::int64_t truncateToUnits(double value) {
    if (value != value) return 0;
    if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// The time of frame n: n × the frame duration.
constexpr std::int64_t framesToUnits(std::int64_t frames, std::int64_t frameDuration) {
    return saturatingProduct(frames, frameDuration);
}

// How long bytes last at a byte rate: bytes / rate × 10^7 in double, truncated; 0 for a rate of 0.
constexpr std::int64_t bytesToUnits(std::int64_t bytes, std::uint32_t bytesPerSecond) {
    if (bytesPerSecond == 0) return 0;
    return truncateToUnits(static_cast<double>(bytes) / static_cast<double>(bytesPerSecond) *
                           static_cast<double>(kUnitsPerSecond));
}

// The duration of one audio block: blockAlign / samplesPerSec × 10^7 in double, truncated (1152 samples
// at 44100 Hz: 261224; at 48000 Hz: 240000); 0 for a rate of 0.
constexpr std::int64_t audioBlockDuration(std::uint32_t blockAlign, std::uint32_t samplesPerSec) {
    if (samplesPerSec == 0) return 0;
    return truncateToUnits(static_cast<double>(blockAlign) / static_cast<double>(samplesPerSec) *
                           static_cast<double>(kUnitsPerSecond));
}

constexpr double unitsToSeconds(std::int64_t units) {
    return static_cast<double>(units) / static_cast<double>(kUnitsPerSecond);
}

// Seconds to units, truncated toward zero (a REFTIME to a REFERENCE_TIME).
constexpr std::int64_t truncatedSecondsToUnits(double seconds) {
    return truncateToUnits(seconds * static_cast<double>(kUnitsPerSecond));
}

}  // namespace vexo
