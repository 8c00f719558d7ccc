#include "platform/baseclasses/CPosPassThru.h"

#include "support/MediaTime.h"

using vexo::ComPtr;

namespace {

// Automation booleans: true is all bits set.
constexpr LONG kOaTrue = -1;
constexpr LONG kOaFalse = 0;

LONGLONG ToMediaTime(REFTIME seconds) { return vexo::truncatedSecondsToUnits(seconds); }

}  // namespace

// A null pin is reported through phr, but the object is still constructed; its forwarded calls
// then give E_NOTIMPL, because GetPeerSeeking tests m_pPin. On success *phr is left as the caller
// set it.
CPosPassThru::CPosPassThru(const WCHAR* pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin)
    : CMediaPosition(pName, pUnk), m_pPin(pPin) {
    if (!pPin && phr) *phr = E_POINTER;
}

HRESULT CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // The cast selects the IMediaSeeking base of this object, whose vtable differs from that of
    // the CMediaPosition base.
    if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CMediaPosition::NonDelegatingQueryInterface(riid, ppv);
}

// Looks the peer up afresh each time, so a reconnected pin is followed without any notification. A
// missing pin, a missing connection and a peer without IMediaSeeking all become the same
// E_NOTIMPL; callers such as CanSeekForward rely on that one code. On success the caller's ComPtr
// owns the reference.
HRESULT CPosPassThru::GetPeerSeeking(ComPtr<IMediaSeeking>& seeking) {
    seeking.reset();
    if (!m_pPin) return E_NOTIMPL;
    ComPtr<IPin> peer;
    if (FAILED(m_pPin->ConnectedTo(peer.put())) || !peer) return E_NOTIMPL;
    if (FAILED(peer->QueryInterface(IID_IMediaSeeking, seeking.putVoid()))) return E_NOTIMPL;
    return S_OK;
}

// The pattern of the forwarding methods below: a failed lookup is returned as it is, otherwise the
// peer's own result is. The local ComPtr keeps the interface alive during the call, and the
// arguments are passed on unchecked.
HRESULT CPosPassThru::GetCapabilities(DWORD* pCapabilities) {
    ComPtr<IMediaSeeking> s;
    HRESULT hr = GetPeerSeeking(s);
    return FAILED(hr) ? hr : s->GetCapabilities(pCapabilities);
}

// The flags are both input and output, so the caller's value may be changed by the peer.
// CanSeekForward and CanSeekBackward therefore pass a local copy.
HRESULT CPosPassThru::CheckCapabilities(DWORD* pCapabilities) {
    ComPtr<IMediaSeeking> s;
    HRESULT hr = GetPeerSeeking(s);
    return FAILED(hr) ? hr : s->CheckCapabilities(pCapabilities);
}

HRESULT CPosPassThru::IsFormatSupported(const GUID* pFormat) {
    ComPtr<IMediaSeeking> s;
    HRESULT hr = GetPeerSeeking(s);
    return FAILED(hr) ? hr : s->IsFormatSupported(pFormat);
}

HRESULT CPosPassThru::QueryPreferredFormat(GUID* pFormat) {
    ComPtr<IMediaSeeking> s;
    HRESULT hr = GetPeerSeeking(s);
    return FAILED(hr) ? hr : s->QueryPreferredFormat(pFormat);
}

HRESULT CPosPassThru::GetTimeFormat(GUID* pFormat) {
    ComPtr<IMediaSeeking> s;
    HRESULT hr = GetPeerSeeking(s);
    return FAILED(hr) ? hr : s->GetTimeFormat(pFormat);
}

HRESULT CPosPassThru::IsUsingTimeFormat(const GUID* pFormat) {
    ComPtr<IMediaSeeking> s;
    HRESULT hr = GetPeerSeeking(s);
    return FAILED(hr) ? hr : s->IsUsingTimeFormat(pFormat);
}

// The format is set on the peer, so it also governs the values that other users of that same
// interface exchange with it.
HRESULT CPosPassThru::SetTimeFormat(const GUID* pFormat) {
    ComPtr<IMediaSeeking> s;
    HRESULT hr = GetPeerSeeking(s);
    return FAILED(hr) ? hr : s->SetTimeFormat(pFormat);
}

HRESULT CPosPassThru::GetDuration(LONGLONG* pDuration) {
    ComPtr<IMediaSeeking> s;
    HRESULT hr = GetPeerSeeking(s);
    return FAILED(hr) ? hr : s->GetDuration(pDuration);
}

HRESULT CPosPassThru::GetStopPosition(LONGLONG* pStop) {
    ComPtr<IMediaSeeking> s;
    HRESULT hr = GetPeerSeeking(s);
    return FAILED(hr) ? hr : s->GetStopPosition(pStop);
}

HRESULT CPosPassThru::GetCurrentPosition(LONGLONG* pCurrent) {
    ComPtr<IMediaSeeking> s;
    HRESULT hr = GetPeerSeeking(s);
    return FAILED(hr) ? hr : s->GetCurrentPosition(pCurrent);
}

HRESULT CPosPassThru::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                        const GUID* pSourceFormat) {
    ComPtr<IMediaSeeking> s;
    HRESULT hr = GetPeerSeeking(s);
    return FAILED(hr) ? hr : s->ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat);
}

// Also serves put_CurrentPosition and put_StopTime, which set one end and leave the other alone.
HRESULT CPosPassThru::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) {
    ComPtr<IMediaSeeking> s;
    HRESULT hr = GetPeerSeeking(s);
    return FAILED(hr) ? hr : s->SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags);
}

HRESULT CPosPassThru::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    ComPtr<IMediaSeeking> s;
    HRESULT hr = GetPeerSeeking(s);
    return FAILED(hr) ? hr : s->GetPositions(pCurrent, pStop);
}

HRESULT CPosPassThru::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    ComPtr<IMediaSeeking> s;
    HRESULT hr = GetPeerSeeking(s);
    return FAILED(hr) ? hr : s->GetAvailable(pEarliest, pLatest);
}

HRESULT CPosPassThru::SetRate(double dRate) {
    ComPtr<IMediaSeeking> s;
    HRESULT hr = GetPeerSeeking(s);
    return FAILED(hr) ? hr : s->SetRate(dRate);
}

HRESULT CPosPassThru::GetRate(double* pdRate) {
    ComPtr<IMediaSeeking> s;
    HRESULT hr = GetPeerSeeking(s);
    return FAILED(hr) ? hr : s->GetRate(pdRate);
}

HRESULT CPosPassThru::GetPreroll(LONGLONG* pllPreroll) {
    ComPtr<IMediaSeeking> s;
    HRESULT hr = GetPeerSeeking(s);
    return FAILED(hr) ? hr : s->GetPreroll(pllPreroll);
}

HRESULT CPosPassThru::GetTimeInSeconds(HRESULT (STDMETHODCALLTYPE IMediaSeeking::*get)(LONGLONG*), REFTIME* pSeconds) {
    if (!pSeconds) return E_POINTER;
    ComPtr<IMediaSeeking> s;
    HRESULT hr = GetPeerSeeking(s);
    if (FAILED(hr)) return hr;
    LONGLONG t = 0;
    hr = (s.get()->*get)(&t);
    if (SUCCEEDED(hr)) *pSeconds = vexo::unitsToSeconds(t);
    return hr;
}

HRESULT CPosPassThru::get_Duration(REFTIME* plength) { return GetTimeInSeconds(&IMediaSeeking::GetDuration, plength); }

HRESULT CPosPassThru::put_CurrentPosition(REFTIME llTime) {
    LONGLONG t = ToMediaTime(llTime);
    // The null stop pointer is paired with AM_SEEKING_NoPositioning, which tells the peer to keep
    // its stop position.
    return SetPositions(&t, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

HRESULT CPosPassThru::get_CurrentPosition(REFTIME* pllTime) {
    return GetTimeInSeconds(&IMediaSeeking::GetCurrentPosition, pllTime);
}

HRESULT CPosPassThru::get_StopTime(REFTIME* pllTime) {
    return GetTimeInSeconds(&IMediaSeeking::GetStopPosition, pllTime);
}

HRESULT CPosPassThru::put_StopTime(REFTIME llTime) {
    LONGLONG t = ToMediaTime(llTime);
    // The mirror of put_CurrentPosition: only the stop position is given, so playback is not
    // moved.
    return SetPositions(nullptr, AM_SEEKING_NoPositioning, &t, AM_SEEKING_AbsolutePositioning);
}

HRESULT CPosPassThru::get_PrerollTime(REFTIME* pllTime) {
    return GetTimeInSeconds(&IMediaSeeking::GetPreroll, pllTime);
}

// Refused without asking the peer, since IMediaSeeking can report a preroll but has no method to
// set one.
HRESULT CPosPassThru::put_PrerollTime(REFTIME) { return E_NOTIMPL; }

// A rate is a plain factor in both interfaces, so unlike the times it needs no conversion.
HRESULT CPosPassThru::put_Rate(double dRate) { return SetRate(dRate); }

HRESULT CPosPassThru::get_Rate(double* pdRate) { return GetRate(pdRate); }

HRESULT CPosPassThru::CanSeekForward(LONG* pCanSeekForward) {
    if (!pCanSeekForward) return E_POINTER;
    DWORD caps = AM_SEEKING_CanSeekForwards;
    HRESULT hr = CheckCapabilities(&caps);
    // E_NOTIMPL, which includes having no seekable peer, is an answer rather than an error: the
    // caller gets S_OK and kOaFalse. Other failures are returned with the output untouched. Only
    // an exact S_OK counts as yes, so a peer that returns S_FALSE yields 0, not -1.
    if (FAILED(hr) && hr != E_NOTIMPL) return hr;
    *pCanSeekForward = hr == S_OK ? kOaTrue : kOaFalse;
    return S_OK;
}

HRESULT CPosPassThru::CanSeekBackward(LONG* pCanSeekBackward) {
    if (!pCanSeekBackward) return E_POINTER;
    DWORD caps = AM_SEEKING_CanSeekBackwards;
    HRESULT hr = CheckCapabilities(&caps);
    // Same treatment as in CanSeekForward, so both directions report a missing peer as "cannot
    // seek".
    if (FAILED(hr) && hr != E_NOTIMPL) return hr;
    *pCanSeekBackward = hr == S_OK ? kOaTrue : kOaFalse;
    return S_OK;
}
