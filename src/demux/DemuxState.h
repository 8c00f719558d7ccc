// The demultiplexer's shared state: the playback position (the counters and timing that every restart
// sets, playback/Repositioning.h) and the flags that the application's threads (state changes, seeks,
// track switches) write and the main thread reads, and the other way round. Every field is atomic; the
// position lock makes a repositioning and a read-and-deliver step exclude each other. Windows builds only.
#pragma once

#include "playback/Repositioning.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vexo {

struct DemuxState : PlaybackPosition {
    // Guards the consistency of the cursors with the position's counters: a step that takes a chunk and
    // times it, and a repositioning that moves both, never interleave. Lock order: after the filter
    // lock and the reader lock, before the cursors' and the output queues' own leaf locks. Never held
    // across a wait for a buffer or a call into the filter graph.
    std::mutex positionLock;

    std::atomic<std::int32_t> audioPinNumber{-1};
    std::atomic<std::int32_t> subtitlePinNumber{-1};

    std::atomic<bool> stopping{false};
    std::atomic<bool> menuMode{false};
    std::atomic<bool> flushing{false};
    std::atomic<bool> started{false};
    std::atomic<bool> titleChanged{false};
    std::atomic<bool> seekPending{false};
    std::atomic<bool> controllerSeek{false};
    std::atomic<bool> acceptPlainFiles{false};
    std::atomic<bool> restartOnTitleChange{true};
};

}  // namespace vexo
