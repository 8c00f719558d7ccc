#include "support/ChunkCopy.h"

#include <algorithm>
#include <utility>

namespace vexo::cli {

ChunkCopy::ChunkCopy(SyncReader& reader, Write write) : reader_(reader), write_(std::move(write)) {}

bool ChunkCopy::copy(std::uint64_t position, std::uint64_t length) {
    if (block_.empty()) block_.resize(kBlockSize);
    while (length > 0) {
        // A range that does not fit what is left of the block starts a new one, so that it is read
        // whole; only one larger than a block is read in block-sized pieces.
        if (length > kBlockSize - used_ && used_ > 0 && !writeGathered()) return false;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length, kBlockSize - used_));
        if (reader_.syncRead(position, std::span(block_).subspan(used_, n)) != kS_OK) {
            readFailure_ = "reading at offset " + std::to_string(position) + " failed";
            return false;
        }
        used_ += n;
        position += n;
        length -= n;
    }
    return true;
}

bool ChunkCopy::finish() { return used_ == 0 || writeGathered(); }

bool ChunkCopy::writeGathered() {
    const bool written = write_(std::span(block_).first(used_));
    used_ = 0;
    return written;
}

}  // namespace vexo::cli
