// The next-chunk rule: which pin's stream is read next, and what happens when streams end.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "playback/NextChunkRule.h"

namespace vexo {
namespace {

// Checks decideNextChunk against hand-built pin states and a fake chunk source, so no media is
// needed. The tests build a NextChunkState, run a decision on it and compare the kinds asked for,
// the outcome and the finished and endOfStream masks. The order of the asked list matters: it
// shows the walk from the highest pin down, including streams that had nothing left. Pin n is
// pins[n - 1] in the state and bit n - 1 in the masks, so pin 3 is pins[2] and value 4.
constexpr std::uint8_t kPin1 = 1, kPin2 = 2, kPin3 = 4;

// Hands out as many chunks per kind as it is given and notes which kinds were asked for.
class CountingSource final : public ChunkSource {
public:
    explicit CountingSource(std::map<StreamKind, int> left) : left_(std::move(left)) {}
    bool nextChunk(StreamKind kind, ChunkLocation& chunk) override {
        // Noted before the count is looked at, so a stream that turns out to be at its end still
        // appears in the list.
        asked.push_back(kind);
        // A kind missing from the map is inserted with 0 and so counts as ended; an empty map
        // means every stream is at its end.
        int& n = left_[kind];
        if (n <= 0) return false;
        --n;
        // The position carries the kind, so a test can tell that the chunk came from the stream
        // the decision names.
        chunk = ChunkLocation{1000u + static_cast<std::uint32_t>(kind), 10, 7};
        return true;
    }
    std::vector<StreamKind> asked;

private:
    std::map<StreamKind, int> left_;
};

PinView pin(StreamKind kind, std::int64_t time) {
    PinView p;
    p.exists = true;
    p.connected = true;
    p.kind = kind;
    p.lastSampleTime = time;
    p.off = false;
    return p;
}

// Video, audio and subtitle pins, all level, subtitles allowed.
NextChunkState level() {
    NextChunkState s;
    s.pins = {pin(StreamKind::Video, 400000), pin(StreamKind::Audio, 400000), pin(StreamKind::Subtitle, 400000)};
    // With the subtitle counter left at its default, 11 is the smallest lead that lets the
    // subtitle be read; 10 is not enough.
    s.videoFrameCounter = 11;
    return s;
}

constexpr StreamKind V = StreamKind::Video, A = StreamKind::Audio, S = StreamKind::Subtitle;

TEST(NextChunkRule, ThePinFurthestBehindIsReadHighestNumberFirst) {
    struct Case {
        const char* what;
        NextChunkState state;
        std::vector<StreamKind> asked;
    };
    std::vector<Case> cases;
    cases.push_back({"all level: the highest pin first", level(), {S}});
    {
        NextChunkState s = level();
        s.videoFrameCounter = 10;
        cases.push_back({"a subtitle waits until the video leads by more than 10 samples", s, {A}});
    }
    {
        NextChunkState s = level();
        s.videoFrameCounter = 25;
        // The lead is 25 - 15 = 10, not more than 10, so the subtitle waits although the video
        // counter alone is well past the limit.
        s.subtitleSampleCounter = 15;
        cases.push_back({"the lead counts from the subtitle counter", s, {A}});
    }
    {
        NextChunkState s = level();
        // One unit ahead of the video's 400000 is enough to make the audio wait while no stream
        // has ended.
        s.pins[1].lastSampleTime = 400001;
        s.pins[2].lastSampleTime = 500000;
        cases.push_back({"streams ahead of the video wait for it", s, {V}});
    }
    {
        NextChunkState s = level();
        s.trickStep = 1;
        cases.push_back({"trick play reads video only", s, {V}});
        s.trickStep = -2;
        cases.push_back({"backward too", s, {V}});
    }
    {
        NextChunkState s = level();
        s.pins[2].off = true;
        cases.push_back({"a switched-off subtitle pin is not read", s, {A}});
        s.pins[1].connected = false;
        cases.push_back({"nor an unconnected pin", s, {V}});
        // Connected again so that only the finished flag can keep the audio from being read; the
        // subtitle pin is still off.
        s.pins[1].connected = true;
        s.pins[1].finished = true;
        cases.push_back({"nor a finished one", s, {V}});
    }
    for (Case& c : cases) {
        CountingSource source({{V, 5}, {A, 5}, {S, 5}});
        const NextChunkDecision d = decideNextChunk(c.state, source);
        EXPECT_EQ(source.asked, c.asked) << c.what;
        EXPECT_EQ(d.outcome, ChunkOutcome::Chunk) << c.what;
        EXPECT_EQ(d.kind, c.asked.back()) << c.what;
        EXPECT_EQ(d.chunk.position, 1000u + static_cast<std::uint32_t>(c.asked.back())) << c.what;
        // A stream that delivers its chunk leaves both masks empty.
        EXPECT_EQ(d.finished | d.endOfStream, 0) << c.what;
    }
}

TEST(NextChunkRule, AStreamThatEndsGivesTheOthersSlackAndTheWalkGoesOn) {
    // Audio is pin 3 here, so the subtitle pin below it is looked at after the audio ended.
    NextChunkState s;
    // The subtitle is 900 ahead of the video, which would make it wait if the audio had not just
    // ended in the same walk.
    s.pins = {pin(V, 400000), pin(S, 400900), pin(A, 400000)};
    s.videoFrameCounter = 11;

    CountingSource source({{V, 5}, {A, 0}, {S, 5}});
    NextChunkDecision d = decideNextChunk(s, source);
    EXPECT_EQ(source.asked, (std::vector<StreamKind>{A, S}));
    EXPECT_EQ(d.outcome, ChunkOutcome::Chunk);
    EXPECT_EQ(d.kind, S);
    EXPECT_EQ(d.finished, kPin3);
    EXPECT_EQ(d.endOfStream, kPin3);

    // Beyond the slack the subtitle waits, and the video is read.
    s.pins[1].lastSampleTime = 401001;
    // Now 1001 ahead, so the walk goes past the subtitle to the video. The state still shows the
    // audio as unfinished, so it is asked, and reported as finished, a second time.
    CountingSource again({{V, 5}, {A, 0}, {S, 5}});
    d = decideNextChunk(s, again);
    EXPECT_EQ(again.asked, (std::vector<StreamKind>{A, V}));
    EXPECT_EQ(d.kind, V);
    EXPECT_EQ(d.finished, kPin3);
}

TEST(NextChunkRule, WhenTheStreamsEnd) {
    struct Case {
        const char* what;
        bool hasMenu, menuSegment;
        bool audioSent;  // the audio pin had its end of stream already
        std::map<StreamKind, int> chunks;
        ChunkOutcome outcome;
        // Bit masks of pins. The video's own end shows in the outcome and never sets its bit in
        // finished, while endOfStream can include it.
        std::uint8_t finished, endOfStream;
    };
    const Case cases[] = {
        {"plain file: every pin ends once",
         false,
         false,
         false,
         {},
         ChunkOutcome::TitleEnded,
         kPin2 | kPin3,
         kPin1 | kPin2 | kPin3},
        {"a pin that had its end of stream gets no second",
         false,
         false,
         true,
         {},
         ChunkOutcome::TitleEnded,
         kPin2 | kPin3,
         kPin1 | kPin3},
        {"a title of a menu file ends like a plain file",
         true,
         false,
         false,
         {},
         ChunkOutcome::TitleEnded,
         kPin2 | kPin3,
         kPin1 | kPin2 | kPin3},
        {"a menu's media ends without end of stream",
         true,
         true,
         false,
         {},
         ChunkOutcome::MenuMediaEnded,
         kPin2 | kPin3,
         0},
        {"the video's end ends the title while others have chunks",
         false,
         false,
         false,
         {{A, 3}, {S, 3}},
         ChunkOutcome::TitleEnded,
         0,
         kPin1 | kPin2 | kPin3},
        {"the video's end ends the menu's media", true, true, false, {{A, 3}}, ChunkOutcome::MenuMediaEnded, 0, 0},
    };
    for (const Case& c : cases) {
        NextChunkState s = level();
        s.hasMenu = c.hasMenu;
        s.menuSegment = c.menuSegment;
        s.pins[1].endOfStreamSent = c.audioSent;
        if (!c.chunks.empty()) {
            // The other streams are ahead: only the video is asked.
            s.pins[1].lastSampleTime = s.pins[2].lastSampleTime = 800000;
        }
        CountingSource source(c.chunks);
        const NextChunkDecision d = decideNextChunk(s, source);
        EXPECT_EQ(d.outcome, c.outcome) << c.what;
        EXPECT_EQ(d.finished, c.finished) << c.what;
        EXPECT_EQ(d.endOfStream, c.endOfStream) << c.what;
        // In every case the walk stops at the video, whether the others ended first or were passed
        // over.
        EXPECT_EQ(source.asked.back(), V) << c.what;
    }
}

TEST(NextChunkRule, PinsThatDoNotExistOrAreNotConnectedGetNoEndOfStream) {
    NextChunkState s = level();
    s.pins[1].connected = false;
    // A default PinView stands for a pin that does not exist; with the audio unconnected, only the
    // video is asked and only pin 1 gets an end of stream.
    s.pins[2] = PinView{};
    CountingSource source({});
    const NextChunkDecision d = decideNextChunk(s, source);
    EXPECT_EQ(d.outcome, ChunkOutcome::TitleEnded);
    EXPECT_EQ(d.endOfStream, kPin1);
    EXPECT_EQ(source.asked, (std::vector<StreamKind>{V}));
}

}  // namespace
}  // namespace vexo
