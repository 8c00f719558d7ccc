#include "authoring/SegmentWriter.h"

#include <stdexcept>

#include "support/ByteWriter.h"

namespace vexo {

std::vector<std::byte> bitmapFormat(const BitmapInfoHeader& format) {
    ByteWriter w;
    writeRecord(w, format);
    return w.take();
}

std::vector<std::byte> waveFormat(WaveFormatEx format, std::span<const std::byte> extra) {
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
    s.header.frame = {0, 0, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)};
    BitmapInfoHeader format;
    format.width = width;
    format.height = height;
    format.bitCount = 24;
    format.compression = compression;
    format.sizeImage = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 3;
    s.format = bitmapFormat(format);
    return s;
}

StreamDescription subtitleStream(std::int32_t width, std::int32_t height, FourCC compression) {
    StreamDescription s = videoStream(compression, width, height);
    return s;
}

StreamDescription audioStream(const WaveFormatEx& format, std::span<const std::byte> extra) {
    StreamDescription s;
    s.header.fccType = fourcc::kAudioType;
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
    f.blockAlign = static_cast<std::uint16_t>(channels * 2);
    f.avgBytesPerSec = samplesPerSec * f.blockAlign;
    return f;
}

unsigned SegmentWriter::addStream(StreamDescription stream) {
    streams_.push_back(std::move(stream));
    return static_cast<unsigned>(streams_.size() - 1);
}

void SegmentWriter::setMetadataText(std::u16string_view text) {
    ByteWriter w;
    for (char16_t c : text) w.writeU16LE(c);
    metadata_ = w.take();
}

void SegmentWriter::addTopLevelChunk(FourCC id, std::vector<std::byte> data, Placement placement) {
    extras_.push_back({id, false, std::move(data), placement});
}

void SegmentWriter::addTopLevelList(FourCC listType, std::vector<std::byte> contents, Placement placement) {
    extras_.push_back({listType, true, std::move(contents), placement});
}

void SegmentWriter::addChunk(FourCC id, std::span<const std::byte> data, std::uint32_t flags, bool indexed) {
    chunks_.push_back({id, std::vector<std::byte>(data.begin(), data.end()), flags, indexed});
}

void SegmentWriter::addMediaChunk(unsigned stream, ChunkType type, std::span<const std::byte> data, bool key,
                                  ChunkIdForm form) {
    addChunk(makeChunkId(stream, type, form), data, key ? layout::kKeyFlag : 0);
}

namespace {

std::uint32_t size32(std::size_t n) {
    if (n > 0xFFFFFFFFu) throw std::length_error("chunk larger than 4 GiB");
    return static_cast<std::uint32_t>(n);
}

// A chunk or list whose size field is filled in when it is closed.
class OpenChunk {
public:
    OpenChunk(ByteWriter& w, FourCC id) : w_(w), position_(w.size()) {
        w.writeFourCC(id);
        w.writeU32LE(0);
    }
    OpenChunk(ByteWriter& w, FourCC id, FourCC listType) : OpenChunk(w, id) { w.writeFourCC(listType); }
    std::size_t position() const { return position_; }
    std::uint32_t close() {
        const std::uint32_t size = size32(w_.size() - position_ - layout::kChunkHeaderSize);
        w_.patchU32LE(position_ + 4, size);
        return size;
    }

private:
    ByteWriter& w_;
    std::size_t position_;
};

}  // namespace

WrittenSegment SegmentWriter::write(std::uint64_t start) const {
    ByteWriter w;
    SegmentLayout out;
    out.start = start;

    OpenChunk segment(w, tag_, formType_);

    auto writeExtras = [&](Placement placement) {
        for (const Extra& extra : extras_) {
            if (extra.placement != placement) continue;
            OpenChunk chunk = extra.list ? OpenChunk(w, fourcc::kList, extra.id) : OpenChunk(w, extra.id);
            w.writeBytes(extra.data);
            out.extraChunks.push_back({extra.id, start + chunk.position(), chunk.close()});
        }
    };
    writeExtras(Placement::BeforeHeader);

    // Header list: the main header, then one stream list per stream.
    {
        OpenChunk headerList(w, fourcc::kList, fourcc::kHeaderList);
        out.headerListPosition = start + headerList.position();
        MainHeader main;
        main.streams = static_cast<std::uint32_t>(streams_.size());
        for (const StreamDescription& s : streams_) {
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

        for (const StreamDescription& s : streams_) {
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
                if (s.terminateName) w.writeU8(0);
                name.close();
            }
            list.close();
            out.streams.push_back(stream);
        }
        headerList.close();
    }

    if (metadata_) {
        OpenChunk list(w, fourcc::kList, fourcc::kDataList);
        out.metadataListPosition = start + list.position();
        OpenChunk chunk(w, fourcc::kMetadata);
        w.writeBytes(*metadata_);
        chunk.close();
        list.close();
    }
    writeExtras(Placement::BeforeMovie);

    std::vector<IndexEntry> entries;
    {
        OpenChunk movi(w, fourcc::kList, fourcc::kMovieList);
        out.moviPosition = start + movi.position();
        const std::size_t indexBase = movi.position() + 8;  // index offsets count from the list type field
        for (const Chunk& c : chunks_) {
            OpenChunk chunk(w, c.id);
            w.writeBytes(c.data);
            chunk.close();
            out.chunks.push_back({c.id, start + chunk.position(), start + chunk.position() + layout::kChunkHeaderSize,
                                  size32(c.data.size()), c.flags, c.indexed});
            if (c.indexed) {
                entries.push_back({c.id, c.flags, size32(chunk.position() - indexBase), size32(c.data.size())});
            }
        }
        movi.close();
    }

    if (writeIndex_) {
        OpenChunk index(w, indexId_);
        out.indexPosition = start + index.position();
        for (const IndexEntry& e : indexOverride_ ? *indexOverride_ : entries) writeRecord(w, e);
        index.close();
    }
    writeExtras(Placement::AfterIndex);

    out.size = segment.close();
    out.end = start + layout::kChunkHeaderSize + out.size;
    return {w.take(), std::move(out)};
}

}  // namespace vexo
