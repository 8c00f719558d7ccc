// Writes one segment of the format: the segment tag, the header list with its stream lists, an optional
// metadata list, extra top-level chunks (a menu list, ...), the "movi" list with the media chunks in the
// order they were added, and the index. Sizes are never padded. The layout it returns gives the file
// position of every chunk written, for the layers that refer to them (menus, titles, tests).
// SegmentWriter holds a whole segment in memory; SegmentStream writes one to a sink as its chunks come.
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
    bool terminateName = true;  // write a NUL after the name's text, and a second one where the chunk would be odd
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

// Where a file's bytes go, in the order they are written.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void append(std::span<const std::byte> bytes) = 0;
    [[nodiscard]] virtual std::uint64_t size() const = 0;
};

class MemorySink final : public ByteSink {
public:
    void append(std::span<const std::byte> bytes) override { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    [[nodiscard]] std::uint64_t size() const override { return bytes_.size(); }
    [[nodiscard]] const std::vector<std::byte>& bytes() const { return bytes_; }
    std::vector<std::byte> take() { return std::move(bytes_); }

private:
    std::vector<std::byte> bytes_;
};

enum class Placement { BeforeHeader, BeforeMovie, AfterIndex };

// Everything of a segment but its media chunks.
struct SegmentParts {
    struct Extra {
        FourCC id;  // for a list: its list type
        bool list;
        std::vector<std::byte> data;
        Placement placement;
    };

    FourCC tag{"RIFF"};
    FourCC formType{"AVI "};
    std::vector<StreamDescription> streams;
    std::optional<std::vector<std::byte>> metadata;
    std::vector<Extra> extras;
    FourCC indexId{"idx1"};
    std::optional<std::vector<IndexEntry>> indexOverride;
    bool writeIndex = true;
};

// What the media chunks of a segment add up to, known before the first is written.
struct MovieContents {
    std::uint64_t chunks = 0;
    std::uint64_t indexed = 0;
    std::uint64_t dataBytes = 0;
};

// Writes one segment straight into a sink: what precedes the media chunks at once, with the sizes the
// announced contents give, then each chunk as it comes, then the index. Nothing of a chunk is kept but
// its index entry (and its layout when asked for), so a segment takes the memory of its index.
class SegmentStream {
public:
    // start: the file position of the segment's first byte, which goes at the sink's end. Throws
    // std::length_error, before writing anything, when a size does not fit its 32-bit field.
    SegmentStream(ByteSink& sink, const SegmentParts& parts, MovieContents contents, std::uint64_t start,
                  bool keepChunkLayouts = true);
    SegmentStream(const SegmentStream&) = delete;
    SegmentStream& operator=(const SegmentStream&) = delete;

    void addChunk(FourCC id, std::span<const std::byte> data, std::uint32_t flags = layout::kKeyFlag,
                  bool indexed = true);
    // Writes the index and what follows it. Throws std::logic_error when the chunks added are not the
    // contents announced: the sizes written before them would be wrong.
    SegmentLayout finish();

    // The segment's size field for these parts and contents; more than 32 bits hold when too large.
    [[nodiscard]] static std::uint64_t sizeField(const SegmentParts& parts, MovieContents contents);

private:
    std::uint64_t position() const { return start_ + (sink_.size() - base_); }

    ByteSink& sink_;
    const SegmentParts& parts_;
    MovieContents announced_;
    MovieContents added_;
    std::uint64_t start_;
    std::uint64_t base_;
    std::uint64_t indexBase_ = 0;  // index offsets count from the movie list's type field
    bool keepChunkLayouts_;
    std::vector<IndexEntry> entries_;
    SegmentLayout layout_;
};

class SegmentWriter {
public:
    using Placement = vexo::Placement;

    // "RIFF" for an ordinary segment, "MRIF" for a menu segment; any other tag makes a bad segment.
    explicit SegmentWriter(FourCC tag = FourCC("RIFF")) { parts_.tag = tag; }
    static SegmentWriter menuSegment() { return SegmentWriter(FourCC("MRIF")); }

    void setFormType(FourCC formType) { parts_.formType = formType; }
    // Returns the stream's number. Streams are numbered in the order they are added.
    unsigned addStream(StreamDescription stream);
    // Written as a "VQDT" list holding an "MTDA" chunk.
    void setMetadata(std::vector<std::byte> metadata) { parts_.metadata = std::move(metadata); }
    void setMetadataText(std::u16string_view text);

    void addTopLevelChunk(FourCC id, std::vector<std::byte> data, Placement placement = Placement::BeforeMovie);
    // A LIST of this type whose contents (after the list type) are the given bytes.
    void addTopLevelList(FourCC listType, std::vector<std::byte> contents,
                         Placement placement = Placement::BeforeMovie);

    // A media chunk in the "movi" list; indexed ones get an index entry with the given flags.
    void addChunk(FourCC id, std::span<const std::byte> data, std::uint32_t flags = layout::kKeyFlag,
                  bool indexed = true);
    void addMediaChunk(unsigned stream, ChunkType type, std::span<const std::byte> data, bool key = true,
                       ChunkIdForm form = ChunkIdForm::Normal);

    // The index chunk's id ("idx1", "1idx", or anything else for a bad file).
    void setIndexId(FourCC id) { parts_.indexId = id; }
    // Index entries written instead of those of the added chunks.
    void setIndexEntries(std::vector<IndexEntry> entries) { parts_.indexOverride = std::move(entries); }
    void omitIndex() { parts_.writeIndex = false; }

    [[nodiscard]] const SegmentParts& parts() const { return parts_; }

    // The bytes do not depend on where the segment goes; the layout's positions count from start.
    [[nodiscard]] WrittenSegment write(std::uint64_t start = 0) const;
    // The same bytes, appended to the sink; start is the file position they go at.
    SegmentLayout writeTo(ByteSink& sink, std::uint64_t start) const;

private:
    struct Chunk {
        FourCC id;
        std::vector<std::byte> data;
        std::uint32_t flags;
        bool indexed;
    };

    SegmentParts parts_;
    std::vector<Chunk> chunks_;
};

}  // namespace vexo
