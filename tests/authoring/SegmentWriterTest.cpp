/*
 * Checks the bytes SegmentWriter lays out for one segment and the way FileWriter joins segments
 * into a file. A test fills a writer with streams and chunks, calls write() or addSegment(), and
 * compares the bytes with the layout returned for them. Layout positions count from the start of
 * the file, so the test that writes at 1000 takes 1000 off before it indexes the bytes. The
 * expected offsets add up 12-byte list headers, 8-byte chunk headers and unpadded data, so a
 * change to one size moves everything behind it.
 */
#include "authoring/FileWriter.h"
#include "authoring/SegmentWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/ByteReader.h"

namespace vexo {
namespace {

std::vector<std::byte> bytesOf(std::string_view text) {
    const auto b = std::as_bytes(std::span(text.data(), text.size()));
    return {b.begin(), b.end()};
}

std::string textAt(const std::vector<std::byte>& bytes, std::uint64_t at, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(bytes.data() + at), n);
}

// The four bytes from at must lie inside bytes, since neither subspan() nor first<4>() promises to
// check the range.
std::uint32_t u32At(const std::vector<std::byte>& bytes, std::uint64_t at) {
    return loadU32LE(std::span(bytes).subspan(static_cast<std::size_t>(at)).first<4>());
}

TEST(SegmentWriter, LaysOutTheSegmentInOrderWithoutPadBytes) {
    SegmentWriter s;
    StreamDescription v = videoStream(FourCC("VEXO"), 32, 16);
    v.name = "odd";  // 4 bytes with the NUL
    s.addStream(v);
    s.setMetadata(bytesOf("m"));
    s.addTopLevelChunk(FourCC("JUNK"), bytesOf("j"), SegmentWriter::Placement::BeforeHeader);
    s.addMediaChunk(0, ChunkType::CompressedVideo, bytesOf("abc"));
    s.addMediaChunk(0, ChunkType::CompressedVideo, bytesOf("de"), false, ChunkIdForm::Reversed);
    const WrittenSegment w = s.write(1000);
    const SegmentLayout& l = w.layout;
    const auto& b = w.bytes;

    EXPECT_EQ(textAt(b, 0, 4), "RIFF");
    // The size field leaves out the 8 bytes of tag and size before it.
    EXPECT_EQ(u32At(b, 4), b.size() - 8);
    EXPECT_EQ(textAt(b, 8, 4), "AVI ");
    EXPECT_EQ(l.start, 1000u);
    EXPECT_EQ(l.end, 1000u + b.size());
    // JUNK with one byte of data, and the header list right behind it (no pad byte).
    ASSERT_EQ(l.extraChunks.size(), 1u);
    EXPECT_EQ(l.extraChunks[0].position, 1012u);
    EXPECT_EQ(l.headerListPosition, 1012u + 9);
    const std::uint64_t hdrl = l.headerListPosition - 1000;
    EXPECT_EQ(textAt(b, hdrl + 8, 8), std::string("hdrlavih", 8));
    EXPECT_EQ(u32At(b, hdrl + 16), 56u);
    const std::uint64_t strl = l.streams[0].listPosition - 1000;
    // 12 bytes of list header, 8 of avih header and 56 of avih data make 76.
    EXPECT_EQ(strl, hdrl + 76);
    EXPECT_EQ(textAt(b, strl + 8, 8), "strlstrh");
    EXPECT_EQ(textAt(b, strl + 76, 4), "strf");
    EXPECT_EQ(u32At(b, strl + 80), 40u);
    // The name comes after strh, which ends at 12 + 8 + 56 = 76, and strf, which takes 8 + 40
    // more: 124.
    EXPECT_EQ(*l.streams[0].namePosition - 1000, strl + 124);
    EXPECT_EQ(textAt(b, strl + 124, 12), std::string("strn\4\0\0\0odd\0", 12));
    EXPECT_EQ(*l.metadataListPosition - 1000, strl + 136);
    EXPECT_EQ(textAt(b, strl + 136 + 8, 13), std::string("VQDTMTDA\1\0\0\0m", 13));

    // movi: two chunks of odd sizes back to back; index offsets count from the list type field.
    const std::uint64_t movi = l.moviPosition - 1000;
    EXPECT_EQ(textAt(b, movi + 8, 4), "movi");
    ASSERT_EQ(l.chunks.size(), 2u);
    EXPECT_EQ(l.chunks[0].position - 1000, movi + 12);
    EXPECT_EQ(l.chunks[0].dataPosition, l.chunks[0].position + 8);
    // An 8-byte header and the 3 bytes of "abc" make 11; a pad byte would make it 12.
    EXPECT_EQ(l.chunks[1].position, l.chunks[0].position + 11);
    EXPECT_EQ(textAt(b, l.chunks[1].position - 1000, 4), "dc00");
    const std::uint64_t idx = *l.indexPosition - 1000;
    EXPECT_EQ(idx, l.chunks[1].position - 1000 + 10);
    EXPECT_EQ(textAt(b, idx, 4), "idx1");
    // Two entries of 16 bytes, each holding id, flags, offset and length in that order.
    EXPECT_EQ(u32At(b, idx + 4), 32u);
    EXPECT_EQ(textAt(b, idx + 8, 4), "00dc");
    EXPECT_EQ(u32At(b, idx + 12), 0x10u);
    EXPECT_EQ(u32At(b, idx + 16), 4u);
    EXPECT_EQ(u32At(b, idx + 20), 3u);
    EXPECT_EQ(textAt(b, idx + 24, 4), "dc00");
    EXPECT_EQ(u32At(b, idx + 28), 0u);
    EXPECT_EQ(u32At(b, idx + 32), 4u + 11);
    EXPECT_EQ(idx + 8 + 32, b.size());
}

TEST(SegmentWriter, BytesDoNotDependOnThePlace) {
    SegmentWriter s;
    s.addStream(audioStream(pcmFormat(2, 48000)));
    s.addMediaChunk(0, ChunkType::Audio, bytesOf("12345"));
    EXPECT_EQ(s.write(0).bytes, s.write(123456).bytes);
}

TEST(SegmentWriter, IndexCanBeReplacedOrLeftOut) {
    SegmentWriter s;
    s.addStream(videoStream(FourCC("VEXO"), 8, 8));
    s.addMediaChunk(0, ChunkType::CompressedVideo, bytesOf("x"));
    // The last argument keeps this chunk out of the index: two chunks are written, but the index
    // has a single 16-byte entry.
    s.addChunk(FourCC("00dc"), bytesOf("y"), 0, false);
    EXPECT_EQ(u32At(s.write().bytes, *s.write().layout.indexPosition + 4), 16u);

    s.setIndexEntries({IndexEntry{FourCC("01wb"), 1, 2, 3}});
    s.setIndexId(FourCC("1idx"));
    const WrittenSegment replaced = s.write();
    // The literal is split before "01wb" because an octal escape takes up to three digits: joined,
    // the last \0 would swallow the "01".
    EXPECT_EQ(textAt(replaced.bytes, *replaced.layout.indexPosition, 12), std::string("1idx\x10\0\0\0"
                                                                                      "01wb",
                                                                                      12));

    // Leaving the index out wins over the entries and the id set above, and the "movi" list then
    // ends the segment.
    s.omitIndex();
    const WrittenSegment none = s.write();
    EXPECT_FALSE(none.layout.indexPosition);
    EXPECT_EQ(none.layout.moviPosition + 8 + u32At(none.bytes, none.layout.moviPosition + 4), none.bytes.size());
}

TEST(FileWriter, ChainsSegmentsAtStartPlusEightPlusSize) {
    FileWriter file;
    SegmentWriter a;
    a.addTopLevelChunk(FourCC("JUNK"), bytesOf("abc"));
    const SegmentLayout first = file.addSegment(a);
    EXPECT_EQ(first.start, 0u);
    EXPECT_EQ(file.nextSegmentStart(), first.end);
    const SegmentLayout second = file.addSegment(SegmentWriter::menuSegment());
    EXPECT_EQ(second.start, 8u + u32At(file.bytes(), 4));
    EXPECT_EQ(textAt(file.bytes(), second.start, 4), "MRIF");
    EXPECT_EQ(file.segments().size(), 2u);
    EXPECT_EQ(second.end, file.bytes().size());

    file.overwriteU32LE(second.start + 4, 7);
    EXPECT_EQ(u32At(file.bytes(), second.start + 4), 7u);
    // Four bytes starting two before the end would run past it, so the write is refused instead of
    // growing the file.
    EXPECT_THROW(file.overwriteU32LE(file.bytes().size() - 2, 0), std::out_of_range);

    const auto path = std::filesystem::temp_directory_path() / "vexo_file_writer_test.avi";
    ASSERT_TRUE(file.writeTo(path.string()));
    {
        std::ifstream in(path, std::ios::binary);  // closed before the file is removed (Windows refuses otherwise)
        const std::vector<char> back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(back.size(), file.bytes().size());
    }
    std::filesystem::remove(path);
    // A path that cannot be opened is reported by the return value, not by an exception.
    EXPECT_FALSE(file.writeTo("/nonexistent-dir/x.avi"));
}

}  // namespace
}  // namespace vexo
