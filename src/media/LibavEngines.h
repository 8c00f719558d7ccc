// Inside the media plug-in only: the libav engines behind the media library's classes.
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

std::optional<std::string> libavVideoCodecName(FourCC compression);
std::optional<std::string> libavAudioCodecName(std::uint16_t formatTag, std::uint16_t bitsPerSample);
std::unique_ptr<Mpeg4Encoder::Engine> newLibavMpeg4Encoder(const Mpeg4Encoder::Settings& settings);
std::unique_ptr<Mp3Encoder::Engine> newLibavMp3Encoder(std::uint32_t sampleRate, std::uint16_t channels,
                                                       std::uint32_t bitrate);
// None when libavcodec has no decoder for the compression.
std::unique_ptr<VideoDecoder::Engine> openLibavVideoDecoder(FourCC compression, std::int32_t width, std::int32_t height,
                                                            std::span<const std::byte> extra);
std::unique_ptr<MatroskaWriter::Engine> newLibavMatroskaWriter(std::string path);
std::unique_ptr<MediaFile> openLibavMediaFile(const std::string& path);

}  // namespace vexo
