/*
 * Checks the little-endian byte reader and writer against each other and against fixed bytes. A
 * read that does not fit returns an empty result and leaves the position alone, so a caller can
 * try a shorter read next.
 */
#include "support/ByteReader.h"
#include "support/ByteWriter.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

TEST(ByteReader, ReadsLittleEndianAndAdvances) {
    ByteWriter w;
    w.writeU8(0x7F);
    w.writeU16LE(0xBEEF);
    w.writeU32LE(0xDEADBEEF);
    w.writeI32LE(-2);
    w.writeFourCC(FourCC("RIFF"));
    ByteReader r(w.bytes());
    EXPECT_EQ(r.readU8(), 0x7F);
    EXPECT_EQ(r.readU16LE(), 0xBEEF);
    EXPECT_EQ(r.readU32LE(), 0xDEADBEEFu);
    EXPECT_EQ(r.readI32LE(), -2);
    EXPECT_EQ(r.readFourCC(), FourCC("RIFF"));
    EXPECT_TRUE(r.atEnd());
}

TEST(ByteReader, AFailedReadMovesNothing) {
    const std::byte data[3] = {std::byte{1}, std::byte{2}, std::byte{3}};
    ByteReader r(data);
    // Two bytes remain, so requests for 4, 3, 3 and 5 bytes all fail, and the 16-bit read still
    // finds 2 and 3.
    ASSERT_TRUE(r.skip(1));
    EXPECT_FALSE(r.readU32LE());
    EXPECT_FALSE(r.readBytes(3));
    EXPECT_FALSE(r.skip(3));
    EXPECT_FALSE(r.subReader(5));
    EXPECT_EQ(r.position(), 1u);
    EXPECT_EQ(r.readU16LE(), 0x0302);
}

TEST(ByteReader, SubReaderSeesOnlyItsChunk) {
    const std::byte data[6] = {std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}, std::byte{5}, std::byte{6}};
    ByteReader r(data);
    // Taking the sub-reader moves the parent past its two bytes, so the parent goes on at 3.
    auto sub = r.subReader(2);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->readU16LE(), 0x0201);
    EXPECT_FALSE(sub->readU8());
    EXPECT_EQ(r.readU8(), 3);
}

TEST(ByteWriter, PatchFillsASizeLater) {
    ByteWriter w;
    w.writeU32LE(0);
    w.writeU16LE(1);
    w.patchU32LE(0, 0x01020304);
    ByteReader r(w.bytes());
    EXPECT_EQ(r.readU32LE(), 0x01020304u);
    // Four bytes from offset 3 would end at 7, but only 6 were written.
    EXPECT_THROW(w.patchU32LE(3, 0), std::out_of_range);
}

TEST(FourCC, MatchesTheLittleEndianLoadOfItsBytes) {
    // R is 0x52 and lands in the lowest byte.
    EXPECT_EQ(FourCC("RIFF").toU32LE(), 0x46464952u);
    EXPECT_EQ(FourCC::fromU32LE(0x46464952u), FourCC("RIFF"));
    EXPECT_NE(FourCC("riff"), FourCC("RIFF"));
}

}  // namespace
}  // namespace vexo
