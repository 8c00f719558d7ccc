// vexoplay.exe run as a program under Wine on packets files written here: its listing, line by line,
// and its exit status and message for inputs it cannot play.
#include "SubtitleFixture.h"
#include "win/player/VexoplayProgram.h"

#include "EventLine.h"
#include "PacketFile.h"
#include "subtitle/Bytes.h"
#include "support/Utf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace vexo::test {
namespace {

// Zero-padded to eight hex digits, so a checksum such as 0x1A reads 0000001a and the column keeps
// its width.
std::string crcText(const std::vector<std::byte>& bytes) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08lx", static_cast<unsigned long>(play::crc32(bytes)));
    return text;
}

// Builds one expected listing line of twelve tab-separated columns. Entry n also gives the column
// after it, n + 1, and the last two columns are the byte count and checksum of the sample's whole
// data, so a single differing byte changes the line.
std::string sampleLine(long long start, long long stop, long long entry, bool disc,
                       const std::vector<std::byte>& bytes) {
    std::ostringstream line;
    line << "subtitle\tsample\t" << start << '\t' << stop << '\t' << entry << '\t' << entry + 1 << "\t0\t"
         << (disc ? 1 : 0) << "\t0\t0\t" << bytes.size() << '\t' << crcText(bytes);
    return line.str();
}

// Has the same twelve columns as a sample line, with a dash in each of the ten that have no value
// at the end of the stream.
const char* const kEosLine = "subtitle\teos\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-";

TEST(VexoplayListing, ChecksumIsTheCommonCrc32) {
    const std::string text = "123456789";
    // The span covers the nine digits without the string's terminator; a tenth byte would give
    // another checksum.
    EXPECT_EQ(0xCBF43926u, play::crc32(std::as_bytes(std::span<const char>(text))));
}

TEST(VexoplayListing, PacketsFileRoundTripsAndRefusesWhatItCannotHold) {
    const std::vector<std::vector<std::byte>> packets = {bytes("[abc"), {}, bytes("xyz")};
    const std::vector<std::byte> file = play::writePacketFile(packets);
    // A 4-byte magic, a 4-byte length before each of the three packets, and 4 + 0 + 3 bytes of
    // data make 23. The empty packet still costs its length field.
    EXPECT_EQ(4u + 3 * 4 + 7, file.size());
    const auto parsed = play::parsePacketFile(file);
    ASSERT_TRUE(std::holds_alternative<play::PacketList>(parsed));
    const auto& list = std::get<play::PacketList>(parsed);
    ASSERT_EQ(3u, list.size());
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(hexOf(packets[i].data(), packets[i].size()), hexOf(list[i].data(), list[i].size()));

    struct Case {
        const char* name;
        std::vector<std::byte> file;
        std::size_t offset;
    };
    // The lengths start at bytes 4, 12 and 16 and the last packet's data at byte 20. Cutting 23
    // bytes to 18 leaves half of the length at 16; dropping one byte leaves that length whole but
    // its packet short.
    std::vector<std::byte> cutLength = file, cutPacket = file, badMagic = file;
    cutLength.resize(file.size() - 5);  // two bytes of the last length
    cutPacket.pop_back();
    badMagic[3] = std::byte{'X'};
    // Both cuts are reported at byte 16, where the damaged packet's length begins, and not where
    // the data runs out.
    const Case cases[] = {
        {"empty", {}, 0}, {"wrong magic", badMagic, 0}, {"length cut", cutLength, 16}, {"packet cut", cutPacket, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = play::parsePacketFile(c.file);
        ASSERT_TRUE(std::holds_alternative<play::PacketFileError>(result));
        EXPECT_EQ(c.offset, std::get<play::PacketFileError>(result).offset);
    }
}

class Vexoplay : public ::testing::Test {
protected:
    // Same-sized pictures, so that every output sample covers the bytes of the ones before it.
    std::vector<SubtitleCase> cases = {
        subtitleCase("[00:00:01.500-00:00:04.000]", patterned(40, 10, 1)),
        subtitleCase("[00:00:04.000-00:00:06.250]", patterned(40, 10, 2), 100, 300),
        subtitleCase("[01:02:03.004-01:02:03.005]", patterned(40, 10, 3), 0, 0),
    };
    TempFile file{L"vexoplay-test.vxpk"};

    // Writes the three cases, the end mark and one more packet. Playing past the mark would add a
    // fourth sample to the listing and fail the comparison. It returns void because ASSERT_TRUE
    // needs that.
    void WriteWithEnd() {
        std::vector<std::vector<std::byte>> packets;
        for (const SubtitleCase& c : cases) packets.push_back(packetOf(c));
        // Not a packet: the stream ends here, and the one behind it is never played.
        packets.push_back(bytes("X end of the subtitle stream"));
        packets.push_back(packetOf(cases[0]));
        ASSERT_TRUE(file.write(play::writePacketFile(packets)));
    }
};

// Start and stop of each case in 100 ns units, in the order of the fixture's cases: 1.5 s is
// 15000000, and 01:02:03.004 is 3723.004 s, so 37230040000. A change to a case's times has to be
// made here too.
const long long kTimes[][2] = {{15000000, 40000000}, {40000000, 62500000}, {37230040000, 37230050000}};

TEST_F(Vexoplay, PacketsThroughTheDecoderListEachDecodedSample) {
    WriteWithEnd();
    // The quotes keep a path with spaces together as one argument.
    const ProgramRun run = runVexoplay(L"--packets \"" + file.path() + L"\"");
    EXPECT_EQ(0u, run.exitStatus) << run.err;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The whole output buffer: header, picture, and the allocator's zeros behind them.
        std::vector<std::byte> sample = expectedOutput(cases[i], 640, 480);
        // The size and checksum columns cover the full buffer, so the padding must be part of the
        // expected bytes.
        sample.resize(kSubtitleDefaultBufferSize, std::byte{0});
        // Only the first sample carries the discontinuity mark.
        expected.push_back(sampleLine(kTimes[i][0], kTimes[i][1], static_cast<long long>(i), i == 0, sample));
    }
    expected.push_back(kEosLine);
    EXPECT_EQ(expected, linesOf(run.out));
}

// The times and entry numbers are the same as with the decoder. What changes is the data: each
// sample is as long as its own packet with the frame size put in, without padding up to a common
// buffer size.
TEST_F(Vexoplay, WithoutTheDecoderTheRendererGetsThePacketsWithTheFrameSize) {
    WriteWithEnd();
    const ProgramRun run = runVexoplay(L"--no-subtitle-decoder --packets \"" + file.path() + L"\"");
    EXPECT_EQ(0u, run.exitStatus) << run.err;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < cases.size(); ++i)
        expected.push_back(sampleLine(kTimes[i][0], kTimes[i][1], static_cast<long long>(i), i == 0,
                                      withFrameSize(packetOf(cases[i]), 640, 480)));
    expected.push_back(kEosLine);
    EXPECT_EQ(expected, linesOf(run.out));
}

TEST_F(Vexoplay, DemoPacketsPlayAsThreeDecodedSubtitles) {
    // The first run only writes the file; the second plays it, so the program has to be able to
    // read what it wrote.
    const ProgramRun written = runVexoplay(L"--demo-packets \"" + file.path() + L"\"");
    ASSERT_EQ(0u, written.exitStatus) << written.err;
    const ProgramRun run = runVexoplay(L"--packets \"" + file.path() + L"\"");
    EXPECT_EQ(0u, run.exitStatus) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    // Stops here on any other count, since the code below indexes four lines.
    ASSERT_EQ(4u, lines.size());
    const char* const columns[] = {
        "subtitle\tsample\t10000000\t30000000\t0\t1\t0\t1\t0\t0\t460868\t",
        "subtitle\tsample\t35000000\t50000000\t1\t2\t0\t0\t0\t0\t460868\t",
        "subtitle\tsample\t55000000\t80000000\t2\t3\t0\t0\t0\t0\t460868\t",
    };
    for (std::size_t i = 0; i < 3; ++i) {
        // Compares everything up to and including the last tab, which leaves out the checksum. The
        // times are 1 to 3 s, 3.5 to 5 s and 5.5 to 8 s.
        EXPECT_EQ(columns[i], lines[i].substr(0, lines[i].rfind('\t') + 1));
        // The checksum's value is not fixed here, only its width of eight digits.
        EXPECT_EQ(8u, lines[i].size() - lines[i].rfind('\t') - 1);
    }
    // Each subtitle's stripes are shifted: three different pictures.
    EXPECT_NE(lines[0].substr(lines[0].rfind('\t')), lines[1].substr(lines[1].rfind('\t')));
    EXPECT_NE(lines[1].substr(lines[1].rfind('\t')), lines[2].substr(lines[2].rfind('\t')));
    EXPECT_EQ(kEosLine, lines[3]);
}

// Status 2 stands for a command line that cannot be used, status 1 for a file that cannot be
// opened or read whole.
TEST_F(Vexoplay, InputsItCannotPlayEndWithAStatusAndAReason) {
    TempFile truncated(L"vexoplay-truncated.vxpk");
    std::vector<std::byte> cut = play::writePacketFile({packetOf(cases[0])});
    // One byte short: the length at byte 4 is still complete, so the message names byte 4 and the
    // packet that does not fit.
    cut.resize(cut.size() - 1);
    ASSERT_TRUE(truncated.write(cut));
    // Never written, so that opening it fails.
    TempFile missing(L"vexoplay-missing.vxpk");

    struct Case {
        const char* name;
        std::wstring arguments;
        DWORD status;
        std::string errorStart;
    };
    // The message is compared as UTF-8 while the path is wide; wchar_t is 16 bits on Windows, so
    // its units can be copied one for one.
    const std::string missingName = utf16ToUtf8(std::u16string(missing.path().begin(), missing.path().end()));
    const std::string truncatedName = utf16ToUtf8(std::u16string(truncated.path().begin(), truncated.path().end()));
    const Case cases[] = {
        {"no arguments", L"", 2, "vexoplay: nothing to play"},
        {"unknown option", L"--fast", 2, "vexoplay: unknown argument: --fast"},
        {"no file after --packets", L"--packets", 2, "vexoplay: --packets needs a file"},
        {"demo and play at once", L"--demo-packets a --packets b", 2, "vexoplay: --demo-packets and --packets"},
        {"missing file", L"--packets \"" + missing.path() + L"\"", 1,
         "vexoplay: " + missingName + ": cannot open the file"},
        {"truncated file", L"--packets \"" + truncated.path() + L"\"", 1,
         "vexoplay: " + truncatedName + ": at byte 4: packet of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runVexoplay(c.arguments);
        EXPECT_EQ(c.status, run.exitStatus);
        // Only the start is compared, which leaves the rest of the message free to change. Shorter
        // output gives a shorter string and fails.
        EXPECT_EQ(c.errorStart, run.err.substr(0, c.errorStart.size())) << run.err;
        EXPECT_EQ("", run.out);
    }
}

}  // namespace
}  // namespace vexo::test
