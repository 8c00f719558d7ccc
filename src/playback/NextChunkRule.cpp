#include "playback/NextChunkRule.h"

#include "support/MediaTime.h"

namespace vexo {

namespace {

// How far a stream other than the video may run ahead of it once one of them has ended: the remaining
// ones get a little slack, so that a stream level with the video is still read.
constexpr std::int64_t kSlackAfterStreamEnd = 1000;

// A subtitle packet is read only once this many more video frames than subtitle packets went out, so
// that the subtitle decoder sees video time before it sees its first packet.
constexpr std::uint64_t kSubtitleVideoLead = 10;

constexpr std::uint8_t bitOf(std::size_t index) { return static_cast<std::uint8_t>(1u << index); }

bool eligible(const NextChunkState& state, std::size_t index, std::int64_t reference, std::uint8_t finished) {
    const PinView& pin = state.pins[index];
    if (!pin.exists || !pin.connected) return false;
    if (pin.lastSampleTime > reference) return false;
    if (pin.finished || (finished & bitOf(index)) != 0) return false;
    switch (pin.kind) {
    case StreamKind::Audio: return state.trickStep == 0;
    case StreamKind::Subtitle:
        return !pin.off && state.trickStep == 0 &&
               static_cast<std::uint64_t>(state.videoFrameCounter) >
                   static_cast<std::uint64_t>(state.subtitleSampleCounter) + kSubtitleVideoLead;
    case StreamKind::Video: return true;
    case StreamKind::None: return false;
    }
    return false;
}

}  // namespace

NextChunkDecision decideNextChunk(const NextChunkState& state, ChunkSource& source) {
    NextChunkDecision decision;
    // In a menu segment the menu starts over (or moves on) when its media ends: no end of stream.
    const bool playingMenu = state.hasMenu && state.menuSegment;
    auto endStream = [&](std::size_t index) {
        if (!playingMenu && !state.pins[index].endOfStreamSent) decision.endOfStream |= bitOf(index);
    };

    std::int64_t reference = state.pins[0].lastSampleTime;
    bool videoEnded = false;
    // Highest pin number first, so that the video, always eligible while it lasts, is read last.
    for (std::size_t i = kMaxOutputPins; i-- > 0 && !videoEnded;) {
        if (!eligible(state, i, reference, decision.finished)) continue;
        const StreamKind kind = state.pins[i].kind;
        ChunkLocation chunk{};
        if (source.nextChunk(kind, chunk)) {
            decision.outcome = ChunkOutcome::Chunk;
            decision.kind = kind;
            decision.chunk = chunk;
            return decision;
        }
        if (kind == StreamKind::Video) {
            endStream(i);
            videoEnded = true;
        } else {
            decision.finished |= bitOf(i);
            endStream(i);
            // The walk goes on with the pins below this one; those above are not looked at again.
            reference = saturatingSum(state.pins[0].lastSampleTime, kSlackAfterStreamEnd);
        }
    }

    if (playingMenu) {
        decision.outcome = ChunkOutcome::MenuMediaEnded;
        return decision;
    }
    decision.outcome = ChunkOutcome::TitleEnded;
    for (std::size_t i = 0; i < kMaxOutputPins; ++i) {
        if (state.pins[i].exists && state.pins[i].connected) endStream(i);
    }
    return decision;
}

}  // namespace vexo
