#include "authoring/GeneratedMedia.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "authoring/AuthoringError.h"
#include "authoring/PlainAviImport.h"
#include "container/SegmentHeader.h"
#include "subtitle/SubtitlePacket.h"
#include "support/ByteWriter.h"

namespace vexo {

namespace {

constexpr std::int64_t kUnitsPerSecond = 10'000'000;
constexpr FourCC kVideoFrameMagic{"VXFR"};
constexpr std::uint16_t kMpegLayer3Tag = 0x55;

// MPEG-1 layer III header fields.
int mpegBitrateIndex(std::uint32_t bitrate) {
    static constexpr std::uint32_t kRates[] = {0,      32000,  40000,  48000,  56000,  64000,  80000, 96000,
                                               112000, 128000, 160000, 192000, 224000, 256000, 320000};
    for (int i = 1; i < 15; ++i) {
        if (kRates[i] == bitrate) return i;
    }
    throw AuthoringError("not a bit rate of MPEG audio layer III: " + std::to_string(bitrate));
}

int mpegSampleRateIndex(std::uint32_t rate) {
    if (rate == 44100) return 0;
    if (rate == 48000) return 1;
    if (rate == 32000) return 2;
    throw AuthoringError("MPEG audio is sampled at 32000, 44100 or 48000 Hz, not " + std::to_string(rate));
}

// A generated stream is built in memory, as a plain AVI is read whole: one larger than such a file is
// refused before any of it is made.
void checkGeneratedSize(const std::string& what, std::uint64_t count, const std::string& unit, std::uint64_t unitBytes) {
    constexpr std::uint64_t kLimit = PlainAvi::kMaxFileSize;
    if (unitBytes != 0 && count > kLimit / unitBytes)
        throw AuthoringError(what + " of " + std::to_string(count) + " " + unit + " of " + std::to_string(unitBytes) +
                             " bytes is more than the " + std::to_string(kLimit) + " bytes a stream is given");
}

}  // namespace

std::int64_t secondsToUnits(double seconds) { return std::llround(seconds * kUnitsPerSecond); }

MediaStream generateVideo(const GeneratedVideo& video) {
    MediaStream s;
    s.kind = StreamKind::Video;
    s.description = videoStream(video.compression, video.width, video.height, video.rate, video.scale);
    s.description.header.length = video.frames;
    s.description.header.suggestedBufferSize = video.frameBytes;
    s.frameDuration = SegmentHeader::frameDurationFor(video.rate, video.scale);
    checkGeneratedSize("generated video", video.frames, "frames", video.frameBytes);
    s.chunks.reserve(video.frames);
    for (std::uint32_t n = 0; n < video.frames; ++n) {
        const bool key = n % video.keyInterval == 0;
        // A recognisable frame: its number and key flag, then a pattern of its number.
        ByteWriter w;
        w.writeFourCC(kVideoFrameMagic);
        w.writeU32LE(n);
        w.writeU8(key ? 1 : 0);
        while (w.size() < video.frameBytes) w.writeU8(static_cast<std::uint8_t>((n + w.size()) & 0xFF));
        s.chunks.push_back({w.take(), key, static_cast<std::int64_t>(n) * s.frameDuration});
    }
    return s;
}

MediaStream generateAudio(const GeneratedAudio& audio, double defaultSeconds) {
    const double seconds = audio.seconds.value_or(defaultSeconds);
    MediaStream s;
    s.kind = StreamKind::Audio;
    if (audio.coding == GeneratedAudio::Coding::Mpeg) {
        const int bitrateIndex = mpegBitrateIndex(audio.bitrate);
        const int rateIndex = mpegSampleRateIndex(audio.sampleRate);
        const std::uint32_t frameBytes = 144 * audio.bitrate / audio.sampleRate;
        WaveFormatEx format;
        format.formatTag = kMpegLayer3Tag;
        format.channels = audio.channels;
        format.samplesPerSec = audio.sampleRate;
        format.avgBytesPerSec = audio.bitrate / 8;
        format.blockAlign = kMpegFrameSamples;
        format.bitsPerSample = 0;
        // The layer III extra: id, flags (padding off), block size, frames per block, codec delay.
        ByteWriter extra;
        extra.writeU16LE(1);
        extra.writeU32LE(2);
        extra.writeU16LE(static_cast<std::uint16_t>(frameBytes));
        extra.writeU16LE(1);
        extra.writeU16LE(1393);
        s.description = audioStream(format, extra.bytes());
        s.description.header.scale = kMpegFrameSamples;
        s.description.header.rate = audio.sampleRate;
        s.description.header.sampleSize = 0;
        s.description.header.suggestedBufferSize = frameBytes;
        const auto frames = static_cast<std::uint32_t>(std::ceil(seconds * audio.sampleRate / kMpegFrameSamples));
        s.description.header.length = frames;
        checkGeneratedSize("generated MPEG audio", frames, "frames", frameBytes);
        const double frameSeconds = static_cast<double>(kMpegFrameSamples) / audio.sampleRate;
        for (std::uint32_t n = 0; n < frames; ++n) {
            // A silent frame: the header, and side information of zeros.
            std::vector<std::byte> frame(frameBytes, std::byte{0});
            frame[0] = std::byte{0xFF};
            frame[1] = std::byte{0xFB};
            frame[2] = std::byte(static_cast<std::uint8_t>((bitrateIndex << 4) | (rateIndex << 2)));
            frame[3] = std::byte{audio.channels == 1 ? std::uint8_t{0xC0} : std::uint8_t{0x00}};
            s.chunks.push_back({std::move(frame), true, secondsToUnits(n * frameSeconds)});
        }
        return s;
    }
    const WaveFormatEx format = pcmFormat(audio.channels, audio.sampleRate);
    s.description = audioStream(format);
    const std::uint64_t totalSamples = static_cast<std::uint64_t>(std::llround(seconds * audio.sampleRate));
    const std::uint64_t chunkSamples = std::max<std::uint64_t>(1, std::uint64_t{audio.sampleRate} * audio.chunkMilliseconds / 1000);
    checkGeneratedSize("generated PCM audio", totalSamples, "samples", format.blockAlign);
    s.description.header.length = static_cast<std::uint32_t>(totalSamples);
    s.description.header.suggestedBufferSize = static_cast<std::uint32_t>(chunkSamples * format.blockAlign);
    for (std::uint64_t first = 0; first < totalSamples; first += chunkSamples) {
        const std::uint64_t count = std::min(chunkSamples, totalSamples - first);
        ByteWriter w;
        for (std::uint64_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(first + i) / audio.sampleRate;
            const auto v = static_cast<std::int16_t>(
                audio.toneHz > 0 ? std::lround(8000.0 * std::sin(2 * std::numbers::pi * audio.toneHz * t)) : 0);
            for (std::uint16_t c = 0; c < audio.channels; ++c) w.writeI16LE(v);
        }
        s.chunks.push_back({w.take(), true, secondsToUnits(static_cast<double>(first) / audio.sampleRate)});
    }
    return s;
}

Subpicture subpictureFromImage(const RgbaImage& image) {
    Subpicture out;
    out.bitmap = SubpictureBitmap(static_cast<std::uint16_t>(image.width), static_cast<std::uint16_t>(image.height));
    std::size_t used = 1;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &image.pixels[(std::size_t{y} * image.width + x) * 4];
            if (p[3] < 128) continue;
            const Rgb colour{p[0], p[1], p[2]};
            auto found = std::find(out.colours.begin() + 1, out.colours.begin() + static_cast<std::ptrdiff_t>(used), colour);
            std::size_t value = static_cast<std::size_t>(found - out.colours.begin());
            if (found == out.colours.begin() + static_cast<std::ptrdiff_t>(used)) {
                if (used == out.colours.size())
                    throw AuthoringError("the picture has more than three opaque colours; a subpicture has three");
                out.colours[used] = colour;
                value = used++;
            }
            out.bitmap.at(x, y) = static_cast<std::uint8_t>(value);
        }
    }
    return out;
}

namespace {

constexpr std::uint16_t kCellWidth = 8;
constexpr std::uint16_t kCellHeight = 12;
constexpr std::uint16_t kPadding = 6;
constexpr std::uint16_t kBorder = 2;

std::vector<std::u16string> lines(const std::u16string& text) {
    std::vector<std::u16string> out(1);
    for (char16_t c : text) {
        if (c == u'\n') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

}  // namespace

Subpicture drawTextBox(const SubtitleEvent& event) {
    const std::vector<std::u16string> rows = lines(event.text);
    std::size_t longest = 0;
    for (const auto& row : rows) longest = std::max(longest, row.size());
    const std::size_t width = 2 * kPadding + kCellWidth * std::max<std::size_t>(longest, 1);
    const std::size_t height = 2 * kPadding + kCellHeight * rows.size();
    if (width > kMaxPngSide || height > kMaxPngSide) throw AuthoringError("the text box is larger than a subpicture can be");
    Subpicture out;
    out.bitmap = SubpictureBitmap(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 1);
    out.colours = {Rgb{0, 0, 0}, event.boxColour, event.textColour, event.borderColour};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            if (x < kBorder || y < kBorder || x >= width - kBorder || y >= height - kBorder) out.bitmap.at(x, y) = 3;
        }
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (rows[r][c] == u' ') continue;
            const std::size_t x0 = kPadding + c * kCellWidth + 1;
            const std::size_t y0 = kPadding + r * kCellHeight + 2;
            for (std::size_t y = y0; y < y0 + kCellHeight - 4; ++y) {
                for (std::size_t x = x0; x < x0 + kCellWidth - 2; ++x) out.bitmap.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) = 2;
            }
        }
    }
    return out;
}

Subpicture drawHighlight(const HighlightDescription& highlight, std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0 || width > static_cast<std::int32_t>(kMaxPngSide) || height > static_cast<std::int32_t>(kMaxPngSide))
        throw AuthoringError("a highlight of " + std::to_string(width) + "x" + std::to_string(height) + " pixels cannot be drawn");
    Subpicture out;
    out.bitmap = SubpictureBitmap(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), highlight.fill ? 2 : 0);
    out.colours = {Rgb{0, 0, 0}, highlight.colour, highlight.fill.value_or(Rgb{}), Rgb{0, 0, 0}};
    const auto border = static_cast<std::uint32_t>(highlight.border);
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            if (x < border || y < border || x + border >= w || y + border >= h) out.bitmap.at(x, y) = 1;
        }
    }
    return out;
}

std::vector<std::byte> subtitlePacket(const Subpicture& picture, std::int32_t left, std::int32_t top,
                                      const std::string& timeRange) {
    SubpictureHeader fields;
    fields.setTimeRange(timeRange);
    fields.left = static_cast<std::uint16_t>(left);
    fields.top = static_cast<std::uint16_t>(top);
    fields.right = static_cast<std::uint16_t>(left + picture.bitmap.width);
    fields.bottom = static_cast<std::uint16_t>(top + picture.bitmap.height);
    for (std::size_t i = 0; i < picture.colours.size(); ++i)
        fields.setColour(i, {picture.colours[i].red, picture.colours[i].green, picture.colours[i].blue});
    try {
        return encodeSubtitlePacket(fields, picture.bitmap);
    } catch (const std::invalid_argument& e) {
        throw AuthoringError(std::string("the subpicture cannot be coded: ") + e.what());
    }
}

}  // namespace vexo
