/*
 * Checks that `vexo subs` decodes subtitle packets to PNG pictures and writes an index of them.
 * makeSubsFile() encodes known bitmaps into a two-segment file and keeps each one as a
 * WrittenPacket, from which indexLine() gives the expected index row and expectPicture() the
 * expected pixels. The tests run the tool into a folder of their own and compare what it leaves
 * there with those packets. Others cover the JSON form, the selections, a packet that cannot be
 * decoded and requests that must be refused.
 */
#include <png.h>

#include <gtest/gtest.h>

#include <cstdio>

#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ToolRunner.h"
#include "authoring/FileWriter.h"
#include "authoring/SubpictureEncoder.h"

namespace vexo::tooltest {
namespace {

// A packet written into the file, and the index line `subs` is to print for it.
struct WrittenPacket {
    std::size_t segment, stream, entry;
    SubpictureHeader fields;
    SubpictureBitmap bitmap;
    std::string timeRange;
    std::int64_t start, end;
    std::string file;  // "" when no picture is written
};

SubpictureBitmap pattern(std::uint16_t width, std::uint16_t height, unsigned seed) {
    SubpictureBitmap b(width, height);
    for (std::uint32_t line = 0; line < height; ++line)
        for (std::uint32_t x = 0; x < width; ++x)
            b.at(x, line) = static_cast<std::uint8_t>((x / (1 + seed % 5) + line * seed) % 4);
    return b;
}

WrittenPacket packet(std::size_t segment, std::size_t stream, std::size_t entry, TimeRange times,
                     SubpictureBitmap bitmap, std::uint16_t left, std::uint16_t top) {
    // The bitmap is moved into the packet here, so the lines below must read its size from
    // p.bitmap and not from the parameter.
    WrittenPacket p{segment, stream, entry, {}, std::move(bitmap), formatTimeRange(times), times.start, times.end, ""};
    p.fields.setTimeRange(p.timeRange);
    p.fields.left = left;
    p.fields.top = top;
    // Right and bottom lie one past the last pixel: a picture 37 wide at left 100 has right 137.
    p.fields.right = static_cast<std::uint16_t>(left + p.bitmap.width);
    p.fields.bottom = static_cast<std::uint16_t>(top + p.bitmap.height);
    // Each value gets a colour of its own, and blue also depends on the stream, so a palette taken
    // from another stream's packet would show. Colour 1 on stream 2 is (80, 160, 40).
    for (std::size_t i = 0; i < kSubpictureColourCount; ++i)
        p.fields.setColour(i, {static_cast<std::uint8_t>(10 + 70 * i), static_cast<std::uint8_t>(200 - 40 * i),
                               static_cast<std::uint8_t>(30 * i + 5 * stream)});
    // A bitmap without width or height has no pixels to write, so its file stays "" and the index
    // shows "-".
    if (p.bitmap.width > 0 && p.bitmap.height > 0)
        p.file = "segment" + std::to_string(segment) + "-stream" + std::to_string(stream) + "-entry" +
                 std::to_string(entry) + ".png";
    return p;
}

// An ordinary segment with a video, an audio and two subtitle streams, and a menu segment with a
// highlight stream; the subtitle packets hold real bitmaps of odd and even sizes.
struct SubsFile {
    FileWriter file;
    std::vector<WrittenPacket> packets;  // in the order `subs` lists them
};

SubsFile makeSubsFile() {
    SubsFile f;
    // Must be in order of segment, stream and entry, because the tests join the index lines in
    // this order and the chunks are added in it too: an entry number has to equal the count of
    // earlier packets of the same stream. The times are whole milliseconds, as the packet's time
    // text goes no finer. The fourth packet is 0 pixels wide and so has a row but no picture.
    f.packets = {
        packet(0, 2, 0, {15'000'000, 40'000'000}, pattern(37, 9, 1), 100, 400),
        packet(0, 2, 1, {600'000'000, 36'002'500'000}, pattern(720, 64, 2), 0, 416),
        packet(0, 3, 0, {20'000'000, 30'000'000}, pattern(1, 1, 3), 5, 6),
        packet(0, 3, 1, {50'000'000, 60'000'000}, SubpictureBitmap(0, 4), 0, 0),
        packet(1, 1, 0, {10'000, 3'599'999'990'000}, pattern(120, 31, 4), 300, 200),
    };
    SegmentWriter first;
    first.addStream(videoStream(FourCC("VEXO"), 720, 480));
    first.addStream(audioStream(pcmFormat(2, 48000)));
    first.addStream(subtitleStream(720, 480));
    first.addStream(subtitleStream(720, 480, FourCC("VQSB")));
    SegmentWriter menu = SegmentWriter::menuSegment();
    menu.addStream(videoStream(FourCC("VEX5"), 720, 480));
    menu.addStream(subtitleStream(720, 480));
    const std::vector<std::byte> frame(11, std::byte{'v'});
    for (const WrittenPacket& p : f.packets) {
        SegmentWriter& s = p.segment == 0 ? first : menu;
        s.addMediaChunk(0, ChunkType::CompressedVideo, frame, true);
        s.addMediaChunk(static_cast<unsigned>(p.stream), ChunkType::Subtitle, encodeSubtitlePacket(p.fields, p.bitmap));
    }
    // Stream 1 gets data here as well, so choosing stream 1 has an audio chunk in segment 0 to
    // pass over.
    first.addMediaChunk(1, ChunkType::Audio, frame, true);
    f.file.addSegment(first);
    f.file.addSegment(menu);
    return f;
}

// 100-ns units in seconds, seven decimals.
std::string seconds(std::int64_t units) {
    char text[40];
    // The fraction is padded to seven digits: 36,002,500,000 units give 3600.2500000. Units are
    // expected to be 0 or more.
    std::snprintf(text, sizeof text, "%lld.%07lld", static_cast<long long>(units / 10'000'000),
                  static_cast<long long>(units % 10'000'000));
    return text;
}

// A packet without pixels still has its sizes and edges listed; only its file column is "-".
std::string indexLine(const WrittenPacket& p) {
    std::ostringstream out;
    out << p.segment << '\t' << p.stream << '\t' << p.entry << '\t' << p.start << '\t' << p.end << '\t'
        << p.bitmap.width << '\t' << p.bitmap.height << '\t' << p.fields.left << '\t' << p.fields.top << '\t'
        << p.fields.right << '\t' << p.fields.bottom << '\t' << (p.file.empty() ? "-" : p.file) << '\t'
        << seconds(p.start) << '\t' << seconds(p.end) << '\n';
    return out.str();
}

constexpr const char* kIndexHeader =
    "segment\tstream\tentry\tstart\tend\twidth\theight\tleft\ttop\tright\tbottom\tfile\tstart_time\tend_time\n";

std::string readText(const std::filesystem::path& path) {
    const auto bytes = readBytes(path.string());
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Checks a written picture: an 8-bit palette PNG whose pixels, read as RGBA, are the bitmap's values
// through the packet's colours, colour 0 transparent unless opaque.
void expectPicture(const std::filesystem::path& path, const WrittenPacket& p, bool opaque) {
    SCOPED_TRACE(path.string());
    const auto bytes = readBytes(path.string());
    // Guards the reads of bytes 24 and 25 below. A PNG starts with an 8-byte signature, the 8-byte
    // length and type of its first chunk, and 4 bytes each of width and height, which puts the bit
    // depth at 24.
    ASSERT_GT(bytes.size(), 26u);
    EXPECT_EQ(std::to_integer<int>(bytes[24]), 8);                       // bit depth
    EXPECT_EQ(std::to_integer<int>(bytes[25]), PNG_COLOR_TYPE_PALETTE);  // colour type
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A palette PNG keeps its transparency in a tRNS chunk, so the chunk must be there exactly
    // when colour 0 is to be transparent.
    EXPECT_EQ(text.find("tRNS") != std::string::npos, !opaque);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) << image.message;
    // Set between the two read calls: the first fills in the image's own format, and the second
    // converts to the one set here, which also decides the buffer size below.
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) << image.message;
    // The loops run over the picture's size but index the bitmap, so a mismatch has to stop the
    // check here.
    ASSERT_EQ(image.width, p.bitmap.width);
    ASSERT_EQ(image.height, p.bitmap.height);
    // Counted and reported once, as a wrong 720 by 64 picture could otherwise fail 46,080 times.
    std::size_t wrong = 0;
    for (std::uint32_t line = 0; line < image.height; ++line) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint8_t value = p.bitmap.at(x, line);
            const SubpictureColour c = p.fields.colour(value);
            const png_byte* px = &rgba[(std::size_t{line} * image.width + x) * 4];
            const int alpha = (value == 0 && !opaque) ? 0 : 255;
            // Where a pixel is to be transparent only its alpha is compared, as its colour cannot
            // be seen.
            if (px[3] != alpha || (alpha != 0 && (px[0] != c.red || px[1] != c.green || px[2] != c.blue))) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0u) << "pixels that differ from the bitmap";
}

TEST(SubsCommand, DecodesEveryPacketToAPictureWithAnIndex) {
    TempDir dir;
    const SubsFile f = makeSubsFile();
    writeBytes(dir.file("in.avi"), f.file.bytes());
    const ToolResult r = runVexo({"subs", dir.file("in.avi"), "--out", dir.file("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    std::string expected = kIndexHeader;
    for (const WrittenPacket& p : f.packets) expected += indexLine(p);
    EXPECT_EQ(readText(dir.path() / "out" / "index.tsv"), expected);
    std::size_t pictures = 0;
    for (const WrittenPacket& p : f.packets) {
        if (p.file.empty()) continue;
        expectPicture(dir.path() / "out" / p.file, p, false);
        ++pictures;
    }
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "out")) files += entry.is_regular_file();
    // Four pictures and index.tsv make five files.
    EXPECT_EQ(files, pictures + 1);  // nothing for the packet without pixels
}

// --json prints the index as well: an object per packet with the written packet's values, null for "-".
TEST(SubsCommand, JsonIsTheIndexAsObjects) {
    TempDir dir;
    const SubsFile f = makeSubsFile();
    writeBytes(dir.file("in.avi"), f.file.bytes());
    const ToolResult r = runVexo({"subs", dir.file("in.avi"), "-o", dir.file("out"), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Parsing the whole standard output also shows that nothing but the JSON is printed there.
    const nlohmann::json rows = nlohmann::json::parse(r.out);
    ASSERT_EQ(rows.size(), f.packets.size());
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const WrittenPacket& p = f.packets[n];
        SCOPED_TRACE(n);
        EXPECT_EQ(rows[n]["segment"], p.segment);
        EXPECT_EQ(rows[n]["entry"], p.entry);
        EXPECT_EQ(rows[n]["start"], p.start);
        EXPECT_EQ(rows[n]["end_time"].get<double>(), static_cast<double>(p.end) / 10'000'000);
        EXPECT_EQ(rows[n]["width"], p.bitmap.width);
        if (p.file.empty())
            EXPECT_TRUE(rows[n]["file"].is_null());
        else
            EXPECT_EQ(rows[n]["file"], p.file);
    }
    // The index file is still written when --json is given; its first column name is enough to
    // tell.
    EXPECT_EQ(readText(dir.path() / "out" / "index.tsv").substr(0, 8), "segment\t");
}

TEST(SubsCommand, OpaqueKeepsColourZeroVisible) {
    TempDir dir;
    const SubsFile f = makeSubsFile();
    writeBytes(dir.file("in.avi"), f.file.bytes());
    const ToolResult r = runVexo({"subs", dir.file("in.avi"), "--out", dir.file("out"), "--opaque"});
    ASSERT_EQ(r.status, 0) << r.err;
    expectPicture(dir.path() / "out" / f.packets[0].file, f.packets[0], true);
}

TEST(SubsCommand, SegmentAndStreamChooseThePackets) {
    TempDir dir;
    const SubsFile f = makeSubsFile();
    writeBytes(dir.file("in.avi"), f.file.bytes());
    struct Case {
        std::vector<std::string> options;
        std::vector<std::size_t> packets;
    };
    // The numbers on the right are places in SubsFile::packets.
    const Case cases[] = {
        {{"--segment", "1"}, {4}},
        {{"--stream", "3"}, {2, 3}},
        {{"--segment", "0", "--stream", "2"}, {0, 1}},
        {{"--stream", "1"}, {4}},  // stream 1 is audio in segment 0 and the highlights in segment 1
    };
    int n = 0;
    for (const Case& c : cases) {
        // A folder for each case, so an index left by an earlier case cannot be taken for this
        // one's.
        const std::string out = dir.file("out" + std::to_string(n++));
        std::vector<std::string> args = {"subs", dir.file("in.avi"), "--out", out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolResult r = runVexo(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::string expected = kIndexHeader;
        for (std::size_t i : c.packets) expected += indexLine(f.packets[i]);
        EXPECT_EQ(readText(std::filesystem::path(out) / "index.tsv"), expected);
    }
}

TEST(SubsCommand, ReportsWhatCannotBeDecodedAndGoesOn) {
    TempDir dir;
    SegmentWriter s;
    s.addStream(videoStream(FourCC("VEXO"), 720, 480));
    s.addStream(subtitleStream(720, 480));
    // Entry 1, because the short packet is added first and takes entry 0. That order also shows
    // that decoding goes on after a failure.
    WrittenPacket good = packet(0, 1, 1, {10'000'000, 20'000'000}, pattern(8, 2, 1), 0, 0);
    // 32 bytes: a whole time range of 27 characters, then 5 more, which is short of the 53-byte
    // header. The times can therefore still be listed, while the seven columns from width to file
    // are "-".
    const std::string text = "[00:00:01.000-00:00:02.000]short";
    std::vector<std::byte> shortPacket;
    for (char c : text) shortPacket.push_back(static_cast<std::byte>(c));
    s.addMediaChunk(1, ChunkType::Subtitle, shortPacket);
    s.addMediaChunk(1, ChunkType::Subtitle, encodeSubtitlePacket(good.fields, good.bitmap));
    FileWriter file;
    file.addSegment(s);
    writeBytes(dir.file("in.avi"), file.bytes());

    const ToolResult r = runVexo({"subs", dir.file("in.avi"), "--out", dir.file("out")});
    // The status reports the failure even though the index and the good picture are written.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vexo: " + dir.file("in.avi") +
                         ": segment 0 stream 1 entry 0: the packet is shorter than its 53-byte header\n");
    EXPECT_EQ(readText(dir.path() / "out" / "index.tsv"),
              std::string(kIndexHeader) + "0\t1\t0\t10000000\t20000000\t-\t-\t-\t-\t-\t-\t-\t1.0000000\t2.0000000\n" +
                  indexLine(good));
    expectPicture(dir.path() / "out" / good.file, good, false);
}

TEST(SubsCommand, RefusesWhatItCannotUse) {
    TempDir dir;
    const SubsFile f = makeSubsFile();
    writeBytes(dir.file("in.avi"), f.file.bytes());
    writeBytes(dir.file("empty.avi"), {});
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // "" when only the status matters
    };
    // Segments are 0 and 1, so 2 is the first absent one. Stream 0 of segment 0 exists but is
    // video, which subs must refuse by saying that it is no subtitle stream. Status 2 is for the
    // incomplete command line, 1 for the rest.
    const Case cases[] = {
        {{"subs", dir.file("missing.avi"), "--out", dir.file("o1")}, 1, ""},
        {{"subs", dir.file("empty.avi"), "--out", dir.file("o2")},
         1,
         "vexo: " + dir.file("empty.avi") + ": not an AVI file: it is empty\n"},
        {{"subs", dir.file("in.avi"), "--out", dir.file("o3"), "--segment", "2"},
         1,
         "vexo: " + dir.file("in.avi") + ": there is no segment 2: the file has 2\n"},
        {{"subs", dir.file("in.avi"), "--out", dir.file("o4"), "--segment", "0", "--stream", "0"},
         1,
         "vexo: " + dir.file("in.avi") + ": segment 0 has no subtitle stream 0\n"},
        {{"subs", dir.file("in.avi"), "--out", dir.file("in.avi")}, 1, ""},  // the folder is a file
        {{"subs", dir.file("in.avi")}, 2, ""},                               // no --out
    };
    for (const Case& c : cases) {
        const ToolResult r = runVexo(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1] << " " << r.err;
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
        // Even where the text is left open, a refusal must say something on the standard error.
        EXPECT_NE(r.err, "");
    }
}

}  // namespace
}  // namespace vexo::tooltest
