/*
 * Checks that each container record is read and written with the same byte layout. The typed tests
 * run over the five records in AllRecords, pushing patterned or short buffers through readRecord
 * and writeRecord, and a plain test pins single fields to fixed offsets, which a round trip alone
 * cannot prove.
 */
#include "container/Records.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {

template <typename Record>
class RecordLayout : public ::testing::Test {};
using AllRecords = ::testing::Types<MainHeader, StreamHeader, BitmapInfoHeader, WaveFormatEx, IndexEntry>;
TYPED_TEST_SUITE(RecordLayout, AllRecords);

// Writing fills exactly the record's size; every byte is read back into the same field.
TYPED_TEST(RecordLayout, WritesItsSizeAndReadsItBack) {
    ByteWriter source;
    // Since 7 is odd, i * 7 + 1 repeats only after 256 bytes, so swapped or skipped bytes show up.
    for (std::size_t i = 0; i < TypeParam::kSize; ++i) source.writeU8(static_cast<std::uint8_t>(i * 7 + 1));
    const auto record = readRecord<TypeParam>(std::span<const std::byte>(source.bytes()));
    ASSERT_TRUE(record);
    ByteWriter out;
    writeRecord(out, *record);
    EXPECT_EQ(out.bytes(), source.bytes());
}

TYPED_TEST(RecordLayout, AShortBufferReadsNothing) {
    ByteWriter source;
    source.writeZeros(TypeParam::kSize - 1);
    ByteReader r(source.bytes());
    EXPECT_FALSE(readRecord<TypeParam>(r));
    // A failed read must leave the reader where it was.
    EXPECT_EQ(r.position(), 0u);
}

TEST(RecordLayout, FieldsSitAtTheirOffsets) {
    ByteWriter w;
    StreamHeader h;
    h.fccType = FourCC("auds");
    h.scale = 0x11223344;
    h.rate = 0x55667788;
    writeRecord(w, h);
    ByteReader r(w.bytes());
    ASSERT_TRUE(r.seek(20));
    EXPECT_EQ(r.readU32LE(), 0x11223344u);
    EXPECT_EQ(r.readU32LE(), 0x55667788u);

    ByteWriter b;
    BitmapInfoHeader bmp;
    bmp.compression = FourCC("VQRE");
    writeRecord(b, bmp);
    EXPECT_EQ(FourCC::fromBytes(std::span(b.bytes()).subspan(16, 4)), FourCC("VQRE"));
}

}  // namespace
}  // namespace vexo
