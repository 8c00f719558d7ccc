// The repositioning step: which counters and flags each reason for a restart sets, and what it asks of
// the output pins.
#include <gtest/gtest.h>

#include <string>

#include "playback/Repositioning.h"

namespace vexo {
namespace {

constexpr std::int64_t kFrame = 400000;

// A position in the middle of playback: every field away from what any restart sets it to.
void playSomeWay(PlaybackPosition& p) {
    p.titleDuration = 100 * kFrame;
    p.averageFrameDuration = kFrame;
    p.playbackStartOffset = 7 * kFrame;
    p.videoFrameCounter = 11;
    p.audioSampleCounter = 12;
    p.subtitleSampleCounter = 13;
    p.currentVideoChunk = 18;
    p.startChunk = 7;
    p.titleEnded = true;
    p.audioEndPending = false;
    p.trickStep = -2;
    ASSERT_TRUE(p.takeMenuEnd());
}

struct Fields {
    std::int64_t titleDuration, frameDuration, startOffset;
    std::uint32_t video, audio, subtitles, currentChunk, startChunk;
    bool titleEnded, audioEndPending;
    std::int32_t trickStep;
    friend bool operator==(const Fields&, const Fields&) = default;
};

Fields fieldsOf(const PlaybackPosition& p) {
    return {p.titleDuration.load(),
            p.averageFrameDuration.load(),
            p.playbackStartOffset.load(),
            p.videoFrameCounter.load(),
            p.audioSampleCounter.load(),
            p.subtitleSampleCounter.load(),
            p.currentVideoChunk.load(),
            p.startChunk.load(),
            p.titleEnded.load(),
            p.audioEndPending.load(),
            p.trickStep.load()};
}

std::ostream& operator<<(std::ostream& out, const Fields& f) {
    return out << "duration " << f.titleDuration << " frame " << f.frameDuration << " offset " << f.startOffset
               << " counters " << f.video << "/" << f.audio << "/" << f.subtitles << " chunk " << f.currentChunk
               << " start " << f.startChunk << (f.titleEnded ? " ended" : "") << (f.audioEndPending ? " audio-end" : "")
               << " trick " << f.trickStep;
}

// What the pins are asked, as words, so that a failure reads.
std::string pinsOf(const PinRestart& r) {
    return std::string(r.reposition ? "reposition " : "") + (r.newSegmentDue ? "segment " : "") +
           (r.endOfStreamAllowed ? "end " : "");
}

TEST(Repositioning, EachReasonRestartsItsShareOfThePosition) {
    struct Case {
        RestartReason reason;
        std::uint32_t startAt;
        Fields expected;
        PinRestart pins;
    };
    const Fields kept{100 * kFrame, kFrame, 7 * kFrame, 11, 12, 13, 18, 7, true, false, -2};
    const Case cases[] = {
        // A new file: nothing of the old one's timing is left; the audio end setting stays the player's.
        {RestartReason::Open, 0, {0, 0, 0, 0, 0, 0, 0, 0, false, false, 0}, {}},
        // A stop keeps where the segment starts, and owes every pin its segment again.
        {RestartReason::Stop,
         0,
         {100 * kFrame, kFrame, 7 * kFrame, 0, 0, 0, 0, 7, false, true, 0},
         {false, true, false}},
        // A seek starts at its chunk, timed from there; its trick step is the seek's own.
        {RestartReason::Seek,
         25,
         {100 * kFrame, kFrame, 25 * kFrame, 0, 0, 0, 25, 25, false, false, -2},
         {true, false, false}},
        {RestartReason::Seek, 0, {100 * kFrame, kFrame, 0, 0, 0, 0, 0, 0, false, false, -2}, {true, false, false}},
        // A title played in place times from 0; trick play and the start chunk stay.
        {RestartReason::TitleStart,
         0,
         {100 * kFrame, kFrame, 0, 0, 0, 0, 0, 7, false, false, -2},
         {true, false, false}},
        // A flush moves nothing.
        {RestartReason::Flush, 0, kept, {false, false, true}},
    };
    for (const Case& c : cases) {
        PlaybackPosition p;
        playSomeWay(p);
        const std::uint32_t epoch = p.positionEpoch.load();
        const PinRestart pins = p.restart(c.reason, c.startAt);
        const int reason = static_cast<int>(c.reason);
        EXPECT_EQ(fieldsOf(p), c.expected) << "reason " << reason << " at " << c.startAt;
        EXPECT_EQ(pinsOf(pins), pinsOf(c.pins)) << "reason " << reason;
        // Every restart makes what was taken before it stale, and lets the menu's end go.
        EXPECT_EQ(p.positionEpoch.load(), epoch + 1) << "reason " << reason;
        EXPECT_FALSE(p.menuEndPosted()) << "reason " << reason;
    }
}

TEST(Repositioning, ASeekIsTimedAtTheFrameDurationOfItsSegment) {
    PlaybackPosition p;
    p.averageFrameDuration = 333667;
    p.restart(RestartReason::Seek, 90);
    EXPECT_EQ(p.playbackStartOffset.load(), 90 * 333667);
    // A segment without a frame duration starts at 0 wherever its chunk is.
    p.averageFrameDuration = 0;
    p.restart(RestartReason::Seek, 90);
    EXPECT_EQ(p.playbackStartOffset.load(), 0);
    EXPECT_EQ(p.startChunk.load(), 90u);
}

TEST(Repositioning, TheMenuEndIsPostedOnceUntilTheMenuMayPlayAgain) {
    PlaybackPosition p;
    EXPECT_FALSE(p.menuEndPosted());
    EXPECT_TRUE(p.takeMenuEnd());
    EXPECT_FALSE(p.takeMenuEnd()) << "a second pass must not post the end again";
    EXPECT_TRUE(p.menuEndPosted());
    p.menuMayPlayAgain();
    EXPECT_TRUE(p.takeMenuEnd());
    p.restart(RestartReason::Flush);
    EXPECT_TRUE(p.takeMenuEnd());
}

}  // namespace
}  // namespace vexo
