// IDemuxSettings of "Vexo Demux": the filter's switches for a player, set before the input connects.
// A tear-off made on each request: it holds the filter through its owner for as long as it lives, and
// every other interface, IUnknown included, is the filter's.
#pragma once

#include "VexoDemuxControl.h"

#include "support/ComPtr.h"

#include <atomic>

namespace vexo {

class CVexoWowDemux;

class CDemuxSettings final : public IDemuxSettings {
public:
    // S_OK and the interface with a reference in *ppv, or E_OUTOFMEMORY.
    static HRESULT Create(CVexoWowDemux* demux, void** ppv);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // Read when the input connects: the filter attaches to the external controller only when enabled.
    HRESULT STDMETHODCALLTYPE SetExternalControllerEnabled(boolean enabled) override;
    HRESULT STDMETHODCALLTYPE SetAcceptPlainFiles(boolean accept) override;
    HRESULT STDMETHODCALLTYPE SetRestartOnTitleChange(boolean restart) override;

private:
    explicit CDemuxSettings(CVexoWowDemux* demux);
    ~CDemuxSettings() = default;

    CVexoWowDemux* const m_pDemux;  // kept alive by m_Owner
    const ComPtr<IUnknown> m_Owner;
    std::atomic<ULONG> m_cRef{1};
};

}  // namespace vexo
