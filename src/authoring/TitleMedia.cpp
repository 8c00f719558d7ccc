/*
 * Turns each source of a description into a stream plan and writes the planned chunks to a segment
 * in time order. A source naming a file goes through the library, as a plain AVI or through
 * libavformat; any other source is generated. A plan gives the times and lengths of its chunks at
 * once, but their data only on read, so the library and the sources have to live until writing is
 * done. The interleaving merges the streams by those times and hands each chunk to a callback,
 * which does the writing.
 */
#include "authoring/TitleMedia.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <span>

#include "authoring/AuthoringError.h"
#include "container/FileKind.h"
#include "media/Codecs.h"
#include "media/MediaError.h"
#include "media/MediaFile.h"
#include "container/SegmentHeader.h"
#include "subtitle/SubtitlePacket.h"
#include "authoring/SubpictureEncoder.h"
#include "support/MediaTime.h"

namespace vexo {

namespace {

// The words fit before "stream" in the error messages of planImport, so each carries its own
// article.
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
    // A 17-byte format is first cut to 16, so that half a cbSize is not taken for a value, then
    // both lengths grow to 18 with zeros. Formats of 18 bytes or more keep their cbSize.
    if (fixed.size() < WaveFormatEx::kSize) {
        fixed.resize(std::min(fixed.size(), WaveFormatEx::kCbSizeOffset));
        fixed.resize(WaveFormatEx::kSize);
    }
    const WaveFormatEx wave = *readRecord<WaveFormatEx>(fixed);
    const auto extra = std::span<const std::byte>(fixed).subspan(WaveFormatEx::kSize);
    // A cbSize larger than the bytes present is refused, since first() below must not be asked for
    // more than there is. With cbSize 2 and 10 extra bytes, 2 are kept and 8 dropped.
    if (wave.cbSize > extra.size())
        throw AuthoringError("the audio format gives cbSize " + std::to_string(wave.cbSize) + " but has " +
                             std::to_string(extra.size()) + " extra bytes");
    return waveFormat(wave, extra.first(wave.cbSize));
}

}  // namespace

std::string MediaLibrary::path(const std::string& file) const {
    // With no folder, or with an absolute file name, the name is used as it stands; otherwise
    // "a.avi" in folder "/work" gives "/work/a.avi".
    if (folder_.empty() || (!file.empty() && file.front() == '/')) return file;
    return folder_ + "/" + file;
}

const PlainAvi& MediaLibrary::avi(const std::string& file) {
    auto it = avis_.find(file);
    // The key is the name as the description writes it, not the joined path. A failed load stores
    // nothing, and a map keeps its elements in place as it grows, so references given out earlier
    // stay valid for the plans that hold them.
    if (it == avis_.end()) it = avis_.emplace(file, PlainAvi::load(path(file))).first;
    return it->second;
}

RgbaImage MediaLibrary::png(const std::string& file) const { return loadPng(path(file)); }

std::optional<std::string> MediaLibrary::notPlainAvi(const std::string& file) const {
    std::ifstream in(path(file), std::ios::binary);
    // A directory can open as a stream on some platforms, so it is ruled out separately.
    if (!in || std::filesystem::is_directory(path(file))) return std::nullopt;
    std::array<char, kFileKindHeadSize> head{};
    in.read(head.data(), head.size());
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
    // A file shorter than the head leaves the stream in a failed state, and the seek to the end
    // would fail without this. The bytes that did arrive are counted in got, and only they are
    // judged.
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    return notAviReason(std::as_bytes(std::span(head).first(got)), static_cast<std::uint64_t>(size), AviStart::Plain);
}

namespace {

// The chunks of one stream of a plain AVI, with the times the demultiplexer reckons for them.
class ImportedChunks final : public ChunkSource {
public:
    // Holds references to the AVI and its stream, so both must outlive it; times needs one entry
    // for each chunk, in the same order.
    ImportedChunks(const PlainAvi& avi, const PlainAviStream& stream, std::vector<std::int64_t> times)
        : avi_(avi), stream_(stream), times_(std::move(times)) {}
    [[nodiscard]] std::size_t count() const override { return stream_.chunks.size(); }
    [[nodiscard]] std::int64_t time(std::size_t n) const override { return times_[n]; }
    [[nodiscard]] std::uint32_t length(std::size_t n) const override { return stream_.chunks[n].length; }
    [[nodiscard]] bool key(std::size_t n) const override { return stream_.chunks[n].key; }
    void read(std::size_t n, std::vector<std::byte>& out) override { avi_.read(stream_.chunks[n], out); }

private:
    const PlainAvi& avi_;
    const PlainAviStream& stream_;
    std::vector<std::int64_t> times_;
};

}  // namespace

StreamPlan planImport(const PlainAvi& avi, std::uint32_t number, StreamKind expected) {
    // The number is checked before it is used as an index: a file with 2 streams accepts 0 and 1.
    if (number >= avi.streams().size())
        throw AuthoringError("has no stream " + std::to_string(number) + " (it has " +
                             std::to_string(avi.streams().size()) + ")");
    const PlainAviStream& in = avi.streams()[number];
    if (in.kind != expected)
        throw AuthoringError("stream " + std::to_string(number) + " is " + kindWord(in.kind) + " stream, not " +
                             kindWord(expected) + " stream");
    StreamPlan s;
    s.kind = in.kind;
    s.description.header = in.header;
    s.description.format = in.format;
    s.description.name = in.name;
    std::int64_t audioBytes = 0;
    std::optional<WaveFormatEx> wave;
    if (in.kind == StreamKind::Video)
        s.frameDuration = SegmentHeader::frameDurationFor(in.header.rate, in.header.scale);
    if (in.kind == StreamKind::Audio) {
        // The AVI's own format is replaced by the normalised one, and a failure gets the stream's
        // number in front, which segmentWaveFormat does not know.
        try {
            s.description.format = segmentWaveFormat(in.format);
        } catch (const AuthoringError& e) {
            throw AuthoringError("stream " + std::to_string(number) + ": " + e.what());
        }
        // Read from the normalised format, which has at least the 18 bytes of the record, so wave
        // is set whenever the loop below meets an audio chunk.
        wave = readRecord<WaveFormatEx>(s.description.format);
    }
    std::vector<std::int64_t> times(in.chunks.size(), 0);
    std::vector<std::byte> packet;
    for (std::size_t n = 0; n < in.chunks.size(); ++n) {
        const PlainAviChunk& chunk = in.chunks[n];
        s.dataBytes += chunk.length;
        switch (in.kind) {
        // Video times follow from the chunk's index alone: at 400000 units a frame, chunk 25
        // starts at 10000000 units, one second.
        case StreamKind::Video: times[n] = framesToUnits(static_cast<std::int64_t>(n), s.frameDuration); break;
        case StreamKind::Audio:
            // The demultiplexer's own reckoning: one MPEG frame per chunk, else bytes at the average rate.
            if (wave->blockAlign == kMpegFrameBlockAlign) {
                times[n] = framesToUnits(static_cast<std::int64_t>(n),
                                         audioBlockDuration(kMpegFrameBlockAlign, wave->samplesPerSec));
            } else {
                // audioBytes counts only the chunks before this one, so the first starts at 0. At
                // 176400 bytes a second, a chunk after two of 88200 bytes starts at one second.
                times[n] = bytesToUnits(audioBytes, wave->avgBytesPerSec);
            }
            audioBytes += chunk.length;
            break;
        case StreamKind::Subtitle:
            // A subtitle's time stands only in the text of its packet, so each packet is read
            // while planning; the start is kept here and the end stays in the packet.
            avi.read(chunk, packet);
            times[n] =
                timeRangeToTimes(std::string_view(reinterpret_cast<const char*>(packet.data()), packet.size())).start;
            break;
        case StreamKind::None: break;
        }
    }
    // From here on the plan refers to avi and to in, which is part of it; only the times are its
    // own.
    s.chunks = std::make_unique<ImportedChunks>(avi, in, std::move(times));
    return s;
}

MediaStream importStream(const PlainAvi& avi, std::uint32_t number, StreamKind expected) {
    return materialize(planImport(avi, number, expected));
}

namespace {

// Whether libavformat opens the file and finds its streams.
bool readsAsMediaFile(const std::string& path) {
    try {
        // Only MediaError means no; other exceptions go on to the caller. The opened file is
        // closed again at once, as planMediaFileStream is given the path and not the file.
        return MediaFile::open(path) != nullptr;
    } catch (const MediaError&) {
        return false;
    }
}

// Chooses between a stream of a file and the caller's make, which runs only when the source names
// no file. Errors from make therefore pass through without a path, while those from the file
// branch get one.
template <typename Make>
StreamPlan fromAviOr(const StreamSource& source, MediaLibrary& library, StreamKind kind, Make make) {
    if (const auto* avi = std::get_if<AviStreamSource>(&source.how)) {
        try {
            const std::string path = library.path(avi->file);
            // Subtitles are taken from plain AVI files only: they skip this test, and a file of
            // another kind is left to the AVI reader to refuse.
            if (kind != StreamKind::Subtitle) {
                if (const auto notAvi = library.notPlainAvi(avi->file)) {
                    // Another media file: what libavformat reads is taken in, else it is no AVI.
                    if (!readsAsMediaFile(path)) throw AuthoringError(*notAvi);
                    return planMediaFileStream(path, avi->stream, kind, library.notices());
                }
            }
            StreamPlan plan = planImport(library.avi(avi->file), avi->stream, kind);
            // Audio and subtitle streams are done here; only video has to pass the check on its
            // codec.
            if (kind != StreamKind::Video) return plan;
            // The plan is moved into the check, so it cannot be used again below if nothing comes
            // back.
            if (auto accepted = acceptableAviVideo(std::move(plan), avi->stream, path, library.notices()))
                return std::move(*accepted);
            // Another codec: transcoded when libavcodec decodes it, else refused by its compression.
            const auto& format = library.avi(avi->file).streams()[avi->stream].format;
            // The header is empty when the format is too short for the record, and then the stream
            // is not transcoded.
            const auto header = readRecord<BitmapInfoHeader>(format);
            if (header && videoCodecName(header->compression) && readsAsMediaFile(path))
                return planMediaFileStream(path, avi->stream, kind, library.notices());
            // A fresh plan replaces the one moved away above. The AVI is already held by the
            // library, so it is not loaded again.
            return planImport(library.avi(avi->file), avi->stream, kind);
        } catch (const AuthoringError& e) {
            const std::string what = e.what();
            const std::string path = library.path(avi->file);
            // The path goes in front only when the message does not start with it already, so that
            // an error that names its file does not name it twice.
            throw AuthoringError(what.rfind(path, 0) == 0 ? what : path + ": " + what);
        }
    }
    return make();
}

}  // namespace

// The argument real matters only for generated video; a stream from a file is planned without it.
StreamPlan videoPlan(const StreamSource& source, MediaLibrary& library, RealMedia real) {
    return fromAviOr(source, library, StreamKind::Video, [&] {
        const auto* video = std::get_if<GeneratedVideo>(&source.how);
        if (!video) throw AuthoringError(source.place + ": not a video source");
        return planVideo(*video, real);
    });
}

// Both seconds and real go only to generated audio; audio from a file keeps the length its chunks
// give it.
StreamPlan audioPlan(const StreamSource& source, MediaLibrary& library, double seconds, RealMedia real) {
    return fromAviOr(source, library, StreamKind::Audio, [&] {
        const auto* audio = std::get_if<GeneratedAudio>(&source.how);
        if (!audio) throw AuthoringError(source.place + ": not an audio source");
        return planAudio(*audio, seconds, real);
    });
}

MediaStream videoFromSource(const StreamSource& source, MediaLibrary& library) {
    return materialize(videoPlan(source, library));
}

MediaStream audioFromSource(const StreamSource& source, MediaLibrary& library, double seconds) {
    return materialize(audioPlan(source, library, seconds));
}

MediaStream subtitlesFromSource(const StreamSource& source, MediaLibrary& library, FrameGeometry frame) {
    return materialize(subtitlePlan(source, library, frame));
}

std::vector<std::byte> highlightPacket(const HighlightDescription& highlight, const RectangleDescription& rectangle,
                                       MediaLibrary& library) {
    // The rectangle's width and height are used only for a drawn highlight; its left and top place
    // either kind of picture.
    const Subpicture picture = highlight.png ? subpictureFromImage(library.png(*highlight.png))
                                             : drawHighlight(highlight, rectangle.width, rectangle.height);
    // Menu subtitles carry no time of their own; they follow the first frame.
    return subtitlePacket(picture, rectangle.left, rectangle.top, std::string(kDefaultTimeRange));
}

std::int32_t defaultSubtitleLeft(std::int32_t pictureWidth, FrameGeometry frame) {
    // A picture 300 wide in a frame of 720 goes to 210; one wider than the frame would give a
    // negative value and goes to 0.
    return std::max(0, (frame.width - pictureWidth) / 2);
}

std::int32_t defaultSubtitleTop(std::int32_t pictureHeight, FrameGeometry frame) {
    // Leaves a twelfth of the frame free below the picture: 60 high in a frame of 576 gives 576 -
    // 60 - 48 = 468. A picture too tall for that starts at 0.
    return std::max(0, frame.height - pictureHeight - frame.height / 12);
}

PlacedSubtitle placeSubtitle(const SubtitleEvent& event, MediaLibrary& library, FrameGeometry frame) {
    PlacedSubtitle placed;
    placed.picture = event.png ? subpictureFromImage(library.png(*event.png)) : drawTextBox(event);
    // The default needs the picture's size, so the picture is made first. Left and top fall back
    // separately: an event may give one and leave the other to the default.
    placed.left = event.left.value_or(defaultSubtitleLeft(placed.picture.bitmap.width, frame));
    placed.top = event.top.value_or(defaultSubtitleTop(placed.picture.bitmap.height, frame));
    return placed;
}

StreamPlan subtitlePlan(const StreamSource& source, MediaLibrary& library, FrameGeometry frame) {
    return fromAviOr(source, library, StreamKind::Subtitle, [&] {
        const auto* subs = std::get_if<GeneratedSubtitles>(&source.how);
        if (!subs) throw AuthoringError(source.place + ": not a subtitle source");
        StreamPlan s;
        s.kind = StreamKind::Subtitle;
        s.description = subtitleStream(frame.width, frame.height);
        auto chunks = std::make_unique<MadeChunks>();
        for (const SubtitleEvent& event : subs->events) {
            const TimeRange range{secondsToUnits(event.start), secondsToUnits(event.end)};
            // The event and the library are captured by reference and used again at writing, so
            // the source must outlive the plan as well as the library. Frame and range are copied,
            // as they are gone once this function returns.
            auto make = [&event, &library, frame, range] {
                try {
                    const PlacedSubtitle placed = placeSubtitle(event, library, frame);
                    return subtitlePacket(placed.picture, placed.left, placed.top, formatTimeRange(range));
                } catch (const AuthoringError& e) {
                    // The event's place is added here because an error may come at planning or at
                    // writing, and only this closure knows the event both times.
                    throw AuthoringError(event.place + ": " + e.what());
                }
            };
            chunks->add(range.start, true, make);
        }
        // The total is taken before the move, which leaves chunks empty.
        s.dataBytes = chunks->dataBytes();
        s.chunks = std::move(chunks);
        return s;
    });
}

// Merges the streams by repeatedly taking the earliest of their next chunks. Chunks of one stream
// keep their own order, even if their times do not rise.
void interleave(const std::vector<const ChunkSource*>& streams,
                const std::function<void(std::size_t, std::size_t)>& visit) {
    // next[i] is the chunk stream i gives next, and times[i] is that chunk's time, kept so that
    // each chunk's time is asked for once. A stream without chunks keeps 0, which is not looked
    // at.
    std::vector<std::size_t> next(streams.size(), 0);
    std::vector<std::int64_t> times(streams.size(), 0);
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (streams[i]->count() > 0) times[i] = streams[i]->time(0);
    }
    for (;;) {
        std::size_t best = streams.size();
        for (std::size_t i = 0; i < streams.size(); ++i) {
            if (next[i] == streams[i]->count()) continue;
            // The strict comparison keeps the earlier stream at equal times. With stream 0 at 0
            // and 400000 and stream 1 at 0 and 500000, the order is 0, 1, 0, 1.
            if (best == streams.size() || times[i] < times[best]) best = i;
        }
        // No stream has a chunk left, which is also the case at once for an empty list.
        if (best == streams.size()) return;
        // The index moves on before visit runs, but visit gets the old value.
        visit(best, next[best]++);
        if (next[best] < streams[best]->count()) times[best] = streams[best]->time(next[best]);
    }
}

namespace {

// A stream made whole, seen as a source.
class StreamView final : public ChunkSource {
public:
    // Keeps a reference, so the stream must stay where it is while the view is in use.
    explicit StreamView(const MediaStream& stream) : stream_(stream) {}
    [[nodiscard]] std::size_t count() const override { return stream_.chunks.size(); }
    [[nodiscard]] std::int64_t time(std::size_t n) const override { return stream_.chunks[n].time; }
    [[nodiscard]] std::uint32_t length(std::size_t n) const override {
        return static_cast<std::uint32_t>(stream_.chunks[n].data.size());
    }
    [[nodiscard]] bool key(std::size_t n) const override { return stream_.chunks[n].key; }
    void read(std::size_t n, std::vector<std::byte>& out) override { out = stream_.chunks[n].data; }

private:
    const MediaStream& stream_;
};

}  // namespace

void addStreamsInterleaved(SegmentWriter& segment, const std::vector<MediaStream>& streams) {
    std::vector<StreamView> views;
    // The sources point into views, so it must not reallocate while it grows; the reserved room
    // ensures that.
    views.reserve(streams.size());
    std::vector<const ChunkSource*> sources;
    for (const MediaStream& s : streams) {
        // Streams are added in list order, so that an index in the list is also the stream number
        // given with each chunk below.
        segment.addStream(s.description);
        sources.push_back(&views.emplace_back(s));
    }
    interleave(sources, [&](std::size_t stream, std::size_t n) {
        const MediaChunk& chunk = streams[stream].chunks[n];
        segment.addMediaChunk(static_cast<unsigned>(stream), streams[stream].chunkType(), chunk.data, chunk.key);
    });
}

MovieContents movieContents(const std::vector<StreamPlan>& streams) {
    MovieContents contents;
    for (const StreamPlan& s : streams) {
        contents.chunks += s.chunkCount();
        // Each chunk counts as indexed too, so both numbers are the same.
        contents.indexed += s.chunkCount();
        contents.dataBytes += s.dataBytes;
    }
    return contents;
}

// Adds no streams itself, unlike addStreamsInterleaved: the segment must already have them, in the
// order of this list, as the index becomes the number in the chunk id.
void writeInterleaved(SegmentStream& segment, std::vector<StreamPlan>& streams,
                      const std::function<void(std::uint64_t)>& written) {
    std::vector<const ChunkSource*> sources;
    for (const StreamPlan& s : streams) sources.push_back(s.chunks.get());
    // One buffer serves all chunks, so only one chunk's data is held here at a time.
    std::vector<std::byte> data;
    interleave(sources, [&](std::size_t stream, std::size_t n) {
        StreamPlan& s = streams[stream];
        s.chunks->read(n, data);
        // Sizes such as those of movieContents are reckoned from the plan before the data is made,
        // so a chunk of another length stops the writing before it is added.
        if (data.size() != s.chunks->length(n)) throw AuthoringError("a chunk came out of another length than planned");
        segment.addChunk(makeChunkId(static_cast<unsigned>(stream), s.chunkType()), data,
                         s.chunks->key(n) ? layout::kKeyFlag : 0u);
        // The chunk header is counted with the data, and an empty function is skipped, which is
        // the default.
        if (written) written(layout::kChunkHeaderSize + data.size());
    });
}

}  // namespace vexo
