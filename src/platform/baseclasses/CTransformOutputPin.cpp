#include "platform/baseclasses/CTransformOutputPin.h"

#include "platform/baseclasses/CPosPassThru.h"
#include "platform/baseclasses/CTransformFilter.h"

#include <new>

CTransformOutputPin::CTransformOutputPin(const WCHAR* pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr,
                                         LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pTransformFilter) {}

// Defined here because the header only declares CPosPassThru, and destroying the unique_ptr needs
// the complete type.
CTransformOutputPin::~CTransformOutputPin() = default;

HRESULT CTransformOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMediaPosition || riid == IID_IMediaSeeking) {
        std::lock_guard<std::mutex> lock(m_PositionLock);
        if (!m_pPosition) {
            HRESULT hr = S_OK;
            m_pPosition.reset(new (std::nothrow) CPosPassThru(L"Transform position", static_cast<IPin*>(this), &hr,
                                                              m_pTransformFilter->GetPin(0)));
            if (!m_pPosition) return E_OUTOFMEMORY;
            if (FAILED(hr)) {
                m_pPosition.reset();
                return hr;
            }
        }
        return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pPin) {
    // No output type can be chosen before the input's type is known.
    if (!m_pTransformFilter->m_pInput->IsConnected()) return E_UNEXPECTED;
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pPin);
    if (FAILED(hr)) return hr;
    return CBaseOutputPin::CheckConnect(pPin);
}

HRESULT CTransformOutputPin::BreakConnect() {
    // As on the input pin, the filter cannot veto a disconnection.
    m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* pReceivePin) {
    HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, pReceivePin);
    if (FAILED(hr)) return hr;
    return CBaseOutputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* pmt) {
    CTransformInputPin* input = m_pTransformFilter->m_pInput.get();
    // There is no input type to check the proposal against, so it is refused.
    if (!input->IsConnected()) return E_INVALIDARG;
    return m_pTransformFilter->CheckTransform(&input->CurrentMediaType(), pmt);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* pmt) {
    // The filter is told only after the base class has accepted the type.
    HRESULT hr = CBaseOutputPin::SetMediaType(pmt);
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, pmt);
}

HRESULT CTransformOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
    // A success code that ends an enumeration, so an unconnected input gives an empty list of
    // types and not an error.
    if (!m_pTransformFilter->m_pInput->IsConnected()) return VFW_S_NO_MORE_ITEMS;
    return m_pTransformFilter->GetMediaType(iPosition, pMediaType);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) {
    return m_pTransformFilter->DecideBufferSize(pAlloc, pProp);
}

HRESULT CTransformOutputPin::Notify(IBaseFilter*, Quality q) {
    // The filter may act on it; otherwise it goes on upstream through the input pin's sink.
    HRESULT hr = m_pTransformFilter->AlterQuality(q);
    // S_FALSE, the default of AlterQuality, means not handled. Any other result, a failure
    // included, ends the message here.
    if (hr != S_FALSE) return hr;
    return m_pTransformFilter->m_pInput->Notify(static_cast<IBaseFilter*>(m_pTransformFilter), q);
}
