/*
 * Checks how playback walks the index of a parsed segment, with one cursor of stream, counter,
 * start and end for each kind of stream. Tests build a segment with the fixture, wrap it in
 * Playback, place the cursors, and then hand out chunks, seek or switch tracks. Video leads:
 * seeking and aligning derive the audio and subtitle counters from the video counter, so a test
 * sets the video cursor before it aligns. Handing out a chunk moves the counter, and the shared
 * trick step decides whether it goes entry by entry or from key frame to key frame. Expected
 * entries are worked out from frame durations, block durations and byte rates.
 */
#include "playback/StreamCursors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "playback/SegmentFixture.h"
#include "support/ByteReader.h"

namespace vexo {
namespace {

using fixture::SegmentFixture;

constexpr std::uint32_t kKey = SegmentFixture::kKey;

// A parsed segment with cursors over it and the filter's trick step.
struct Playback {
    // The cursors get a bare pointer to the header that parsed owns, and they are built from
    // trickStep. Both members are therefore declared before cursors, so they are constructed
    // earlier and destroyed later.
    explicit Playback(const SegmentFixture& f, bool menuSegment = false) : parsed(f.parse(menuSegment)) {
        cursors.setSegment(parsed.header.get());
    }

    // Entries handed out for the kind until the stream reports its end (at most limit of them).
    std::vector<std::int32_t> drain(StreamKind kind, std::size_t limit = 1000) {
        std::vector<std::int32_t> entries;
        ChunkLocation chunk;
        // The limit stops a stream that fails to report its end from looping forever. A result
        // other than kS_OK must be kS_FALSE, so a real failure is not mistaken for the end.
        while (entries.size() < limit) {
            const HResult hr = cursors.getNextChunk(kind, chunk);
            if (hr != kS_OK) {
                EXPECT_EQ(hr, kS_FALSE);
                break;
            }
            entries.push_back(static_cast<std::int32_t>(chunk.entry));
        }
        return entries;
    }

    // The file-order number written at the start of the chunk data at a handed-out position.
    std::uint32_t chunkAt(const ChunkLocation& chunk) const {
        // A position too close to the end of the file yields the largest number, which matches no
        // chunk in these tests, so the comparison fails instead of reading out of bounds.
        if (chunk.position + 4 > parsed.file.size()) return std::numeric_limits<std::uint32_t>::max();
        return loadU32LE(std::span(parsed.file).subspan(chunk.position).first<4>());
    }

    // Puts the video cursor on stream 0, where these tests add their video. An end of -1 means the
    // section has no end of its own.
    void setVideo(std::int32_t counter, std::int32_t start = 0, std::int32_t end = -1) {
        cursors.setCursor(StreamKind::Video, {0, counter, start, end});
    }

    std::atomic<std::int32_t> trickStep{0};
    SegmentFixture::Parsed parsed;
    StreamCursors cursors{trickStep};
};

// Video only, key frames where keyEvery divides the frame.
SegmentFixture videoOnly(std::uint32_t frames, std::uint32_t keyEvery) {
    SegmentFixture f;
    f.addVideo();
    f.videoFrames(0, frames, keyEvery);
    return f;
}

// ---------------------------------------------------------------------------------------------------
// Hand-out

struct HandOutCase {
    std::string name;
    StreamKind kind;
    std::int32_t trickStep;
    StreamCursor cursor;
    std::vector<std::int32_t> expected;  // entries handed out before the end is reported
};

class HandOut : public ::testing::TestWithParam<HandOutCase> {};

// Video stream 0: 30 frames, keys at 0, 12, 24. Subtitle stream 1: 8 packets.
TEST_P(HandOut, HandsOutTheSectionThenReportsTheEnd) {
    const HandOutCase& c = GetParam();
    SegmentFixture f;
    f.addVideo();
    f.addSubtitle();
    f.videoFrames(0, 30, 12);
    for (int i = 0; i < 8; ++i) f.chunk(1, 60, kKey);
    Playback p(f);
    // The step is set after the cursors were built, so the trick cases also require it to be read
    // at hand-out and not copied at construction.
    p.trickStep = c.trickStep;
    p.cursors.setCursor(c.kind, c.cursor);

    EXPECT_EQ(p.drain(c.kind), c.expected);
    // The end stays the end.
    ChunkLocation chunk;
    EXPECT_EQ(p.cursors.getNextChunk(c.kind, chunk), kS_FALSE);
}

// Cursors read stream, counter, start, end, and the end is exclusive: 26 with end 29 gives 26, 27,
// 28. Forward trick from 13 finds its next key at 24, past the end 20, so nothing comes out.
// Backward trick may start at 30, one past the last entry, and goes down to 24, 12 and 0. A stream
// that is absent or of another kind counts as ended, not as an error.
INSTANTIATE_TEST_SUITE_P(
    StreamCursors, HandOut,
    ::testing::Values(
        HandOutCase{"SectionEndIsNotIncluded", StreamKind::Video, 0, {0, 26, 20, 29}, {26, 27, 28}},
        HandOutCase{"NoEndRunsToTheIndexEnd", StreamKind::Video, 0, {0, 27, 0, -1}, {27, 28, 29}},
        HandOutCase{"EndBeyondTheIndexStopsAtTheIndexEnd", StreamKind::Video, 0, {0, 28, 0, 500}, {28, 29}},
        HandOutCase{"CounterAtTheEndGivesNothing", StreamKind::Video, 0, {0, 20, 0, 20}, {}},
        HandOutCase{"SubtitleIgnoresItsEnd", StreamKind::Subtitle, 0, {1, 3, 3, 5}, {3, 4, 5, 6, 7}},
        HandOutCase{"ForwardTrickJumpsToKeyFrames", StreamKind::Video, 1, {0, 1, 0, -1}, {12, 24}},
        HandOutCase{"ForwardTrickFromAKeyFrameHandsItOut", StreamKind::Video, 1, {0, 12, 0, -1}, {12, 24}},
        HandOutCase{"ForwardTrickStopsAtTheSectionEnd", StreamKind::Video, 1, {0, 13, 0, 20}, {}},
        HandOutCase{"BackwardTrickWalksKeyFramesDown", StreamKind::Video, -1, {0, 20, 0, -1}, {12, 0}},
        HandOutCase{"BackwardTrickFromTheIndexEnd", StreamKind::Video, -1, {0, 30, 0, -1}, {24, 12, 0}},
        HandOutCase{"NegativeCounterHasEnded", StreamKind::Video, -1, {0, -1, 0, -1}, {}},
        HandOutCase{"StreamOutOfTheSegmentGivesNothing", StreamKind::Video, 0, {7, 0, 0, -1}, {}},
        HandOutCase{"StreamOfAnotherKindGivesNothing", StreamKind::Audio, 0, {0, 0, 0, -1}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(StreamCursors, ForwardTrickCountersAdvancePastEachKeyFrame) {
    Playback p(videoOnly(30, 12));
    p.trickStep = 1;
    p.setVideo(1);
    ChunkLocation chunk;
    // After a key frame the counter stands one past it. Staying on 12 would hand out the same key
    // frame again, as a key frame under the counter is itself handed out. From 25 no key is left
    // among the 30 entries.
    for (const auto& [entry, counterAfter] : std::vector<std::pair<std::uint32_t, std::int32_t>>{{12, 13}, {24, 25}}) {
        ASSERT_EQ(p.cursors.getNextChunk(StreamKind::Video, chunk), kS_OK);
        EXPECT_EQ(chunk.entry, entry);
        EXPECT_EQ(p.cursors.cursor(StreamKind::Video).counter, counterAfter);
    }
    EXPECT_EQ(p.cursors.getNextChunk(StreamKind::Video, chunk), kS_FALSE);
}

TEST(StreamCursors, LastChunkOfALongSectionIsTheEntryBeforeItsEnd) {
    Playback p(videoOnly(300, 25));
    // Entries 100 to 199 are the 100 entries before the exclusive end 200, and the index goes on
    // to 299, so it is the section that stops the run.
    p.setVideo(100, 100, 200);
    const auto entries = p.drain(StreamKind::Video);
    ASSERT_EQ(entries.size(), 100u);
    EXPECT_EQ(entries.front(), 100);
    EXPECT_EQ(entries.back(), 199);
}

// Interleaved streams of different chunk sizes: every handed-out position is the data of that stream's
// entry, with its length.
TEST(StreamCursors, HandedOutChunksAreTheEntriesDataInTheFile) {
    SegmentFixture f;
    f.addVideo();
    f.addAudio(fixture::pcmAudio());
    f.addSubtitle();
    // Lengths change with each round, so a neighbouring entry would show up by its length as well
    // as by its number. Subtitles come in odd rounds, which makes entry numbers and file order
    // drift apart.
    for (std::uint32_t i = 0; i < 6; ++i) {
        f.chunk(0, 1000 + i, i == 0 ? kKey : 0);
        f.chunk(1, 17640 - i, kKey);
        if (i % 2 == 1) f.chunk(2, 53 + i, kKey);
    }
    Playback p(f, false);
    p.cursors.selectFirstStreams();

    for (StreamKind kind : {StreamKind::Video, StreamKind::Audio, StreamKind::Subtitle}) {
        // Turns the kind into a stream number. This holds because the streams were added in the
        // order of the enumerators: video 0, audio 1, subtitle 2.
        const std::uint32_t stream = static_cast<std::uint32_t>(kind) - 1;
        ChunkLocation chunk;
        std::uint32_t entry = 0;
        while (p.cursors.getNextChunk(kind, chunk) == kS_OK) {
            EXPECT_EQ(chunk.entry, entry);
            EXPECT_EQ(p.chunkAt(chunk), f.fileOrder(stream, entry)) << "stream " << stream << " entry " << entry;
            EXPECT_EQ(chunk.length, p.parsed.header->index(stream).lengths()[entry]);
            ++entry;
        }
        // The loop also ends on an error or an early stop, so the count proves that the whole
        // stream was handed out.
        EXPECT_EQ(entry, p.parsed.header->entryCount(stream));
    }
}

TEST(StreamCursors, HandOutRefusesOtherKindsAndAMissingSegment) {
    Playback p(videoOnly(3, 0));
    ChunkLocation chunk;
    // A kind that has no cursor, or no segment at all, is a failure. It differs from kS_FALSE,
    // which callers read as the normal end of a stream.
    EXPECT_EQ(p.cursors.getNextChunk(StreamKind::None, chunk), kE_FAIL);
    EXPECT_EQ(p.cursors.getNextChunk(static_cast<StreamKind>(4), chunk), kE_FAIL);
    p.cursors.setSegment(nullptr);
    EXPECT_EQ(p.cursors.getNextChunk(StreamKind::Video, chunk), kE_FAIL);
}

TEST(StreamCursors, PlainFileSelectsTheFirstStreamOfEachKind) {
    SegmentFixture f;
    f.addVideo();
    f.addAudio(fixture::pcmAudio());
    f.addAudio(fixture::mpegAudio());
    f.videoFrames(0, 4, 0);
    for (int i = 0; i < 3; ++i) f.chunk(1, 100, kKey);
    Playback p(f);
    // Selecting sets each section to the full index, with the entry count as its exclusive end: 4
    // for video, 3 for audio. The second audio stream is passed over, and without a subtitle
    // stream the cursor holds kNoStream, which drains as an ended stream.
    p.cursors.selectFirstStreams();
    EXPECT_EQ(p.cursors.cursor(StreamKind::Video), (StreamCursor{0, 0, 0, 4}));
    EXPECT_EQ(p.cursors.cursor(StreamKind::Audio), (StreamCursor{1, 0, 0, 3}));
    EXPECT_EQ(p.cursors.subtitleStream(), StreamCursor::kNoStream);
    EXPECT_EQ(p.drain(StreamKind::Subtitle), std::vector<std::int32_t>{});
}

// ---------------------------------------------------------------------------------------------------
// Key frames and start chunks

TEST(StreamCursors, KeyFrameLookupIsFalseOutsideTheIndex) {
    SegmentFixture f;
    f.addVideo();
    f.chunk(0, 10, kKey);
    f.chunk(0, 10, 0);
    f.chunk(0, 10, 1);  // any bit marks a key entry
    Playback p(f);
    struct Case {
        std::uint32_t stream, entry;
        bool key;
    };
    // Entry 3 is one past the last, stream 1 does not exist, and the largest entry number would
    // slip through a bounds check that adds one and wraps to 0.
    for (const Case& c : {Case{0, 0, true}, Case{0, 1, false}, Case{0, 2, true}, Case{0, 3, false}, Case{1, 0, false},
                          Case{0, std::numeric_limits<std::uint32_t>::max(), false}}) {
        EXPECT_EQ(p.cursors.isKeyFrame(c.stream, c.entry), c.key) << c.stream << "/" << c.entry;
    }
    p.cursors.setSegment(nullptr);
    EXPECT_FALSE(p.cursors.isKeyFrame(0, 0));
}

TEST(StreamCursors, StartChunkIsTheSectionStartJustHandedOut) {
    Playback p(videoOnly(30, 12));
    // Counter and start are both 5, yet that alone does not make a start chunk: entry 5 has to be
    // handed out first.
    p.setVideo(5, 5);
    ChunkLocation chunk;
    EXPECT_FALSE(p.cursors.isStartChunk(StreamKind::Video)) << "nothing handed out yet";
    ASSERT_EQ(p.cursors.getNextChunk(StreamKind::Video, chunk), kS_OK);
    EXPECT_TRUE(p.cursors.isStartChunk(StreamKind::Video));
    ASSERT_EQ(p.cursors.getNextChunk(StreamKind::Video, chunk), kS_OK);
    EXPECT_FALSE(p.cursors.isStartChunk(StreamKind::Video));
    // Rewinding puts the counter back on 5 without handing anything out, so the mark must stay off
    // until the next chunk is taken.
    p.cursors.rewindCounters();
    EXPECT_FALSE(p.cursors.isStartChunk(StreamKind::Video));
    ASSERT_EQ(p.cursors.getNextChunk(StreamKind::Video, chunk), kS_OK);
    EXPECT_EQ(chunk.entry, 5u);
    EXPECT_TRUE(p.cursors.isStartChunk(StreamKind::Video));
    EXPECT_FALSE(p.cursors.isStartChunk(StreamKind::Audio));
    EXPECT_FALSE(p.cursors.isStartChunk(StreamKind::None));
}

TEST(StreamCursors, BackwardTrickMarksOnlyTheStartEntryAsStart) {
    Playback p(videoOnly(30, 2));
    p.trickStep = -1;
    // Playing backward from 4, the section start 0 is reached last. The mark belongs to that entry
    // and not to the first chunk handed out.
    p.setVideo(4, 0);
    ChunkLocation chunk;
    std::vector<std::pair<std::uint32_t, bool>> seen;
    while (p.cursors.getNextChunk(StreamKind::Video, chunk) == kS_OK) {
        seen.emplace_back(chunk.entry, p.cursors.isStartChunk(StreamKind::Video));
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, bool>>{{4, false}, {2, false}, {0, true}}));
}

// ---------------------------------------------------------------------------------------------------
// Audio position for a video frame

struct AudioCase {
    std::string name;
    WaveFormatEx format;
    // One frame lasts scale / rate seconds: 1 / 25 is 400000 units, and 1001 / 30000 is cut to
    // 333666.
    std::uint32_t rate, scale;  // of the video stream
    std::uint32_t chunkLength, chunks;
    std::int32_t frame;
    std::int32_t expected;
};

class AudioAlignment : public ::testing::TestWithParam<AudioCase> {};

TEST_P(AudioAlignment, AudioCounterAndStartFollowTheVideoFrame) {
    const AudioCase& c = GetParam();
    SegmentFixture f;
    f.addVideo(c.rate, c.scale);
    f.addAudio(c.format);
    // Alignment works from the index and the stream formats, so the chunks need no data. The ten
    // video frames do not limit the case's frame either: frame 25 is still turned into a time.
    f.writeChunkData(false);
    f.videoFrames(0, 10, 5);
    for (std::uint32_t i = 0; i < c.chunks; ++i) f.chunk(1, c.chunkLength, kKey);
    Playback p(f);
    // Counter and start begin at 3, a value no case expects, so a result of 0 proves that both
    // were written.
    p.cursors.setCursor(StreamKind::Audio, {1, 3, 3, -1});
    p.setVideo(c.frame);

    p.cursors.align(true, false);
    const StreamCursor audio = p.cursors.cursor(StreamKind::Audio);
    EXPECT_EQ(audio.counter, c.expected);
    EXPECT_EQ(audio.start, c.expected);
    EXPECT_EQ(audio.end, -1);
    EXPECT_EQ(StreamCursors::audioEntryForFrame(*p.parsed.header, 1, c.frame), c.expected);
}

WaveFormatEx mpegAt(std::uint32_t samplesPerSec) { return fixture::mpegAudio(samplesPerSec); }

// MPEG divides the frame's time by the block duration and ignores the chunk count, so a huge time
// ends at the largest 32-bit value. PCM adds up chunk lengths until they cover the frame's bytes.
// Frame 26 is at 1.04 s, or 183456 bytes; ten chunks hold 176400, so entry 10 contains it. When
// the chunks run out the result is their count, 5 or 10, one past the last entry. In the huge
// cases one frame is 4 × 10^16 units, and 2^30 of them exceed 64 bits.
INSTANTIATE_TEST_SUITE_P(StreamCursors, AudioAlignment,
                         ::testing::Values(
                             // B = 240000: 10000000 / 240000 = 41.67
                             AudioCase{"MpegFrame25", mpegAt(48000), 25, 1, 576, 100, 25, 41},
                             AudioCase{"MpegFrame0", mpegAt(48000), 25, 1, 576, 100, 0, 0},
                             // D = 333666, B = 261224: 10009980 / 261224 = 38.3
                             AudioCase{"MpegNtscAt44100", mpegAt(44100), 30000, 1001, 418, 100, 30, 38},
                             // The entry may lie beyond the index: audio has ended there.
                             AudioCase{"MpegBeyondTheIndex", mpegAt(48000), 25, 1, 576, 10, 25, 41},
                             AudioCase{"MpegWithoutSampleRate", mpegAt(0), 25, 1, 576, 10, 25, 0},
                             // P = 176400: the tenth chunk of 17640 bytes completes it.
                             AudioCase{"PcmFrame25", fixture::pcmAudio(176400), 25, 1, 17640, 20, 25, 9},
                             AudioCase{"PcmFrame0", fixture::pcmAudio(176400), 25, 1, 17640, 20, 0, 0},
                             AudioCase{"PcmPartOfAChunk", fixture::pcmAudio(176400), 25, 1, 17640, 20, 26, 10},
                             AudioCase{"PcmWithoutChunks", fixture::pcmAudio(176400), 25, 1, 17640, 0, 25, 0},
                             // The video frame lies past the last audio byte: audio has ended, it does not start over.
                             AudioCase{"PcmBeyondTheAudio", fixture::pcmAudio(176400), 25, 1, 17640, 5, 25, 5},
                             // Frame durations and frame numbers whose product leaves 64 bits.
                             AudioCase{"MpegHugeTime", mpegAt(48000), 1, 4000000000u, 576, 10, 1 << 30,
                                       std::numeric_limits<std::int32_t>::max()},
                             AudioCase{"PcmHugeTime", fixture::pcmAudio(176400), 1, 4000000000u, 17640, 10, 1 << 30,
                                       10}),
                         [](const auto& info) { return info.param.name; });

TEST(StreamCursors, AudioAlignmentLeavesACursorOnAnotherKindAlone) {
    SegmentFixture f;
    f.addVideo();
    f.addAudio(fixture::mpegAudio());
    f.videoFrames(0, 30, 5);
    for (int i = 0; i < 50; ++i) f.chunk(1, 576, kKey);
    Playback p(f);
    // The audio cursor names the video stream: its format is no audio format.
    const StreamCursor onVideo{0, 7, 7, 20};
    // Had the cursor been aligned, counter and start would have left 7. Realigning still reports
    // kS_OK, since having no audio to move is not a failure.
    p.cursors.setCursor(StreamKind::Audio, onVideo);
    p.setVideo(25);
    p.cursors.align(true, true);
    EXPECT_EQ(p.cursors.cursor(StreamKind::Audio), onVideo);
    EXPECT_EQ(p.cursors.realign(), kS_OK);
    EXPECT_EQ(p.cursors.cursor(StreamKind::Audio), onVideo);
    // No value is returned for a stream that is not audio or does not exist, which keeps it apart
    // from a valid entry 0.
    EXPECT_EQ(StreamCursors::audioEntryForFrame(*p.parsed.header, 0, 25), std::nullopt);
    EXPECT_EQ(StreamCursors::audioEntryForFrame(*p.parsed.header, 9, 25), std::nullopt);
}

// ---------------------------------------------------------------------------------------------------
// Subtitle entry for a frame

// Video frames 0..39, subtitle packets right after frames 10, 20 and 35 (their frame numbers).
SegmentFixture subtitlesAt10_20_35() {
    SegmentFixture f;
    f.addVideo();
    f.addSubtitle();
    for (std::uint32_t v = 0; v < 40; ++v) {
        f.chunk(0, 500, v % 25 == 0 ? kKey : 0);
        if (v == 10 || v == 20 || v == 35) f.chunk(1, 80, kKey);
    }
    return f;
}

// Checks the fixture itself: the subtitle tests below rest on a packet taking the number of the
// video frame written just before it.
TEST(StreamCursors, FixturePacketsCarryTheirFrameNumbers) {
    Playback p(subtitlesAt10_20_35());
    const auto frames = p.parsed.header->index(1).frameNumbers();
    EXPECT_EQ(std::vector<std::uint32_t>(frames.begin(), frames.end()), (std::vector<std::uint32_t>{10, 20, 35}));
}

TEST(StreamCursors, SubtitleCounterMovesToTheFirstPacketAtOrAfterTheFrame) {
    Playback p(subtitlesAt10_20_35());
    struct Case {
        std::int32_t frame, entry;
    };
    // Frame 11 has missed the packet at 10 and gets entry 1, the packet at 20. Frame 36 lies
    // behind the last packet and gets 3, one past the index, so no subtitle is left. A negative
    // frame gets the first packet.
    for (const Case& c :
         {Case{30, 2}, Case{0, 0}, Case{10, 0}, Case{11, 1}, Case{20, 1}, Case{35, 2}, Case{36, 3}, Case{-4, 0}}) {
        // Counter 99 matches no expected entry, so each case must move it. The section 1 to 2 does
        // not confine the result, which may be 0 or 3.
        p.cursors.setCursor(StreamKind::Subtitle, {1, 99, 1, 2});
        p.setVideo(c.frame);
        p.cursors.align(false, true);
        const StreamCursor sub = p.cursors.cursor(StreamKind::Subtitle);
        EXPECT_EQ(sub.counter, c.entry) << "frame " << c.frame;
        EXPECT_EQ(sub.start, 1) << "the start stays";
        EXPECT_EQ(sub.end, 2);
    }
}

TEST(StreamCursors, MenuSegmentKeepsTheHighlightSection) {
    Playback p(subtitlesAt10_20_35(), true);
    // In a plain segment frame 30 would move the counter to entry 2, the packet at 35. Staying on
    // 1 shows that a menu segment leaves the subtitle cursor alone, both when aligning and when
    // seeking.
    const StreamCursor highlight{1, 1, 1, 2};
    p.cursors.setCursor(StreamKind::Subtitle, highlight);
    p.setVideo(30);
    p.cursors.align(true, true);
    EXPECT_EQ(p.cursors.cursor(StreamKind::Subtitle), highlight);
    std::int32_t frame = 30;
    ASSERT_EQ(p.cursors.seekToFrame(frame, true, nullptr), kS_OK);
    EXPECT_EQ(p.cursors.cursor(StreamKind::Subtitle), highlight);
}

// ---------------------------------------------------------------------------------------------------
// Seeking

struct SeekCase {
    std::string name;
    std::int32_t frame;
    // With the flag set no distance is reported, and expectedDistance is then not looked at.
    bool keyFrameFlag;
    std::int32_t expectedFrame, expectedDistance;
};

class SeekToFrame : public ::testing::TestWithParam<SeekCase> {};

// 75 frames, keys at 0, 25, 50; MPEG audio at 48000 Hz; subtitles after frames 10, 20, 35.
TEST_P(SeekToFrame, VideoGoesToTheKeyFrameAndTheOthersFollow) {
    const SeekCase& c = GetParam();
    SegmentFixture f;
    f.addVideo();
    f.addAudio(fixture::mpegAudio());
    f.addSubtitle();
    for (std::uint32_t v = 0; v < 75; ++v) {
        f.chunk(0, 500, v % 25 == 0 ? kKey : 0);
        f.chunk(1, 576, kKey);
        f.chunk(1, 576, kKey);
        if (v == 10 || v == 20 || v == 35) f.chunk(2, 80, kKey);
    }
    Playback p(f);
    // The section starts at 3, but seeking to frame 10 lands on key frame 0. Start and end are
    // kept as they are and do not hold the counter back.
    p.setVideo(60, 3, 70);
    p.cursors.setCursor(StreamKind::Audio, {1, 0, 0, -1});
    p.cursors.setCursor(StreamKind::Subtitle, {2, 0, 0, -1});

    std::int32_t frame = c.frame;
    // A value no seek here yields, so the test can see that the distance stays untouched when the
    // flag is set.
    std::int32_t distance = -99;
    ASSERT_EQ(p.cursors.seekToFrame(frame, c.keyFrameFlag, &distance), kS_OK);
    EXPECT_EQ(frame, c.expectedFrame);
    EXPECT_EQ(distance, c.keyFrameFlag ? -99 : c.expectedDistance);
    EXPECT_EQ(p.cursors.cursor(StreamKind::Video), (StreamCursor{0, c.expectedFrame, 3, 70}));
    // Audio follows the key frame reached, not the frame asked for: 25 gives 10000000 / 240000,
    // entry 41, and 50 gives entry 83. Its start moves along with its counter.
    const std::int32_t audioEntry = c.expectedFrame * 400000 / 240000;
    EXPECT_EQ(p.cursors.cursor(StreamKind::Audio), (StreamCursor{1, audioEntry, audioEntry, -1}));
    const std::int32_t subtitleEntry = c.expectedFrame <= 10   ? 0
                                       : c.expectedFrame <= 20 ? 1
                                       : c.expectedFrame <= 35 ? 2
                                                               : 3;
    EXPECT_EQ(p.cursors.cursor(StreamKind::Subtitle).counter, subtitleEntry);

    ChunkLocation chunk;
    ASSERT_EQ(p.cursors.getNextChunk(StreamKind::Video, chunk), kS_OK);
    EXPECT_EQ(chunk.entry, static_cast<std::uint32_t>(c.expectedFrame));
    EXPECT_TRUE(p.cursors.isKeyFrame(0, chunk.entry));
}

// The distance runs from the key frame to the requested frame: 37 - 25 = 12. Frame 75 is one past
// the last and still counts in full, 75 - 50 = 25. A negative frame is taken as 0, so its distance
// is 0 and not -5.
INSTANTIATE_TEST_SUITE_P(StreamCursors, SeekToFrame,
                         ::testing::Values(SeekCase{"BetweenKeysWithDistance", 37, false, 25, 12},
                                           SeekCase{"BetweenKeysFlagSet", 37, true, 25, 0},
                                           SeekCase{"OnAKey", 50, false, 50, 0},
                                           SeekCase{"BeforeTheFirstKeyAfterZero", 10, false, 0, 10},
                                           SeekCase{"AtTheTitleEnd", 75, false, 50, 25},
                                           SeekCase{"FarBeyondTheIndex", 100000, true, 50, 0},
                                           SeekCase{"NegativeFrame", -5, false, 0, 0}),
                         [](const auto& info) { return info.param.name; });

TEST(StreamCursors, SeekRefusesWithoutSegmentDistanceOrVideo) {
    Playback p(videoOnly(30, 12));
    p.setVideo(20);
    std::int32_t frame = 15;
    // Without the flag the caller has to supply somewhere to put the distance. The refusal must
    // come before anything changes, so frame and counter keep their values.
    EXPECT_EQ(p.cursors.seekToFrame(frame, false, nullptr), kE_INVALIDARG);
    EXPECT_EQ(frame, 15);
    EXPECT_EQ(p.cursors.cursor(StreamKind::Video).counter, 20);

    // The segment has no stream 3, so there is no index in which to look for a key frame.
    p.cursors.setCursor(StreamKind::Video, {3, 20, 0, -1});
    EXPECT_EQ(p.cursors.seekToFrame(frame, true, nullptr), kE_FAIL);
    EXPECT_EQ(p.cursors.cursor(StreamKind::Video).counter, 20);

    p.cursors.setSegment(nullptr);
    EXPECT_EQ(p.cursors.seekToFrame(frame, true, nullptr), kE_POINTER);
    EXPECT_EQ(p.cursors.realign(), kE_POINTER);
}

TEST(StreamCursors, RewindAndAlignStartsTheSectionsOver) {
    SegmentFixture f;
    f.addVideo();
    f.addAudio(fixture::mpegAudio());
    f.addSubtitle();
    for (std::uint32_t v = 0; v < 40; ++v) {
        f.chunk(0, 500, v % 10 == 0 ? kKey : 0);
        f.chunk(1, 576, kKey);
        f.chunk(1, 576, kKey);
        if (v == 10 || v == 20 || v == 35) f.chunk(2, 80, kKey);
    }
    Playback p(f);
    // The section start 25 is no key frame, as keys lie at 20 and 30. Rewinding goes to 25
    // exactly, whereas a seek would go back to 20.
    p.setVideo(33, 25, 40);
    p.cursors.setCursor(StreamKind::Audio, {1, 60, 2, -1});
    p.cursors.setCursor(StreamKind::Subtitle, {2, 3, 0, -1});

    p.cursors.rewindAndAlign();
    EXPECT_EQ(p.cursors.cursor(StreamKind::Video).counter, 25);
    // 25 × 400000 / 240000 = 41.67
    EXPECT_EQ(p.cursors.cursor(StreamKind::Audio), (StreamCursor{1, 41, 41, -1}));
    // The first packet at or after frame 25 is the one at 35, entry 2. Unlike audio, the
    // subtitle's start is not moved.
    EXPECT_EQ(p.cursors.cursor(StreamKind::Subtitle), (StreamCursor{2, 2, 0, -1}));

    // For contrast, a plain rewind returns each counter to its own start, with no regard to the
    // video: audio to 2, subtitles to 0.
    p.cursors.setCursor(StreamKind::Audio, {1, 60, 2, -1});
    p.cursors.rewindCounters();
    EXPECT_EQ(p.cursors.cursor(StreamKind::Audio).counter, 2);
    EXPECT_EQ(p.cursors.cursor(StreamKind::Subtitle).counter, 0);
}

// ---------------------------------------------------------------------------------------------------
// Tracks

// Streams: 0 video, 1 PCM audio, 2 MPEG audio, 3 subtitle.
SegmentFixture videoTwoAudiosSubtitle() {
    SegmentFixture f;
    f.addVideo();
    f.addAudio(fixture::pcmAudio(176400));
    f.addAudio(fixture::mpegAudio());
    f.addSubtitle();
    // The audio and subtitle streams stay without chunks, since selecting a track depends on the
    // stream descriptions alone.
    f.videoFrames(0, 5, 0);
    return f;
}

TEST(StreamCursors, TrackSelectionCountsStreamsOfTheKind) {
    struct Case {
        StreamKind kind;
        std::int32_t track;
        bool selected;
        std::uint32_t stream;  // afterwards (initially 0)
        std::int32_t number;   // track number afterwards
    };
    // Tracks count from 1 within their kind, so audio track 2 is stream 2 and subtitle track 1 is
    // stream 3. A refused track leaves the cursor on stream 0, and as that is video its track
    // number reads 0.
    for (const Case& c : {Case{StreamKind::Audio, 2, true, 2, 2}, Case{StreamKind::Audio, 1, true, 1, 1},
                          Case{StreamKind::Audio, 0, false, 0, 0}, Case{StreamKind::Audio, 3, false, 0, 0},
                          Case{StreamKind::Audio, -1, false, 0, 0}, Case{StreamKind::Subtitle, 1, true, 3, 1},
                          Case{StreamKind::Subtitle, 2, false, 0, 0}}) {
        Playback p(videoTwoAudiosSubtitle());
        p.cursors.setCursor(c.kind, {0, 4, 4, 9});
        const bool audio = c.kind == StreamKind::Audio;
        EXPECT_EQ(audio ? p.cursors.selectAudioTrack(c.track) : p.cursors.selectSubtitleTrack(c.track), c.selected)
            << c.track;
        EXPECT_EQ(p.cursors.cursor(c.kind), (StreamCursor{c.stream, 4, 4, 9})) << "counters do not move";
        EXPECT_EQ(audio ? p.cursors.audioTrackNumber() : p.cursors.subtitleTrackNumber(), c.number);
    }
}

TEST(StreamCursors, OnlyAudioTrackOfASegmentWithoutVideoIsSelectable) {
    SegmentFixture f;
    f.addAudio(fixture::pcmAudio());
    f.chunk(0, 100, kKey);
    Playback p(f);
    // Here track 1 is stream 0, so a stream number of 0 must count as a valid choice and not as a
    // missing stream.
    EXPECT_TRUE(p.cursors.selectAudioTrack(1));
    EXPECT_EQ(p.cursors.audioStream(), 0u);
    EXPECT_EQ(p.cursors.audioTrackNumber(), 1);
}

TEST(StreamCursors, AudioTrackFormatIsTheFormatOfThatTrack) {
    Playback p(videoTwoAudiosSubtitle());
    std::span<const std::byte> block;
    ASSERT_EQ(p.cursors.audioTrackFormat(2, block), kS_OK);
    const auto format = readRecord<WaveFormatEx>(block);
    ASSERT_TRUE(format);
    EXPECT_EQ(format->blockAlign, 1152);
    ASSERT_EQ(p.cursors.audioTrackFormat(1, block), kS_OK);
    EXPECT_EQ(readRecord<WaveFormatEx>(block)->avgBytesPerSec, 176400u);
    // A track number out of range gives kS_FALSE, not an error code, and 0 is out of range because
    // tracks count from 1.
    EXPECT_EQ(p.cursors.audioTrackFormat(3, block), kS_FALSE);
    EXPECT_EQ(p.cursors.audioTrackFormat(0, block), kS_FALSE);
}

TEST(StreamCursors, SwitchedTrackRealignsToTheVideo) {
    SegmentFixture f;
    f.addVideo();
    f.addAudio(fixture::pcmAudio(176400));
    f.addAudio(fixture::mpegAudio());
    f.videoFrames(0, 30, 10);
    for (int i = 0; i < 40; ++i) {
        f.chunk(1, 17640, kKey);
        f.chunk(2, 576, kKey);
    }
    Playback p(f);
    p.cursors.selectFirstStreams();
    p.setVideo(25);
    ASSERT_TRUE(p.cursors.selectAudioTrack(2));
    ASSERT_EQ(p.cursors.realign(), kS_OK);
    // Frame 25 is at one second, which is MPEG entry 41. That stream has 40 entries, so the
    // counter may stand past the index and audio has then ended.
    EXPECT_EQ(p.cursors.cursor(StreamKind::Audio).counter, 41);
    ASSERT_TRUE(p.cursors.selectAudioTrack(1));
    ASSERT_EQ(p.cursors.realign(), kS_OK);
    // The same second in PCM is 176400 bytes, completed by the tenth chunk, entry 9. The entry
    // number of one track is therefore useless for another, and a switch needs realign after it.
    EXPECT_EQ(p.cursors.cursor(StreamKind::Audio).counter, 9);
    ChunkLocation chunk;
    ASSERT_EQ(p.cursors.getNextChunk(StreamKind::Audio, chunk), kS_OK);
    EXPECT_EQ(chunk.entry, 9u);
    EXPECT_EQ(p.chunkAt(chunk), f.fileOrder(1, 9));
    // Realigning moves the start together with the counter, so the first chunk after a switch is
    // marked as a start chunk.
    EXPECT_TRUE(p.cursors.isStartChunk(StreamKind::Audio));
}

TEST(StreamCursors, SegmentQueriesWithoutStreamOrSegment) {
    Playback p(videoTwoAudiosSubtitle());
    std::size_t count = 0;
    ASSERT_EQ(p.cursors.streamCount(count), kS_OK);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(p.cursors.streamKind(3), StreamKind::Subtitle);
    EXPECT_EQ(p.cursors.streamKind(4), StreamKind::None);
    EXPECT_EQ(p.cursors.entryCount(0), 5u);
    EXPECT_EQ(p.cursors.entryCount(4), 0u);
    std::span<const std::byte> block;
    ASSERT_EQ(p.cursors.streamFormat(0, block), kS_OK);
    EXPECT_EQ(block.size(), BitmapInfoHeader::kSize);
    EXPECT_EQ(p.cursors.streamFormat(4, block), kE_FAIL);

    // Without a segment the queries differ in their answer: the stream count gives kE_POINTER, the
    // stream format kE_FAIL as for an unknown stream, and the track format kS_FALSE as for an
    // unknown track. Kinds and counts fall back to None and 0.
    p.cursors.setSegment(nullptr);
    EXPECT_EQ(p.cursors.streamCount(count), kE_POINTER);
    EXPECT_EQ(p.cursors.streamKind(0), StreamKind::None);
    EXPECT_EQ(p.cursors.entryCount(0), 0u);
    EXPECT_EQ(p.cursors.streamFormat(0, block), kE_FAIL);
    EXPECT_FALSE(p.cursors.selectAudioTrack(1));
    EXPECT_EQ(p.cursors.audioTrackNumber(), 0);
    EXPECT_EQ(p.cursors.audioTrackFormat(1, block), kS_FALSE);
}

}  // namespace
}  // namespace vexo
