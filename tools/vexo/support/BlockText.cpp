/*
 * Sizes the block and empties it into the stream.
 */
#include "support/BlockText.h"

#include <algorithm>

namespace vexo::cli {

// The lower bound guarantees that one piece fits: expecting 100 bytes still gives 4096.
BlockText::BlockText(std::ostream& out, std::size_t expected)
    : out_(out), block_(std::clamp(expected, kMaxPiece, kBlockSize)) {}

void BlockText::flush() {
    if (used_ == 0) return;
    out_.write(block_.data(), static_cast<std::streamsize>(used_));
    used_ = 0;
}

}  // namespace vexo::cli
