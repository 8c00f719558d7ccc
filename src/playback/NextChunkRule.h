// Which chunk the main thread reads next: interleaving by time. The stream whose pin lags furthest
// behind the video is read, so that a chunk of another stream is read only while it lags the video.
// A pure step over plain views of the output pins; the filter carries out what it decides.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "container/StreamKind.h"
#include "playback/StreamCursors.h"

namespace vexo {

// At most three output pins: pin numbers 1 ("Video"), 2 and 3.
inline constexpr std::size_t kMaxOutputPins = 3;

// One output pin as the rule sees it. Index 0 of the array is pin number 1.
struct PinView {
    bool exists = false;
    bool connected = false;
    StreamKind kind = StreamKind::None;
    std::int64_t lastSampleTime = 0;  // 100-ns units
    bool finished = false;
    bool off = true;
    bool endOfStreamSent = false;  // one end of stream per pin until it is stopped, flushed or repositioned
};

struct NextChunkState {
    std::array<PinView, kMaxOutputPins> pins{};
    std::int32_t trickStep = 0;
    std::uint32_t videoFrameCounter = 0;
    std::uint32_t subtitleSampleCounter = 0;
    bool hasMenu = false;
    bool menuSegment = false;
};

// Where the next chunk of a kind comes from (the controller's cursors).
class ChunkSource {
public:
    virtual ~ChunkSource() = default;
    // True and the chunk when the selected stream of the kind has a further chunk.
    virtual bool nextChunk(StreamKind kind, ChunkLocation& chunk) = 0;
};

// The controller's cursors as a chunk source.
class CursorChunkSource final : public ChunkSource {
public:
    explicit CursorChunkSource(StreamCursors& cursors) : cursors_(cursors) {}
    bool nextChunk(StreamKind kind, ChunkLocation& chunk) override {
        return cursors_.getNextChunk(kind, chunk) == kS_OK;
    }

private:
    StreamCursors& cursors_;
};

enum class ChunkOutcome {
    Chunk,           // read `chunk` for `kind`
    MenuMediaEnded,  // a menu segment's streams ended: post MenuFinished (once; see the filter)
    TitleEnded       // set title ended, rewind the counters, end of stream on every pin; in a menu file
                     // also post TitleEnd
};

struct NextChunkDecision {
    ChunkOutcome outcome = ChunkOutcome::TitleEnded;
    StreamKind kind = StreamKind::None;
    ChunkLocation chunk{};
    // Bit n-1 for pin number n: pins whose stream ended during this step. Their finished flag is to be
    // set (audio, subtitle) and, where endOfStream has the bit, one end of stream delivered.
    std::uint8_t finished = 0;
    std::uint8_t endOfStream = 0;
};

// Walks the pins as the main thread does; `state` is not changed.
NextChunkDecision decideNextChunk(const NextChunkState& state, ChunkSource& source);

}  // namespace vexo
