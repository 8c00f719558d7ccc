#include "gst/GstHost.h"

#include "gst/VexoDemux.h"

namespace vexo::gst {

bool GstHost::stopped() const { return demux_.stopped(); }
std::uint32_t GstHost::currentVideoChunk() const { return demux_.currentVideoChunk(); }
void GstHost::markMediaTypeChanged() { demux_.markMediaTypeChanged(); }
void GstHost::clearFinished() { demux_.clearFinished(); }
void GstHost::resetTiming() { demux_.resetTiming(); }
void GstHost::setTiming(std::int64_t averageFrameDuration, std::int64_t titleDuration) {
    demux_.setTiming(averageFrameDuration, titleDuration);
}
void GstHost::audioOn() { demux_.setKindOff(StreamKind::Audio, false); }
void GstHost::audioOff() { demux_.setKindOff(StreamKind::Audio, true); }
void GstHost::subtitleOn() { demux_.setKindOff(StreamKind::Subtitle, false); }
void GstHost::subtitleOff() { demux_.setKindOff(StreamKind::Subtitle, true); }
void GstHost::publishTrackList() { demux_.postTrackList(); }
void GstHost::eventCallback(MenuEventId event, std::int32_t a, std::int32_t b) {
    demux_.postControllerEvent(event, a, b);
}

void GstHost::controllerSeek() {
    // The filter's seek through the graph comes back to it as a repositioning at the navigation's start;
    // here it is that repositioning, flushed, and only when the controller asked for one.
    if (seekPending_) demux_.repositionAtNavigationStart();
    seekPending_ = false;
    controllerSeek_ = false;
}

void GstHost::flush() {
    controllerSeek_ = false;
    demux_.flushInPlace();
    seekPending_ = false;
}

}  // namespace vexo::gst
