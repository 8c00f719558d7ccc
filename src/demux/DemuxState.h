// The demultiplexer's shared state: the flags, counters and timing that the application's threads (state
// changes, seeks, track switches) write and the main thread reads, and the other way round. Every field
// is atomic; the position lock makes a repositioning and a read-and-deliver step exclude each other.
// Windows builds only.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vexo {

struct DemuxState {
    // Guards the consistency of the cursors with the counters below: a step that takes a chunk and
    // times it, and a repositioning that moves both, never interleave. Lock order: after the filter
    // lock and the reader lock, before the cursors' and the output queues' own leaf locks. Never held
    // across a wait for a buffer or a call into the filter graph.
    std::mutex positionLock;

    // Timing of the playing segment, 100-ns units.
    std::atomic<std::int64_t> titleDuration{0};
    std::atomic<std::int64_t> averageFrameDuration{0};
    std::atomic<std::int64_t> playbackStartOffset{0};

    // Samples timed since the last (re)start.
    std::atomic<std::uint32_t> videoFrameCounter{0};
    std::atomic<std::uint32_t> audioSampleCounter{0};
    std::atomic<std::uint32_t> subtitleSampleCounter{0};
    // Index entry of the last delivered video chunk, and the one delivery (re)started at.
    std::atomic<std::uint32_t> currentVideoChunk{0};
    std::atomic<std::uint32_t> startChunk{0};

    // Timing starts again at 0 (a stop, a repositioning, a title switch): the sample counters back to 0
    // and the current video chunk where delivery now starts. Called under the position lock.
    void restartCounters(std::uint32_t videoChunk) {
        videoFrameCounter = 0;
        audioSampleCounter = 0;
        subtitleSampleCounter = 0;
        currentVideoChunk = videoChunk;
    }

    std::atomic<std::int32_t> audioPinNumber{-1};
    std::atomic<std::int32_t> subtitlePinNumber{-1};

    std::atomic<bool> stopping{false};
    std::atomic<bool> menuMode{false};
    std::atomic<bool> flushing{false};
    std::atomic<bool> started{false};
    std::atomic<bool> titleChanged{false};
    std::atomic<bool> titleEnded{false};
    std::atomic<bool> seekPending{false};
    std::atomic<bool> controllerSeek{false};
    std::atomic<bool> audioEndPending{true};
    std::atomic<bool> acceptPlainFiles{false};
    std::atomic<bool> restartOnTitleChange{true};
    // 0 normal play; > 0 forward, < 0 backward over key frames. The cursors read it.
    std::atomic<std::int32_t> trickStep{0};

    // Bumped (under the position lock) by every repositioning and flush: a chunk taken before it is
    // stale and is dropped instead of delivered with the new timing.
    std::atomic<std::uint32_t> positionEpoch{0};
    // A menu's media ended and MenuFinished went out: no further pass posts it again until an event is
    // dispatched, the playback is repositioned or the state changes.
    std::atomic<bool> menuEndPosted{false};
};

}  // namespace vexo
