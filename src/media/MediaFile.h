// Any file libavformat reads (MP4, Matroska, AVI of any codec ...), its streams decoded: pictures in RGB,
// sound as 16-bit samples, or packets as they are, for authoring to take in what this format cannot
// carry as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "media/Picture.h"

namespace vexo {

struct MediaFileStream {
    enum class Kind { Video, Audio, Other };
    Kind kind = Kind::Other;
    std::string codec;  // libavcodec's name: "h264", "aac", "mp3" ...
    // Video: the size, and the frame rate (rate / scale frames a second).
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rate = 0;
    std::uint32_t scale = 0;
    // Audio.
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::uint32_t bitrate = 0;  // bits a second; 0 when the file does not say
    double seconds = 0;         // the stream's length when the file says, else 0
};

class MediaFile {
public:
    // Throws MediaError when libavformat cannot read the file (or the media plug-in cannot be loaded).
    static std::unique_ptr<MediaFile> open(const std::string& path);
    virtual ~MediaFile() = default;
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;

    [[nodiscard]] virtual const std::vector<MediaFileStream>& streams() const = 0;

    // Largest picture decoded: a larger one is refused rather than allocated.
    static constexpr std::uint32_t kMaxPictureSide = 8192;

    // Each picture of video stream n, in presentation order, at the stream's size rounded down to even
    // sides (as the MPEG-4 encoder takes them). Throws MediaError when the stream cannot be decoded.
    virtual void readPictures(std::size_t n, const std::function<void(const RgbPicture&)>& picture) = 0;
    // The sound of audio stream n as interleaved 16-bit samples at sampleRate, in one or two channels
    // (more are mixed down to two), a block at a time. sampleRate may differ from the stream's: the
    // samples are then interpolated.
    virtual void readSamples(std::size_t n, std::uint32_t sampleRate,
                             const std::function<void(std::span<const std::int16_t>)>& samples) = 0;
    // Each packet of stream n as the file holds it.
    virtual void readPackets(std::size_t n, const std::function<void(std::span<const std::byte>)>& packet) = 0;

protected:
    // Made by the media plug-in, which reads the file.
    MediaFile() = default;
};

}  // namespace vexo
