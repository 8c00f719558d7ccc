// A plain AVI in the layout common muxers write can be a title's media; its chunks arrive unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "authoring/Authoring.h"
#include "authoring/AuthoringError.h"
#include "authoring/Description.h"
#include "authoring/PlainAviImport.h"
#include "container/SegmentHeader.h"
#include "container/SyncReader.h"
#include "support/ByteWriter.h"

namespace vexo {
namespace {

// A chunk or list written as muxers write it: its size, then its data padded to an even length.
class RiffWriter {
public:
    // The size field holds the length without the padding: 5 bytes of data give a size of 5 but
    // take 4 + 4 + 5 + 1 = 14 bytes in the file. A reader that goes by the size alone lands one
    // byte before the next chunk.
    void chunk(FourCC id, std::span<const std::byte> data) {
        w_.writeFourCC(id);
        w_.writeU32LE(static_cast<std::uint32_t>(data.size()));
        w_.writeBytes(data);
        if (data.size() % 2 != 0) w_.writeU8(0);
    }
    // Writes a size of 0 as a placeholder and returns the offset of the id, which close() needs to
    // fill the size in.
    std::size_t open(FourCC id, FourCC type) {
        const std::size_t at = w_.size();
        w_.writeFourCC(id);
        w_.writeU32LE(0);
        w_.writeFourCC(type);
        return at;
    }
    // Counts what follows the size field up to the present end, so a list must be closed right
    // after its last chunk and before the list around it. A list with nothing in it gets 12 - 8 =
    // 4, the size of its type.
    void close(std::size_t at) { w_.patchU32LE(at + 4, static_cast<std::uint32_t>(w_.size() - at - 8)); }
    std::size_t size() const { return w_.size(); }
    std::vector<std::byte> take() { return w_.take(); }

private:
    ByteWriter w_;
};

std::vector<std::byte> bytesOf(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int v : values) out.push_back(std::byte(static_cast<std::uint8_t>(v)));
    return out;
}

// Byte i is seed * 31 + i * 7 modulo 256, so seed 1 gives 31, 38, 45 and so on. Different seeds
// below 256 start with different bytes, which tells chunks of equal length apart when a test
// compares them.
std::vector<std::byte> patterned(std::size_t n, int seed) {
    std::vector<std::byte> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = std::byte(static_cast<std::uint8_t>(seed * 31 + i * 7));
    return out;
}

// One chunk as the tests expect it back: the data without its padding byte, and the key flag that
// its index entry carries.
struct PlainChunk {
    FourCC id;
    std::vector<std::byte> data;
    bool key;
};

// The file's bytes together with what was put into them, so that a test compares against the input
// and not against a second parser.
struct PlainFile {
    std::vector<std::byte> bytes;
    std::vector<PlainChunk> chunks;  // in file order
    std::vector<std::byte> videoFormat;
    std::vector<std::byte> audioFormat;
};

// MPEG layer III with its 12 extra bytes.
std::vector<std::byte> mpegFormat() {
    WaveFormatEx wave;
    wave.formatTag = 0x55;
    wave.channels = 2;
    wave.samplesPerSec = 44100;
    wave.avgBytesPerSec = 16000;
    wave.blockAlign = 1152;
    // Must equal the number of extra bytes written below; the whole format is then 18 + 12 = 30
    // bytes.
    wave.cbSize = 12;
    ByteWriter af;
    writeRecord(af, wave);
    af.writeBytes(bytesOf({1, 0, 2, 0, 0, 0, 0x9F, 1, 1, 0, 0x71, 5}));
    return af.take();
}

// Video 00dc (XVID, 25 fps, every third frame a key frame), audio 01wb (MPEG by default), a text stream
// 02tx that a segment cannot hold; chunks of odd sizes; a JUNK chunk, an odml list, an INFO list, a "rec "
// list, a standard index chunk in the movi list and an idx1 index whose offsets count from the movi list.
PlainFile commonLayout(std::vector<std::byte> audioFormat = mpegFormat()) {
    PlainFile out;
    RiffWriter w;
    // Opened first, so it stands at offset 0 and the writer's offsets are also offsets in the
    // file.
    const std::size_t riff = w.open(FourCC("RIFF"), FourCC("AVI "));
    const std::size_t hdrl = w.open(FourCC("LIST"), FourCC("hdrl"));
    ByteWriter avih;
    // The fields go out in the order of the AVI main header: 40000 microseconds a frame is 25 fps,
    // then among others 6 frames, 3 streams and 320 x 240. They have to agree with the stream
    // headers and chunks written below.
    for (std::uint32_t v : {40000u, 100000u, 0u, 0x910u, 6u, 0u, 3u, 65536u, 320u, 240u, 0u, 0u, 0u, 0u})
        avih.writeU32LE(v);
    w.chunk(FourCC("avih"), avih.bytes());

    // Streams get their numbers from the order of these calls: the first is stream 0, whose chunks
    // are "00dc", the second is stream 1 with "01wb", the third stream 2 with "02tx".
    auto streamList = [&](const StreamHeader& header, const std::vector<std::byte>& format, const char* name) {
        const std::size_t strl = w.open(FourCC("LIST"), FourCC("strl"));
        ByteWriter h;
        writeRecord(h, header);
        w.chunk(FourCC("strh"), h.bytes());
        w.chunk(FourCC("strf"), format);
        ByteWriter n;
        n.writeBytes(std::string_view(name));
        // The string view leaves the terminating zero out, so it is added here. "Camera 1" becomes
        // 9 bytes and thus a padded chunk; the parser is expected to give the name back without
        // the zero.
        n.writeU8(0);
        w.chunk(FourCC("strn"), n.bytes());
        w.chunk(FourCC("indx"), patterned(24, 9));  // a super index, not needed
        w.close(strl);
    };
    StreamHeader video;
    video.fccType = FourCC("vids");
    video.fccHandler = FourCC("XVID");
    // rate / scale is the number of frames a second, 25 / 1, and length is the number of video
    // chunks the loop below writes.
    video.scale = 1;
    video.rate = 25;
    video.length = 6;
    video.suggestedBufferSize = 4096;
    video.quality = 0xFFFFFFFF;
    video.frame = {0, 0, 320, 240};
    BitmapInfoHeader bitmap;
    bitmap.width = 320;
    bitmap.height = 240;
    bitmap.bitCount = 24;
    bitmap.compression = FourCC("XVID");
    bitmap.sizeImage = 320 * 240 * 3;
    ByteWriter vf;
    writeRecord(vf, bitmap);
    out.videoFormat = vf.take();
    streamList(video, out.videoFormat, "Camera 1");

    StreamHeader audio;
    audio.fccType = FourCC("auds");
    audio.flags = 0;
    // One unit lasts 1152 / 44100 of a second, about 26 ms. The length of 5 matches the five audio
    // chunks below.
    audio.scale = 1152;
    audio.rate = 44100;
    audio.length = 5;
    audio.suggestedBufferSize = 1044;
    audio.quality = 0xFFFFFFFF;
    out.audioFormat = std::move(audioFormat);
    streamList(audio, out.audioFormat, "Audio");

    StreamHeader text;
    text.fccType = FourCC("txts");
    streamList(text, patterned(8, 3), "Text");

    const std::size_t odml = w.open(FourCC("LIST"), FourCC("odml"));
    w.chunk(FourCC("dmlh"), patterned(248, 1));
    w.close(odml);
    w.close(hdrl);
    // An odd size on purpose: with 1021 bytes and one of padding, a walk that forgets the padding
    // misses the INFO list that follows.
    w.chunk(FourCC("JUNK"), std::vector<std::byte>(1021));
    const std::size_t info = w.open(FourCC("LIST"), FourCC("INFO"));
    w.chunk(FourCC("ISFT"), bytesOf({'m', 'u', 'x', 0}));
    w.close(info);

    const std::size_t movi = w.open(FourCC("LIST"), FourCC("movi"));
    std::vector<IndexEntry> index;
    // Writes one media chunk, its index entry and the expected result together, so the three
    // cannot drift apart. JUNK, "ix00" and the "rec " header bypass it and so get no index entry.
    auto media = [&](FourCC id, std::vector<std::byte> data, bool key) {
        // Taken before the chunk is written, while the writer's size is still the offset of the
        // chunk's id. Offsets count from the "movi" type, 8 bytes into the list: the first chunk
        // follows the 12-byte list header and the 12-byte "ix00", so its offset is 24 - 8 = 16.
        index.push_back({id, key ? layout::kKeyFlag : 0u, static_cast<std::uint32_t>(w.size() - movi - 8),
                         static_cast<std::uint32_t>(data.size())});
        w.chunk(id, data);
        // Moves the data away, so it has to come after the index entry and the chunk have used it.
        out.chunks.push_back({id, std::move(data), key});
    };
    // An empty list serves as the index chunk: id, size 4 and four zero bytes. A walk through the
    // movi list must step over it to reach the first frame.
    const std::size_t ix = w.open(FourCC("ix00"), FourCC("\0\0\0\0"));
    w.close(ix);
    // Gives 6 video chunks, 5 audio chunks and 1 text chunk; the last frame has no audio after it,
    // so the streams differ in their counts.
    for (int frame = 0; frame < 6; ++frame) {
        std::size_t rec = 0;
        // Puts the third frame and its audio one level deeper. Their index offsets still count
        // from the movi list, since they are taken from the writer's size.
        if (frame == 2) rec = w.open(FourCC("LIST"), FourCC("rec "));
        // Sizes run 101, 103 up to 111, and frames 0 and 3 are the key frames.
        media(FourCC("00dc"), patterned(101 + frame * 2, frame), frame % 3 == 0);  // odd sizes, padded
        if (frame < 5) media(FourCC("01wb"), patterned(417, 50 + frame), true);
        if (frame == 1) media(FourCC("02tx"), patterned(5, 7), true);
        if (frame == 2) w.close(rec);
    }
    w.chunk(FourCC("JUNK"), std::vector<std::byte>(4));
    w.close(movi);
    ByteWriter idx;
    // Twelve entries of 16 bytes, in file order. BrokenPlainAvi relies on the first entry coming
    // right after the chunk's header.
    for (const IndexEntry& e : index) writeRecord(idx, e);
    w.chunk(FourCC("idx1"), idx.bytes());
    w.close(riff);
    out.bytes = w.take();
    return out;
}

TEST(PlainAviImport, ReadsEveryStreamOfTheCommonLayout) {
    const PlainFile file = commonLayout();
    const PlainAvi avi = PlainAvi::parse(file.bytes);
    ASSERT_EQ(avi.streams().size(), 3u);
    EXPECT_EQ(avi.streams()[0].kind, StreamKind::Video);
    EXPECT_EQ(avi.streams()[1].kind, StreamKind::Audio);
    EXPECT_EQ(avi.streams()[2].kind, StreamKind::None);
    EXPECT_EQ(avi.streams()[0].format, file.videoFormat);
    EXPECT_EQ(avi.streams()[1].format, file.audioFormat);
    EXPECT_EQ(avi.streams()[0].name, "Camera 1");
    EXPECT_EQ(avi.streams()[1].header.scale, 1152u);
    // The text stream's "02tx" chunks are no stream data a segment can hold.
    EXPECT_TRUE(avi.streams()[2].chunks.empty());
    for (std::size_t s = 0; s < 2; ++s) {
        std::vector<const PlainChunk*> expected;
        for (const PlainChunk& c : file.chunks) {
            // The second character of the id is the last digit of the stream number: "01wb" gives
            // 1. This holds for fewer than ten streams.
            if (c.id.chars[1] - '0' == static_cast<int>(s)) expected.push_back(&c);
        }
        // Asserted, since the loop below indexes the parsed chunks by the expected count.
        ASSERT_EQ(avi.streams()[s].chunks.size(), expected.size()) << "stream " << s;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto data = avi.data(avi.streams()[s].chunks[i]);
            // Given both ends of both ranges, the comparison also checks the length: a 101-byte
            // chunk returned with its padding byte would fail.
            EXPECT_TRUE(std::equal(data.begin(), data.end(), expected[i]->data.begin(), expected[i]->data.end()));
            EXPECT_EQ(avi.streams()[s].chunks[i].key, expected[i]->key);
        }
    }
}

// A file with one title whose video and audio are the plain file's streams 0 and 1.
AuthoredFile authorTitleFrom(const PlainFile& plain) {
    // The description names its media by path, so the plain file has to be on disk. The process id
    // keeps test processes running at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("vexo-plain-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        // The enclosing block closes the stream, so all bytes are in the file before authorFile()
        // opens it.
        std::ofstream out(folder / "camera.avi", std::ios::binary);
        out.write(reinterpret_cast<const char*>(plain.bytes.data()), static_cast<std::streamsize>(plain.bytes.size()));
    }
    Description d;
    d.folder = folder.string();
    d.languages.push_back({"en", "l", "m", std::nullopt, {}});
    d.languages[0].menus.push_back({"m", "menu", u"Menu", "other", std::nullopt, std::nullopt, {}, {}, {}});
    TitleDescription title;
    title.id = "t";
    title.names = {{"en", u"Camera"}};
    title.video.how = AviStreamSource{"camera.avi", 0};
    TrackDescription audio;
    audio.id = "a";
    // The language and the type code make up the name that the tests expect on the segment's audio
    // stream, "- en;02".
    audio.language = "en";
    audio.typeCode = "02";
    audio.names = {{"en", u"English"}};
    audio.source.how = AviStreamSource{"camera.avi", 1};
    title.audio.push_back(audio);
    d.titles.push_back(title);

    // Removes the folder when the function is left, also when authorFile() throws, as the cbSize
    // test makes it do. The folder has to last until authorFile() is done, because chunks are read
    // from the plain file while the output is written.
    struct RemoveFolder {
        std::filesystem::path folder;
        ~RemoveFolder() { std::filesystem::remove_all(folder); }
    } removeFolder{folder};
    return authorFile(d);
}

TEST(PlainAviImport, ChunksArriveUnchangedInATitleSegment) {
    const PlainFile plain = commonLayout();
    const AuthoredFile file = authorTitleFrom(plain);
    const AuthoredSegment& segment = file.segments.back();
    ASSERT_EQ(segment.role, AuthoredSegment::Role::Title);

    MemoryReader reader(file.bytes);
    SegmentHeader header;
    ASSERT_EQ(header.parse(segment.layout.start, reader), kS_OK) << (header.error() ? header.error()->reason : "");
    // Only the two streams the description refers to are carried over; the text stream is left
    // behind.
    ASSERT_EQ(header.streamCount(), 2u);
    const auto format = header.formatBlock(0);
    EXPECT_TRUE(std::equal(format.begin(), format.end(), plain.videoFormat.begin(), plain.videoFormat.end()));
    const auto wave = header.formatBlock(1);
    EXPECT_TRUE(std::equal(wave.begin(), wave.end(), plain.audioFormat.begin(), plain.audioFormat.end()));
    // The name comes from the track's description, not from the "Audio" that the plain file gives
    // this stream.
    EXPECT_EQ(header.name(1), "- en;02");
    // In units of 100 ns: 1 / 25 of a second is 400000.
    EXPECT_EQ(header.averageFrameDuration(), 400000);

    for (std::size_t s = 0; s < 2; ++s) {
        std::vector<const PlainChunk*> expected;
        for (const PlainChunk& c : plain.chunks) {
            if (c.id.chars[1] - '0' == static_cast<int>(s)) expected.push_back(&c);
        }
        ASSERT_EQ(header.entryCount(s), expected.size()) << "stream " << s;
        for (std::size_t e = 0; e < expected.size(); ++e) {
            const std::uint64_t at = *header.chunkDataPosition(s, e);
            // Checked before the bytes, because the comparison below takes its length from the
            // expected data and would not notice a longer entry.
            ASSERT_EQ(*header.index(s).length(e), expected[e]->data.size());
            EXPECT_TRUE(std::equal(expected[e]->data.begin(), expected[e]->data.end(),
                                   file.bytes.begin() + static_cast<std::ptrdiff_t>(at)))
                << "stream " << s << " entry " << e;
            EXPECT_EQ(header.index(s).isKey(e), expected[e]->key);
        }
    }
}

// Writes the 18-byte record and then extra bytes, and takes cut bytes off the end. cbSize and
// extra are separate so that a case can make them disagree; cut must not exceed 18 + extra.
std::vector<std::byte> waveBytes(std::uint16_t formatTag, std::uint16_t cbSize, std::size_t extra,
                                 std::size_t cut = 0) {
    WaveFormatEx wave;
    wave.formatTag = formatTag;
    wave.channels = 1;
    wave.samplesPerSec = 8000;
    wave.avgBytesPerSec = 16000;
    wave.blockAlign = 2;
    wave.bitsPerSample = 16;
    wave.cbSize = cbSize;
    ByteWriter w;
    writeRecord(w, wave);
    w.writeBytes(patterned(extra, 4));
    std::vector<std::byte> out = w.take();
    out.resize(out.size() - cut);
    return out;
}

struct AudioFormatCase {
    const char* name;
    std::vector<std::byte> written;  // in the plain file
    std::vector<std::byte> kept;     // in the title segment
};

// What is kept is 18 + cbSize bytes: 16 bytes grow to 18 with a cbSize of 0, and 18 + 7 bytes with
// a cbSize of 4 shrink to 22. The pattern for 4 bytes is the start of the one for 7, so the kept
// bytes are a true prefix.
const AudioFormatCase kAudioFormats[] = {
    // 16 bytes, without cbSize.
    {"WithoutCbSize", waveBytes(1, 0, 0, 2), waveBytes(1, 0, 0)},
    {"WithBytesBeyondItsExtra", waveBytes(0x55, 4, 7), waveBytes(0x55, 4, 4)},
    {"Complete", waveBytes(0x55, 12, 12), waveBytes(0x55, 12, 12)},
};

class PlainAudioFormat : public testing::TestWithParam<AudioFormatCase> {};

// The segment's parser keeps 18 + cbSize bytes and finds the name right after them.
TEST_P(PlainAudioFormat, IsKeptAsTheParserReadsItWithTheTracksName) {
    const AuthoredFile file = authorTitleFrom(commonLayout(GetParam().written));
    MemoryReader reader(file.bytes);
    SegmentHeader header;
    ASSERT_EQ(header.parse(file.segments.back().layout.start, reader), kS_OK);
    const auto wave = header.formatBlock(1);
    EXPECT_EQ(std::vector<std::byte>(wave.begin(), wave.end()), GetParam().kept);
    EXPECT_EQ(header.name(1), "- en;02");
}

INSTANTIATE_TEST_SUITE_P(Each, PlainAudioFormat, testing::ValuesIn(kAudioFormats),
                         [](const testing::TestParamInfo<AudioFormatCase>& info) {
                             return std::string(info.param.name);
                         });

// The opposite of surplus bytes, which are dropped: here 8 of the 12 promised bytes are absent,
// and nothing could fill them in.
TEST(PlainAviImport, AnAudioFormatShorterThanItsCbSizeIsRefused) {
    try {
        (void)authorTitleFrom(commonLayout(waveBytes(0x55, 12, 4)));
        FAIL() << "accepted";
    } catch (const AuthoringError& e) {
        EXPECT_NE(std::string(e.what()).find("cbSize 12 but has 4 extra bytes"), std::string::npos) << e.what();
    }
}

// A pipe would make the open wait for a writer; neither it nor a directory is a file to take in.
TEST(PlainAviImport, OnlyRegularFilesAreRead) {
    const auto folder = std::filesystem::temp_directory_path() / ("vexo-special-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string pipe = (folder / "pipe.avi").string();
    // mkfifo() fails if the path exists, so the folder is removed at the end of the test.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {pipe, folder.string()}) {
        try {
            (void)PlainAvi::load(path);
            // Does not leave the test as FAIL() would, so the directory is still tried and the
            // folder still removed.
            ADD_FAILURE() << path << " accepted";
        } catch (const AuthoringError& e) {
            EXPECT_EQ(std::string(e.what()), path + ": not a regular file");
        }
    }
    std::filesystem::remove_all(folder);
}

// A file is read chunk by chunk as it is written: one cut short after it was read in is an error then.
TEST(PlainAviImport, AChunkOfAFileCutAfterItWasReadInIsAnError) {
    const auto path = std::filesystem::temp_directory_path() / ("vexo-cut-" + std::to_string(::getpid()) + ".avi");
    const PlainFile plain = commonLayout();
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // it is loaded.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(plain.bytes.data()), static_cast<std::streamsize>(plain.bytes.size()));
    const PlainAvi avi = PlainAvi::load(path.string());
    // Cuts at the last video chunk, so none of its 111 bytes remain, while the first chunk stays
    // whole. The chunk list was built by load() and still names both.
    std::filesystem::resize_file(path, avi.streams()[0].chunks.back().offset);
    std::vector<std::byte> data;
    avi.read(avi.streams()[0].chunks.front(), data);
    EXPECT_TRUE(data == plain.chunks.front().data);
    try {
        avi.read(avi.streams()[0].chunks.back(), data);
        ADD_FAILURE() << "read";
    } catch (const AuthoringError& e) {
        EXPECT_EQ(std::string(e.what()), path.string() + ": cannot be read");
    }
    std::filesystem::remove(path);
}

// A case damages a good file in place and names a part of the message that the refusal must
// contain.
struct BrokenCase {
    const char* name;
    std::function<void(std::vector<std::byte>&)> damage;
    const char* message;
};

const BrokenCase kBroken[] = {
    {"NotRiff", [](std::vector<std::byte>& b) { b[0] = std::byte{'X'}; }, "not an AVI file"},
    {"Truncated", [](std::vector<std::byte>& b) { b.resize(b.size() / 2); }, "reaches past the end"},
    {"WithoutIndex",
     [](std::vector<std::byte>& b) {
         // The idx1 chunk becomes a JUNK chunk.
         for (std::size_t i = b.size(); i-- > 4;) {
             if (std::memcmp(&b[i], "idx1", 4) == 0) {
                 // The new id is as long as the old one and the size stays, so the chunk can still
                 // be stepped over and only the index is gone.
                 std::memcpy(&b[i], "JUNK", 4);
                 break;
             }
         }
     },
     "no \"idx1\" index"},
    {"IndexLengthDisagrees",
     [](std::vector<std::byte>& b) {
         for (std::size_t i = b.size(); i-- > 4;) {
             if (std::memcmp(&b[i], "idx1", 4) == 0) {
                 // Skips the chunk's 8-byte header and the entry's id, flags and offset, 4 bytes
                 // each. The low byte of the length goes from 101 to 127, while the chunk itself
                 // still says 101.
                 b[i + 8 + 12] = std::byte{0x7F};  // the first entry's length
                 break;
             }
         }
     },
     "its chunk has"},
};

class BrokenPlainAvi : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenPlainAvi, IsRefusedWithItsReason) {
    std::vector<std::byte> bytes = commonLayout().bytes;
    // Works on a freshly built file, so no case sees another's damage.
    GetParam().damage(bytes);
    try {
        (void)PlainAvi::parse(bytes);
        FAIL() << "accepted";
    } catch (const AuthoringError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Each, BrokenPlainAvi, testing::ValuesIn(kBroken),
                         [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vexo
