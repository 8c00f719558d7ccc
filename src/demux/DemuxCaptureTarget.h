// The demultiplexer as the input capture sees it: its graph's video window, its controller's queue and
// its control interfaces.
#pragma once

#include "demux/InputCapture.h"

namespace vexo {

class CVexoWowDemux;

class DemuxCaptureTarget final : public CaptureTarget {
public:
    explicit DemuxCaptureTarget(CVexoWowDemux& demux) : m_Demux(demux) {}

    HRESULT videoWindow(IVideoWindow** window) override;
    void post(MenuEventId event, std::int32_t a, std::int32_t b) override;
    void postUnlessStopped(MenuEventId event, std::int32_t a, std::int32_t b) override;
    IUnknown* controlObject() override;

private:
    CVexoWowDemux& m_Demux;
};

}  // namespace vexo
