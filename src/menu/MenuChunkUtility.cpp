/*
 * Converts between the bytes of a menu chunk and a tree of menu nodes. Reading and writing are
 * both recursive: a chunk is a header, then the fields its row in the format table lists, then its
 * child chunks end to end. Going in, a chunk's body is cut out by its declared size before its
 * fields are read, so neither fields nor children can run into what follows; going out, the size
 * is filled in after the children are written. Errors leave as heap-allocated exceptions thrown by
 * pointer, which tryParseMenu turns into a plain string.
 */
#include "menu/MenuChunkUtility.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "menu/MenuChunkFormat.h"
#include "menu/MenuMessage.h"
#include "support/Utf.h"

namespace vexo {

namespace {

// A FourCC and a 32-bit size. The size counts the body only, so a chunk takes up its size plus
// these 8 bytes.
constexpr std::size_t kChunkHeaderSize = 8;
constexpr std::size_t kTrackCodeSize = 4;
constexpr std::string_view kVersionMark = "VER";
constexpr double kMillisecondsPerSecond = 1000.0;
constexpr double kSecondsPerMillisecond = 0.001;

// Whether the bytes begin with the "VER" mark of the form with version.
bool startsWithVersionMark(std::span<const std::byte> bytes) {
    return bytes.size() >= kVersionMark.size() &&
           std::equal(kVersionMark.begin(), kVersionMark.end(), bytes.begin(),
                      [](char c, std::byte b) { return b == static_cast<std::byte>(c); });
}

// Throws a pointer, so a handler must catch MenuException* and delete the object, as tryParseMenu
// does through a unique_ptr.
[[noreturn]] void fail(std::string_view format, std::initializer_list<MessageArg> args) {
    throw new MenuException(formatMessage(format, args));
}

std::int64_t asArg(std::size_t value) { return static_cast<std::int64_t>(value); }

// The length is passed explicitly, so a zero byte inside a damaged FourCC does not cut the name
// short in a message.
std::u16string fourCCText(FourCC fourcc) { return MenuChunkUtility::toWide(std::string_view(fourcc.chars.data(), 4)); }

// Where a chunk's fields are read: its body (the bytes after its header) and where that body starts in
// the data given to parseMenu, for the messages; and a text buffer the whole parse reuses.
struct ChunkReading {
    ByteReader body;
    std::size_t bodyOffset;
    FourCC fourcc;
    std::u16string& text;

    // Position in the whole input. A MENU chunk at 0 whose fields fill 27 bytes has bodyOffset 8,
    // so its first child is at 35.
    [[nodiscard]] std::size_t offset() const { return bodyOffset + body.position(); }
    // Made only for a message.
    [[nodiscard]] std::u16string name() const { return fourCCText(fourcc); }
};

// Reports where the chunk's header starts, not where the field does, which is why the header size
// is taken off again.
[[noreturn]] void fieldPastEnd(const ChunkReading& chunk, std::string_view field) {
    std::u16string fieldName = MenuChunkUtility::toWide(field);
    fail("MenuChunkUtility::parseChunk chunk %s at offset %d: field %s runs past the end of the chunk\n",
         {chunk.name(), asArg(chunk.bodyOffset - kChunkHeaderSize), fieldName});
}

std::int32_t readInt32(ChunkReading& chunk, std::string_view field) {
    auto value = chunk.body.readI32LE();
    if (!value) fieldPastEnd(chunk, field);
    return *value;
}

// Reads a text field into text, whose storage a parse reuses from field to field.
void readTextInto(ByteReader& cursor, std::size_t baseOffset, std::u16string& text) {
    std::size_t start = baseOffset + cursor.position();
    auto byteCount = cursor.readI32LE();
    if (!byteCount) {
        fail("MenuChunkUtility::readTextField text at offset %d: its size runs past the end of the chunk\n",
             {asArg(start)});
    }
    // Cleared before the early return, so that an empty or negative size yields an empty text and
    // not the one left by the previous field.
    text.clear();
    if (*byteCount <= 0) return;
    std::int32_t units = *byteCount / 2;
    if (units > MenuChunkUtility::kMaxTextUnits)
        fail("MenuChunkUtility::readTextField text size too large : %d\n", {units});
    // An odd trailing byte is not skipped: the next field starts right after the last whole code unit.
    auto bytes = cursor.readBytes(static_cast<std::size_t>(units) * 2);
    // The cap on units has been checked by now, so a huge declared size fails before any storage
    // is asked for, and a size beyond the chunk fails before the resize.
    if (!bytes) {
        fail("MenuChunkUtility::readTextField text at offset %d: %d bytes run past the end of the chunk\n",
             {asArg(start), std::int64_t{*byteCount}});
    }
    text.resize(static_cast<std::size_t>(units));
    // Low byte first: the bytes 41 00 give U+0041. A declared size of 5 gives 2 units from 4
    // bytes, and the fifth byte is left for the next field.
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(std::to_integer<unsigned>((*bytes)[2 * i]) |
                                        (std::to_integer<unsigned>((*bytes)[2 * i + 1]) << 8));
    }
}

std::u16string readText(ByteReader& cursor, std::size_t baseOffset) {
    std::u16string text;
    readTextInto(cursor, baseOffset, text);
    return text;
}

// Into chunk.text. Each byte widens as toWide widens it.
void readTrackCode(ChunkReading& chunk, std::string_view field) {
    // All four bytes are consumed even when a zero ends the code early, so the next field starts
    // at the same place whatever the code's length.
    auto bytes = chunk.body.readBytes(kTrackCodeSize);
    if (!bytes) fieldPastEnd(chunk, field);
    chunk.text.clear();
    for (std::byte b : *bytes) {
        if (b == std::byte{0}) break;
        // Goes through signed char, so the byte 0x80 becomes 0xFF80. writeTrackCode keeps the low
        // byte and so gets 0x80 back.
        chunk.text.push_back(static_cast<char16_t>(static_cast<std::int16_t>(static_cast<signed char>(b))));
    }
}

// The last two characters of a four-character trackID.
std::u16string_view trackKind(std::u16string_view trackID) {
    // "00dc" gives "dc". An id shorter than four units gives an empty view, which matches no kind,
    // so the section values are then refused.
    return trackID.size() >= kTrackCodeSize ? trackID.substr(2, 2) : std::u16string_view{};
}
bool hasFrameSections(std::u16string_view trackID) {
    std::u16string_view kind = trackKind(trackID);
    return kind == u"dc" || kind == u"sb";
}
bool hasTimeSections(std::u16string_view trackID) { return trackKind(trackID) == u"wb"; }

void readSectionValues(ChunkReading& chunk, MediaTrack& track) {
    const std::u16string& trackID = track.getTrackID();
    // Both kinds take two int32 values, but frames are stored as they are and times become
    // seconds: 1500 is set as 1.5. An unknown kind has to fail, since nothing else says how to
    // read these bytes.
    if (hasFrameSections(trackID)) {
        track.setStartFrame(readInt32(chunk, "startFrame"));
        track.setEndFrame(readInt32(chunk, "endFrame"));
    } else if (hasTimeSections(trackID)) {
        track.setStartTime(readInt32(chunk, "startTime") * kSecondsPerMillisecond);
        track.setEndTime(readInt32(chunk, "endTime") * kSecondsPerMillisecond);
    } else {
        fail("MenuChunkUtility::parseChunk Unhandled trackID : %s\n", {std::u16string_view(trackID)});
    }
}

void readVersion(ChunkReading& chunk, const FieldDescriptor& field, MenuNode& node) {
    // Without the mark nothing is consumed, so the same bytes are then read as the next field, the
    // object id. The mark is only three bytes long, so the version follows it directly with no
    // padding.
    if (!startsWithVersionMark(chunk.body.rest())) {
        field.set(node, FieldValue(std::int32_t{0}));
        return;
    }
    (void)chunk.body.skip(kVersionMark.size());
    std::int32_t version = readInt32(chunk, field.name);
    // Checked before the remaining fields and the children are read, so that a newer menu is
    // reported as a version problem and not as a malformed chunk.
    if (version > MenuChunkUtility::kSupportedMenuVersion) {
        std::string text =
            "The menu version: " + std::to_string(version) +
            " exceeds the currently supported version: " + std::to_string(MenuChunkUtility::kSupportedMenuVersion);
        throw new MenuVersionException(MenuChunkUtility::toWide(text));
    }
    field.set(node, FieldValue(version));
}

void readField(ChunkReading& chunk, const ChunkField& item, const NodeClass& nodeClass, MenuNode& node) {
    // The object id and the section values are dealt with before the descriptor lookup, because
    // their rows carry no field index; the default 0 would pick an unrelated descriptor.
    if (item.encoding == ChunkEncoding::ObjectID) {
        node.setObjectID(readInt32(chunk, "objectID"));
        return;
    }
    if (item.encoding == ChunkEncoding::SectionValues) {
        // The cast relies on the format table, where only MediaTrack's row uses this encoding.
        readSectionValues(chunk, static_cast<MediaTrack&>(node));
        return;
    }
    const FieldDescriptor& field = nodeClass.fields[item.field];
    switch (item.encoding) {
    case ChunkEncoding::Int32: field.set(node, FieldValue(readInt32(chunk, field.name))); break;
    case ChunkEncoding::U32: {
        auto value = chunk.body.readU32LE();
        if (!value) fieldPastEnd(chunk, field.name);
        // Widened from unsigned, so FF FF FF FF becomes 4294967295 and not -1.
        field.set(node, FieldValue(static_cast<std::int64_t>(*value)));
        break;
    }
    case ChunkEncoding::Int64:
    case ChunkEncoding::Int64AsZero: {
        auto value = chunk.body.readI64LE();
        if (!value) fieldPastEnd(chunk, field.name);
        field.set(node, FieldValue(*value));
        break;
    }
    case ChunkEncoding::Text:
        readTextInto(chunk.body, chunk.bodyOffset, chunk.text);
        // The view points into the buffer shared by the whole parse and holds only until the next
        // text or track code is read.
        field.set(node, FieldValue(std::u16string_view(chunk.text)));
        break;
    case ChunkEncoding::TrackCode:
        readTrackCode(chunk, field.name);
        field.set(node, FieldValue(std::u16string_view(chunk.text)));
        break;
    case ChunkEncoding::VersionMark: readVersion(chunk, field, node); break;
    case ChunkEncoding::ObjectID:
    case ChunkEncoding::SectionValues: break;
    }
}

// consumed counts the header as well, so a caller can step from one chunk to the next with it
// alone.
struct ParsedChunk {
    std::unique_ptr<MenuNode> node;
    std::size_t consumed;
};

// How many chunks lie end to end in the bytes, as far as their sizes fit: room to reserve for the children.
std::size_t countChunks(std::span<const std::byte> bytes) {
    std::size_t count = 0;
    ByteReader walk(bytes);
    while (walk.remaining() >= kChunkHeaderSize) {
        (void)walk.skip(4);
        const auto size = walk.readU32LE();
        // A size that does not fit ends the count without an error. The count only guides the
        // reservation; parseAt meets the same bytes afterwards and reports the fault with its
        // offset.
        if (!size || !walk.skip(*size)) break;
        ++count;
    }
    return count;
}

// data runs from the chunk's start to the end of what encloses it (the parent's body, or all the data);
// offset is where it starts in the data given to parseMenu; level is 1 for the outermost chunk.
ParsedChunk parseAt(std::span<const std::byte> data, std::size_t offset, int level, std::u16string& text) {
    ByteReader reader(data);
    auto fourcc = reader.readFourCC();
    auto size = reader.readU32LE();
    if (!fourcc || !size) {
        fail("MenuChunkUtility::parseChunk chunk header at offset %d is cut short: %d bytes left\n",
             {asArg(offset), asArg(data.size())});
    }
    // The body is limited to the declared size here. Everything below reads through it, so a wrong
    // field length fails inside this chunk and does not take bytes from the next one.
    auto body = reader.subReader(*size);
    if (!body) {
        const std::u16string name = fourCCText(*fourcc);
        fail(level == 1 ? "MenuChunkUtility::parseChunk chunk %s at offset %d: size %d runs past the end of the "
                          "data (%d bytes left)\n"
                        : "MenuChunkUtility::parseChunk chunk %s at offset %d: size %d runs past the end of its "
                          "enclosing chunk (%d bytes left)\n",
             {name, asArg(offset), std::int64_t{*size}, asArg(reader.remaining())});
    }
    // Bounds the recursion, and with it the stack, whatever the input holds. writeAt applies the
    // same limit, so a tree that can be written is not too deep to be read.
    if (level > MenuChunkUtility::kMaxNesting) {
        fail("MenuChunkUtility::parseChunk chunk %s at offset %d is nested deeper than %d levels\n",
             {fourCCText(*fourcc), asArg(offset), std::int64_t{MenuChunkUtility::kMaxNesting}});
    }
    const ChunkType* type = findChunkType(*fourcc);
    if (type == nullptr) fail("MenuChunkUtility::parseChunk Unhandled chunk type : %s\n", {fourCCText(*fourcc)});

    const NodeClass& nodeClass = type->nodeClass();
    // The node belongs to this local until it is returned, so an exception from a field or a child
    // frees the part of the tree built so far.
    ParsedChunk parsed{nodeClass.create(), kChunkHeaderSize + *size};
    ChunkReading chunk{*body, offset + kChunkHeaderSize, *fourcc, text};
    for (const ChunkField& item : type->fields) readField(chunk, item, nodeClass, *parsed.node);

    // The rest of the body is child chunks, laid end to end; each advances the walk by its declared size.
    if (!chunk.body.atEnd()) parsed.node->reserveChildren(countChunks(chunk.body.rest()));
    // Left-over bytes are not ignored: 1 to 7 bytes after the last child reach parseAt as a header
    // that is cut short and make the parse fail.
    while (!chunk.body.atEnd()) {
        // The child gets all that is left of this body and finds its own end from its header. A
        // child with a declared size of 8 consumes 16 bytes, and the next one starts right there,
        // without alignment.
        ParsedChunk child = parseAt(chunk.body.rest(), chunk.offset(), level + 1, text);
        (void)chunk.body.skip(child.consumed);
        parsed.node->addChild(std::move(child.node));
    }
    return parsed;
}

// ---- writing ---------------------------------------------------------------------------------------

void writeText(ChunkBuffer& buffer, std::u16string_view text, const MenuNode& node, std::string_view field) {
    // The same limit as in readTextInto, so that a text which is written can be read back. It is
    // checked before the count is narrowed to 32 bits.
    if (text.size() > static_cast<std::size_t>(MenuChunkUtility::kMaxTextUnits)) {
        std::u16string fieldName = MenuChunkUtility::toWide(field);
        fail("MenuChunkUtility::writeChunk %s.%s text size too large : %d\n",
             {std::u16string_view(node.getTagName()), fieldName, asArg(text.size())});
    }
    ByteWriter& out = buffer.writer();
    // The count is in bytes, not units: "en" is written as 4 and then 65 00 6E 00.
    out.writeI32LE(static_cast<std::int32_t>(text.size() * 2));
    for (char16_t unit : text) out.writeU16LE(unit);
}

// Always four bytes: "dc" becomes 64 63 00 00, while a longer text loses what follows its fourth
// unit. Only the low byte of each unit is kept.
void writeTrackCode(ChunkBuffer& buffer, std::u16string_view text) {
    for (std::size_t i = 0; i < kTrackCodeSize; ++i)
        buffer.writer().writeU8(i < text.size() ? static_cast<std::uint8_t>(text[i] & 0xFF) : 0);
}

// Seconds as whole milliseconds, rounded to the nearest so that a time read from a chunk comes back unchanged.
std::int32_t toMilliseconds(double seconds, std::string_view field) {
    // Seconds such as 1001 * 0.001 need not be exact in binary; cutting off the fraction could
    // turn them into 1000.
    double ms = std::round(seconds * kMillisecondsPerSecond);
    // The test is written as a negated "in range" so that NaN, for which every comparison is
    // false, is refused too. It has to come before the cast, which is undefined for values outside
    // int32.
    if (!(ms >= std::numeric_limits<std::int32_t>::min() && ms <= std::numeric_limits<std::int32_t>::max())) {
        std::u16string fieldName = MenuChunkUtility::toWide(field);
        fail("MenuChunkUtility::writeChunk MediaTrack %s out of range\n", {fieldName});
    }
    return static_cast<std::int32_t>(ms);
}

// A track whose kind the reader does not know is refused: its chunk could not be read back.
void writeSectionValues(ChunkBuffer& buffer, const MediaTrack& track) {
    ByteWriter& out = buffer.writer();
    const std::u16string& trackID = track.getTrackID();
    if (hasFrameSections(trackID)) {
        out.writeI32LE(track.getStartFrame());
        out.writeI32LE(track.getEndFrame());
    } else if (hasTimeSections(trackID)) {
        out.writeI32LE(toMilliseconds(track.getStartTime(), "startTime"));
        out.writeI32LE(toMilliseconds(track.getEndTime(), "endTime"));
    } else {
        fail("MenuChunkUtility::writeChunk Unhandled trackID : %s\n", {std::u16string_view(trackID)});
    }
}

void writeField(ChunkBuffer& buffer, const ChunkField& item, const NodeClass& nodeClass, const MenuNode& node) {
    ByteWriter& out = buffer.writer();
    // As in readField, the two encodings without a field index must be handled before the
    // descriptor lookup.
    if (item.encoding == ChunkEncoding::ObjectID) {
        out.writeI32LE(node.getObjectID());
        return;
    }
    if (item.encoding == ChunkEncoding::SectionValues) {
        writeSectionValues(buffer, static_cast<const MediaTrack&>(node));
        return;
    }
    const FieldDescriptor& field = nodeClass.fields[item.field];
    FieldValue value = field.getEffective(node);
    switch (item.encoding) {
    case ChunkEncoding::Int32: out.writeI32LE(std::get<std::int32_t>(value)); break;
    // Keeps the low 32 bits: 4294967301 is written as 5.
    case ChunkEncoding::U32: out.writeU32LE(static_cast<std::uint32_t>(std::get<std::int64_t>(value))); break;
    case ChunkEncoding::Int64: out.writeI64LE(std::get<std::int64_t>(value)); break;
    case ChunkEncoding::Int64AsZero: out.writeI64LE(0); break;
    case ChunkEncoding::Text: writeText(buffer, std::get<std::u16string_view>(value), node, field.name); break;
    case ChunkEncoding::TrackCode: writeTrackCode(buffer, std::get<std::u16string_view>(value)); break;
    // The mark is written even for version 0, so a menu that was read without one gains 7 bytes
    // when it is written again.
    case ChunkEncoding::VersionMark:
        out.writeBytes(kVersionMark);
        out.writeI32LE(std::get<std::int32_t>(value));
        break;
    case ChunkEncoding::ObjectID:
    case ChunkEncoding::SectionValues: break;
    }
}

void writeAt(const MenuNode& node, ChunkBuffer& buffer, int level) {
    const std::u16string& tag = node.getTagName();
    const ChunkType* type = findChunkTypeForTag(tag);
    // Returns before a header is written and without visiting the children, so a skipped node adds
    // no bytes and does not count in its parent's size.
    if (type == nullptr && isSkippedByWriter(tag)) return;
    // Having a known tag is not enough: the descriptors and the MediaTrack cast expect the
    // matching class, so a node of another class is refused before its fields are touched.
    if (type == nullptr || !type->nodeClass().isInstance(node))
        fail("MenuChunkUtility::writeChunk Unhandled menuNode: %s\n", {std::u16string_view(tag)});
    if (level > MenuChunkUtility::kMaxNesting) {
        fail("MenuChunkUtility::writeChunk %s nested deeper than %d levels\n",
             {std::u16string_view(tag), std::int64_t{MenuChunkUtility::kMaxNesting}});
    }
    const NodeClass& nodeClass = type->nodeClass();
    // Kept as an index rather than a pointer, since the buffer grows while the fields and children
    // are written.
    std::size_t start = buffer.length();
    buffer.writer().writeFourCC(type->fourcc);
    buffer.writer().writeU32LE(0);  // the size, once the chunk is complete
    for (const ChunkField& item : type->fields) writeField(buffer, item, nodeClass, node);
    for (std::size_t i = 0; i < node.getChildCount(); ++i) writeAt(*node.getChild(i), buffer, level + 1);

    std::size_t size = buffer.length() - start - kChunkHeaderSize;
    if (size > std::numeric_limits<std::uint32_t>::max())
        fail("MenuChunkUtility::writeChunk %s chunk too large\n", {std::u16string_view(tag)});
    // By now the children have patched their own sizes. A childless CHAP chunk has two int32
    // fields, so the buffer has grown by 16 and the size written 4 bytes after the start is 8.
    buffer.patchU32(start + 4, static_cast<std::uint32_t>(size));
}

}  // namespace

std::unique_ptr<VexoMediaManager> MenuChunkUtility::parseMenu(std::span<const std::byte> data) {
    ByteReader reader(data);
    auto fourcc = reader.readFourCC();
    if (!fourcc) {
        fail("MenuChunkUtility::parseMenu chunk header at offset 0 is cut short: %d bytes left\n",
             {asArg(data.size())});
    }
    // Must come before the cast at the end: the MENU row creates a VexoMediaManager, which is what
    // makes the static_cast valid.
    if (*fourcc != FourCC("MENU")) {
        fail("MenuChunkUtility::parseMenu outermost chunk is %s, not MENU\n", {fourCCText(*fourcc)});
    }
    std::u16string text;
    // The consumed count is not looked at, so bytes after the outermost chunk, such as the pad
    // byte from writeMenu, are accepted.
    ParsedChunk parsed = parseAt(data, 0, 1, text);
    return std::unique_ptr<VexoMediaManager>(static_cast<VexoMediaManager*>(parsed.node.release()));
}

MenuChunkUtility::Parsed MenuChunkUtility::tryParseMenu(std::span<const std::byte> data) {
    Parsed out;
    try {
        out.tree = parseMenu(data);
    } catch (MenuException* e) {
        // Takes ownership of the thrown object, so that it is freed even if converting the message
        // throws. Only MenuException pointers are handled here; other exceptions pass through to
        // the caller.
        const std::unique_ptr<MenuException> owned(e);
        out.error = utf16ToUtf8(owned->getMessage());
        while (!out.error.empty() && out.error.back() == '\n') out.error.pop_back();
    }
    return out;
}

// Takes any chunk type of the format table as the outermost one, not just MENU. consumed is set
// only on success, and offsets in messages count from the start of data.
std::unique_ptr<MenuNode> MenuChunkUtility::parseChunk(std::span<const std::byte> data, std::size_t& consumed) {
    std::u16string text;
    ParsedChunk parsed = parseAt(data, 0, 1, text);
    consumed = parsed.consumed;
    return std::move(parsed.node);
}

MenuNode& MenuChunkUtility::parseChunk(MenuNode& parent, std::span<const std::byte> data, std::size_t& consumed) {
    // The chunk is parsed completely before it is added, so the parent is unchanged when parsing
    // throws.
    return parent.addChild(parseChunk(data, consumed));
}

// With a base of 0, the offsets in messages are positions within the cursor's own data.
std::u16string MenuChunkUtility::readTextField(ByteReader& cursor) { return readText(cursor, 0); }

std::int32_t MenuChunkUtility::getMenuVersion(std::span<const std::byte> data) {
    constexpr std::size_t kMinimumSize = 28;
    if (data.size() < kMinimumSize) throw new MenuVersionException(u"Chunk size too small to determine the version");
    ByteReader reader(data);
    if (reader.readFourCC() != FourCC("MENU"))
        throw new MenuVersionException(u"Could not parse menu chunk to determine the version");
    // The header's 8 bytes and the 8 of menuOffset, as laid out in the MENU row of the format
    // table. This reads the version without parsing the menu, and returns it even if it is above
    // the supported one.
    constexpr std::size_t kVersionMarkOffset = 16;
    if (!startsWithVersionMark(data.subspan(kVersionMarkOffset))) return 0;
    // The optional can be dereferenced unchecked: the version takes bytes 19 to 22, within the
    // minimum size tested above.
    return static_cast<std::int32_t>(*readUInt32(data, kVersionMarkOffset + kVersionMark.size()));
}

// This and its two siblings answer nullopt instead of throwing when the offset cannot be reached.
std::optional<std::uint16_t> MenuChunkUtility::readUInt16(std::span<const std::byte> data, std::size_t offset) {
    ByteReader reader(data);
    if (!reader.seek(offset)) return std::nullopt;
    return reader.readU16LE();
}

std::optional<std::uint32_t> MenuChunkUtility::readUInt32(std::span<const std::byte> data, std::size_t offset) {
    ByteReader reader(data);
    if (!reader.seek(offset)) return std::nullopt;
    return reader.readU32LE();
}

std::optional<std::uint64_t> MenuChunkUtility::readUInt64(std::span<const std::byte> data, std::size_t offset) {
    ByteReader reader(data);
    if (!reader.seek(offset)) return std::nullopt;
    return reader.readU64LE();
}

// Widens byte by byte with the sign and does not decode UTF-8: ASCII stays as it is, but 0xE9
// becomes 0xFFE9.
std::u16string MenuChunkUtility::toWide(std::string_view narrow) {
    std::u16string wide(narrow.size(), u'\0');
    for (std::size_t i = 0; i < narrow.size(); ++i)
        wide[i] = static_cast<char16_t>(static_cast<std::int16_t>(static_cast<signed char>(narrow[i])));
    return wide;
}

// Undoes toWide exactly, but loses the high byte of other text: U+20AC becomes the byte AC.
std::string MenuChunkUtility::toNarrow(std::u16string_view wide) {
    std::string narrow(wide.size(), '\0');
    for (std::size_t i = 0; i < wide.size(); ++i) narrow[i] = static_cast<char>(wide[i] & 0xFF);
    return narrow;
}

std::vector<std::byte> MenuChunkUtility::writeMenu(const MenuNode& root, std::size_t reservedPrefix) {
    ChunkBuffer buffer;
    // Room for the caller to fill in front of the chunk. The sizes stored in the chunks do not
    // include it.
    buffer.appendZeros(reservedPrefix);
    writeAt(root, buffer, 1);
    // The "VER" mark makes odd lengths possible: a childless menu with an empty language takes 35
    // bytes and gets one zero. The whole length counts here, prefix included, and the pad byte is
    // not part of the chunk's declared size.
    if (buffer.length() % 2 != 0) buffer.appendZeros(1);
    return buffer.take();
}

// Adds no pad byte, unlike writeMenu, so that chunks written one after another lie end to end as
// the reader expects. A node with a skipped tag appends nothing.
void MenuChunkUtility::writeChunk(const MenuNode& node, ChunkBuffer& buffer) {
    // Written aside first so that a node that cannot be written leaves the caller's buffer as it was.
    ChunkBuffer chunk;
    writeAt(node, chunk, 1);
    buffer.append(chunk.data());
}

}  // namespace vexo
