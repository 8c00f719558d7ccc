// The subpicture decoding rule read one nibble at a time, as plainly as it can be written: the
// reference the tests and the fuzz target compare the decoder with, packet by packet.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "subtitle/SubpictureDecoder.h"

namespace vexo::reference {

// Reads one field's nibbles, high nibble first; every nibble is checked against the field's end.
class NibbleReader {
public:
    explicit NibbleReader(std::span<const std::byte> data) : data_(data.data()), limit_(2 * data.size()) {}

    bool next(unsigned& nibble) {
        if (index_ >= limit_) return false;
        const auto byte = std::to_integer<unsigned>(data_[index_ / 2]);
        nibble = (index_ % 2 == 0) ? byte >> 4 : byte & 0x0F;
        ++index_;
        return true;
    }
    // Each line's code ends on a byte boundary.
    void alignToByte() { index_ += index_ % 2; }

private:
    const std::byte* data_;
    std::size_t limit_;
    std::size_t index_ = 0;
};

// One run code by the reading rule; false when the field's data ends before the code is complete.
inline bool readCode(NibbleReader& in, unsigned& code) {
    unsigned nibble = 0;
    if (!in.next(code)) return false;
    if (code >= 0x4) return true;
    if (!in.next(nibble)) return false;
    code = (code << 4) | nibble;
    if (code >= 0x10) return true;
    if (!in.next(nibble)) return false;
    code = (code << 4) | nibble;
    if (code >= 0x40) return true;
    if (!in.next(nibble)) return false;
    code = (code << 4) | nibble;
    return true;
}

// Sets `count` pixels from pixel p on to colour (nonzero) in a zero-filled 4-bit bitmap.
inline void fillRun(std::byte* bitmap, std::size_t p, std::size_t count, unsigned colour) {
    if (p % 2 == 1) {
        bitmap[p / 2] |= std::byte(colour);
        ++p;
        --count;
    }
    const auto pair = std::byte(colour * 0x11);
    if (count < 32) {
        // Most runs are short: a loop beats a call to memset.
        for (std::size_t i = 0; i < count / 2; ++i) bitmap[p / 2 + i] = pair;
    } else {
        std::memset(bitmap + p / 2, std::to_integer<int>(pair), count / 2);
    }
    if (count % 2 == 1) bitmap[(p + count - 1) / 2] |= std::byte(colour << 4);
}

// Decodes the field that holds display lines firstLine, firstLine + 2, ...
inline void decodeField(std::span<const std::byte> data, std::uint32_t firstLine, std::uint32_t width,
                        std::uint32_t height, std::byte* bitmap) {
    NibbleReader in(data);
    for (std::uint32_t line = firstLine; line < height; line += 2) {
        std::size_t p = std::size_t{height - 1 - line} * width;
        const std::size_t lineEnd = p + width;
        while (p < lineEnd) {
            unsigned code = 0;
            if (!readCode(in, code)) return;  // the rest of the field stays colour 0
            const std::size_t left = lineEnd - p;
            std::size_t run = code >> 2;
            if (run == 0 || run > left) run = left;
            if ((code & 3) != 0) fillRun(bitmap, p, run, code & 3);
            p += run;
        }
        in.alignToByte();
    }
}

// The bitmap of decodeSubpicture, for a header whose bitmap is of a size to decode.
inline std::vector<std::byte> decodeSubpicture(const SubpictureHeader& header) {
    std::vector<std::byte> out(decodedSubpictureSize(header.width, header.height));
    if (out.empty()) return out;
    const std::span<const std::byte> coded = header.codedData;
    const std::size_t firstFieldLength = std::min<std::size_t>(header.secondFieldOffset, coded.size());
    decodeField(coded.first(firstFieldLength), 0, header.width, header.height, out.data());
    decodeField(coded.subspan(firstFieldLength), 1, header.width, header.height, out.data());
    return out;
}

}  // namespace vexo::reference
