#include "authoring/TitleMedia.h"

#include <algorithm>
#include <limits>
#include <span>

#include "authoring/AuthoringError.h"
#include "container/SegmentHeader.h"
#include "subtitle/SubtitlePacket.h"
#include "authoring/SubpictureEncoder.h"

namespace vexo {

namespace {

constexpr std::int64_t kUnitsPerSecond = 10'000'000;

const char* kindWord(StreamKind kind) {
    switch (kind) {
    case StreamKind::Video: return "a video";
    case StreamKind::Audio: return "an audio";
    case StreamKind::Subtitle: return "a subtitle";
    case StreamKind::None: break;
    }
    return "neither a video nor an audio";
}

// The parser keeps 18 + cbSize bytes of an audio format and looks for the stream's name right after
// them. A format without cbSize (16 bytes, as many muxers write PCM) becomes one with cbSize 0, and bytes
// beyond the extra ones are left out; either would otherwise hide the name.
std::vector<std::byte> segmentWaveFormat(std::span<const std::byte> format) {
    std::vector<std::byte> fixed(format.begin(), format.end());
    if (fixed.size() < WaveFormatEx::kSize) {
        fixed.resize(std::min(fixed.size(), WaveFormatEx::kCbSizeOffset));
        fixed.resize(WaveFormatEx::kSize);
    }
    const WaveFormatEx wave = *readRecord<WaveFormatEx>(fixed);
    const auto extra = std::span<const std::byte>(fixed).subspan(WaveFormatEx::kSize);
    if (wave.cbSize > extra.size())
        throw AuthoringError("the audio format gives cbSize " + std::to_string(wave.cbSize) + " but has " +
                             std::to_string(extra.size()) + " extra bytes");
    return waveFormat(wave, extra.first(wave.cbSize));
}

}  // namespace

std::string MediaLibrary::path(const std::string& file) const {
    if (folder_.empty() || (!file.empty() && file.front() == '/')) return file;
    return folder_ + "/" + file;
}

const PlainAvi& MediaLibrary::avi(const std::string& file) {
    auto it = avis_.find(file);
    if (it == avis_.end()) it = avis_.emplace(file, PlainAvi::load(path(file))).first;
    return it->second;
}

RgbaImage MediaLibrary::png(const std::string& file) const { return loadPng(path(file)); }

MediaStream importStream(const PlainAvi& avi, std::uint32_t number, StreamKind expected) {
    if (number >= avi.streams().size())
        throw AuthoringError("has no stream " + std::to_string(number) + " (it has " + std::to_string(avi.streams().size()) + ")");
    const PlainAviStream& in = avi.streams()[number];
    if (in.kind != expected)
        throw AuthoringError("stream " + std::to_string(number) + " is " + kindWord(in.kind) + " stream, not " + kindWord(expected) +
                             " stream");
    MediaStream s;
    s.kind = in.kind;
    s.description.header = in.header;
    s.description.format = in.format;
    s.description.name = in.name;
    std::int64_t audioBytes = 0;
    std::optional<WaveFormatEx> wave;
    if (in.kind == StreamKind::Video) s.frameDuration = SegmentHeader::frameDurationFor(in.header.rate, in.header.scale);
    if (in.kind == StreamKind::Audio) {
        try {
            s.description.format = segmentWaveFormat(in.format);
        } catch (const AuthoringError& e) {
            throw AuthoringError("stream " + std::to_string(number) + ": " + e.what());
        }
        wave = readRecord<WaveFormatEx>(s.description.format);
    }
    for (std::size_t n = 0; n < in.chunks.size(); ++n) {
        const PlainAviChunk& chunk = in.chunks[n];
        const auto data = avi.data(chunk);
        MediaChunk out{std::vector<std::byte>(data.begin(), data.end()), chunk.key, 0};
        switch (in.kind) {
        case StreamKind::Video: out.time = static_cast<std::int64_t>(n) * s.frameDuration; break;
        case StreamKind::Audio:
            // The demultiplexer's own reckoning: one MPEG frame per chunk, else bytes at the average rate.
            if (wave->blockAlign == kMpegFrameSamples && wave->samplesPerSec != 0) {
                out.time = static_cast<std::int64_t>(n) * kMpegFrameSamples * kUnitsPerSecond / wave->samplesPerSec;
            } else if (wave->avgBytesPerSec != 0) {
                out.time = audioBytes * kUnitsPerSecond / wave->avgBytesPerSec;
            }
            audioBytes += chunk.length;
            break;
        case StreamKind::Subtitle:
            out.time = timeRangeToTimes(std::string_view(reinterpret_cast<const char*>(data.data()), data.size())).start;
            break;
        case StreamKind::None: break;
        }
        s.chunks.push_back(std::move(out));
    }
    return s;
}

namespace {

template <typename Make>
MediaStream fromAviOr(const StreamSource& source, MediaLibrary& library, StreamKind kind, Make make) {
    if (const auto* avi = std::get_if<AviStreamSource>(&source.how)) {
        try {
            return importStream(library.avi(avi->file), avi->stream, kind);
        } catch (const AuthoringError& e) {
            const std::string what = e.what();
            const std::string path = library.path(avi->file);
            throw AuthoringError(what.rfind(path, 0) == 0 ? what : path + ": " + what);
        }
    }
    return make();
}

}  // namespace

MediaStream videoFromSource(const StreamSource& source, MediaLibrary& library) {
    return fromAviOr(source, library, StreamKind::Video, [&] {
        const auto* video = std::get_if<GeneratedVideo>(&source.how);
        if (!video) throw AuthoringError(source.place + ": not a video source");
        return generateVideo(*video);
    });
}

MediaStream audioFromSource(const StreamSource& source, MediaLibrary& library, double seconds) {
    return fromAviOr(source, library, StreamKind::Audio, [&] {
        const auto* audio = std::get_if<GeneratedAudio>(&source.how);
        if (!audio) throw AuthoringError(source.place + ": not an audio source");
        return generateAudio(*audio, seconds);
    });
}

std::vector<std::byte> highlightPacket(const HighlightDescription& highlight, const RectangleDescription& rectangle,
                                       MediaLibrary& library) {
    const Subpicture picture = highlight.png ? subpictureFromImage(library.png(*highlight.png))
                                             : drawHighlight(highlight, rectangle.width, rectangle.height);
    // Menu subtitles carry no time of their own; they follow the first frame.
    return subtitlePacket(picture, rectangle.left, rectangle.top, std::string(kDefaultTimeRange));
}

std::int32_t defaultSubtitleLeft(std::int32_t pictureWidth, FrameGeometry frame) {
    return std::max(0, (frame.width - pictureWidth) / 2);
}

std::int32_t defaultSubtitleTop(std::int32_t pictureHeight, FrameGeometry frame) {
    return std::max(0, frame.height - pictureHeight - frame.height / 12);
}

MediaStream subtitlesFromSource(const StreamSource& source, MediaLibrary& library, FrameGeometry frame) {
    return fromAviOr(source, library, StreamKind::Subtitle, [&] {
        const auto* subs = std::get_if<GeneratedSubtitles>(&source.how);
        if (!subs) throw AuthoringError(source.place + ": not a subtitle source");
        MediaStream s;
        s.kind = StreamKind::Subtitle;
        s.description = subtitleStream(frame.width, frame.height);
        for (const SubtitleEvent& event : subs->events) {
            try {
                const Subpicture picture = event.png ? subpictureFromImage(library.png(*event.png)) : drawTextBox(event);
                const std::int32_t left = event.left.value_or(defaultSubtitleLeft(picture.bitmap.width, frame));
                const std::int32_t top = event.top.value_or(defaultSubtitleTop(picture.bitmap.height, frame));
                const TimeRange range{secondsToUnits(event.start), secondsToUnits(event.end)};
                s.chunks.push_back({subtitlePacket(picture, left, top, formatTimeRange(range)), true, range.start});
            } catch (const AuthoringError& e) {
                throw AuthoringError(event.place + ": " + e.what());
            }
        }
        return s;
    });
}

void addStreamsInterleaved(SegmentWriter& segment, const std::vector<MediaStream>& streams) {
    for (const MediaStream& s : streams) segment.addStream(s.description);
    std::vector<std::size_t> next(streams.size(), 0);
    for (;;) {
        std::size_t best = streams.size();
        for (std::size_t i = 0; i < streams.size(); ++i) {
            if (next[i] == streams[i].chunks.size()) continue;
            if (best == streams.size() || streams[i].chunks[next[i]].time < streams[best].chunks[next[best]].time) best = i;
        }
        if (best == streams.size()) return;
        const MediaChunk& chunk = streams[best].chunks[next[best]++];
        segment.addMediaChunk(static_cast<unsigned>(best), streams[best].chunkType(), chunk.data, chunk.key);
    }
}

}  // namespace vexo
