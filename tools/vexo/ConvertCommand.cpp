// vexo convert: a title to Matroska. Video and audio chunks are copied as they are, subtitle packets are
// decoded and encoded again as DVD subtitles with their times and colours, chapters keep their names
// and starts. Chunks are read one at a time in file order, so memory does not grow with the title.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Command.h"
#include "authoring/GeneratedMedia.h"
#include "container/ChunkId.h"
#include "container/CodeTables.h"
#include "container/Records.h"
#include "media/Codecs.h"
#include "media/MatroskaWriter.h"
#include "media/MediaError.h"
#include "menu/ChapterSpans.h"
#include "menu/MenuTags.h"
#include "playback/MenuDriver.h"
#include "subtitle/SubpictureDecoder.h"
#include "subtitle/SubtitlePacket.h"
#include "support/CountOption.h"
#include "support/FileNavigation.h"
#include "support/FileReader.h"
#include "support/LanguageCodes.h"
#include "support/MenuFile.h"
#include "support/Diagnostics.h"
#include "support/OutputFile.h"
#include "support/ProgressLine.h"
#include "support/SegmentWalk.h"
#include "support/TraceOption.h"
#include "support/Verbosity.h"
#include "support/TrackStreams.h"
#include "support/Utf.h"

namespace vexo::cli {

namespace {

// CLI11 fills these fields while parsing, before runConvert reads them. An empty title means every
// title of the file. The output is then a pattern when there are several titles, see outputFor.
struct ConvertOptions {
    std::string file;
    std::string output;
    std::optional<std::size_t> title;
    bool strict = false;
    TraceOption trace;
};

// No chunk of a title is larger than this; a larger length in an index is a damaged file, not a reason
// to allocate.
constexpr std::uint64_t kMaxChunk = 64u << 20;
// A DVD subtitle track has a palette of this many colours.
constexpr std::size_t kPaletteSize = 16;

// Thrown for input that cannot be converted; caught by the command and reported with the file.
struct ConvertFailure {
    std::string reason;
};
// Thrown when the output cannot be written; reported with the output.
struct OutputFailure {
    std::string reason;
};

// The plan of one kept stream. planStream fills the format fields once; entry, the two counters
// and ended then move forward as copy() takes the stream's chunks.
struct StreamPlan {
    std::size_t stream = 0;
    StreamKind kind = StreamKind::None;
    std::size_t track = 0;  // in the Matroska file
    // Audio timing: whole MPEG frames per chunk, else by bytes.
    std::uint32_t sampleRate = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    bool mpegFrames = false;
    // Where the copy is.
    std::size_t entry = 0;
    // Running totals rather than a running time: audioTime() works out each time from the total,
    // so rounding does not add up over a long title.
    std::uint64_t bytesDone = 0;
    std::uint64_t samplesDone = 0;
    // Set by writeSubtitle at a packet without a time range; copy() then takes nothing more from
    // this stream while the others go on.
    bool ended = false;
};

// The number stays with the entry because messages and output names need it even when --title
// picked a single title out of many.
struct TitleChoice {
    std::size_t number = 0;  // from 1, as the catalogue numbers it
    CatalogEntry entry;
};

// The stream name's language code and title text: "Commentary - en;03" gives "en" and "Commentary".
struct NameParts {
    std::string language;
    std::string title;
};
// A name without a dash gives neither language nor title. The last dash counts, so a title may
// contain dashes itself.
NameParts partsOf(std::optional<std::string_view> name) {
    NameParts out;
    if (!name) return out;
    const std::string text(*name);
    const std::size_t dash = text.rfind('-');
    if (dash == std::string::npos) return out;
    std::size_t end = text.find(';', dash);
    // For "Commentary - en;03" the dash is at 11 and the semicolon at 15, so this takes the 3
    // characters " en". Without a semicolon the code runs to the end of the name.
    std::string code = text.substr(dash + 1, end == std::string::npos ? std::string::npos : end - dash - 1);
    code.erase(std::remove(code.begin(), code.end(), ' '), code.end());
    // Cuts the code at its first NUL, which a fixed-size name field may leave in the text; without
    // one, find gives end() and nothing is erased.
    code.erase(std::find(code.begin(), code.end(), '\0'), code.end());
    // Only a two-character code counts as a language. "Commentary - eng" leaves the language
    // empty, which planStream turns into "und", but still gives the title "Commentary".
    if (code.size() == 2) out.language = code;
    out.title = text.substr(0, dash);
    while (!out.title.empty() && out.title.back() == ' ') out.title.pop_back();
    return out;
}

// With several titles, "dir/film.mkv" and number 3 give "dir/film-3.mkv"; with one, the name is
// used exactly as given. runConvert calls this both to check and to open the outputs, so both see
// the same path.
std::string outputFor(const std::string& output, std::size_t number, bool several) {
    if (!several) return output;
    const std::filesystem::path p(output);
    return (p.parent_path() / (p.stem().string() + "-" + std::to_string(number) + p.extension().string())).string();
}

// Converts titles one after another. convert() finds where the title's segment starts;
// convertSegment() declares tracks and chapters to the writer, then copies the chunks. The
// per-title members (node_, where_, frameDuration_, firstAudio_, outputPath_) are set at the start
// of convertSegment and read by the helpers, so one object must not convert two titles at the same
// time. Options, reader, driver and model are borrowed and must outlive it.
class Converter {
public:
    // driver and model: the file's menu; none for a file without one, whose first segment is its title.
    Converter(const ConvertOptions& options, FileReader& reader, const MenuDriver* driver,
              const VexoMediaManager* model, std::vector<FileIdentity> inputs)
        : options_(options),
          reader_(reader),
          driver_(driver),
          model_(model),
          segments_(reader),
          inputs_(std::move(inputs)) {}

    // Writes one title into out, finished but not yet in place; throws ConvertFailure, OutputFailure or
    // MediaError.
    void convert(const TitleChoice& title, OutputFile& out) {
        // Without a menu there is no node to give an offset, so the segment at the very start of
        // the file is taken.
        if (model_ == nullptr) return convertSegment(title, nullptr, 0, out);
        // dynamic_cast of a null pointer gives null, so the one test below covers both an id that
        // is not found and a node of another type.
        const auto* node = dynamic_cast<const Title*>(model_->findByIdAndTag(title.entry.id, tags::Title));
        if (node == nullptr) throw ConvertFailure{"title " + std::to_string(title.number) + " is not in the menu"};
        const auto sources = node->getChildrenByTagName(tags::MediaSource);
        const auto* source = sources.empty() ? nullptr : dynamic_cast<const MediaSource*>(sources.front());
        // A negative offset has to be refused before the cast below, which would turn it into a
        // huge unsigned position.
        if (source == nullptr || source->getFileOffset() < 0)
            throw ConvertFailure{"title " + std::to_string(title.number) + " has no media source"};
        convertSegment(title, node, static_cast<std::uint64_t>(source->getFileOffset()), out);
    }

private:
    // The title whose segment starts at offset; node: its place in the menu, none without a menu.
    void convertSegment(const TitleChoice& title, const Title* node, std::uint64_t offset, OutputFile& out) {
        // Set before any stream is planned: planStream reads node_ and firstAudio_ to choose the
        // default tracks, and both still hold the previous title's values here.
        node_ = node;
        firstAudio_ = true;
        outputPath_ = out.path();
        std::string reason;
        const SegmentHeader* h = segments_.at(offset, reason);
        if (h == nullptr) throw ConvertFailure{"title " + std::to_string(title.number) + ": " + reason};
        where_ = "title " + std::to_string(title.number);

        // The first video stream gives the title's length in frames for the chapter spans; without
        // one the length passed is 0.
        std::optional<std::size_t> videoStream;
        for (std::size_t i = 0; i < h->streamCount(); ++i) {
            if (h->kind(i) == StreamKind::Video) {
                videoStream = i;
                break;
            }
        }
        // Video and chapter times are frame numbers multiplied by this. A zero would put every
        // frame at time 0, so the title is refused.
        frameDuration_ = h->averageFrameDuration();
        if (frameDuration_ <= 0) throw ConvertFailure{where_ + ": the segment has no frame rate"};

        if (!out.ok()) throw OutputFailure{out.reason()};
        // The writer gets the output's working path, not its final one. The caller puts the file
        // in place with commit() after this method has succeeded.
        MatroskaWriter writer(out.writingPath());
        writer.setTitle(utf16ToUtf8(title.entry.name));
        std::vector<StreamPlan> plans;
        // planStream also adds the track to the writer, so the tracks are declared here in stream
        // order, ahead of begin().
        for (std::size_t i = 0; i < h->streamCount(); ++i) {
            if (auto plan = planStream(*h, i, title, writer)) plans.push_back(*plan);
        }
        if (plans.empty()) throw ConvertFailure{where_ + ": no stream of the title can be written"};
        if (node != nullptr) addChapters(*node, title, videoStream ? h->entryCount(*videoStream) : 0, writer);

        // Tracks and chapters are declared before begin(), chunks go between begin() and finish(),
        // and the writer finishes before the output file is finished.
        writer.begin();
        copy(*h, plans, writer);
        writer.finish();
        if (!out.finish()) throw OutputFailure{out.reason()};
    }

    // Leaves a stream out, or refuses with --strict.
    void leaveOut(std::size_t stream, const std::string& why) {
        // Returns only without --strict; the caller then gives up the stream by returning no plan.
        // With --strict the exception ends the whole title.
        const std::string text = where_ + ": stream " + std::to_string(stream) + ": " + why;
        if (options_.strict) throw ConvertFailure{text};
        reportWarning(options_.file, text + "; left out");
    }

    // "01wb", "03sb": the code a title names its default tracks by.
    static std::u16string trackCode(std::size_t stream, StreamKind kind) {
        return utf8ToUtf16(std::string(idText(makeChunkId(
            static_cast<unsigned>(stream), kind == StreamKind::Audio ? ChunkType::Audio : ChunkType::Subtitle))));
    }

    // The menu's name for the track wins when it is not empty; otherwise the title part of the
    // stream's own name is used. The menu entry is matched by the same code that trackCode builds,
    // not by its place in the catalogue.
    std::string trackName(const TitleChoice& title, std::size_t stream, StreamKind kind, const std::string& fallback) {
        if (driver_ == nullptr) return fallback;
        Catalog catalog;
        const NavResult r = kind == StreamKind::Audio ? driver_->audioTrackCatalog(title.entry.id, catalog)
                                                      : driver_->subtitleTrackCatalog(title.entry.id, catalog);
        if (r == NavResult::Done) {
            const std::string code(idText(makeChunkId(
                static_cast<unsigned>(stream), kind == StreamKind::Audio ? ChunkType::Audio : ChunkType::Subtitle)));
            for (const CatalogEntry& e : catalog) {
                if (e.code == code && !e.name.empty()) return utf16ToUtf8(e.name);
            }
        }
        return fallback;
    }

    // Checks a stream, adds its track to the writer and returns its plan. No plan means the stream
    // is left out, either after leaveOut() or silently for a stream of kind None. The format
    // checks come before the add call, so a stream that fails them adds no track.
    std::optional<StreamPlan> planStream(const SegmentHeader& h, std::size_t i, const TitleChoice& title,
                                         MatroskaWriter& writer) {
        StreamPlan plan;
        plan.stream = i;
        plan.kind = h.kind(i);
        const NameParts parts = partsOf(h.name(i));
        switch (plan.kind) {
        case StreamKind::Video: {
            const auto format = readRecord<BitmapInfoHeader>(h.formatBlock(i));
            if (!format) {
                leaveOut(i, "the video format cannot be read");
                return std::nullopt;
            }
            if (!videoCodecName(format->compression)) {
                leaveOut(i, "libavcodec knows no codec for the video compression \"" +
                                printableFourCC(format->compression) + "\"");
                return std::nullopt;
            }
            MatroskaVideo v;
            v.compression = format->compression;
            v.width = format->width;
            v.height = format->height;
            const auto block = h.formatBlock(i);
            // Bytes after the fixed header are the codec's own setup data and go to the writer
            // unchanged; a block of exactly the header's size has none.
            if (block.size() > BitmapInfoHeader::kSize)
                v.extra.assign(block.begin() + BitmapInfoHeader::kSize, block.end());
            // The writer is given the first chunk while the track is being declared; copy() reads
            // the same chunk again later as frame 0. A chunk that cannot be read fails the title
            // here instead of leaving the stream out.
            if (h.entryCount(i) > 0) v.firstChunk = readChunk(h, i, 0);
            plan.track = writer.addVideo(v);
            return plan;
        }
        case StreamKind::Audio: {
            const auto format = readRecord<WaveFormatEx>(h.formatBlock(i));
            if (!format) {
                leaveOut(i, "the audio format cannot be read");
                return std::nullopt;
            }
            if (!audioCodecName(format->formatTag, format->bitsPerSample)) {
                leaveOut(i, "libavcodec knows no codec for the audio format " + std::to_string(format->formatTag));
                return std::nullopt;
            }
            MatroskaAudio a;
            a.formatTag = format->formatTag;
            a.channels = format->channels;
            a.sampleRate = format->samplesPerSec;
            a.avgBytesPerSec = format->avgBytesPerSec;
            a.blockAlign = format->blockAlign;
            a.bitsPerSample = format->bitsPerSample;
            const auto block = h.formatBlock(i);
            if (block.size() > WaveFormatEx::kSize) a.extra.assign(block.begin() + WaveFormatEx::kSize, block.end());
            // "und" is the ISO 639-2 code for an undetermined language.
            a.language = parts.language.empty() ? "und" : threeLetterLanguage(parts.language);
            a.name = trackName(title, i, StreamKind::Audio, parts.title);
            // The title's default audio track; without a menu, the first, which the demultiplexer plays.
            a.isDefault = node_ ? node_->getDefaultAudioTrack() == trackCode(i, StreamKind::Audio) : firstAudio_;
            firstAudio_ = false;
            plan.sampleRate = format->samplesPerSec;
            plan.avgBytesPerSec = format->avgBytesPerSec;
            plan.blockAlign = format->blockAlign;
            // A block size equal to the samples of one MPEG frame selects timing by frames: each
            // chunk then counts as that many samples, whatever its size in bytes.
            plan.mpegFrames = format->blockAlign == kMpegFrameSamples;
            // These are the divisors of audioTime(), so a stream kept past this point cannot
            // divide by zero there.
            if (plan.sampleRate == 0 || (!plan.mpegFrames && plan.avgBytesPerSec == 0)) {
                leaveOut(i, "the audio format has no rate to time its chunks by");
                return std::nullopt;
            }
            // Caught here, a MediaError costs one stream, or the title with --strict. One thrown
            // by the writer elsewhere in convertSegment ends the conversion.
            try {
                plan.track = writer.addAudio(a);
            } catch (const MediaError& e) {
                leaveOut(i, e.what());
                return std::nullopt;
            }
            return plan;
        }
        case StreamKind::Subtitle: {
            // An unreadable format does not drop a subtitle stream. Each dimension falls back
            // separately: no format gives 640 by 480, a width of 720 with a height of 0 gives 720
            // by 480.
            const auto format = readRecord<BitmapInfoHeader>(h.formatBlock(i));
            MatroskaSubtitle s;
            // The frame the pictures are placed on, as the demultiplexer tells the subtitle decoder.
            s.width = format && format->width > 0 ? format->width : 640;
            s.height = format && format->height > 0 ? format->height : 480;
            s.language = parts.language.empty() ? "und" : threeLetterLanguage(parts.language);
            s.name = trackName(title, i, StreamKind::Subtitle, parts.title);
            // Without a menu no subtitle track is the default, unlike audio, where the first one
            // is.
            s.isDefault = node_ && node_->getDefaultSubtitleTrack() == trackCode(i, StreamKind::Subtitle);
            // The palette belongs to the track's declaration, so it has to be gathered in a pass
            // over the packets before any of them is converted.
            s.palette = paletteOf(h, i);
            plan.track = writer.addSubtitle(s);
            return plan;
        }
        case StreamKind::None: break;
        }
        return std::nullopt;
    }

    // The distinct opaque colours of a subtitle stream's packets, read from their headers alone.
    std::vector<RgbColour> paletteOf(const SegmentHeader& h, std::size_t i) {
        std::vector<RgbColour> palette;
        std::vector<std::byte> head(kSubpictureHeaderSize);
        // Stops as soon as the palette is full, so later packets are not read; colours first seen
        // in them have no palette entry of their own.
        for (std::size_t e = 0; e < h.entryCount(i) && palette.size() < kPaletteSize; ++e) {
            const auto position = h.chunkDataPosition(i, e);
            const auto length = h.index(i).length(e);
            // Entries that cannot be used are passed over here without an error. If copy() reaches
            // one later, readChunkInto or writeSubtitle decides what it means.
            if (!position || !length || *length < kSubpictureHeaderSize) continue;
            if (readAt(reader_, reader_.size(), *position, head).bytes < head.size()) continue;
            const auto header = unpackSubpictureHeader(head);
            if (!header || header->timeRange[0] != '[') continue;
            // Starts at 1 because colour 0 is the one left out as not opaque. Colours keep the
            // order in which they are first seen; the linear search is cheap with at most 16 of
            // them.
            for (std::size_t c = 1; c < kSubpictureColourCount && palette.size() < kPaletteSize; ++c) {
                const SubpictureColour sc = header->colour(c);
                const RgbColour colour{sc.red, sc.green, sc.blue};
                if (std::find(palette.begin(), palette.end(), colour) == palette.end()) palette.push_back(colour);
            }
        }
        return palette;
    }

    // Called only with a node, and a node exists only when the converter was given a model.
    // runConvert passes the driver together with the model, so driver_ needs no null check here.
    void addChapters(const Title& title, const TitleChoice& choice, std::size_t frames, MatroskaWriter& writer) {
        Catalog catalog;
        // A title without a chapter catalogue is still converted, just without chapters.
        if (driver_->chapterCatalog(choice.entry.id, catalog) != NavResult::Done) return;
        std::vector<std::int32_t> ids;
        // The ids keep the catalogue's order, because the loop below uses one index for both the
        // spans and the catalogue's names.
        for (const CatalogEntry& e : catalog) ids.push_back(e.id);
        const std::vector<std::optional<ChapterSpan>> spans =
            chapterSpans(chapterMarks(title, ids), static_cast<std::int64_t>(frames));
        // A chapter without a span is skipped. Frames become times by multiplication: at a frame
        // duration of 400,000 units, frame 250 starts at 100,000,000, which is 10 seconds.
        for (std::size_t c = 0; c < spans.size(); ++c)
            if (spans[c])
                writer.addChapter({spans[c]->startFrame * frameDuration_, spans[c]->stopFrame * frameDuration_,
                                   utf16ToUtf8(catalog[c].name)});
    }

    std::vector<std::byte> readChunk(const SegmentHeader& h, std::size_t i, std::size_t e) {
        std::vector<std::byte> chunk;
        readChunkInto(h, i, e, chunk);
        return chunk;
    }

    // Reads one chunk into the caller's buffer, resized to exactly the chunk's length, so a zero
    // length leaves it empty. Whatever cannot be read in full throws ConvertFailure; no partial
    // chunk reaches the writer.
    void readChunkInto(const SegmentHeader& h, std::size_t i, std::size_t e, std::vector<std::byte>& chunk) {
        const auto position = h.chunkDataPosition(i, e);
        const auto length = h.index(i).length(e);
        const std::string entry = where_ + ": stream " + std::to_string(i) + " entry " + std::to_string(e);
        if (!position || !length) throw ConvertFailure{entry + " has no place in the file"};
        if (*length > kMaxChunk)
            throw ConvertFailure{entry + " is " + std::to_string(*length) + " bytes, more than a chunk may be"};
        // Testing the position first keeps the subtraction from wrapping, and nothing is added
        // that could overflow. In a file of 1000 bytes, position 900 allows a length of 100 but
        // not 101.
        if (*position > reader_.size() || *length > reader_.size() - *position)
            throw ConvertFailure{entry + " runs past the end of the file"};
        // Only after the checks above, so a damaged length does not decide how much memory is
        // allocated.
        chunk.resize(static_cast<std::size_t>(*length));
        if (readAt(reader_, reader_.size(), *position, chunk).bytes < chunk.size())
            throw ConvertFailure{entry + " cannot be read"};
    }

    // Every kept stream's chunks, in file order.
    void copy(const SegmentHeader& h, std::vector<StreamPlan>& plans, MatroskaWriter& writer) {
        // Counts every index entry of the kept streams. A subtitle stream that ends early leaves
        // its remaining entries uncounted in done, so done can stay below total.
        std::uint64_t total = 0;
        for (const StreamPlan& p : plans) total += h.entryCount(p.stream);
        std::uint64_t done = 0;
        // Shown on a terminal after a moment and cleared at the end, as vexo author's.
        ProgressLine line(where_ + " to " + outputPath_);
        // A merge: each round compares the next chunk of every stream and takes the one lowest in
        // the file. With video waiting at 5000 and audio at 4200, audio goes first. Within a
        // stream the index order is kept.
        for (;;) {
            StreamPlan* next = nullptr;
            std::uint64_t nextPosition = 0;
            for (StreamPlan& p : plans) {
                if (p.ended || p.entry >= h.entryCount(p.stream)) continue;
                // An entry without a position sorts to the front as 0, so readChunkInto meets it
                // straight away and reports it.
                const std::uint64_t position = h.chunkDataPosition(p.stream, p.entry).value_or(0);
                if (next == nullptr || position < nextPosition) {
                    next = &p;
                    nextPosition = position;
                }
            }
            if (next == nullptr) break;
            readChunkInto(h, next->stream, next->entry, chunk_);
            // Must run before entry is advanced: video times, key flags and error texts are taken
            // from the current entry number.
            write(h, *next, writer);
            ++next->entry;
            ++done;
            line.show(done, total, "chunks");
        }
    }

    void write(const SegmentHeader& h, StreamPlan& p, MatroskaWriter& writer) {
        switch (p.kind) {
        case StreamKind::Video: {
            // An empty chunk is a dropped frame: its time passes with nothing shown.
            if (chunk_.empty()) return;
            // The time comes from the entry number, not from a count of frames written, so dropped
            // frames leave their gap. At a duration of 400,000, entry 3 starts at 1,200,000 even
            // if entry 2 was empty.
            const auto e = static_cast<std::int64_t>(p.entry);
            writer.writeVideo(p.track, chunk_, e * frameDuration_, frameDuration_, h.index(p.stream).isKey(p.entry));
            return;
        }
        case StreamKind::Audio: {
            // Taken before the counters move; the duration is the new time minus this one, so each
            // chunk ends exactly where the next begins. At 44100 bytes per second, chunks of 1000
            // bytes start at 0, 226757 and 453514, and the third lasts 226758, taking up the
            // rounding.
            const std::int64_t start = audioTime(p);
            if (p.mpegFrames) {
                p.samplesDone += kMpegFrameSamples;
            } else {
                p.bytesDone += chunk_.size();
            }
            // An empty chunk is not written, but in MPEG timing it has already advanced the clock
            // by one frame.
            if (!chunk_.empty()) writer.writeAudio(p.track, chunk_, start, audioTime(p) - start);
            return;
        }
        case StreamKind::Subtitle: writeSubtitle(p, writer); return;
        case StreamKind::None: return;
        }
    }

    // Time of the stream's current total in units of 100 nanoseconds, truncated: 4000 bytes at
    // 16000 bytes per second give 2,500,000, a quarter of a second.
    std::int64_t audioTime(const StreamPlan& p) const {
        constexpr long double kUnits = 10'000'000.0L;
        if (p.mpegFrames)
            return static_cast<std::int64_t>(static_cast<long double>(p.samplesDone) * kUnits / p.sampleRate);
        return static_cast<std::int64_t>(static_cast<long double>(p.bytesDone) * kUnits / p.avgBytesPerSec);
    }

    void writeSubtitle(StreamPlan& p, MatroskaWriter& writer) {
        const std::string entry = where_ + ": stream " + std::to_string(p.stream) + " entry " + std::to_string(p.entry);
        // As in playback: a packet that does not start with its time range ends the stream.
        if (chunk_.empty() || chunk_[0] != std::byte{'['}) {
            p.ended = true;
            return;
        }
        const auto header = unpackSubpictureHeader(chunk_);
        if (!header)
            throw ConvertFailure{entry + ": the packet is shorter than its " + std::to_string(kSubpictureHeaderSize) +
                                 "-byte header"};
        // Subtitle times come from the packet's own text, not from its place in the index or from
        // the frame duration.
        const TimeRange times = timeRangeToTimes(header->timeRangeText());
        SubtitlePicture picture;
        picture.left = header->left;
        picture.top = header->top;
        for (std::size_t c = 0; c < kSubpictureColourCount; ++c) {
            const SubpictureColour sc = header->colour(c);
            picture.colours[c] = {sc.red, sc.green, sc.blue};
        }
        // A picture with no width or no height skips the decoder and is still written, with its
        // times and colours but no pixels.
        if (header->width > 0 && header->height > 0) {
            const auto bitmap = decodeSubpictureToBuffer(*header, decoded_);
            if (!bitmap) throw ConvertFailure{entry + ": the bitmap is larger than the decoder takes"};
            picture.width = header->width;
            picture.height = header->height;
            // Pixels are stored row by row: at a width of 720, x 5 in row 2 is value 1445.
            // Widening to size_t first keeps the product from being computed in a narrower type.
            picture.values.resize(std::size_t{picture.width} * picture.height);
            for (std::uint32_t y = 0; y < picture.height; ++y) {
                for (std::uint32_t x = 0; x < picture.width; ++x)
                    picture.values[std::size_t{y} * picture.width + x] =
                        decodedPixel(*bitmap, picture.width, picture.height, x, y);
            }
        }
        writer.writeSubtitle(p.track, picture, times.start, times.end);
    }

    const ConvertOptions& options_;
    FileReader& reader_;
    const MenuDriver* driver_;
    const VexoMediaManager* model_;  // the same menu chunk as the driver's
    // Null without a menu; planStream then falls back to its own choice of default tracks.
    const Title* node_ = nullptr;    // the title being converted, in the menu
    std::string outputPath_;
    bool firstAudio_ = true;  // no audio stream planned yet
    SegmentCache segments_;
    std::vector<FileIdentity> inputs_;  // what no output may be
    std::string where_;
    // In units of 100 nanoseconds, like the audio times.
    std::int64_t frameDuration_ = 0;
    // Reused from chunk to chunk.
    std::vector<std::byte> chunk_;
    std::vector<std::byte> decoded_;
};

// A file whose menu does not load plays as a plain file: its first segment is its one title, named
// after the file.
int convertPlain(const ConvertOptions& options, FileReader& reader, const std::string& noMenu) {
    // The one title has number 1, so --title 1 is accepted and any other number is refused, with
    // the reason the menu did not load.
    if (options.title && *options.title != 1)
        return reportFailure(
            options.file, "there is no title " + std::to_string(*options.title) + ": the file has 1 (" + noMenu + ")");
    notice(options.file + ": " + noMenu + ": its first segment is converted as its one title");
    std::vector<FileIdentity> inputs;
    if (const auto input = identityOf(options.file)) inputs.push_back(*input);
    // Compares file identities instead of path texts, and does so before the output is opened.
    const auto identity = identityOf(options.output);
    if (identity && std::find(inputs.begin(), inputs.end(), *identity) != inputs.end())
        return reportFailure(options.output, "cannot write: it is the file being read");
    TitleChoice title{1, {}};
    // The stem drops directory and extension: "dir/film.bin" gives the title "film".
    title.entry.name = utf8ToUtf16(std::filesystem::path(options.file).stem().string());
    // The null driver and model send convert() to the first segment and make the stream names the
    // source of track names.
    Converter converter(options, reader, nullptr, nullptr, inputs);
    OutputFile out(options.output, inputs);
    try {
        converter.convert(title, out);
    } catch (const ConvertFailure& f) {
        return reportFailure(options.file, f.reason);
    } catch (const OutputFailure& f) {
        return reportFailure(options.output, f.reason);
    } catch (const MediaError& e) {
        return reportFailure(options.file, "title 1: " + std::string(e.what()));
    }
    // Reached only after a complete conversion; every failure above returns without putting the
    // output in place.
    if (!out.commit()) return reportFailure(out.path(), out.reason());
    return kExitOk;
}

// Loads the menu, chooses the titles, checks the outputs, converts every chosen title and only
// then commits. A file without a loadable menu is handed to convertPlain.
int runConvert(const ConvertOptions& options) {
    const TraceScope tracing(options.trace);
    FileReader reader(options.file);
    if (!reader.ok()) return reportFailure(options.file, reader.error());
    // Declared before the scope that holds its address, so it is destroyed after it. The
    // redirection is in force before the driver loads the menu.
    StderrConsoleSink sideChannel;
    const ScopedConsoleSink redirect(&sideChannel);
    MenuDriver driver;
    const FileMenuLoad load = loadFileMenu(reader, driver);
    if (!load.loaded()) return convertPlain(options, reader, load.reason);
    Catalog titles;
    if (driver.titleCatalog(titles) != NavResult::Done || titles.empty())
        return reportFailure(options.file, "the menu has no titles");

    std::vector<TitleChoice> chosen;
    if (options.title) {
        // Zero has to be refused before the subtraction below, where it would wrap. With 5 titles,
        // --title 5 takes titles[4].
        if (*options.title < 1 || *options.title > titles.size())
            return reportFailure(options.file, "there is no title " + std::to_string(*options.title) +
                                                   ": the file has " + std::to_string(titles.size()) +
                                                   " (numbered from 1)");
        chosen.push_back({*options.title, titles[*options.title - 1]});
    } else {
        for (std::size_t n = 0; n < titles.size(); ++n) chosen.push_back({n + 1, titles[n]});
    }
    // Depends on how many titles were chosen, not on whether --title was given: a file with a
    // single title is written to the plain output name too.
    const bool several = chosen.size() > 1;
    // Every output is checked before any is written.
    std::vector<FileIdentity> inputs;
    if (const auto input = identityOf(options.file)) inputs.push_back(*input);
    for (const TitleChoice& t : chosen) {
        const std::string output = outputFor(options.output, t.number, several);
        const auto identity = identityOf(output);
        if (identity && std::find(inputs.begin(), inputs.end(), *identity) != inputs.end())
            return reportFailure(output, "cannot write: it is the file being read");
    }

    // The tree the driver loaded, read again: the driver gives the names in the menus' language, the tree
    // the nodes behind them.
    const MenuFile menu = loadMenuFile(options.file);
    if (!menu.tree) return reportFailure(options.file, menu.error);
    // Borrows the driver and the tree, which are declared earlier and therefore outlive it.
    Converter converter(options, reader, &driver, menu.tree.get(), inputs);
    // The titles are one result: none replaces what was there until all are written.
    std::vector<std::unique_ptr<OutputFile>> outputs;
    for (const TitleChoice& t : chosen) {
        const std::string output = outputFor(options.output, t.number, several);
        // Kept in the vector until every title is converted. An early return below destroys all of
        // them uncommitted, including titles already finished.
        outputs.push_back(std::make_unique<OutputFile>(output, inputs));
        try {
            converter.convert(t, *outputs.back());
        } catch (const ConvertFailure& f) {
            return reportFailure(options.file, f.reason);
        } catch (const OutputFailure& f) {
            return reportFailure(output, f.reason);
        } catch (const MediaError& e) {
            return reportFailure(options.file, "title " + std::to_string(t.number) + ": " + e.what());
        }
    }
    // Runs only when every chosen title has been converted.
    for (const auto& out : outputs) {
        if (!out->commit()) return reportFailure(out->path(), out->reason());
    }
    return kExitOk;
}

}  // namespace

// The options are shared with the callback because CLI11 writes to them and runs it during
// parsing, after this function has returned. exitStatus is held by reference and must live until
// then.
void registerConvertCommand(CLI::App& app, int& exitStatus) {
    auto options = std::make_shared<ConvertOptions>();
    CLI::App* command =
        app.add_subcommand("convert", "Write a title (or every title, one file each) as a Matroska file");
    command->add_option("FILE", options->file, "The file to read")->required();
    command
        ->add_option("-o,--output", options->output,
                     "The Matroska file to write; for every title, OUT with -N before its extension")
        ->required();
    // Left empty when the option is absent, which runConvert takes as a request for every title.
    command->add_option("--title", options->title, "Only the title of this number (from 1, as vexo info numbers them)")
        ->transform(countOption());
    command->add_flag("--strict", options->strict,
                      "Refuse a title with a stream that cannot be written instead of leaving it out");
    options->trace.addTo(command);
    command->callback([options, &exitStatus] { exitStatus = runConvert(*options); });
}

}  // namespace vexo::cli
