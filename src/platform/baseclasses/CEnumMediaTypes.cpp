/*
 * Walks a pin's media types by asking GetMediaType for one position after another and giving the
 * caller an allocated copy of each. The pin's type version is noted at creation and compared
 * before Next, Skip and Clone do their work. Once it differs they answer VFW_E_ENUM_OUT_OF_SYNC,
 * until Reset notes the new version and returns to position 0.
 */
#include "platform/baseclasses/CEnumMediaTypes.h"

#include <new>

namespace {

// A pin that answers S_OK for every position would never end an enumeration; no pin has this many types.
constexpr int kMaxMediaTypePosition = 4096;

}  // namespace

// A clone takes the source's version, not the pin's current one, because its position has a
// meaning only for that list of types.
CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pToCopy)
    : CUnknown(L"CEnumMediaTypes", nullptr),
      m_pPin(pPin),
      m_PinRef(static_cast<IPin*>(pPin)),
      m_Position(pToCopy ? pToCopy->m_Position : 0),
      m_Version(pToCopy ? pToCopy->m_Version : pPin->GetMediaTypeVersion()) {}

HRESULT CEnumMediaTypes::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IEnumMediaTypes) return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) {
    if (!ppMediaTypes) return E_POINTER;
    // A caller asking for several types needs pcFetched to learn how many entries were filled.
    if (cMediaTypes != 1 && !pcFetched) return E_INVALIDARG;
    if (pcFetched) *pcFetched = 0;
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG fetched = 0;
    while (fetched < cMediaTypes && m_Position < kMaxMediaTypePosition) {
        CMediaType mt;
        if (m_pPin->GetMediaType(m_Position, &mt) != S_OK) break;
        AM_MEDIA_TYPE* copy = CreateMediaType(&mt);
        if (!copy) {
            if (pcFetched) *pcFetched = fetched;
            return fetched ? S_FALSE : E_OUTOFMEMORY;
        }
        // Advanced only after the copy succeeded, so a type lost to a failed allocation is offered
        // again by the next call.
        ++m_Position;
        ppMediaTypes[fetched++] = copy;
    }
    if (pcFetched) *pcFetched = fetched;
    // Asking for 3 types with 2 left fills two entries, sets *pcFetched to 2 and returns S_FALSE.
    return fetched == cMediaTypes ? S_OK : S_FALSE;
}

HRESULT CEnumMediaTypes::Skip(ULONG cMediaTypes) {
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    while (cMediaTypes > 0 && m_Position < kMaxMediaTypePosition) {
        CMediaType mt;
        // The pin gives no count of its types, so each skipped position has to be probed; on
        // S_FALSE the position stays at the first one that failed.
        if (m_pPin->GetMediaType(m_Position, &mt) != S_OK) return S_FALSE;
        ++m_Position;
        --cMediaTypes;
    }
    return cMediaTypes == 0 ? S_OK : S_FALSE;
}

HRESULT CEnumMediaTypes::Reset() {
    m_Version = m_pPin->GetMediaTypeVersion();
    m_Position = 0;
    return S_OK;
}

HRESULT CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    if (OutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    auto* e = new (std::nothrow) CEnumMediaTypes(m_pPin, this);
    if (!e) return E_OUTOFMEMORY;
    return GetInterface(static_cast<IEnumMediaTypes*>(e), reinterpret_cast<void**>(ppEnum));
}
