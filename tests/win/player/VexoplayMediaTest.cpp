// vexoplay.exe playing media files under Wine through the platform's file source, the registered module's
// filters and the player's renderers: a plain file and a file with a menu and tracks, each renderer's
// listing sample by sample as the demultiplexer times and marks what it reads from the file's index; a
// seek while running; the summary; and the refusals.
#include "win/player/VexoplayProgram.h"
#include "win/subtitle/SubtitleFixture.h"

#include "EventLine.h"
#include "authoring/FileWriter.h"
#include "authoring/SegmentWriter.h"
#include "container/SegmentHeader.h"
#include "container/SyncReader.h"
#include "playback/MenuFixture.h"
#include "support/MediaTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexo::test {
namespace {

constexpr std::int64_t kFrame = 400000;     // 25 frames a second
constexpr std::int64_t kMpegBlock = 240000;  // 1152 samples at 48000 Hz
constexpr std::uint32_t kKeyInterval = 12;
constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();

WaveFormatEx mpegFormat() {
    WaveFormatEx f;
    f.formatTag = 0x0055;
    f.channels = 2;
    f.samplesPerSec = 48000;
    f.avgBytesPerSec = 16000;
    f.blockAlign = 1152;
    return f;
}

// Chunks of differing sizes and bytes, so that a sample shows which chunk it carries.
std::vector<std::byte> chunkBytes(std::uint32_t seed, std::uint32_t n, std::size_t base) {
    std::vector<std::byte> data(base + (n * 37) % 101);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::byte>(seed * 31 + n * 7 + i);
    return data;
}

// Video frames (every twelfth a key frame) and, per audio stream, MPEG blocks covering the video exactly
// (frames must be a multiple of 3); subtitle streams with their packets placed before their frames.
struct SegmentPlan {
    std::uint32_t frames = 60;
    std::uint32_t seed = 1;
    unsigned audioStreams = 1;
    std::vector<std::vector<std::pair<std::uint32_t, std::vector<std::byte>>>> subtitles;  // (frame, packet)
};

SegmentWriter planSegment(const SegmentPlan& plan, FourCC tag = FourCC("RIFF")) {
    SegmentWriter s(tag);
    s.addStream(videoStream(FourCC("VEXO"), 720, 480));
    for (unsigned a = 0; a < plan.audioStreams; ++a) s.addStream(audioStream(mpegFormat()));
    for (std::size_t i = 0; i < plan.subtitles.size(); ++i) s.addStream(subtitleStream(720, 480));
    std::vector<std::size_t> nextPacket(plan.subtitles.size(), 0);
    std::int64_t audioTime = 0;
    std::uint32_t block = 0;
    for (std::uint32_t n = 0; n < plan.frames; ++n) {
        for (std::size_t i = 0; i < plan.subtitles.size(); ++i)
            while (nextPacket[i] < plan.subtitles[i].size() && plan.subtitles[i][nextPacket[i]].first <= n)
                s.addMediaChunk(static_cast<unsigned>(1 + plan.audioStreams + i), ChunkType::Subtitle,
                                plan.subtitles[i][nextPacket[i]++].second);
        s.addMediaChunk(0, ChunkType::CompressedVideo, chunkBytes(plan.seed, n, 200), n % kKeyInterval == 0);
        for (; audioTime < static_cast<std::int64_t>(n + 1) * kFrame; audioTime += kMpegBlock, ++block)
            for (unsigned a = 0; a < plan.audioStreams; ++a)
                s.addMediaChunk(1 + a, ChunkType::Audio, chunkBytes(plan.seed * 10 + a + 1, block, 60));
    }
    return s;
}

// The file's bytes and the parsed segments, as the demultiplexer sees them.
struct WrittenFile {
    std::vector<std::byte> bytes;
    std::map<std::uint64_t, SegmentHeader> segments;  // by start

    const SegmentHeader& parse(std::uint64_t start) {
        auto [it, added] = segments.try_emplace(start, start);
        if (added) {
            MemoryReader reader(bytes);
            EXPECT_EQ(kS_OK, it->second.parse(start, reader)) << "segment at " << start;
        }
        return it->second;
    }
    std::vector<std::byte> chunk(const SegmentHeader& s, std::size_t stream, std::size_t entry) const {
        const std::uint64_t at = s.chunkDataPosition(stream, entry).value_or(0);
        const std::uint64_t length = s.index(stream).length(entry).value_or(0);
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at);
        return {first, first + static_cast<std::ptrdiff_t>(length)};
    }
};

std::string crcText(const std::vector<std::byte>& bytes) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08lx", static_cast<unsigned long>(play::crc32(bytes)));
    return text;
}

struct Expected {
    std::int64_t start, stop;
    std::optional<std::int64_t> mediaStart;  // and mediaStart + 1
    bool sync, disc, typeChanged;
};

std::string sampleLine(const std::string& renderer, const Expected& e, const std::vector<std::byte>& bytes) {
    const std::string m = e.mediaStart ? std::to_string(*e.mediaStart) : "-";
    const std::string m1 = e.mediaStart ? std::to_string(*e.mediaStart + 1) : "-";
    return renderer + "\tsample\t" + std::to_string(e.start) + "\t" + std::to_string(e.stop) + "\t" + m + "\t" + m1 +
           "\t" + (e.sync ? "1" : "0") + "\t" + (e.disc ? "1" : "0") + "\t0\t" + (e.typeChanged ? "1" : "0") + "\t" +
           std::to_string(bytes.size()) + "\t" + crcText(bytes);
}

std::string eosLine(const std::string& renderer) { return renderer + "\teos\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-"; }

// Video entries [from, to) of stream 0, timed by counting from 0: the first a discontinuity, carrying the
// media type when typed.
void appendVideo(std::vector<std::string>& out, WrittenFile& file, const SegmentHeader& s, std::size_t from,
                 std::size_t to, bool typed) {
    for (std::size_t e = from; e < to; ++e) {
        const auto n = static_cast<std::int64_t>(e - from);
        out.push_back(sampleLine("video",
                                 {n * kFrame, (n + 1) * kFrame, static_cast<std::int64_t>(e), s.index(0).isKey(e),
                                  e == from, typed && e == from},
                                 file.chunk(s, 0, e)));
    }
}

// MPEG audio entries [from, to) of a stream: one block each from 0, all sync points, no media times.
void appendAudio(std::vector<std::string>& out, WrittenFile& file, const SegmentHeader& s, std::size_t stream,
                 std::size_t from, std::size_t to, bool typed) {
    for (std::size_t e = from; e < to; ++e) {
        const auto c = static_cast<std::int64_t>(e - from);
        out.push_back(sampleLine("audio", {c * kMpegBlock, (c + 1) * kMpegBlock, std::nullopt, true, e == from,
                                           typed && e == from},
                                 file.chunk(s, stream, e)));
    }
}

struct Listing {
    std::map<std::string, std::vector<std::string>> byRenderer;  // newsegment lines apart
    std::map<std::string, std::vector<std::string>> newSegments;
    std::vector<std::string> actions;
};

Listing listingOf(const std::string& out) {
    Listing l;
    for (const std::string& line : linesOf(out)) {
        if (line.starts_with("# ")) {
            l.actions.push_back(line);
            continue;
        }
        const std::string renderer = line.substr(0, line.find('\t'));
        if (line.find("\tnewsegment\t") != std::string::npos)
            l.newSegments[renderer].push_back(line);
        else
            l.byRenderer[renderer].push_back(line);
    }
    return l;
}

// The columns of a new segment after its start (which is where the video had got to when the graph ran):
// stop = the title's duration, rate 1.
std::string segmentTail(std::int64_t duration) { return "\t" + std::to_string(duration) + "\t-\t-\t-\t-\t-\t-\t1\t-"; }

bool endsWith(const std::string& text, const std::string& tail) { return text.ends_with(tail); }

// A renderer's lines around its one flush: before it, what had arrived of `before` (in order, perhaps not
// all: the flush drops what was still on its way), and after it exactly `after`.
void expectOneFlushBetween(const std::vector<std::string>& lines, const std::string& renderer,
                           const std::vector<std::string>& before, const std::vector<std::string>& after) {
    SCOPED_TRACE(renderer);
    const std::string begin = renderer + "\tbeginflush\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-";
    const std::string end = renderer + "\tendflush\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-";
    ASSERT_EQ(1, std::count(lines.begin(), lines.end(), begin));
    ASSERT_EQ(1, std::count(lines.begin(), lines.end(), end));
    const auto flush = std::find(lines.begin(), lines.end(), begin);
    ASSERT_EQ(end, *(flush + 1));
    const std::vector<std::string> arrived(lines.begin(), flush);
    ASSERT_LE(arrived.size(), before.size());
    EXPECT_TRUE(std::equal(arrived.begin(), arrived.end(), before.begin()));
    EXPECT_EQ(after, std::vector<std::string>(flush + 2, lines.end()));
}

// Exactly one new segment per start, in order, each with the duration of what started.
void expectNewSegments(const Listing& listing, const std::string& renderer,
                       const std::vector<std::int64_t>& durations) {
    SCOPED_TRACE(renderer);
    ASSERT_EQ(1u, listing.newSegments.count(renderer));
    const std::vector<std::string>& segments = listing.newSegments.at(renderer);
    ASSERT_EQ(durations.size(), segments.size());
    for (std::size_t i = 0; i < durations.size(); ++i)
        EXPECT_TRUE(endsWith(segments[i], segmentTail(durations[i]))) << segments[i];
}

class VexoplayMedia : public ::testing::Test {
protected:
    WrittenFile WritePlain(const SegmentPlan& plan, TempFile& to) {
        FileWriter writer;
        writer.addSegment(planSegment(plan));
        WrittenFile file{writer.bytes(), {}};
        EXPECT_TRUE(to.write(file.bytes));
        return file;
    }
};

TEST_F(VexoplayMedia, APlainFileListsEverySampleAsTheDemultiplexerTimesIt) {
    TempFile path(L"vexoplay-plain.avi");
    SegmentPlan plan;
    WrittenFile file = WritePlain(plan, path);
    const SegmentHeader& s = file.parse(0);
    ASSERT_EQ(60u, s.entryCount(0));
    ASSERT_EQ(100u, s.entryCount(1));

    const ProgramRun run = runVexoplay(L"--accept-plain " + path.quoted());
    ASSERT_EQ(0u, run.exitStatus) << run.err;
    const Listing listing = listingOf(run.out);

    std::vector<std::string> video, audio;
    appendVideo(video, file, s, 0, 60, true);
    video.push_back(eosLine("video"));
    appendAudio(audio, file, s, 1, 0, 100, true);
    audio.push_back(eosLine("audio"));
    EXPECT_EQ(video, listing.byRenderer.at("video"));
    EXPECT_EQ(audio, listing.byRenderer.at("audio"));
    EXPECT_EQ(2u, listing.byRenderer.size());
    for (const char* renderer : {"video", "audio"}) expectNewSegments(listing, renderer, {60 * kFrame});
    EXPECT_TRUE(listing.actions.empty());
}

TEST_F(VexoplayMedia, ASeekWhileRunningFlushesOnceAndRestartsAtTheKeyFrameBeforeIt) {
    TempFile path(L"vexoplay-seek.avi");
    SegmentPlan plan;
    plan.frames = 1500;
    WrittenFile file = WritePlain(plan, path);
    const SegmentHeader& s = file.parse(0);
    const std::int64_t position = 30 * kUnitsPerSecond + 5 * kFrame;  // frame 755
    const std::size_t key = s.index(0).previousKey(755);
    ASSERT_EQ(744u, key);

    const std::wstring script = L"run,wait:200,seek:" + std::to_wstring(position) + L",eos";
    const ProgramRun run = runVexoplay(L"--accept-plain --script " + script + L" " + path.quoted());
    ASSERT_EQ(0u, run.exitStatus) << run.err;
    const Listing listing = listingOf(run.out);
    const std::vector<std::string> actions = {"# run 0x00000000", "# wait:200 0x00000000",
                                              "# seek:" + std::to_string(position) + " 0x00000000",
                                              "# eos 0x00000000"};
    EXPECT_EQ(actions, listing.actions);

    std::vector<std::string> fullVideo, fullAudio, videoAfter, audioAfter;
    appendVideo(fullVideo, file, s, 0, s.entryCount(0), true);
    appendAudio(fullAudio, file, s, 1, 0, s.entryCount(1), true);
    appendVideo(videoAfter, file, s, key, s.entryCount(0), false);
    videoAfter.push_back(eosLine("video"));
    // The audio starts over at the block where the key frame's time falls.
    const std::size_t block = static_cast<std::size_t>(static_cast<std::int64_t>(key) * kFrame / kMpegBlock);
    appendAudio(audioAfter, file, s, 1, block, s.entryCount(1), false);
    audioAfter.push_back(eosLine("audio"));

    expectOneFlushBetween(listing.byRenderer.at("video"), "video", fullVideo, videoAfter);
    expectOneFlushBetween(listing.byRenderer.at("audio"), "audio", fullAudio, audioAfter);
    // The graph runs again after the seek: a new segment of the same title.
    for (const char* renderer : {"video", "audio"})
        expectNewSegments(listing, renderer, {1500 * kFrame, 1500 * kFrame});
}

TEST_F(VexoplayMedia, TheSummaryCountsWhatEachRendererReceived) {
    TempFile path(L"vexoplay-summary.avi");
    WritePlain(SegmentPlan{}, path);
    const ProgramRun run = runVexoplay(L"--accept-plain --summary " + path.quoted());
    ASSERT_EQ(0u, run.exitStatus) << run.err;
    const std::vector<std::string> expected = {
        "video: 60 samples from 0.000 s to 2.400 s, 1 new segment, 1 end of stream",
        "audio: 100 samples from 0.000 s to 2.400 s, 1 new segment, 1 end of stream"};
    EXPECT_EQ(expected, linesOf(run.out));
}

// ---- a file with a menu and tracks ----------------------------------------------------------------------

namespace id {
constexpr std::int32_t kMedia = 2, kMenuTracks = 3, kMenuSource = 4, kMenuVideo = 10, kMenuAudio = 11,
                       kHighlight = 12;
constexpr std::int32_t kEnglish = 20, kMain = 30, kPlay = 31, kPlayAction = 32, kPlayTitle = 33, kMainEnd = 34,
                       kEndPlay = 35;
constexpr std::int32_t kTitle = 50, kTitleSource = 51, kTitleVideo = 52, kAudioEn = 53, kAudioFr = 54,
                       kSubEn = 55, kSubFr = 56;
}  // namespace id

// The starting menu shows its media (video, audio and the button's highlight) once; its end plays the
// title: video, two audio tracks, two subtitle tracks, the first of each chosen.
MenuTree menuTree(std::int64_t menuSegment) {
    MenuTree t;
    auto& media = t.add<Media>(t.root(), id::kMedia);
    auto& menuTracks = t.add<MenuTracks>(media, id::kMenuTracks);
    t.source(menuTracks, id::kMenuSource, menuSegment);
    t.track(menuTracks, id::kMenuVideo, id::kMenuSource, u"00dc", 0, -1);
    t.track(menuTracks, id::kMenuAudio, id::kMenuSource, u"01wb", 0, 0);
    t.track(menuTracks, id::kHighlight, id::kMenuSource, u"02sb", 0, 0);

    auto& title = t.add<Title>(media, id::kTitle);
    title.setDefaultAudioTrack(u"01wb");
    title.setDefaultSubtitleTrack(u"03sb");
    t.source(title, id::kTitleSource, 0);
    t.track(title, id::kTitleVideo, id::kTitleSource, u"00dc", 0, -1);
    t.track(title, id::kAudioEn, id::kTitleSource, u"01wb", 0, 0, u"en");
    t.track(title, id::kAudioFr, id::kTitleSource, u"02wb", 0, 0, u"fr");
    t.track(title, id::kSubEn, id::kTitleSource, u"03sb", 0, -1, u"en");
    t.track(title, id::kSubFr, id::kTitleSource, u"04sb", 0, -1, u"fr");

    auto& english = t.language(id::kEnglish, u"en", id::kMain, id::kMain);
    auto& main = t.menu(english, id::kMain, id::kMenuVideo, id::kMenuAudio, id::kPlay, u"title");
    auto& play = t.button(main, id::kPlay, id::kHighlight);
    t.rect(play, 36, 100, 100, 200, 30);
    t.play(t.buttonAction(play, id::kPlayAction), id::kPlayTitle, id::kTitle, id::kTitle);
    main.setEndActionID(id::kMainEnd);
    t.play(t.add<Action>(main, id::kMainEnd), id::kEndPlay, id::kTitle, id::kTitle);
    return t;
}

SegmentWriter menuListSegment(const std::vector<std::byte>& chunk) {
    SegmentWriter s;
    s.addStream(videoStream(FourCC("VEXO"), 720, 480));
    s.addMediaChunk(0, ChunkType::CompressedVideo, chunkBytes(9, 0, 64));
    s.addTopLevelList(FourCC("VMNU"), chunk);
    return s;
}

// Same-sized pictures: the decoder's output samples are whole buffers, and each covers the bytes of the
// ones before it.
SubtitleCase subtitleAt(std::int64_t start, std::uint32_t seed) {
    return subtitleCase(formatTimeRange(TimeRange{start, start + 2 * kUnitsPerSecond}), patterned(40, 10, seed));
}

TEST_F(VexoplayMedia, AMenuFileShowsItsStartingMenuThenPlaysTheTitleItsEndChooses) {
    constexpr std::uint32_t kMenuFrames = 15, kTitleFrames = 90;
    SegmentPlan title;
    title.frames = kTitleFrames;
    title.seed = 2;
    title.audioStreams = 2;
    const std::vector<SubtitleCase> english = {subtitleAt(10 * kFrame, 1), subtitleAt(40 * kFrame, 2)};
    const std::vector<SubtitleCase> french = {subtitleAt(20 * kFrame, 3)};
    title.subtitles = {{{10, packetOf(english[0])}, {40, packetOf(english[1])}}, {{20, packetOf(french[0])}}};
    SegmentPlan menu;
    menu.frames = kMenuFrames;
    menu.seed = 3;
    const SubtitleCase highlight = subtitleAt(0, 4);
    menu.subtitles = {{{0, packetOf(highlight)}}};

    const SegmentWriter titleSegment = planSegment(title);
    const std::uint64_t listStart = titleSegment.write().bytes.size();
    // The list's size does not depend on where the menu segment lies: place it, then write for real.
    const std::uint64_t menuStart = listStart + menuListSegment(menuTree(0).chunk()).write().bytes.size();
    FileWriter writer;
    writer.addSegment(titleSegment);
    writer.addSegment(menuListSegment(menuTree(static_cast<std::int64_t>(menuStart)).chunk()));
    ASSERT_EQ(menuStart, writer.addSegment(planSegment(menu, FourCC("MRIF"))).start);
    TempFile path(L"vexoplay-menu.avi");
    ASSERT_TRUE(path.write(writer.bytes()));
    WrittenFile file{writer.bytes(), {}};
    const SegmentHeader& t = file.parse(0);
    const SegmentHeader& m = file.parse(menuStart);
    ASSERT_TRUE(m.isMenuSegment());

    // The title plays on in the same graph.
    const ProgramRun run = runVexoplay(L"--no-restart " + path.quoted());
    ASSERT_EQ(0u, run.exitStatus) << run.err;
    const Listing listing = listingOf(run.out);

    // The menu's media; the title from 0 again, after a flush, in its own media types.
    std::vector<std::string> menuVideo, menuAudio, titleVideo, titleAudio;
    appendVideo(menuVideo, file, m, 0, kMenuFrames, true);
    appendVideo(titleVideo, file, t, 0, kTitleFrames, true);
    titleVideo.push_back(eosLine("video"));
    appendAudio(menuAudio, file, m, 1, 0, m.entryCount(1), true);
    appendAudio(titleAudio, file, t, 1, 0, t.entryCount(1), true);
    titleAudio.push_back(eosLine("audio"));
    expectOneFlushBetween(listing.byRenderer.at("video"), "video", menuVideo, titleVideo);
    expectOneFlushBetween(listing.byRenderer.at("audio"), "audio", menuAudio, titleAudio);

    // Decoded, and not flushed: the highlight, shown without end from where the video was when it was read
    // (subtitles wait for ten frames), carries the default time range; the title's subtitles are timed by
    // their own.
    const auto decoded = [](SubtitleCase c, std::string_view range) {
        c.fields.setTimeRange(range);
        std::vector<std::byte> out = expectedOutput(c, 720, 480);
        out.resize(kSubtitleDefaultBufferSize, std::byte{0});
        return out;
    };
    std::vector<std::string> subtitle = {
        sampleLine("subtitle", {11 * kFrame, kNoEnd, 0, false, true, false}, decoded(highlight, kDefaultTimeRange))};
    for (std::size_t i = 0; i < english.size(); ++i) {
        const std::int64_t start = (i == 0 ? 10 : 40) * kFrame;
        subtitle.push_back(sampleLine(
            "subtitle", {start, start + 2 * kUnitsPerSecond, static_cast<std::int64_t>(i), false, i == 0, false},
            decoded(english[i], english[i].fields.timeRangeText())));
    }
    subtitle.push_back(eosLine("subtitle"));
    EXPECT_EQ(subtitle, listing.byRenderer.at("subtitle"));

    // One new segment for the menu, one for the title.
    for (const char* renderer : {"video", "audio", "subtitle"})
        expectNewSegments(listing, renderer, {kMenuFrames * kFrame, kTitleFrames * kFrame});
}

TEST(VexoplayMediaRefusals, UsageErrorsAndFilesItCannotPlay) {
    TempFile plain(L"vexoplay-refused-plain.avi");
    FileWriter plainWriter;
    plainWriter.addSegment(planSegment(SegmentPlan{}));
    ASSERT_TRUE(plain.write(plainWriter.bytes()));
    TempFile other(L"vexoplay-refused-form.avi");
    SegmentWriter otherSegment = planSegment(SegmentPlan{});
    otherSegment.setFormType(FourCC("AVIX"));
    FileWriter otherWriter;
    otherWriter.addSegment(otherSegment);
    ASSERT_TRUE(other.write(otherWriter.bytes()));

    struct Case {
        const char* name;
        std::wstring arguments;
        DWORD status;
        std::string error;  // a part of the standard error
    };
    const Case cases[] = {
        {"unknown action", L"--script run,fly " + plain.quoted(), 2, "--script: unknown action: fly"},
        {"wait without a number", L"--script wait:soon " + plain.quoted(), 2, "wait needs milliseconds"},
        {"empty action", L"--script run,,stop " + plain.quoted(), 2, "empty action"},
        {"script without a file", L"--script run", 2, "need a media file"},
        {"two files", plain.quoted() + L" " + other.quoted(), 2, "one media file only"},
        {"plain file without --accept-plain", plain.quoted(), 1, "needs --accept-plain"},
        {"another form type", L"--accept-plain " + other.quoted(), 1, "form type (bytes 8 to 11) is not \"AVI \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runVexoplay(c.arguments);
        EXPECT_EQ(c.status, run.exitStatus);
        EXPECT_NE(std::string::npos, run.err.find(c.error)) << run.err;
        EXPECT_EQ("", run.out);
    }
}

}  // namespace
}  // namespace vexo::test
