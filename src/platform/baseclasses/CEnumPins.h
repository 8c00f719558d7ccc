// Enumerates a filter's pins lazily through GetPin; goes out of sync when the filter's pin version changes.
#pragma once

#include "platform/baseclasses/CBaseFilter.h"

class CEnumPins : public CUnknown, public IEnumPins {
public:
    // Starts at pToCopy's position when given.
    CEnumPins(CBaseFilter* pFilter, const CEnumPins* pToCopy);

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT STDMETHODCALLTYPE Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG cPins) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** ppEnum) override;

private:
    bool OutOfSync() const { return m_pFilter->GetPinVersion() != m_Version; }

    CBaseFilter* const m_pFilter;
    vexo::ComPtr<IBaseFilter> m_FilterRef;  // keeps the filter alive while enumerating
    int m_Position = 0;
    LONG m_Version;
};
