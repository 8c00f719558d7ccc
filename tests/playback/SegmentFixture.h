// Builds a segment's bytes (header list, stream lists, the "movi" list and the index chunk) and parses
// them into a SegmentHeader, so that cursor tests and benchmarks run on the real parser and index.
// Each chunk's data starts with its position in file order (u32), so a test can tell which chunk lies at
// a handed-out position. Without data (long titles) the "movi" list is empty and only the index counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "container/Records.h"
#include "container/SegmentHeader.h"
#include "container/SyncReader.h"
#include "support/ByteWriter.h"

namespace vexo::fixture {

inline WaveFormatEx mpegAudio(std::uint32_t samplesPerSec = 48000) {
    WaveFormatEx f;
    f.formatTag = 0x55;
    f.channels = 2;
    f.samplesPerSec = samplesPerSec;
    f.avgBytesPerSec = 24000;
    f.blockAlign = 1152;
    return f;
}

inline WaveFormatEx pcmAudio(std::uint32_t avgBytesPerSec = 176400) {
    WaveFormatEx f;
    f.formatTag = 1;
    f.channels = 2;
    f.samplesPerSec = 44100;
    f.avgBytesPerSec = avgBytesPerSec;
    f.blockAlign = 4;
    f.bitsPerSample = 16;
    return f;
}

class SegmentFixture {
public:
    static constexpr std::uint32_t kKey = 0x10;

    // Streams are numbered in the order they are added: video first, then audio, then subtitles.
    std::uint32_t addVideo(std::uint32_t rate = 25, std::uint32_t scale = 1) {
        Stream s;
        s.header.fccType = fourcc::kVideoType;
        s.header.rate = rate;
        s.header.scale = scale;
        s.chunkType = "dc";
        BitmapInfoHeader b;
        b.width = 720;
        b.height = 576;
        b.compression = FourCC("VEXO");
        writeRecord(s.format, b);
        return add(std::move(s));
    }
    std::uint32_t addAudio(const WaveFormatEx& format) {
        Stream s;
        s.header.fccType = fourcc::kAudioType;
        s.chunkType = "wb";
        writeRecord(s.format, format);
        return add(std::move(s));
    }
    std::uint32_t addSubtitle() {
        Stream s;
        s.header.fccType = fourcc::kVideoType;
        s.chunkType = "sb";
        BitmapInfoHeader b;
        b.compression = fourcc::kSubtitleCompression;
        writeRecord(s.format, b);
        return add(std::move(s));
    }

    // One index entry, in file order.
    void chunk(std::uint32_t stream, std::uint32_t length, std::uint32_t flags = 0) {
        const std::string id = twoDigits(stream) + streams_.at(stream).chunkType;
        fileOrder_.at(stream).push_back(static_cast<std::uint32_t>(entries_.size()));
        entries_.push_back({FourCC::fromBytes(std::as_bytes(std::span(id.data(), 4))), flags, nextOffset_, length});
        nextOffset_ += 8 + length;
    }
    // The position in file order of a stream's entry.
    [[nodiscard]] std::uint32_t fileOrder(std::uint32_t stream, std::uint32_t entry) const {
        return fileOrder_.at(stream).at(entry);
    }
    void writeChunkData(bool on) { withData_ = on; }
    // A video stream's frames, key where keyEvery divides the frame number (0: only frame 0).
    void videoFrames(std::uint32_t stream, std::uint32_t count, std::uint32_t keyEvery, std::uint32_t length = 1000) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const bool key = i == 0 || (keyEvery != 0 && i % keyEvery == 0);
            chunk(stream, length, key ? kKey : 0);
        }
    }

    [[nodiscard]] std::vector<std::byte> bytes(bool menuSegment = false) const {
        ByteWriter w;
        w.writeFourCC(menuSegment ? fourcc::kMenuRiff : fourcc::kRiff);
        const std::size_t riffSize = w.size();
        w.writeU32LE(0);
        w.writeFourCC(fourcc::kAvi);

        const std::size_t hdrl = beginList(w, fourcc::kHeaderList);
        w.writeFourCC(fourcc::kMainHeader);
        w.writeU32LE(MainHeader::kSize);
        MainHeader main;
        main.streams = static_cast<std::uint32_t>(streams_.size());
        writeRecord(w, main);
        for (const Stream& s : streams_) {
            const std::size_t strl = beginList(w, fourcc::kStreamList);
            w.writeFourCC(fourcc::kStreamHeader);
            w.writeU32LE(StreamHeader::kSize);
            writeRecord(w, s.header);
            w.writeFourCC(fourcc::kStreamFormat);
            w.writeU32LE(static_cast<std::uint32_t>(s.format.size()));
            w.writeBytes(s.format.bytes());
            endList(w, strl);
        }
        endList(w, hdrl);

        const std::size_t movi = beginList(w, fourcc::kMovieList);
        if (withData_) {
            for (std::size_t n = 0; n < entries_.size(); ++n) {
                const IndexEntry& e = entries_[n];
                w.writeFourCC(e.id);
                w.writeU32LE(e.length);
                ByteWriter data;
                data.writeU32LE(static_cast<std::uint32_t>(n));
                data.writeZeros(e.length);
                w.writeBytes(std::span(data.bytes()).first(e.length));
            }
        }
        // The parser reads a whole window at the "movi" list; give it room.
        w.writeZeros(SegmentHeader::kWindowSize);
        endList(w, movi);

        w.writeFourCC(fourcc::kIndex);
        w.writeU32LE(static_cast<std::uint32_t>((entries_.size() + 1) * IndexEntry::kSize));
        for (const IndexEntry& e : entries_) writeRecord(w, e);
        // A trailing entry of no stream, so the result does not hang on whether the last entry is read.
        writeRecord(w, IndexEntry{FourCC("99zz"), 0, nextOffset_, 0});
        w.patchU32LE(riffSize, static_cast<std::uint32_t>(w.size() - 8));
        return w.take();
    }

    struct Parsed {
        std::vector<std::byte> file;
        std::unique_ptr<SegmentHeader> header;
    };
    // The segment placed at start in a file, parsed; throws when the parser refuses it (a fixture fault).
    [[nodiscard]] Parsed parse(bool menuSegment = false, std::uint64_t start = 0) const {
        Parsed parsed;
        parsed.file.assign(start, std::byte{0});
        const std::vector<std::byte> segment = bytes(menuSegment);
        parsed.file.insert(parsed.file.end(), segment.begin(), segment.end());
        MemoryReader reader(parsed.file);
        parsed.header = std::make_unique<SegmentHeader>();
        if (parsed.header->parse(start, reader) != kS_OK) {
            throw std::runtime_error("fixture segment does not parse: " +
                                     (parsed.header->error() ? parsed.header->error()->reason : std::string("?")));
        }
        return parsed;
    }

private:
    struct Stream {
        StreamHeader header;
        ByteWriter format;
        std::string chunkType;
    };

    std::uint32_t add(Stream s) {
        streams_.push_back(std::move(s));
        fileOrder_.emplace_back();
        return static_cast<std::uint32_t>(streams_.size() - 1);
    }
    static std::string twoDigits(std::uint32_t n) {
        return std::string{static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
    }
    static std::size_t beginList(ByteWriter& w, FourCC type) {
        const std::size_t at = w.size();
        w.writeFourCC(fourcc::kList);
        w.writeU32LE(0);
        w.writeFourCC(type);
        return at;
    }
    static void endList(ByteWriter& w, std::size_t at) {
        w.patchU32LE(at + 4, static_cast<std::uint32_t>(w.size() - at - 8));
    }

    std::vector<Stream> streams_;
    std::vector<IndexEntry> entries_;
    std::vector<std::vector<std::uint32_t>> fileOrder_;
    std::uint32_t nextOffset_ = 4;  // the first chunk follows the list type field
    bool withData_ = true;
};

}  // namespace vexo::fixture
