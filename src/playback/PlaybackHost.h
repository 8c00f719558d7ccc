// What the playback controller asks of the filter that carries it out. The controller is portable and
// knows the filter only through this interface: the Windows filter implements it, tests record it.
//
// Every method is called on the controller's caller's thread (the filter's main thread for Dispatch,
// the connecting thread for Open and ApplyPlayList at pin creation) with no controller lock held except
// where a method says otherwise; an implementation must not call back into the controller's queue
// while it holds a lock of its own that a poster may need.
#pragma once

#include <cstdint>

#include "playback/MenuEvents.h"

namespace vexo {

class PlaybackHost {
public:
    virtual ~PlaybackHost() = default;

    // ---- the filter's flags ------------------------------------------------------------------------
    virtual void setMenuMode(bool on) = 0;
    [[nodiscard]] virtual bool menuMode() const = 0;
    [[nodiscard]] virtual bool restartOnTitleChange() const = 0;
    virtual void setTitleChanged() = 0;
    virtual void setControllerSeek() = 0;
    virtual void setSeekPending(bool on) = 0;
    [[nodiscard]] virtual bool seekPending() const = 0;
    // The filter's state is Stopped (PostUnlessStopped).
    [[nodiscard]] virtual bool stopped() const = 0;
    // Index entry of the last video chunk delivered (where a title is left for a menu).
    [[nodiscard]] virtual std::uint32_t currentVideoChunk() const = 0;

    // ---- the output pins ---------------------------------------------------------------------------
    // Every output pin's next sample carries its current media type.
    virtual void markMediaTypeChanged() = 0;
    // Every output pin's finished flag clear (a menu's sections start over in place).
    virtual void clearFinished() = 0;
    // Timing starts over in place: every pin's last sample time 0 and finished flag clear; the sample
    // counters, the current video chunk and the playback start offset 0.
    virtual void resetTiming() = 0;
    // The playing segment's average frame duration and the title's duration, both in 100-ns units.
    virtual void setTiming(std::int64_t averageFrameDuration, std::int64_t titleDuration) = 0;

    // ---- tracks, overlay, the outside world ----------------------------------------------------------
    virtual void audioOn() = 0;
    virtual void audioOff() = 0;
    virtual void subtitleOn() = 0;
    virtual void subtitleOff() = 0;
    virtual void overlayClear() = 0;
    // The subpicture the subtitle renderer holds is replaced by an empty one, in order with what the
    // subtitle pin delivers next: a title starts, or a menu shows no highlight.
    virtual void clearSubpicture() = 0;
    // The track list and names to the external controller; the current tracks to it.
    virtual void publishTrackList() = 0;
    virtual void notifyCurrentTracks() = 0;
    // The application's event callback, before an event is dispatched to the navigation.
    virtual void eventCallback(MenuEventId event, std::int32_t a, std::int32_t b) = 0;

    // ---- what the main thread does for a dispatched event ---------------------------------------------
    // RestartGraph: wake the restart worker.
    virtual void requestRestart() = 0;
    // Dispatch asked for a repositioning at the navigation's start frame (seek through the graph; the
    // filter's ControllerSeek, which does nothing unless seek pending is set). The host clears controller
    // seek afterwards; the controller then clears seek pending.
    virtual void controllerSeek() = 0;
    // Dispatch asked for a flush: the host clears controller seek and flushes (which clears seek pending).
    virtual void flush() = 0;
};

}  // namespace vexo
