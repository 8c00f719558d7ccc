// The media plug-in's entry: the libav engines behind the media library's classes.
#include "media/LibavEngines.h"
#include "media/MediaPlugin.h"

namespace vexo {

namespace {

// Each override forwards to one libav function or factory, so the object holds no state and a
// single const instance can serve the whole program. The engines come back as unique_ptr and
// belong to the caller; the plug-in keeps no track of them.
class LibavMedia final : public MediaPlugin {
public:
    [[nodiscard]] std::optional<std::string> videoCodecName(FourCC compression) const override {
        return libavVideoCodecName(compression);
    }
    [[nodiscard]] std::optional<std::string> audioCodecName(std::uint16_t formatTag,
                                                            std::uint16_t bitsPerSample) const override {
        return libavAudioCodecName(formatTag, bitsPerSample);
    }
    [[nodiscard]] std::unique_ptr<Mpeg4Encoder::Engine> mpeg4Encoder(
        const Mpeg4Encoder::Settings& settings) const override {
        return newLibavMpeg4Encoder(settings);
    }
    [[nodiscard]] std::unique_ptr<Mp3Encoder::Engine> mp3Encoder(std::uint32_t sampleRate, std::uint16_t channels,
                                                                 std::uint32_t bitrate) const override {
        return newLibavMp3Encoder(sampleRate, channels, bitrate);
    }
    [[nodiscard]] std::unique_ptr<VideoDecoder::Engine> videoDecoder(FourCC compression, std::int32_t width,
                                                                     std::int32_t height,
                                                                     std::span<const std::byte> extra) const override {
        return openLibavVideoDecoder(compression, width, height, extra);
    }
    [[nodiscard]] std::unique_ptr<MatroskaWriter::Engine> matroskaWriter(std::string path) const override {
        // The path arrives by value and is moved on, so the writer ends up with its own string.
        return newLibavMatroskaWriter(std::move(path));
    }
    [[nodiscard]] std::unique_ptr<MediaFile> mediaFile(const std::string& path) const override {
        return openLibavMediaFile(path);
    }
};

}  // namespace

}  // namespace vexo

// C linkage keeps the symbol unmangled, so dlsym finds it under the plain name in
// kMediaPluginEntry; default visibility exports it. The name and signature must stay in step with
// MediaPluginEntry.
extern "C" __attribute__((visibility("default"))) const vexo::MediaPlugin* vexoMediaPlugin() {
    // Built on the first call and kept as a static, so the returned pointer is not the caller's to
    // delete.
    static const vexo::LibavMedia media;
    return &media;
}
