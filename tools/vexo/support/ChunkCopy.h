// Copies byte ranges of the input to an output, in order, gathered into one large block: each range
// is read with one positioned read straight into the block, and the output is written a block at a
// time, so that a stream of small chunks costs one read per chunk and one write per block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "container/SyncReader.h"

namespace vexo::cli {

class ChunkCopy {
public:
    static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
    // Writes bytes to the output; false when that failed.
    using Write = std::function<bool(std::span<const std::byte>)>;

    ChunkCopy(SyncReader& reader, Write write);

    // Appends the length bytes at position, which the caller has found within the input. False when a
    // read failed (readFailure() says where) or a write did (readFailure() is empty).
    bool copy(std::uint64_t position, std::uint64_t length);
    // Writes what is gathered; false when that failed.
    bool finish();
    [[nodiscard]] const std::string& readFailure() const { return readFailure_; }

private:
    bool writeGathered();

    SyncReader& reader_;
    Write write_;
    std::vector<std::byte> block_;  // made at the first copy: an output of nothing needs no block
    std::size_t used_ = 0;
    std::string readFailure_;
};

}  // namespace vexo::cli
