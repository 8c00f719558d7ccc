// The playback controller's host in GStreamer: the filter's flags kept here, its actions carried out by
// the demuxer (flushes and new segments for a repositioning, caps events for a media type change, bus
// messages for the controller's events). Called on the streaming thread, under the sink pad's stream
// lock, as the controller is only driven from there.
#pragma once

#include "playback/PlaybackHost.h"

namespace vexo::gst {

class VexoDemux;

class GstHost final : public PlaybackHost {
public:
    explicit GstHost(VexoDemux& demux) : demux_(demux) {}

    void setMenuMode(bool on) override { menuMode_ = on; }
    [[nodiscard]] bool menuMode() const override { return menuMode_; }
    // No graph to restart: a title change is a flush and a new segment in place.
    [[nodiscard]] bool restartOnTitleChange() const override { return false; }
    void setTitleChanged() override {}
    void setControllerSeek() override { controllerSeek_ = true; }
    void setSeekPending(bool on) override { seekPending_ = on; }
    [[nodiscard]] bool seekPending() const override { return seekPending_; }
    [[nodiscard]] bool stopped() const override;
    [[nodiscard]] std::uint32_t currentVideoChunk() const override;

    void markMediaTypeChanged() override;
    void clearFinished() override;
    void resetTiming() override;
    void setTiming(std::int64_t averageFrameDuration, std::int64_t titleDuration) override;

    void audioOn() override;
    void audioOff() override;
    void subtitleOn() override;
    void subtitleOff() override;
    void overlayClear() override {}
    // Every segment change here is a flush, and a flush clears what dvdspu holds.
    void clearSubpicture() override {}
    void publishTrackList() override;
    void notifyCurrentTracks() override {}
    void eventCallback(MenuEventId event, std::int32_t a, std::int32_t b) override;

    void requestRestart() override {}
    void controllerSeek() override;
    void flush() override;

    void reset() {
        menuMode_ = false;
        controllerSeek_ = false;
        seekPending_ = false;
    }

private:
    VexoDemux& demux_;
    bool menuMode_ = false;
    bool controllerSeek_ = false;
    bool seekPending_ = false;
};

}  // namespace vexo::gst
