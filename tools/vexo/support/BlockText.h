// Text gathered into one large block and written to the output a block at a time: a long listing costs
// one write per block and no stream formatting per column.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string_view>
#include <vector>

namespace vexo::cli {

class BlockText {
public:
    static constexpr std::size_t kBlockSize = std::size_t{1} << 20;
    // The most one piece (see room()) may take: a line of a listing.
    static constexpr std::size_t kMaxPiece = 4096;

    // The block is sized for expected bytes, up to kBlockSize, so that a short listing takes little memory.
    explicit BlockText(std::ostream& out, std::size_t expected = kBlockSize);
    ~BlockText() { flush(); }
    BlockText(const BlockText&) = delete;
    BlockText& operator=(const BlockText&) = delete;

    // Room for at most kMaxPiece bytes at the returned place; commit() says where the piece ended.
    char* room() {
        if (block_.size() - used_ < kMaxPiece) flush();
        return block_.data() + used_;
    }
    void commit(char* end) { used_ = static_cast<std::size_t>(end - block_.data()); }

    // Writes what is gathered to the output.
    void flush();

    // Helpers for a piece: each writes at p and returns the place after what it wrote.
    static char* put(char* p, std::string_view text) {
        std::memcpy(p, text.data(), text.size());
        return p + text.size();
    }
    static char* put(char* p, char c) {
        *p = c;
        return p + 1;
    }
    template <typename Integer>
    static char* putNumber(char* p, Integer value) {
        // 20 digits and a sign cover every 64-bit value.
        return std::to_chars(p, p + 21, value).ptr;
    }

private:
    std::ostream& out_;
    std::vector<char> block_;
    std::size_t used_ = 0;
};

}  // namespace vexo::cli
