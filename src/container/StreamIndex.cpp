#include "container/StreamIndex.h"

#include <algorithm>

#include "container/ChunkId.h"
#include "container/Records.h"
#include "container/Trace.h"

namespace vexo {

class StreamIndexBuilder {
public:
    static std::vector<StreamIndex> run(std::span<const std::byte> data, std::span<const StreamKind> kinds,
                                        std::uint32_t firstStream);
};

namespace {

constexpr std::string_view kTypes[] = {"dc", "db", "wb", "sb"};

struct EntryView {
    std::string_view id;
    std::uint32_t flags;
    std::uint32_t offset;
    std::uint32_t length;
};

EntryView entryAt(std::span<const std::byte> data, std::size_t e) {
    const auto* chars = reinterpret_cast<const char*>(data.data() + e);
    return {std::string_view(chars, 4), loadU32LE(data.subspan(e + 4).first<4>()),
            loadU32LE(data.subspan(e + 8).first<4>()), loadU32LE(data.subspan(e + 12).first<4>())};
}

}  // namespace

// Every complete entry is examined, the last one included. The form decision carries over entries
// whose type is not recognised; it starts as the normal form.
std::vector<StreamIndex> StreamIndexBuilder::run(std::span<const std::byte> data, std::span<const StreamKind> kinds,
                                                 std::uint32_t firstStream) {
    std::vector<StreamIndex> indexes(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) indexes[i].kind_ = kinds[i];

    const std::size_t entries = data.size() / IndexEntry::kSize;
    bool reversed = false;
    std::uint32_t frame = 0;
    for (std::size_t n = 0; n < entries; ++n) {
        const EntryView entry = entryAt(data, n * IndexEntry::kSize);
        const std::string_view first = entry.id.substr(0, 2);
        const std::string_view second = entry.id.substr(2, 2);
        for (std::string_view type : kTypes) {
            if (first == type) {
                reversed = true;
                break;
            }
            if (second == type) {
                reversed = false;
                break;
            }
        }
        const std::string_view numberText = reversed ? second : first;
        const int number = parseTwoDigitNumber(numberText[0], numberText[1]);
        if (number >= 0 && static_cast<std::uint32_t>(number) >= firstStream &&
            static_cast<std::uint32_t>(number) - firstStream < indexes.size()) {
            StreamIndex& index = indexes[static_cast<std::uint32_t>(number) - firstStream];
            bool keep = false;
            switch (index.kind_) {
            case StreamKind::Video: keep = hasCompressedVideoType(entry.id); break;
            case StreamKind::Audio: keep = true; break;
            case StreamKind::Subtitle:
                keep = true;
                index.frameNumbers_.push_back(frame);
                break;
            case StreamKind::None: break;
            }
            if (keep) {
                index.flags_.push_back(entry.flags);
                index.offsets_.push_back(entry.offset);
                index.lengths_.push_back(entry.length);
            }
        }
        // A subtitle packet's frame counts the video chunks that precede it, from the second entry on.
        if (n + 1 < entries && hasCompressedVideoType(entryAt(data, (n + 1) * IndexEntry::kSize).id)) ++frame;
    }
    for (StreamIndex& index : indexes) {
        index.reversedForm_ = reversed;
        trace("Index Type(%d) chunks(%d)\n", static_cast<int>(index.kind_), static_cast<int>(index.entryCount()));
    }
    return indexes;
}

StreamIndex StreamIndex::build(std::span<const std::byte> indexData, std::uint32_t streamNumber, StreamKind kind) {
    const StreamKind kinds[1] = {kind};
    return std::move(StreamIndexBuilder::run(indexData, kinds, streamNumber).front());
}

std::vector<StreamIndex> StreamIndex::buildAll(std::span<const std::byte> indexData, std::span<const StreamKind> kinds) {
    return StreamIndexBuilder::run(indexData, kinds, 0);
}

std::optional<std::uint64_t> StreamIndex::offset(std::size_t i) const {
    if (i >= offsets_.size()) return std::nullopt;
    return offsets_[i];
}

std::optional<std::uint64_t> StreamIndex::length(std::size_t i) const {
    if (i >= lengths_.size()) return std::nullopt;
    return lengths_[i];
}

std::size_t StreamIndex::keyCount() const {
    return static_cast<std::size_t>(std::count_if(flags_.begin(), flags_.end(), [](std::uint32_t f) { return f != 0; }));
}

std::size_t StreamIndex::previousKey(std::size_t i) const {
    if (flags_.empty()) return 0;
    for (std::size_t j = std::min(i, flags_.size() - 1); j >= 1; --j) {
        if (flags_[j] != 0) return j;
    }
    return 0;
}

std::size_t StreamIndex::nextKey(std::size_t i) const {
    if (flags_.empty()) return i;
    for (std::size_t j = i; j < flags_.size(); ++j) {
        if (flags_[j] != 0) return j;
    }
    return flags_.size();
}

}  // namespace vexo
