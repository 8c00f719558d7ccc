// Where a title's chapters start and stop, for a table of contents or a file's chapters: each chapter from the
// first frame of its video track to the next chapter's start (or its own end frame, when that comes
// first), the last one to the end of the title.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "menu/MenuNode.h"

namespace vexo {

struct ChapterMark {
    std::int32_t startFrame = 0;
    std::int32_t endFrame = -1;  // -1 (or not after the start): up to the next chapter
};

// Frames of the title, [start, stop).
struct ChapterSpan {
    std::int64_t startFrame = 0;
    std::int64_t stopFrame = 0;
};

// The marks of the chapters with these object ids under the title; none for a chapter without a video
// track (or an id that names no chapter of it).
std::vector<std::optional<ChapterMark>> chapterMarks(const MenuNode& title,
                                                     const std::vector<std::int32_t>& chapterIds);

// The spans within a title of totalFrames frames; a chapter without a mark has none. Marks out of the
// title are held to it, and a span never ends before it starts.
std::vector<std::optional<ChapterSpan>> chapterSpans(const std::vector<std::optional<ChapterMark>>& marks,
                                                     std::int64_t totalFrames);

}  // namespace vexo
