// The output pin of a CTransformFilter: offers the filter's types while the input is connected, sizes
// the allocator through the filter, and passes seeking upstream.
#pragma once

#include "platform/baseclasses/CBaseOutputPin.h"

#include <memory>

class CTransformFilter;
class CPosPassThru;

class CTransformOutputPin : public CBaseOutputPin {
public:
    CTransformOutputPin(const WCHAR* pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr, LPCWSTR pName);
    ~CTransformOutputPin() override;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;

    HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* pSender, Quality q) override;

private:
    CTransformFilter* const m_pTransformFilter;
    // Made on the first seeking query; its references are this pin's. Guarded by the filter lock.
    std::unique_ptr<CPosPassThru> m_pPosition;
};
