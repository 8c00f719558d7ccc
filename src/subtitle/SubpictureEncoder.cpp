#include "subtitle/SubpictureEncoder.h"

#include <stdexcept>

namespace vexo {

namespace {

constexpr unsigned kMaxCodedRun = 255;   // the longest run a code can name
constexpr unsigned kToLineEndFrom = 64;  // a last run this long costs four nibbles either way

class NibbleWriter {
public:
    void put(unsigned nibble) {
        if (high_) {
            bytes_.push_back(std::byte(nibble << 4));
        } else {
            bytes_.back() |= std::byte(nibble);
        }
        high_ = !high_;
    }
    // A run code: one to four nibbles, the fewest that hold it.
    void putCode(unsigned code) {
        if (code >= 0x100) put(0);
        if (code >= 0x40) put((code >> 8) & 0xF);
        if (code >= 0x10) put((code >> 4) & 0xF);
        put(code & 0xF);
    }
    // Run 0 (to the end of the line) is always four nibbles.
    void putToLineEnd(unsigned colour) {
        put(0);
        put(0);
        put(0);
        put(colour);
    }
    // After the last run of a line: the remaining low nibble stays 0.
    void alignToByte() { high_ = true; }
    std::vector<std::byte>& bytes() { return bytes_; }

private:
    std::vector<std::byte> bytes_;
    bool high_ = true;
};

void encodeLine(const SubpictureBitmap& bitmap, std::uint32_t line, NibbleWriter& out) {
    const std::uint8_t* pixels = bitmap.pixels.data() + std::size_t{line} * bitmap.width;
    std::uint32_t x = 0;
    while (x < bitmap.width) {
        const unsigned colour = pixels[x];
        std::uint32_t end = x + 1;
        while (end < bitmap.width && pixels[end] == colour) ++end;
        std::uint32_t run = end - x;
        if (end == bitmap.width && run >= kToLineEndFrom) {
            out.putToLineEnd(colour);
        } else {
            while (run > 0) {
                const unsigned part = run > kMaxCodedRun ? kMaxCodedRun : run;
                out.putCode((part << 2) | colour);
                run -= part;
            }
        }
        x = end;
    }
    out.alignToByte();
}

}  // namespace

EncodedSubpicture encodeSubpicture(const SubpictureBitmap& bitmap) {
    if (bitmap.pixels.size() != std::size_t{bitmap.width} * bitmap.height)
        throw std::invalid_argument("subpicture bitmap: pixel count does not match its size");
    for (std::uint8_t v : bitmap.pixels)
        if (v > 3) throw std::invalid_argument("subpicture bitmap: pixel value above 3");

    NibbleWriter first;
    NibbleWriter second;
    for (std::uint32_t line = 0; line < bitmap.height; ++line) encodeLine(bitmap, line, line % 2 == 0 ? first : second);
    if (first.bytes().size() > 0xFFFF)
        throw std::invalid_argument("subpicture bitmap: first field longer than 65535 bytes");

    EncodedSubpicture out;
    out.secondFieldOffset = static_cast<std::uint16_t>(first.bytes().size());
    out.codedData = std::move(first.bytes());
    out.codedData.insert(out.codedData.end(), second.bytes().begin(), second.bytes().end());
    return out;
}

}  // namespace vexo
