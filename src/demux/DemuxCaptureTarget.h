// The demultiplexer as the input capture sees it: its graph's video window, its controller's queue and
// its control interfaces.
#pragma once

#include "demux/InputCapture.h"

namespace vexo {

class CVexoWowDemux;
class DemuxUtility;

class DemuxCaptureTarget final : public CaptureTarget {
public:
    DemuxCaptureTarget(CVexoWowDemux& demux, DemuxUtility& controller) : m_Demux(demux), m_Controller(controller) {}

    HRESULT videoWindow(IVideoWindow** window) override;
    void post(MenuEventId event, std::int32_t a, std::int32_t b) override;
    void postUnlessStopped(MenuEventId event, std::int32_t a, std::int32_t b) override;
    IUnknown* controlObject() override;

private:
    CVexoWowDemux& m_Demux;
    DemuxUtility& m_Controller;
};

}  // namespace vexo
