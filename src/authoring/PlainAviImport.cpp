#include "authoring/PlainAviImport.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "authoring/AuthoringError.h"
#include "container/ChunkId.h"
#include "container/ContainerError.h"
#include "container/FileKind.h"
#include "support/ByteReader.h"

namespace vexo {

namespace {

constexpr FourCC kJunk{"JUNK"};
constexpr FourCC kRecordList{"rec "};
constexpr std::size_t kMaxStreams = 100;  // stream numbers are two digits

[[noreturn]] void fail(std::uint64_t offset, const std::string& reason) {
    throw AuthoringError("at offset " + std::to_string(offset) + ": " + reason);
}

// A chunk of bytes held in memory (the header list), walked as the file's chunks are.
struct RawChunk {
    FourCC id;
    std::uint64_t start;  // of the chunk header, in the file
    ByteReader body;      // exactly the chunk's data
    std::optional<FourCC> listType;
    std::uint64_t dataOffset;  // of the chunk's data, in the file
};

// The chunks of a RIFF body laid end to end, each padded to an even size.
class ChunkWalk {
public:
    ChunkWalk(ByteReader body, std::uint64_t base) : body_(body), base_(base) {}

    std::optional<RawChunk> next() {
        if (body_.remaining() == 0) return std::nullopt;
        const std::uint64_t start = base_ + body_.position();
        if (body_.remaining() < 8) fail(start, "a chunk header is cut off by the end of its list");
        const FourCC id = *body_.readFourCC();
        const std::uint32_t size = *body_.readU32LE();
        auto data = body_.subReader(size);
        if (!data)
            fail(start, "chunk \"" + printableFourCC(id) + "\" of " + std::to_string(size) +
                            " bytes reaches past the end of its list");
        // The pad byte of an odd-sized chunk may be missing at the very end of a list.
        if (size % 2 != 0 && body_.remaining() > 0) (void)body_.skip(1);
        RawChunk chunk{id, start, *data, std::nullopt, start + 8};
        if (id == fourcc::kList || id == fourcc::kRiff) {
            auto type = chunk.body.readFourCC();
            if (!type) fail(start, "a list without a list type");
            chunk.listType = *type;
        }
        return chunk;
    }

private:
    ByteReader body_;
    std::uint64_t base_;
};

ChunkWalk walkBody(const RawChunk& chunk) {
    return ChunkWalk(ByteReader(chunk.body.rest()), chunk.dataOffset + chunk.body.position());
}

PlainAviStream readStreamList(const RawChunk& list) {
    PlainAviStream stream;
    bool haveHeader = false;
    bool haveFormat = false;
    ChunkWalk walk = walkBody(list);
    while (auto chunk = walk.next()) {
        if (chunk->id == fourcc::kStreamHeader) {
            // Some muxers write a shorter header (48 bytes, without rcFrame); what is missing stays 0.
            std::vector<std::byte> bytes(StreamHeader::kSize);
            auto data = chunk->body.rest();
            if (data.size() < 48)
                fail(chunk->start, "stream header of " + std::to_string(data.size()) + " bytes is too short");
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

// A chunk header read from the file.
struct FileChunk {
    FourCC id;
    std::uint64_t start;  // of the chunk header
    std::uint64_t data;   // of the chunk's data, after the list type of a list
    std::uint64_t end;    // of the chunk's data
    std::optional<FourCC> listType;
};

}  // namespace

class PlainAvi::Bytes {
public:
    virtual ~Bytes() = default;
    [[nodiscard]] virtual std::uint64_t size() const = 0;
    // AuthoringError when they cannot be read; the range lies inside the file.
    virtual void readAt(std::uint64_t offset, std::span<std::byte> out) const = 0;
    // The whole file, when it is in memory.
    [[nodiscard]] virtual std::span<const std::byte> memory() const { return {}; }
    // Drops what is kept of the file once its lists are read.
    virtual void forget() const {}
};

namespace {

class MemoryBytes final : public PlainAvi::Bytes {
public:
    explicit MemoryBytes(std::vector<std::byte> bytes) : bytes_(std::move(bytes)) {}
    [[nodiscard]] std::uint64_t size() const override { return bytes_.size(); }
    void readAt(std::uint64_t offset, std::span<std::byte> out) const override {
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    }
    [[nodiscard]] std::span<const std::byte> memory() const override { return bytes_; }

private:
    std::vector<std::byte> bytes_;
};

// The file on disk. Small reads (chunk headers, one after another) come from a window of it read at
// once; large ones (chunk data) straight from the file.
class FileBytes final : public PlainAvi::Bytes {
public:
    FileBytes(std::string path, std::ifstream in, std::uint64_t size)
        : path_(std::move(path)), in_(std::move(in)), size_(size) {}
    [[nodiscard]] std::uint64_t size() const override { return size_; }
    void readAt(std::uint64_t offset, std::span<std::byte> out) const override {
        if (offset >= windowStart_ && offset + out.size() <= windowStart_ + window_.size()) {
            std::copy_n(window_.begin() + static_cast<std::ptrdiff_t>(offset - windowStart_), out.size(), out.begin());
            return;
        }
        if (out.size() >= kWindow) {
            readFile(offset, out);
            return;
        }
        // As much of the window as the file still has; the part asked for must be there.
        window_.resize(kWindow);
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        in_.read(reinterpret_cast<char*>(window_.data()), static_cast<std::streamsize>(window_.size()));
        window_.resize(static_cast<std::size_t>(std::max<std::streamsize>(in_.gcount(), 0)));
        windowStart_ = offset;
        if (window_.size() < out.size()) {
            window_.clear();
            throw AuthoringError(path_ + ": cannot be read");
        }
        std::copy_n(window_.begin(), out.size(), out.begin());
    }
    void forget() const override { window_ = {}; }

private:
    static constexpr std::size_t kWindow = 64 * 1024;

    void readFile(std::uint64_t offset, std::span<std::byte> out) const {
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        if (!in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size())))
            throw AuthoringError(path_ + ": cannot be read");
    }

    std::string path_;
    mutable std::ifstream in_;
    std::uint64_t size_;
    mutable std::vector<std::byte> window_;
    mutable std::uint64_t windowStart_ = 0;
};

// The chunks of a list in the file laid end to end, each padded to an even size; only their headers
// are read.
class FileWalk {
public:
    FileWalk(const PlainAvi::Bytes& bytes, std::uint64_t begin, std::uint64_t end)
        : bytes_(bytes), at_(begin), end_(end) {}

    std::optional<FileChunk> next() {
        if (at_ == end_) return std::nullopt;
        const std::uint64_t start = at_;
        if (end_ - at_ < 8) fail(start, "a chunk header is cut off by the end of its list");
        std::byte header[8];
        bytes_.readAt(at_, header);
        ByteReader fields(header);
        const FourCC id = *fields.readFourCC();
        const std::uint32_t size = *fields.readU32LE();
        if (size > end_ - at_ - 8)
            fail(start, "chunk \"" + printableFourCC(id) + "\" of " + std::to_string(size) +
                            " bytes reaches past the end of its list");
        FileChunk chunk{id, start, start + 8, start + 8 + size, std::nullopt};
        at_ = chunk.end;
        // The pad byte of an odd-sized chunk may be missing at the very end of a list.
        if (size % 2 != 0 && at_ < end_) ++at_;
        if (id == fourcc::kList || id == fourcc::kRiff) {
            if (size < 4) fail(start, "a list without a list type");
            std::byte type[4];
            bytes_.readAt(chunk.data, type);
            chunk.listType = FourCC::fromBytes(type);
            chunk.data += 4;
        }
        return chunk;
    }

private:
    const PlainAvi::Bytes& bytes_;
    std::uint64_t at_;
    std::uint64_t end_;
};

FileWalk walkBody(const PlainAvi::Bytes& bytes, const FileChunk& chunk) {
    return FileWalk(bytes, chunk.data, chunk.end);
}

// Regular files only: opening a pipe would wait for a writer, and a directory has no size to read.
std::ifstream openRegular(const std::string& path, std::uint64_t& size, std::uint64_t limit) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        throw AuthoringError(path + ": not a regular file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw AuthoringError(path + ": cannot be opened");
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0) throw AuthoringError(path + ": cannot be read");
    size = static_cast<std::uint64_t>(end);
    if (size > limit)
        throw AuthoringError(path + ": " + std::to_string(size) + " bytes is more than the " + std::to_string(limit) +
                             " bytes taken in");
    in.seekg(0, std::ios::beg);
    return in;
}

}  // namespace

std::vector<std::byte> readWholeFile(const std::string& path, std::size_t limit) {
    std::uint64_t size = 0;
    std::ifstream in = openRegular(path, size, limit);
    std::vector<std::byte> bytes(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        throw AuthoringError(path + ": cannot be read");
    return bytes;
}

PlainAvi::PlainAvi() = default;
PlainAvi::PlainAvi(PlainAvi&&) noexcept = default;
PlainAvi& PlainAvi::operator=(PlainAvi&&) noexcept = default;
PlainAvi::~PlainAvi() = default;

PlainAvi PlainAvi::load(const std::string& path) {
    try {
        std::uint64_t size = 0;
        std::ifstream in = openRegular(path, size, kMaxFileSize);
        PlainAvi avi;
        avi.bytes_ = std::make_unique<FileBytes>(path, std::move(in), size);
        avi.parseFrom(*avi.bytes_);
        avi.bytes_->forget();
        return avi;
    } catch (const AuthoringError& e) {
        const std::string what = e.what();
        if (what.rfind(path, 0) == 0) throw;
        throw AuthoringError(path + ": " + what);
    }
}

PlainAvi PlainAvi::parse(std::vector<std::byte> file) {
    PlainAvi avi;
    avi.bytes_ = std::make_unique<MemoryBytes>(std::move(file));
    avi.parseFrom(*avi.bytes_);
    return avi;
}

void PlainAvi::read(const PlainAviChunk& chunk, std::vector<std::byte>& out) const {
    out.resize(chunk.length);
    bytes_->readAt(chunk.offset, out);
}

std::span<const std::byte> PlainAvi::data(const PlainAviChunk& chunk) const {
    const std::span<const std::byte> memory = bytes_->memory();
    if (memory.empty() && chunk.length > 0) throw std::logic_error("PlainAvi::data of a file read from disk");
    return memory.subspan(chunk.offset, chunk.length);
}

void PlainAvi::parseFrom(const Bytes& bytes) {
    std::array<std::byte, kFileKindHeadSize> head{};
    const auto headSize = static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), bytes.size()));
    bytes.readAt(0, std::span(head).first(headSize));
    if (auto reason = notAviReason(std::span(head).first(headSize), bytes.size(), AviStart::Plain))
        throw AuthoringError(*reason);
    FileWalk top(bytes, 0, bytes.size());
    auto riff = top.next();
    if (!riff || riff->id != fourcc::kRiff || riff->listType != fourcc::kAvi)
        fail(0, "not an AVI file (no \"RIFF\" \"AVI \" header)");

    std::optional<FileChunk> movi;
    std::optional<FileChunk> index;
    bool haveHeaderList = false;
    FileWalk walk = walkBody(bytes, *riff);
    while (auto chunk = walk.next()) {
        if (chunk->id == fourcc::kList && chunk->listType == fourcc::kHeaderList) {
            haveHeaderList = true;
            if (chunk->end - chunk->data > kMaxHeaderListSize)
                fail(chunk->start, "a header list of " + std::to_string(chunk->end - chunk->data) +
                                       " bytes is more than the " + std::to_string(kMaxHeaderListSize) +
                                       " bytes taken in");
            std::vector<std::byte> list(static_cast<std::size_t>(chunk->end - chunk->data));
            bytes.readAt(chunk->data, list);
            ChunkWalk inner(ByteReader(list), chunk->data);
            while (auto item = inner.next()) {
                if (item->id == fourcc::kList && item->listType == fourcc::kStreamList) {
                    if (streams_.size() == kMaxStreams) fail(item->start, "more than 100 streams");
                    streams_.push_back(readStreamList(*item));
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
    std::vector<std::vector<PlainAviChunk>> chunks(streams_.size());
    std::vector<FileWalk> stack{walkBody(bytes, *movi)};
    while (!stack.empty()) {
        auto chunk = stack.back().next();
        if (!chunk) {
            stack.pop_back();
            continue;
        }
        if (chunk->id == fourcc::kList && chunk->listType == kRecordList) {
            if (stack.size() > 4) fail(chunk->start, "\"rec \" lists nested too deeply");
            stack.push_back(walkBody(bytes, *chunk));
            continue;
        }
        if (chunk->id == kJunk) continue;
        if (auto n = chunkStream(chunk->id, streams_.size())) {
            chunks[*n].push_back(
                {static_cast<std::size_t>(chunk->data), static_cast<std::uint32_t>(chunk->end - chunk->data), false});
        }
    }

    // Key flags: the k-th index entry of a stream belongs to the k-th chunk of that stream. The index
    // is read a piece at a time.
    std::vector<std::size_t> next(streams_.size(), 0);
    constexpr std::uint64_t kPieceEntries = 4096;
    const std::uint64_t entryCount = (index->end - index->data) / IndexEntry::kSize;
    std::vector<std::byte> piece;
    for (std::uint64_t first = 0; first < entryCount; first += kPieceEntries) {
        const std::uint64_t count = std::min(kPieceEntries, entryCount - first);
        piece.resize(static_cast<std::size_t>(count * IndexEntry::kSize));
        bytes.readAt(index->data + first * IndexEntry::kSize, piece);
        ByteReader entries(piece);
        for (std::uint64_t e = first; e < first + count; ++e) {
            const std::uint64_t at = index->data + e * IndexEntry::kSize;
            const IndexEntry entry = *readRecord<IndexEntry>(entries);
            auto n = chunkStream(entry.id, streams_.size());
            if (!n) continue;
            if (next[*n] >= chunks[*n].size())
                fail(at, "index entry \"" + entry.id.str() + "\" has no chunk in the \"movi\" list");
            PlainAviChunk& chunk = chunks[*n][next[*n]++];
            if (chunk.length != entry.length)
                fail(at, "index entry \"" + entry.id.str() + "\" says " + std::to_string(entry.length) +
                             " bytes, its chunk has " + std::to_string(chunk.length));
            chunk.key = (entry.flags & layout::kKeyFlag) != 0;
        }
    }
    for (std::size_t n = 0; n < chunks.size(); ++n) {
        if (next[n] != chunks[n].size())
            fail(index->start, "the index lists " + std::to_string(next[n]) + " of the " +
                                   std::to_string(chunks[n].size()) + " chunks of stream " + std::to_string(n));
        streams_[n].chunks = std::move(chunks[n]);
    }
}

}  // namespace vexo
