// The chunk types of the menu chunk: one row per type, naming its FourCC, its node class and the fields
// it carries in their order and encodings. The reader and the writer both walk these rows.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "menu/MenuFields.h"
#include "support/FourCC.h"

namespace vexo {

enum class ChunkEncoding {
    ObjectID,       // the node's objectID, int32
    Int32,          // an Int32 field
    U32,            // an Int64 field stored as its low 32 bits, read back without sign
    Int64,          // an Int64 field
    Int64AsZero,    // an Int64 field that is read but always written as 0
    Text,           // a Text field: int32 byte count, then UTF-16LE code units
    TrackCode,      // a Text field as four raw bytes; a zero byte ends it early
    VersionMark,    // "VER" and the Int32 field (the menu version); absent means version 0
    SectionValues,  // MediaTrack's two section values: frames or milliseconds by its trackID
};

struct ChunkField {
    ChunkEncoding encoding;
    std::size_t field = 0;  // index into the class's fields, where the encoding names a field
};

struct ChunkType {
    FourCC fourcc;
    const NodeClass& (*nodeClass)();
    std::span<const ChunkField> fields;
};

// In the order the reader tries them.
std::span<const ChunkType> menuChunkTypes();
const ChunkType* findChunkType(FourCC fourcc);
const ChunkType* findChunkTypeForTag(std::u16string_view tag);
// Tags the writer passes over without writing anything, children included.
bool isSkippedByWriter(std::u16string_view tag);

}  // namespace vexo
