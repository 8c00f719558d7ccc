/*
 * Runs the tool's info command through runVexo on AVI files built in memory, and checks its text
 * and JSON reports, messages and exit status. The helpers video, audio and segment build the JSON
 * that a report must equal, with positions and sizes taken from the writer's layout and the other
 * values spelled out by hand. For bad input the tests start from simpleFile, then spoil it or
 * append bytes to it. One test runs the packets command too, as the limit on the number of
 * segments holds for both.
 */
#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "RichFile.h"
#include "ToolRunner.h"

namespace vexo::tooltest {
namespace {

using Json = nlohmann::ordered_json;

// Expected entry for a stream with a picture size; subtitles use it as well, with another kind.
// The name is a Json so that nullptr can stand for a stream without one, while a missing language
// or type is an empty string. The order of the keys is part of the expectation.
Json video(int number, std::size_t entries, std::size_t keys, Json name, const char* compression, int width, int height,
           const char* kind = "video", const char* language = "", const char* type = "") {
    return Json{{"number", number}, {"kind", kind},         {"entries", entries}, {"key_entries", keys},
                {"name", name},     {"language", language}, {"type", type},       {"compression", compression},
                {"width", width},   {"height", height}};
}

// Compressed formats go through here too: the format tag is a plain number, so 0x55 is expected as
// 85, and the bits per sample may be 0.
Json audio(int number, std::size_t entries, std::size_t keys, Json name, const char* language, const char* type,
           int tag, int channels, int rate, int bytesPerSec, int align, int bits) {
    return Json{{"number", number},
                {"kind", "audio"},
                {"entries", entries},
                {"key_entries", keys},
                {"name", name},
                {"language", language},
                {"type", type},
                {"format_tag", tag},
                {"channels", channels},
                {"sample_rate", rate},
                {"avg_bytes_per_sec", bytesPerSec},
                {"block_align", align},
                {"bits_per_sample", bits}};
}

// Expected entry for a segment that parsed, which is why parsed and error are fixed. The tag is
// turned into a std::string because == on two char pointers would compare addresses.
Json segment(const SegmentLayout& l, const char* tag, int avg, int v, int a, int s, int metadata, bool menuList,
             Json streams) {
    return Json{{"start", l.start},
                {"tag", tag},
                {"size", l.size},
                {"menu_segment", std::string(tag) == "MRIF"},
                {"parsed", true},
                {"error", nullptr},
                {"movi", l.moviPosition},
                {"avg_frame_duration", avg},
                {"video_count", v},
                {"audio_count", a},
                {"subtitle_count", s},
                {"metadata_size", metadata},
                {"has_menu_list", menuList},
                {"streams", streams}};
}

TEST(InfoCommand, JsonReportsTheFileAsItWasWritten) {
    const RichFile rich = makeRichFile();
    TempDir dir;
    const std::string path = dir.file("rich.avi");
    writeBytes(path, rich.file.bytes());
    const ToolResult r = runVexo({"info", path, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const auto& seg = rich.file.segments();
    // Frame durations count units of 100 nanoseconds: 333666 is 33.3666 ms, which the text report
    // shows as 0:00:00.033, and 400000 is 40 ms. The metadata size is in bytes, two for each
    // UTF-16 unit, so the ten characters of Title=Rich make 20.
    const Json expected = {
        {"file", path},
        {"size", rich.file.bytes().size()},
        {"segments",
         {segment(seg[0], "RIFF", 333666, 1, 2, 2, 20, false,
                  {video(0, 6, 2, "Feature;MO", "VEXO", 720, 480),
                   audio(1, 6, 6, "Main - en;02", "English", "Primary Feature", 1, 2, 48000, 192000, 4, 16),
                   audio(2, 6, 1, "Commentary - fr;03", "French", "Director Commentary", 0x55, 1, 22050, 4000, 1, 0),
                   video(3, 2, 2, "Subs - en;02", "VQRE", 720, 480, "subtitle", "English", "Normal"),
                   video(4, 1, 0, "Forced - de;07", "VQSB", 720, 480, "subtitle", "German", "Forced")}),
          // Json::array: a one-element brace list is an array to gcc and a copy to clang.
          segment(seg[1], "RIFF", 400000, 1, 0, 0, 0, true, Json::array({video(0, 3, 1, nullptr, "XVID", 640, 360)})),
          segment(seg[2], "MRIF", 400000, 1, 0, 1, 0, false,
                  {video(0, 2, 1, nullptr, "VEX5", 720, 480), video(1, 1, 1, nullptr, "VQRE", 720, 480, "subtitle")})}},
        {"menu", nullptr}};
    EXPECT_EQ(Json::parse(r.out), expected);
    // The keys come in the documented order.
    EXPECT_EQ(r.out, expected.dump(2) + "\n");
}

TEST(InfoCommand, TextListsSegmentsAndStreams) {
    const RichFile rich = makeRichFile();
    TempDir dir;
    writeBytes(dir.file("rich.avi"), rich.file.bytes());
    const ToolResult r = runVexo({"info", dir.file("rich.avi")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("3 segments\n"), std::string::npos) << r.out;
    // Durations as h:mm:ss.mmm, the metadata's text, audio format names beside their tags.
    for (
        const char* line : {
            "  movi at 822, average frame duration 0:00:00.033, streams: 1 video, 2 audio, 2 subtitle, metadata 20 bytes\n"
            "  metadata \"Title=Rich\"\n"
            "  stream 0: video \"VEXO\" 720x480, 6 entries (2 key), duration 0:00:00.200, name \"Feature;MO\"\n",
            "  stream 1: audio format 0x0001 \"PCM\", 2 channels, 48000 Hz, 16 bits, 6 entries (6 key), duration "
            "0:00:00.000, name \"Main - en;02\", language English, type Primary Feature\n",
            "  stream 2: audio format 0x0055 \"MPEG Layer 3\", 1 channels, 22050 Hz, 0 bits, 6 entries (1 key), duration "
            "0:00:00.007, name \"Commentary - fr;03\", language French, type Director Commentary\n",
            "  stream 3: subtitle \"VQRE\" 720x480, 2 entries (2 key), name \"Subs - en;02\", language English, type Normal\n",
        }) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin:\n" << r.out;
    }
    EXPECT_NE(r.out.find("segment 2 at " + std::to_string(rich.file.segments()[2].start) + ": \"MRIF\""),
              std::string::npos);
}

TEST(InfoCommand, TextShowsHoursAndEachMetadataLine) {
    // One frame every 3661.5 seconds; metadata lines ended by CR LF, a terminator, an empty line, a tab.
    FileWriter f;
    SegmentWriter s;
    // Two frames every 7323 seconds lie 3661.5 seconds apart, which is 1:01:01.500, and the two
    // entries together last 7323 seconds, 2:02:03. In units of 100 nanoseconds one frame is
    // 36,615,000,000, more than 32 bits hold.
    s.addStream(videoStream(FourCC("VEXO"), 16, 16, 2, 7323));
    for (int i = 0; i < 2; ++i) s.addMediaChunk(0, ChunkType::CompressedVideo, std::vector<std::byte>(5));
    // The terminator is appended on its own because a string built from a literal stops at the
    // first zero. The text has 23 UTF-16 units, hence the 46 bytes expected below. The empty line
    // and the terminator must not show up, and the tab must come out as a backslash and a t.
    s.setMetadataText(std::u16string(u"title=Long\r\n\nnote=a\tb\n") + u'\0');
    f.addSegment(s);
    TempDir dir;
    writeBytes(dir.file("long.avi"), f.bytes());
    const ToolResult r = runVexo({"info", dir.file("long.avi")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        r.out.find(", average frame duration 1:01:01.500, streams: 1 video, 0 audio, 0 subtitle, metadata 46 bytes\n"
                   "  metadata \"title=Long\"\n"
                   "  metadata \"note=a\\tb\"\n"
                   "  stream 0: video \"VEXO\" 16x16, 2 entries (2 key), duration 2:02:03.000\n"),
        std::string::npos)
        << r.out;
}

// One way to damage simpleFile and what the tool must make of it. A null message stands for a file
// that is still accepted, with nothing on the error output.
struct BadFile {
    const char* what;
    std::function<void(FileWriter&)> spoil;
    int status;
    const char* message;  // after "vexo: FILE: "
};

// The messages tested below quote offsets in this exact file, so a change here changes them. The
// movi list at 212 takes 12 bytes, the chunk's header 8 and its data 5, without padding, which
// puts the index at 237; its 8-byte header and one 16-byte entry end the file at 261.
FileWriter simpleFile() {
    FileWriter f;
    SegmentWriter s;
    s.addStream(videoStream(FourCC("VEXO"), 16, 16));
    s.addMediaChunk(0, ChunkType::CompressedVideo, std::vector<std::byte>(5));
    f.addSegment(s);
    return f;
}

TEST(InfoCommand, BadFilesGetOneClearMessage) {
    // The wrong tag's message quotes eight bytes, so the size field shows too: 0xFD is 253, the
    // file's 261 bytes less the 8 of tag and size. The last case puts a bad segment after a good
    // one, which is no failure.
    const BadFile cases[] = {
        {"empty", [](FileWriter& f) { f.truncate(0); }, 1, "not an AVI file: it is empty"},
        {"cut inside the stream list", [](FileWriter& f) { f.truncate(120); }, 1,
         "segment 0 at offset 0: no \"movi\" list: the stream list at offset 88 is cut short by the end of the file"},
        {"wrong tag", [](FileWriter& f) { f.overwrite(0, std::as_bytes(std::span("RIFX", 4))); }, 1,
         "not an AVI file: it begins with \"RIFX\\xFD\\x00\\x00\\x00\""},
        {"movi past the end", [](FileWriter& f) { f.overwriteU32LE(f.segments()[0].moviPosition + 4, 1'000'000); }, 1,
         "segment 0 at offset 0: the \"movi\" list at offset 212 (size 1000000) reaches past the end of the file "
         "(261 bytes)"},
        {"junk instead of the index",
         [](FileWriter& f) { f.overwrite(*f.segments()[0].indexPosition, std::as_bytes(std::span("JUNK", 4))); }, 1,
         "segment 0 at offset 0: the chunk after the \"movi\" list is \"JUNK\", not an index chunk (offset 237)"},
        {"a later bad segment", [](FileWriter& f) { f.addBytes(std::as_bytes(std::span("LIST\0\0\0\0xxxx", 12))); }, 0,
         nullptr},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        FileWriter file = simpleFile();
        c.spoil(file);
        TempDir dir;
        const std::string path = dir.file("bad.avi");
        writeBytes(path, file.bytes());
        for (bool json : {false, true}) {
            std::vector<std::string> args = {"info", path};
            if (json) args.push_back("--json");
            const ToolResult r = runVexo(args);
            EXPECT_EQ(r.status, c.status);
            if (c.message) {
                EXPECT_EQ(r.err, "vexo: " + path + ": " + c.message + "\n");
                // On failure the text report is empty, while with --json a report must still be
                // printed.
                EXPECT_EQ(r.out.empty(), !json);
            } else {
                EXPECT_EQ(r.err, "");
            }
            if (json) {
                const Json report = Json::parse(r.out);
                EXPECT_EQ(report["size"], file.bytes().size());
                // The empty file has no segment entry to look at, and the accepted file's first
                // segment did parse.
                if (!report["segments"].empty() && c.status != 0) {
                    EXPECT_EQ(report["segments"][0]["parsed"], false);
                    // A file that is not one keeps the parser's own reason in its segment's entry.
                    const std::string message = c.message;
                    if (message.starts_with("segment 0"))
                        EXPECT_EQ("segment 0 at offset 0: " + report["segments"][0]["error"].get<std::string>(),
                                  message);
                    else
                        EXPECT_EQ(report["segments"][0]["error"], "segment tag is \"RIFX\", not \"RIFF\" or \"MRIF\"");
                }
            }
        }
    }
}

TEST(InfoCommand, ALaterSegmentThatDoesNotParseIsReportedWithItsError) {
    FileWriter file = simpleFile();
    // A complete segment of 12 bytes: the tag, a size of 4 and those four bytes. The walk can step
    // over it by its size despite the wrong tag, and so reach the two bytes added next.
    file.addBytes(std::as_bytes(std::span("RIFX\4\0\0\0AVI ", 12)));
    file.addBytes(std::as_bytes(std::span("\x01\x02", 2)));
    TempDir dir;
    writeBytes(dir.file("f.avi"), file.bytes());
    const ToolResult r = runVexo({"info", dir.file("f.avi"), "--json"});
    ASSERT_EQ(r.status, 0);
    const Json report = Json::parse(r.out);
    ASSERT_EQ(report["segments"].size(), 3u);
    EXPECT_EQ(report["segments"][1]["tag"], "RIFX");
    EXPECT_EQ(report["segments"][1]["error"], "segment tag is \"RIFX\", not \"RIFF\" or \"MRIF\"");
    EXPECT_EQ(report["segments"][1]["streams"], Json::array());
    // Two bytes left: a tag of two bytes and no size.
    EXPECT_EQ(report["segments"][2]["tag"], "\\x01\\x02");
    EXPECT_EQ(report["segments"][2]["size"], nullptr);
    EXPECT_EQ(report["segments"][2]["movi"], nullptr);
}

TEST(InfoCommand, NamesPastTheHeaderWindowAreCut) {
    FileWriter file;
    SegmentWriter s;
    StreamDescription v = videoStream(FourCC("VEXO"), 16, 16);
    v.name = std::string(1500, 'n') + " - en";
    s.addStream(v);
    file.addSegment(s);
    TempDir dir;
    writeBytes(dir.file("f.avi"), file.bytes());
    const ToolResult r = runVexo({"info", dir.file("f.avi"), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json stream = Json::parse(r.out)["segments"][0]["streams"][0];
    // The name is cut to 1024 - 132 = 892 characters, which drops its ending. The language goes
    // with it, since " - en" at the end is what would have named it.
    EXPECT_EQ(stream["name"], std::string(1024 - 132, 'n'));
    EXPECT_EQ(stream["language"], "");
}

TEST(InfoCommand, TheWalkStopsAtItsLimitOfSegmentsAndSaysSo) {
    // Bytes that read as one 8-byte segment after the other, far more than any file has.
    FileWriter file = simpleFile();
    const std::uint64_t first = file.bytes().size();
    for (int n = 0; n < 5000; ++n) file.addBytes(std::as_bytes(std::span("XXXX\0\0\0\0", 8)));
    TempDir dir;
    const std::string path = dir.file("f.avi");
    writeBytes(path, file.bytes());
    // The good segment counts towards the limit of 4096, so 4095 of the 8-byte ones follow it:
    // with the 261 bytes of simpleFile the walk stops at 261 + 32,760 = 33,021.
    const std::string stop = std::to_string(first + 8 * 4095);
    const std::string message =
        "vexo: " + path + ": the file has more than 4096 segments: the walk stops at offset " + stop + "\n";

    const ToolResult json = runVexo({"info", path, "--json"});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, message);
    EXPECT_EQ(Json::parse(json.out)["segments"].size(), 4096u);

    const ToolResult packets = runVexo({"packets", path, "--stream", "0"});
    EXPECT_EQ(packets.status, 1);
    // Just the end is compared, which leaves room for messages about the segments that do not
    // parse.
    EXPECT_TRUE(packets.err.ends_with(message)) << packets.err.substr(packets.err.size() - 200);
    // A segment the walk does not reach is not "no segment".
    const ToolResult beyond = runVexo({"packets", path, "--segment", "4096"});
    EXPECT_EQ(beyond.status, 1);
    EXPECT_EQ(beyond.err, message);

    // Exactly as many segments as the limit: the walk reaches the end.
    file.truncate(first + 8 * 4095);
    writeBytes(path, file.bytes());
    const ToolResult whole = runVexo({"info", path, "--json"});
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(Json::parse(whole.out)["segments"].size(), 4096u);
}

TEST(InfoCommand, APathThatIsNotUtf8StillGetsItsReport) {
    TempDir dir;
    // The byte 0xFF occurs in no UTF-8 text, and JSON has to be UTF-8. The file must be opened by
    // its real name, while the report carries U+FFFD, the bytes EF BF BD, in place of the bad
    // byte.
    const std::string path = dir.file("\xFF.avi");
    writeBytes(path, simpleFile().bytes());
    const ToolResult r = runVexo({"info", path, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json report = Json::parse(r.out);
    EXPECT_EQ(report["file"], dir.file("\xEF\xBF\xBD.avi"));
    EXPECT_EQ(report["segments"][0]["parsed"], true);
}

TEST(InfoCommand, UnreadableFileAndWrongUsage) {
    const ToolResult missing = runVexo({"info", "/nonexistent/file.avi"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "vexo: /nonexistent/file.avi: cannot open: No such file or directory\n");
    EXPECT_EQ(missing.out, "");
    TempDir dir;
    const ToolResult directory = runVexo({"info", dir.path().string()});
    EXPECT_EQ(directory.status, 1);
    EXPECT_EQ(runVexo({"info"}).status, 2);
    // No file named a is needed: the unknown option gives status 2, for wrong usage, rather than
    // 1, for a file that cannot be read.
    EXPECT_EQ(runVexo({"info", "a", "--bogus"}).status, 2);
}

}  // namespace
}  // namespace vexo::tooltest
