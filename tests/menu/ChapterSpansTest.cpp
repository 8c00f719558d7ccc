// The chapters' spans: each to the next chapter's start or its own end, whichever comes first, the last
// to the title's end; marks outside the title held to it; a chapter without a video track without times.
#include <gtest/gtest.h>

#include "menu/ChapterSpans.h"

namespace vexo {
namespace {

using Marks = std::vector<std::optional<ChapterMark>>;
using Spans = std::vector<std::optional<ChapterSpan>>;

// Compares presence as well as frames, so an empty entry matches only another empty entry. The
// size check comes first because the loop indexes b by a's length.
bool same(const Spans& a, const Spans& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].has_value() != b[i].has_value()) return false;
        // Both entries are present or both empty by now, so testing a[i] alone makes it fine to
        // read through either.
        if (a[i] && (a[i]->startFrame != b[i]->startFrame || a[i]->stopFrame != b[i]->stopFrame)) return false;
    }
    return true;
}

TEST(ChapterSpans, RunToTheNextChapterOrTheirOwnEnd) {
    struct Case {
        const char* name;
        Marks marks;
        std::int64_t frames;
        Spans spans;
    };
    // Where several rules meet: in a title of 100 frames a mark of -5 starts at 0, while 500 and
    // 900 both become 100, so the first chapter stops at 100 and the second is the empty span 100
    // to 100. With starts 80 then 20, the next start would put the stop before 80, so it stays at
    // 80.
    const std::vector<Case> cases = {
        {"up to the next, the last to the end",
         {ChapterMark{0, -1}, ChapterMark{75, -1}, ChapterMark{150, -1}},
         250,
         {ChapterSpan{0, 75}, ChapterSpan{75, 150}, ChapterSpan{150, 250}}},
        {"an own end before the next start",
         {ChapterMark{0, 50}, ChapterMark{75, 200}},
         250,
         {ChapterSpan{0, 50}, ChapterSpan{75, 200}}},
        {"an own end past the next start",
         {ChapterMark{0, 100}, ChapterMark{75, -1}},
         250,
         {ChapterSpan{0, 75}, ChapterSpan{75, 250}}},
        {"an end not after the start counts as none",
         {ChapterMark{10, 10}, ChapterMark{40, 5}},
         100,
         {ChapterSpan{10, 40}, ChapterSpan{40, 100}}},
        {"a chapter without a mark is skipped over",
         {ChapterMark{0, -1}, std::nullopt, ChapterMark{60, -1}},
         100,
         {ChapterSpan{0, 60}, std::nullopt, ChapterSpan{60, 100}}},
        {"marks outside the title are held to it",
         {ChapterMark{-5, -1}, ChapterMark{500, 900}},
         100,
         {ChapterSpan{0, 100}, ChapterSpan{100, 100}}},
        {"out of order: never a stop before the start",
         {ChapterMark{80, -1}, ChapterMark{20, -1}},
         100,
         {ChapterSpan{80, 80}, ChapterSpan{20, 100}}},
        {"a title without frames", {ChapterMark{0, -1}}, 0, {ChapterSpan{0, 0}}},
        {"no chapters", {}, 100, {}},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the name tells
    // which one failed.
    for (const Case& c : cases) EXPECT_TRUE(same(chapterSpans(c.marks, c.frames), c.spans)) << c.name;
}

}  // namespace
}  // namespace vexo
