/*
 * Runs the chunk id functions over four-character ids, odd and ordinary, and over text too short
 * to be one. The type tests expect the type code in the last two characters, while
 * hasCompressedVideoType() also accepts it in front, as in "dc00".
 */
#include "container/ChunkId.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

struct IdCase {
    const char* id;
    bool video, audio, subtitle, hasDc;
    int number;
};

// The number comes from the two leading characters, read leniently: " 7" is 7, "-3" is -3, "1a" is
// 1 and "ab" is 0. Type codes are case-sensitive.
TEST(ChunkId, FunctionsReadTheNormalForm) {
    const IdCase cases[] = {
        {"00dc", true, false, false, true, 0},   {"01wb", false, true, false, false, 1},
        {"12sb", false, false, true, false, 12}, {"00db", false, false, false, false, 0},
        {"dc00", false, false, false, true, 0},  {"1adc", true, false, false, true, 1},
        {"abwb", false, true, false, false, 0},  {" 7sb", false, false, true, false, 7},
        {"-3dc", true, false, false, true, -3},  {"+4wb", false, true, false, false, 4},
        {"00DC", false, false, false, false, 0},
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(isCompressedVideoId(c.id), c.video);
        EXPECT_EQ(isAudioId(c.id), c.audio);
        EXPECT_EQ(isSubtitleId(c.id), c.subtitle);
        EXPECT_EQ(hasCompressedVideoType(c.id), c.hasDc);
        EXPECT_EQ(chunkStreamNumber(c.id), c.number);
    }
}

// The number is -1 here because 0 is already the answer for a full id without digits, such as
// "abwb".
TEST(ChunkId, ShortTextIsNoId) {
    for (const char* id : {"", "0", "00d"}) {
        EXPECT_FALSE(isCompressedVideoId(id));
        EXPECT_FALSE(isAudioId(id));
        EXPECT_FALSE(isSubtitleId(id));
        EXPECT_FALSE(hasCompressedVideoType(id));
        EXPECT_EQ(chunkStreamNumber(id), -1);
    }
}

TEST(ChunkId, MakeWritesEitherForm) {
    EXPECT_EQ(makeChunkId(3, ChunkType::Subtitle), FourCC("03sb"));
    EXPECT_EQ(makeChunkId(12, ChunkType::Audio, ChunkIdForm::Reversed), FourCC("wb12"));
    EXPECT_EQ(makeChunkId(0, ChunkType::UncompressedVideo), FourCC("00db"));
    EXPECT_EQ(makeChunkId(7, ChunkType::CompressedVideo, ChunkIdForm::Reversed), FourCC("dc07"));
}

}  // namespace
}  // namespace vexo
