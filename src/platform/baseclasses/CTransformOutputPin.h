// The output pin of a CTransformFilter: offers the filter's types while the input is connected, sizes
// the allocator through the filter, and passes seeking upstream.
#pragma once

#include "platform/baseclasses/CBaseOutputPin.h"

#include <memory>
#include <mutex>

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
    // Made on the first seeking query; its references are this pin's.
    // Guards the creation of m_pPosition; a leaf lock. Not the filter lock: a renderer asks for seeking
    // inside an end of stream the filter delivers under its receive lock, while a Stop holds the filter
    // lock and waits for the receive lock.
    std::mutex m_PositionLock;
    std::unique_ptr<CPosPassThru> m_pPosition;
};
