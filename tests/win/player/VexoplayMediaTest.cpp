// vexoplay.exe playing media files under Wine through the platform's file source, the registered module's
// filters and the player's renderers: a plain file and a file with a menu and tracks, each renderer's
// listing sample by sample as the demultiplexer times and marks what it reads from the file's index; a
// seek while running; the summary; trick play; the viewer's keys, the pointer, the jumps, resume, the event
// lines and the track switches on a menu file; the track list; the example player of the docs; and the
// refusals.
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

constexpr std::int64_t kFrame = 400000;      // 25 frames a second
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
        out.push_back(sampleLine(
            "audio", {c * kMpegBlock, (c + 1) * kMpegBlock, std::nullopt, true, e == from, typed && e == from},
            file.chunk(s, stream, e)));
    }
}

struct Listing {
    std::map<std::string, std::vector<std::string>> byRenderer;  // newsegment lines apart
    std::map<std::string, std::vector<std::string>> newSegments;
    std::vector<std::string> actions;
    std::vector<std::string> positions;  // the filter's announcements of a seek's position
};

Listing listingOf(const std::string& out) {
    Listing l;
    for (const std::string& line : linesOf(out)) {
        if (line.starts_with("# position ")) {
            l.positions.push_back(line);
            continue;
        }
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
                                              "# seek:" + std::to_string(position) + " 0x00000000", "# eos 0x00000000"};
    EXPECT_EQ(actions, listing.actions);
    // The filter's announcement of the position is a line of its own, before the seek's result.
    const std::vector<std::string> lines = linesOf(run.out);
    const auto announced = std::find(lines.begin(), lines.end(), "# position 00:00:30:200");
    ASSERT_NE(lines.end(), announced);
    EXPECT_EQ(announced, std::find(lines.begin(), announced, "# seek:" + std::to_string(position) + " 0x00000000"));
    for (const std::string& line : linesOf(run.err)) EXPECT_TRUE(line.starts_with("vexoplay: ")) << line;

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
constexpr std::int32_t kMedia = 2, kMenuTracks = 3, kMenuSource = 4, kMenuVideo = 10, kMenuAudio = 11, kHighlight = 12;
constexpr std::int32_t kEnglish = 20, kMain = 30, kPlay = 31, kPlayAction = 32, kPlayTitle = 33, kMainEnd = 34,
                       kEndPlay = 35;
constexpr std::int32_t kTitle = 50, kTitleSource = 51, kTitleVideo = 52, kAudioEn = 53, kAudioFr = 54, kSubEn = 55,
                       kSubFr = 56;
}  // namespace id

// The starting menu shows its media (video, audio and the button's highlight) once; its end plays the
// title: video, two audio tracks, two subtitle tracks, the first of each chosen.
MenuTree menuTree(std::int64_t menuSegment, std::int64_t titleSegment = 0) {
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
    t.source(title, id::kTitleSource, titleSegment);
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
    // Between the highlight and the title's subtitles, the empty picture that takes the highlight off the
    // screen as the title starts, from the title's start on. Past its one pixel its bytes are whatever the
    // decoder's buffer held: its checksum is not compared.
    std::vector<std::string> received = listing.byRenderer.at("subtitle");
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ("subtitle\tsample\t0\t" + std::to_string(kNoEnd) + "\t-\t-\t0\t0\t0\t0\t" +
                  std::to_string(kSubtitleDefaultBufferSize),
              received[1].substr(0, received[1].rfind('\t')));
    received.erase(received.begin() + 1);
    EXPECT_EQ(subtitle, received);

    // One new segment for the menu, one for the title.
    for (const char* renderer : {"video", "audio", "subtitle"})
        expectNewSegments(listing, renderer, {kMenuFrames * kFrame, kTitleFrames * kFrame});
}

// ---- the viewer's keys and the track switches, through the demultiplexer's control interfaces ----------

namespace ctl {
constexpr std::int32_t kMedia = 2, kMenuTracks = 3, kMenuSource = 4, kMenuVideo = 10, kMenuAudio = 11, kHighlight1 = 12,
                       kHighlight2 = 13, kHighlight3 = 14;
constexpr std::int32_t kEnglish = 20, kMain = 30, kPlay = 31, kOther = 32, kPlayAction = 33, kPlayTitle = 34,
                       kOtherAction = 35, kOtherPlay = 36, kResume = 37, kResumeAction = 38, kResumePlay = 39;
constexpr std::int32_t kTitle = 50, kTitleSource = 51, kTitleVideo = 52, kAudioEn = 53, kAudioFr = 54, kSubEn = 55,
                       kSubFr = 56;
constexpr std::int32_t kChapter1 = 60, kChapter1Video = 61, kChapter2 = 62, kChapter2Video = 63;
constexpr std::int32_t kTable = 79, kTitleName = 80, kAudioEnName = 82, kAudioFrName = 83, kChapter1Name = 84,
                       kChapter2Name = 85;
}  // namespace ctl

// Long enough that a switch made just after the title starts falls well inside it: the renderers take
// samples as fast as they come.
constexpr std::uint32_t kControlTitleFrames = 3000;
constexpr std::uint32_t kControlMenuFrames = 20;
constexpr std::uint32_t kControlChapter2Frame = 1500;
// The title's French subtitles (stream 4: after the video, two audio streams and the English subtitles):
// one placed before every hundredth frame from 120.
constexpr std::uint32_t kFrenchFirstFrame = 120, kFrenchEvery = 100;
constexpr std::size_t kFrenchStream = 4;
// Frames the demultiplexer has read past the last one the video renderer listed: each holds one of the ten
// buffers it reads the file into until the renderer is done with it, and one more may be being read.
constexpr std::int64_t kFramesOnTheirWay = 12;

// The starting menu, with no end action (it shows its media once and waits for the viewer), which is also
// the root and the title menu: a play button, below it a second button, and below that a resume button,
// each with its own highlight (entries 0, 1 and 2 of the menu's subtitles); the first two start the title,
// the third resumes it: video, audio en and fr, subtitles en and fr, two chapters; names for the title,
// its audio tracks and its chapters.
MenuTree controlTree(std::int64_t menuSegment) {
    MenuTree t;
    auto& media = t.add<Media>(t.root(), ctl::kMedia);
    auto& menuTracks = t.add<MenuTracks>(media, ctl::kMenuTracks);
    t.source(menuTracks, ctl::kMenuSource, menuSegment);
    t.track(menuTracks, ctl::kMenuVideo, ctl::kMenuSource, u"00dc", 0, -1);
    t.track(menuTracks, ctl::kMenuAudio, ctl::kMenuSource, u"01wb", 0, 0);
    t.track(menuTracks, ctl::kHighlight1, ctl::kMenuSource, u"02sb", 0, 0);
    t.track(menuTracks, ctl::kHighlight2, ctl::kMenuSource, u"02sb", 1, 1);
    t.track(menuTracks, ctl::kHighlight3, ctl::kMenuSource, u"02sb", 2, 2);

    auto& title = t.add<Title>(media, ctl::kTitle);
    title.setDefaultAudioTrack(u"01wb");
    title.setDefaultSubtitleTrack(u"03sb");
    title.setTranslationLookupID(ctl::kTitleName);
    t.source(title, ctl::kTitleSource, 0);
    t.track(title, ctl::kTitleVideo, ctl::kTitleSource, u"00dc", 0, -1);
    t.track(title, ctl::kAudioEn, ctl::kTitleSource, u"01wb", 0, 0, u"en", ctl::kAudioEnName);
    t.track(title, ctl::kAudioFr, ctl::kTitleSource, u"02wb", 0, 0, u"fr", ctl::kAudioFrName);
    t.track(title, ctl::kSubEn, ctl::kTitleSource, u"03sb", 0, -1, u"en");
    t.track(title, ctl::kSubFr, ctl::kTitleSource, u"04sb", 0, -1, u"fr");
    auto& chapter1 = t.add<Chapter>(title, ctl::kChapter1);
    chapter1.setTranslationLookupID(ctl::kChapter1Name);
    t.track(chapter1, ctl::kChapter1Video, ctl::kTitleSource, u"00dc", 0, kControlChapter2Frame - 1);
    auto& chapter2 = t.add<Chapter>(title, ctl::kChapter2);
    chapter2.setTranslationLookupID(ctl::kChapter2Name);
    t.track(chapter2, ctl::kChapter2Video, ctl::kTitleSource, u"00dc", kControlChapter2Frame, -1);
    auto& table = t.add<TranslationTable>(t.root(), ctl::kTable);
    t.lookup(table, ctl::kTitleName, {{u"en", u"Feature"}});
    t.lookup(table, ctl::kAudioEnName, {{u"en", u"English"}});
    t.lookup(table, ctl::kAudioFrName, {{u"en", u"French"}});
    t.lookup(table, ctl::kChapter1Name, {{u"en", u"Opening"}});
    t.lookup(table, ctl::kChapter2Name, {{u"en", u"Middle"}});

    auto& english = t.language(ctl::kEnglish, u"en", ctl::kMain, ctl::kMain);
    auto& main = t.menu(english, ctl::kMain, ctl::kMenuVideo, ctl::kMenuAudio, ctl::kPlay, u"title");
    auto& play = t.button(main, ctl::kPlay, ctl::kHighlight1);
    t.rect(play, 40, 100, 100, 200, 30);
    play.setDownAction(ctl::kOther);
    t.play(t.buttonAction(play, ctl::kPlayAction), ctl::kPlayTitle, ctl::kTitle, ctl::kTitle);
    auto& other = t.button(main, ctl::kOther, ctl::kHighlight2);
    t.rect(other, 41, 100, 140, 200, 30);
    other.setUpAction(ctl::kPlay);
    other.setDownAction(ctl::kResume);
    t.play(t.buttonAction(other, ctl::kOtherAction), ctl::kOtherPlay, ctl::kTitle, ctl::kTitle);
    auto& resume = t.button(main, ctl::kResume, ctl::kHighlight3);
    t.rect(resume, 42, 100, 180, 200, 30);
    resume.setUpAction(ctl::kOther);
    auto& resumePlay = t.add<PlayFromCurrentOffsetAction>(t.buttonAction(resume, ctl::kResumeAction), ctl::kResumePlay);
    resumePlay.setTitleID(ctl::kTitle);
    resumePlay.setMediaObjectID(ctl::kTitle);
    return t;
}

// A listing line's columns.
std::vector<std::string> columnsOf(const std::string& line) {
    std::vector<std::string> columns;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', begin);
        columns.push_back(line.substr(begin, tab == std::string::npos ? tab : tab - begin));
        if (tab == std::string::npos) return columns;
        begin = tab + 1;
    }
}

class VexoplayControl : public VexoplayMedia {
protected:
    static void SetUpTestSuite() {
        SegmentPlan title;
        title.frames = kControlTitleFrames;
        title.seed = 5;
        title.audioStreams = 2;
        // The first subtitles come late enough that the title has not read them yet when a trick step made
        // right after it starts takes effect. The French ones come every 100 frames: a switch to them
        // shows where it starts.
        title.subtitles = {
            {{100, packetOf(subtitleAt(100 * kFrame, 1))}, {2000, packetOf(subtitleAt(2000 * kFrame, 2))}}, {}};
        for (std::uint32_t frame = kFrenchFirstFrame; frame < kControlTitleFrames; frame += kFrenchEvery)
            title.subtitles[1].emplace_back(frame, packetOf(subtitleAt(frame * kFrame, frame)));
        SegmentPlan menu;
        menu.frames = kControlMenuFrames;
        menu.seed = 6;
        menu.subtitles = {
            {{0, packetOf(subtitleAt(0, 4))}, {0, packetOf(subtitleAt(0, 5))}, {0, packetOf(subtitleAt(0, 7))}}};

        const SegmentWriter titleSegment = planSegment(title);
        const std::uint64_t listStart = titleSegment.write().bytes.size();
        s_MenuStart = listStart + menuListSegment(controlTree(0).chunk()).write().bytes.size();
        FileWriter writer;
        writer.addSegment(titleSegment);
        writer.addSegment(menuListSegment(controlTree(static_cast<std::int64_t>(s_MenuStart)).chunk()));
        writer.addSegment(planSegment(menu, FourCC("MRIF")));
        s_Path = new TempFile(L"vexoplay-control.avi");
        s_File = new WrittenFile{writer.bytes(), {}};
        ASSERT_TRUE(s_Path->write(s_File->bytes));
    }
    static void TearDownTestSuite() {
        delete s_Path;
        delete s_File;
        s_Path = nullptr;
        s_File = nullptr;
    }
    // The menu's subtitle stream: after its video and its audio.
    static constexpr std::size_t kMenuSubtitleStream = 2;

    static TempFile* s_Path;
    static WrittenFile* s_File;
    static std::uint64_t s_MenuStart;
};

TempFile* VexoplayControl::s_Path = nullptr;
WrittenFile* VexoplayControl::s_File = nullptr;
std::uint64_t VexoplayControl::s_MenuStart = 0;

TEST_F(VexoplayControl, AnArrowMovesTheHighlightAndSelectStartsTheTitleFromItsFirstFrame) {
    const SegmentHeader& t = s_File->parse(0);
    const SegmentHeader& m = s_File->parse(s_MenuStart);
    ASSERT_TRUE(m.isMenuSegment());
    const ProgramRun run = runVexoplay(
        L"--no-restart --no-subtitle-decoder --script run,wait:300,down,wait:300,select,eos " + s_Path->quoted());
    ASSERT_EQ(0u, run.exitStatus) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);

    // Each key's event, seen by the callback before the key's call returned, then its result.
    const auto at = [&](const std::string& line) {
        return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
    };
    const std::size_t downEvent = at("# event 4 0 0"), down = at("# down 0x00000000");
    const std::size_t selectEvent = at("# event 5 0 0"), select = at("# select 0x00000000");
    ASSERT_LT(downEvent, down);
    ASSERT_LT(down, selectEvent);
    ASSERT_LT(selectEvent, select);
    ASSERT_LT(select, at("# eos 0x00000000"));
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "# event 4 0 0"));
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "# event 5 0 0"));

    // Between the two keys: the second button's highlight packet (entry 1 of the menu's subtitles, coded
    // as in the file) on the subtitle renderer, nothing flushed.
    const std::vector<std::byte> highlight2 = s_File->chunk(m, kMenuSubtitleStream, 1);
    std::vector<std::vector<std::string>> subtitleBetween;
    for (std::size_t i = downEvent; i < selectEvent; ++i) {
        EXPECT_EQ(std::string::npos, lines[i].find("flush")) << lines[i];
        if (lines[i].starts_with("subtitle\tsample\t")) subtitleBetween.push_back(columnsOf(lines[i]));
    }
    ASSERT_EQ(1u, subtitleBetween.size());
    EXPECT_EQ("1", subtitleBetween[0][4]);
    EXPECT_EQ("2", subtitleBetween[0][5]);
    EXPECT_EQ(std::to_string(kNoEnd), subtitleBetween[0][3]);

    // The menu's video shown once, then, after one flush, the title from its first frame, timed from 0.
    const Listing listing = listingOf(run.out);
    std::vector<std::string> menuVideo, titleVideo;
    appendVideo(menuVideo, *s_File, m, 0, kControlMenuFrames, true);
    menuVideo.push_back(eosLine("video"));
    appendVideo(titleVideo, *s_File, t, 0, kControlTitleFrames, true);
    titleVideo.push_back(eosLine("video"));
    expectOneFlushBetween(listing.byRenderer.at("video"), "video", menuVideo, titleVideo);
}

// Without a script a menu that waits for the viewer (its media shown once, its highlight without end)
// plays until nothing more comes, then vexoplay says so and ends with status 0; nothing but whole lines
// reaches the standard error.
TEST_F(VexoplayControl, WithoutAScriptAMenuPlaysUntilItWaitsForTheViewer) {
    const ProgramRun run = runVexoplay(s_Path->quoted());
    ASSERT_EQ(0u, run.exitStatus) << run.err;
    EXPECT_NE(std::string::npos,
              run.err.find("vexoplay: the menu's media played to its end and the menu waits for a viewer"))
        << run.err;
    const std::vector<std::string> out = linesOf(run.out);
    EXPECT_GE(std::count(out.begin(), out.end(), "# event 6 0 0"), 1);
    for (const std::string& line : linesOf(run.err)) EXPECT_TRUE(line.starts_with("vexoplay: ")) << line;
}

TEST_F(VexoplayControl, AnAudioSwitchWhileTheTitlePlaysGivesTheNextSampleTheNewType) {
    const SegmentHeader& t = s_File->parse(0);
    const ProgramRun run =
        runVexoplay(L"--no-restart --script run,wait:300,select,wait:100,audio:2,eos " + s_Path->quoted());
    ASSERT_EQ(0u, run.exitStatus) << run.err;
    const Listing listing = listingOf(run.out);
    EXPECT_NE(listing.actions.end(), std::find(listing.actions.begin(), listing.actions.end(), "# audio:2 0x00000000"));

    // The title's audio after the flush: stream 1 from its start, then from one sample on, marked with the
    // new type, stream 2's blocks one after another to the end.
    const std::vector<std::string>& audio = listing.byRenderer.at("audio");
    const auto flush = std::find(audio.begin(), audio.end(), "audio\tendflush\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-");
    ASSERT_NE(audio.end(), flush);
    std::vector<std::vector<std::string>> samples;
    for (auto it = flush + 1; it != audio.end(); ++it)
        if (it->starts_with("audio\tsample\t")) samples.push_back(columnsOf(*it));
    ASSERT_GT(samples.size(), 2u);
    // Where stream 1 stops (at 0 when the switch came before the title's first block).
    std::size_t switched = 0;
    while (switched < samples.size() && switched < t.entryCount(1) &&
           crcText(s_File->chunk(t, 1, switched)) == samples[switched][11])
        ++switched;
    ASSERT_LT(switched, samples.size()) << "no sample of stream 2";
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(i == 0 || i == switched ? "1" : "0", samples[i][9]) << "the type marks sample " << i;
    std::size_t entry = 0;
    while (entry < t.entryCount(2) && crcText(s_File->chunk(t, 2, entry)) != samples[switched][11]) ++entry;
    ASSERT_LT(entry, t.entryCount(2)) << "the sample after the switch is not of stream 2";
    ASSERT_EQ(t.entryCount(2) - entry, samples.size() - switched);
    for (std::size_t i = switched; i < samples.size(); ++i, ++entry) {
        EXPECT_EQ(crcText(s_File->chunk(t, 2, entry)), samples[i][11]) << i;
        // The timing continues: each block follows the one before.
        if (i > 0) {
            EXPECT_EQ(std::stoll(samples[i - 1][3]), std::stoll(samples[i][2])) << i;
        }
    }
}

// Set before the graph runs: a step taken while the title plays races the chunk the filter is delivering
// (one read before the step can arrive after its flush), which this listing would not show exactly.
TEST_F(VexoplayMedia, TrickPlayDeliversOnlyKeyFramesAndNoAudioOrSubtitles) {
    TempFile path(L"vexoplay-trick.avi");
    SegmentPlan plan;
    plan.frames = 120;
    plan.audioStreams = 2;
    plan.subtitles = {{{5, packetOf(subtitleAt(5 * kFrame, 1))}}};
    WrittenFile file = WritePlain(plan, path);
    const SegmentHeader& s = file.parse(0);
    const ProgramRun run = runVexoplay(L"--script trick:1,run,eos " + path.quoted());
    ASSERT_EQ(0u, run.exitStatus) << run.err;
    const Listing listing = listingOf(run.out);
    const std::vector<std::string> actions = {"# trick:1 0x00000000", "# run 0x00000000", "# eos 0x00000000"};
    EXPECT_EQ(actions, listing.actions);

    // Every key frame in turn, one frame's time apart from 0; no audio or subtitle sample.
    std::vector<std::string> video;
    for (std::size_t key = 0, n = 0; key < s.entryCount(0); key += kKeyInterval, ++n) {
        const auto at = static_cast<std::int64_t>(n) * kFrame;
        video.push_back(sampleLine("video", {at, at + kFrame, static_cast<std::int64_t>(key), true, n == 0, n == 0},
                                   file.chunk(s, 0, key)));
    }
    video.push_back(eosLine("video"));
    EXPECT_EQ(video, listing.byRenderer.at("video"));
    for (const char* renderer : {"audio", "subtitle"})
        for (const std::string& line : listing.byRenderer.at(renderer))
            EXPECT_EQ(std::string::npos, line.find("\tsample\t")) << line;
}

TEST_F(VexoplayControl, TracksListsTheTracksChaptersAndTitlesByNumber) {
    // Inside the starting menu the filter gives only the titles; in the title, its tracks too.
    struct Case {
        const char* name;
        std::wstring script;
        std::vector<std::string> table;
    };
    const Case cases[] = {
        {"in the menu", L"", {"kind\tnumber\tname", "title\t1\tFeature"}},
        {"in the title",
         L"--no-restart --script run,wait:300,select ",
         {"kind\tnumber\tname", "audio\t1\tEnglish", "audio\t2\tFrench", "subtitle\t1\t-", "subtitle\t2\t-",
          "chapter\t1\tOpening", "chapter\t2\tMiddle", "title\t1\tFeature"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runVexoplay(c.script + L"--tracks " + s_Path->quoted());
        ASSERT_EQ(0u, run.exitStatus) << run.err;
        EXPECT_EQ(c.table, linesOf(run.out));
    }
}

// A renderer's lines cut at its flushes (each a begin flush and its end flush, one after the other): what
// came before the first, between two, and after the last.
std::vector<std::vector<std::string>> partsBetweenFlushes(const std::vector<std::string>& lines,
                                                          const std::string& renderer) {
    const std::string begin = renderer + "\tbeginflush\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-";
    const std::string end = renderer + "\tendflush\t-\t-\t-\t-\t-\t-\t-\t-\t-\t-";
    std::vector<std::vector<std::string>> parts(1);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == begin) {
            EXPECT_TRUE(i + 1 < lines.size() && lines[i + 1] == end) << "a begin flush without its end, line " << i;
            parts.emplace_back();
            ++i;
        } else {
            parts.back().push_back(lines[i]);
        }
    }
    return parts;
}

// The event line the callback printed for an action, before the action's result line.
void expectEventBeforeResult(const std::vector<std::string>& lines, const std::string& event,
                             const std::string& result) {
    const auto eventAt = std::find(lines.begin(), lines.end(), event);
    const auto resultAt = std::find(lines.begin(), lines.end(), result);
    ASSERT_NE(lines.end(), eventAt) << event;
    ASSERT_NE(lines.end(), resultAt) << result;
    EXPECT_LT(eventAt, resultAt);
    EXPECT_EQ(1, std::count(lines.begin(), resultAt, event)) << event;
}

TEST_F(VexoplayControl, EachJumpFlushesOnceAndStartsAtItsFirstKeyFrameTimedFromZero) {
    const SegmentHeader& t = s_File->parse(0);
    const SegmentHeader& m = s_File->parse(s_MenuStart);
    // What the video renderer gets after the last flush: the title from a frame to its end, or the menu's
    // media once (a menu without an end action then waits for the viewer: no end of stream).
    struct After {
        bool menu;
        std::size_t from;
        // The first sample carries the media type when the segment changed; a chapter of the title that
        // plays carries it only when the title's start had not delivered a sample yet (not looked at).
        std::optional<bool> typed;
    };
    struct Case {
        const char* name;
        std::wstring script;
        std::string event, result;
        std::size_t flushes;
        After after;
    };
    const std::size_t chapter2 = kControlChapter2Frame;
    ASSERT_TRUE(t.index(0).isKey(chapter2));
    const Case cases[] = {
        {"a click on the play button",
         L"run,wait:300,click:150:110,eos",
         "# event 9 150 110",
         "# click:150:110 0x00000000",
         1,
         {false, 0, true}},
        {"a title picked in the menu",
         L"run,wait:300,title:1,eos",
         "# event 14 1 0",
         "# title:1 0x00000000",
         1,
         {false, 0, true}},
        {"a chapter picked while the title plays",
         L"run,wait:300,select,chapter:2,eos",
         "# event 10 2 0",
         "# chapter:2 0x00000000",
         2,
         {false, chapter2, std::nullopt}},
        // The menu shows its media once and waits: its highlight has no end, so no eos to wait for.
        {"the root menu from the title",
         L"run,wait:300,select,wait:50,root,wait:1500,stop",
         "# event 7 0 0",
         "# root 0x00000000",
         2,
         {true, 0, true}},
        {"the title menu from the title",
         L"run,wait:300,select,wait:50,titlemenu,wait:1500,stop",
         "# event 13 0 0",
         "# titlemenu 0x00000000",
         2,
         {true, 0, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runVexoplay(L"--no-restart --script " + c.script + L" " + s_Path->quoted());
        ASSERT_EQ(0u, run.exitStatus) << run.err;
        const std::vector<std::string> lines = linesOf(run.out);
        expectEventBeforeResult(lines, c.event, c.result);
        for (const std::string& line : lines) {
            if (line.starts_with("# ") && !line.starts_with("# event ") && !line.starts_with("# position ")) {
                EXPECT_TRUE(line.ends_with(" 0x00000000")) << line;
            }
        }

        const Listing listing = listingOf(run.out);
        auto parts = partsBetweenFlushes(listing.byRenderer.at("video"), "video");
        ASSERT_EQ(c.flushes + 1, parts.size());
        std::vector<std::string> expected;
        const bool typed = c.after.typed.value_or(false);
        if (c.after.menu) {
            appendVideo(expected, *s_File, m, 0, kControlMenuFrames, typed);
        } else {
            appendVideo(expected, *s_File, t, c.after.from, kControlTitleFrames, typed);
            expected.push_back(eosLine("video"));
        }
        std::vector<std::string>& after = parts.back();
        if (!c.after.typed && !after.empty()) {
            std::vector<std::string> first = columnsOf(after.front());
            ASSERT_GT(first.size(), 9u);
            first[9] = "0";
            std::string line = first[0];
            for (std::size_t i = 1; i < first.size(); ++i) line += "\t" + first[i];
            after.front() = line;
        }
        EXPECT_EQ(expected, after);
    }
}

TEST_F(VexoplayControl, APointerMoveOverAButtonSendsItsHighlightAndFlushesNothing) {
    const SegmentHeader& m = s_File->parse(s_MenuStart);
    struct Case {
        const char* name;
        std::wstring script;  // the move comes last
        std::string event, result;
        std::size_t highlight;  // the entry of the menu's subtitles the move shows
    };
    const Case cases[] = {
        {"over the second button", L"run,wait:300,move:150:150", "# event 8 150 150", "# move:150:150 0x00000000", 1},
        {"back over the first", L"run,wait:300,down,wait:300,move:150:110", "# event 8 150 110",
         "# move:150:110 0x00000000", 0},
        {"over the third", L"run,wait:300,move:299:209", "# event 8 299 209", "# move:299:209 0x00000000", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runVexoplay(L"--no-restart --no-subtitle-decoder --script " + c.script +
                                           L",wait:300,stop " + s_Path->quoted());
        ASSERT_EQ(0u, run.exitStatus) << run.err;
        const std::vector<std::string> lines = linesOf(run.out);
        expectEventBeforeResult(lines, c.event, c.result);
        const auto from = std::find(lines.begin(), lines.end(), c.event);
        const auto to = std::find(lines.begin(), lines.end(), "# stop 0x00000000");
        ASSERT_LT(from, to);
        // From the move's event to the stop: its button's highlight packet, timeless, and nothing flushed.
        std::vector<std::vector<std::string>> subtitles;
        for (auto it = from; it != to; ++it) {
            EXPECT_EQ(std::string::npos, it->find("flush")) << *it;
            if (it->starts_with("subtitle\tsample\t")) subtitles.push_back(columnsOf(*it));
        }
        ASSERT_EQ(1u, subtitles.size());
        EXPECT_EQ(std::to_string(c.highlight), subtitles[0][4]);
        EXPECT_EQ(std::to_string(c.highlight + 1), subtitles[0][5]);
        EXPECT_EQ(std::to_string(kNoEnd), subtitles[0][3]);
        std::vector<std::byte> expected = s_File->chunk(m, kMenuSubtitleStream, c.highlight);
        EXPECT_EQ(std::to_string(expected.size() + 8), subtitles[0][10]);  // the packet and the picture's size
    }
}

TEST_F(VexoplayControl, ASubtitleSwitchWhileTheTitlePlaysStartsTheNewTrackAtTheVideosPosition) {
    const SegmentHeader& t = s_File->parse(0);
    const ProgramRun run = runVexoplay(
        L"--no-restart --no-subtitle-decoder --script run,wait:300,select,wait:500,subtitle:2,eos " + s_Path->quoted());
    ASSERT_EQ(0u, run.exitStatus) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    const auto switched = std::find(lines.begin(), lines.end(), "# subtitle:2 0x00000000");
    ASSERT_NE(lines.end(), switched);

    // Where the video was: past the last frame listed before the switch returned, by no more than the
    // frames on their way to the renderer.
    std::int64_t shown = -1;
    for (auto it = lines.begin(); it != switched; ++it)
        if (it->starts_with("video\tsample\t")) shown = std::stoll(columnsOf(*it)[4]);
    // The switch came after the first French packet's place, so that where the new track starts shows.
    ASSERT_GT(shown, static_cast<std::int64_t>(kFrenchFirstFrame));

    // The subtitle samples (nothing flushes them: the highlight stays until the title's first subtitle
    // replaces it): the menu's highlight and English ones, then French ones from one packet on, to the
    // end, the first carrying the new type, each timed by its packet and with the picture's size after it.
    const Listing listing = listingOf(run.out);
    const auto parts = partsBetweenFlushes(listing.byRenderer.at("subtitle"), "subtitle");
    ASSERT_EQ(1u, parts.size());
    std::vector<std::vector<std::string>> samples;
    for (const std::string& line : parts.back())
        if (line.starts_with("subtitle\tsample\t")) samples.push_back(columnsOf(line));
    const auto frenchFrame = [](std::size_t e) {
        return static_cast<std::int64_t>(kFrenchFirstFrame + kFrenchEvery * e);
    };
    const auto frenchLine = [&](std::size_t e, bool typed) {
        const std::int64_t start = frenchFrame(e) * kFrame;
        return std::vector<std::string>{"subtitle",
                                        "sample",
                                        std::to_string(start),
                                        std::to_string(start + 2 * kUnitsPerSecond),
                                        std::to_string(e),
                                        std::to_string(e + 1),
                                        "0",
                                        "0",
                                        "0",
                                        typed ? "1" : "0",
                                        std::to_string(s_File->chunk(t, kFrenchStream, e).size() + 8)};
    };
    const auto withoutCrc = [](std::vector<std::string> columns) {
        columns.pop_back();
        return columns;
    };
    // Found by its time and size whether it carries the type or not: a first sample of the new track
    // without it is what this test is for too.
    const auto isFrench = [&](const std::vector<std::string>& sample) {
        if (sample[4] == "-") return false;
        const std::size_t e = std::stoull(sample[4]);
        return e < t.entryCount(kFrenchStream) && withoutCrc(sample) == frenchLine(e, sample[9] == "1");
    };
    // One empty picture, no entry of the stream, replaced the highlight as the title started.
    EXPECT_EQ(1, std::count_if(samples.begin(), samples.end(), [](const auto& sample) { return sample[4] == "-"; }));
    std::size_t first = 0;
    while (first < samples.size() && !isFrench(samples[first])) ++first;
    ASSERT_LT(first, samples.size()) << "no French subtitle";
    const std::size_t entry = std::stoull(samples[first][4]);
    // The first French packet placed after where the video was.
    EXPECT_GT(frenchFrame(entry), shown);
    ASSERT_GT(entry, 0u);
    EXPECT_LE(frenchFrame(entry - 1), shown + kFramesOnTheirWay);
    ASSERT_EQ(t.entryCount(kFrenchStream) - entry, samples.size() - first);
    for (std::size_t i = first; i < samples.size(); ++i)
        EXPECT_EQ(frenchLine(entry + (i - first), i == first), withoutCrc(samples[i])) << i;
}

TEST_F(VexoplayControl, ResumeStartsTheTitleAtTheKeyFrameBeforeWhereItWasLeftOrAtItsStart) {
    const SegmentHeader& t = s_File->parse(0);
    const SegmentHeader& m = s_File->parse(s_MenuStart);
    const StreamIndex& video = t.index(0);
    struct Case {
        const char* name;
        std::wstring script;  // ends on the resume button's select
        std::size_t flushes;
    };
    const Case cases[] = {
        {"a title never played", L"run,wait:300,down,down,select", 1},
        {"a title left for the root menu", L"run,wait:300,select,wait:300,root,wait:300,down,down,select", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runVexoplay(L"--no-restart --script " + c.script + L",eos " + s_Path->quoted());
        ASSERT_EQ(0u, run.exitStatus) << run.err;
        const std::vector<std::string> lines = linesOf(run.out);
        const auto select = std::find(lines.rbegin(), lines.rend(), "# select 0x00000000");
        ASSERT_NE(lines.rend(), select);
        // The select's Return is seen before its result; the looping menu's own end may be seen between.
        const auto result = std::find_if(select + 1, lines.rend(), [](const std::string& l) {
            return l.starts_with("# ") && !l.starts_with("# event ") && !l.starts_with("# position ");
        });
        EXPECT_NE(result, std::find(select + 1, result, "# event 5 0 0"));
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "# eos 0x00000000"));

        const Listing listing = listingOf(run.out);
        const auto parts = partsBetweenFlushes(listing.byRenderer.at("video"), "video");
        ASSERT_EQ(c.flushes + 1, parts.size());
        std::size_t from = 0;
        if (c.flushes == 3) {
            // The title was left after the last frame it listed, by no more than the frames on their way; it
            // resumes at the key frame at or before that place.
            ASSERT_FALSE(parts[1].empty());
            const std::vector<std::string> last = columnsOf(parts[1].back());
            ASSERT_EQ("sample", last[1]);
            const std::size_t shown = std::stoull(last[4]);
            ASSERT_GT(shown, kKeyInterval) << "left before its second key frame: the resume would not show";
            from = std::stoull(columnsOf(parts.back().front())[4]);
            EXPECT_TRUE(video.isKey(from)) << from;
            EXPECT_GE(from, video.previousKey(shown));
            EXPECT_LE(from, video.previousKey(shown + kFramesOnTheirWay));
            // Between the two: the menu's media, which played once before the viewer acted.
            std::vector<std::string> menu;
            appendVideo(menu, *s_File, m, 0, kControlMenuFrames, true);
            EXPECT_EQ(menu, parts[2]);
        }
        // From there to the end, timed from 0, the first sample carrying the title's type.
        std::vector<std::string> expected;
        appendVideo(expected, *s_File, t, from, kControlTitleFrames, true);
        expected.push_back(eosLine("video"));
        EXPECT_EQ(expected, parts.back());
    }
}

// ---- a viewer's sessions, played in real time -------------------------------------------------------

namespace ses {
constexpr std::int32_t kMedia = 2, kMenuTracks = 3, kMenuSource = 4, kMenuVideo = 10, kMenuAudio = 11, kHighlight1 = 12,
                       kHighlight2 = 13, kHighlight3 = 14;
constexpr std::int32_t kEnglish = 20, kMain = 30, kPlayA = 31, kPlayB = 32, kResume = 33, kPlayAAction = 34,
                       kPlayAPlay = 35, kPlayBAction = 36, kPlayBPlay = 37, kResumeAction = 38, kResumePlay = 39;
constexpr std::int32_t kTitleA = 50, kSourceA = 51, kVideoA = 52, kAudioAEn = 53, kAudioAFr = 54, kSubAEn = 55,
                       kSubAFr = 56;
constexpr std::int32_t kTitleB = 70, kSourceB = 71, kVideoB = 72, kAudioB = 73, kSubB = 74;
}  // namespace ses

constexpr std::uint32_t kSessionMenuFrames = 20, kSessionTitleAFrames = 51, kSessionTitleBFrames = 36;

// The starting menu, also the root and the title menu, shows its media once and waits for the viewer:
// "Play A", below it "Play B", below that "Resume A". Title A (the first segment): two audio tracks, two
// subtitle tracks. Title B (a segment of its own after the menu's): one of each.
MenuTree sessionTree(std::int64_t menuSegment, std::int64_t titleBSegment) {
    using namespace ses;
    MenuTree t;
    auto& media = t.add<Media>(t.root(), kMedia);
    auto& menuTracks = t.add<MenuTracks>(media, kMenuTracks);
    t.source(menuTracks, kMenuSource, menuSegment);
    t.track(menuTracks, kMenuVideo, kMenuSource, u"00dc", 0, -1);
    t.track(menuTracks, kMenuAudio, kMenuSource, u"01wb", 0, 0);
    t.track(menuTracks, kHighlight1, kMenuSource, u"02sb", 0, 0);
    t.track(menuTracks, kHighlight2, kMenuSource, u"02sb", 1, 1);
    t.track(menuTracks, kHighlight3, kMenuSource, u"02sb", 2, 2);

    auto& a = t.add<Title>(media, kTitleA);
    a.setDefaultAudioTrack(u"01wb");
    a.setDefaultSubtitleTrack(u"03sb");
    t.source(a, kSourceA, 0);
    t.track(a, kVideoA, kSourceA, u"00dc", 0, -1);
    t.track(a, kAudioAEn, kSourceA, u"01wb", 0, 0, u"en");
    t.track(a, kAudioAFr, kSourceA, u"02wb", 0, 0, u"fr");
    t.track(a, kSubAEn, kSourceA, u"03sb", 0, -1, u"en");
    t.track(a, kSubAFr, kSourceA, u"04sb", 0, -1, u"fr");
    auto& b = t.add<Title>(media, kTitleB);
    b.setDefaultAudioTrack(u"01wb");
    b.setDefaultSubtitleTrack(u"02sb");
    t.source(b, kSourceB, titleBSegment);
    t.track(b, kVideoB, kSourceB, u"00dc", 0, -1);
    t.track(b, kAudioB, kSourceB, u"01wb", 0, 0, u"en");
    t.track(b, kSubB, kSourceB, u"02sb", 0, -1, u"en");

    auto& english = t.language(kEnglish, u"en", kMain, kMain);
    auto& main = t.menu(english, kMain, kMenuVideo, kMenuAudio, kPlayA, u"title");
    auto& playA = t.button(main, kPlayA, kHighlight1);
    t.rect(playA, 40, 100, 100, 200, 30);
    playA.setDownAction(kPlayB);
    t.play(t.buttonAction(playA, kPlayAAction), kPlayAPlay, kTitleA, kTitleA);
    auto& playB = t.button(main, kPlayB, kHighlight2);
    t.rect(playB, 41, 100, 140, 200, 30);
    playB.setUpAction(kPlayA);
    playB.setDownAction(kResume);
    t.play(t.buttonAction(playB, kPlayBAction), kPlayBPlay, kTitleB, kTitleB);
    auto& resume = t.button(main, kResume, kHighlight3);
    t.rect(resume, 42, 100, 180, 200, 30);
    resume.setUpAction(kPlayB);
    auto& resumePlay = t.add<PlayFromCurrentOffsetAction>(t.buttonAction(resume, kResumeAction), kResumePlay);
    resumePlay.setTitleID(kTitleA);
    resumePlay.setMediaObjectID(kTitleA);
    return t;
}

class VexoplaySession : public VexoplayMedia {
protected:
    static void SetUpTestSuite() {
        SegmentPlan a;
        a.frames = kSessionTitleAFrames;
        a.seed = 7;
        a.audioStreams = 2;
        a.subtitles = {{{5, packetOf(subtitleAt(5 * kFrame, 1))}}, {{10, packetOf(subtitleAt(10 * kFrame, 2))}}};
        SegmentPlan menu;
        menu.frames = kSessionMenuFrames;
        menu.seed = 8;
        menu.subtitles = {
            {{0, packetOf(subtitleAt(0, 4))}, {0, packetOf(subtitleAt(0, 5))}, {0, packetOf(subtitleAt(0, 6))}}};
        SegmentPlan b;
        b.frames = kSessionTitleBFrames;
        b.seed = 9;
        b.subtitles = {{{3, packetOf(subtitleAt(3 * kFrame, 3))}}};

        const SegmentWriter titleA = planSegment(a);
        const SegmentWriter menuSegment = planSegment(menu, FourCC("MRIF"));
        const std::uint64_t listStart = titleA.write().bytes.size();
        // The list's size does not depend on where the segments lie: place them, then write for real.
        s_MenuStart = listStart + menuListSegment(sessionTree(0, 0).chunk()).write().bytes.size();
        s_TitleBStart = s_MenuStart + menuSegment.write().bytes.size();
        FileWriter writer;
        writer.addSegment(titleA);
        writer.addSegment(menuListSegment(
            sessionTree(static_cast<std::int64_t>(s_MenuStart), static_cast<std::int64_t>(s_TitleBStart)).chunk()));
        EXPECT_EQ(s_MenuStart, writer.addSegment(menuSegment).start);
        EXPECT_EQ(s_TitleBStart, writer.addSegment(planSegment(b)).start);
        s_Path = new TempFile(L"vexoplay-session.avi");
        s_File = new WrittenFile{writer.bytes(), {}};
        ASSERT_TRUE(s_Path->write(s_File->bytes));
    }
    static void TearDownTestSuite() {
        delete s_Path;
        delete s_File;
        s_Path = nullptr;
        s_File = nullptr;
    }

    static TempFile* s_Path;
    static WrittenFile* s_File;
    static std::uint64_t s_MenuStart, s_TitleBStart;
};

TempFile* VexoplaySession::s_Path = nullptr;
WrittenFile* VexoplaySession::s_File = nullptr;
std::uint64_t VexoplaySession::s_MenuStart = 0;
std::uint64_t VexoplaySession::s_TitleBStart = 0;

// One start of a segment as a renderer lists it: from its first sample (a discontinuity) to the next start.
struct Start {
    enum class Segment { Menu, A, B } segment;
    // The video frame it starts at; none: a key frame at or after where the title was left (a resume).
    std::optional<std::size_t> from;
    // Played to its end (a title then sends its end of stream; a menu waits), or cut short by the viewer.
    bool whole;
};

TEST_F(VexoplaySession, AViewersSessionsListEachStartOfASegmentItsNewSegmentAndTheEvents) {
    using S = Start::Segment;
    struct Case {
        const char* name;
        std::wstring options;
        std::wstring script;
        std::vector<Start> starts;                   // as the video renderer lists them
        std::vector<std::string> events;             // the callback's, without the menu's own end (6)
        std::map<std::size_t, std::string> results;  // by the action's place in the script: those not S_OK
        // The audio listed per start as the video is (not when a track switch starts a track in between).
        bool audioByStart = true;
    };
    const std::wstring whole = L"titlemenu,wait:300,down,select,eos,stop";
    const Case cases[] = {
        {"menu, title, its end, the title menu, another title",
         L"",
         L"run,wait:300,select,eos," + whole,
         {{S::Menu, 0, false}, {S::A, 0, true}, {S::Menu, 0, false}, {S::B, 0, true}},
         {"5", "17", "13", "4", "5", "17"},
         {}},
        {"the same with restart off",
         L"--no-restart",
         L"run,wait:300,select,eos," + whole,
         {{S::Menu, 0, false}, {S::A, 0, true}, {S::Menu, 0, false}, {S::B, 0, true}},
         {"5", "17", "13", "4", "5", "17"},
         {}},
        {"a title chosen while stopped, then run", L"", L"title:2,run,eos,stop", {{S::B, 0, true}}, {"14", "17"}, {}},
        {"the same with restart off", L"--no-restart", L"title:2,run,eos,stop", {{S::B, 0, true}}, {"14", "17"}, {}},
        {"the first title chosen while stopped", L"", L"title:1,run,eos,stop", {{S::A, 0, true}}, {"14", "17"}, {}},
        {"the root menu after a stop",
         L"",
         L"run,wait:300,select,wait:500,stop,root,run,wait:1500,stop",
         {{S::Menu, 0, false}, {S::A, 0, false}, {S::Menu, 0, true}},
         {"5", "7"},
         {}},
        {"a seek during the title, then a menu key",
         L"",
         L"run,wait:300,select,wait:300,seek:10000000,wait:300,root,wait:1500,stop",
         {{S::Menu, 0, false}, {S::A, 0, false}, {S::A, 24, false}, {S::Menu, 0, true}},
         {"5", "7"},
         {}},
        {"resume after the root menu",
         L"",
         L"run,wait:300,select,wait:800,root,wait:300,down,down,select,eos,stop",
         {{S::Menu, 0, false}, {S::A, 0, false}, {S::Menu, 0, false}, {S::A, std::nullopt, true}},
         {"5", "7", "4", "4", "5", "17"},
         {}},
        {"track switches around a title change",
         L"",
         L"run,wait:300,audio:2,subtitle:2,select,wait:300,audio:2,subtitle:2,wait:300,root,wait:300,select,eos,stop",
         {{S::Menu, 0, false}, {S::A, 0, false}, {S::Menu, 0, false}, {S::A, 0, true}},
         {"5", "7", "5", "17"},
         // Inside a menu the track calls give S_FALSE.
         {{2, "0x00000001"}, {3, "0x00000001"}},
         false},
    };
    const SegmentHeader& a = s_File->parse(0);
    const SegmentHeader& menu = s_File->parse(s_MenuStart);
    const SegmentHeader& b = s_File->parse(s_TitleBStart);
    const auto segmentOf = [&](S which) -> const SegmentHeader& {
        return which == S::Menu ? menu : which == S::A ? a : b;
    };
    const auto framesOf = [&](S which) { return segmentOf(which).entryCount(0); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runVexoplay(L"--realtime " + c.options + (c.options.empty() ? L"" : L" ") +
                                           L"--script " + c.script + L" " + s_Path->quoted());
        ASSERT_EQ(0u, run.exitStatus) << run.err;
        const std::vector<std::string> lines = linesOf(run.out);

        // The events, up to the last action before the closing stop (whose root menu in a menu may be
        // seen or not before the program ends), and the actions' results.
        std::vector<std::string> events;
        std::size_t lastAction = 0, action = 0;
        // The filter's seek announcements ("# position ...") are neither actions nor events.
        const auto isAction = [](const std::string& line) {
            return line.starts_with("# ") && !line.starts_with("# event ") && !line.starts_with("# position ");
        };
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (isAction(lines[i]) && !lines[i].starts_with("# stop ")) lastAction = i;
        for (std::size_t i = 0; i <= lastAction; ++i) {
            const std::string& line = lines[i];
            if (!line.starts_with("# ") || line.starts_with("# position ")) continue;
            const std::string text = line.substr(2);
            if (text.starts_with("event ")) {
                const std::string number = text.substr(6, text.find(' ', 6) - 6);
                if (number != "6") events.push_back(number);
                continue;
            }
            const auto expected = c.results.find(action++);
            EXPECT_EQ(expected == c.results.end() ? "0x00000000" : expected->second, text.substr(text.find(' ') + 1))
                << line;
        }
        EXPECT_EQ(c.events, events);

        // A renderer's starts (each from a discontinuity), each after its new segment, and its ends.
        struct Starts {
            std::vector<std::vector<std::string>> samples;
            std::vector<std::string> segmentBefore;  // the last new segment before each start
            std::size_t ends = 0;
        };
        const auto startsOf = [&](const std::string& renderer) {
            Starts out;
            std::string lastSegment;
            for (const std::string& line : lines) {
                if (!line.starts_with(renderer + "\t")) continue;
                const std::vector<std::string> col = columnsOf(line);
                if (col[1] == "newsegment") lastSegment = line;
                if (col[1] == "eos") ++out.ends;
                if (col[1] != "sample") continue;
                if (col[7] == "1" || out.samples.empty()) {
                    out.samples.emplace_back();
                    out.segmentBefore.push_back(lastSegment);
                }
                out.samples.back().push_back(line);
            }
            return out;
        };
        const Starts videoStarts = startsOf("video"), audioStarts = startsOf("audio");
        const std::vector<std::vector<std::string>>& starts = videoStarts.samples;
        const std::vector<std::string>& segmentBefore = videoStarts.segmentBefore;
        const std::size_t ends = videoStarts.ends;
        ASSERT_EQ(c.starts.size(), starts.size());
        if (c.audioByStart) {
            ASSERT_EQ(c.starts.size(), audioStarts.samples.size());
        }
        // The menu's highlight is replaced by an empty picture (no entry of the stream) at each title start
        // after a menu.
        std::size_t blanks = 0, titlesAfterMenus = 0;
        for (const std::string& line : lines)
            if (line.starts_with("subtitle\tsample\t") && columnsOf(line)[4] == "-") ++blanks;
        for (std::size_t i = 0; i < c.starts.size(); ++i)
            if (c.starts[i].segment != S::Menu && (i == 0 || c.starts[i - 1].segment == S::Menu)) ++titlesAfterMenus;
        EXPECT_EQ(titlesAfterMenus, blanks);
        std::size_t titleEnds = 0;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            SCOPED_TRACE(i);
            const Start& want = c.starts[i];
            const SegmentHeader& segment = segmentOf(want.segment);
            const std::size_t frames = framesOf(want.segment);
            std::size_t from = want.from.value_or(0);
            if (!want.from) {
                // A resume: at a key frame, at or before where the title was left, by no more than the
                // frames that were on their way to the renderer.
                from = std::stoull(columnsOf(starts[i].front())[4]);
                ASSERT_GT(i, 0u);
                const std::size_t left = std::stoull(columnsOf(starts[i - 2].back())[4]);
                EXPECT_TRUE(segment.index(0).isKey(from)) << from;
                EXPECT_GE(from, segment.index(0).previousKey(left));
                EXPECT_LE(from,
                          segment.index(0).previousKey(std::min<std::size_t>(left + kFramesOnTheirWay, frames - 1)));
            }
            std::vector<std::string> expected;
            // The first sample of a segment another one was played before carries its type; a seek in the
            // same title does not change it.
            const bool typed = i == 0 || c.starts[i - 1].segment != want.segment;
            appendVideo(expected, *s_File, segment, from, frames, typed);
            if (want.whole) {
                EXPECT_EQ(expected, starts[i]);
            } else {
                // Cut short where the viewer acted (a slow machine may have shown it all by then).
                ASSERT_LE(starts[i].size(), expected.size());
                EXPECT_TRUE(std::equal(starts[i].begin(), starts[i].end(), expected.begin()));
            }
            if (want.whole && want.segment != S::Menu) ++titleEnds;
            if (c.audioByStart) {
                // The audio from the block where the start's time falls: to the end of its stream, or cut short.
                const auto block = static_cast<std::size_t>(static_cast<std::int64_t>(from) * kFrame / kMpegBlock);
                std::vector<std::string> audio;
                appendAudio(audio, *s_File, segment, 1, block, segment.entryCount(1), typed);
                const std::vector<std::string>& got = audioStarts.samples[i];
                if (want.whole) {
                    EXPECT_EQ(audio, got);
                } else {
                    ASSERT_LE(got.size(), audio.size());
                    EXPECT_TRUE(std::equal(got.begin(), got.end(), audio.begin()));
                }
                EXPECT_EQ("audio\tnewsegment\t" + std::to_string(static_cast<std::int64_t>(from) * kFrame) +
                              segmentTail(static_cast<std::int64_t>(frames) * kFrame),
                          audioStarts.segmentBefore[i]);
            }
            // Its new segment: from where it starts to the segment's end.
            EXPECT_EQ("video\tnewsegment\t" + std::to_string(static_cast<std::int64_t>(from) * kFrame) +
                          segmentTail(static_cast<std::int64_t>(frames) * kFrame),
                      segmentBefore[i]);
        }
        EXPECT_EQ(titleEnds, ends);
        // Every new segment's range is one of a segment: its start before its stop.
        for (const std::string& line : lines) {
            const std::vector<std::string> col = columnsOf(line);
            if (col.size() > 3 && col[1] == "newsegment") {
                EXPECT_LT(std::stoll(col[2]), std::stoll(col[3])) << line;
            }
        }
    }
}

// The example player of docs/player-interfaces.md on the menu file: the callback sees each key's event
// before the key returns, the highlight moves down, its button starts the title, whose audio tracks it
// lists by name. The menu's "media ended" event may come at any time; nothing else is printed.
TEST_F(VexoplayControl, TheExamplePlayerMovesTheHighlightStartsTheTitleAndListsItsAudioTracks) {
    const ProgramRun run = runProgram(PLAYER_EXAMPLE_PATH, s_Path->quoted());
    ASSERT_EQ(0u, run.exitStatus) << run.err;
    std::vector<std::string> shown;
    for (const std::string& line : linesOf(run.out))
        if (line != "event 6 0 0") shown.push_back(line);
    const std::vector<std::string> expected = {"event 4 0 0",       "Down 0x00000000", "event 5 0 0",
                                               "Select 0x00000000", "audio 1 English", "audio 2 French"};
    EXPECT_EQ(expected, shown);
}

// The title's segment, last in the file, claims an index of 1.6 GB over a hole that long (a sparse file):
// the segment is refused when the menu's end starts the title, and the player goes on with the menu.
TEST_F(VexoplayMedia, ATitleWhoseIndexClaimsMoreThanItsMovieListHoldsIsRefused) {
    SegmentPlan first;
    SegmentPlan title;
    title.frames = 30;
    title.audioStreams = 2;
    title.subtitles = {{}, {}};
    SegmentPlan menu;
    menu.frames = 15;
    menu.seed = 3;
    menu.subtitles = {{{0, packetOf(subtitleAt(0, 4))}}};
    const SegmentWriter firstSegment = planSegment(first);
    const std::uint64_t listStart = firstSegment.write().bytes.size();
    const std::uint64_t menuStart = listStart + menuListSegment(menuTree(0, 0).chunk()).write().bytes.size();
    const SegmentWriter menuSegment = planSegment(menu, FourCC("MRIF"));
    const std::uint64_t titleStart = menuStart + menuSegment.write().bytes.size();
    FileWriter writer;
    writer.addSegment(firstSegment);
    writer.addSegment(
        menuListSegment(menuTree(static_cast<std::int64_t>(menuStart), static_cast<std::int64_t>(titleStart)).chunk()));
    writer.addSegment(menuSegment);
    const SegmentLayout& last = writer.addSegment(planSegment(title));
    ASSERT_EQ(titleStart, last.start);
    std::vector<std::byte> bytes = writer.bytes();
    constexpr std::uint32_t kClaim = 1'600'000'000u;
    const std::uint64_t index = *last.indexPosition;
    const auto put = [&](std::uint64_t at, std::uint64_t value) {
        for (std::size_t i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(at) + i] = std::byte(value >> (8 * i));
    };
    put(index + 4, kClaim);
    put(last.start + 4, index + 8 + kClaim - (last.start + 8));
    TempFile path(L"vexoplay-huge-index.avi");
    ASSERT_TRUE(path.write(bytes));
    {
        const HANDLE file = CreateFileW(path.path().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(index + 8 + kClaim);
        EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file));
        CloseHandle(file);
    }

    const ProgramRun run = runVexoplay(L"--no-restart --summary --script run,wait:1500,stop " + path.quoted());
    ASSERT_EQ(0u, run.exitStatus) << run.err;
    // The menu once, then nothing of the refused title: the process neither ends nor reads the claim.
    const std::vector<std::string> expected = {
        "video: 15 samples from 0.000 s to 0.600 s, 1 new segment, 0 ends of stream",
        "audio: 25 samples from 0.000 s to 0.600 s, 1 new segment, 0 ends of stream",
        "subtitle: 1 sample from 0.440 s to no end, 1 new segment, 0 ends of stream",
    };
    EXPECT_EQ(expected, linesOf(run.out));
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
        {"pointer without y", L"--script run,click:10 " + plain.quoted(), 2, "click needs X:Y"},
        {"trick beyond 32 bits", L"--script trick:-2147483649 " + plain.quoted(), 2, "trick needs a step"},
        {"tracks with the summary", L"--tracks --summary " + plain.quoted(), 2, "--tracks and --summary"},
        {"script without a file", L"--script run", 2, "need a media file"},
        {"two files", plain.quoted() + L" " + other.quoted(), 2, "one media file only"},
        {"plain file without --accept-plain", plain.quoted(), 1, "needs --accept-plain"},
        {"another form type", L"--accept-plain " + other.quoted(), 1, "form type (bytes 8 to 11) is not \"AVI \""},
        {"a missing file", L"--accept-plain vexoplay-no-such.avi", 1, "cannot open the file: File not found"},
        {"a folder", L"--accept-plain .", 1, "cannot open the file: it is a folder"},
        {"a missing packets file", L"--packets vexoplay-no-such.pk", 1, "cannot open the file: File not found"},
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
