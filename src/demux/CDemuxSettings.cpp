/*
 * Passes a player's three switches on to the demux filter. The object counts its own references
 * and answers only for its own interface; other queries go to the filter's owner, whose reference
 * it holds.
 */
#include "demux/CDemuxSettings.h"

#include "demux/CVexoWowDemux.h"

#include <new>

namespace vexo {

CDemuxSettings::CDemuxSettings(CVexoWowDemux* demux) : m_pDemux(demux), m_Owner(demux->GetOwner()) {}

HRESULT CDemuxSettings::Create(CVexoWowDemux* demux, void** ppv) {
    // The count starts at one and that reference becomes the caller's, so there is no AddRef here.
    auto* settings = new (std::nothrow) CDemuxSettings(demux);
    if (!settings) {
        *ppv = nullptr;
        return E_OUTOFMEMORY;
    }
    *ppv = static_cast<IDemuxSettings*>(settings);
    return S_OK;
}

HRESULT CDemuxSettings::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IDemuxSettings) {
        AddRef();
        *ppv = static_cast<IDemuxSettings*>(this);
        return S_OK;
    }
    return m_Owner->QueryInterface(riid, ppv);
}

ULONG CDemuxSettings::AddRef() { return ++m_cRef; }

ULONG CDemuxSettings::Release() {
    // The result is kept in a local because the member is gone once the object is deleted.
    const ULONG left = --m_cRef;
    if (left == 0) delete this;
    return left;
}

HRESULT CDemuxSettings::SetExternalControllerEnabled(boolean enabled) {
    m_pDemux->Link().SetEnabled(enabled != 0);
    return S_OK;
}

HRESULT CDemuxSettings::SetAcceptPlainFiles(boolean accept) {
    m_pDemux->SetAcceptPlainFiles(accept != 0);
    return S_OK;
}

HRESULT CDemuxSettings::SetRestartOnTitleChange(boolean restart) {
    m_pDemux->SetRestartOnTitleChange(restart != 0);
    return S_OK;
}

}  // namespace vexo
