// Real pictures and sound, read by the field's own tools: authored segments as ffprobe and ffmpeg see
// them, the menus vexo render draws, the Matroska files vexo convert writes as mkvmerge and ffprobe see
// them. The field's tools are installed by the deps script; a test that needs one that is missing is
// skipped, not passed.
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "DemoSample.h"
#include "ToolRunner.h"
#include "container/ChunkId.h"
#include "container/SegmentHeader.h"
#include "media/Picture.h"
#include "media/TestPicture.h"
#include "menu/MenuTags.h"
#include "subtitle/SubpictureDecoder.h"
#include "subtitle/SubtitlePacket.h"
#include "support/Utf.h"

namespace vexo::tooltest {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Within single quotes the shell leaves each character as it is, except the quote itself. That one
// is written by closing the quotes, adding an escaped quote and opening them again: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a program of the field with its output and errors kept apart.
ToolResult run(const std::vector<std::string>& args) {
    // Both streams go to files in a directory of this call's own, so that calls cannot mix their
    // output, and are read into the result before the function returns.
    TempDir dir;
    std::string command;
    // Appended piece by piece: gcc 12 at -O3 takes "literal" + std::string for an overlapping copy.
    for (const std::string& a : args) {
        if (!command.empty()) command += ' ';
        command += quoted(a);
    }
    command += " >";
    command += quoted(dir.file("out"));
    command += " 2>";
    command += quoted(dir.file("err"));
    // With standard input empty, a program such as ffmpeg cannot wait for keys or read what
    // belongs to the test run.
    command += " </dev/null";
    const int raw = std::system(command.c_str());
    ToolResult r;
    // std::system returns a wait status, not an exit code. A shell that could not be started or
    // did not exit normally gives -1, which equals no exit status; a program the shell cannot find
    // gives the shell's own 127.
    r.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream out(dir.file("out"), std::ios::binary), err(dir.file("err"), std::ios::binary);
    r.out.assign(std::istreambuf_iterator<char>(out), {});
    r.err.assign(std::istreambuf_iterator<char>(err), {});
    return r;
}

// The name goes into the command unquoted, so it must be a plain program name.
bool have(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so within a helper it
// would leave the helper and the test would go on. For the same reason it belongs in the test body
// itself.
#define REQUIRE_PROGRAM(name) \
    if (!have(name)) GTEST_SKIP() << name << " is not installed (scripts/install-deps.sh installs it)"

// what holds the ffprobe options that choose the data, placed between the common ones and the
// file. Empty output is read as "{}", so a failed run is reported through its status and not by an
// exception from the parser.
Json probe(const std::string& file, const std::vector<std::string>& what) {
    std::vector<std::string> args = {"ffprobe", "-v", "error", "-of", "json"};
    args.insert(args.end(), what.begin(), what.end());
    args.push_back(file);
    const ToolResult r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return Json::parse(r.out.empty() ? "{}" : r.out);
}

// Uses libpng's simplified interface in its fixed order: the begin call reads the header and so
// gives the size, the format is set next, and the finish call converts to 8-bit RGB in the
// picture's own rows. A failure throws, which Google Test reports as a failed test.
RgbPicture readPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) throw std::runtime_error("cannot read " + path);
    image.format = PNG_FORMAT_RGB;
    RgbPicture picture(image.width, image.height);
    if (!png_image_finish_read(&image, nullptr, picture.data(), static_cast<png_int_32>(picture.stride()), nullptr))
        throw std::runtime_error("cannot decode " + path);
    return picture;
}

// The pictures the demo's encoder was given: its descriptions' recipes.
TestPictureRecipe recipeOf(const Json& video, std::uint32_t width, std::uint32_t height) {
    // The size is not part of the video's description, so the caller passes it. The fallbacks
    // below stand in for keys the description leaves out, and must agree with what the encoder
    // assumes for them, or the drawn picture would differ from the encoded one.
    TestPictureRecipe r;
    r.width = width;
    r.height = height;
    // A missing pattern counts as "bars", and a value other than "bars" is taken as a plain
    // colour.
    r.pattern = video.value("pattern", "bars") == "bars" ? TestPictureRecipe::Pattern::Bars
                                                         : TestPictureRecipe::Pattern::Colour;
    if (video.contains("colour"))
        r.colour = {video["colour"][0].get<std::uint8_t>(), video["colour"][1].get<std::uint8_t>(),
                    video["colour"][2].get<std::uint8_t>()};
    r.text = video.value("text", "");
    r.frameNumber = video.value("frame_number", true);
    r.movingSquare = video.value("moving_square", true);
    return r;
}

// Line ends are dropped, and a final one adds no empty entry: "a\nb\n" gives two lines. The tests
// that count messages rely on this.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// ---- authored files with real media ------------------------------------------------------------------

TEST(RealMedia, TheFirstSegmentIsAPlainAviThatPlays) {
    REQUIRE_PROGRAM("ffprobe");
    TempDir dir;
    const DemoFile demo = authorDemo(dir, {}, DemoMedia::Real);
    const std::string first = dir.file("first.avi");
    ASSERT_EQ(runVexo({"extract", demo.path, "--segment", "0", "-o", first}).status, 0);
    const Json streams = probe(
        first,
        {"-show_entries", "stream=codec_name,codec_tag_string,width,height,r_frame_rate,nb_frames:format=duration"});
    // Asserted, since the checks below index the first stream.
    ASSERT_EQ(streams["streams"].size(), 1u) << streams.dump();
    const Json& v = streams["streams"][0];
    EXPECT_EQ(v["codec_name"], "mpeg4");
    EXPECT_EQ(v["codec_tag_string"], "XVID");
    EXPECT_EQ(v["width"], 720);
    EXPECT_EQ(v["height"], 480);
    // 50 frames at 25 a second make the 2.0 s checked below. ffprobe gives the rate, the frame
    // count and the duration as strings, but width and height as numbers.
    EXPECT_EQ(v["r_frame_rate"], "25/1");
    EXPECT_EQ(v["nb_frames"], "50");
    EXPECT_EQ(std::stod(streams["format"]["duration"].get<std::string>()), 2.0);
    // Decoding into the null muxer reads the whole file and writes nothing. The empty error output
    // is checked beside the status, because ffmpeg can report a damaged frame and still exit with
    // 0.
    const ToolResult decoded = run({"ffmpeg", "-v", "error", "-i", first, "-f", "null", "-"});
    EXPECT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.err, "");

    // The title's MPEG audio is real layer III at the description's rate, and decodes cleanly too.
    const std::string title = dir.file("title.avi");
    // In the demo the title is segment 4; the other tests that extract or import it use the same
    // number.
    ASSERT_EQ(runVexo({"extract", demo.path, "--segment", "4", "-o", title}).status, 0);
    const Json audio =
        probe(title, {"-select_streams", "a:0", "-show_entries", "stream=codec_name,sample_rate,channels,duration"});
    ASSERT_EQ(audio["streams"].size(), 1u);
    EXPECT_EQ(audio["streams"][0]["codec_name"], "mp3");
    EXPECT_EQ(audio["streams"][0]["sample_rate"], "48000");
    EXPECT_EQ(audio["streams"][0]["channels"], 2);
    // A layer III frame at 48000 Hz holds 1152 samples, or 24 ms, and 10 s is not a whole number
    // of them: 417 frames last 10.008 s. Hence the tolerance.
    EXPECT_NEAR(std::stod(audio["streams"][0]["duration"].get<std::string>()), 10.0, 0.1);
    // The two maps choose the first video stream and each audio stream, which leaves out the
    // subtitles, as ffmpeg has no decoder for them.
    const ToolResult sound =
        run({"ffmpeg", "-v", "error", "-i", title, "-map", "0:v:0", "-map", "0:a", "-f", "null", "-"});
    EXPECT_EQ(sound.status, 0);
    EXPECT_EQ(sound.err, "");
}

// ffprobe reads every segment's header lists cleanly; all it may say is that it has no decoder for the
// format's own codes (its subtitle packets, and the compression real video has in a menu segment). A menu segment's tag is renamed to the one it knows.
TEST(RealMedia, EverySegmentsHeaderReadsCleanly) {
    REQUIRE_PROGRAM("ffprobe");
    TempDir dir;
    const DemoFile demo = authorDemo(dir, {}, DemoMedia::Real);
    // The number of segments comes from the authored demo, so a segment added there is covered
    // without a change here.
    for (std::size_t n = 0; n < demo.authored.segments.size(); ++n) {
        SCOPED_TRACE("segment " + std::to_string(n));
        const std::string path = dir.file("segment" + std::to_string(n) + ".avi");
        ASSERT_EQ(runVexo({"extract", demo.path, "--segment", std::to_string(n), "-o", path}).status, 0);
        std::vector<std::byte> bytes = readBytes(path);
        // Overwrites the first four bytes of the extracted copy and leaves the rest alone. For a
        // segment that already begins with "RIFF" nothing changes.
        std::copy_n(reinterpret_cast<const std::byte*>("RIFF"), 4, bytes.begin());
        writeBytes(path, bytes);
        const ToolResult r = run({"ffprobe", "-v", "warning", path});
        EXPECT_EQ(r.status, 0) << r.err;
        for (const std::string& line : lines(r.err)) {
            // ffprobe prints a code with its value as a little-endian number: "VQRE" is the bytes
            // 56 51 52 45, so 0x45525156. The two codec messages are looked for anywhere in the
            // line, while the other two must begin it. A line that matches none of the four fails
            // the test.
            const bool unknownCodec = line.find("(VQRE / 0x45525156), none") != std::string::npos ||
                                      line.find("(VQ50 / 0x30355156), none") != std::string::npos ||
                                      line.find("Consider increasing the value for the 'analyzeduration'") == 0 ||
                                      line.find("Unsupported codec with id 0 for input stream") == 0;
            EXPECT_TRUE(unknownCodec) << line;
        }
    }
}

TEST(RealMedia, ATitleImportedFromAnFfmpegAviKeepsItsFrames) {
    REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    const std::string plain = dir.file("plain.avi");
    // Two inputs make stream 0 the video and stream 1 the sound. Two seconds at 25 frames a second
    // give the 50 frames expected below, and the "XVID" tag is the one under which the format
    // itself carries MPEG-4 Part 2.
    ASSERT_EQ(run({"ffmpeg",
                   "-v",
                   "error",
                   "-f",
                   "lavfi",
                   "-i",
                   "testsrc=size=176x144:rate=25:duration=2",
                   "-f",
                   "lavfi",
                   "-i",
                   "sine=frequency=440:sample_rate=22050:duration=2",
                   "-c:v",
                   "mpeg4",
                   "-vtag",
                   "XVID",
                   "-g",
                   "12",
                   "-c:a",
                   "pcm_s16le",
                   plain})
                  .status,
              0);
    Json d = demoDescription(DemoMedia::Real);
    // The title now takes its media from the file: "avi" names it, and the two "stream" numbers
    // choose the picture and the first audio track from it.
    d["titles"][0]["avi"] = plain;
    d["titles"][0]["video"] = {{"stream", 0}};
    d["titles"][0]["audio"][0]["source"] = {{"stream", 1}};
    // The demo's later chapters start at 3 s and 6 s, past the end of this two-second video, so
    // the first chapter alone is kept. The second and third buttons of the chapter menu in both
    // languages are then set to play the title, so that they do not depend on the chapters taken
    // out.
    d["titles"][0]["chapters"] = Json::array({d["titles"][0]["chapters"][0]});
    d["languages"][0]["menus"][1]["buttons"][1]["actions"] = Json::array({{{"play", "feature"}}});
    d["languages"][0]["menus"][1]["buttons"][2]["actions"] = Json::array({{{"play", "feature"}}});
    d["languages"][1]["menus"][1]["buttons"][1]["actions"] = Json::array({{{"play", "feature"}}});
    d["languages"][1]["menus"][1]["buttons"][2]["actions"] = Json::array({{{"play", "feature"}}});
    const DemoFile demo = authorDemo(
        dir, [&](Json& j) { j = d; }, DemoMedia::Real);
    const std::string title = dir.file("title.avi");
    ASSERT_EQ(runVexo({"extract", demo.path, "--segment", "4", "-o", title}).status, 0);
    // framemd5 prints one line for each decoded frame after header lines that begin with '#'.
    // Whole lines are kept here, so the comparison covers the time stamps as well as the pictures,
    // unlike frameDigests below.
    auto frames = [](const std::string& file) {
        const ToolResult r = run({"ffmpeg", "-v", "error", "-i", file, "-map", "0:v:0", "-f", "framemd5", "-"});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> out;
        for (const std::string& line : lines(r.out)) {
            if (!line.empty() && line[0] != '#') out.push_back(line);
        }
        return out;
    };
    const std::vector<std::string> before = frames(plain);
    // Makes sure there is something to compare: two empty lists would be equal too.
    EXPECT_EQ(before.size(), 50u);
    EXPECT_EQ(frames(title), before);
}

// A description of one title taken from a file of the field: its video, and its audio when given.
std::string oneTitleFrom(const std::string& file, std::optional<int> audioStream) {
    // The smallest description these tests need: one language with one menu that has no buttons
    // and plays the title when it ends. The extra braces matter. Two levels around "play" and "t"
    // make an object, and a third makes a list with that one object in it.
    Json d = {{"frame_size", {320, 240}},
              {"languages",
               {{{"code", "en"},
                 {"starting_menu", "m"},
                 {"menus", {{{"id", "m"}, {"name", "M"}, {"type", "title"}, {"end_actions", {{{"play", "t"}}}}}}}}}},
              {"titles", {{{"id", "t"}, {"names", {{"en", "T"}}}, {"avi", file}, {"video", {{"stream", 0}}}}}}};
    // Without a stream number the title gets no "audio" entry, so a silent source can be used.
    if (audioStream)
        d["titles"][0]["audio"] = {{{"id", "a"},
                                    {"language", "en"},
                                    {"type", "02"},
                                    {"names", {{"en", "English"}}},
                                    {"source", {{"stream", *audioStream}}}}};
    return d.dump();
}

// The title segment of a file authored from d, written out as a plain AVI; the author's standard error.
std::string authorTitle(const TempDir& dir, const std::string& description, std::string& err) {
    // The temporary stream is closed at the end of this statement, so the description is complete
    // on disk before the tool reads it.
    std::ofstream(dir.file("d.json")) << description;
    const ToolResult authored = runVexo({"author", dir.file("d.json"), "-o", dir.file("out.avi")});
    EXPECT_EQ(authored.status, 0) << authored.err;
    // Taken before the extraction below, so the caller sees what author printed and nothing from
    // extract.
    err = authored.err;
    const std::string title = dir.file("title.avi");
    // The title is segment 2 here and not 4 as in the demo, because this description has no menu
    // media.
    EXPECT_EQ(runVexo({"extract", dir.file("out.avi"), "--segment", "2", "-o", title}).status, 0);
    return title;
}

// Like the frames lambda above, but keeps just the last field of each line, the digest. From "0,
// 0, 0, 1, 115200, digest" the part after the last comma remains, so the pictures are compared
// without their time stamps. The blank after the comma stays on both sides and does no harm.
std::vector<std::string> frameDigests(const std::string& file) {
    const ToolResult r = run({"ffmpeg", "-v", "error", "-i", file, "-map", "0:v:0", "-f", "framemd5", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out;
    for (const std::string& line : lines(r.out)) {
        if (!line.empty() && line[0] != '#') out.push_back(line.substr(line.rfind(',') + 1));
    }
    return out;
}

// MPEG-4 Part 2 under the codes other muxers write is taken in as "XVID", its bytes unchanged; the
// same codes over another bitstream are not renamed but transcoded.
TEST(RealMedia, Mpeg4UnderAnotherCodeIsWrittenAsXvidUnchanged) {
    REQUIRE_PROGRAM("ffmpeg");
    // Both "DIVX" and "divx" are tried because the code is case-sensitive, and the notice must
    // repeat it as the source file wrote it.
    for (const char* tag : {"FMP4", "DIVX", "DX50", "divx", "mp4v"}) {
        SCOPED_TRACE(tag);
        TempDir dir;
        const std::string plain = dir.file("plain.avi");
        ASSERT_EQ(run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-c:v",
                       "mpeg4", "-vtag", tag, "-g", "12", plain})
                      .status,
                  0);
        std::string err;
        const std::string title = authorTitle(dir, oneTitleFrom(plain, std::nullopt), err);
        // The text ends with "unchanged" and a line end, so nothing more may follow on that line.
        EXPECT_NE(err.find(plain + ": stream 0: MPEG-4 Part 2 video under \"" + tag +
                           "\" is written as \"XVID\", unchanged\n"),
                  std::string::npos)
            << err;
        const Json v = probe(title, {"-show_entries", "stream=codec_name,codec_tag_string,nb_frames"});
        ASSERT_EQ(v["streams"].size(), 1u);
        EXPECT_EQ(v["streams"][0]["codec_tag_string"], "XVID");
        // These are digests of decoded pictures: equal lists show that each frame decodes to the
        // same picture under the new code.
        EXPECT_EQ(frameDigests(title), frameDigests(plain));
    }
}

// Any file libavformat reads: an MP4 of H.264 and AAC becomes MPEG-4 Part 2 and layer III, said on the
// standard error; MPEG audio is copied as it is.
TEST(RealMedia, AnMp4OrMatroskaFileIsTranscodedWhereTheFormatCannotCarryIt) {
    REQUIRE_PROGRAM("ffmpeg");
    // One source file: its name, whose ending chooses the container, the encoders that make it,
    // and the notices author must print. The notices leave out the "vexo: " and path in front;
    // others may be printed too and do not fail the test.
    struct Case {
        const char* file;
        std::vector<std::string> codecs;
        std::vector<std::string> notices;
        int sampleRate;
    } cases[] = {
        {"film.mp4",
         {"-c:v", "libx264", "-c:a", "aac"},
         {": stream 0: h264 video of 320x240 is transcoded to MPEG-4 Part 2 (\"XVID\")",
          ": stream 1: aac audio is transcoded to MPEG audio layer III (48000 Hz, 1 channel)"},
         44100},
        // MPEG audio at 44100 Hz has frames of odd sizes: it is made again at 48000 Hz.
        {"film.mkv",
         {"-c:v", "mpeg4", "-c:a", "libmp3lame"},
         {": stream 0: mpeg4 video of 320x240 is transcoded to MPEG-4 Part 2 (\"XVID\")",
          ": stream 1: mp3 audio is transcoded to MPEG audio layer III (48000 Hz, 1 channel)"},
         44100},
        {"film.mka.mkv", {"-c:v", "mpeg4", "-c:a", "libmp3lame"}, {": stream 1: MPEG audio is copied as it is"}, 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        const std::string source = dir.file(c.file);
        std::vector<std::string> make = {"ffmpeg",
                                         "-v",
                                         "error",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "testsrc=size=320x240:rate=25:duration=2",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "sine=frequency=440:duration=2:sample_rate=" + std::to_string(c.sampleRate)};
        make.insert(make.end(), c.codecs.begin(), c.codecs.end());
        make.push_back(source);
        ASSERT_EQ(run(make).status, 0);
        std::string err;
        // Audio is stream 1 because ffmpeg puts the picture of its first input before the sound of
        // its second.
        const std::string title = authorTitle(dir, oneTitleFrom(source, 1), err);
        // Joined with the prefix and the line end, each notice must match a whole line.
        for (const std::string& notice : c.notices)
            EXPECT_NE(err.find("vexo: " + source + notice + "\n"), std::string::npos) << err;
        // With -count_frames ffprobe decodes the stream and counts, so nb_read_frames does not
        // rest on a number in the header. Two seconds at 25 a second give 50.
        const Json streams =
            probe(title, {"-count_frames", "-show_entries",
                          "stream=codec_name,codec_tag_string,width,height,nb_read_frames,sample_rate"});
        ASSERT_EQ(streams["streams"].size(), 2u) << streams.dump();
        EXPECT_EQ(streams["streams"][0]["codec_name"], "mpeg4");
        EXPECT_EQ(streams["streams"][0]["codec_tag_string"], "XVID");
        EXPECT_EQ(streams["streams"][0]["width"], 320);
        EXPECT_EQ(streams["streams"][0]["nb_read_frames"], "50");
        EXPECT_EQ(streams["streams"][1]["codec_name"], "mp3");
        // The same rate holds for the three cases on different grounds: the first two sources are
        // at 44100 Hz and are converted, the third is at 48000 Hz already and is copied.
        EXPECT_EQ(streams["streams"][1]["sample_rate"], "48000");
        const ToolResult decoded = run({"ffmpeg", "-v", "error", "-i", title, "-f", "null", "-"});
        EXPECT_EQ(decoded.status, 0);
        EXPECT_EQ(decoded.err, "");
    }
}

// The media the Windows tests play through the filter, made by the recipe they share: the title of each,
// as vexo reads it, has the source's pictures as MPEG-4 Part 2 under "XVID" and its sound as layer III.
TEST(RealMedia, TheSharedImportRecipeAuthorsPlayableTitles) {
    REQUIRE_PROGRAM("ffmpeg");
    TempDir dir;
    // The script is given the tool to run and the directory for its results, in this order.
    const ToolResult made =
        run({std::string(VEXO_SOURCE_DIR) + "/tests/tools/imported-media.sh", VEXO_TOOL_PATH, dir.path().string()});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");
    for (const char* file : {"film-title.avi", "fmp4-title.avi"}) {
        SCOPED_TRACE(file);
        const ToolResult info = runVexo({"info", "--json", dir.file(file)});
        ASSERT_EQ(info.status, 0) << info.err;
        const Json segments = Json::parse(info.out)["segments"];
        // The title is the last of three segments, at index 2, as in authorTitle.
        ASSERT_EQ(segments.size(), 3u);
        const Json& streams = segments[2]["streams"];
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_EQ(streams[0]["compression"], "XVID");
        EXPECT_EQ(streams[0]["width"], 320);
        EXPECT_EQ(streams[0]["height"], 240);
        // 2 s at 25 frames a second; a muxer may add an empty entry for a frame it skipped.
        EXPECT_GE(streams[0]["entries"], 50);
        EXPECT_LE(streams[0]["entries"], 51);
        // 0x55 is the WAVE format tag for MPEG audio layer III.
        EXPECT_EQ(streams[1]["format_tag"], 0x55);
        EXPECT_EQ(streams[1]["sample_rate"], 48000);
        EXPECT_EQ(streams[1]["channels"], 1);
        EXPECT_GT(streams[1]["entries"], 0);
    }
}

// ---- vexo render -------------------------------------------------------------------------------------

struct Packet {
    // A subpicture packet and its unpacked header. The decoder is later given the header alone, so
    // the bytes are kept beside it for as long as it is in use.
    SubpictureHeader header;
    std::vector<std::byte> bytes;
};

// The highlight packet a button's overlay names, read with the container's own parser.
Packet overlayPacket(const DemoFile& demo, const ButtonMenu& button) {
    // Follows the ids through the tree: the button's overlay id leads to a track, and the track's
    // source id to a media source. The source tells at which offset its segment begins, and the
    // track tells the stream and the entry within it.
    const auto* track =
        dynamic_cast<const MediaTrack*>(demo.tree().findByIdAndTag(button.getOverlayID(), tags::MediaTrack));
    const auto* source =
        dynamic_cast<const MediaSource*>(demo.tree().findByIdAndTag(track->getMediaSourceID(), tags::MediaSource));
    // Lets the container's parser read the authored bytes from memory, through the same interface
    // it uses for a file.
    struct Reader final : SyncReader {
        const std::vector<std::byte>& bytes;
        explicit Reader(const std::vector<std::byte>& b) : bytes(b) {}
        HResult syncRead(std::uint64_t position, std::span<std::byte> buffer) override {
            // The position is tested first so that the subtraction after it cannot wrap. With 100
            // bytes, a read of 20 at position 90 fails because 10 are left; a short read is
            // refused as a whole, not filled in part.
            if (position > bytes.size() || buffer.size() > bytes.size() - position) return kE_FAIL;
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), buffer.size(), buffer.begin());
            return kS_OK;
        }
        HResult length(std::uint64_t& total) override {
            total = bytes.size();
            return kS_OK;
        }
    } reader(demo.authored.bytes);
    SegmentHeader h;
    EXPECT_EQ(h.parse(static_cast<std::uint64_t>(source->getFileOffset()), reader), kS_OK);
    // The track id has the form of a chunk id, such as "03sb", whose digits are the stream number.
    const auto stream = static_cast<std::size_t>(chunkStreamNumber(utf16ToUtf8(track->getTrackID())));
    // The start frame serves as the index entry of the one packet this overlay shows.
    const auto entry = static_cast<std::size_t>(track->getStartFrame());
    const std::uint64_t at = *h.chunkDataPosition(stream, entry);
    Packet p;
    // Copies the chunk's data alone: the position is past the chunk's own header, and the length
    // comes from the index.
    p.bytes.assign(demo.authored.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                   demo.authored.bytes.begin() + static_cast<std::ptrdiff_t>(at + *h.index(stream).length(entry)));
    p.header = *unpackSubpictureHeader(p.bytes);
    return p;
}

TEST(RenderCommand, MenusShowTheHighlightsAndRectanglesWhereTheModelPutsThem) {
    TempDir dir;
    const DemoFile demo = authorDemo(dir, {}, DemoMedia::Real);
    // The command fills this directory with a picture for each menu, one for each of its buttons,
    // and an index.html; the three are checked in turn below.
    const std::string out = dir.file("menus");
    const ToolResult r = runVexo({"render", demo.path, "--out", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // every background decoded
    const Json description = demoDescription(DemoMedia::Real);
    std::size_t menus = 0;
    for (const LanguageMenus* language : demo.tree().getLanguageMenus()) {
        for (const MenuNode* node : language->getChildrenByTagName(tags::VexoMediaMenu)) {
            // A reference cast throws on a node of another class, which would fail the test rather
            // than skip the menu.
            const auto& menu = dynamic_cast<const VexoMediaMenu&>(*node);
            // File names are made of the language code and the object id, as in "en-menu-1.png".
            const std::string name =
                utf16ToUtf8(language->getLanguageCode()) + "-menu-" + std::to_string(menu.getObjectID()) + ".png";
            SCOPED_TRACE(name);
            ++menus;
            const RgbPicture picture = readPng(out + "/" + name);
            ASSERT_EQ(picture.width(), 720u);
            ASSERT_EQ(picture.height(), 480u);
            // Over the decoded background: its colour, not the neutral grey, in a corner nothing covers.
            const bool main =
                utf16ToUtf8(menu.getMenuName()) == "Main menu" || utf16ToUtf8(menu.getMenuName()) == "Menu principal";
            // The two languages share their backgrounds: both main menus use the first menu medium
            // and both chapter menus the second.
            const Json& colour = description["menu_media"][main ? 0 : 1]["video"]["colour"];
            const RgbColour corner = picture.at(4, 4);
            // The background has been through a lossy encoder, so each channel may be off by up to
            // 6; the highlights below are compared exactly.
            EXPECT_NEAR(corner.red, colour[0].get<int>(), 6);
            EXPECT_NEAR(corner.green, colour[1].get<int>(), 6);
            EXPECT_NEAR(corner.blue, colour[2].get<int>(), 6);
            // A picture per button shows that button's highlight alone, as when it is the current one.
            auto highlightPixels = [&](const RgbPicture& shown, const ButtonMenu& button) {
                // Returns two counts: the highlight pixels that have exactly the packet's colour
                // in the shown picture, and the highlight pixels there are.
                const Packet p = overlayPacket(demo, button);
                std::vector<std::byte> buffer;
                const auto bitmap = decodeSubpictureToBuffer(p.header, buffer);
                std::pair<std::size_t, std::size_t> matchedOfAll{0, 0};
                // A packet that does not decode leaves both counts at 0, and the ASSERT_GT on the
                // second count then reports it.
                for (std::uint32_t y = 0; bitmap && y < p.header.height; ++y) {
                    for (std::uint32_t x = 0; x < p.header.width; ++x) {
                        const std::uint8_t v = decodedPixel(*bitmap, p.header.width, p.header.height, x, y);
                        // Value 0 marks the pixels the highlight leaves open, where the background
                        // shows through, so they are not counted.
                        if (v == 0) continue;
                        const SubpictureColour c = p.header.colour(v);
                        ++matchedOfAll.second;
                        if (shown.at(p.header.left + x, p.header.top + y) == RgbColour{c.red, c.green, c.blue})
                            ++matchedOfAll.first;
                    }
                }
                return matchedOfAll;
            };
            for (const MenuNode* b : menu.getChildrenByTagName(tags::ButtonMenu)) {
                // Drops the four characters of ".png" and adds the button: "en-menu-1.png" leads
                // to names such as "en-menu-1-button-2.png".
                const std::string own =
                    name.substr(0, name.size() - 4) + "-button-" + std::to_string(b->getObjectID()) + ".png";
                SCOPED_TRACE(own);
                const RgbPicture one = readPng(out + "/" + own);
                // Each single-button picture is held against the highlights of each button in the
                // menu. Its own must match in full. For the others, less than a full match is
                // asked instead of none, since single pixels of the background may have the same
                // colour by chance.
                for (const MenuNode* c : menu.getChildrenByTagName(tags::ButtonMenu)) {
                    const auto [matched, all] = highlightPixels(one, dynamic_cast<const ButtonMenu&>(*c));
                    ASSERT_GT(all, 0u);
                    if (c == b)
                        EXPECT_EQ(matched, all) << "button " << c->getObjectID();
                    else
                        EXPECT_LT(matched, all) << "button " << c->getObjectID();
                }
            }
            // Back to the menu's main picture, which shows the highlights of its buttons all at
            // once together with their rectangles.
            for (const MenuNode* b : menu.getChildrenByTagName(tags::ButtonMenu)) {
                const auto& button = dynamic_cast<const ButtonMenu&>(*b);
                // Every highlight pixel, exactly.
                const Packet p = overlayPacket(demo, button);
                std::vector<std::byte> buffer;
                const auto bitmap = decodeSubpictureToBuffer(p.header, buffer);
                // Stops here on a failed decode, because the loop below dereferences the bitmap.
                ASSERT_TRUE(bitmap);
                std::size_t drawn = 0;
                for (std::uint32_t y = 0; y < p.header.height; ++y) {
                    for (std::uint32_t x = 0; x < p.header.width; ++x) {
                        const std::uint8_t v = decodedPixel(*bitmap, p.header.width, p.header.height, x, y);
                        if (v == 0) continue;
                        const SubpictureColour c = p.header.colour(v);
                        // Exact equality can be asked because the highlight is drawn over the
                        // decoded background and does not pass through the video encoder.
                        ASSERT_EQ(picture.at(p.header.left + x, p.header.top + y), (RgbColour{c.red, c.green, c.blue}))
                            << "button " << button.getObjectID() << " pixel " << x << "," << y;
                        ++drawn;
                    }
                }
                // Without this, a packet with no visible pixel would pass the loop without a
                // single comparison.
                EXPECT_GT(drawn, 0u);
                // The rectangle's outline, one pixel outside it.
                const auto& rect =
                    dynamic_cast<const MenuRectangle&>(*button.getChildrenByTagName(tags::MenuRectangle).front());
                // Walks the top edge, corners included: with left 100 and width 50, x runs from 99
                // to 150 in the row above the rectangle. The next loop does the same for the right
                // edge, in column 150.
                for (std::int32_t x = rect.getLeft() - 1; x <= rect.getLeft() + rect.getWidth(); ++x) {
                    EXPECT_EQ(picture.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(rect.getTop() - 1)),
                              (RgbColour{0, 255, 255}));
                }
                for (std::int32_t y = rect.getTop() - 1; y <= rect.getTop() + rect.getHeight(); ++y) {
                    EXPECT_EQ(picture.at(static_cast<std::uint32_t>(rect.getLeft() + rect.getWidth()),
                                         static_cast<std::uint32_t>(y)),
                              (RgbColour{0, 255, 255}));
                }
            }
        }
    }
    // Two languages with two menus each. The count also shows that the loops above did run.
    EXPECT_EQ(menus, 4u);
    // The contact sheet links each menu's buttons to the menus they lead to.
    std::ifstream in(out + "/index.html");
    const std::string html((std::istreambuf_iterator<char>(in)), {});
    const std::string chapters = std::to_string(demo.menuNamed(u"Chapters").getObjectID());
    EXPECT_NE(html.find("<section id=\"menu-" + chapters + "\">"), std::string::npos);
    EXPECT_NE(html.find("alt=\"Chapters\""), std::string::npos);
    // The link target is the section id checked just above, and the quotes inside the text are
    // searched for as they stand in the page.
    EXPECT_NE(html.find("go to <a href=\"#menu-" + chapters + "\">menu " + chapters + " \"Chapters\"</a>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("play chapter"), std::string::npos);
    // The "highlighted" link must name the single-button picture by the same pattern as the files
    // read above.
    const std::string playButton = std::to_string(demo.buttonNamed(u"Play").getObjectID());
    EXPECT_NE(html.find("(<a href=\"en-menu-" + std::to_string(demo.menuNamed(u"Main menu").getObjectID()) +
                        "-button-" + playButton + ".png\">highlighted</a>)"),
              std::string::npos);
    // Each language's section names the titles, chapters and tracks in its own language.
    const std::size_t french = html.find("<h2>Language \"fr\"</h2>");
    ASSERT_NE(french, std::string::npos);
    // Cuts the page at the French heading. This relies on the English section coming first, the
    // order in which the file holds its languages.
    const std::string english = html.substr(0, french), inFrench = html.substr(french);
    const std::string title = std::to_string(demo.firstTitle().getObjectID());
    // The apostrophe is looked for in its escaped form, as HTML text, while the accented letter
    // stays plain UTF-8.
    for (const auto& [section, name, track] :
         {std::tuple{english, "The feature", "\"Director&#39;s commentary\" (02wb)"},
          std::tuple{inFrench, "Le film", "\"Commentaire du réalisateur\" (02wb)"}}) {
        SCOPED_TRACE(name);
        EXPECT_NE(section.find("play title " + title + " \"" + name + "\""), std::string::npos) << section;
        EXPECT_NE(section.find(std::string("audio track ") + track), std::string::npos) << section;
    }
    // The names must be replaced and not listed side by side, so the English title may not appear
    // after the French heading.
    EXPECT_EQ(inFrench.find("The feature"), std::string::npos);
}

// A rendered frame is the picture the encoder was given, up to what MPEG-4 Part 2 loses.
TEST(RenderCommand, AFrameIsThePictureTheEncoderWasGiven) {
    // Sharp coloured edges lose some colour in any 4:2:0 video; a neighbouring frame scores well below.
    constexpr double kMinimumPsnr = 28.0;
    TempDir dir;
    const DemoFile demo = authorDemo(dir, {}, DemoMedia::Real);
    const Json video = demoDescription(DemoMedia::Real)["first_segment"]["video"];
    // The first frame, an early one, and the last of the 50.
    for (std::uint32_t frame : {0u, 7u, 49u}) {
        SCOPED_TRACE(frame);
        const std::string png = dir.file("frame" + std::to_string(frame) + ".png");
        const ToolResult r = runVexo({"render", demo.path, "--frame", std::to_string(frame), "--out", png});
        ASSERT_EQ(r.status, 0) << r.err;
        const RgbPicture rendered = readPng(png);
        const TestPictureRecipe recipe = recipeOf(video, 720, 480);
        EXPECT_GT(psnr(drawTestPicture(recipe, frame), rendered), kMinimumPsnr);
        // The threshold alone could be met by a neighbour, since the frames differ just in the
        // number and the moving square. The right frame must therefore score above the next one,
        // which catches a picture that is one frame off. For frame 49 the next is drawn from the
        // recipe, although the video ends there.
        EXPECT_GT(psnr(drawTestPicture(recipe, frame), rendered), psnr(drawTestPicture(recipe, frame + 1), rendered));
    }
}

TEST(RenderCommand, WhatCannotBeRenderedIsSaid) {
    TempDir dir;
    // Made-up video: the menus are drawn over a neutral background, and the reason is given.
    const DemoFile demo = authorDemo(dir, [](Json& d) {
        for (Json& m : d["menu_media"]) m["video"] = {{"generate", "video"}, {"frames", 10}};
    });
    // Choosing one language leaves two of the four menus to draw, hence the two messages expected
    // below.
    const ToolResult r = runVexo({"render", demo.path, "--out", dir.file("menus"), "--language", "fr"});
    // A background that cannot be decoded is not an error: the menus are still written and the
    // status stays 0.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("cannot decode the video compression \"VEXO\"; a neutral background is drawn"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(lines(r.err).size(), 2u) << r.err;  // the French menus only
    // The same corner as in the test of real backgrounds, which no highlight or outline covers.
    // Here it must be exactly the neutral grey.
    EXPECT_EQ(
        readPng(dir.file("menus") + "/fr-menu-" + std::to_string(demo.menuNamed(u"Chapitres").getObjectID()) + ".png")
            .at(4, 4),
        (RgbColour{64, 64, 64}));

    // The arguments that follow "render" and the file, and the message that must come after the
    // file's name.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The ids in the messages are the demo's own and change with its numbering. With a language
    // given, the list of menus shrinks to that language. Frames count from 0, so 50 is one past
    // the last, and without a segment given the frame is sought in segment 0.
    const Case cases[] = {
        {{"--out", dir.file("x"), "--language", "de"}, "the menu has no language \"de\" (it has \"en\", \"fr\")"},
        {{"--out", dir.file("x"), "--menu", "999"}, "there is no menu 999 (menus: 1 (en), 5 (en), 10 (fr), 14 (fr))"},
        {{"--out", dir.file("x"), "--language", "fr", "--menu", "1"},
         "there is no menu 1 in \"fr\" (menus: 10 (fr), 14 (fr))"},
        {{"--out", dir.file("x.png"), "--frame", "5", "--segment", "2"},
         "segment 2: libavcodec cannot decode the video compression \"VEXO\""},
        {{"--out", dir.file("x.png"), "--frame", "50"}, "segment 0: there is no frame 50: the video has 50"},
        {{"--out", dir.file("x.png"), "--frame", "0", "--segment", "1"}, "segment 1: it has no video stream"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", demo.path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolResult failed = runVexo(args);
        EXPECT_EQ(failed.status, 1) << c.message;
        // Compared as a whole, so one line and nothing else may be printed.
        EXPECT_EQ(failed.err, "vexo: " + demo.path + ": " + c.message + "\n");
    }
    // The cases share these two names, so checking once after the loop covers the six of them:
    // neither a directory nor a picture was left behind.
    EXPECT_FALSE(fs::exists(dir.file("x")));
    EXPECT_FALSE(fs::exists(dir.file("x.png")));
}

// ---- vexo convert ------------------------------------------------------------------------------------

TEST(ConvertCommand, TheMatroskaFileHasTheTitlesTracksChaptersAndSubtitles) {
    REQUIRE_PROGRAM("mkvmerge");
    REQUIRE_PROGRAM("ffprobe");
    TempDir dir;
    const DemoFile demo = authorDemo(dir, {}, DemoMedia::Real);
    const std::string mkv = dir.file("feature.mkv");
    const ToolResult r = runVexo({"convert", demo.path, "-o", mkv});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const ToolResult identify = run({"mkvmerge", "-J", mkv});
    ASSERT_EQ(identify.status, 0) << identify.out;
    const Json info = Json::parse(identify.out);
    EXPECT_EQ(info["container"]["properties"]["title"], "The feature");
    struct Track {
        // The fields of a track that are compared. The defaulted comparison lets the two vectors
        // be compared at once, and with them the order of the tracks.
        std::string type, codec, language, name;
        bool operator==(const Track&) const = default;
    };
    std::vector<Track> tracks;
    for (const Json& t : info["tracks"]) {
        // The name is read with a fallback because mkvmerge leaves the property out for a track
        // without one, as for the video.
        tracks.push_back({t["type"], t["codec"], t["properties"]["language"], t["properties"].value("track_name", "")});
    }
    // Matroska uses three-letter language codes: the menu's "en" becomes "eng" and "fr" becomes
    // "fre". The video has no language of its own and is "und", undetermined.
    const std::vector<Track> expected = {
        {"video", "MPEG-4p2", "und", ""},
        {"audio", "MP3", "eng", "English"},
        {"audio", "PCM", "eng", "Director's commentary"},
        {"subtitles", "VobSub", "eng", "English"},
        {"subtitles", "VobSub", "fre", "French"},
    };
    EXPECT_EQ(tracks, expected) << identify.out;

    // Chapters with the menu's names and their frames' times.
    const Json chapters = probe(mkv, {"-show_chapters"})["chapters"];
    // Asserted, because the loop below indexes three entries.
    ASSERT_EQ(chapters.size(), 3u);
    const std::pair<const char*, double> starts[] = {{"Opening", 0.0}, {"The middle", 3.0}, {"The end", 6.0}};
    for (std::size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(chapters[c]["tags"]["title"], starts[c].first);
        EXPECT_DOUBLE_EQ(std::stod(chapters[c]["start_time"].get<std::string>()), starts[c].second);
    }
    // Every subtitle packet is one event at the packet's times.
    const Json packets = demoDescription(DemoMedia::Real)["titles"][0]["subtitles"][1]["source"]["packets"];
    // s:1 is the second subtitle stream, the counterpart of subtitles[1] in the description read
    // above.
    const Json events =
        probe(mkv, {"-select_streams", "s:1", "-show_entries", "packet=pts_time,duration_time"})["packets"];
    ASSERT_EQ(events.size(), packets.size());
    for (std::size_t e = 0; e < events.size(); ++e) {
        // ffprobe gives times as strings. EXPECT_DOUBLE_EQ allows the last digits to differ, which
        // the duration needs as it is worked out here as end minus start.
        EXPECT_DOUBLE_EQ(std::stod(events[e]["pts_time"].get<std::string>()), packets[e]["start"].get<double>());
        EXPECT_DOUBLE_EQ(std::stod(events[e]["duration_time"].get<std::string>()),
                         packets[e]["end"].get<double>() - packets[e]["start"].get<double>());
    }
    const ToolResult decoded =
        run({"ffmpeg", "-v", "error", "-i", mkv, "-map", "0:v", "-map", "0:a", "-f", "null", "-"});
    EXPECT_EQ(decoded.err, "");
}

TEST(ConvertCommand, TheVideoTrackIsTheSourceChunksByteForByte) {
    REQUIRE_PROGRAM("mkvextract");
    TempDir dir;
    const DemoFile demo = authorDemo(dir, {}, DemoMedia::Real);
    const std::string mkv = dir.file("feature.mkv");
    ASSERT_EQ(runVexo({"convert", demo.path, "-o", mkv, "--title", "1"}).status, 0);
    // The blocks of the video track, as they are, against the title's video chunks in index order.
    const std::string extracted = dir.file("video.raw");
    // Track 0 is the video. With --raw the blocks are written one after another with nothing
    // added, the same form in which extract writes a single stream.
    ASSERT_EQ(run({"mkvextract", mkv, "tracks", "--raw", "0:" + extracted}).status, 0);
    const std::string source = dir.file("source.raw");
    ASSERT_EQ(runVexo({"extract", demo.path, "--segment", "4", "--stream", "0", "-o", source}).status, 0);
    // Wrapped in EXPECT_TRUE so that a mismatch does not print both files byte by byte.
    EXPECT_TRUE(readBytes(extracted) == readBytes(source));
    // The title has 250 frames, so this asks for more than 25000 bytes and keeps two empty files
    // from passing as equal.
    EXPECT_GT(readBytes(source).size(), 250u * 100);
}

TEST(ConvertCommand, EveryTitleGoesToAFileOfItsOwn) {
    REQUIRE_PROGRAM("mkvmerge");
    TempDir dir;
    const std::string file = dir.file("large.avi");
    // Found from this source file's own path, so the source tree must still be where it was when
    // the test was compiled.
    const fs::path samples = fs::path(__FILE__).parent_path() / ".." / ".." / "samples";
    ASSERT_EQ(runVexo({"author", (samples / "large" / "large.json").string(), "-o", file}).status, 0);
    const ToolResult r = runVexo({"convert", file, "-o", dir.file("out.mkv")});
    EXPECT_EQ(r.status, 0) << r.err;
    // A set holds equal titles once, so a size of 2 shows that the files carry two different
    // titles and not the same one twice.
    std::set<std::string> titles;
    for (const char* name : {"out-1.mkv", "out-2.mkv"}) {
        const ToolResult identify = run({"mkvmerge", "-J", dir.file(name)});
        ASSERT_EQ(identify.status, 0) << name;
        titles.insert(Json::parse(identify.out)["container"]["properties"].value("title", ""));
    }
    EXPECT_EQ(titles.size(), 2u);
    // With more than one title the given name is a pattern: "out.mkv" becomes "out-1.mkv" and
    // "out-2.mkv", and no file of the plain name is written.
    EXPECT_FALSE(fs::exists(dir.file("out.mkv")));
}

// The Matroska default flags are the title's default tracks: the video, its default audio, its default
// subtitles when it has them.
TEST(ConvertCommand, DefaultFlagsAreTheTitlesDefaultTracks) {
    REQUIRE_PROGRAM("mkvmerge");
    const struct {
        const char* name;
        const char* audio;        // none: the description's own default
        const char* subtitle;     // none: no default subtitles
        std::vector<bool> flags;  // video, main audio, commentary, English, French subtitles
    } cases[] = {
        {"the description's defaults", nullptr, nullptr, {true, true, false, false, false}},
        {"commentary and French subtitles", "audio-commentary", "subtitles-fr", {true, false, true, false, true}},
    };
    // Each case authors its own file, as the defaults are part of the description and so of the
    // menu tree convert reads.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const DemoFile demo = authorDemo(
            dir,
            [&](Json& d) {
                // A null pointer leaves the description untouched, so the first case tests the
                // defaults it comes with.
                if (c.audio) d["titles"][0]["default_audio"] = c.audio;
                if (c.subtitle) d["titles"][0]["default_subtitle"] = c.subtitle;
            },
            DemoMedia::Real);
        const std::string mkv = dir.file("feature.mkv");
        ASSERT_EQ(runVexo({"convert", demo.path, "-o", mkv}).status, 0);
        const ToolResult identify = run({"mkvmerge", "-J", mkv});
        ASSERT_EQ(identify.status, 0) << identify.out;
        const Json info = Json::parse(identify.out);
        std::vector<bool> flags;
        // The flags are collected in track order, which is what gives each position in the
        // expected list its meaning.
        for (const Json& t : info["tracks"]) flags.push_back(t["properties"]["default_track"].get<bool>());
        EXPECT_EQ(flags, c.flags) << identify.out;
    }
}

// A file without a menu plays as a plain file: its first segment is its one title, named after the file,
// its tracks named by their streams.
TEST(ConvertCommand, APlainFileIsItsOneTitle) {
    REQUIRE_PROGRAM("mkvmerge");
    TempDir dir;
    const DemoFile demo = authorDemo(dir, {}, DemoMedia::Real);
    const std::string plain = dir.file("feature.avi");
    // One segment written on its own is an AVI without the menu segment, so it stands in as a
    // plain file with five streams.
    ASSERT_EQ(runVexo({"extract", demo.path, "--segment", "4", "-o", plain}).status, 0);
    const std::string mkv = dir.file("feature.mkv");
    const ToolResult r = runVexo({"convert", plain, "-o", mkv});
    ASSERT_EQ(r.status, 0) << r.err;
    // The missing menu is reported, with the reason, but the conversion goes on and ends with 0.
    EXPECT_EQ(
        r.err,
        "vexo: " + plain +
            ": no menu: the second segment has no menu list (\"VMNU\"): its first segment is converted as its one title\n");
    const ToolResult identify = run({"mkvmerge", "-J", mkv});
    ASSERT_EQ(identify.status, 0) << identify.out;
    const Json info = Json::parse(identify.out);
    // The title comes from the file name without its ending, not from the menu, which would have
    // said "The feature".
    EXPECT_EQ(info["container"]["properties"]["title"], "feature");
    std::vector<std::string> tracks;
    // Joins codec, language and name into one string. The video has no name, so its entry ends in
    // a blank. "Main" and "Texte" are the streams' own names, where the menu would give "English"
    // and "French".
    for (const Json& t : info["tracks"])
        tracks.push_back(t["codec"].get<std::string>() + " " + t["properties"]["language"].get<std::string>() + " " +
                         t["properties"].value("track_name", ""));
    EXPECT_EQ(tracks, (std::vector<std::string>{"MPEG-4p2 und ", "MP3 eng Main", "PCM eng Commentary",
                                                "VobSub eng Subtitles", "VobSub fre Texte"}))
        << identify.out;

    // A plain file counts as having one title, so number 2 is refused with the reason for the
    // missing menu.
    const ToolResult second = runVexo({"convert", plain, "-o", dir.file("two.mkv"), "--title", "2"});
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err,
              "vexo: " + plain +
                  ": there is no title 2: the file has 1 (no menu: the second segment has no menu list (\"VMNU\"))\n");
    EXPECT_FALSE(fs::exists(dir.file("two.mkv")));
}

TEST(ConvertCommand, BadInputGetsAClearMessageAndNoOutput) {
    TempDir dir;
    const DemoFile demo = authorDemo(dir, {}, DemoMedia::Real);
    // Made-up video: left out and said, or refused with --strict.
    const TempDir other;
    // Authored in a directory of its own, apart from the first demo, and then copied beside it
    // under another name, so that neither file can take the other's place.
    const DemoFile madeUp = authorDemo(other, [](Json& d) {
        d["titles"][0]["video"] = {{"generate", "video"}, {"frames", 250}};
    });
    const std::string madeUpPath = dir.file("made-up.avi");
    fs::copy_file(madeUp.path, madeUpPath);
    const ToolResult leftOut = runVexo({"convert", madeUpPath, "-o", dir.file("ok.mkv")});
    EXPECT_EQ(leftOut.status, 0) << leftOut.err;
    // Without --strict a track that cannot be carried is dropped with one message, and the rest of
    // the title is still written. The third case below runs the same file with --strict and
    // expects a failure.
    EXPECT_EQ(leftOut.err,
              "vexo: " + madeUpPath +
                  ": title 1: stream 0: libavcodec knows no codec for the video compression \"VEXO\"; left out\n");
    EXPECT_TRUE(fs::exists(dir.file("ok.mkv")));

    // The title segment's header, broken.
    std::vector<std::byte> broken = demo.authored.bytes;
    // The segment's offset in the file. The four bytes written there replace the tag a segment
    // must begin with, so its header no longer parses while the menu still points to it.
    const std::uint64_t title = demo.segmentOf("feature");
    std::copy_n(reinterpret_cast<const std::byte*>("JUNK"), 4, broken.begin() + static_cast<std::ptrdiff_t>(title));
    const std::string brokenPath = dir.file("broken.avi");
    writeBytes(brokenPath, broken);

    // A full command line, the file the message must name, and the start of that message.
    struct Case {
        std::vector<std::string> args;
        std::string file;
        std::string message;
    };
    const std::string out = dir.file("out.mkv");
    // The second case names the input as the output and must be refused before anything is
    // written. The last message ends with a colon and a blank, since the parser's own reason
    // follows and is not compared.
    const Case cases[] = {
        {{"convert", demo.path, "-o", out, "--title", "2"},
         demo.path,
         "there is no title 2: the file has 1 (numbered from 1)"},
        {{"convert", demo.path, "-o", demo.path}, demo.path, "cannot write: it is the file being read"},
        {{"convert", madeUpPath, "-o", out, "--strict"},
         madeUpPath,
         "title 1: stream 0: libavcodec knows no codec for the video compression \"VEXO\""},
        {{"convert", brokenPath, "-o", out},
         brokenPath,
         "title 1: the segment at offset " + std::to_string(title) + " does not parse: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Lists the directory before the run. Comparing it with the listing afterwards catches a
        // leftover under any name, such as a half-written or temporary file, and not just the
        // output asked for.
        const std::set<fs::path> before(fs::directory_iterator(dir.path()), fs::directory_iterator());
        const ToolResult r = runVexo(c.args);
        EXPECT_EQ(r.status, 1);
        // rfind with position 0 can match at the start alone, so this asks whether the error
        // output begins with the text.
        EXPECT_EQ(r.err.rfind("vexo: " + c.file + ": " + c.message, 0), 0u) << r.err;
        EXPECT_EQ(std::set<fs::path>(fs::directory_iterator(dir.path()), fs::directory_iterator()), before);
    }
    // The listings compare names and not contents, so the file that was named as its own output is
    // compared byte for byte here.
    EXPECT_TRUE(readBytes(demo.path) == demo.authored.bytes);
}

}  // namespace
}  // namespace vexo::tooltest
