// Files with a menu chunk for the menu commands' tests: a first segment with a video stream and a
// second one whose "VMNU" list holds the chunk, written with the authoring segment writer.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "authoring/FileWriter.h"
#include "menu/MenuChunkUtility.h"

namespace vexo::tooltest {

struct MenuTestFile {
    FileWriter file;
    std::uint64_t chunkPosition = 0;  // of the menu chunk's header in the file
};

inline MenuTestFile fileWithMenuChunk(const std::vector<std::byte>& chunk, bool withMenuList = true) {
    MenuTestFile out;
    SegmentWriter first;
    first.addStream(videoStream(FourCC("VEXO"), 720, 480));
    first.addMediaChunk(0, ChunkType::CompressedVideo, std::vector<std::byte>(16, std::byte{'v'}));
    out.file.addSegment(first);

    SegmentWriter second;
    second.addStream(videoStream(FourCC("VEXO"), 720, 480));
    if (withMenuList) second.addTopLevelList(FourCC("VMNU"), chunk);
    second.addMediaChunk(0, ChunkType::CompressedVideo, std::vector<std::byte>(16, std::byte{'w'}));
    const SegmentLayout& layout = out.file.addSegment(second);
    if (withMenuList) out.chunkPosition = layout.extraChunks.front().position + 12;
    return out;
}

inline MenuTestFile fileWithMenu(const MenuNode& root) { return fileWithMenuChunk(MenuChunkUtility::writeMenu(root)); }

// Where the last chunk of this type starts in the menu chunk; 0 when there is none.
inline std::size_t lastChunkOf(const std::vector<std::byte>& chunk, std::string_view fourcc) {
    std::size_t at = 0;
    for (std::size_t i = 0; i + 4 <= chunk.size(); ++i) {
        if (std::string_view(reinterpret_cast<const char*>(chunk.data()) + i, 4) == fourcc) at = i;
    }
    return at;
}

// The file with the size field of a chunk inside the menu chunk changed.
inline MenuTestFile withChunkSize(const std::vector<std::byte>& chunk, std::size_t chunkAt, std::uint32_t size) {
    MenuTestFile f = fileWithMenuChunk(chunk);
    f.file.overwriteU32LE(f.chunkPosition + chunkAt + 4, size);
    return f;
}

}  // namespace vexo::tooltest
