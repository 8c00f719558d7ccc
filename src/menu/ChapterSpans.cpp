/*
 * Turns chapter ids into frame spans in two steps that share one index: the ids become optional
 * marks, read from the menu tree, and the marks become optional spans by arithmetic alone. A
 * chapter without a mark keeps its empty place in both lists, so that callers can match results to
 * ids by position. The chapter before such a gap runs on to the next marked one.
 */
#include "menu/ChapterSpans.h"

#include <algorithm>

#include "menu/MenuNodes.h"
#include "menu/MenuTags.h"

namespace vexo {

std::vector<std::optional<ChapterMark>> chapterMarks(const MenuNode& title,
                                                     const std::vector<std::int32_t>& chapterIds) {
    std::vector<std::optional<ChapterMark>> marks;
    for (const std::int32_t id : chapterIds) {
        std::optional<ChapterMark> mark;
        if (const MenuNode* chapter = id >= 0 ? title.findByIdAndTag(id, tags::Chapter) : nullptr) {
            // The video track is the one the navigation starts the chapter at.
            for (const MenuNode* node : chapter->getChildrenByTagName(tags::MediaTrack)) {
                const auto* track = dynamic_cast<const MediaTrack*>(node);
                if (track == nullptr || track->getType() != u"video") continue;
                mark = ChapterMark{track->getStartFrame(), track->getEndFrame()};
                break;
            }
        }
        marks.push_back(mark);
    }
    return marks;
}

std::vector<std::optional<ChapterSpan>> chapterSpans(const std::vector<std::optional<ChapterMark>>& marks,
                                                     std::int64_t totalFrames) {
    const std::int64_t total = std::max<std::int64_t>(totalFrames, 0);
    auto held = [total](std::int64_t frame) { return std::clamp<std::int64_t>(frame, 0, total); };
    std::vector<std::optional<ChapterSpan>> spans(marks.size());
    for (std::size_t c = 0; c < marks.size(); ++c) {
        if (!marks[c]) continue;
        const std::int64_t start = held(marks[c]->startFrame);
        std::int64_t stop = total;
        for (std::size_t next = c + 1; next < marks.size(); ++next)
            if (marks[next]) {
                stop = held(marks[next]->startFrame);
                break;
            }
        // Compared before clamping, so that -1 or an end not after the start leaves stop alone.
        // With 300 frames, the marks {0, 80} and {100, -1} give [0, 80) and [100, 300).
        if (marks[c]->endFrame >= 0 && marks[c]->endFrame > marks[c]->startFrame)
            stop = std::min(stop, held(marks[c]->endFrame));
        // A following chapter that starts earlier than this one gives an empty span here, not a
        // negative one.
        spans[c] = ChapterSpan{start, std::max(stop, start)};
    }
    return spans;
}

}  // namespace vexo
