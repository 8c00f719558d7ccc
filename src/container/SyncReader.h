// The synchronous read the container parsers use: a file reader (the graph's asynchronous reader on
// Windows, a file or memory here) reads bytes at a 64-bit position and tells its total length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "support/Result.h"

namespace vexo {

class SyncReader {
public:
    virtual ~SyncReader() = default;
    // Fills buffer with the bytes at position: kS_OK when all of them were there, kS_FALSE when the
    // file ended first (the bytes up to its end are in buffer), an error code otherwise.
    virtual HResult syncRead(std::uint64_t position, std::span<std::byte> buffer) = 0;
    virtual HResult length(std::uint64_t& total) = 0;
};

// Reads over bytes the caller keeps alive.
class MemoryReader final : public SyncReader {
public:
    explicit MemoryReader(std::span<const std::byte> bytes) : bytes_(bytes) {}
    HResult syncRead(std::uint64_t position, std::span<std::byte> buffer) override;
    HResult length(std::uint64_t& total) override;

private:
    std::span<const std::byte> bytes_;
};

// How many bytes of a read are usable: all on kS_OK, those before the file's end on kS_FALSE (the
// asynchronous reader does not say how many it read, so the total length decides; none when the whole
// read lay before the end, as then the file has shrunk since), none on an error.
struct ReadOutcome {
    HResult result;
    std::size_t bytes;
};
ReadOutcome readAt(SyncReader& reader, std::uint64_t total, std::uint64_t position, std::span<std::byte> buffer);

}  // namespace vexo
