// Where delivery starts again, and why. A start from a new file, a stop, a seek, a title played in place
// and a flush each restart the same group of counters and flags; this step is their one home, so that
// every restart bumps the epoch that makes a chunk taken before it stale, and the menu's end is let go
// in every case. The fields are atomic: the main thread reads them between its steps. The adapter takes
// its position lock around a restart and carries out what the result asks of the output pins.
#pragma once

#include <atomic>
#include <cstdint>

namespace vexo {

enum class RestartReason {
    Open,        // a new file: everything back to its first state, the timing unknown
    Stop,        // the graph stopped: the next start times from the start chunk again
    Seek,        // the cursors were moved to a start frame: playback resumes there
    TitleStart,  // a new title plays in place, where the cursors are: timing from 0
    Flush,       // a flush, with a change made under it: the position stays
};

// What a restart asks of every output pin.
struct PinRestart {
    bool reposition = false;          // back to the start of its stream: a new segment due, an end allowed
    bool newSegmentDue = false;       // only a new segment due, the pin's times kept
    bool endOfStreamAllowed = false;  // only a new end of stream allowed
    friend bool operator==(const PinRestart&, const PinRestart&) = default;
};

struct PlaybackPosition {
    // Timing of the playing segment, 100-ns units.
    std::atomic<std::int64_t> titleDuration{0};
    std::atomic<std::int64_t> averageFrameDuration{0};
    std::atomic<std::int64_t> playbackStartOffset{0};

    // Samples timed since the last restart.
    std::atomic<std::uint32_t> videoFrameCounter{0};
    std::atomic<std::uint32_t> audioSampleCounter{0};
    std::atomic<std::uint32_t> subtitleSampleCounter{0};
    // Index entry of the last delivered video chunk, and the one delivery restarted at.
    std::atomic<std::uint32_t> currentVideoChunk{0};
    std::atomic<std::uint32_t> startChunk{0};

    std::atomic<bool> titleEnded{false};
    // Audio is off and its renderer still waits for an end of stream.
    std::atomic<bool> audioEndPending{true};
    // 0 normal play; > 0 forward, < 0 backward over key frames. The cursors read it.
    std::atomic<std::int32_t> trickStep{0};
    // Bumped by every restart: a chunk taken before it is stale and is dropped instead of delivered
    // with the new timing.
    std::atomic<std::uint32_t> positionEpoch{0};

    // Delivery starts again for the reason; startAt is the video entry it starts at (Seek only).
    PinRestart restart(RestartReason reason, std::uint32_t startAt = 0);

    // A menu's media ended: true once, for the one pass that posts its end event; false again until
    // the menu may have something to play once more.
    bool takeMenuEnd() { return !menuEndPosted_.exchange(true); }
    // An event, a state change or the sections starting over in place may give the menu something to play.
    void menuMayPlayAgain() { menuEndPosted_ = false; }
    [[nodiscard]] bool menuEndPosted() const { return menuEndPosted_.load(); }

private:
    void restartCounters(std::uint32_t videoChunk);

    std::atomic<bool> menuEndPosted_{false};
};

}  // namespace vexo
