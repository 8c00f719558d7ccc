/*
 * Checks how SegmentHeader::parse() walks a segment through a SyncReader and what it keeps:
 * streams, names, format blocks, metadata and a separate index for each stream. SegmentWriter and
 * FileWriter make the input, and the layout they return supplies the expected positions. The tests
 * for bad input damage or cut such a file, or put a special reader in front of it, and then look
 * at the result and at error(). The parse() helpers return the header after its reader is gone, so
 * the tests rely on the header holding its own data.
 */
#include "container/SegmentHeader.h"

#include <gtest/gtest.h>

#include <functional>

#include "authoring/FileWriter.h"
#include "authoring/SegmentWriter.h"
#include "container/Trace.h"

namespace vexo {
namespace {

std::vector<std::byte> bytesOf(std::string_view text) {
    const auto b = std::as_bytes(std::span(text.data(), text.size()));
    return {b.begin(), b.end()};
}

// Takes the description by value and returns the changed copy, so it can wrap a stream factory
// inside an addStream() call. With terminate false the name is written without its closing NUL.
StreamDescription named(StreamDescription s, std::string name, bool terminate = true) {
    s.name = std::move(name);
    s.terminateName = terminate;
    return s;
}

// One video, two audio and two subtitle streams; names with and without their NUL; both id forms;
// odd chunk sizes; a metadata block.
SegmentWriter richSegment() {
    // Makes 14 chunks: video and both audio streams in each of four frames, plus one subtitle in
    // frame 1 and one in frame 3. Several tests count on these numbers, so a change here has to be
    // carried over to them.
    SegmentWriter s;
    s.addStream(named(videoStream(FourCC("VEXO"), 720, 480, 30000, 1001), "Feature"));
    s.addStream(named(audioStream(pcmFormat(2, 48000)), "Main - en;02"));
    // Four extra bytes after the 18 of the audio format give stream 2 a format block of 22 bytes.
    const std::byte extra[4] = {std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}};
    s.addStream(named(audioStream(pcmFormat(1, 22050), extra), "Commentary - fr;03", false));
    s.addStream(named(subtitleStream(720, 480), "Subs - en;02"));
    s.addStream(subtitleStream(720, 480, FourCC("VQSB")));
    s.setMetadataText(u"Title=Rich");
    for (unsigned frame = 0; frame < 4; ++frame) {
        // The lengths run from 13 to 16, so odd and even chunks both occur and each video entry
        // can be told from the others.
        const auto video = bytesOf(std::string(13 + frame, 'v'));
        // Frames 0 and 2 are key frames; frame 2 also has the reversed id, so a key chunk is read
        // in that form too.
        s.addMediaChunk(0, ChunkType::CompressedVideo, video, frame % 2 == 0,
                        frame == 2 ? ChunkIdForm::Reversed : ChunkIdForm::Normal);
        s.addMediaChunk(1, ChunkType::Audio, bytesOf("aaaaaaa"), true);
        s.addMediaChunk(2, ChunkType::Audio, bytesOf("bbbbb"), true, ChunkIdForm::Reversed);
        if (frame == 1) s.addMediaChunk(3, ChunkType::Subtitle, bytesOf("[00:00:01.000-00:00:02.000]"));
        if (frame == 3) s.addMediaChunk(4, ChunkType::Subtitle, bytesOf("sub"), true, ChunkIdForm::Reversed);
    }
    return s;
}

struct Parsed {
    HResult result;
    SegmentHeader header;
};

// The reader lives only for this call, and callers often pass the bytes of a temporary segment.
// Whatever a test reads from the returned header must therefore have been copied into it by
// parse().
Parsed parse(std::span<const std::byte> bytes, std::uint64_t start = 0) {
    MemoryReader reader(bytes);
    Parsed p{kE_FAIL, SegmentHeader()};
    p.result = p.header.parse(start, reader);
    return p;
}

Parsed parse(const FileWriter& file, std::uint64_t start = 0) { return parse(file.bytes(), start); }

TEST(SegmentHeader, ReportsEverySegmentPartAsWritten) {
    FileWriter file;
    // An empty segment in front gives the tested one a start other than 0, so a position counted
    // from the segment instead of the file would show.
    file.addSegment(SegmentWriter());  // the segment under test is the second one
    const SegmentWriter writer = richSegment();
    const SegmentLayout& layout = file.addSegment(writer);
    const WrittenSegment written = writer.write();

    const Parsed p = parse(file, layout.start);
    // The message is evaluated only when the check fails, which matters because a successful parse
    // leaves error() empty.
    ASSERT_EQ(p.result, kS_OK) << p.header.error()->reason;
    const SegmentHeader& h = p.header;
    EXPECT_FALSE(h.error());
    EXPECT_EQ(h.segmentStart(), layout.start);
    EXPECT_EQ(h.moviPosition(), layout.moviPosition);
    EXPECT_FALSE(h.isMenuSegment());
    // 10,000,000 * 1001 / 30000 is 333666.67, cut to a whole number of 100 ns units.
    EXPECT_EQ(h.averageFrameDuration(), 333666);
    EXPECT_EQ(h.videoCount(), 1);
    EXPECT_EQ(h.audioCount(), 2);
    EXPECT_EQ(h.subtitleCount(), 2);
    ASSERT_EQ(h.streamCount(), 5u);

    const StreamKind kinds[] = {StreamKind::Video, StreamKind::Audio, StreamKind::Audio, StreamKind::Subtitle,
                                StreamKind::Subtitle};
    const std::optional<std::string_view> names[] = {"Feature", "Main - en;02", "Commentary - fr;03", "Subs - en;02",
                                                     std::nullopt};
    const std::size_t entries[] = {4, 4, 4, 1, 1};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(h.kind(i), kinds[i]);
        EXPECT_EQ(h.name(i), names[i]);
        EXPECT_EQ(h.entryCount(i), entries[i]);
    }
    // Asking for a stream one past the last must give empty answers rather than read out of range.
    EXPECT_EQ(h.kind(5), StreamKind::None);
    EXPECT_EQ(h.entryCount(5), 0u);
    EXPECT_EQ(h.name(5), std::nullopt);
    EXPECT_TRUE(h.formatBlock(5).empty());

    // Format blocks: the whole written format (18 + cbSize for audio, 40 for the bitmap streams).
    const StreamDescription video = videoStream(FourCC("VEXO"), 720, 480, 30000, 1001);
    EXPECT_TRUE(std::ranges::equal(h.formatBlock(0), video.format));
    EXPECT_EQ(h.formatBlock(2).size(), 22u);
    EXPECT_EQ(h.formatBlock(3).size(), 40u);

    // Every media chunk is found at the position it was written, with its length and key flag.
    std::vector<std::size_t> next(5, 0);
    for (const MediaChunkLayout& chunk : layout.chunks) {
        // The stream number is in the first two characters of a normal id and the last two of a
        // reversed one: "00dc" and "dc00" both mean stream 0.
        const int stream = chunk.id.chars[0] >= '0' && chunk.id.chars[0] <= '9'
                               ? (chunk.id.chars[0] - '0') * 10 + (chunk.id.chars[1] - '0')
                               : (chunk.id.chars[2] - '0') * 10 + (chunk.id.chars[3] - '0');
        // The layout lists chunks in file order across all streams, while the header numbers
        // entries within each stream, so a counter is kept for every stream. The third chunk of
        // the file, for example, is entry 0 of stream 2.
        const std::size_t e = next[static_cast<std::size_t>(stream)]++;
        EXPECT_EQ(h.chunkDataPosition(static_cast<std::size_t>(stream), e), chunk.dataPosition);
        EXPECT_EQ(h.index(static_cast<std::size_t>(stream)).length(e), chunk.length);
        EXPECT_EQ(h.index(static_cast<std::size_t>(stream)).isKey(e), chunk.flags != 0);
    }
    // A subtitle entry carries the number of the video frame it was written after: richSegment()
    // puts the one of stream 4 behind frame 3 and the one of stream 3 behind frame 1.
    EXPECT_EQ(h.index(4).frameNumbers()[0], 3u);
    EXPECT_EQ(h.index(3).frameNumbers()[0], 1u);

    const std::u16string meta = u"Title=Rich";
    ASSERT_TRUE(h.hasMetadata());
    // Ten characters of two bytes each give 20, with the low byte first, so the first byte is 'T'.
    EXPECT_EQ(h.metadataSize(), meta.size() * 2);
    EXPECT_EQ(static_cast<char>(h.metadata()[0]), 'T');
    EXPECT_EQ(written.bytes.size(), layout.end - layout.start);
}

TEST(SegmentHeader, TracesWhatItFinds) {
    FileWriter file;
    file.addSegment(richSegment());
    CapturingTraceSink sink;
    // Declared after the sink, so it is destroyed before the sink it points to.
    ScopedTraceSink scoped(&sink);
    ASSERT_EQ(parse(file).result, kS_OK);
    EXPECT_TRUE(sink.contains("Number of tracks: vid(1) aud(2) sub(2)\n"));
    EXPECT_TRUE(sink.contains("strn: Commentary - fr;03\n"));
    EXPECT_TRUE(sink.contains("Size MetaData: 20\n"));
    EXPECT_TRUE(sink.contains("Index Type(3) chunks(1)\n"));
    EXPECT_FALSE(sink.contains("SyncRead() failed\n"));
}

TEST(SegmentHeader, TagDecidesTheSegmentKindAndTheFormTypeIsIgnored) {
    for (const char* form : {"AVI ", "\0\0\0\0", "xyz!"}) {
        SegmentWriter s;
        // The length 4 is given outright because one of the form types is all NULs and would
        // otherwise count as empty text.
        s.setFormType(FourCC::fromBytes(std::as_bytes(std::span(form, 4))));
        s.addStream(videoStream(FourCC("VEXO"), 16, 16));
        s.addMediaChunk(0, ChunkType::CompressedVideo, bytesOf("x"));
        EXPECT_EQ(parse(s.write().bytes).result, kS_OK) << form;
    }
    SegmentWriter menu = SegmentWriter::menuSegment();
    menu.addStream(videoStream(FourCC("VEX4"), 16, 16));
    // This segment has a stream but no media chunks, so an index without entries must be accepted
    // as well.
    const Parsed p = parse(menu.write().bytes);
    ASSERT_EQ(p.result, kS_OK);
    EXPECT_TRUE(p.header.isMenuSegment());
}

TEST(SegmentHeader, OtherTagsAreNotSegments) {
    for (const char* tag : {"RIFX", "riff", "MRIX", "LIST"}) {
        SegmentWriter s(FourCC::fromBytes(std::as_bytes(std::span(tag, 4))));
        CapturingTraceSink sink;
        ScopedTraceSink scoped(&sink);
        const Parsed p = parse(s.write().bytes);
        EXPECT_EQ(p.result, kE_FAIL) << tag;
        // The whole list is compared, so the walk must stop at the bad tag without tracing
        // anything more.
        EXPECT_EQ(sink.messages(), std::vector<std::string>{"is not valid riff\n"});
        ASSERT_TRUE(p.header.error());
        EXPECT_EQ(p.header.error()->reason, std::string("segment tag is \"") + tag + "\", not \"RIFF\" or \"MRIF\"");
    }
    EXPECT_EQ(parse(std::span<const std::byte>()).header.error()->reason, "the file is empty");
}

TEST(SegmentHeader, VideoCompressionMustSuitTheSegment) {
    // One compression code in one kind of segment. kind is compared only where the stream is
    // accepted.
    struct Case {
        const char* compression;
        bool menu;
        bool accepted;
        StreamKind kind;
    };
    const Case cases[] = {
        {"XVID", false, true, StreamKind::Video},    {"XVID", true, false, StreamKind::Video},
        {"3vix", false, true, StreamKind::Video},    {"vex5", true, true, StreamKind::Video},
        {"vqsb", false, false, StreamKind::Video},   {"VQSB", true, true, StreamKind::Subtitle},
        {"VQRE", false, true, StreamKind::Subtitle}, {"H264", false, false, StreamKind::Video},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.compression) + (c.menu ? " menu" : " ordinary"));
        SegmentWriter s = c.menu ? SegmentWriter::menuSegment() : SegmentWriter();
        // Each case is written as a video stream, so a result of Subtitle can come only from the
        // compression code.
        s.addStream(videoStream(FourCC::fromBytes(std::as_bytes(std::span(c.compression, 4))), 16, 16));
        const Parsed p = parse(s.write().bytes);
        EXPECT_EQ(p.result, c.accepted ? kS_OK : kE_FAIL);
        if (c.accepted) {
            EXPECT_EQ(p.header.kind(0), c.kind);
        } else {
            EXPECT_NE(p.header.error()->reason.find("has compression"), std::string::npos);
        }
    }
}

TEST(SegmentHeader, AudioExtraSizeBeyondTheLimitIsTakenAsZero) {
    // 22 is the largest size that is kept and 23 the first that is not. The blocks are 18, 40, 18
    // and 18 bytes long.
    for (std::size_t extra : {0u, 22u, 23u, 200u}) {
        SegmentWriter s;
        s.addStream(audioStream(pcmFormat(2, 44100), std::vector<std::byte>(extra, std::byte{0x5A})));
        const Parsed p = parse(s.write().bytes);
        ASSERT_EQ(p.result, kS_OK) << extra;
        const auto block = p.header.formatBlock(0);
        const std::size_t kept = extra <= 22 ? extra : 0;
        EXPECT_EQ(block.size(), 18 + kept) << extra;
        // The size field at offset 16 of the block must agree with the bytes kept: for 23 extra
        // bytes it reads 0, not 23.
        EXPECT_EQ(loadU16LE(block.subspan(16).first<2>()), kept);
    }
}

TEST(SegmentHeader, NameChunks) {
    // text is what is written, with a NUL behind it if terminate is set, and name is what the
    // parser must return. A name chunk without data gives an empty name, which differs from the
    // nullopt of a stream that has no name chunk.
    struct Case {
        std::string text;
        bool terminate;
        std::string name;
    };
    const Case cases[] = {
        {"abc", true, "abc"},
        {"abcd", false, "abcd"},  // no NUL: the whole text stays
        {"", false, ""},
        {std::string("ab\0cd", 5), false, "ab"},
        {std::string(2000, 'n'), true, std::string(1024 - 84 - 40 - 8, 'n')},  // cut at the header window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        SegmentWriter s;
        s.addStream(named(videoStream(FourCC("VEXO"), 16, 16), c.text, c.terminate));
        // The second stream shows that a name cut short does not upset the walk: it is still found
        // behind the 2000 characters, and the first stream's name does not carry over to it.
        s.addStream(videoStream(FourCC("VEXO"), 16, 16));
        const Parsed p = parse(s.write().bytes);
        ASSERT_EQ(p.result, kS_OK);
        EXPECT_EQ(p.header.name(0), c.name);
        EXPECT_EQ(p.header.name(1), std::nullopt);
    }
}

TEST(SegmentHeader, NameIsLookedForRightAfterTheKeptFormat) {
    // A bitmap format longer than 40 bytes puts the name chunk where the parser does not look.
    SegmentWriter s;
    StreamDescription v = named(videoStream(FourCC("VEXO"), 16, 16), "hidden");
    // Four more bytes move the name chunk from 124 to 128 bytes into the stream list, while the
    // parser keeps 40 bytes of format and looks at 124.
    v.format.resize(44);
    s.addStream(v);
    const Parsed p = parse(s.write().bytes);
    ASSERT_EQ(p.result, kS_OK);
    EXPECT_EQ(p.header.name(0), std::nullopt);
    EXPECT_EQ(p.header.formatBlock(0).size(), 40u);
}

TEST(SegmentHeader, FrameDurationComesFromTheLastVideoStream) {
    EXPECT_EQ(SegmentHeader::frameDurationFor(25, 1), 400000);
    EXPECT_EQ(SegmentHeader::frameDurationFor(30000, 1001), 333666);
    // A rate or scale of 0 gives a duration of 0, so there is no division by zero.
    EXPECT_EQ(SegmentHeader::frameDurationFor(0, 1), 0);
    EXPECT_EQ(SegmentHeader::frameDurationFor(25, 0), 0);
    // 4294967295 * 10,000,000 needs 64-bit arithmetic all the way through.
    EXPECT_EQ(SegmentHeader::frameDurationFor(1, 0xFFFFFFFFu), 42949672950000000);
    SegmentWriter s;
    s.addStream(videoStream(FourCC("VEXO"), 16, 16, 25, 1));
    s.addStream(videoStream(FourCC("VEXO"), 16, 16, 30000, 1001));
    EXPECT_EQ(parse(s.write().bytes).header.averageFrameDuration(), 333666);
}

TEST(SegmentHeader, StreamsOfOtherTypesKeepTheirPlace) {
    SegmentWriter s;
    s.addStream(videoStream(FourCC("VEXO"), 16, 16));
    // A stream type the parser has no kind for. It must still take up number 1, or the "02" in the
    // ids of the audio chunks would point at the wrong stream.
    StreamDescription text;
    text.header.fccType = FourCC("txts");
    text.format = bytesOf("fmt");
    text.name = "Text";
    s.addStream(text);
    s.addStream(named(audioStream(pcmFormat(1, 8000)), "Audio"));
    s.addMediaChunk(0, ChunkType::CompressedVideo, bytesOf("v"));
    s.addChunk(FourCC("01tx"), bytesOf("t"));
    s.addMediaChunk(2, ChunkType::Audio, bytesOf("a"));
    const Parsed p = parse(s.write().bytes);
    ASSERT_EQ(p.result, kS_OK);
    ASSERT_EQ(p.header.streamCount(), 3u);
    EXPECT_EQ(p.header.kind(1), StreamKind::None);
    EXPECT_EQ(p.header.entryCount(1), 0u);
    EXPECT_EQ(p.header.name(1), "Text");
    EXPECT_EQ(p.header.formatBlock(1).size(), 3u);
    EXPECT_EQ(p.header.kind(2), StreamKind::Audio);
    EXPECT_EQ(p.header.name(2), "Audio");
    EXPECT_EQ(p.header.entryCount(2), 1u);
}

TEST(SegmentHeader, DataListWithoutMetadataChunkLeavesNone) {
    SegmentWriter s;
    s.addTopLevelList(FourCC("VQDT"), bytesOf("JUNK\x04\0\0\0abcd"));
    EXPECT_FALSE(parse(s.write().bytes).header.hasMetadata());
}

TEST(SegmentHeader, MetadataClaimingMoreThanTheFileIsCut) {
    SegmentWriter s;
    s.setMetadata(bytesOf("abcdef"));
    const WrittenSegment w = s.write();
    FileWriter file;
    file.addSegment(s);
    // The metadata list has 12 bytes of header and then the chunk's 4-byte id, so the chunk's size
    // is at 16 and its data at 20. Positions from w hold in the file because both start at 0.
    file.overwriteU32LE(*w.layout.metadataListPosition + 16, 0xFFFFFF00u);
    const Parsed p = parse(file);
    EXPECT_EQ(p.result, kS_OK);  // the list size still leads on; only the metadata claims too much
    ASSERT_TRUE(p.header.hasMetadata());
    // The cut falls at the end of the file, not at the end of the list, so the size takes in
    // everything behind the metadata.
    EXPECT_EQ(p.header.metadataSize(), file.bytes().size() - (*w.layout.metadataListPosition + 20));
}

TEST(SegmentHeader, BadStructuresAreReported) {
    // spoil damages a good file at positions from its layout, and reason is a part of the message
    // that must come back.
    struct Case {
        const char* what;
        std::function<void(FileWriter&, const SegmentLayout&)> spoil;
        const char* reason;
    };
    const Case cases[] = {
        {"junk instead of the index",
         [](FileWriter& f, const SegmentLayout& l) { f.overwrite(*l.indexPosition, bytesOf("JUNK")); },
         "the chunk after the \"movi\" list is \"JUNK\""},
        {"movi size past the end",
         [](FileWriter& f, const SegmentLayout& l) { f.overwriteU32LE(l.moviPosition + 4, 0x7FFFFFF0u); },
         "the \"movi\" list at offset"},
        {"stream list size past the end",
         [](FileWriter& f, const SegmentLayout& l) { f.overwriteU32LE(l.streams[0].listPosition + 4, 0x7FFFFFF0u); },
         "the \"strl\" list at offset"},
        {"no movi list",
         [](FileWriter& f, const SegmentLayout& l) { f.overwrite(l.moviPosition + 8, bytesOf("mova")); },
         "no \"movi\" list: the file ends at offset"},
        {"cut inside the stream list",
         [](FileWriter& f, const SegmentLayout& l) { f.truncate(l.streams[0].listPosition + 100); },
         "the stream list at offset"},
        {"cut inside a chunk header",
         [](FileWriter& f, const SegmentLayout& l) { f.truncate(l.headerListPosition + 5); },
         "inside the chunk header at offset 12"},
        {"cut after movi", [](FileWriter& f, const SegmentLayout& l) { f.truncate(*l.indexPosition + 4); },
         "without an index chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileWriter file;
        // The layout is taken before the damage, so it describes the intact file. The segment
        // starts at 0 with nothing before its header list, which is why one case expects a chunk
        // header at offset 12.
        const SegmentLayout layout = file.addSegment(richSegment());
        c.spoil(file, layout);
        const Parsed p = parse(file);
        EXPECT_EQ(p.result, kE_FAIL);
        ASSERT_TRUE(p.header.error());
        EXPECT_NE(p.header.error()->reason.find(c.reason), std::string::npos) << p.header.error()->reason;
    }
}

// Every prefix of a file either fails with a reason or parses the complete index entries that are there.
TEST(SegmentHeader, EveryCutOfTheFileIsHandled) {
    FileWriter file;
    const SegmentLayout layout = file.addSegment(richSegment());
    const std::size_t fullEntries = layout.chunks.size();
    // The entries begin after the index chunk's 8-byte header. A file cut before this point has no
    // complete index header and must fail; one cut exactly here parses with no entries.
    const std::uint64_t indexData = *layout.indexPosition + 8;
    for (std::size_t n = 0; n <= file.bytes().size(); ++n) {
        const Parsed p = parse(std::span(file.bytes()).first(n));
        if (n < indexData) {
            EXPECT_EQ(p.result, kE_FAIL) << n;
            EXPECT_TRUE(p.header.error()) << n;
            continue;
        }
        ASSERT_EQ(p.result, kS_OK) << n;
        std::size_t entries = 0;
        for (std::size_t i = 0; i < p.header.streamCount(); ++i) entries += p.header.entryCount(i);
        // Only whole 16-byte entries count: 40 bytes of index data give 2, and the 8 left over are
        // dropped.
        EXPECT_EQ(entries, std::min<std::size_t>(fullEntries, (n - indexData) / 16)) << n;
    }
}

// A file followed by a hole of zeros, as a sparse file reads; it counts the bytes asked for.
class SparseReader final : public SyncReader {
public:
    // The bytes are only referred to, so they must outlive the reader.
    SparseReader(std::span<const std::byte> bytes, std::uint64_t hole) : bytes_(bytes), total_(bytes.size() + hole) {}
    HResult syncRead(std::uint64_t position, std::span<std::byte> buffer) override {
        // Counted before the range check, so a read that is refused still shows up in the totals.
        requested += buffer.size();
        largestRead = std::max<std::uint64_t>(largestRead, buffer.size());
        // Comparing with what is left after position avoids the overflow that position + size
        // could have. A read that passes the end is refused whole, not shortened.
        if (position > total_ || buffer.size() > total_ - position) return kS_FALSE;
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            const std::uint64_t at = position + i;
            buffer[i] = at < bytes_.size() ? bytes_[static_cast<std::size_t>(at)] : std::byte{0};
        }
        return kS_OK;
    }
    HResult length(std::uint64_t& total) override {
        total = total_;
        return kS_OK;
    }
    std::uint64_t requested = 0;
    std::uint64_t largestRead = 0;

private:
    std::span<const std::byte> bytes_;
    std::uint64_t total_;
};

// An index that claims more entries than its "movi" list can hold chunks is refused before it is read,
// however large the file behind it is: nothing of the claim's size is read or kept.
TEST(SegmentHeader, AnIndexClaimingMoreThanTheMovieListHoldsIsRefusedUnread) {
    FileWriter file;
    const SegmentLayout layout = file.addSegment(richSegment());
    std::vector<std::byte> bytes = file.bytes();
    const std::uint64_t index = *layout.indexPosition;
    // At 16 bytes an entry this claims 100,000,000 entries.
    const std::uint32_t claim = 1'600'000'000u;
    // Writes the claim over the index chunk's size field, low byte first.
    for (std::size_t i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(index) + 4 + i] = std::byte(claim >> (8 * i));
    // The hole is as long as the claim, so the file really could hold that many bytes and only the
    // comparison with the "movi" list can refuse it.
    SparseReader reader(bytes, 1'600'000'000u);
    SegmentHeader h;
    ASSERT_EQ(h.parse(0, reader), kE_FAIL);
    EXPECT_NE(h.error()->reason.find("claims 100000000 entries, more than the \"movi\" list"), std::string::npos)
        << h.error()->reason;
    EXPECT_EQ(h.error()->offset, index);
    // Limits the sum of all reads, so the claimed index cannot have been fetched in small pieces
    // either.
    EXPECT_LT(reader.requested, 64u * 1024);
}

// A long index is read a block at a time and kept whole, entries split across blocks included.
TEST(SegmentHeader, ALongIndexIsReadInBlocksAndKeptWhole) {
    SegmentWriter s;
    s.addStream(audioStream(pcmFormat(1, 8000)));
    // 10,000 entries take 160,000 bytes, so at no more than 64 KiB a read the index needs at least
    // three.
    constexpr std::size_t kChunks = 10'000;
    for (std::size_t n = 0; n < kChunks; ++n) s.addMediaChunk(0, ChunkType::Audio, bytesOf(n % 2 ? "ab" : "c"), true);
    const WrittenSegment w = s.write();
    SparseReader reader(w.bytes, 0);
    SegmentHeader h;
    ASSERT_EQ(h.parse(0, reader), kS_OK);
    ASSERT_EQ(h.entryCount(0), kChunks);
    EXPECT_EQ(h.index(0).length(kChunks - 1), 2u);
    // 64 KiB hold 4096 entries, so entry 4096 is the first beyond that size. Even entries are "c"
    // with length 1 and odd ones "ab" with length 2.
    EXPECT_EQ(h.index(0).length(4096), 1u);
    EXPECT_LE(reader.largestRead, 64u * 1024);
}

TEST(SegmentHeader, IndexMayUseItsOtherId) {
    SegmentWriter s = richSegment();
    s.setIndexId(FourCC("1idx"));
    const Parsed p = parse(s.write().bytes);
    ASSERT_EQ(p.result, kS_OK);
    EXPECT_EQ(p.header.entryCount(0), 4u);
}

TEST(SegmentHeader, ReadErrorsEndTheWalk) {
    class FailingReader final : public SyncReader {
    public:
        explicit FailingReader(std::span<const std::byte> bytes) : inner_(bytes) {}
        HResult syncRead(std::uint64_t position, std::span<std::byte> buffer) override {
            // Reads at 0 and 12 still work, so the walk gets past the segment's tag before it
            // meets the error.
            if (position > 12) return kE_FAIL;
            return inner_.syncRead(position, buffer);
        }
        // The length stays right, so the failure comes from a read and not from a file that seems
        // too short.
        HResult length(std::uint64_t& total) override { return inner_.length(total); }

    private:
        MemoryReader inner_;
    };
    const WrittenSegment w = richSegment().write();
    FailingReader reader(w.bytes);
    SegmentHeader h;
    EXPECT_EQ(h.parse(0, reader), kE_FAIL);
    EXPECT_NE(h.error()->reason.find("failed"), std::string::npos);
}

}  // namespace
}  // namespace vexo
