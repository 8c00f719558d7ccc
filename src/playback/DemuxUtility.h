// The playback controller: the demultiplexer's model of the file being played. It opens the file (the
// first segment, the menu list of the second segment, the menu, the segment the starting menu plays),
// keeps every segment it parsed for its whole life with one of them current, owns the stream cursors,
// the navigation driver and the menu event queue, and turns each dispatched event into a play list
// switch, telling the main thread whether to reposition, flush or do nothing.
//
// Portable: it reads through a SyncReader and reaches the filter only through a PlaybackHost.
//
// Locks, in order (a lock may be taken while holding one above it, never the other way round):
//   segments lock  - the segment list and the current segment; held only to look up or append
//   queue lock     - the event queue; held only to append, copy out and clear, never while dispatching
// The cursors and the driver have leaf locks of their own.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "container/SegmentHeader.h"
#include "container/SyncReader.h"
#include "playback/MenuDriver.h"
#include "playback/MenuEvents.h"
#include "playback/PlaybackHost.h"
#include "playback/StreamCursors.h"
#include "support/Result.h"

namespace vexo {

// One queue record.
struct MenuEvent {
    MenuEventId event = MenuEventId::None;
    std::int32_t a = 0;
    std::int32_t b = 0;
    // 1 for Return, MenuFinished, LeftClick, SeekChapter, SeekMenu; 2 for MouseMove (dropped when anything
    // is queued); 0 else
    std::int32_t category = 0;
    friend bool operator==(const MenuEvent&, const MenuEvent&) = default;
};

// What the main thread does after Dispatch.
enum class DispatchOutcome : std::int32_t { Nothing = 0, Reposition = -1, Flush = -2 };

class DemuxUtility {
public:
    // trickStep is the filter's; the cursors read it.
    DemuxUtility(PlaybackHost& host, const std::atomic<std::int32_t>& trickStep);
    ~DemuxUtility();
    DemuxUtility(const DemuxUtility&) = delete;
    DemuxUtility& operator=(const DemuxUtility&) = delete;

    // ---- opening -----------------------------------------------------------------------------------
    // Reads the file from position 0. The reader must stay valid until the next open or the
    // controller's end. A second open starts afresh (a new connection): call it only while no other
    // thread uses the controller.
    HResult open(SyncReader& reader);
    // The stored play list becomes what plays: segment, cursors, pins. True when it has a video item.
    bool applyPlayList();

    // ---- the event queue ---------------------------------------------------------------------------
    // The ticket of the record: the number of records posted so far, this one included. A pointer move
    // dropped while the queue holds records gets the ticket of the last one queued.
    std::uint64_t post(MenuEventId event, std::int32_t a, std::int32_t b);
    void postUnlessStopped(MenuEventId event, std::int32_t a, std::int32_t b);
    // The ticket of the last record queued.
    [[nodiscard]] std::uint64_t lastTicket() const;
    [[nodiscard]] std::size_t queueLength() const;
    // Waits until the queue has been dispatched and cleared, or until bound passes; returns the length
    // last seen (0 when it emptied).
    std::size_t waitUntilQueueEmpty(std::chrono::milliseconds bound);
    // Whether a thread walks the queue (the filter's main thread); one that leaves ends every wait.
    void setDispatcherRunning(bool running);
    [[nodiscard]] bool dispatcherRunning() const;
    enum class DispatchWait { Dispatched, NoDispatcher, TimedOut };
    // Waits until the record of the ticket has been dispatched (or dropped behind a restart), the
    // dispatcher has left, or bound has passed.
    DispatchWait waitForDispatch(std::uint64_t ticket, std::chrono::milliseconds bound);
    // One pass of the main thread over the queue: every record (also those posted while the pass runs)
    // dispatched from a copy taken under the queue lock; the host's controllerSeek or flush for the
    // outcomes that ask for them; RestartGraph asks the host for a restart and ends the pass, dropping what
    // follows it. The queue is cleared only afterwards. True when a restart was requested.
    bool dispatchQueued();
    DispatchOutcome dispatch(MenuEventId event, std::int32_t a, std::int32_t b);

    // ---- what the filter asks ----------------------------------------------------------------------
    [[nodiscard]] bool hasMenu() const { return hasMenu_.load(std::memory_order_acquire); }
    [[nodiscard]] bool isMenuSegment() const;
    [[nodiscard]] bool hasExtendedFeatures() const;
    [[nodiscard]] std::int64_t reportedDuration() const { return reportedDuration_.load(std::memory_order_relaxed); }
    [[nodiscard]] std::uint64_t fileLength() const { return fileLength_.load(std::memory_order_relaxed); }
    // The current segment (or none). Every segment lives as long as the controller, so the pointer stays
    // valid after the current segment changes.
    [[nodiscard]] const SegmentHeader* currentSegment() const;
    [[nodiscard]] std::span<const std::byte> metadata() const;
    [[nodiscard]] std::uint32_t metadataSize() const;
    [[nodiscard]] int audioCount() const;
    [[nodiscard]] int subtitleCount() const;
    [[nodiscard]] std::int32_t lastNavigationResult() const { return lastResult_.load(std::memory_order_relaxed); }
    [[nodiscard]] bool deliveryEnabled() const { return deliveryEnabled_.load(std::memory_order_acquire); }
    void setDeliveryEnabled(bool on) { deliveryEnabled_.store(on, std::memory_order_release); }

    MenuDriver& driver() { return driver_; }
    const MenuDriver& driver() const { return driver_; }
    StreamCursors& cursors() { return cursors_; }
    const StreamCursors& cursors() const { return cursors_; }

private:
    struct Impl;

    PlaybackHost& host_;
    MenuDriver driver_;
    StreamCursors cursors_;

    // Guards segments_ and current_ (see the lock order above).
    mutable std::mutex segmentsLock_;
    std::vector<std::unique_ptr<SegmentHeader>> segments_;
    const SegmentHeader* current_ = nullptr;
    SyncReader* reader_ = nullptr;  // set by open, used by the thread that dispatches

    // Guards queue_, the tickets and dispatcherRunning_; queueEmptied_ is signalled when a pass clears
    // the queue and when the dispatcher comes or goes.
    mutable std::mutex queueLock_;
    std::condition_variable queueEmptied_;
    std::vector<MenuEvent> queue_;
    std::uint64_t posted_ = 0;      // tickets handed out
    std::uint64_t dispatched_ = 0;  // every ticket up to this one is out of the queue
    bool dispatcherRunning_ = false;

    std::atomic<bool> deliveryEnabled_{true};
    std::atomic<bool> hasMenu_{false};
    std::atomic<std::int32_t> lastResult_{0};
    std::atomic<std::int64_t> reportedDuration_{0};
    std::atomic<std::uint64_t> fileLength_{0};
    std::int64_t loadedSegmentStart_ = -1;  // main thread (and open)
    std::int32_t endedTitle_ = -1;          // main thread: the title that played to its end, if it still shows
};

}  // namespace vexo
