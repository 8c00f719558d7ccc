// The type finder claims our files and leaves plain AVI files to avidemux; bad files end with an error
// message on the bus, never a crash, a hang or a critical.
#include <gtest/gtest.h>

#include <gst/base/gsttypefindhelper.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "gst/DemuxRun.h"
#include "gst/GstTestFiles.h"
#include "playback/PlaybackFiles.h"

namespace vexo::gsttest {
namespace {

// Files are built or damaged in memory, then either given to GStreamer's type finders or written
// out and played, with the recorded messages and pads showing the outcome. Type finding is tested
// twice: on bytes alone, where an empty string means that no finder claimed them, and through
// decodebin, where the elements it plugged are searched. For bad files a table pairs each damage
// with an outcome and a part of the message. The damage is always done to a copy, so the cases do
// not affect each other.
std::string typeOf(const std::vector<std::byte>& bytes) {
    GstTypeFindProbability probability = GST_TYPE_FIND_NONE;
    GstCaps* caps = gst_type_find_helper_for_data(nullptr, reinterpret_cast<const guint8*>(bytes.data()), bytes.size(),
                                                  &probability);
    if (!caps) return "";
    const std::string name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
    gst_caps_unref(caps);
    return name;
}

// Makes a one-second file with picture and sound that our own tools had no part in. It needs the
// ffmpeg program; if the command fails the result is empty, which the caller asserts against.
std::vector<std::byte> ffmpegAvi(const tooltest::TempDir& dir) {
    const std::string out = dir.file("ffmpeg.avi");
    const std::string command =
        "ffmpeg -loglevel error -f lavfi -i testsrc=duration=1:size=64x48:rate=10 -c:v mpeg4 "
        "-f lavfi -i sine=duration=1 -c:a mp3 -y '" +
        out + "'";
    if (std::system(command.c_str()) != 0) return {};
    return tooltest::readBytes(out);
}

TEST(TypeFind, ClaimsFilesWithMenusAndLeavesPlainAviToAvidemux) {
    const TestFiles& files = testFiles();
    tooltest::TempDir dir;
    const std::vector<std::byte> ffmpeg = ffmpegAvi(dir);
    ASSERT_FALSE(ffmpeg.empty()) << "ffmpeg did not write its AVI file";
    // A file whose second segment is a menu segment, without a menu list.
    std::vector<std::byte> withMenuSegment = tooltest::readBytes(files.plain);
    {
        // The copy is needed: a vector's own range must not be inserted into itself, as growing it
        // would invalidate the iterators.
        std::vector<std::byte> second = withMenuSegment;
        // Only the four-letter id at the start changes; the size and contents stay those of the
        // title segment.
        test::overwrite(second, 0, "MRIF");
        withMenuSegment.insert(withMenuSegment.end(), second.begin(), second.end());
    }
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
        const char* type;
    };
    const std::vector<Case> cases = {
        {"menu file", files.menuBytes, "video/x-vexo"},
        {"a menu segment among the segments", withMenuSegment, "video/x-vexo"},
        {"its title segment alone", tooltest::readBytes(files.plain), "video/x-msvideo"},
        {"an FFmpeg AVI", ffmpeg, "video/x-msvideo"},
    };
    for (const Case& c : cases) EXPECT_EQ(typeOf(c.bytes), c.type) << c.name;
}

// Plugging is what counts here, not playing: the state change gets up to 5 seconds and its result
// is not looked at. The sink has async=false, so it does not hold up the pipeline's change to
// paused while it waits for data.
TEST(TypeFind, DecodebinPicksVexodemuxForOurFilesOnly) {
    const TestFiles& files = testFiles();
    for (const auto& [path, ours] : {std::pair{files.menu, true}, std::pair{files.plain, false}}) {
        GError* error = nullptr;
        GstElement* pipeline = gst_parse_launch(
            ("filesrc location=\"" + path + "\" ! decodebin name=d d. ! fakesink async=false").c_str(), &error);
        ASSERT_TRUE(pipeline) << (error ? error->message : "");
        gst_element_set_state(pipeline, GST_STATE_PAUSED);
        gst_element_get_state(pipeline, nullptr, nullptr, 5 * GST_SECOND);
        bool found = false;
        // The demuxer sits inside decodebin, so the search has to go down into nested bins.
        GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
            if (factory && std::string(GST_OBJECT_NAME(factory)) == "vexodemux") found = true;
            // Gives back the reference to this element and empties the value for the next step.
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        // An element must be in the NULL state before its last reference goes.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        EXPECT_EQ(found, ours) << path;
    }
}

// An error stops the file before any pad is added; a warning says what is wrong while what can be played
// plays (a cut file's menus and the titles before the cut); some oddities are no fault at all.
enum class Outcome { Error, Warning, Plays };

struct BadFile {
    const char* name;
    // Takes the bytes by value and returns them, so each case damages its own copy.
    std::function<std::vector<std::byte>(std::vector<std::byte>)> damage;
    Outcome outcome;
    const char* text;                                             // a part of the message
    bool plain = false;                                           // of the title segment alone, else of the menu file
    std::optional<std::size_t> droppedVideoEntry = std::nullopt;  // not pushed: not in the file whole
};

// The positions to damage are looked up first, in the menu file and in the plain file, as the
// lambdas in the table refer to them. Each case is then written out, started and judged by its
// outcome.
TEST(BadFiles, EndWithAnErrorMessageOrPlayOnWithAWarning) {
    const TestFiles& files = testFiles();
    const std::uint64_t menuChunk = test::menuChunkPosition(test::menuFile());
    const nlohmann::json info = infoOf(files.menu);
    const auto segmentStart = [&](int n) { return info["segments"][n]["start"].get<std::uint64_t>(); };
    const std::uint64_t menuSegment = segmentStart(files.mainMenuSegment);
    const std::uint64_t titleSegment = segmentStart(files.titleSegment);
    // Messages number the segments from 1, the JSON array from 0.
    const std::string titleNumber = std::to_string(files.titleSegment + 1);
    // The first video entry of the plain file's index ("idx1": 16 bytes an entry, its size last).
    const std::vector<std::byte> plainBytes = tooltest::readBytes(files.plain);
    const std::string_view plainText(reinterpret_cast<const char*>(plainBytes.data()), plainBytes.size());
    // Searched from the end, since the index follows the picture and sound data.
    const std::size_t index = plainText.rfind("idx1");
    ASSERT_NE(index, std::string_view::npos);
    // Skips the index's id and size, 4 bytes each, to reach its first entry.
    std::size_t firstVideoEntry = index + 8;
    // An entry begins with its chunk's four-letter id, whose last two letters are "dc" for video.
    // If none is found, the position runs past the end and the assertion below fails.
    while (firstVideoEntry + 16 <= plainBytes.size() && plainText.substr(firstVideoEntry + 2, 2) != "dc")
        firstVideoEntry += 16;
    ASSERT_LE(firstVideoEntry + 16, plainBytes.size());
    // Kept in a variable of its own because the table holds only a pointer to its characters.
    const std::string cutTitle =
        "segment " + titleNumber + " (at byte " + std::to_string(titleSegment) + ") runs to byte";
    const std::vector<BadFile> cases = {

        {"empty", [](auto) { return std::vector<std::byte>{}; }, Outcome::Error, "first segment"},
        {"cut inside the first segment's header",
         [](auto b) {
             b.resize(100);
             return b;
         },
         Outcome::Error, "the file's first segment does not parse"},
        {"first segment not RIFF",
         [](auto b) {
             test::overwrite(b, 0, "JUNK");
             return b;
         },
         Outcome::Error, "the file's first segment does not parse"},
        {"first segment's size past the end",
         [](auto b) {
             // The size does not count the 8 bytes of id and size before it: 4294967280 + 8 gives
             // the 4294967288 in the message.
             test::overwriteU32LE(b, 4, 0xFFFFFFF0u);
             return b;
         },
         Outcome::Warning, "segment 1 (at byte 0) runs to byte 4294967288, but the file has"},
        {"menu chunk's size past the end",
         [&](auto b) {
             test::overwriteU32LE(b, menuChunk + 4, 0x7FFFFFF0u);
             return b;
         },
         Outcome::Error, "the file's menus cannot be played: "},
        {"menu chunk's bytes garbled",
         [&](auto b) {
             // Starts after the chunk's id and size, so the chunk is still found with its right
             // length and only its contents are unreadable.
             for (int i = 8; i < 64; ++i) b.at(menuChunk + i) = std::byte{0xA5};
             return b;
         },
         Outcome::Error, "the file's menus cannot be played: the menu chunk cannot be read"},
        {"the starting menu's segment not RIFF",
         [&](auto b) {
             test::overwrite(b, menuSegment, "JUNK");
             return b;
         },
         Outcome::Error, "the file's menus cannot be played: the segment its starting menu plays"},
        {"cut inside the title's segment",
         [&](auto b) {
             // The segment's header keeps its old size, which now points past the end. The next
             // case gets the same message the other way round, by raising the size and leaving the
             // file whole.
             b.resize(b.size() - 1000);
             return b;
         },
         Outcome::Warning, cutTitle.c_str()},
        {"the title's segment size past the end",
         [&](auto b) {
             test::overwriteU32LE(b, titleSegment + 4, 0x7FFFFFF0u);
             return b;
         },
         Outcome::Warning, cutTitle.c_str()},
        {"a pad byte after the last segment",
         [](auto b) {
             b.push_back(std::byte{0});
             return b;
         },
         Outcome::Plays, ""},
        {"a video chunk's size past the end",
         [&](auto b) {
             // The size is the last 4 of the entry's 16 bytes. Only the index is changed, not the
             // chunk's own header.
             test::overwriteU32LE(b, firstVideoEntry + 12, 0x00FFFFF0u);
             return b;
         },
         Outcome::Warning, "a chunk runs past the end of the file: stream 0, entry 0, at byte", true, 0},
    };
    tooltest::TempDir dir;
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("bad.avi");
        tooltest::writeBytes(path, c.damage(c.plain ? plainBytes : files.menuBytes));
        DemuxRun run(path);
        // The start has to succeed for bad files too; their errors are looked for afterwards.
        ASSERT_TRUE(run.start());
        // Whatever plays (a menu loops for ever) has shown its first picture by then.
        const bool ended =
            run.waitFor([](const auto& pads) { return pads.count("video") && !pads.at("video").buffers.empty(); },
                        std::chrono::seconds(10));
        // The wait must also end on an error, as the files that fail never show a picture.
        ASSERT_TRUE(ended) << "neither an error nor a picture";
        if (c.outcome == Outcome::Error) {
            ASSERT_TRUE(run.error()) << "no error message";
            EXPECT_NE(run.error()->find(c.text), std::string::npos) << *run.error();
            EXPECT_TRUE(run.pads().empty());
        } else if (c.outcome == Outcome::Plays) {
            EXPECT_FALSE(run.error()) << *run.error();
            EXPECT_TRUE(run.warnings().empty()) << run.warnings().front();
        } else {
            EXPECT_FALSE(run.error()) << *run.error();
            const std::vector<std::string> warnings = run.warnings();
            // Exactly one: the same damage must not be reported again and again while the file
            // plays.
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings.front().find(c.text), std::string::npos) << warnings.front();
            if (c.droppedVideoEntry) {
                const auto pads = run.pads();
                // A buffer's offset is its entry number, so the damaged entry must not turn up
                // among the pictures pushed so far.
                for (const PadBuffer& b : pads.at("video").buffers) EXPECT_NE(b.offset, *c.droppedVideoEntry);
            }
        }
    }
}

}  // namespace
}  // namespace vexo::gsttest
