#include "demux/CDemuxSeeking.h"

#include "demux/CVexoWowDemux.h"
#include "support/Console.h"
#include "support/MediaTime.h"

#include <cstdio>

namespace vexo {

namespace {

constexpr DWORD kPositioningBits = AM_SEEKING_PositioningBitsMask;

bool IsMediaTime(const GUID* pFormat) { return *pFormat == TIME_FORMAT_MEDIA_TIME; }

// " HH:MM:SS:mmm " of a position, as the seek is announced on the standard output.
void AnnouncePosition(LONGLONG position) {
    // A position of 3723456 ms is written as 01:02:03:456. Hours are not wrapped at 24.
    const LONGLONG ms = position / kUnitsPerMillisecond;
    char text[64];
    std::snprintf(text, sizeof(text), " %02d:%02d:%02d:%03d ", static_cast<int>(ms / 3600000),
                  static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
    consoleWrite(std::string_view(text));
}

}  // namespace

CDemuxSeeking::CDemuxSeeking(CVexoWowDemux* pDemux, const DemuxUtility& controller, LPUNKNOWN pOwner)
    : CMediaPosition(L"Demux seeking", pOwner), m_pDemux(pDemux), m_Controller(controller) {}

HRESULT CDemuxSeeking::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // IMediaSeeking is added here; other requests, IMediaPosition among them, go to the base
    // class.
    if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CMediaPosition::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CDemuxSeeking::GetCapabilities(DWORD* pCapabilities) {
    if (!pCapabilities) return E_POINTER;
    *pCapabilities = kDemuxSeekingCapabilities;
    return S_OK;
}

HRESULT CDemuxSeeking::CheckCapabilities(DWORD* pCapabilities) {
    if (!pCapabilities) return E_POINTER;
    // One unsupported bit is enough for S_FALSE, and the caller's mask is left unchanged.
    return (*pCapabilities & ~kDemuxSeekingCapabilities) ? S_FALSE : S_OK;
}

HRESULT CDemuxSeeking::IsFormatSupported(const GUID* pFormat) {
    if (!pFormat) return E_POINTER;
    return IsMediaTime(pFormat) ? S_OK : S_FALSE;
}

HRESULT CDemuxSeeking::QueryPreferredFormat(GUID* pFormat) {
    if (!pFormat) return E_POINTER;
    *pFormat = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT CDemuxSeeking::GetTimeFormat(GUID* pFormat) { return QueryPreferredFormat(pFormat); }

HRESULT CDemuxSeeking::IsUsingTimeFormat(const GUID* pFormat) { return IsFormatSupported(pFormat); }

HRESULT CDemuxSeeking::SetTimeFormat(const GUID* pFormat) {
    if (!pFormat) return E_POINTER;
    return IsMediaTime(pFormat) ? S_OK : E_INVALIDARG;
}

HRESULT CDemuxSeeking::GetDuration(LONGLONG* pDuration) {
    if (!pDuration) return E_POINTER;
    *pDuration = m_Controller.reportedDuration();
    return S_OK;
}

HRESULT CDemuxSeeking::GetStopPosition(LONGLONG* pStop) {
    if (!pStop) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_Lock);
    *pStop = m_Stop;
    return S_OK;
}

// The position reached in playback is not reported here; GetPositions gives the stored one.
HRESULT CDemuxSeeking::GetCurrentPosition(LONGLONG*) { return E_NOTIMPL; }

HRESULT CDemuxSeeking::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                         const GUID* pSourceFormat) {
    if (!pTarget) return E_POINTER;
    // A null format stands for the current one, which is media time. Both sides therefore use the
    // same unit, and the value is passed through unchanged.
    if ((pTargetFormat && !IsMediaTime(pTargetFormat)) || (pSourceFormat && !IsMediaTime(pSourceFormat)))
        return E_INVALIDARG;
    *pTarget = Source;
    return S_OK;
}

HRESULT CDemuxSeeking::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) {
    // All flag and pointer checks come before the counting below, so a refused call does not count
    // as one of the repeats.
    const DWORD refused = AM_SEEKING_Segment | AM_SEEKING_NoFlush;
    if ((dwCurrentFlags & refused) || (dwStopFlags & refused)) return E_INVALIDARG;
    if ((dwCurrentFlags & AM_SEEKING_ReturnTime) && (dwStopFlags & AM_SEEKING_ReturnTime)) return E_INVALIDARG;
    if (dwStopFlags != 0) {
        if (!pStop) return E_POINTER;
        // The stop flags may hold positioning bits only, so modifiers are accepted with the
        // current position alone.
        if (dwStopFlags & ~kPositioningBits) return E_INVALIDARG;
    }
    if (dwCurrentFlags != 0) {
        if (!pCurrent) return E_POINTER;
        const DWORD positioning = dwCurrentFlags & kPositioningBits;
        // Incremental positioning makes sense for a stop only, so it is refused here. Flags of 0
        // skip this block and keep the current position.
        if (positioning != AM_SEEKING_AbsolutePositioning && positioning != AM_SEEKING_RelativePositioning)
            return E_INVALIDARG;
    }

    // A graph seek asks once directly and once through each renderer that passes seeking upstream.
    const LONGLONG requested = pCurrent ? *pCurrent : 0;
    ++m_Requests;
    // With two connected stream pins, three requests are needed: the first two return S_OK without
    // seeking or writing back a position, and the third seeks. With no such pin connected, the
    // first one seeks.
    const int needed = m_pDemux->ConnectedStreamPinCount() + 1;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Another position starts a new count, in which this call is the first.
        if (requested != m_LastRequested) {
            m_LastRequested = requested;
            m_SameRequests = 0;
        }
        if (++m_SameRequests < needed) return S_OK;
        // The count starts over, so that a later seek to the same position again needs the full
        // number of requests.
        m_SameRequests = 0;
    }

    // The stored positions are read only after this lock is taken, so a relative seek builds on
    // the result of the one before it. m_Lock is taken inside m_SeekLock, never the other way
    // round.
    std::lock_guard<std::mutex> seek(m_SeekLock);
    LONGLONG current = 0, stop = 0;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        current = m_Current;
        stop = m_Stop;
    }
    // The mask removes modifiers such as the key frame flag. From 5 s, or 50000000 units, a
    // relative request of -20000000 leads to 30000000.
    switch (dwCurrentFlags & kPositioningBits) {
    case AM_SEEKING_AbsolutePositioning: current = requested; break;
    case AM_SEEKING_RelativePositioning: current = saturatingSum(current, requested); break;
    default: break;
    }
    const LONGLONG stopRequested = pStop ? *pStop : 0;
    // This must follow the switch above, because an incremental stop counts from the new current
    // position: with current at 30000000, a request of 20000000 gives 50000000.
    switch (dwStopFlags & kPositioningBits) {
    case AM_SEEKING_AbsolutePositioning: stop = stopRequested; break;
    case AM_SEEKING_RelativePositioning: stop = saturatingSum(stop, stopRequested); break;
    case AM_SEEKING_IncrementalPositioning: stop = saturatingSum(current, stopRequested); break;
    default: break;
    }
    AnnouncePosition(current);
    const HRESULT hr = m_pDemux->Seek(current, stop, true);
    // Anything but S_OK, S_FALSE included, leaves the stored positions and the repositioning count
    // as they were.
    if (hr != S_OK) return hr;
    ++m_Repositionings;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Current = current;
        m_Stop = stop;
    }
    // Both values are written back as absolute positions whether or not AM_SEEKING_ReturnTime was
    // set, so a relative offset passed in is overwritten.
    if (pCurrent) *pCurrent = current;
    if (pStop) *pStop = stop;
    return S_OK;
}

void CDemuxSeeking::ResetDebounce() {
    std::lock_guard<std::mutex> lock(m_Lock);
    // m_LastRequested stays, so the next request for the same position counts as the first again.
    m_SameRequests = 0;
}

HRESULT CDemuxSeeking::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    std::lock_guard<std::mutex> lock(m_Lock);
    // This is the position of the last successful seek and does not advance with playback. Either
    // pointer may be null.
    if (pCurrent) *pCurrent = m_Current;
    if (pStop) *pStop = m_Stop;
    return S_OK;
}

HRESULT CDemuxSeeking::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (pEarliest) *pEarliest = 0;
    // The range ends at the stored stop position, not at the duration.
    if (pLatest) *pLatest = m_Stop;
    return S_OK;
}

HRESULT CDemuxSeeking::SetRate(double) { return E_NOTIMPL; }
HRESULT CDemuxSeeking::GetRate(double*) { return E_NOTIMPL; }
HRESULT CDemuxSeeking::GetPreroll(LONGLONG*) { return E_NOTIMPL; }

HRESULT CDemuxSeeking::get_Duration(REFTIME* plength) {
    if (!plength) return E_POINTER;
    *plength = unitsToSeconds(m_Controller.reportedDuration());
    return S_OK;
}

HRESULT CDemuxSeeking::put_CurrentPosition(REFTIME) { return E_NOTIMPL; }
HRESULT CDemuxSeeking::get_CurrentPosition(REFTIME*) { return E_NOTIMPL; }

HRESULT CDemuxSeeking::get_StopTime(REFTIME* pllTime) {
    if (!pllTime) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_Lock);
    *pllTime = unitsToSeconds(m_Stop);
    return S_OK;
}

// Only the stored stop changes, and no seek is started. The next SetPositions without stop flags
// passes this value to Seek; fractions of a unit are cut off.
HRESULT CDemuxSeeking::put_StopTime(REFTIME llTime) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Stop = truncatedSecondsToUnits(llTime);
    return S_OK;
}

HRESULT CDemuxSeeking::get_PrerollTime(REFTIME*) { return E_NOTIMPL; }
HRESULT CDemuxSeeking::put_PrerollTime(REFTIME) { return E_NOTIMPL; }
HRESULT CDemuxSeeking::put_Rate(double) { return E_NOTIMPL; }
HRESULT CDemuxSeeking::get_Rate(double*) { return E_NOTIMPL; }

// Both directions are reported as possible without a look at the file or the current position.
HRESULT CDemuxSeeking::CanSeekForward(LONG* pCanSeekForward) {
    if (!pCanSeekForward) return E_POINTER;
    *pCanSeekForward = 1;
    return S_OK;
}

HRESULT CDemuxSeeking::CanSeekBackward(LONG* pCanSeekBackward) {
    if (!pCanSeekBackward) return E_POINTER;
    *pCanSeekBackward = 1;
    return S_OK;
}

}  // namespace vexo
