// The stream cursors of the playback controller: for each kind (video, audio, subtitle) the selected
// stream of the current segment and the section of its index to deliver, with the arithmetic that keeps
// the audio and subtitle cursors in step with the video cursor.
//
// The cursors are moved by the main thread (hand-out) and by the threads that reposition and switch
// tracks, so every operation runs under one cursor lock.
//
// Segments: every segment given to setSegment must live as long as the cursors' owner. The playback
// controller keeps each segment it parsed for its whole life (only a new open, when no other thread uses
// it, starts afresh), so a repositioning that makes another segment current never frees the one before. That is what makes the segment pointer and the format
// blocks handed out below safe to keep after the lock is left: they stay valid, though they may belong to
// a segment that is no longer current. Nothing else of the cursors' guarded state is handed out by
// pointer or reference.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

#include "container/SegmentHeader.h"
#include "container/StreamIndex.h"
#include "container/StreamKind.h"
#include "support/Result.h"

namespace vexo {

// One kind's selection. Entry numbers are positions in the stream's index; for video, frame numbers.
struct StreamCursor {
    static constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;
    static constexpr std::int32_t kNoEnd = -1;

    std::uint32_t stream = 0;   // position of the selected stream in the segment
    std::int32_t counter = 0;   // entry of the next chunk to hand out
    std::int32_t start = 0;     // where the section starts; rewinding returns the counter here
    std::int32_t end = kNoEnd;  // where the section ends, not included

    friend bool operator==(const StreamCursor&, const StreamCursor&) = default;
};

// Where the data of a handed-out chunk lies in the file.
struct ChunkLocation {
    std::uint64_t position = 0;
    std::uint32_t length = 0;
    std::uint32_t entry = 0;
};

class StreamCursors {
public:
    // The trick step is the filter's: 0 normal play, > 0 forward over key frames, < 0 backward.
    explicit StreamCursors(const std::atomic<std::int32_t>& trickStep) : trickStep_(trickStep) {}
    StreamCursors(const StreamCursors&) = delete;
    StreamCursors& operator=(const StreamCursors&) = delete;

    // The segment whose streams are delivered, or none; it must outlive the cursors' owner (above).
    void setSegment(const SegmentHeader* segment);
    [[nodiscard]] const SegmentHeader* segment() const;

    // The whole cursor of a kind (play list switch); false for a kind other than video, audio, subtitle.
    bool setCursor(StreamKind kind, const StreamCursor& cursor);
    [[nodiscard]] StreamCursor cursor(StreamKind kind) const;
    // A plain file: per kind the first stream of that kind, counter = start = 0, end = its entry count.
    // A kind without a stream selects none.
    void selectFirstStreams();

    // kS_OK with the next chunk of the kind; kS_FALSE when its stream has no further chunk; kE_FAIL for
    // another kind or without a segment.
    HResult getNextChunk(StreamKind kind, ChunkLocation& chunk);
    [[nodiscard]] bool isKeyFrame(std::uint32_t stream, std::uint32_t entry) const;
    // Whether the chunk last handed out for the kind was its section's start entry.
    [[nodiscard]] bool isStartChunk(StreamKind kind) const;

    void rewindCounters();
    // Moves the audio and/or subtitle counter to the video counter's time.
    void align(bool audio, bool subtitle);
    // align(true, true); kE_POINTER without a segment.
    HResult realign();
    void rewindAndAlign();
    // Puts the video counter on the key frame at or before frame (handed back) and aligns the others.
    // With keyFrame clear, distance receives frame - that key frame and must be given (else kE_INVALIDARG).
    // kE_POINTER without a segment; kE_FAIL when no video stream is selected.
    HResult seekToFrame(std::int32_t& frame, bool keyFrame, std::int32_t* distance);

    // n is 1-based among the streams of the kind. Neither moves a counter: the caller realigns.
    bool selectAudioTrack(std::int32_t n);
    bool selectSubtitleTrack(std::int32_t n);
    // kS_OK and the n-th audio stream's format block, a view into the current segment (valid for the
    // controller's life); kS_FALSE without one.
    HResult audioTrackFormat(std::int32_t n, std::span<const std::byte>& block) const;
    // 1-based track number of the selected stream; 0 when it is not a stream of that kind.
    [[nodiscard]] std::int32_t audioTrackNumber() const;
    [[nodiscard]] std::int32_t subtitleTrackNumber() const;

    // Of the current segment.
    HResult streamCount(std::size_t& count) const;  // kE_POINTER without a segment
    [[nodiscard]] StreamKind streamKind(std::size_t i) const;
    [[nodiscard]] std::size_t entryCount(std::size_t i) const;
    // A view into the current segment (valid for the controller's life); kE_FAIL for no stream.
    HResult streamFormat(std::size_t i, std::span<const std::byte>& block) const;

    [[nodiscard]] std::uint32_t videoStream() const;
    [[nodiscard]] std::uint32_t audioStream() const;
    [[nodiscard]] std::uint32_t subtitleStream() const;

    // The arithmetic, on a given segment. None when the stream is not a stream of that kind (or, for
    // audio, has no usable format block).
    static std::optional<std::int32_t> audioEntryForFrame(const SegmentHeader& segment, std::uint32_t audioStream,
                                                          std::int32_t frame);
    // The first entry at which the running sum of lengths from entry 0 reaches bytes; the entry count
    // when it never does (the position lies beyond the stream's end).
    static std::int32_t audioEntryForBytes(const StreamIndex& index, std::int64_t bytes);
    // The first entry whose frame number is at least frame; the entry count when there is none.
    static std::optional<std::int32_t> subtitleEntryForFrame(const SegmentHeader& segment, std::uint32_t subtitleStream,
                                                             std::int32_t frame);

private:
    static constexpr std::int32_t kNothingHandedOut = -1;

    struct Slot {
        StreamCursor cursor;
        std::int32_t handedOut = kNothingHandedOut;  // entry of the last chunk handed out since the counter was set
    };

    static constexpr std::size_t slotOf(StreamKind kind) { return static_cast<std::size_t>(kind) - 1; }
    static constexpr bool isCursorKind(StreamKind kind) {
        return kind == StreamKind::Video || kind == StreamKind::Audio || kind == StreamKind::Subtitle;
    }
    Slot& slot(StreamKind kind) { return slots_[slotOf(kind)]; }
    const Slot& slot(StreamKind kind) const { return slots_[slotOf(kind)]; }

    // Under the lock. The index of the kind's selected stream when it is a stream of that kind.
    const StreamIndex* selectedIndex(StreamKind kind) const;
    void alignLocked(bool audio, bool subtitle);
    void alignAudioLocked(std::int32_t frame);
    void alignSubtitleLocked(std::int32_t frame);
    bool selectTrackLocked(StreamKind kind, std::int32_t n);
    std::int32_t trackNumberLocked(StreamKind kind) const;
    std::optional<std::uint32_t> nthStreamLocked(StreamKind kind, std::int32_t n) const;

    const std::atomic<std::int32_t>& trickStep_;
    mutable std::mutex lock_;
    const SegmentHeader* segment_ = nullptr;
    std::array<Slot, 3> slots_{};
};

}  // namespace vexo
