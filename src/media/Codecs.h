// Encoders and decoders of pictures and sound, over libavcodec: MPEG-4 Part 2 video with key frames where
// the caller says, MPEG audio layer III, and a video decoder for any compression libavcodec knows. Their
// work is done by the media plug-in (media/MediaPlugin.h), loaded when the first of them is made, so that
// a program that uses none never loads the media libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "media/Picture.h"
#include "support/FourCC.h"

namespace vexo {

struct EncodedChunk {
    std::vector<std::byte> data;
    bool key = false;
};

// The name libavcodec gives the codec of a video compression ("mpeg4"); none when it knows none.
std::optional<std::string> videoCodecName(FourCC compression);
// The name of the codec of an audio format tag and sample size; none when libavcodec knows none.
std::optional<std::string> audioCodecName(std::uint16_t formatTag, std::uint16_t bitsPerSample);

class Mpeg4Encoder {
public:
    struct Settings {
        std::uint32_t width = 0;   // even
        std::uint32_t height = 0;  // even
        std::uint32_t rate = 25;   // frames per second: rate / scale
        std::uint32_t scale = 1;
        int quantiser = 3;  // 2 (best) .. 31
    };
    // Throws MediaError when the encoder cannot be opened with these settings.
    explicit Mpeg4Encoder(const Settings& settings);
    ~Mpeg4Encoder();
    Mpeg4Encoder(const Mpeg4Encoder&) = delete;
    Mpeg4Encoder& operator=(const Mpeg4Encoder&) = delete;

    // One picture in, its chunk out (no B-frames, so nothing is held back). A key frame when asked for,
    // and only then.
    EncodedChunk encode(const RgbPicture& picture, bool key) { return engine_->encode(picture, key); }

    // What the plug-in makes.
    class Engine {
    public:
        virtual ~Engine() = default;
        virtual EncodedChunk encode(const RgbPicture& picture, bool key) = 0;
    };

private:
    std::unique_ptr<Engine> engine_;
};

class Mp3Encoder {
public:
    Mp3Encoder(std::uint32_t sampleRate, std::uint16_t channels, std::uint32_t bitrate);
    ~Mp3Encoder();
    Mp3Encoder(const Mp3Encoder&) = delete;
    Mp3Encoder& operator=(const Mp3Encoder&) = delete;

    // Samples per channel in one frame (1152).
    [[nodiscard]] std::size_t frameSamples() const { return engine_->frameSamples(); }
    // Interleaved 16-bit samples, a whole frame's worth (frameSamples() x channels) or, the last time,
    // fewer; returns the frames that came out, one chunk each.
    std::vector<EncodedChunk> encode(std::span<const std::int16_t> interleaved) { return engine_->encode(interleaved); }
    // The frames the encoder still holds.
    std::vector<EncodedChunk> finish() { return engine_->finish(); }

    class Engine {
    public:
        virtual ~Engine() = default;
        [[nodiscard]] virtual std::size_t frameSamples() const = 0;
        virtual std::vector<EncodedChunk> encode(std::span<const std::int16_t> interleaved) = 0;
        virtual std::vector<EncodedChunk> finish() = 0;
    };

private:
    std::unique_ptr<Engine> engine_;
};

class VideoDecoder {
public:
    // None when libavcodec has no decoder for the compression. extra: the bytes of the format block
    // after its 40-byte fixed part. Throws MediaError when the decoder refuses to open.
    static std::unique_ptr<VideoDecoder> open(FourCC compression, std::int32_t width, std::int32_t height,
                                              std::span<const std::byte> extra = {});
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Feeds one chunk; an empty span tells the decoder that no more come. Throws MediaError for data
    // the decoder rejects.
    void send(std::span<const std::byte> chunk) { engine_->send(chunk); }
    // The next decoded picture, if the decoder has one ready.
    std::optional<RgbPicture> receive() { return engine_->receive(); }

    class Engine {
    public:
        virtual ~Engine() = default;
        virtual void send(std::span<const std::byte> chunk) = 0;
        virtual std::optional<RgbPicture> receive() = 0;
    };

private:
    explicit VideoDecoder(std::unique_ptr<Engine> engine);
    std::unique_ptr<Engine> engine_;
};

}  // namespace vexo
