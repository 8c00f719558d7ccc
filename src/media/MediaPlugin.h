// The media plug-in: the part of the media library that links libavcodec, libavformat and libswscale,
// a shared library of its own (libvexo-media.so) that the media classes load on first use. A program
// that makes no encoder, decoder or Matroska writer (vexo listing a file's packets) starts without the
// hundred-odd libraries they bring.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "media/Codecs.h"
#include "media/MatroskaWriter.h"
#include "media/MediaFile.h"

namespace vexo {

class MediaPlugin {
public:
    virtual ~MediaPlugin() = default;
    [[nodiscard]] virtual std::optional<std::string> videoCodecName(FourCC compression) const = 0;
    [[nodiscard]] virtual std::optional<std::string> audioCodecName(std::uint16_t formatTag,
                                                                    std::uint16_t bitsPerSample) const = 0;
    [[nodiscard]] virtual std::unique_ptr<Mpeg4Encoder::Engine> mpeg4Encoder(
        const Mpeg4Encoder::Settings& settings) const = 0;
    [[nodiscard]] virtual std::unique_ptr<Mp3Encoder::Engine> mp3Encoder(std::uint32_t sampleRate,
                                                                         std::uint16_t channels,
                                                                         std::uint32_t bitrate) const = 0;
    // None when there is no decoder for the compression.
    [[nodiscard]] virtual std::unique_ptr<VideoDecoder::Engine> videoDecoder(
        FourCC compression, std::int32_t width, std::int32_t height, std::span<const std::byte> extra) const = 0;
    [[nodiscard]] virtual std::unique_ptr<MatroskaWriter::Engine> matroskaWriter(std::string path) const = 0;
    // Throws MediaError when libavformat cannot read the file.
    [[nodiscard]] virtual std::unique_ptr<MediaFile> mediaFile(const std::string& path) const = 0;
};

// The plug-in's one exported function, by this name.
inline constexpr const char* kMediaPluginEntry = "vexoMediaPlugin";
using MediaPluginEntry = const MediaPlugin* (*)();

// The plug-in, loaded the first time: from beside the program, from the installed library folder, or
// from the build tree (for the build's own programs). Throws MediaError saying where it looked when
// it cannot be loaded.
const MediaPlugin& mediaPlugin();

}  // namespace vexo
