// Files with a menu chunk for the menu commands' tests: a first segment with a video stream and a
// second one whose "VMNU" list holds the chunk, written with the authoring segment writer.
#pragma once

#include <cstddef>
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

}  // namespace vexo::tooltest
