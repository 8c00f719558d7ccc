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

    // Whether refillWide may be used: eight bytes of the field are left to load.
    [[nodiscard]] bool wide() const { return end_ - next_ >= 8; }

    // At least 56 bits in the window. Below its real bits the window holds the data that follows (a
    // part of a byte taken early), never anything else; the part is taken again with its byte.
    void refillWide() {
        std::uint64_t v = 0;
        std::memcpy(&v, next_, 8);
        window_ |= bigEndian(v) >> bits_;
        const unsigned whole = (63 - bits_) / 8;
        next_ += whole;
        bits_ += 8 * whole;
    }

    // At least 16 bits in the window, where the data has them; zeros past the field's end.
    void refill() {
        if (bits_ >= 16) return;
        if (wide()) return refillWide();
        while (bits_ <= 56 && next_ < end_) {
            window_ |= std::uint64_t{*next_++} << (56 - bits_);
            bits_ += 8;
        }
    }
    [[nodiscard]] unsigned peek12() const { return static_cast<unsigned>(window_ >> 52); }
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
constexpr unsigned codeNibbles(unsigned firstByte) {
    return firstByte >= 0x40 ? 1 : firstByte >= 0x10 ? 2 : firstByte >= 0x04 ? 3 : 4;
}
constexpr std::array<std::uint8_t, 256> kCodeNibbles = [] {
    std::array<std::uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b) t[b] = static_cast<std::uint8_t>(codeNibbles(b));
    return t;
}();

// Sixteen pixels of one colour, and the first n of sixteen.
constexpr std::array<std::uint64_t, 4> kColourWord = {0, 0x1111111111111111u, 0x2222222222222222u, 0x3333333333333333u};
constexpr std::array<std::uint64_t, 17> kFirstPixels = [] {
    std::array<std::uint64_t, 17> t{};
    for (unsigned n = 1; n <= 16; ++n) t[n] = ~std::uint64_t{0} << (64 - 4 * n);
    return t;
}();

// The short codes that the next three nibbles hold, decoded at once: most runs of a subtitle are a few
// pixels, and taking them one by one makes every code wait on the length of the one before. A group
// ends at a long code, a run to the line's end, a code cut off by the three nibbles or at fifteen
// pixels; a group whose first code is one of these is empty, and that code is decoded by itself.
// The lengths, which the next group waits on, are a table of their own small enough to stay in the
// cache beside the bitmap being written; the pixels are a second table that nothing waits on.
struct CodeGroups {
    std::array<std::uint16_t, 4096> length{};  // the group's bits in bits 0 to 5, its pixels in bits 8 to 11
    std::array<std::uint64_t, 4096> pixels{};  // first pixel in bit 63, 0 after the last
};
constexpr unsigned kGroupPixels = 15;
constexpr CodeGroups kCodeGroups = [] {
    CodeGroups t;
    for (unsigned index = 0; index < 4096; ++index) {
        unsigned nibble = 0;
        unsigned pixels = 0;
        std::uint64_t pattern = 0;
        while (nibble < 3) {
            const unsigned first = (index << (4 * nibble)) >> 4 & 0xFF;  // this code's first byte
            const unsigned nibbles = codeNibbles(first);
            if (nibble + nibbles > 3) break;
            const unsigned code = (index >> (4 * (3 - nibble - nibbles))) & ((1u << (4 * nibbles)) - 1);
            const unsigned run = code >> 2;
            if (run == 0 || pixels + run > kGroupPixels) break;
            pattern |= (kColourWord[code & 3] & kFirstPixels[run]) >> (4 * pixels);
            pixels += run;
            nibble += nibbles;
        }
        t.length[index] = static_cast<std::uint16_t>(pixels << 8 | 4 * nibble);
        t.pixels[index] = pattern;
    }
    return t;
}();

// Writes one line's runs into the zero-filled bitmap. The pixels given but not yet in a whole byte wait
// in a word (first pixel in bit 63), which is stored whole after every run, so that no run waits on a
// branch: the bytes after the run are this line's later ones, which it overwrites in turn. Within eight
// bytes of the line's end the bytes are merged instead, one at a time and only those of the line: a
// line that starts or ends inside a byte shares it with the row beside it.
class LineWriter {
public:
    LineWriter(std::byte* bitmap, std::size_t start, std::size_t width)
        : at_(bitmap + start / 2),
          wholeEnd_(bitmap + (start + width) / 2),
          end_(bitmap + (start + width + 1) / 2),
          filled_(static_cast<unsigned>(start & 1)),
          left_(width) {
        if (filled_ != 0) word_ = std::uint64_t{std::to_integer<std::uint8_t>(*at_) & 0xF0u} << 56;
    }

    [[nodiscard]] std::size_t left() const { return left_; }

    // Whether the next `runs` runs of up to sixteen pixels may store whole words without a check.
    [[nodiscard]] bool roomForWords(int runs) const { return wholeEnd_ - at_ >= 8 * std::ptrdiff_t{runs} + 8; }

    // count pixels (1 to min(left(), 15)) whose pattern, first pixel in bit 63, is 0 after them.
    // Unchecked: roomForWords said so.
    template <bool Unchecked = false>
    void putPattern(std::uint64_t pattern, unsigned count) {
        left_ -= count;
        word_ |= pattern >> (4 * filled_);
        filled_ += count;
        if constexpr (Unchecked) {
            const std::uint64_t stored = bigEndian(word_);
            std::memcpy(at_, &stored, 8);
        } else {
            store();
        }
        const unsigned whole = filled_ / 2;
        at_ += whole;
        word_ = word_ << (4 * whole) << (4 * whole);  // all eight bytes out when sixteen pixels are in
        filled_ &= 1;
    }

    // count pixels (1 to left()) of colour.
    void put(std::size_t count, unsigned colour) {
        const std::uint64_t pattern = kColourWord[colour];
        if (count <= 15) return putPattern(pattern & kFirstPixels[count], static_cast<unsigned>(count));
        if (filled_ != 0) {
            putPattern(pattern & kFirstPixels[1], 1);
            --count;
        }
        // Whole bytes; those of colour 0 are so already.
        const std::size_t bytes = count / 2;
        if (colour != 0) std::memset(at_, static_cast<int>(colour * 0x11), bytes);
        at_ += bytes;
        left_ -= 2 * bytes;
        if (count % 2 != 0) putPattern(pattern & kFirstPixels[1], 1);
    }

private:
    // Every store of a byte holds the pixels of the one before and more, so merging is storing.
    void store() {
        const std::uint64_t stored = bigEndian(word_);
        if (wholeEnd_ - at_ >= 8) {
            std::memcpy(at_, &stored, 8);
            return;
        }
        for (std::ptrdiff_t i = 0; i < end_ - at_; ++i) at_[i] |= std::byte(word_ >> (56 - 8 * i));
    }

    std::byte* at_;        // the word's first byte
    std::byte* wholeEnd_;  // the end of the bytes wholly the line's
    std::byte* end_;       // the end of the line's bytes
    unsigned filled_;      // pixels in the word: 0 or 1 between runs
    std::size_t left_;     // pixels of the line not yet given
    std::uint64_t word_ = 0;
};

// Up to four groups of short codes, while they fall within the line; false at the first that does not.
template <bool Unchecked>
bool takeGroups(BitWindow& in, LineWriter& out) {
    for (int i = 0; i < 4; ++i) {
        const unsigned index = in.peek12();
        const unsigned length = kCodeGroups.length[index];
        const unsigned pixels = length >> 8;
        if (pixels - 1 >= out.left()) return false;  // a code taken by itself, or the line's end
        in.skip(length & 63);
        out.putPattern<Unchecked>(kCodeGroups.pixels[index], pixels);
    }
    return true;
}

bool takeGroups(BitWindow& in, LineWriter& out) {
    in.refillWide();
    return out.roomForWords(4) ? takeGroups<true>(in, out) : takeGroups<false>(in, out);
}

// Decodes one line; false when the field's data ends inside a code (the rest of the field stays colour 0).
bool decodeLine(BitWindow& in, LineWriter& out) {
    while (out.left() != 0) {
        // A refill gives four groups' bits (twelve at most each): the next load then waits on the
        // lengths of four groups instead of one.
        if (in.wide() && takeGroups(in, out)) continue;
        if (out.left() == 0) break;
        in.refill();
        const unsigned window = in.peek16();
        const unsigned nibbles = kCodeNibbles[window >> 8];
        if (4 * nibbles > in.bits()) return false;
        in.skip(4 * nibbles);
        const unsigned code = window >> (16 - 4 * nibbles);
        std::size_t run = code >> 2;
        if (run == 0 || run > out.left()) run = out.left();
        out.put(run, code & 3);
    }
    in.alignToByte();
    return true;
}

// Decodes the field that holds display lines firstLine, firstLine + 2, ...
void decodeField(std::span<const std::byte> data, std::uint32_t firstLine, std::uint32_t width, std::uint32_t height,
                 std::byte* bitmap) {
    BitWindow in(data);
    for (std::uint32_t line = firstLine; line < height; line += 2) {
        LineWriter out(bitmap, std::size_t{height - 1 - line} * width, width);
        if (!decodeLine(in, out)) return;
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
