/*
 * Tests the search for a menu list in a file of chained segments and the reading of the chunk
 * inside it. FileWriter puts the segments together, MemoryReader exposes their bytes,
 * findMenuList() returns the list's position or nothing, and readMenuChunk() takes that position.
 * The expected position comes from the layout that addSegment() returns, and damaged files are
 * made by overwriting size fields afterwards.
 */
#include "container/MenuList.h"

#include <gtest/gtest.h>

#include "authoring/FileWriter.h"
#include "container/Records.h"

namespace vexo {
namespace {

// What follows the list type: one MENU chunk, made of its id, its data size and the data.
std::vector<std::byte> menuListContents(std::string_view chunkData) {
    ByteWriter w;
    w.writeFourCC(FourCC("MENU"));
    w.writeU32LE(static_cast<std::uint32_t>(chunkData.size()));
    w.writeBytes(chunkData);
    return w.take();
}

// The JUNK chunk goes in first, so the menu list is extraChunks[1] in the layout; the tests depend
// on that index.
SegmentWriter segmentWithMenu(FourCC tag = FourCC("RIFF")) {
    SegmentWriter s(tag);
    s.addTopLevelChunk(FourCC("JUNK"), std::vector<std::byte>(3));  // odd size: no pad byte follows
    s.addTopLevelList(FourCC("VMNU"), menuListContents("menu data"));
    return s;
}

TEST(MenuList, FoundInTheSecondSegmentAndReadWithItsHeader) {
    FileWriter file;
    file.addSegment(SegmentWriter());
    const SegmentLayout& second = file.addSegment(segmentWithMenu());
    const std::uint64_t expected = second.extraChunks[1].position;
    MemoryReader reader(file.bytes());
    ASSERT_EQ(findMenuList(reader), expected);

    std::vector<std::byte> chunk;
    ASSERT_EQ(readMenuChunk(reader, expected, chunk), kS_OK);
    // The chunk comes back with its 8-byte header in front of the 9 bytes of "menu data", so the
    // data begins at index 8.
    ASSERT_EQ(chunk.size(), 8u + 9u);
    EXPECT_EQ(FourCC::fromBytes(chunk), FourCC("MENU"));
    EXPECT_EQ(static_cast<char>(chunk[8]), 'm');
    EXPECT_EQ(static_cast<char>(chunk.back()), 'a');
}

// Each case breaks one condition: the first two segments must both be RIFF, and the list must be
// in the second. A list in the third is not reached.
TEST(MenuList, OnlyTheSecondRiffSegmentCounts) {
    struct Case {
        const char* what;
        std::vector<SegmentWriter> segments;
    };
    std::vector<Case> cases;
    cases.push_back({"menu in the first segment", {segmentWithMenu(), SegmentWriter()}});
    cases.push_back({"second segment is a menu segment", {SegmentWriter(), segmentWithMenu(FourCC("MRIF"))}});
    cases.push_back({"first segment is a menu segment", {SegmentWriter(FourCC("MRIF")), segmentWithMenu()}});
    cases.push_back({"menu in the third segment", {SegmentWriter(), SegmentWriter(), segmentWithMenu()}});
    cases.push_back({"one segment", {SegmentWriter()}});
    for (const Case& c : cases) {
        FileWriter file;
        for (const SegmentWriter& s : c.segments) file.addSegment(s);
        MemoryReader reader(file.bytes());
        EXPECT_EQ(findMenuList(reader), std::nullopt) << c.what;
    }
    MemoryReader empty{std::span<const std::byte>()};
    EXPECT_EQ(findMenuList(empty), std::nullopt);
}

TEST(MenuList, SearchStopsAtTheSegmentsEnd) {
    FileWriter file;
    file.addSegment(SegmentWriter());
    const SegmentLayout second = file.addSegment(segmentWithMenu());
    // A segment size that ends before the menu list hides it; one that points far past the file ends
    // the search at the file's end.
    file.overwriteU32LE(second.start + 4, static_cast<std::uint32_t>(second.extraChunks[1].position - second.start));
    MemoryReader hidden(file.bytes());
    EXPECT_EQ(findMenuList(hidden), std::nullopt);

    // This second segment has no menu list, so the search runs on towards the claimed end and must
    // give up cleanly where the bytes stop.
    FileWriter far;
    far.addSegment(SegmentWriter());
    const SegmentLayout s = far.addSegment(SegmentWriter());
    far.overwriteU32LE(s.start + 4, 0xFFFFFFF0u);
    MemoryReader reader(far.bytes());
    EXPECT_EQ(findMenuList(reader), std::nullopt);
}

TEST(MenuList, MenuChunkPastTheEndOfTheFileIsRefused) {
    FileWriter file;
    file.addSegment(SegmentWriter());
    const SegmentLayout second = file.addSegment(segmentWithMenu());
    const std::uint64_t list = second.extraChunks[1].position;
    // The list header takes 12 bytes and the MENU id 4, so the chunk's size field is at list + 16.
    file.overwriteU32LE(list + 16, 0xFFFFFFFFu);
    MemoryReader reader(file.bytes());
    std::vector<std::byte> chunk;
    ContainerError error;
    EXPECT_EQ(readMenuChunk(reader, list, chunk, &error), kE_FAIL);
    EXPECT_TRUE(chunk.empty());
    EXPECT_NE(error.reason.find("reaches past the end of the file"), std::string::npos) << error.reason;

    // Only four bytes remain from this position, too few for even a list header.
    EXPECT_EQ(readMenuChunk(reader, file.bytes().size() - 4, chunk, &error), kE_FAIL);
}

}  // namespace
}  // namespace vexo
