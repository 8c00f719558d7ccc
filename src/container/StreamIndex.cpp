/*
 * Sorts the entries of a segment's index chunk into one list per stream. The builder takes the
 * entries in file order and carries its entry count, frame count and id form from one add() to the
 * next, so blocks must arrive in order and finish() comes last. build() and buildAll() run the
 * same pass over data held in one piece. The queries then work on parallel arrays, where one
 * position describes one entry.
 */
#include "container/StreamIndex.h"

#include <algorithm>

#include "container/ChunkId.h"
#include "container/Records.h"
#include "container/Trace.h"

namespace vexo {

namespace {

// The first character is the low byte, so pair('d', 'c') is 0x6364. The unsigned casts stop bytes
// from 0x80 up from being sign-extended into the other half.
constexpr std::uint16_t pair(char a, char b) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(a) | (static_cast<unsigned char>(b) << 8));
}
// The chunk types in the order the form decision tries them.
constexpr std::uint16_t kTypes[] = {pair('d', 'c'), pair('d', 'b'), pair('w', 'b'), pair('s', 'b')};
constexpr std::uint16_t kCompressedVideo = pair('d', 'c');

}  // namespace

StreamIndex::Builder::Builder(std::span<const StreamKind> kinds, std::uint32_t firstStream)
    : indexes_(kinds.size()), firstStream_(firstStream) {
    for (std::size_t i = 0; i < kinds.size(); ++i) indexes_[i].kind_ = kinds[i];
}

// Every complete entry is examined, the last one included. The form decision carries over entries
// whose type is not recognised; it starts as the normal form. A subtitle packet's frame counts the video
// chunks before it, from the second entry on.
void StreamIndex::Builder::add(std::span<const std::byte> data) {
    const std::size_t entries = data.size() / IndexEntry::kSize;
    for (std::size_t n = 0; n < entries; ++n, ++examined_) {
        const auto entry = data.subspan(n * IndexEntry::kSize, IndexEntry::kSize);
        const char id[4] = {static_cast<char>(entry[0]), static_cast<char>(entry[1]), static_cast<char>(entry[2]),
                            static_cast<char>(entry[3])};
        const std::uint16_t first = pair(id[0], id[1]);
        const std::uint16_t second = pair(id[2], id[3]);
        const bool compressedVideo = first == kCompressedVideo || second == kCompressedVideo;
        // examined_ runs on across blocks, so only the first entry of the whole index is left out.
        // With 00dc, 01wb, 00dc, 02sb the subtitle gets frame 1.
        if (examined_ > 0 && compressedVideo) ++frame_;
        // The id 01wb has its type second, the normal form; wb01 has it first, the reversed form.
        // The form then tells which half holds the stream number.
        for (std::uint16_t type : kTypes) {
            if (first == type) {
                reversed_ = true;
                break;
            }
            if (second == type) {
                reversed_ = false;
                break;
            }
        }
        const int number = reversed_ ? parseTwoDigitNumber(id[2], id[3]) : parseTwoDigitNumber(id[0], id[1]);
        // The order of the tests matters: negative numbers go before the cast to unsigned, and
        // those below firstStream_ before the subtraction, which would wrap.
        if (number < 0 || static_cast<std::uint32_t>(number) < firstStream_ ||
            static_cast<std::uint32_t>(number) - firstStream_ >= indexes_.size()) {
            continue;
        }
        StreamIndex& index = indexes_[static_cast<std::uint32_t>(number) - firstStream_];
        bool keep = false;
        switch (index.kind_) {
        // A video stream keeps only entries of the dc type, while audio and subtitle streams keep
        // any entry with their number.
        case StreamKind::Video: keep = compressedVideo; break;
        case StreamKind::Audio: keep = true; break;
        case StreamKind::Subtitle:
            keep = true;
            index.frameNumbers_.push_back(frame_);
            break;
        case StreamKind::None: break;
        }
        if (keep) {
            // These arrays grow together, and frameNumbers_ with them for subtitles, so one
            // position serves them all.
            index.flags_.push_back(loadU32LE(entry.subspan<4, 4>()));
            index.offsets_.push_back(loadU32LE(entry.subspan<8, 4>()));
            index.lengths_.push_back(loadU32LE(entry.subspan<12, 4>()));
        }
    }
}

std::vector<StreamIndex> StreamIndex::Builder::finish() {
    for (StreamIndex& index : indexes_) {
        // All streams get the same form, the last one recognised in the whole index, whichever
        // stream it came from.
        index.reversedForm_ = reversed_;
        trace("Index Type(%d) chunks(%d)\n", static_cast<int>(index.kind_), static_cast<int>(index.entryCount()));
    }
    // The result is moved out, so the builder is spent after this call.
    return std::move(indexes_);
}

StreamIndex StreamIndex::build(std::span<const std::byte> indexData, std::uint32_t streamNumber, StreamKind kind) {
    const StreamKind kinds[1] = {kind};
    // Starting at streamNumber puts that stream in slot 0, the only slot there is.
    Builder builder(kinds, streamNumber);
    builder.add(indexData);
    return std::move(builder.finish().front());
}

std::vector<StreamIndex> StreamIndex::buildAll(std::span<const std::byte> indexData,
                                               std::span<const StreamKind> kinds) {
    Builder builder(kinds, 0);
    builder.add(indexData);
    return builder.finish();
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
    // Any nonzero flags value counts as a key; no particular bit is tested.
    return static_cast<std::size_t>(
        std::count_if(flags_.begin(), flags_.end(), [](std::uint32_t f) { return f != 0; }));
}

std::size_t StreamIndex::previousKey(std::size_t i) const {
    if (flags_.empty()) return 0;
    // With flags 1, 0, 0, 1, 0 an i of 2 gives 0, and an i of 4 or 9 gives 3. Stopping at 1 keeps
    // the unsigned j from wrapping below 0.
    for (std::size_t j = std::min(i, flags_.size() - 1); j >= 1; --j) {
        if (flags_[j] != 0) return j;
    }
    return 0;
}

std::size_t StreamIndex::nextKey(std::size_t i) const {
    if (flags_.empty()) return i;
    // With flags 1, 0, 0, 1, 0 an i of 1 gives 3, and an i of 4 or 9 gives the entry count, 5.
    for (std::size_t j = i; j < flags_.size(); ++j) {
        if (flags_[j] != 0) return j;
    }
    return flags_.size();
}

}  // namespace vexo
