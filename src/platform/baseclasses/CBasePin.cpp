/*
 * Negotiates and holds the connection between two pins and answers queries about it. Connect goes
 * through AgreeMediaType, and TryMediaTypes where types must be listed, to AttemptConnection,
 * which calls ReceiveConnection on the peer. Both sides run CheckConnect, CheckMediaType,
 * SetMediaType and CompleteConnect in that order, and call BreakConnect when a step fails. m_pLock
 * serialises connection changes, while m_PeerLock guards just the peer pointer, so streaming
 * threads can read it without waiting for a negotiation.
 */
#include "platform/baseclasses/CBasePin.h"

#include "platform/baseclasses/CEnumMediaTypes.h"

#include <algorithm>
#include <cwchar>
#include <new>

using vexo::ComPtr;

namespace {

// A peer's type enumerator is outside data: an endless one must not keep Connect busy for ever.
constexpr int kMaxCandidateTypes = 1024;

// A refused type reads the same to the caller whichever way the pin said no.
HRESULT TypeRefusal(HRESULT hr) {
    // Other codes pass through, so S_OK stays S_OK and E_OUTOFMEMORY is still told apart from a
    // refusal.
    if (hr == E_FAIL || hr == E_INVALIDARG || hr == S_FALSE) return VFW_E_TYPE_NOT_ACCEPTED;
    return hr;
}

}  // namespace

CBasePin::CBasePin(const WCHAR* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT*, LPCWSTR pName,
                   PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr), m_pName(pName ? pName : L""), m_dir(dir), m_pFilter(pFilter), m_pLock(pLock) {}

CBasePin::~CBasePin() = default;

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
    if (riid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin lives as long as its filter: its references are the filter's.
ULONG CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }
ULONG CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

BOOL CBasePin::IsConnected() const {
    std::lock_guard<std::mutex> lock(m_PeerLock);
    return m_Connected ? TRUE : FALSE;
}

// The pointer carries no reference and can go stale once the lock is left; a thread that doesn't
// hold off disconnection should use ConnectedPeer.
IPin* CBasePin::GetConnected() const {
    std::lock_guard<std::mutex> lock(m_PeerLock);
    return m_Connected.get();
}

ComPtr<IPin> CBasePin::ConnectedPeer() const {
    std::lock_guard<std::mutex> lock(m_PeerLock);
    return m_Connected;
}

void CBasePin::SetConnected(IPin* pPin) {
    // Releasing the peer can lead back into this pin, and m_PeerLock is not recursive, so the old
    // pointer must outlive the locked block.
    ComPtr<IPin> old;
    {
        std::lock_guard<std::mutex> lock(m_PeerLock);
        old = std::move(m_Connected);
        m_Connected = ComPtr<IPin>(pPin);
    }
    // old is released here, outside the peer lock.
}

HRESULT CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
    if (!pReceivePin) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
    CMediaType partial;
    if (pmt) {
        HRESULT hr = partial.Set(*pmt);
        if (FAILED(hr)) return hr;
    }
    return AgreeMediaType(pReceivePin, pmt ? &partial : nullptr);
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt) {
    // A full type gets exactly one attempt; neither pin's list is consulted if it fails.
    if (pmt && !pmt->IsPartiallySpecified()) return AttemptConnection(pReceivePin, pmt);

    HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int pass = 0; pass < 2; ++pass) {
        // With m_bTryMyTypesFirst false, pass 0 compares true with false and takes the peer's
        // types, and pass 1 compares false with false and takes ours. With it true the order is
        // reversed.
        const bool mine = (pass == 0) == (m_bTryMyTypesFirst != FALSE);
        ComPtr<IEnumMediaTypes> types;
        HRESULT hr = mine ? EnumMediaTypes(types.put()) : pReceivePin->EnumMediaTypes(types.put());
        if (FAILED(hr) || !types) continue;
        hr = TryMediaTypes(pReceivePin, pmt, types.get());
        if (SUCCEEDED(hr)) return S_OK;
        // A specific failure from the first list isn't overwritten when the second merely has
        // nothing suitable.
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES) hrFailure = hr;
    }
    return hrFailure;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum) {
    HRESULT hr = pEnum->Reset();
    if (FAILED(hr)) return hr;
    HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int i = 0; i < kMaxCandidateTypes; ++i) {
        AM_MEDIA_TYPE* raw = nullptr;
        ULONG fetched = 0;
        if (pEnum->Next(1, &raw, &fetched) != S_OK || fetched != 1 || !raw) {
            if (raw) DeleteMediaType(raw);
            break;
        }
        CMediaType candidate;
        hr = candidate.Set(*raw);
        DeleteMediaType(raw);
        if (FAILED(hr)) return hr;
        // Candidates that don't fit the partial type are skipped without touching hrFailure, so
        // the caller hears of the last real attempt.
        if (pmt && !candidate.MatchesPartial(pmt)) continue;
        hr = AttemptConnection(pReceivePin, &candidate);
        if (SUCCEEDED(hr)) return S_OK;
        hrFailure = hr;
    }
    return hrFailure;
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt) {
    HRESULT hr = CheckConnect(pReceivePin);
    if (FAILED(hr)) {
        // Needed even here: an override may have stored something before failing, as
        // CBaseOutputPin does with the peer's input.
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(pmt);
    // S_FALSE is a refusal too, so only S_OK goes on.
    if (hr != S_OK) {
        BreakConnect();
        return TypeRefusal(hr);
    }
    // Set before the calls that follow, so that overrides and the peer calling back already see
    // this pin as connected.
    SetConnected(pReceivePin);
    hr = SetMediaType(pmt);
    if (SUCCEEDED(hr)) {
        hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(pReceivePin);
            if (SUCCEEDED(hr)) return S_OK;
            // The peer has completed its side and counts itself connected, so it must be told.
            // When ReceiveConnection itself fails, the peer has undone its own part.
            pReceivePin->Disconnect();
        }
    }
    SetConnected(nullptr);
    BreakConnect();
    return hr;
}

// The accepting half of AttemptConnection. It takes this pin's m_pLock while the connecting pin
// still holds its own, so the locks nest from connector to receiver.
HRESULT CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
    if (!pConnector || !pmt) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(pConnector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType mt;
    hr = mt.Set(*pmt);
    if (SUCCEEDED(hr)) hr = TypeRefusal(CheckMediaType(&mt));
    if (hr != S_OK) {
        BreakConnect();
        // A success code other than S_OK must not reach the connector, which would take it for an
        // accepted connection.
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    SetConnected(pConnector);
    hr = SetMediaType(&mt);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pConnector);
        if (SUCCEEDED(hr)) return S_OK;
    }
    SetConnected(nullptr);
    BreakConnect();
    return hr;
}

// Ends this side only; the peer needs its own Disconnect. If BreakConnect fails, the pin stays
// connected.
HRESULT CBasePin::Disconnect() {
    CAutoLock lock(m_pLock);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    if (!IsConnected()) return S_FALSE;
    HRESULT hr = BreakConnect();
    if (FAILED(hr)) return hr;
    SetConnected(nullptr);
    return S_OK;
}

// The reference passes to the caller, who must release it.
HRESULT CBasePin::ConnectedTo(IPin** pPin) {
    if (!pPin) return E_POINTER;
    *pPin = ConnectedPeer().detach();
    return *pPin ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
    if (!pmt) return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!IsConnected()) {
        CMediaType empty;
        *pmt = empty;
        // The plain assignment copied the local's format pointer too; it is cleared so that the
        // caller never holds memory freed with the local.
        pmt->pbFormat = nullptr;
        pmt->cbFormat = 0;
        return VFW_E_NOT_CONNECTED;
    }
    // The copy has its own format block, which the caller must free.
    return CopyMediaType(pmt, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
    if (!pInfo) return E_POINTER;
    // The caller must release this reference to the filter.
    pInfo->pFilter = ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(m_pFilter)).detach();
    pInfo->dir = m_dir;
    // MAX_PIN_NAME is 128, so names are cut to 127 characters plus the terminator.
    const std::size_t n = std::min<std::size_t>(m_pName.size(), MAX_PIN_NAME - 1);
    std::wmemcpy(pInfo->achName, m_pName.data(), n);
    pInfo->achName[n] = L'\0';
    return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
    if (!pPinDir) return E_POINTER;
    *pPinDir = m_dir;
    return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR* Id) {
    if (!Id) return E_POINTER;
    // Room for the terminator as well: a five-character name takes 6 * 2 = 12 bytes. The caller
    // frees them with CoTaskMemFree.
    const std::size_t bytes = (m_pName.size() + 1) * sizeof(WCHAR);
    *Id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*Id) return E_OUTOFMEMORY;
    std::wmemcpy(*Id, m_pName.c_str(), m_pName.size() + 1);
    return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
    if (!pmt) return E_POINTER;
    CMediaType mt;
    if (FAILED(mt.Set(*pmt))) return E_OUTOFMEMORY;
    HRESULT hr = CheckMediaType(&mt);
    // A refusal is an answer and not an error, so failure codes from CheckMediaType become
    // S_FALSE.
    return FAILED(hr) ? S_FALSE : hr;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    auto* e = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    if (!e) return E_OUTOFMEMORY;
    return GetInterface(static_cast<IEnumMediaTypes*>(e), reinterpret_cast<void**>(ppEnum));
}

HRESULT CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }

HRESULT CBasePin::EndOfStream() { return S_OK; }

// Only records the segment; passing it downstream is up to the derived filter.
HRESULT CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

HRESULT CBasePin::Notify(IBaseFilter* pSelf, Quality q) {
    IQualityControl* sink = m_pQSink.load();
    return sink ? sink->Notify(pSelf, q) : E_NOTIMPL;
}

// No reference is taken, so the sink must outlive its use here; null removes it, and Notify then
// gives E_NOTIMPL.
HRESULT CBasePin::SetSink(IQualityControl* piqc) {
    m_pQSink = piqc;
    return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) { return m_mt.Set(*pmt); }

// Two pins of the same direction can't connect. Derived pins call this first and add their own
// checks.
HRESULT CBasePin::CheckConnect(IPin* pPin) {
    PIN_DIRECTION dir;
    HRESULT hr = pPin->QueryDirection(&dir);
    if (FAILED(hr)) return hr;
    return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

// The base has no types of its own to offer; a derived pin overrides this to list some.
HRESULT CBasePin::GetMediaType(int, CMediaType*) { return E_UNEXPECTED; }
