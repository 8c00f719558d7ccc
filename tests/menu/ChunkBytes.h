// Hand-made menu chunks for the reader's tests: the bytes the writer would never produce.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/ByteWriter.h"

namespace vexo::test {

class ChunkBytes {
public:
    explicit ChunkBytes(std::string_view fourcc) { body_.writeBytes(fourcc.substr(0, 4)); }

    ChunkBytes& i32(std::int32_t v) {
        fields_.writeI32LE(v);
        return *this;
    }
    ChunkBytes& u32(std::uint32_t v) {
        fields_.writeU32LE(v);
        return *this;
    }
    ChunkBytes& i64(std::int64_t v) {
        fields_.writeI64LE(v);
        return *this;
    }
    ChunkBytes& raw(std::string_view bytes) {
        fields_.writeBytes(bytes);
        return *this;
    }
    ChunkBytes& zeros(std::size_t n) {
        fields_.writeZeros(n);
        return *this;
    }
    // A text field: byte count 2 × units, then the units.
    ChunkBytes& text(std::u16string_view s) {
        fields_.writeI32LE(static_cast<std::int32_t>(s.size() * 2));
        for (char16_t c : s) fields_.writeU16LE(c);
        return *this;
    }
    // A text field with any byte count and the given units after it.
    ChunkBytes& textWithCount(std::int32_t byteCount, std::u16string_view units) {
        fields_.writeI32LE(byteCount);
        for (char16_t c : units) fields_.writeU16LE(c);
        return *this;
    }
    ChunkBytes& child(const ChunkBytes& c) {
        fields_.writeBytes(c.bytes());
        return *this;
    }
    // The size field written instead of the true one.
    ChunkBytes& size(std::uint32_t declared) {
        declaredSize_ = declared;
        return *this;
    }

    [[nodiscard]] std::vector<std::byte> bytes() const {
        ByteWriter out;
        out.writeBytes(body_.bytes());
        out.writeU32LE(declaredSize_.value_or(static_cast<std::uint32_t>(fields_.size())));
        out.writeBytes(fields_.bytes());
        return out.take();
    }

private:
    ByteWriter body_;
    ByteWriter fields_;
    std::optional<std::uint32_t> declaredSize_;
};

// A "MENU" chunk in the form with version; id 1, no starting menu, language "en".
inline ChunkBytes menuChunk(std::int32_t version = 1) {
    ChunkBytes c("MENU");
    c.i64(0).raw("VER").i32(version).i32(1).i32(-1).text(u"en");
    return c;
}

}  // namespace vexo::test
