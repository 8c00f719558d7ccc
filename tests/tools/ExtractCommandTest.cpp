/*
 * Runs the tool's extract command through runVexo on files built in memory, and compares its exit
 * status, messages and output bytes with what those files hold. The fixture writes one
 * three-segment file to a temporary folder, and the expected bytes come from the in-memory copy
 * and the layout recorded with it, not from the tool's own reading. Other tests damage the file,
 * or aim the output at the input, and check that a refusal changes nothing that was there.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "RichFile.h"
#include "ToolRunner.h"

namespace vexo::tooltest {
namespace {

class ExtractCommand : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so a test may move rich_.file away or
    // overwrite path_ without touching the next one.
    void SetUp() override {
        rich_ = makeRichFile();
        path_ = dir_.file("rich.avi");
        writeBytes(path_, rich_.file.bytes());
    }
    // Copies the bytes from up to, but not including, from + n out of the in-memory file, not the
    // one on disk. The range must lie inside that file.
    std::vector<std::byte> fileBytes(std::uint64_t from, std::uint64_t n) const {
        const auto& b = rich_.file.bytes();
        return {b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n)};
    }

    TempDir dir_;
    RichFile rich_;
    std::string path_;
};

TEST_F(ExtractCommand, SegmentBecomesAStandaloneFile) {
    for (std::size_t n = 0; n < 3; ++n) {
        const SegmentLayout& l = rich_.file.segments()[n];
        const std::string out = dir_.file("segment" + std::to_string(n) + ".avi");
        const ToolResult r = runVexo({"extract", path_, "--segment", std::to_string(n), "-o", out});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(readBytes(out), fileBytes(l.start, l.end - l.start)) << n;
        // The extracted segment is a file the tool reads as its first segment.
        const ToolResult info = runVexo({"info", out});
        EXPECT_EQ(info.status, 0) << info.err;
    }
}

TEST_F(ExtractCommand, StreamDataIsTheChunksInEntryOrder) {
    // Pairs of segment and stream: a video stream, an audio stream, a subtitle stream with a
    // single entry, and a stream of the menu segment.
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 0}, {0, 2}, {0, 4}, {2, 1}};
    for (const auto& [segment, stream] : cases) {
        std::vector<std::byte> expected;
        for (const WrittenEntry& e : rich_.entries) {
            if (e.segment != segment || e.stream != stream) continue;
            const auto data = fileBytes(e.position, e.length);
            expected.insert(expected.end(), data.begin(), data.end());
        }
        // An empty expectation would match an empty output and prove nothing, so a pair without
        // entries stops the test.
        ASSERT_FALSE(expected.empty());
        const std::string out = dir_.file("stream.bin");
        const ToolResult r = runVexo(
            {"extract", path_, "--segment", std::to_string(segment), "--stream", std::to_string(stream), "-o", out});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readBytes(out), expected) << segment << " " << stream;
    }
}

TEST_F(ExtractCommand, TroubleIsReportedAndLeavesNoOutput) {
    const std::string out = dir_.file("out.bin");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // Status 1 is for a well-formed command that cannot be carried out, 2 for one that lacks
    // --segment or -o. Where err is empty the text is not compared.
    const Case cases[] = {
        {{"extract", path_, "--segment", "5", "-o", out},
         1,
         "vexo: " + path_ + ": there is no segment 5: the file has 3\n"},
        {{"extract", path_, "--segment", "1", "--stream", "3", "-o", out},
         1,
         "vexo: " + path_ + ": segment 1 has no stream 3: it has 1\n"},
        {{"extract", path_, "-o", out}, 2, ""},
        {{"extract", path_, "--segment", "0"}, 2, ""},
        {{"extract", path_, "--segment", "0", "-o", dir_.file("no/such/dir/x")}, 1, ""},
    };
    for (const Case& c : cases) {
        const ToolResult r = runVexo(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

TEST_F(ExtractCommand, TheInputIsNeverTheOutput) {
    const std::filesystem::path link = dir_.path() / "link.avi";
    // A hard link is a second name for the same file, so comparing path strings would not reveal
    // that the output is the input.
    std::filesystem::create_hard_link(path_, link);
    for (const std::string& out : {path_, link.string()}) {
        for (const bool stream : {false, true}) {
            std::vector<std::string> args = {"extract", path_, "--segment", "0", "-o", out};
            if (stream) args.insert(args.end(), {"--stream", "0"});
            const ToolResult r = runVexo(args);
            EXPECT_EQ(r.status, 1) << out;
            EXPECT_EQ(r.err, "vexo: " + out + ": cannot write: it is the file being read\n");
            // Checked after each run, since opening the output for writing with truncation would
            // already have emptied the input.
            EXPECT_EQ(readBytes(path_), rich_.file.bytes()) << out;
        }
    }
}

TEST_F(ExtractCommand, AFileThatDoesNotHoldThePiecesLeavesAnExistingOutputAlone) {
    // This empties the fixture's own copy, so from here on the test works with the local file and
    // leaves fileBytes alone.
    FileWriter file = std::move(rich_.file);
    const SegmentLayout& last = file.segments()[2];
    // The first 100 bytes of the third segment stay, so its tag and size can still be read while
    // that size reaches past the end.
    file.truncate(last.start + 100);
    writeBytes(path_, file.bytes());
    // The output is a link to a file of the user's: neither it nor the link may go.
    const std::string target = dir_.file("target.txt");
    writeBytes(target, std::as_bytes(std::span("keep", 4)));
    const std::filesystem::path link = dir_.path() / "link.avi";
    std::filesystem::create_symlink(target, link);
    const ToolResult r = runVexo({"extract", path_, "--segment", "2", "-o", link.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("reach past the end of the file"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readBytes(target), std::vector<std::byte>(std::as_bytes(std::span("keep", 4)).begin(),
                                                        std::as_bytes(std::span("keep", 4)).end()));
}

TEST_F(ExtractCommand, ChunksPastTheEndOfTheFileFailTheExtraction) {
    // The last segment's size and index point past the cut; its stream data cannot be had in full.
    FileWriter file = std::move(rich_.file);
    const SegmentLayout& last = file.segments()[2];
    file.overwriteU32LE(last.chunks[2].position + 4, 0);  // shorten the chunk header's size: no effect on the index
    // The index chunk has an 8-byte header and 16-byte entries that end with the length, so the
    // third entry's length lies 8 + 32 + 12 = 52 bytes into it.
    file.overwriteU32LE(*last.indexPosition + 8 + 2 * 16 + 12, 1'000'000);  // the last entry's length
    writeBytes(path_, file.bytes());
    const std::string out = dir_.file("out.bin");
    const ToolResult r = runVexo({"extract", path_, "--segment", "2", "--stream", "0", "-o", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vexo: " + path_ + ": segment 2: the bytes at offset " +
                         std::to_string(last.chunks[2].dataPosition) +
                         " (1000000 bytes) reach past the end of the file (" + std::to_string(file.bytes().size()) +
                         " bytes)\n");
    EXPECT_FALSE(std::filesystem::exists(out));

    file.truncate(last.start + 100);
    writeBytes(path_, file.bytes());
    const ToolResult whole = runVexo({"extract", path_, "--segment", "2", "-o", out});
    EXPECT_EQ(whole.status, 1);
    EXPECT_NE(whole.err.find("reach past the end of the file"), std::string::npos) << whole.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Chunks are copied through blocks of a megabyte: a stream of small chunks fills several, one chunk
// ends where a block is full, and one is larger than a block.
TEST_F(ExtractCommand, StreamDataCrossingCopyBlocksStaysInOrder) {
    SegmentWriter segment;
    segment.addStream(audioStream(pcmFormat(2, 48000)));
    std::vector<std::size_t> lengths(3000, 418);
    lengths[1200] = (1u << 20) + 12345;
    lengths[1500] = 0;
    // The large chunk's last 12,345 bytes and the 1,198 chunks of 418 bytes since leave this much of a block.
    lengths[2400] = (1u << 20) - 12345 - 1198 * 418;
    for (std::size_t c = 0; c < lengths.size(); ++c) {
        std::vector<std::byte> data(lengths[c]);
        // Neighbouring chunks start 31 apart (0, 31, 62), and the pattern repeats every 251 bytes,
        // which does not divide a megabyte, so swapped neighbours or data shifted by a block would
        // show.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::byte>((c * 31 + i) % 251);
        segment.addMediaChunk(0, ChunkType::Audio, data);
    }
    FileWriter file;
    const SegmentLayout layout = file.addSegment(segment);
    std::vector<std::byte> expected;
    for (const MediaChunkLayout& chunk : layout.chunks) {
        const auto from = file.bytes().begin() + static_cast<std::ptrdiff_t>(chunk.dataPosition);
        expected.insert(expected.end(), from, from + chunk.length);
    }
    // The lengths add up to 2,849,134 bytes, so the copy has to go past two full blocks.
    ASSERT_GT(expected.size(), 2u << 20);
    writeBytes(path_, file.bytes());
    const std::string out = dir_.file("stream.bin");
    const ToolResult r = runVexo({"extract", path_, "--segment", "0", "--stream", "0", "-o", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(readBytes(out) == expected);
}

}  // namespace
}  // namespace vexo::tooltest
