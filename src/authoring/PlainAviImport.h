// Reads a plain AVI file as common muxers write it (a "JUNK" chunk, an "odml" list, an "INFO" list,
// "rec " lists, chunks padded to even sizes, an "idx1" index) so that its streams can be taken chunk
// for chunk into a segment: every stream's header, format and name, and its chunks with their key flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "container/Records.h"
#include "container/StreamKind.h"

namespace vexo {

struct PlainAviChunk {
    std::size_t offset = 0;  // of the chunk data in the file
    std::uint32_t length = 0;
    bool key = false;
};

struct PlainAviStream {
    StreamHeader header;
    std::vector<std::byte> format;  // the "strf" data as it is
    std::optional<std::string> name;
    StreamKind kind = StreamKind::None;  // None for streams that are neither video nor audio ("txts" ...)
    std::vector<PlainAviChunk> chunks;   // in file order
};

class PlainAvi {
public:
    // Largest file taken in: a stream of it must fit a segment, whose sizes are 32-bit, beside others.
    static constexpr std::size_t kMaxFileSize = std::size_t{1} << 30;
    // Largest header list read: the stream headers, formats and names, and what muxers reserve there.
    static constexpr std::size_t kMaxHeaderListSize = std::size_t{16} << 20;

    // Throw AuthoringError, saying where and why, for anything they cannot use. load reads the file's
    // lists and index only; the chunks' data is read from it when asked for.
    static PlainAvi parse(std::vector<std::byte> file);
    static PlainAvi load(const std::string& path);

    PlainAvi(PlainAvi&&) noexcept;
    PlainAvi& operator=(PlainAvi&&) noexcept;
    ~PlainAvi();

    [[nodiscard]] const std::vector<PlainAviStream>& streams() const { return streams_; }
    // The chunk's data into out; AuthoringError when the file cannot be read.
    void read(const PlainAviChunk& chunk, std::vector<std::byte>& out) const;
    // The chunk's data of a file parsed from memory.
    [[nodiscard]] std::span<const std::byte> data(const PlainAviChunk& chunk) const;

    // Where the file's bytes are read from.
    class Bytes;

private:
    PlainAvi();
    void parseFrom(const Bytes& bytes);

    std::unique_ptr<Bytes> bytes_;
    std::vector<PlainAviStream> streams_;
};

// The whole file, or AuthoringError when it cannot be read or is larger than limit.
std::vector<std::byte> readWholeFile(const std::string& path, std::size_t limit);

}  // namespace vexo
