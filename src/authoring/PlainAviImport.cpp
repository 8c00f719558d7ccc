#include "authoring/PlainAviImport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "authoring/AuthoringError.h"
#include "container/ChunkId.h"
#include "container/ContainerError.h"
#include "support/ByteReader.h"

namespace vexo {

namespace {

constexpr FourCC kJunk{"JUNK"};
constexpr FourCC kRecordList{"rec "};
constexpr std::size_t kMaxStreams = 100;  // stream numbers are two digits

[[noreturn]] void fail(std::size_t offset, const std::string& reason) {
    throw AuthoringError("at offset " + std::to_string(offset) + ": " + reason);
}

struct RawChunk {
    FourCC id;
    std::size_t start;  // of the chunk header
    ByteReader body;    // exactly the chunk's data
    std::optional<FourCC> listType;
};

// The chunks of a RIFF body laid end to end, each padded to an even size.
class ChunkWalk {
public:
    ChunkWalk(ByteReader body, std::size_t base) : body_(body), base_(base) {}

    std::optional<RawChunk> next() {
        if (body_.remaining() == 0) return std::nullopt;
        const std::size_t start = base_ + body_.position();
        if (body_.remaining() < 8) fail(start, "a chunk header is cut off by the end of its list");
        const FourCC id = *body_.readFourCC();
        const std::uint32_t size = *body_.readU32LE();
        auto data = body_.subReader(size);
        if (!data) fail(start, "chunk \"" + printableFourCC(id) + "\" of " + std::to_string(size) + " bytes reaches past the end of its list");
        // The pad byte of an odd-sized chunk may be missing at the very end of a list.
        if (size % 2 != 0 && body_.remaining() > 0) (void)body_.skip(1);
        RawChunk chunk{id, start, *data, std::nullopt};
        if (id == fourcc::kList || id == fourcc::kRiff) {
            auto type = chunk.body.readFourCC();
            if (!type) fail(start, "a list without a list type");
            chunk.listType = *type;
        }
        return chunk;
    }

    std::size_t base() const { return base_; }

private:
    ByteReader body_;
    std::size_t base_;
};

std::size_t bodyOffset(const RawChunk& chunk, std::span<const std::byte> file) {
    return static_cast<std::size_t>(chunk.body.bytes().data() - file.data()) + chunk.body.position();
}

ChunkWalk walkBody(const RawChunk& chunk, std::span<const std::byte> file) {
    return ChunkWalk(ByteReader(chunk.body.rest()), bodyOffset(chunk, file));
}

PlainAviStream readStreamList(const RawChunk& list, std::span<const std::byte> file) {
    PlainAviStream stream;
    bool haveHeader = false;
    bool haveFormat = false;
    ChunkWalk walk = walkBody(list, file);
    while (auto chunk = walk.next()) {
        if (chunk->id == fourcc::kStreamHeader) {
            // Some muxers write a shorter header (48 bytes, without rcFrame); what is missing stays 0.
            std::vector<std::byte> bytes(StreamHeader::kSize);
            auto data = chunk->body.rest();
            if (data.size() < 48) fail(chunk->start, "stream header of " + std::to_string(data.size()) + " bytes is too short");
            std::copy_n(data.begin(), std::min(data.size(), bytes.size()), bytes.begin());
            stream.header = *readRecord<StreamHeader>(bytes);
            haveHeader = true;
        } else if (chunk->id == fourcc::kStreamFormat) {
            auto data = chunk->body.rest();
            stream.format.assign(data.begin(), data.end());
            haveFormat = true;
        } else if (chunk->id == fourcc::kStreamName) {
            auto data = chunk->body.rest();
            std::string name(reinterpret_cast<const char*>(data.data()), data.size());
            while (!name.empty() && name.back() == '\0') name.pop_back();
            stream.name = name;
        }
        // "strd", "indx", "JUNK" and the like carry nothing a segment keeps.
    }
    if (!haveHeader) fail(list.start, "stream list without a stream header");
    if (!haveFormat) fail(list.start, "stream list without a format");

    if (stream.header.fccType == fourcc::kAudioType) {
        if (stream.format.size() < WaveFormatEx::kSize - 2) fail(list.start, "audio format shorter than a wave format");
        stream.kind = StreamKind::Audio;
    } else if (stream.header.fccType == fourcc::kVideoType) {
        const auto bitmap = readRecord<BitmapInfoHeader>(stream.format);
        if (!bitmap) fail(list.start, "video format shorter than a bitmap header");
        stream.kind = bitmap->compression == fourcc::kSubtitleCompression ||
                              bitmap->compression == fourcc::kSubtitleCompressionAlternate
                          ? StreamKind::Subtitle
                          : StreamKind::Video;
    }
    return stream;
}

// The stream a movi chunk belongs to, or none for chunks that carry no stream data ("ix00", "JUNK",
// palette changes "00pc").
std::optional<std::size_t> chunkStream(FourCC id, std::size_t streamCount) {
    const char* c = id.chars.data();
    if (c[0] < '0' || c[0] > '9' || c[1] < '0' || c[1] > '9') return std::nullopt;
    const std::string_view type(c + 2, 2);
    if (type != "dc" && type != "db" && type != "wb" && type != "sb") return std::nullopt;
    const std::size_t n = static_cast<std::size_t>((c[0] - '0') * 10 + (c[1] - '0'));
    if (n >= streamCount) return std::nullopt;
    return n;
}

}  // namespace

std::vector<std::byte> readWholeFile(const std::string& path, std::size_t limit) {
    // Opening a pipe would wait for a writer, and a directory has no size to read.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw AuthoringError(path + ": not a regular file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw AuthoringError(path + ": cannot be opened");
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) throw AuthoringError(path + ": cannot be read");
    if (static_cast<std::uint64_t>(size) > limit)
        throw AuthoringError(path + ": " + std::to_string(size) + " bytes is more than the " + std::to_string(limit) +
                             " bytes taken in");
    in.seekg(0, std::ios::beg);
    std::vector<std::byte> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) throw AuthoringError(path + ": cannot be read");
    return bytes;
}

PlainAvi PlainAvi::load(const std::string& path) {
    try {
        return parse(readWholeFile(path, kMaxFileSize));
    } catch (const AuthoringError& e) {
        const std::string what = e.what();
        if (what.rfind(path, 0) == 0) throw;
        throw AuthoringError(path + ": " + what);
    }
}

PlainAvi PlainAvi::parse(std::vector<std::byte> file) {
    PlainAvi avi;
    avi.bytes_ = std::move(file);
    const std::span<const std::byte> bytes(avi.bytes_);

    ChunkWalk top(ByteReader(bytes), 0);
    auto riff = top.next();
    if (!riff || riff->id != fourcc::kRiff || riff->listType != fourcc::kAvi) fail(0, "not an AVI file (no \"RIFF\" \"AVI \" header)");

    std::optional<RawChunk> movi;
    std::optional<RawChunk> index;
    bool haveHeaderList = false;
    ChunkWalk walk = walkBody(*riff, bytes);
    while (auto chunk = walk.next()) {
        if (chunk->id == fourcc::kList && chunk->listType == fourcc::kHeaderList) {
            haveHeaderList = true;
            ChunkWalk inner = walkBody(*chunk, bytes);
            while (auto item = inner.next()) {
                if (item->id == fourcc::kList && item->listType == fourcc::kStreamList) {
                    if (avi.streams_.size() == kMaxStreams) fail(item->start, "more than 100 streams");
                    avi.streams_.push_back(readStreamList(*item, bytes));
                }
                // "avih", the "odml" list and "JUNK" are not needed.
            }
        } else if (chunk->id == fourcc::kList && chunk->listType == fourcc::kMovieList) {
            if (!movi) movi = chunk;
        } else if (chunk->id == fourcc::kIndex) {
            if (!index) index = chunk;
        }
        // "JUNK", "INFO" and any other chunk are skipped.
    }
    if (!haveHeaderList) fail(0, "no \"hdrl\" list");
    if (!movi) fail(0, "no \"movi\" list");
    if (!index) fail(movi->start, "no \"idx1\" index, so the key frames are not known");

    // The media chunks in file order, "rec " lists included.
    std::vector<std::vector<PlainAviChunk>> chunks(avi.streams_.size());
    std::vector<ChunkWalk> stack{walkBody(*movi, bytes)};
    while (!stack.empty()) {
        auto chunk = stack.back().next();
        if (!chunk) {
            stack.pop_back();
            continue;
        }
        if (chunk->id == fourcc::kList && chunk->listType == kRecordList) {
            if (stack.size() > 4) fail(chunk->start, "\"rec \" lists nested too deeply");
            stack.push_back(walkBody(*chunk, bytes));
            continue;
        }
        if (chunk->id == kJunk) continue;
        if (auto n = chunkStream(chunk->id, avi.streams_.size())) {
            chunks[*n].push_back({bodyOffset(*chunk, bytes), static_cast<std::uint32_t>(chunk->body.remaining()), false});
        }
    }

    // Key flags: the k-th index entry of a stream belongs to the k-th chunk of that stream.
    std::vector<std::size_t> next(avi.streams_.size(), 0);
    ByteReader entries(index->body.rest());
    while (entries.remaining() >= IndexEntry::kSize) {
        const std::size_t at = index->start + 8 + entries.position();
        const IndexEntry entry = *readRecord<IndexEntry>(entries);
        auto n = chunkStream(entry.id, avi.streams_.size());
        if (!n) continue;
        if (next[*n] >= chunks[*n].size()) fail(at, "index entry \"" + entry.id.str() + "\" has no chunk in the \"movi\" list");
        PlainAviChunk& chunk = chunks[*n][next[*n]++];
        if (chunk.length != entry.length)
            fail(at, "index entry \"" + entry.id.str() + "\" says " + std::to_string(entry.length) + " bytes, its chunk has " +
                         std::to_string(chunk.length));
        chunk.key = (entry.flags & layout::kKeyFlag) != 0;
    }
    for (std::size_t n = 0; n < chunks.size(); ++n) {
        if (next[n] != chunks[n].size())
            fail(index->start, "the index lists " + std::to_string(next[n]) + " of the " + std::to_string(chunks[n].size()) +
                                   " chunks of stream " + std::to_string(n));
        avi.streams_[n].chunks = std::move(chunks[n]);
    }
    return avi;
}

}  // namespace vexo
