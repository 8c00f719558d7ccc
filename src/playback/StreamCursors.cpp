/*
 * Holds, for video, audio and subtitle, the selected stream and the index entry to deliver next,
 * and turns each request for a chunk into a file position and length. setSegment and then
 * setCursor or selectFirstStreams prepare the cursors; getNextChunk then advances them, while
 * seeking and aligning derive the audio and subtitle entries from a video frame. Public methods
 * that touch the cursors or the segment take the one mutex, which is not recursive, so shared
 * steps live in helpers that expect it to be held. Because the segment can change under a stored
 * stream number, the number is checked against the segment before its index is used.
 */
#include "playback/StreamCursors.h"

#include <algorithm>
#include <limits>

#include "container/Records.h"
#include "support/MediaTime.h"

namespace vexo {

namespace {

using Lock = std::lock_guard<std::mutex>;

// Saturates instead of wrapping, so an entry number beyond 2,147,483,647 becomes that maximum and
// cannot turn negative, which the cursors would read as before the first entry.
std::int32_t clampToEntry(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::int32_t clampToEntry(double value) {
    // Out-of-range conversions of a double are undefined: clamp first (NaN takes the low end).
    if (!(value > static_cast<double>(std::numeric_limits<std::int32_t>::min()))) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t entryCountOf(const StreamIndex& index) {
    return clampToEntry(static_cast<std::int64_t>(index.entryCount()));
}

}  // namespace

// Swaps only the pointer. The slots keep their stream numbers and counters from the former segment
// until setCursor or selectFirstStreams replaces them.
void StreamCursors::setSegment(const SegmentHeader* segment) {
    Lock guard(lock_);
    segment_ = segment;
}

const SegmentHeader* StreamCursors::segment() const {
    Lock guard(lock_);
    return segment_;
}

// Replacing the whole slot also forgets the last chunk handed out, so isStartChunk answers false
// until the next one is delivered.
bool StreamCursors::setCursor(StreamKind kind, const StreamCursor& cursor) {
    if (!isCursorKind(kind)) return false;
    Lock guard(lock_);
    slot(kind) = Slot{cursor, kNothingHandedOut};
    return true;
}

StreamCursor StreamCursors::cursor(StreamKind kind) const {
    if (!isCursorKind(kind)) return {};
    Lock guard(lock_);
    return slot(kind).cursor;
}

void StreamCursors::selectFirstStreams() {
    Lock guard(lock_);
    for (StreamKind kind : {StreamKind::Video, StreamKind::Audio, StreamKind::Subtitle}) {
        Slot& s = slot(kind);
        // A default cursor would name stream 0, so kNoStream is set explicitly: it lies beyond the
        // stream count and selectedIndex then refuses it. With no segment, all three slots are
        // left in this state.
        s = Slot{StreamCursor{StreamCursor::kNoStream, 0, 0, 0}, kNothingHandedOut};
        if (segment_ == nullptr) continue;
        for (std::size_t i = 0; i < segment_->streamCount(); ++i) {
            if (segment_->kind(i) == kind) {
                s.cursor.stream = static_cast<std::uint32_t>(i);
                s.cursor.end = entryCountOf(segment_->index(i));
                break;
            }
        }
    }
}

// The caller holds the lock and passes one of the three cursor kinds, since slot() computes its
// array position without a check. The bounds test comes first so that kind() is asked only about
// an existing stream.
const StreamIndex* StreamCursors::selectedIndex(StreamKind kind) const {
    if (segment_ == nullptr) return nullptr;
    const std::uint32_t stream = slot(kind).cursor.stream;
    if (stream >= segment_->streamCount() || segment_->kind(stream) != kind) return nullptr;
    return &segment_->index(stream);
}

// Works in three steps: move to a key frame when a trick step is set, test the limits, then hand
// out the entry and advance by one. The trick move stays in the counter even if the limits then
// give kS_FALSE.
HResult StreamCursors::getNextChunk(StreamKind kind, ChunkLocation& chunk) {
    if (!isCursorKind(kind)) return kE_FAIL;
    Lock guard(lock_);
    if (segment_ == nullptr) return kE_FAIL;
    Slot& s = slot(kind);
    StreamCursor& c = s.cursor;
    // A stream that is not one of this kind in the segment yields nothing rather than foreign chunks.
    const StreamIndex* index = selectedIndex(kind);
    if (index == nullptr) return kS_FALSE;

    // Read once, so that the key frame search and the final advance use the same direction even if
    // the step changes meanwhile. Relaxed order is enough because only the value itself matters
    // here.
    const std::int32_t step = trickStep_.load(std::memory_order_relaxed);
    if (step != 0 && c.counter >= 0) {
        const auto at = static_cast<std::size_t>(c.counter);
        // With keys at 0, 12 and 24 and a backward step, a counter of 24 hands out 24 and drops to
        // 23; the next call finds 12, then 0, and the counter ends at -1. The section's start does
        // not stop backward play.
        c.counter = clampToEntry(static_cast<std::int64_t>(step > 0 ? index->nextKey(at) : index->previousKey(at)));
    }
    // Subtitle sections run on past their end: the end only bounds video and audio.
    if (kind != StreamKind::Subtitle && c.end != StreamCursor::kNoEnd && c.counter >= c.end) return kS_FALSE;
    // A counter of -1 is how backward play runs out. The sign is tested before the cast, which
    // would turn it into a huge entry number.
    if (c.counter < 0 || static_cast<std::size_t>(c.counter) >= index->entryCount()) return kS_FALSE;

    const auto entry = static_cast<std::size_t>(c.counter);
    chunk.entry = static_cast<std::uint32_t>(c.counter);
    chunk.position = segment_->moviPosition() + index->offsets()[entry] + layout::kIndexOffsetToData;
    chunk.length = index->lengths()[entry];
    // Recorded before the counter moves on, because isStartChunk compares the delivered entry, not
    // the next one, with the start.
    s.handedOut = c.counter;
    c.counter += step >= 0 ? 1 : -1;
    return kS_OK;
}

bool StreamCursors::isKeyFrame(std::uint32_t stream, std::uint32_t entry) const {
    Lock guard(lock_);
    if (segment_ == nullptr || stream >= segment_->streamCount()) return false;
    return segment_->index(stream).isKey(entry);
}

// The first test is needed because a start of -1 would otherwise match the marker for nothing
// handed out.
bool StreamCursors::isStartChunk(StreamKind kind) const {
    if (!isCursorKind(kind)) return false;
    Lock guard(lock_);
    const Slot& s = slot(kind);
    return s.handedOut != kNothingHandedOut && s.handedOut == s.cursor.start;
}

// Each kind returns to its own stored start, without regard to the others; rewindAndAlign is the
// variant that then fits audio and subtitle to the video.
void StreamCursors::rewindCounters() {
    Lock guard(lock_);
    for (Slot& s : slots_) {
        s.cursor.counter = s.cursor.start;
        s.handedOut = kNothingHandedOut;
    }
}

// Moves the start along with the counter, so the first chunk after aligning counts as a start
// chunk and a later rewind returns here. If no entry can be worked out, the slot stays unchanged.
void StreamCursors::alignAudioLocked(std::int32_t frame) {
    if (segment_ == nullptr) return;
    Slot& s = slot(StreamKind::Audio);
    const auto entry = audioEntryForFrame(*segment_, s.cursor.stream, frame);
    if (!entry) return;
    s.cursor.counter = s.cursor.start = *entry;
    s.handedOut = kNothingHandedOut;
}

// Unlike audio, only the counter moves: the section's start stays, and the next chunk is a start
// chunk only if the entry found happens to equal it.
void StreamCursors::alignSubtitleLocked(std::int32_t frame) {
    if (segment_ == nullptr || segment_->isMenuSegment()) return;
    Slot& s = slot(StreamKind::Subtitle);
    const auto entry = subtitleEntryForFrame(*segment_, s.cursor.stream, frame);
    if (!entry) return;
    s.cursor.counter = *entry;
    s.handedOut = kNothingHandedOut;
}

void StreamCursors::alignLocked(bool audio, bool subtitle) {
    const std::int32_t frame = slot(StreamKind::Video).cursor.counter;
    if (audio) alignAudioLocked(frame);
    // In a menu segment the subtitle section is a button's highlight and keeps its own place.
    if (subtitle) alignSubtitleLocked(frame);
}

void StreamCursors::align(bool audio, bool subtitle) {
    Lock guard(lock_);
    alignLocked(audio, subtitle);
}

HResult StreamCursors::realign() {
    Lock guard(lock_);
    if (segment_ == nullptr) return kE_POINTER;
    alignLocked(true, true);
    return kS_OK;
}

// Both steps run under one lock, so no chunk can be handed out between rewinding and aligning.
void StreamCursors::rewindAndAlign() {
    Lock guard(lock_);
    for (Slot& s : slots_) {
        s.cursor.counter = s.cursor.start;
        s.handedOut = kNothingHandedOut;
    }
    // Must follow the loop, as it reads the video counter that was just rewound.
    alignLocked(true, true);
}

// With key frames at 0, 24 and 48, a request for frame 30 puts the video counter on 24, returns 24
// in frame and, with keyFrame clear, 6 in distance. The checks come before the first write, so a
// failed call leaves cursors and arguments as they were.
HResult StreamCursors::seekToFrame(std::int32_t& frame, bool keyFrame, std::int32_t* distance) {
    Lock guard(lock_);
    if (segment_ == nullptr) return kE_POINTER;
    if (!keyFrame && distance == nullptr) return kE_INVALIDARG;
    const StreamIndex* video = selectedIndex(StreamKind::Video);
    if (video == nullptr) return kE_FAIL;

    // A negative request counts as frame 0, which also keeps the cast to an unsigned entry below
    // from wrapping.
    const std::int32_t wanted = std::max(frame, 0);
    const auto key = clampToEntry(static_cast<std::int64_t>(video->previousKey(static_cast<std::size_t>(wanted))));
    if (!keyFrame) *distance = wanted - key;

    Slot& v = slot(StreamKind::Video);
    v.cursor.counter = key;
    v.handedOut = kNothingHandedOut;
    alignAudioLocked(key);
    alignSubtitleLocked(key);
    frame = key;
    return kS_OK;
}

// For streams video, audio, audio, the second audio track is stream 2. The counter seen rises only
// on streams of the wanted kind, because the kind test short-circuits.
std::optional<std::uint32_t> StreamCursors::nthStreamLocked(StreamKind kind, std::int32_t n) const {
    if (segment_ == nullptr || n < 1) return std::nullopt;
    std::int32_t seen = 0;
    for (std::size_t i = 0; i < segment_->streamCount(); ++i) {
        if (segment_->kind(i) == kind && ++seen == n) return static_cast<std::uint32_t>(i);
    }
    return std::nullopt;
}

// Writes only the stream number; if there is no such track, the former selection stays.
bool StreamCursors::selectTrackLocked(StreamKind kind, std::int32_t n) {
    const auto stream = nthStreamLocked(kind, n);
    if (!stream) return false;
    slot(kind).cursor.stream = *stream;
    return true;
}

bool StreamCursors::selectAudioTrack(std::int32_t n) {
    Lock guard(lock_);
    return selectTrackLocked(StreamKind::Audio, n);
}

bool StreamCursors::selectSubtitleTrack(std::int32_t n) {
    Lock guard(lock_);
    return selectTrackLocked(StreamKind::Subtitle, n);
}

HResult StreamCursors::audioTrackFormat(std::int32_t n, std::span<const std::byte>& block) const {
    Lock guard(lock_);
    const auto stream = nthStreamLocked(StreamKind::Audio, n);
    if (!stream) return kS_FALSE;
    // The segment needs no null test here, since nthStreamLocked finds a stream only when there is
    // one.
    block = segment_->formatBlock(*stream);
    return kS_OK;
}

// The reverse of nthStreamLocked: for video, audio, audio with stream 2 selected, it gives 2. The
// count includes the selected stream itself, so a valid selection gives at least 1 and 0 is free
// to mean none.
std::int32_t StreamCursors::trackNumberLocked(StreamKind kind) const {
    if (segment_ == nullptr) return 0;
    const std::uint32_t selected = slot(kind).cursor.stream;
    if (selected >= segment_->streamCount() || segment_->kind(selected) != kind) return 0;
    std::int32_t number = 0;
    for (std::size_t i = 0; i <= selected; ++i) {
        if (segment_->kind(i) == kind) ++number;
    }
    return number;
}

std::int32_t StreamCursors::audioTrackNumber() const {
    Lock guard(lock_);
    return trackNumberLocked(StreamKind::Audio);
}

std::int32_t StreamCursors::subtitleTrackNumber() const {
    Lock guard(lock_);
    return trackNumberLocked(StreamKind::Subtitle);
}

HResult StreamCursors::streamCount(std::size_t& count) const {
    Lock guard(lock_);
    if (segment_ == nullptr) return kE_POINTER;
    count = segment_->streamCount();
    return kS_OK;
}

StreamKind StreamCursors::streamKind(std::size_t i) const {
    Lock guard(lock_);
    return segment_ != nullptr ? segment_->kind(i) : StreamKind::None;
}

std::size_t StreamCursors::entryCount(std::size_t i) const {
    Lock guard(lock_);
    return segment_ != nullptr ? segment_->entryCount(i) : 0;
}

HResult StreamCursors::streamFormat(std::size_t i, std::span<const std::byte>& block) const {
    Lock guard(lock_);
    if (segment_ == nullptr || i >= segment_->streamCount()) return kE_FAIL;
    block = segment_->formatBlock(i);
    return kS_OK;
}

// The stored number as it is, not checked against the segment; it is kNoStream when
// selectFirstStreams found no video.
std::uint32_t StreamCursors::videoStream() const {
    Lock guard(lock_);
    return slot(StreamKind::Video).cursor.stream;
}

std::uint32_t StreamCursors::audioStream() const {
    Lock guard(lock_);
    return slot(StreamKind::Audio).cursor.stream;
}

std::uint32_t StreamCursors::subtitleStream() const {
    Lock guard(lock_);
    return slot(StreamKind::Subtitle).cursor.stream;
}

// Converts the frame to a time, then to an entry in one of two ways: by block duration for MPEG
// audio, or by byte position for other formats.
std::optional<std::int32_t> StreamCursors::audioEntryForFrame(const SegmentHeader& segment, std::uint32_t audioStream,
                                                              std::int32_t frame) {
    if (audioStream >= segment.streamCount() || segment.kind(audioStream) != StreamKind::Audio) return std::nullopt;
    const auto format = readRecord<WaveFormatEx>(segment.formatBlock(audioStream));
    if (!format) return std::nullopt;

    const std::int64_t time = framesToUnits(frame, segment.averageFrameDuration());
    if (format->blockAlign == kMpegFrameBlockAlign) {
        // One MPEG audio frame per chunk: the entry is the time in block durations.
        const std::int64_t block = audioBlockDuration(kMpegFrameBlockAlign, format->samplesPerSec);
        // Guards the division below when no usable duration comes out of the sample rate; audio
        // then starts at its first entry.
        if (block <= 0) return 0;
        // Truncation picks the block that contains the time: a time of 1,000,000 with blocks of
        // 240,000 gives 4.17, hence entry 4.
        return clampToEntry(static_cast<double>(time) / static_cast<double>(block));
    }
    // The time in whole milliseconds times the byte rate: the byte position in integer steps.
    const std::int64_t bytes =
        saturatingProduct(time / kUnitsPerMillisecond, format->avgBytesPerSec) / kMillisecondsPerSecond;
    // For example, 2,000 ms at 16,000 bytes per second is byte 32,000.
    return audioEntryForBytes(segment.index(audioStream), bytes);
}

// With three lengths of 100, byte 150 gives entry 1, byte 200 still gives entry 1 because the sum
// need only reach it, and byte 301 gives 3, the entry count, from which getNextChunk delivers
// nothing.
std::int32_t StreamCursors::audioEntryForBytes(const StreamIndex& index, std::int64_t bytes) {
    const auto lengths = index.lengths();
    std::int64_t sum = 0;  // at most 2^28 entries of 2^32 bytes: no overflow
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        sum += lengths[i];
        if (sum >= bytes) return clampToEntry(static_cast<std::int64_t>(i));
    }
    return entryCountOf(index);
}

std::optional<std::int32_t> StreamCursors::subtitleEntryForFrame(const SegmentHeader& segment,
                                                                 std::uint32_t subtitleStream, std::int32_t frame) {
    if (subtitleStream >= segment.streamCount() || segment.kind(subtitleStream) != StreamKind::Subtitle) {
        return std::nullopt;
    }
    const StreamIndex& index = segment.index(subtitleStream);
    const auto frames = index.frameNumbers();
    // Answered before the search because a negative frame cast to unsigned would land past the
    // last entry.
    if (frame <= 0) return 0;
    // Frame numbers never decrease.
    const auto it = std::lower_bound(frames.begin(), frames.end(), static_cast<std::uint32_t>(frame));
    // With frame numbers 0, 50 and 120, frame 50 gives entry 1, frame 51 gives 2 and frame 121
    // gives 3. The cap holds the result to the entry count should the list of frame numbers be
    // longer.
    const auto entry = std::min(static_cast<std::size_t>(it - frames.begin()), index.entryCount());
    return clampToEntry(static_cast<std::int64_t>(entry));
}

}  // namespace vexo
