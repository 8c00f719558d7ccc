/*
 * Lays out one RIFF-style segment and writes it front to back, so every size that precedes the
 * media data has to be known beforehand. SegmentWriter collects the parts and chunks, adds up the
 * chunks and replays them through a SegmentStream. The stream builds the head in memory, computes
 * the sizes from the announced totals, appends the head, then takes chunks until finish writes the
 * index and trailing extras. The helpers at the top build stream descriptions. The size arithmetic
 * must agree with the writing code, and finish checks that it did.
 */
#include "authoring/SegmentWriter.h"

#include <algorithm>
#include <stdexcept>

#include "support/ByteWriter.h"

namespace vexo {

std::vector<std::byte> bitmapFormat(const BitmapInfoHeader& format) {
    ByteWriter w;
    writeRecord(w, format);
    return w.take();
}

std::vector<std::byte> waveFormat(WaveFormatEx format, std::span<const std::byte> extra) {
    // Whatever cbSize the caller set is replaced, so the field matches the bytes that follow;
    // format is a copy, so the caller's record stays as it was.
    format.cbSize = static_cast<std::uint16_t>(extra.size());
    ByteWriter w;
    writeRecord(w, format);
    w.writeBytes(extra);
    return w.take();
}

StreamDescription videoStream(FourCC compression, std::int32_t width, std::int32_t height, std::uint32_t rate,
                              std::uint32_t scale) {
    StreamDescription s;
    s.header.fccType = fourcc::kVideoType;
    s.header.fccHandler = compression;
    s.header.rate = rate;
    s.header.scale = scale;
    // The last two values are the ones writeHead copies into the main header as width and height.
    s.header.frame = {0, 0, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)};
    BitmapInfoHeader format;
    format.width = width;
    format.height = height;
    format.bitCount = 24;
    format.compression = compression;
    // Three bytes a pixel, matching the bit count of 24: 320 x 240 gives 230400.
    format.sizeImage = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 3;
    s.format = bitmapFormat(format);
    return s;
}

StreamDescription subtitleStream(std::int32_t width, std::int32_t height, FourCC compression) {
    // Subtitles are described as a video stream at the default 25 / 1. If one is added before
    // every other video stream, the main header takes its frame rate and size from it.
    StreamDescription s = videoStream(compression, width, height);
    return s;
}

StreamDescription audioStream(const WaveFormatEx& format, std::span<const std::byte> extra) {
    StreamDescription s;
    s.header.fccType = fourcc::kAudioType;
    // Rate / scale is the number of blocks per second: for 48 kHz 16-bit stereo, 192000 / 4 =
    // 48000.
    s.header.scale = format.blockAlign;
    s.header.rate = format.avgBytesPerSec;
    s.header.sampleSize = format.blockAlign;
    s.format = waveFormat(format, extra);
    return s;
}

WaveFormatEx pcmFormat(std::uint16_t channels, std::uint32_t samplesPerSec) {
    WaveFormatEx f;
    f.formatTag = 1;
    f.channels = channels;
    f.samplesPerSec = samplesPerSec;
    f.bitsPerSample = 16;
    // Two bytes a sample for each channel, so stereo gives 4, and at 48000 samples a second the
    // byte rate is 192000.
    f.blockAlign = static_cast<std::uint16_t>(channels * 2);
    f.avgBytesPerSec = samplesPerSec * f.blockAlign;
    return f;
}

unsigned SegmentWriter::addStream(StreamDescription stream) {
    parts_.streams.push_back(std::move(stream));
    // The number is the stream's index in the list, which is also the order of the stream lists in
    // the header.
    return static_cast<unsigned>(parts_.streams.size() - 1);
}

void SegmentWriter::setMetadataText(std::u16string_view text) {
    ByteWriter w;
    // Each UTF-16 unit goes out low byte first, so "A" becomes 41 00. No byte order mark or
    // terminator is added.
    for (char16_t c : text) w.writeU16LE(c);
    parts_.metadata = w.take();
}

void SegmentWriter::addTopLevelChunk(FourCC id, std::vector<std::byte> data, Placement placement) {
    parts_.extras.push_back({id, false, std::move(data), placement});
}

void SegmentWriter::addTopLevelList(FourCC listType, std::vector<std::byte> contents, Placement placement) {
    parts_.extras.push_back({listType, true, std::move(contents), placement});
}

void SegmentWriter::addChunk(FourCC id, std::span<const std::byte> data, std::uint32_t flags, bool indexed) {
    // The data is copied, so the caller may reuse its buffer at once.
    chunks_.push_back({id, std::vector<std::byte>(data.begin(), data.end()), flags, indexed});
}

void SegmentWriter::addMediaChunk(unsigned stream, ChunkType type, std::span<const std::byte> data, bool key,
                                  ChunkIdForm form) {
    addChunk(makeChunkId(stream, type, form), data, key ? layout::kKeyFlag : 0);
}

SegmentLayout SegmentWriter::writeTo(ByteSink& sink, std::uint64_t start) const {
    MovieContents contents;
    // The stream needs the totals before its first byte, so the chunks are walked twice: once to
    // count, once to write.
    for (const Chunk& c : chunks_) {
        ++contents.chunks;
        contents.indexed += c.indexed ? 1 : 0;
        contents.dataBytes += c.data.size();
    }
    SegmentStream stream(sink, parts_, contents, start);
    for (const Chunk& c : chunks_) stream.addChunk(c.id, c.data, c.flags, c.indexed);
    return stream.finish();
}

WrittenSegment SegmentWriter::write(std::uint64_t start) const {
    MemorySink sink;
    // The layout has to be complete before the bytes are taken out of the sink. The sink begins
    // empty, so start shifts only the positions in the layout.
    SegmentLayout layout = writeTo(sink, start);
    return {sink.take(), std::move(layout)};
}

namespace {

constexpr std::uint64_t kMaxSizeField = 0xFFFFFFFFu;

std::uint32_t size32(std::uint64_t n) {
    // 0xFFFFFFFF itself still fits; one more byte throws instead of wrapping to a small size.
    if (n > kMaxSizeField) throw std::length_error("chunk larger than 4 GiB");
    return static_cast<std::uint32_t>(n);
}

// A chunk or list whose size field is filled in when it is closed.
class OpenChunk {
public:
    // The position is taken before the id is written, so it marks the chunk's header. The size
    // stays 0 until close.
    OpenChunk(ByteWriter& w, FourCC id) : w_(w), position_(w.size()) {
        w.writeFourCC(id);
        w.writeU32LE(0);
    }
    // The list type is written after the size field and so counts as content: an empty list closes
    // with a size of 4.
    OpenChunk(ByteWriter& w, FourCC id, FourCC listType) : OpenChunk(w, id) { w.writeFourCC(listType); }
    std::size_t position() const { return position_; }
    // Measures up to the writer's current end, so a chunk must be closed before anything that
    // follows it is written, and inner chunks before the list around them. The size field sits 4
    // bytes into the header and leaves the header's 8 bytes out.
    std::uint32_t close() {
        const std::uint32_t size = size32(w_.size() - position_ - layout::kChunkHeaderSize);
        w_.patchU32LE(position_ + 4, size);
        return size;
    }

private:
    ByteWriter& w_;
    std::size_t position_;
};

// The top-level chunks of one placement, written whole; their layout entries count from start.
void writeExtras(ByteWriter& w, const SegmentParts& parts, Placement placement, std::uint64_t start,
                 std::vector<WrittenChunk>& written) {
    for (const SegmentParts::Extra& extra : parts.extras) {
        if (extra.placement != placement) continue;
        OpenChunk chunk = extra.list ? OpenChunk(w, fourcc::kList, extra.id) : OpenChunk(w, extra.id);
        w.writeBytes(extra.data);
        // The braces evaluate left to right, and close both fills in the size field and returns
        // the value recorded here. Positions are right only if w was empty when the byte at start
        // was due.
        written.push_back({extra.id, start + chunk.position(), chunk.close()});
    }
}

// Everything from the segment tag to the movie list's type, the two size fields left 0.
ByteWriter writeHead(const SegmentParts& parts, std::uint64_t start, SegmentLayout& out) {
    // Positions go into out as start plus the offset in this buffer. The segment and movie list
    // sizes stay open because they depend on media chunks that are not in the buffer; the
    // SegmentStream constructor patches them.
    ByteWriter w;
    w.writeFourCC(parts.tag);
    w.writeU32LE(0);
    w.writeFourCC(parts.formType);
    writeExtras(w, parts, Placement::BeforeHeader, start, out.extraChunks);

    // Header list: the main header, then one stream list per stream.
    {
        OpenChunk headerList(w, fourcc::kList, fourcc::kHeaderList);
        out.headerListPosition = start + headerList.position();
        MainHeader main;
        main.streams = static_cast<std::uint32_t>(parts.streams.size());
        for (const StreamDescription& s : parts.streams) {
            // The first video stream with a usable rate describes the whole file; a rate of 0
            // would divide by zero. 25 / 1 gives 40000 microseconds and 30000 / 1001 gives 33366,
            // rounded down. Without such a stream the header keeps its defaults.
            if (s.header.fccType == fourcc::kVideoType && s.header.rate != 0) {
                main.microSecPerFrame = static_cast<std::uint32_t>(1'000'000ull * s.header.scale / s.header.rate);
                main.width = static_cast<std::uint32_t>(s.header.frame[2]);
                main.height = static_cast<std::uint32_t>(s.header.frame[3]);
                break;
            }
        }
        OpenChunk mainChunk(w, fourcc::kMainHeader);
        writeRecord(w, main);
        mainChunk.close();

        for (const StreamDescription& s : parts.streams) {
            StreamLayout stream{};
            OpenChunk list(w, fourcc::kList, fourcc::kStreamList);
            stream.listPosition = start + list.position();
            {
                OpenChunk header(w, fourcc::kStreamHeader);
                stream.headerPosition = start + header.position();
                writeRecord(w, s.header);
                header.close();
            }
            {
                OpenChunk format(w, fourcc::kStreamFormat);
                stream.formatPosition = start + format.position();
                w.writeBytes(s.format);
                format.close();
            }
            if (s.name) {
                OpenChunk name(w, fourcc::kStreamName);
                stream.namePosition = start + name.position();
                w.writeBytes(*s.name);
                // With "ab" the text and one NUL make 3 bytes, so a second NUL follows; "abc"
                // needs only one. A name that is not to be terminated is written exactly as given,
                // odd or not.
                if (s.terminateName) w.writeU8(0);
                // A second NUL keeps the chunk even-sized, for readers that expect a pad byte after an odd
                // chunk; the name ends at its first NUL either way.
                if (s.terminateName && (s.name->size() + 1) % 2 != 0) w.writeU8(0);
                name.close();
            }
            list.close();
            out.streams.push_back(stream);
        }
        headerList.close();
    }

    // Metadata that is set but empty still gets its list and an empty chunk; only an unset value
    // leaves both out.
    if (parts.metadata) {
        OpenChunk list(w, fourcc::kList, fourcc::kDataList);
        out.metadataListPosition = start + list.position();
        OpenChunk chunk(w, fourcc::kMetadata);
        w.writeBytes(*parts.metadata);
        chunk.close();
        list.close();
    }
    writeExtras(w, parts, Placement::BeforeMovie, start, out.extraChunks);

    // Written by hand rather than as an OpenChunk, since the list's contents go straight to the
    // sink and never into this writer.
    out.moviPosition = start + w.size();
    w.writeFourCC(fourcc::kList);
    w.writeU32LE(0);
    w.writeFourCC(fourcc::kMovieList);
    return w;
}

// What follows the movie list: the index chunk and the extras placed after it.
std::uint64_t tailSize(const SegmentParts& parts, MovieContents contents) {
    std::uint64_t size = 0;
    if (parts.writeIndex) {
        // An override replaces the collected entries, so its length counts here and the number of
        // indexed chunks does not.
        const std::uint64_t entries = parts.indexOverride ? parts.indexOverride->size() : contents.indexed;
        size += layout::kChunkHeaderSize + entries * IndexEntry::kSize;
    }
    for (const SegmentParts::Extra& extra : parts.extras) {
        // Has to match what writeExtras emits: a list of 10 content bytes takes 8 + 4 + 10 = 22,
        // the 4 being its list type.
        if (extra.placement == Placement::AfterIndex)
            size += layout::kChunkHeaderSize + (extra.list ? 4 : 0) + extra.data.size();
    }
    return size;
}

// Each chunk costs its 8-byte header and its data, with no padding: 3 chunks of 1000 bytes in
// total give 1024. The movie list's type is not included.
std::uint64_t movieContentSize(MovieContents contents) {
    return contents.chunks * layout::kChunkHeaderSize + contents.dataBytes;
}

}  // namespace

std::uint64_t SegmentStream::sizeField(const SegmentParts& parts, MovieContents contents) {
    SegmentLayout ignored;
    // The head is built only to be measured; the positions do not affect its length, so a start of
    // 0 will do. The sum stays in 64 bits, so callers can compare a segment that would be too
    // large with the limit.
    const std::uint64_t head = writeHead(parts, 0, ignored).size();
    return head - layout::kChunkHeaderSize + movieContentSize(contents) + tailSize(parts, contents);
}

// Keeps references to sink and parts, so both must outlive the stream, and the parts must not
// change before finish, as the sizes written here are derived from them. base_ remembers how full
// the sink was, so start need not equal the sink's size; nothing else may append to the sink in
// the meantime.
SegmentStream::SegmentStream(ByteSink& sink, const SegmentParts& parts, MovieContents contents, std::uint64_t start,
                             bool keepChunkLayouts)
    : sink_(sink),
      parts_(parts),
      announced_(contents),
      start_(start),
      base_(sink.size()),
      keepChunkLayouts_(keepChunkLayouts) {
    layout_.start = start;
    ByteWriter head = writeHead(parts, start, layout_);
    const std::uint64_t moviAt = layout_.moviPosition - start;
    const std::uint64_t segmentSize =
        head.size() - layout::kChunkHeaderSize + movieContentSize(contents) + tailSize(parts, contents);
    // Both size checks run before the append at the end, so a segment that is too large leaves the
    // sink untouched.
    layout_.size = size32(segmentSize);
    layout_.end = start + layout::kChunkHeaderSize + layout_.size;
    head.patchU32LE(4, layout_.size);
    // The list's size also covers its 4-byte type: one chunk of 100 bytes gives 4 + 108 = 112.
    head.patchU32LE(static_cast<std::size_t>(moviAt) + 4, size32(4 + movieContentSize(contents)));
    // Skips the list's id and size. The first media chunk comes right after the type field, so its
    // index offset is 4.
    indexBase_ = layout_.moviPosition + 8;
    entries_.reserve(static_cast<std::size_t>(parts.indexOverride ? 0 : contents.indexed));
    if (keepChunkLayouts_) layout_.chunks.reserve(static_cast<std::size_t>(contents.chunks));
    sink_.append(head.bytes());
}

void SegmentStream::addChunk(FourCC id, std::span<const std::byte> data, std::uint32_t flags, bool indexed) {
    // The remaining bytes are compared by subtraction, which cannot wrap because the added total
    // never passes the announced one. The constructor checked that total against 32 bits, so the
    // length below and the index offset fit their fields.
    if (added_.chunks == announced_.chunks || data.size() > announced_.dataBytes - added_.dataBytes)
        throw std::logic_error("a media chunk beyond the contents announced");
    const std::uint64_t at = position();
    const auto length = static_cast<std::uint32_t>(data.size());
    std::byte header[layout::kChunkHeaderSize];
    std::copy(id.chars.begin(), id.chars.end(), reinterpret_cast<char*>(header));
    // Low byte first: a length of 300 is written as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) header[4 + i] = std::byte{static_cast<std::uint8_t>(length >> (8 * i))};
    sink_.append(header);
    sink_.append(data);
    ++added_.chunks;
    added_.dataBytes += data.size();
    if (keepChunkLayouts_) layout_.chunks.push_back({id, at, at + layout::kChunkHeaderSize, length, flags, indexed});
    // Counted even when an override supplies the entries, because finish compares this count with
    // the announced one.
    if (indexed) {
        ++added_.indexed;
        if (!parts_.indexOverride) entries_.push_back({id, flags, static_cast<std::uint32_t>(at - indexBase_), length});
    }
}

SegmentLayout SegmentStream::finish() {
    // Too many chunks or bytes are caught while adding; this finds the ones that are short, and a
    // wrong number of indexed chunks.
    if (added_.chunks != announced_.chunks || added_.indexed != announced_.indexed ||
        added_.dataBytes != announced_.dataBytes)
        throw std::logic_error("the media chunks added are not the contents announced");
    ByteWriter tail;
    if (parts_.writeIndex) {
        // Read before anything of the index is appended, so it is the place of the index chunk's
        // header.
        layout_.indexPosition = position();
        const std::vector<IndexEntry>& entries = parts_.indexOverride ? *parts_.indexOverride : entries_;
        tail.writeFourCC(parts_.indexId);
        tail.writeU32LE(size32(entries.size() * IndexEntry::kSize));
        // Written in pieces, so that the index is not held twice.
        constexpr std::size_t kPiece = 4096;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            writeRecord(tail, entries[i]);
            // Once about 4096 entries have gathered they go to the sink and the writer starts
            // again empty. What is left over is appended after the loop.
            if (tail.size() >= kPiece * IndexEntry::kSize) {
                sink_.append(tail.bytes());
                tail = ByteWriter();
            }
        }
        sink_.append(tail.bytes());
        tail = ByteWriter();
        entries_ = {};
    }
    // The index must already be in the sink for this to be its end. The writer is empty again at
    // this point, so writeExtras counts its positions from here.
    const std::uint64_t afterIndex = position();
    writeExtras(tail, parts_, Placement::AfterIndex, afterIndex, layout_.extraChunks);
    sink_.append(tail.bytes());
    // Catches any disagreement between tailSize and what was really written. The bytes are already
    // in the sink by then, so the caller must treat the output as unusable.
    if (position() != layout_.end) throw std::logic_error("the segment's size is not the one written");
    // The layout is moved out, so finish is to be called once, as the last step.
    return std::move(layout_);
}

}  // namespace vexo
