// Enumerates a pin's preferred media types lazily through GetMediaType; stops at the first position that
// does not give S_OK; goes out of sync when the pin's type version changes.
#pragma once

#include "platform/baseclasses/CBasePin.h"

class CEnumMediaTypes : public CUnknown, public IEnumMediaTypes {
public:
    CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pToCopy);

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT STDMETHODCALLTYPE Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG cMediaTypes) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** ppEnum) override;

private:
    bool OutOfSync() const { return m_pPin->GetMediaTypeVersion() != m_Version; }

    CBasePin* const m_pPin;
    vexo::ComPtr<IPin> m_PinRef;  // keeps the pin alive while enumerating
    int m_Position = 0;
    LONG m_Version;
};
