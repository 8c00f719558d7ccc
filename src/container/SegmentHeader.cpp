/*
 * Reads the header of one RIFF segment and keeps its streams, index and metadata. parse() hands
 * the object to a short-lived Parser, which checks the segment tag, walks the chunks through a
 * 1024-byte window as far as the movi list, and then reads the index chunk behind that list.
 * Streams are appended in the order they are met, and that position is the stream number the index
 * entries refer to. The index is stored last, so the stream count stays 0 until a parse succeeds.
 * The accessors defined here answer an out-of-range number with an empty value.
 */
#include "container/SegmentHeader.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstring>
#include <new>

#include "container/Records.h"
#include "container/Trace.h"
#include "support/MediaTime.h"

namespace vexo {

namespace {

// Ordinary segments accept these too; only the second table is limited to one kind of segment.
constexpr FourCC kMenuSegmentCompressions[] = {FourCC("VEXO"), FourCC("vexo"), FourCC("VQ50"),
                                               FourCC("vq50"), FourCC("vex3"), FourCC("VEX3"),
                                               FourCC("VEX4"), FourCC("vex5"), FourCC("VEX5")};
constexpr FourCC kOrdinarySegmentExtraCompressions[] = {FourCC("xvid"), FourCC("XVID"), FourCC("3vix"), FourCC("3VIX")};

// Appended in place: gcc 12 at -O3 takes "literal" + std::string for an overlapping copy (-Wrestrict).
std::string quoted(const FourCC& id) {
    std::string text(1, '"');
    text += printableFourCC(id);
    text += '"';
    return text;
}
std::string number(std::uint64_t v) { return std::to_string(v); }

}  // namespace

// XVID passes in an ordinary segment, where both tables are searched, and fails in a menu segment,
// where only the first one is.
bool SegmentHeader::acceptsVideoCompression(FourCC compression, bool menuSegment) {
    auto in = [&](std::span<const FourCC> list) {
        return std::find(list.begin(), list.end(), compression) != list.end();
    };
    return in(kMenuSegmentCompressions) || (!menuSegment && in(kOrdinarySegmentExtraCompressions));
}

std::string SegmentHeader::acceptedVideoCompressions(bool menuSegment) {
    std::string text;
    auto add = [&](std::span<const FourCC> list) {
        for (const FourCC& c : list) {
            // Testing the whole text, not the position in the list, also puts a separator between
            // the two tables.
            if (!text.empty()) text += ", ";
            text += c.str();
        }
    };
    if (!menuSegment) add(kOrdinarySegmentExtraCompressions);
    add(kMenuSegmentCompressions);
    return text;
}

std::int64_t SegmentHeader::frameDurationFor(std::uint32_t rate, std::uint32_t scale) {
    // Either zero would put a zero divisor into one of the two divisions below.
    if (rate == 0 || scale == 0) return 0;
    const double frameRate = static_cast<double>(rate) / static_cast<double>(scale);
    // Rate 30000 and scale 1001 give about 29.97 frames a second, or 333666.67 units a frame, kept
    // as 333666.
    return truncatedSecondsToUnits(1.0 / frameRate);
}

StreamKind SegmentHeader::kind(std::size_t i) const { return i < kinds_.size() ? kinds_[i] : StreamKind::None; }

std::size_t SegmentHeader::entryCount(std::size_t i) const {
    return i < indexes_.size() ? indexes_[i].entryCount() : 0;
}

// The span points into this header's own storage, so it must not be used after another parse or
// after the header is destroyed.
std::span<const std::byte> SegmentHeader::formatBlock(std::size_t i) const {
    if (i >= formatBlocks_.size()) return {};
    return formatBlocks_[i];
}

// A name chunk without text gives an empty view, which differs from the nullopt of a stream that
// has no such chunk.
std::optional<std::string_view> SegmentHeader::name(std::size_t i) const {
    if (i >= names_.size() || !names_[i]) return std::nullopt;
    return std::string_view(*names_[i]);
}

std::optional<std::uint64_t> SegmentHeader::chunkDataPosition(std::size_t i, std::size_t e) const {
    if (i >= indexes_.size()) return std::nullopt;
    const auto offset = indexes_[i].offset(e);
    if (!offset) return std::nullopt;
    // Index offsets count from the position of the movi list: with the list at 4096, an offset of
    // 500 leads to 4596 plus the fixed distance to the data.
    return moviPosition_ + *offset + layout::kIndexOffsetToData;
}

class SegmentHeader::Parser {
public:
    // Both references must outlive the parser. Results go straight into the header, so a failed
    // run can leave it partly filled.
    Parser(SegmentHeader& header, SyncReader& reader) : h_(header), reader_(reader) {}

    HResult run(std::uint64_t start) {
        // A second parse starts from nothing.
        const std::uint64_t presetStart = h_.segmentStart_;
        // This also drops the old error, the counts and the streams, which readStream() would
        // otherwise append to. The preset start survives until a valid tag replaces it.
        h_ = SegmentHeader(presetStart);
        if (failed(reader_.length(total_))) return fail(start, "the file's length cannot be had");

        window_.fill(std::byte{0});
        const ReadOutcome tagRead = readAt(reader_, total_, start, std::span(window_).first(layout::kSegmentTagSize));
        const FourCC tag = fourccAt(0);
        if (tag != fourcc::kRiff && tag != fourcc::kMenuRiff) {
            trace("is not valid riff\n");
            // A tag cut before its fourth byte fails the comparison as well; the byte count
            // separates an empty or truncated file from a wrong tag.
            if (tagRead.bytes < 4) {
                if (total_ == 0) return fail(start, "the file is empty");
                return fail(start, "the file ends at offset " + number(total_) + ", inside the segment tag");
            }
            return fail(start, "segment tag is " + quoted(tag) + ", not \"RIFF\" or \"MRIF\"");
        }
        // Must be set before the walk, because readStream() chooses the accepted compressions by
        // it.
        h_.menuSegment_ = tag == fourcc::kMenuRiff;
        h_.segmentStart_ = start;

        std::uint64_t p = start + layout::kSegmentTagSize;
        bool moviFound = false;
        std::string walkEnd;
        for (;;) {
            // Clearing the window on each pass keeps bytes of the previous chunk from being taken
            // for part of this one when the read comes up short.
            window_.fill(std::byte{0});
            const ReadOutcome read = readAt(reader_, total_, p, window_);
            available_ = read.bytes;
            // The end of the file, a failed read and a size that overshot the file all end the
            // walk here. Since p grows on each pass, a file without a movi list gets here too.
            if (available_ < layout::kListHeaderSize) {
                trace("SyncRead() failed\n");
                walkEnd = describeWalkEnd(p, read.result);
                break;
            }
            const std::uint32_t size = u32At(4);
            const FourCC type = fourccAt(8);
            // Recorded before p moves, so that a size leading past the end of the file can be
            // blamed on the chunk that stated it.
            last_ = {p, fourccAt(0), type, size, true};
            if (type == fourcc::kHeaderList) {
                // A fixed step instead of the list's size: the walk goes into the header list, so
                // that the stream lists inside it come up as chunks of their own.
                p += layout::kHeaderListSkip;
                continue;
            }
            if (type == fourcc::kStreamList) {
                const StreamResult stream = readStream(p);
                // readStream() has already stored the reason.
                if (stream == StreamResult::Rejected) return kE_FAIL;
                if (stream == StreamResult::CutShort) {
                    trace("SyncRead() failed\n");
                    walkEnd = "the stream list at offset " + number(p) + " is cut short by the end of the file";
                    break;
                }
            } else if (type == fourcc::kDataList) {
                readMetadata(p);
            } else if (type == fourcc::kMovieList) {
                // The contents of the list are not read here. Its position is the base for
                // chunkDataPosition(), and its size limits what readIndex() lets the index claim.
                h_.moviPosition_ = p;
                moviSize_ = size;
                moviFound = true;
                p += static_cast<std::uint64_t>(size) + layout::kChunkHeaderSize;
                break;
            }
            // Chunks of an unknown type are stepped over in the same way. The size is widened
            // first, so that one near 4 GiB cannot wrap the sum.
            p += static_cast<std::uint64_t>(size) + layout::kChunkHeaderSize;
        }

        trace("Number of tracks: vid(%d) aud(%d) sub(%d)\n", h_.videoCount_, h_.audioCount_, h_.subtitleCount_);
        if (!moviFound) return fail(p, "no \"movi\" list: " + walkEnd);
        return readIndex(p);
    }

private:
    enum class StreamResult { Read, CutShort, Rejected };

    struct LastChunk {
        std::uint64_t position = 0;
        FourCC id;
        FourCC type;
        std::uint32_t size = 0;
        bool valid = false;
    };

    // Returns the failure code so that a caller can store the reason and leave in one statement. A
    // later call would replace the earlier reason.
    HResult fail(std::uint64_t offset, std::string reason) {
        h_.error_ = ContainerError{offset, std::move(reason)};
        return kE_FAIL;
    }

    // The offset must leave the whole value inside the window; bytes past available_ read as zero.
    std::uint32_t u32At(std::size_t offset) const { return loadU32LE(std::span(window_).subspan(offset).first<4>()); }
    std::uint16_t u16At(std::size_t offset) const { return loadU16LE(std::span(window_).subspan(offset).first<2>()); }
    FourCC fourccAt(std::size_t offset) const { return FourCC::fromBytes(std::span(window_).subspan(offset, 4)); }

    std::string describeLast() const {
        if (last_.id == fourcc::kList) return "the " + quoted(last_.type) + " list at offset " + number(last_.position);
        return "the chunk " + quoted(last_.id) + " at offset " + number(last_.position);
    }

    std::string describeWalkEnd(std::uint64_t p, HResult result) const {
        if (failed(result)) return "reading at offset " + number(p) + " failed";
        // In a 5000-byte file, a p of 6000 blames the size of the last chunk, 5000 is a plain end
        // of the file, and 4995 lies inside a chunk header. An overshoot before any chunk was
        // recorded is reported as a plain end.
        if (p > total_ && last_.valid) {
            return describeLast() + " (size " + number(last_.size) + ") reaches past the end of the file (" +
                   number(total_) + " bytes)";
        }
        if (p >= total_) return "the file ends at offset " + number(total_);
        return "the file ends at offset " + number(total_) + ", inside the chunk header at offset " + number(p);
    }

    StreamResult readStream(std::uint64_t p) {
        // The cut-short returns all come before anything is appended or counted, so a stream is
        // recorded whole or not at all.
        if (available_ < layout::kFormatData) return StreamResult::CutShort;
        const auto header = readRecord<StreamHeader>(std::span(window_).subspan(layout::kStreamHeaderData));
        const FourCC fccType = header ? header->fccType : FourCC();
        StreamKind kind = StreamKind::None;
        std::size_t formatLength = 0;
        bool lookForName = true;
        if (fccType == fourcc::kAudioType) {
            const std::size_t cbSizeAt = layout::kFormatData + WaveFormatEx::kCbSizeOffset;
            if (available_ < cbSizeAt + 2) return StreamResult::CutShort;
            std::uint16_t extra = u16At(cbSizeAt);
            if (extra > WaveFormatEx::kMaxExtraSize) {
                // The kept format block is copied from the window further down, so the size field
                // is zeroed there too and agrees with the shortened block.
                window_[cbSizeAt] = std::byte{0};
                window_[cbSizeAt + 1] = std::byte{0};
                extra = 0;
            }
            // An extra size of 12 makes the kept block 12 bytes longer than the base structure,
            // and the name chunk is looked for right behind it.
            formatLength = WaveFormatEx::kSize + extra;
            if (available_ < layout::kFormatData + formatLength) return StreamResult::CutShort;
            kind = StreamKind::Audio;
            ++h_.audioCount_;
        } else if (fccType == fourcc::kVideoType) {
            formatLength = BitmapInfoHeader::kSize;
            if (available_ < layout::kFormatData + formatLength) return StreamResult::CutShort;
            const auto format = readRecord<BitmapInfoHeader>(std::span(window_).subspan(layout::kFormatData));
            const FourCC compression = format->compression;
            // Subtitle streams carry the video type and are told apart by their compression.
            // Testing for them first keeps them out of the acceptance check below.
            if (compression == fourcc::kSubtitleCompression || compression == fourcc::kSubtitleCompressionAlternate) {
                kind = StreamKind::Subtitle;
                ++h_.subtitleCount_;
            } else {
                // One unaccepted video stream refuses the whole segment. The number in the message
                // counts from 0, since this stream has not been appended yet.
                if (!acceptsVideoCompression(compression, h_.menuSegment_)) {
                    fail(p, "video stream " + number(h_.kinds_.size()) + " has compression " + quoted(compression) +
                                (h_.menuSegment_ ? ", which a menu segment does not accept"
                                                 : ", which is not an accepted video compression") +
                                " (accepted: " + acceptedVideoCompressions(h_.menuSegment_) +
                                (h_.menuSegment_ ? ")"
                                                 : "; vexo author writes MPEG-4 Part 2 under another code as XVID and "
                                                   "transcodes other video)"));
                    return StreamResult::Rejected;
                }
                kind = StreamKind::Video;
                h_.averageFrameDuration_ = frameDurationFor(header->rate, header->scale);
                ++h_.videoCount_;
            }
        } else {
            // Neither video nor audio: the format chunk's own size says where a name would be.
            const std::uint64_t declared = u32At(layout::kFormatChunk + 4);
            // The 64-bit sum cannot wrap on a huge claim. A block that does not fit in the bytes
            // read is kept as an empty one, and with its end out of reach no name is looked for.
            if (layout::kFormatData + declared <= available_) {
                formatLength = static_cast<std::size_t>(declared);
            } else {
                lookForName = false;
            }
        }

        const auto format = std::span(window_).subspan(layout::kFormatData, formatLength);
        // The three lists grow together for unknown stream types too; leaving one out would shift
        // the numbers that the index entries use.
        h_.formatBlocks_.emplace_back(format.begin(), format.end());
        h_.kinds_.push_back(kind);
        h_.names_.push_back(lookForName ? readName(layout::kFormatData + formatLength) : std::nullopt);
        return StreamResult::Read;
    }

    // The name chunk right after the kept format block. A text without a NUL keeps all of it; a text
    // reaching past the window or the file is cut where the bytes end.
    std::optional<std::string> readName(std::size_t at) const {
        // The length test comes first, so the code is read only where a whole chunk header is
        // present.
        if (available_ < at + layout::kChunkHeaderSize || fourccAt(at) != fourcc::kStreamName) return std::nullopt;
        const std::uint64_t declared = u32At(at + 4);
        const std::size_t textStart = at + layout::kChunkHeaderSize;
        const std::size_t textEnd = static_cast<std::size_t>(std::min<std::uint64_t>(textStart + declared, available_));
        std::string text(reinterpret_cast<const char*>(window_.data() + textStart), textEnd - textStart);
        // A declared size of 8 over "Main" and four NULs gives "Main". A size of 0 gives an empty
        // name, not a missing one.
        if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
        trace("strn: %s\n", text.c_str());
        return text;
    }

    // The metadata chunk of a "VQDT" list, cut at the end of the file when it claims more.
    void readMetadata(std::uint64_t p) {
        if (fourccAt(layout::kListHeaderSize) != fourcc::kMetadata || available_ < layout::kListHeaderSize + 8) return;
        const std::uint32_t declared = u32At(layout::kListHeaderSize + 4);
        trace("Size MetaData: %d\n", static_cast<int>(declared));
        const std::uint64_t at = p + layout::kListHeaderSize + layout::kChunkHeaderSize;
        // In a 1000-byte file with the data at 900, a claim of 500 becomes 100. Capping it before
        // the allocation keeps the claim from deciding how much memory is taken.
        const std::uint64_t present = total_ > at ? std::min<std::uint64_t>(declared, total_ - at) : 0;
        std::vector<std::byte> block(static_cast<std::size_t>(present));
        // Read from the file and not from the window, since the block may be longer than the
        // window.
        const ReadOutcome read = readAt(reader_, total_, at, block);
        block.resize(read.bytes);
        // A short read keeps what arrived and does not fail the parse. A later list with a
        // metadata chunk replaces this block.
        h_.metadata_ = std::move(block);
    }

    HResult readIndex(std::uint64_t p) {
        std::array<std::byte, layout::kChunkHeaderSize> header{};
        const ReadOutcome headerRead = readAt(reader_, total_, p, header);
        if (headerRead.result != kS_OK) trace("SyncRead() failed\n");
        if (headerRead.bytes < header.size()) {
            // Landing beyond the file means that the movi list claimed too much, so the error
            // points at that list, which is still the last chunk recorded.
            if (p > total_) {
                return fail(h_.moviPosition_, describeLast() + " (size " + number(last_.size) +
                                                  ") reaches past the end of the file (" + number(total_) + " bytes)");
            }
            return fail(p, "the file ends after the \"movi\" list, without an index chunk");
        }
        const FourCC id = FourCC::fromBytes(header);
        if (id != fourcc::kIndex && id != fourcc::kIndexAlternate) {
            return fail(p, "the chunk after the \"movi\" list is " + quoted(id) + ", not an index chunk (offset " +
                               number(p) + ")");
        }
        const std::uint32_t declared = loadU32LE(std::span(header).subspan(4).first<4>());
        // Every entry names a chunk of the "movi" list, and a chunk takes at least its header: an index
        // that claims more entries than the list can hold is damaged, and its claim no reason to read on.
        const std::uint64_t room = std::uint64_t{moviSize_} / layout::kChunkHeaderSize;
        // A movi size of 800 has room for 100 chunk headers of 8 bytes, so an index of 1600 bytes
        // passes and one of 1616 is refused.
        if (declared / IndexEntry::kSize > room) {
            return fail(p, "the index chunk at offset " + number(p) + " (size " + number(declared) + ") claims " +
                               number(declared / IndexEntry::kSize) + " entries, more than the \"movi\" list (size " +
                               number(moviSize_) + ") can hold");
        }
        const std::uint64_t at = p + layout::kChunkHeaderSize;
        const std::uint64_t present = total_ > at ? std::min<std::uint64_t>(declared, total_ - at) : 0;
        // Read a block at a time: the memory kept is the entries kept, whatever the claim.
        StreamIndex::Builder builder(h_.kinds_, 0);
        std::vector<std::byte> block(kIndexBlockSize);
        bool complete = present == declared;
        for (std::uint64_t done = 0; done < present;) {
            // The last block is cut to what remains, so bytes behind the index are not taken for
            // entries.
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), present - done));
            const ReadOutcome read = readAt(reader_, total_, at + done, std::span(block).first(want));
            // Only the complete entries that were read count.
            builder.add(std::span(block).first(read.bytes));
            if (read.result != kS_OK || read.bytes < want) {
                complete = false;
                break;
            }
            done += want;
        }
        // An index cut short is traced but accepted: the streams keep the entries that were read.
        if (!complete) trace("SyncRead() failed\n");
        h_.indexes_ = builder.finish();
        return kS_OK;
    }

    // Whole entries, so that no entry is split between two reads.
    static constexpr std::size_t kIndexBlockSize = 4096 * IndexEntry::kSize;

    SegmentHeader& h_;
    SyncReader& reader_;
    std::uint64_t total_ = 0;
    std::array<std::byte, kWindowSize> window_{};
    std::size_t available_ = 0;
    std::uint32_t moviSize_ = 0;
    LastChunk last_;
};

HResult SegmentHeader::parse(std::uint64_t start, SyncReader& reader) {
    try {
        return Parser(*this, reader).run(start);
    } catch (const std::bad_alloc&) {
        // What a header keeps is bounded by the file; a process short of that much memory refuses the
        // segment instead of ending.
        *this = SegmentHeader(start);
        // Set after the reset above, which would otherwise wipe it along with the partly filled
        // header.
        error_ = ContainerError{start, "not enough memory to read the segment's header"};
        return kE_FAIL;
    }
}

}  // namespace vexo
