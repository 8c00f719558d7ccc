#include "demux/DemuxCaptureTarget.h"

#include "demux/CDemuxOutputPin.h"
#include "demux/CVexoWowDemux.h"
#include "demux/GraphUtility.h"
#include "support/ComPtr.h"

namespace vexo {

namespace {

// A video chain longer than this is a loop, not a chain.
constexpr int kMaxChainLength = 32;

}  // namespace

HRESULT DemuxCaptureTarget::videoWindow(IVideoWindow** window) {
    if (!window) return E_POINTER;
    *window = nullptr;
    // Looked for downstream of the video pin, not through the graph: the capture's thread then never
    // holds the graph, whose last release (and with it this filter's teardown) must not happen there.
    CDemuxOutputPin* video = m_Demux.OutputPin(1);
    if (!video) return E_FAIL;
    ComPtr<IPin> peer;
    if (FAILED(video->ConnectedTo(peer.put())) || !peer) return E_NOINTERFACE;
    for (int n = 0; peer && n < kMaxChainLength; ++n) {
        PIN_INFO info;
        if (FAILED(peer->QueryPinInfo(&info))) return E_NOINTERFACE;
        const ComPtr<IBaseFilter> filter = ComPtr<IBaseFilter>::adopt(info.pFilter);
        if (!filter) return E_NOINTERFACE;
        if (SUCCEEDED(filter->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(window))) && *window)
            return S_OK;
        *window = nullptr;
        const ComPtr<IPin> out = pinByDirection(filter.get(), PINDIR_OUTPUT);
        ComPtr<IPin> next;
        if (!out || FAILED(out->ConnectedTo(next.put()))) return E_NOINTERFACE;
        peer = next;
    }
    return E_NOINTERFACE;
}

void DemuxCaptureTarget::post(MenuEventId event, std::int32_t a, std::int32_t b) {
    m_Controller.post(event, a, b);
    m_Demux.WakeMainThread();
}

void DemuxCaptureTarget::postUnlessStopped(MenuEventId event, std::int32_t a, std::int32_t b) {
    m_Controller.postUnlessStopped(event, a, b);
    m_Demux.WakeMainThread();
}

IUnknown* DemuxCaptureTarget::controlObject() { return m_Demux.GetOwner(); }

}  // namespace vexo
