// Authoring writes chunks as they are made: the file it streams is the file it used to build whole in
// memory, byte for byte (pinned by a fingerprint taken from the whole-in-memory writer), and its progress
// runs up to the file's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "authoring/Authoring.h"
#include "authoring/AuthoringError.h"
#include "authoring/DescriptionChecker.h"
#include "authoring/FileWriter.h"
#include "authoring/GeneratedMedia.h"
#include "authoring/PlainAviImport.h"
#include "authoring/TitleMedia.h"

namespace vexo {
namespace {

using Json = nlohmann::json;

// FNV-1a, 64 bits: enough to tell one file from another.
std::uint64_t fingerprint(std::span<const std::byte> bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::byte b : bytes) h = (h ^ std::to_integer<std::uint64_t>(b)) * 0x100000001b3ull;
    return h;
}

struct TempFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vexo-streamed-" + std::to_string(::getpid()));
    TempFolder() { std::filesystem::create_directories(path); }
    ~TempFolder() { std::filesystem::remove_all(path); }
};

// A plain AVI of video (stream 0) and PCM audio (stream 1), the way the tests make one.
void writePlainAvi(const std::filesystem::path& path) {
    GeneratedVideo video;
    video.frames = 30;
    video.width = 352;
    video.height = 288;
    video.frameBytes = 302;
    GeneratedAudio audio;
    audio.coding = GeneratedAudio::Coding::Pcm;
    audio.sampleRate = 11025;
    audio.toneHz = 440;
    SegmentWriter segment;
    addStreamsInterleaved(segment, {generateVideo(video), generateAudio(audio, 1.2)});
    FileWriter file;
    file.addSegment(segment);
    ASSERT_TRUE(file.writeTo(path.string()));
}

// Every kind of source at once: a plain AVI's streams, generated MPEG and PCM audio of odd lengths,
// text subtitles, a menu segment with PCM audio and highlights, chapters, metadata.
Json everySource() {
    Json d;
    d["frame_size"] = {352, 288};
    d["default_language"] = "fr";
    d["metadata"] = {{"title", "Every source"}};
    d["first_segment"] = {{"video", {{"generate", "video"}, {"frames", 7}, {"rate", 30000}, {"scale", 1001}}}};
    d["menu_media"] =
        Json::array({{{"id", "bg"},
                      {"video", {{"generate", "video"}, {"frames", 9}, {"frame_bytes", 33}}},
                      {"audio", {{"generate", "pcm"}, {"sample_rate", 8000}, {"tone", 300}, {"chunk_ms", 33}}}}});
    Json buttons = Json::array({{{"id", "play"},
                                 {"text", "Play"},
                                 {"rect", {{"left", 20}, {"top", 20}, {"width", 90}, {"height", 30}}},
                                 {"highlight", {{"colour", {250, 200, 0}}, {"border", 2}}},
                                 {"down", "second"},
                                 {"actions", Json::array({{{"play", "film"}}})}},
                                {{"id", "second"},
                                 {"text", "Second"},
                                 {"rect", {{"left", 20}, {"top", 80}, {"width", 90}, {"height", 30}}},
                                 {"highlight", {{"colour", {0, 200, 250}}, {"border", 3}, {"fill", {20, 20, 60}}}},
                                 {"up", "play"},
                                 {"actions", Json::array({{{"subtitle", "subs"}}, {{"play", "part-2"}}})}}});
    d["languages"] = Json::array({{{"code", "fr"},
                                   {"starting_menu", "main"},
                                   {"menus", Json::array({{{"id", "main"},
                                                           {"name", "Principal"},
                                                           {"type", "title"},
                                                           {"background", {{"media", "bg"}}},
                                                           {"end_actions", Json::array({{{"menu", "main"}}})},
                                                           {"buttons", buttons}}})}}});
    Json title;
    title["id"] = "film";
    title["names"] = {{"fr", "Le film"}, {"en", "The film"}};
    title["avi"] = "plain.avi";
    title["video"] = {{"stream", 0}};
    title["chapters"] = Json::array({{{"id", "part-1"}, {"frame", 0}, {"names", {{"fr", "Un"}}}},
                                     {{"id", "part-2"}, {"frame", 17}, {"names", {{"fr", "Deux"}}}}});
    title["audio"] =
        Json::array({{{"id", "plain-audio"},
                      {"language", "fr"},
                      {"type", "02"},
                      {"names", {{"fr", "Direct"}}},
                      {"source", {{"stream", 1}}}},
                     {{"id", "mpeg"},
                      {"title", "Commentaire"},
                      {"language", "fr"},
                      {"type", "03"},
                      {"names", {{"fr", "Commentaire"}}},
                      {"source", {{"generate", "mpeg"}, {"sample_rate", 44100}, {"bitrate", 96000}}}},
                     {{"id", "tone"},
                      {"language", "en"},
                      {"type", "02"},
                      {"names", {{"en", "Tone"}}},
                      {"source", {{"generate", "pcm"}, {"seconds", 0.77}, {"channels", 1}, {"tone", 1000}}}}});
    title["subtitles"] = Json::array(
        {{{"id", "subs"},
          {"language", "en"},
          {"type", "02"},
          {"names", {{"en", "English"}}},
          {"source",
           {{"packets",
             Json::array({{{"start", 0.1}, {"end", 0.5}, {"text", "One"}},
                          {{"start", 0.7}, {"end", 1.1}, {"text", "Two\nlines"}, {"left", 10}, {"top", 10}}})}}}}});
    d["titles"] = Json::array({title});
    return d;
}

Description parsed(const std::string& text, const std::string& folder) {
    ParsedDescription p = parseDescription(text, folder);
    EXPECT_EQ(p.findings, std::vector<Finding>{});
    for (const Finding& f : checkDescription(p.description)) ADD_FAILURE() << f.place << ": " << f.message;
    return p.description;
}

Description sample(const std::string& name) {
    const std::string path = std::string(VEXO_SAMPLES) + "/" + name;
    const std::vector<std::byte> bytes = readWholeFile(path, 1 << 20);
    return parsed(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                  std::filesystem::path(path).parent_path().string());
}

struct Case {
    const char* name;
    Description description;
    // Size and fingerprint, for files of made-up media only: real pictures are the encoder's.
    std::optional<std::pair<std::size_t, std::uint64_t>> pinned;
};

TEST(StreamedAuthoring, WritesTheBytesTheWholeFileWriterWrote) {
    TempFolder folder;
    writePlainAvi(folder.path / "plain.avi");
    // Taken from the writer that built the whole file in memory; large's since with its names in the
    // order the description writes them and a second NUL after each odd stream name, and its text
    // subtitles drawn in the pixel font.
    const Case cases[] = {
        {"demo", sample("demo.json"), std::nullopt},
        {"large", sample("large/large.json"), std::make_pair(2642127, 0x6d42393659a606b6ull)},
        {"every source", parsed(everySource().dump(), folder.path.string()),
         std::make_pair(170919, 0x85b0a3dd5a3543e4ull)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AuthoredFile memory = authorFile(c.description);
        if (c.pinned) {
            EXPECT_EQ(memory.bytes.size(), c.pinned->first);
            EXPECT_EQ(fingerprint(memory.bytes), c.pinned->second);
        }

        // Streamed into a sink, with the progress it reports on the way.
        MemorySink streamed;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
        AuthoringOptions options;
        options.progress = [&](std::uint64_t written, std::uint64_t total) { reports.emplace_back(written, total); };
        (void)writeAuthoredFile(c.description, streamed, options);
        EXPECT_TRUE(streamed.bytes() == memory.bytes);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(),
                  std::make_pair(std::uint64_t{memory.bytes.size()}, std::uint64_t{memory.bytes.size()}));
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    }
}

// The checker plans real content without encoding it (the writer encodes it once): the plan has the
// encoded stream's chunks, times and key flags, but no lengths or data; an encoder that refuses the
// stream refuses it there already, with the writer's words.
TEST(StreamedAuthoring, RealContentIsPlannedForTheCheckerWithoutEncoding) {
    GeneratedVideo video;
    video.content = GeneratedContent::Real;
    video.frames = 30;
    video.width = 64;
    video.height = 48;
    video.keyInterval = 7;
    video.compression = FourCC("XVID");
    GeneratedAudio audio;
    audio.content = GeneratedContent::Real;
    audio.toneHz = 440;
    const double seconds = 1.2;

    const StreamPlan planned[] = {planVideo(video, RealMedia::Planned), planAudio(audio, seconds, RealMedia::Planned)};
    StreamPlan encoded[] = {planVideo(video), planAudio(audio, seconds)};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "video" : "audio");
        EXPECT_FALSE(planned[i].sized);
        EXPECT_TRUE(encoded[i].sized);
        EXPECT_EQ(planned[i].dataBytes, 0u);
        EXPECT_GT(encoded[i].dataBytes, 0u);
        EXPECT_EQ(planned[i].description.format, encoded[i].description.format);
        EXPECT_EQ(planned[i].frameDuration, encoded[i].frameDuration);
        // The encoder's delay gives the audio a frame or two at its end.
        ASSERT_LE(planned[i].chunkCount(), encoded[i].chunkCount());
        EXPECT_GE(planned[i].chunkCount() + 2, encoded[i].chunkCount());
        for (std::size_t n = 0; n < planned[i].chunkCount(); ++n) {
            EXPECT_EQ(planned[i].chunks->time(n), encoded[i].chunks->time(n)) << n;
            EXPECT_EQ(planned[i].chunks->key(n), encoded[i].chunks->key(n)) << n;
        }
        std::vector<std::byte> data;
        EXPECT_THROW(planned[i].chunks->read(0, data), AuthoringError);
    }
    EXPECT_EQ(planned[0].chunkCount(), encoded[0].chunkCount());

    video.width = 63;
    std::string refusals[2];
    for (const RealMedia real : {RealMedia::Planned, RealMedia::Encoded}) {
        try {
            (void)planVideo(video, real);
            ADD_FAILURE() << "an odd width was taken";
        } catch (const AuthoringError& e) {
            refusals[real == RealMedia::Planned ? 0 : 1] = e.what();
        }
    }
    EXPECT_EQ(refusals[0], refusals[1]);
    EXPECT_NE(refusals[0].find("cannot be encoded"), std::string::npos) << refusals[0];
}

#ifdef VEXO_TOOL
TEST(StreamedAuthoring, TheToolWritesTheSameBytes) {
    TempFolder folder;
    const std::filesystem::path out = folder.path / "demo.avi";
    const std::string command =
        std::string(VEXO_TOOL) + " author " + VEXO_SAMPLES + "/demo.json -o " + out.string() + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<std::byte> written = readWholeFile(out.string(), 1 << 24);
    EXPECT_TRUE(written == authorFile(sample("demo.json")).bytes);
}
#endif

}  // namespace
}  // namespace vexo
