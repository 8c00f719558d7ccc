// The menu chunk: its reader, which turns the bytes into the menu object tree, and its writer.
// Stateless; every operation is a pure function of its arguments. The reader never reads outside the
// bytes it is given and reports every malformed chunk as a MenuException (thrown by pointer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "menu/MenuException.h"
#include "menu/MenuNode.h"
#include "menu/MenuNodes.h"
#include "support/ByteReader.h"
#include "support/ByteWriter.h"

namespace vexo {

// The bytes the writer appends to.
class ChunkBuffer {
public:
    [[nodiscard]] std::size_t length() const { return writer_.size(); }
    [[nodiscard]] std::span<const std::byte> data() const { return writer_.bytes(); }
    [[nodiscard]] ByteWriter& writer() { return writer_; }
    void append(std::span<const std::byte> bytes) { writer_.writeBytes(bytes); }
    // A zero-filled prefix, reserved for the caller.
    void appendZeros(std::size_t count) { writer_.writeZeros(count); }
    void patchU32(std::size_t offset, std::uint32_t value) { writer_.patchU32LE(offset, value); }
    [[nodiscard]] std::vector<std::byte> take() { return writer_.take(); }

private:
    ByteWriter writer_;
};

class MenuChunkUtility {
public:
    static constexpr std::int32_t kSupportedMenuVersion = 1;
    // Texts longer than this are refused by the reader, so the writer refuses them too.
    static constexpr std::int32_t kMaxTextUnits = 1024;
    // Deeper chunks are refused so that a crafted chunk cannot exhaust the stack.
    static constexpr int kMaxNesting = 64;

    // The tree of a menu chunk (8-byte header included), whose outermost chunk must be "MENU".
    static std::unique_ptr<VexoMediaManager> parseMenu(std::span<const std::byte> data);
    // The same without a throw: the tree, or none and why (the reader's message, without its line end).
    struct Parsed {
        std::unique_ptr<VexoMediaManager> tree;
        std::string error;
    };
    static Parsed tryParseMenu(std::span<const std::byte> data);
    // One chunk at the start of data and everything nested in it; consumed is the chunk's 8 + size.
    static std::unique_ptr<MenuNode> parseChunk(std::span<const std::byte> data, std::size_t& consumed);
    // The same, attached to the parent as its last child.
    static MenuNode& parseChunk(MenuNode& parent, std::span<const std::byte> data, std::size_t& consumed);
    // A text field at the cursor: a signed 32-bit byte count, then UTF-16LE code units.
    static std::u16string readTextField(ByteReader& cursor);
    // The version of a menu chunk without building a tree; 0 when the chunk carries none.
    static std::int32_t getMenuVersion(std::span<const std::byte> data);

    // Little-endian values at an offset; none when they do not lie within the data.
    static std::optional<std::uint16_t> readUInt16(std::span<const std::byte> data, std::size_t offset);
    static std::optional<std::uint32_t> readUInt32(std::span<const std::byte> data, std::size_t offset);
    static std::optional<std::uint64_t> readUInt64(std::span<const std::byte> data, std::size_t offset);
    static void writeUInt32(ChunkBuffer& buffer, std::uint32_t value) { buffer.writer().writeU32LE(value); }
    static void writeUInt64(ChunkBuffer& buffer, std::uint64_t value) { buffer.writer().writeU64LE(value); }

    // One byte per code unit: toWide sign-extends each byte, toNarrow keeps each unit's low byte.
    static std::u16string toWide(std::string_view narrow);
    static std::string toNarrow(std::u16string_view wide);

    // The serialised tree after reservedPrefix zero bytes, padded with one zero byte to an even length.
    // Nothing is returned when any node cannot be written.
    static std::vector<std::byte> writeMenu(const MenuNode& root, std::size_t reservedPrefix = 0);
    // Appends the chunk of the node and, recursively, of its children.
    static void writeChunk(const MenuNode& node, ChunkBuffer& buffer);
};

}  // namespace vexo
