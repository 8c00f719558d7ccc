// A segment written with the authoring segment writer and parsed into a SegmentHeader, so that cursor
// tests and benchmarks run on the real parser and index. Each chunk's data starts with its position in
// file order (u32), so a test can tell which chunk lies at a handed-out position. Without data (long
// titles) the "movi" list is empty and the index entries are written as if the chunks were there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/SegmentWriter.h"
#include "container/ChunkId.h"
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
    WaveFormatEx f = pcmFormat(2, 44100);
    f.avgBytesPerSec = avgBytesPerSec;
    return f;
}

class SegmentFixture {
public:
    static constexpr std::uint32_t kKey = layout::kKeyFlag;

    // Streams are numbered in the order they are added: video first, then audio, then subtitles.
    std::uint32_t addVideo(std::uint32_t rate = 25, std::uint32_t scale = 1) {
        return add(videoStream(FourCC("VEXO"), 720, 576, rate, scale), ChunkType::CompressedVideo);
    }
    std::uint32_t addAudio(const WaveFormatEx& format) { return add(audioStream(format), ChunkType::Audio); }
    std::uint32_t addSubtitle() { return add(subtitleStream(720, 576), ChunkType::Subtitle); }

    void writeChunkData(bool on) { withData_ = on; }

    // One chunk with its index entry, in file order.
    void chunk(std::uint32_t stream, std::uint32_t length, std::uint32_t flags = 0) {
        fileOrder_.at(stream).push_back(static_cast<std::uint32_t>(entries_.size()));
        entries_.push_back({makeChunkId(stream, types_.at(stream)), flags, nextOffset_, length});
        nextOffset_ += static_cast<std::uint32_t>(layout::kChunkHeaderSize) + length;
    }
    // A video stream's frames, key where keyEvery divides the frame number (0: only frame 0).
    void videoFrames(std::uint32_t stream, std::uint32_t count, std::uint32_t keyEvery, std::uint32_t length = 1000) {
        for (std::uint32_t i = 0; i < count; ++i) {
            const bool key = i == 0 || (keyEvery != 0 && i % keyEvery == 0);
            chunk(stream, length, key ? kKey : 0);
        }
    }
    // The position in file order of a stream's entry.
    [[nodiscard]] std::uint32_t fileOrder(std::uint32_t stream, std::uint32_t entry) const {
        return fileOrder_.at(stream).at(entry);
    }

    struct Parsed {
        std::vector<std::byte> file;
        std::unique_ptr<SegmentHeader> header;
    };
    // The segment placed at start in a file, parsed; throws when the parser refuses it (a fixture fault).
    [[nodiscard]] Parsed parse(bool menuSegment = false, std::uint64_t start = 0) const {
        SegmentWriter writer(menuSegment ? fourcc::kMenuRiff : fourcc::kRiff);
        for (const StreamDescription& s : streams_) writer.addStream(s);
        if (withData_) {
            for (std::size_t n = 0; n < entries_.size(); ++n) {
                ByteWriter data;
                data.writeU32LE(static_cast<std::uint32_t>(n));
                data.writeZeros(entries_[n].length);
                writer.addChunk(entries_[n].id, std::span(data.bytes()).first(entries_[n].length), entries_[n].flags);
            }
        } else {
            // Room in the "movi" list for the chunks the index names, as a real list has.
            const std::vector<std::byte> room(8 * (entries_.size() + 1));
            writer.addChunk(FourCC("JUNK"), room, 0, false);
        }
        // A trailing entry of no stream, so the result does not hang on whether the last entry is read.
        std::vector<IndexEntry> entries = entries_;
        entries.push_back({FourCC("99zz"), 0, nextOffset_, 0});
        writer.setIndexEntries(std::move(entries));

        Parsed parsed;
        parsed.file.assign(start, std::byte{0});
        const WrittenSegment segment = writer.write(start);
        parsed.file.insert(parsed.file.end(), segment.bytes.begin(), segment.bytes.end());
        MemoryReader reader(parsed.file);
        parsed.header = std::make_unique<SegmentHeader>();
        if (parsed.header->parse(start, reader) != kS_OK) {
            throw std::runtime_error("fixture segment does not parse: " +
                                     (parsed.header->error() ? parsed.header->error()->reason : std::string("?")));
        }
        return parsed;
    }

private:
    std::uint32_t add(StreamDescription stream, ChunkType type) {
        streams_.push_back(std::move(stream));
        types_.push_back(type);
        fileOrder_.emplace_back();
        return static_cast<std::uint32_t>(streams_.size() - 1);
    }

    std::vector<StreamDescription> streams_;
    std::vector<ChunkType> types_;
    std::vector<IndexEntry> entries_;
    std::vector<std::vector<std::uint32_t>> fileOrder_;
    std::uint32_t nextOffset_ = 4;  // the first chunk follows the "movi" list type field
    bool withData_ = true;
};

}  // namespace vexo::fixture
