#include "subtitle/SubpictureDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace vexo {

namespace {

std::uint64_t bigEndian(std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(v);
    return v;
}

// One field's bits, most significant first, through a 64-bit window: eight bytes a load while the data
// lasts, then a byte at a time up to its end and zeros after it, so that a code is taken whole from the
// window and checked against the field's end once.
class BitWindow {
public:
    explicit BitWindow(std::span<const std::byte> data)
        : next_(reinterpret_cast<const unsigned char*>(data.data())), end_(next_ + data.size()) {}

    // At least 16 bits in the window, where the data has them. Below its real bits the window holds
    // the data that follows (a part of a byte taken early) or zeros past the end, never anything else.
    void refill() {
        if (bits_ >= 16) return;
        if (end_ - next_ >= 8) {
            std::uint64_t v = 0;
            std::memcpy(&v, next_, 8);
            // The bytes that fit whole; the part of the next one taken with them is taken again with it.
            window_ |= bigEndian(v) >> bits_;
            const unsigned whole = (63 - bits_) / 8;
            next_ += whole;
            bits_ += 8 * whole;
            return;
        }
        while (bits_ <= 56 && next_ < end_) {
            window_ |= std::uint64_t{*next_++} << (56 - bits_);
            bits_ += 8;
        }
    }
    [[nodiscard]] unsigned peek16() const { return static_cast<unsigned>(window_ >> 48); }
    [[nodiscard]] unsigned bits() const { return bits_; }
    void skip(unsigned n) {
        window_ <<= n;
        bits_ -= n;
    }
    // Each line's code ends on a byte boundary: the window holds whole bytes and nibbles.
    void alignToByte() { skip(bits_ % 8); }

private:
    const unsigned char* next_;
    const unsigned char* end_;
    std::uint64_t window_ = 0;
    unsigned bits_ = 0;
};

// A code's length in nibbles by the reading rule (a first nibble of 4 or more is a whole code, and so
// on), by its first byte.
constexpr std::array<std::uint8_t, 256> kCodeNibbles = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) t[b] = b >= 0x40 ? 1 : b >= 0x10 ? 2 : b >= 0x04 ? 3 : 4;
    return t;
}();

// Sixteen pixels of one colour, and the first n of sixteen.
constexpr std::array<std::uint64_t, 4> kColourWord = {0, 0x1111111111111111u, 0x2222222222222222u, 0x3333333333333333u};
constexpr std::array<std::uint64_t, 17> kFirstPixels = [] {
    std::array<std::uint64_t, 17> t{};
    for (unsigned n = 1; n <= 16; ++n) t[n] = ~std::uint64_t{0} << (64 - 4 * n);
    return t;
}();

// Writes one line's runs into the zero-filled bitmap. Runs gather in a word of sixteen pixels (eight
// bytes, first pixel in the high nibble, starting on an even pixel), which goes to memory when full and
// at the line's end, merged with what is there: a line that starts or ends inside a byte shares it with
// the row beside it. Whole words of one colour inside a long run are stored directly.
class LineWriter {
public:
    LineWriter(std::byte* bitmap, std::size_t start, std::size_t end)
        : at_(bitmap + start / 2), filled_(static_cast<unsigned>(start & 1)), left_(end - start) {}

    [[nodiscard]] std::size_t left() const { return left_; }

    // count pixels (1 to left()) of colour.
    void put(std::size_t count, unsigned colour) {
        left_ -= count;
        const std::uint64_t pattern = kColourWord[colour];
        if (filled_ + count < 16) {
            word_ |= (pattern & kFirstPixels[count]) >> (4 * filled_);
            filled_ += static_cast<unsigned>(count);
            return;
        }
        word_ |= pattern >> (4 * filled_);
        count -= 16 - filled_;
        mergeWord();
        at_ += 8;
        const std::size_t words = count / 16;
        if (colour != 0 && words != 0) {
            if (words < 4) {
                const std::uint64_t stored = bigEndian(pattern);
                for (std::size_t i = 0; i < words; ++i) std::memcpy(at_ + 8 * i, &stored, 8);
            } else {
                std::memset(at_, static_cast<int>(colour * 0x11), 8 * words);
            }
        }
        at_ += 8 * words;
        filled_ = static_cast<unsigned>(count % 16);
        word_ = pattern & kFirstPixels[filled_];
    }

    // The pixels of the word begun: the rest of the line stays colour 0.
    void finish() {
        if (word_ == 0) return;
        const std::size_t bytes = std::min<std::size_t>(8, (filled_ + left_ + 1) / 2);  // not past the line's end
        for (std::size_t i = 0; i < bytes; ++i) at_[i] |= std::byte(word_ >> (56 - 8 * i));
        word_ = 0;
    }

private:
    void mergeWord() {
        if (word_ == 0) return;
        std::uint64_t old = 0;
        std::memcpy(&old, at_, 8);
        old |= bigEndian(word_);
        std::memcpy(at_, &old, 8);
    }

    std::byte* at_;     // the word's first byte
    unsigned filled_;   // pixels of the word given (or before the line)
    std::size_t left_;  // pixels of the line not yet given
    std::uint64_t word_ = 0;
};

// Decodes the field that holds display lines firstLine, firstLine + 2, ...
void decodeField(std::span<const std::byte> data, std::uint32_t firstLine, std::uint32_t width, std::uint32_t height,
                 std::byte* bitmap) {
    BitWindow in(data);
    for (std::uint32_t line = firstLine; line < height; line += 2) {
        const std::size_t start = std::size_t{height - 1 - line} * width;
        LineWriter out(bitmap, start, start + width);
        while (out.left() != 0) {
            in.refill();
            const unsigned window = in.peek16();
            const unsigned nibbles = kCodeNibbles[window >> 8];
            if (4 * nibbles > in.bits()) {
                out.finish();
                return;  // the field's data ends inside this code: the rest of the field stays colour 0
            }
            in.skip(4 * nibbles);
            const unsigned code = window >> (16 - 4 * nibbles);
            std::size_t run = code >> 2;
            if (run == 0 || run > out.left()) run = out.left();
            out.put(run, code & 3);
        }
        out.finish();
        in.alignToByte();
    }
}

}  // namespace

std::optional<std::size_t> decodeSubpicture(const SubpictureHeader& header, std::span<std::byte> out) {
    const std::size_t size = decodedSubpictureSize(header.width, header.height);
    if (out.size() < size) return std::nullopt;
    std::fill_n(out.begin(), size, std::byte{0});
    if (size == 0) return size;

    const std::span<const std::byte> coded = header.codedData;
    const std::size_t firstFieldLength = std::min<std::size_t>(header.secondFieldOffset, coded.size());
    // The first field holds display lines 0, 2, ...; the second 1, 3, ....
    decodeField(coded.first(firstFieldLength), 0, header.width, header.height, out.data());
    decodeField(coded.subspan(firstFieldLength), 1, header.width, header.height, out.data());
    return size;
}

std::optional<std::span<const std::byte>> decodeSubpictureToBuffer(const SubpictureHeader& header,
                                                                   std::vector<std::byte>& buffer) {
    if (std::uint64_t{header.width} * header.height > kMaxDecodedSubpicturePixels) return std::nullopt;
    buffer.resize(decodedSubpictureSize(header.width, header.height));
    const std::optional<std::size_t> size = decodeSubpicture(header, std::span<std::byte>(buffer));
    if (!size) return std::nullopt;
    return std::span<const std::byte>(buffer.data(), *size);
}

}  // namespace vexo
