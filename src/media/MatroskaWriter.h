// Writes a Matroska file through libavformat: video and audio chunks copied as they are, subtitle
// pictures encoded as DVD subtitles, chapters with names, a title. Tracks and chapters are declared
// first, then begin() writes the header and the chunks follow in any order close to their times;
// finish() completes the file. Nothing is held beyond what the muxer needs to interleave. The media
// plug-in (media/MediaPlugin.h) does the work.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "media/Picture.h"
#include "support/FourCC.h"

namespace vexo {

struct MatroskaVideo {
    FourCC compression;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::byte> extra;       // the format block after its fixed part
    std::vector<std::byte> firstChunk;  // a key frame, where the codec's setup may be found
    bool isDefault = true;              // the track a player picks when it is told none
};

struct MatroskaAudio {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::vector<std::byte> extra;
    std::string language;  // ISO 639-2, "und" when unknown
    std::string name;
    bool isDefault = false;
};

struct MatroskaSubtitle {
    std::int32_t width = 0;  // of the picture the subtitles are placed on
    std::int32_t height = 0;
    std::string language;
    std::string name;
    std::vector<RgbColour> palette;  // at most 16: the colours the pictures use
    bool isDefault = false;
};

struct MatroskaChapter {
    std::int64_t start = 0;  // 100-ns units
    std::int64_t end = 0;
    std::string name;
};

// A subtitle picture: colour values 0..3, top line first; value 0 is transparent.
struct SubtitlePicture {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> values;
    std::array<RgbColour, 4> colours{};
};

class MatroskaWriter {
public:
    // Nothing is written before begin().
    explicit MatroskaWriter(std::string path);
    ~MatroskaWriter();
    MatroskaWriter(const MatroskaWriter&) = delete;
    MatroskaWriter& operator=(const MatroskaWriter&) = delete;

    // Each returns the track's number for the write calls. Throws MediaError when libav cannot carry it.
    std::size_t addVideo(const MatroskaVideo& video) { return engine_->addVideo(video); }
    std::size_t addAudio(const MatroskaAudio& audio) { return engine_->addAudio(audio); }
    std::size_t addSubtitle(const MatroskaSubtitle& subtitle) { return engine_->addSubtitle(subtitle); }
    void addChapter(const MatroskaChapter& chapter) { engine_->addChapter(chapter); }
    void setTitle(const std::string& title) { engine_->setTitle(title); }

    void begin() { engine_->begin(); }
    // Times in 100-ns units.
    void writeVideo(std::size_t track, std::span<const std::byte> chunk, std::int64_t time, std::int64_t duration,
                    bool key) {
        engine_->writeVideo(track, chunk, time, duration, key);
    }
    void writeAudio(std::size_t track, std::span<const std::byte> chunk, std::int64_t time, std::int64_t duration) {
        engine_->writeAudio(track, chunk, time, duration);
    }
    void writeSubtitle(std::size_t track, const SubtitlePicture& picture, std::int64_t start, std::int64_t end) {
        engine_->writeSubtitle(track, picture, start, end);
    }
    void finish() { engine_->finish(); }

    // What the plug-in makes: the calls above.
    class Engine {
    public:
        virtual ~Engine() = default;
        virtual std::size_t addVideo(const MatroskaVideo& video) = 0;
        virtual std::size_t addAudio(const MatroskaAudio& audio) = 0;
        virtual std::size_t addSubtitle(const MatroskaSubtitle& subtitle) = 0;
        virtual void addChapter(const MatroskaChapter& chapter) = 0;
        virtual void setTitle(const std::string& title) = 0;
        virtual void begin() = 0;
        virtual void writeVideo(std::size_t track, std::span<const std::byte> chunk, std::int64_t time,
                                std::int64_t duration, bool key) = 0;
        virtual void writeAudio(std::size_t track, std::span<const std::byte> chunk, std::int64_t time,
                                std::int64_t duration) = 0;
        virtual void writeSubtitle(std::size_t track, const SubtitlePicture& picture, std::int64_t start,
                                   std::int64_t end) = 0;
        virtual void finish() = 0;
    };

private:
    std::unique_ptr<Engine> engine_;
};

}  // namespace vexo
