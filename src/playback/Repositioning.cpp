#include "playback/Repositioning.h"

#include "support/MediaTime.h"

namespace vexo {

void PlaybackPosition::restartCounters(std::uint32_t videoChunk) {
    videoFrameCounter = 0;
    audioSampleCounter = 0;
    subtitleSampleCounter = 0;
    currentVideoChunk = videoChunk;
}

PinRestart PlaybackPosition::restart(RestartReason reason, std::uint32_t startAt) {
    ++positionEpoch;
    menuEndPosted_ = false;
    switch (reason) {
    case RestartReason::Open:
        titleDuration = 0;
        averageFrameDuration = 0;
        playbackStartOffset = 0;
        startChunk = 0;
        restartCounters(0);
        titleEnded = false;
        trickStep = 0;
        // Audio end pending stays as the settings left it: a player sets them before it connects.
        // The pins are repositioned as the file makes or reuses them.
        return {};
    case RestartReason::Stop:
        restartCounters(0);
        titleEnded = false;
        trickStep = 0;
        audioEndPending = true;
        return PinRestart{false, true, false};
    case RestartReason::Seek:
        startChunk = startAt;
        playbackStartOffset = framesToUnits(startAt, averageFrameDuration.load());
        restartCounters(startAt);
        titleEnded = false;
        // The trick step is the seek's to choose: one from outside ends trick play, one at a rate sets it.
        return PinRestart{true, false, false};
    case RestartReason::TitleStart:
        // The start chunk stays: the title's first sample is timed from its own start.
        playbackStartOffset = 0;
        restartCounters(0);
        // The old title's end no longer holds reading back.
        titleEnded = false;
        return PinRestart{true, false, false};
    case RestartReason::Flush: return PinRestart{false, false, true};
    }
    return {};
}

}  // namespace vexo
