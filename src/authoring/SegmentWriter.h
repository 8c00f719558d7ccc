// Writes one segment of the format: the segment tag, the header list with its stream lists, an optional
// metadata list, extra top-level chunks (a menu list, ...), the "movi" list with the media chunks in the
// order they were added, and the index. Sizes are never padded. The layout it returns gives the file
// position of every chunk written, for the layers that refer to them (menus, titles, tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "container/ChunkId.h"
#include "container/Records.h"
#include "support/FourCC.h"

namespace vexo {

struct StreamDescription {
    StreamHeader header;
    std::vector<std::byte> format;  // the format chunk's data, written as it is
    std::optional<std::string> name;
    bool terminateName = true;  // write a NUL after the name's text
};

std::vector<std::byte> bitmapFormat(const BitmapInfoHeader& format);
// The fixed part with cbSize = extra.size(), then the extra bytes.
std::vector<std::byte> waveFormat(WaveFormatEx format, std::span<const std::byte> extra = {});

// Frame rate rate / scale (25 / 1, 30000 / 1001 ...).
StreamDescription videoStream(FourCC compression, std::int32_t width, std::int32_t height, std::uint32_t rate = 25,
                              std::uint32_t scale = 1);
StreamDescription subtitleStream(std::int32_t width, std::int32_t height, FourCC compression = FourCC("VQRE"));
StreamDescription audioStream(const WaveFormatEx& format, std::span<const std::byte> extra = {});
// 16-bit PCM.
WaveFormatEx pcmFormat(std::uint16_t channels, std::uint32_t samplesPerSec);

struct WrittenChunk {
    FourCC id;               // for a list: its list type
    std::uint64_t position;  // of the chunk header
    std::uint32_t size;      // the size field
};

struct MediaChunkLayout {
    FourCC id;
    std::uint64_t position;      // of the chunk header
    std::uint64_t dataPosition;  // of the chunk data
    std::uint32_t length;
    std::uint32_t flags;
    bool indexed;
};

struct StreamLayout {
    std::uint64_t listPosition;
    std::uint64_t headerPosition;  // of the "strh" chunk header
    std::uint64_t formatPosition;  // of the "strf" chunk header
    std::optional<std::uint64_t> namePosition;
};

struct SegmentLayout {
    std::uint64_t start = 0;
    std::uint32_t size = 0;  // the segment's size field
    std::uint64_t end = 0;   // start + 8 + size: where the next segment starts
    std::uint64_t headerListPosition = 0;
    std::optional<std::uint64_t> metadataListPosition;
    std::uint64_t moviPosition = 0;
    std::optional<std::uint64_t> indexPosition;
    std::vector<StreamLayout> streams;
    std::vector<WrittenChunk> extraChunks;  // in the order they were added
    std::vector<MediaChunkLayout> chunks;   // in the order they were added
};

struct WrittenSegment {
    std::vector<std::byte> bytes;
    SegmentLayout layout;
};

class SegmentWriter {
public:
    enum class Placement { BeforeHeader, BeforeMovie, AfterIndex };

    // "RIFF" for an ordinary segment, "MRIF" for a menu segment; any other tag makes a bad segment.
    explicit SegmentWriter(FourCC tag = FourCC("RIFF")) : tag_(tag) {}
    static SegmentWriter menuSegment() { return SegmentWriter(FourCC("MRIF")); }

    void setFormType(FourCC formType) { formType_ = formType; }
    // Returns the stream's number. Streams are numbered in the order they are added.
    unsigned addStream(StreamDescription stream);
    // Written as a "VQDT" list holding an "MTDA" chunk.
    void setMetadata(std::vector<std::byte> metadata) { metadata_ = std::move(metadata); }
    void setMetadataText(std::u16string_view text);

    void addTopLevelChunk(FourCC id, std::vector<std::byte> data, Placement placement = Placement::BeforeMovie);
    // A LIST of this type whose contents (after the list type) are the given bytes.
    void addTopLevelList(FourCC listType, std::vector<std::byte> contents, Placement placement = Placement::BeforeMovie);

    // A media chunk in the "movi" list; indexed ones get an index entry with the given flags.
    void addChunk(FourCC id, std::span<const std::byte> data, std::uint32_t flags = layout::kKeyFlag,
                  bool indexed = true);
    void addMediaChunk(unsigned stream, ChunkType type, std::span<const std::byte> data, bool key = true,
                       ChunkIdForm form = ChunkIdForm::Normal);

    // The index chunk's id ("idx1", "1idx", or anything else for a bad file).
    void setIndexId(FourCC id) { indexId_ = id; }
    // Index entries written instead of those of the added chunks.
    void setIndexEntries(std::vector<IndexEntry> entries) { indexOverride_ = std::move(entries); }
    void omitIndex() { writeIndex_ = false; }

    // The bytes do not depend on where the segment goes; the layout's positions count from start.
    [[nodiscard]] WrittenSegment write(std::uint64_t start = 0) const;

private:
    struct Extra {
        FourCC id;
        bool list;
        std::vector<std::byte> data;
        Placement placement;
    };
    struct Chunk {
        FourCC id;
        std::vector<std::byte> data;
        std::uint32_t flags;
        bool indexed;
    };

    FourCC tag_;
    FourCC formType_ = FourCC("AVI ");
    std::vector<StreamDescription> streams_;
    std::optional<std::vector<std::byte>> metadata_;
    std::vector<Extra> extras_;
    std::vector<Chunk> chunks_;
    FourCC indexId_ = FourCC("idx1");
    std::optional<std::vector<IndexEntry>> indexOverride_;
    bool writeIndex_ = true;
};

}  // namespace vexo
