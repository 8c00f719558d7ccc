/*
 * Hands out a filter's pins by index, from GetPin(0) up to GetPinCount, each as an IPin. Next,
 * Skip and Clone first compare the filter's pin version with the one noted at creation, since an
 * index may mean another pin after a change. Reset notes the current version and starts again at
 * the first pin.
 */
#include "platform/baseclasses/CEnumPins.h"

#include "platform/baseclasses/CBasePin.h"

#include <new>

CEnumPins::CEnumPins(CBaseFilter* pFilter, const CEnumPins* pToCopy)
    : CUnknown(L"CEnumPins", nullptr),
      m_pFilter(pFilter),
      m_FilterRef(static_cast<IBaseFilter*>(pFilter)),
      m_Position(pToCopy ? pToCopy->m_Position : 0),
      m_Version(pToCopy ? pToCopy->m_Version : pFilter->GetPinVersion()) {}

HRESULT CEnumPins::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IEnumPins) return GetInterface(static_cast<IEnumPins*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) {
    if (!ppPins) return E_POINTER;
    // With more than one pin requested, a short result can be told apart only through the fetched
    // count.
    if (cPins != 1 && !pcFetched) return E_INVALIDARG;
    if (pcFetched) *pcFetched = 0;
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG fetched = 0;
    while (fetched < cPins) {
        // The count is read again on each round, and a null pin ends the enumeration just as the
        // end of the list does.
        CBasePin* pin = m_Position < m_pFilter->GetPinCount() ? m_pFilter->GetPin(m_Position) : nullptr;
        if (!pin) break;
        ++m_Position;
        GetInterface(static_cast<IPin*>(pin), reinterpret_cast<void**>(&ppPins[fetched]));
        ++fetched;
    }
    if (pcFetched) *pcFetched = fetched;
    return fetched == cPins ? S_OK : S_FALSE;
}

HRESULT CEnumPins::Skip(ULONG cPins) {
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    const int left = m_pFilter->GetPinCount() - m_Position;
    // The negative case is tested first because the cast would turn it into a huge count. With 3
    // pins and position 1, left is 2: Skip(2) moves to 3 and returns S_OK, while Skip(3) also ends
    // at 3 but returns S_FALSE.
    if (left < 0 || cPins > static_cast<ULONG>(left)) {
        m_Position = m_pFilter->GetPinCount();
        return S_FALSE;
    }
    m_Position += static_cast<int>(cPins);
    return S_OK;
}

HRESULT CEnumPins::Reset() {
    m_Version = m_pFilter->GetPinVersion();
    m_Position = 0;
    return S_OK;
}

HRESULT CEnumPins::Clone(IEnumPins** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    auto* e = new (std::nothrow) CEnumPins(m_pFilter, this);
    if (!e) return E_OUTOFMEMORY;
    // The new enumerator has no references yet; this query gives it the caller's.
    return GetInterface(static_cast<IEnumPins*>(e), reinterpret_cast<void**>(ppEnum));
}
