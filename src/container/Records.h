// The fixed-layout records of a segment, each described once by its field list; the same list drives
// reading (over a bounds-checked ByteReader) and writing (into a ByteWriter), so the two cannot drift.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

#include "support/ByteReader.h"
#include "support/ByteWriter.h"
#include "support/FourCC.h"

namespace vexo {

// Chunk ids and list types of the format.
namespace fourcc {
inline constexpr FourCC kRiff{"RIFF"};
inline constexpr FourCC kMenuRiff{"MRIF"};
inline constexpr FourCC kAvi{"AVI "};
inline constexpr FourCC kList{"LIST"};
inline constexpr FourCC kHeaderList{"hdrl"};
inline constexpr FourCC kMainHeader{"avih"};
inline constexpr FourCC kStreamList{"strl"};
inline constexpr FourCC kStreamHeader{"strh"};
inline constexpr FourCC kStreamFormat{"strf"};
inline constexpr FourCC kStreamName{"strn"};
inline constexpr FourCC kMovieList{"movi"};
inline constexpr FourCC kIndex{"idx1"};
inline constexpr FourCC kIndexAlternate{"1idx"};
inline constexpr FourCC kMenuList{"VMNU"};
inline constexpr FourCC kDataList{"VQDT"};
inline constexpr FourCC kMetadata{"MTDA"};
inline constexpr FourCC kVideoType{"vids"};
inline constexpr FourCC kAudioType{"auds"};
inline constexpr FourCC kSubtitleCompression{"VQRE"};
inline constexpr FourCC kSubtitleCompressionAlternate{"VQSB"};
}  // namespace fourcc

// Sizes and offsets of the segment layout.
namespace layout {
inline constexpr std::size_t kChunkHeaderSize = 8;  // id, size
inline constexpr std::size_t kListHeaderSize = 12;  // LIST, size, list type
inline constexpr std::size_t kSegmentTagSize = 12;  // tag, size, form type
inline constexpr std::size_t kMainHeaderSize = 56;
inline constexpr std::size_t kStreamHeaderSize = 56;
// The parser steps over the hdrl list header and the main header into the stream lists.
inline constexpr std::size_t kHeaderListSkip = kListHeaderSize + kChunkHeaderSize + kMainHeaderSize;
// Within a stream list, from its LIST header.
inline constexpr std::size_t kStreamHeaderData = kListHeaderSize + kChunkHeaderSize;
inline constexpr std::size_t kFormatChunk = kStreamHeaderData + kStreamHeaderSize;
inline constexpr std::size_t kFormatData = kFormatChunk + kChunkHeaderSize;
// An index entry's offset counts from the "movi" list type field; the chunk's data follows its header.
inline constexpr std::uint64_t kIndexOffsetToData = 4 + 4 + kChunkHeaderSize;
inline constexpr std::uint32_t kKeyFlag = 0x10;
}  // namespace layout

struct MainHeader {
    std::uint32_t microSecPerFrame = 0;
    std::uint32_t maxBytesPerSec = 0;
    std::uint32_t paddingGranularity = 0;
    std::uint32_t flags = 0;
    std::uint32_t totalFrames = 0;
    std::uint32_t initialFrames = 0;
    std::uint32_t streams = 0;
    std::uint32_t suggestedBufferSize = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::array<std::uint32_t, 4> reserved{};

    static constexpr std::size_t kSize = layout::kMainHeaderSize;
    template <typename Self, typename Field>
    static void describe(Self& s, Field&& f) {
        f(s.microSecPerFrame), f(s.maxBytesPerSec), f(s.paddingGranularity), f(s.flags), f(s.totalFrames);
        f(s.initialFrames), f(s.streams), f(s.suggestedBufferSize), f(s.width), f(s.height), f(s.reserved);
    }
};

struct StreamHeader {
    FourCC fccType;
    FourCC fccHandler;
    std::uint32_t flags = 0;
    std::uint16_t priority = 0;
    std::uint16_t language = 0;
    std::uint32_t initialFrames = 0;
    std::uint32_t scale = 0;
    std::uint32_t rate = 0;
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    std::uint32_t suggestedBufferSize = 0;
    std::uint32_t quality = 0;
    std::uint32_t sampleSize = 0;
    std::array<std::int16_t, 4> frame{};

    static constexpr std::size_t kSize = layout::kStreamHeaderSize;
    template <typename Self, typename Field>
    static void describe(Self& s, Field&& f) {
        f(s.fccType), f(s.fccHandler), f(s.flags), f(s.priority), f(s.language), f(s.initialFrames);
        f(s.scale), f(s.rate), f(s.start), f(s.length), f(s.suggestedBufferSize), f(s.quality);
        f(s.sampleSize), f(s.frame);
    }
};

// The format block of video and subtitle streams.
struct BitmapInfoHeader {
    std::uint32_t size = 40;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 0;
    FourCC compression;
    std::uint32_t sizeImage = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;

    static constexpr std::size_t kSize = 40;
    template <typename Self, typename Field>
    static void describe(Self& s, Field&& f) {
        f(s.size), f(s.width), f(s.height), f(s.planes), f(s.bitCount), f(s.compression), f(s.sizeImage);
        f(s.xPelsPerMeter), f(s.yPelsPerMeter), f(s.clrUsed), f(s.clrImportant);
    }
};

// The fixed part of an audio stream's format block; cbSize extra bytes follow it.
struct WaveFormatEx {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t cbSize = 0;

    static constexpr std::size_t kSize = 18;
    static constexpr std::size_t kCbSizeOffset = 16;
    // Larger extra sizes are taken as 0 by the parser.
    static constexpr std::uint16_t kMaxExtraSize = 22;
    template <typename Self, typename Field>
    static void describe(Self& s, Field&& f) {
        f(s.formatTag), f(s.channels), f(s.samplesPerSec), f(s.avgBytesPerSec), f(s.blockAlign);
        f(s.bitsPerSample), f(s.cbSize);
    }
};

struct IndexEntry {
    FourCC id;
    std::uint32_t flags = 0;
    std::uint32_t offset = 0;  // of the chunk header, from the "movi" list type field
    std::uint32_t length = 0;  // of the chunk data

    static constexpr std::size_t kSize = 16;
    template <typename Self, typename Field>
    static void describe(Self& s, Field&& f) {
        f(s.id), f(s.flags), f(s.offset), f(s.length);
    }
};

namespace detail {
template <typename T>
bool readField(ByteReader& r, T& value) {
    if constexpr (std::is_same_v<T, FourCC>) {
        auto v = r.readFourCC();
        if (v) value = *v;
        return v.has_value();
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        auto v = r.readU8();
        if (v) value = *v;
        return v.has_value();
    } else if constexpr (std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::int16_t>) {
        auto v = r.readU16LE();
        if (v) value = static_cast<T>(*v);
        return v.has_value();
    } else if constexpr (std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::int32_t>) {
        auto v = r.readU32LE();
        if (v) value = static_cast<T>(*v);
        return v.has_value();
    } else {
        bool ok = true;
        for (auto& element : value) ok = ok && readField(r, element);
        return ok;
    }
}

template <typename T>
void writeField(ByteWriter& w, const T& value) {
    if constexpr (std::is_same_v<T, FourCC>) {
        w.writeFourCC(value);
    } else if constexpr (std::is_same_v<T, std::uint8_t>) {
        w.writeU8(value);
    } else if constexpr (std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::int16_t>) {
        w.writeU16LE(static_cast<std::uint16_t>(value));
    } else if constexpr (std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::int32_t>) {
        w.writeU32LE(static_cast<std::uint32_t>(value));
    } else {
        for (const auto& element : value) writeField(w, element);
    }
}
}  // namespace detail

// Reads one record; none (and nothing consumed) when the bytes run out first.
template <typename Record>
std::optional<Record> readRecord(ByteReader& r) {
    auto bytes = r.subReader(Record::kSize);
    if (!bytes) return std::nullopt;
    Record record;
    bool ok = true;
    Record::describe(record, [&](auto& field) { ok = ok && detail::readField(*bytes, field); });
    if (!ok) return std::nullopt;
    return record;
}

template <typename Record>
std::optional<Record> readRecord(std::span<const std::byte> bytes) {
    ByteReader r(bytes);
    return readRecord<Record>(r);
}

template <typename Record>
void writeRecord(ByteWriter& w, const Record& record) {
    Record::describe(record, [&](const auto& field) { detail::writeField(w, field); });
}

}  // namespace vexo
