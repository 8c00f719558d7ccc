/*
 * Plays the part of a seekable stream without moving any data: it keeps a current position, a stop
 * position and a rate, and writes down the calls it gets. The IMediaSeeking methods log before
 * they check their arguments, so rejected calls show up too. The log has its own mutex, which is
 * released before a method takes the recorder's lock, so the two are never held together. Media
 * time is the only format, which makes conversions plain copies.
 */
#include "SeekingRecorder.h"

#include <cstdio>

namespace vexo::doubles {

namespace {

// The six bits add up to 0x3f. Playing backwards, for one, is not among them, so CheckCapabilities
// filters it out.
constexpr DWORD kAllCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                   AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                                   AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

std::string Position(const LONGLONG* p) { return p ? std::to_string(*p) : std::string("null"); }

std::string Hex(DWORD v) {
    // A DWORD needs at most 8 hex digits, so with the prefix and the terminator 11 characters are
    // used.
    char text[16];
    std::snprintf(text, sizeof(text), "0x%lx", static_cast<unsigned long>(v));
    return text;
}

// Moves one position the way its flags say; the caller must hold the recorder's lock. From
// position 100, a relative 50 gives 150, and with the ReturnTime flag *p becomes 150 as well.
// Without a positioning mode the position stays, yet ReturnTime still reports it. Results are not
// limited to the range from 0 to the duration.
void Apply(LONGLONG* p, DWORD flags, LONGLONG& position) {
    if (!p) return;
    switch (flags & AM_SEEKING_PositioningBitsMask) {
    case AM_SEEKING_AbsolutePositioning: position = *p; break;
    case AM_SEEKING_RelativePositioning: position += *p; break;
    default: break;
    }
    if (flags & AM_SEEKING_ReturnTime) *p = position;
}

}  // namespace

void CallLog::Add(std::string line) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Lines.push_back(std::move(line));
}

// Returns a copy made under the lock, so the caller can go through it while other threads keep
// adding lines.
std::vector<std::string> CallLog::Lines() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Lines;
}

void CallLog::Clear() {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Lines.clear();
}

// The log is held by reference and must outlive the recorder. The stop position starts at the end
// of the stream.
CSeekingRecorder::CSeekingRecorder(LPUNKNOWN pOwner, CallLog& log, LONGLONG duration)
    : CUnknown(L"Seeking recorder", pOwner), m_Log(log), m_Duration(duration), m_Stop(duration) {}

HRESULT CSeekingRecorder::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSeekingRecorder::GetCapabilities(DWORD* pCapabilities) {
    m_Log.Add("GetCapabilities");
    if (!pCapabilities) return E_POINTER;
    *pCapabilities = kAllCapabilities;
    return S_OK;
}

HRESULT CSeekingRecorder::CheckCapabilities(DWORD* pCapabilities) {
    m_Log.Add("CheckCapabilities");
    if (!pCapabilities) return E_POINTER;
    const DWORD asked = *pCapabilities;
    *pCapabilities &= kAllCapabilities;
    // S_OK means all the asked bits are there, S_FALSE some, E_FAIL none. Asking 0x81 leaves 0x1
    // and gives S_FALSE; asking 0x80 leaves 0 and gives E_FAIL; asking 0 is unchanged and so gives
    // S_OK.
    return *pCapabilities == asked ? S_OK : (*pCapabilities ? S_FALSE : E_FAIL);
}

HRESULT CSeekingRecorder::IsFormatSupported(const GUID* pFormat) {
    m_Log.Add("IsFormatSupported");
    if (!pFormat) return E_POINTER;
    return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT CSeekingRecorder::QueryPreferredFormat(GUID* pFormat) {
    m_Log.Add("QueryPreferredFormat");
    if (!pFormat) return E_POINTER;
    *pFormat = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT CSeekingRecorder::GetTimeFormat(GUID* pFormat) {
    m_Log.Add("GetTimeFormat");
    if (!pFormat) return E_POINTER;
    *pFormat = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT CSeekingRecorder::IsUsingTimeFormat(const GUID* pFormat) {
    m_Log.Add("IsUsingTimeFormat");
    if (!pFormat) return E_POINTER;
    return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

// Nothing is stored, as there is only one format to choose; any other is refused.
HRESULT CSeekingRecorder::SetTimeFormat(const GUID* pFormat) {
    m_Log.Add("SetTimeFormat");
    if (!pFormat) return E_POINTER;
    return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT CSeekingRecorder::GetDuration(LONGLONG* pDuration) {
    m_Log.Add("GetDuration");
    // No lock is needed here: the duration is set in the constructor and no method changes it.
    if (!pDuration) return E_POINTER;
    *pDuration = m_Duration;
    return S_OK;
}

HRESULT CSeekingRecorder::GetStopPosition(LONGLONG* pStop) {
    m_Log.Add("GetStopPosition");
    if (!pStop) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_Lock);
    *pStop = m_Stop;
    return S_OK;
}

HRESULT CSeekingRecorder::GetCurrentPosition(LONGLONG* pCurrent) {
    m_Log.Add("GetCurrentPosition");
    if (!pCurrent) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_Lock);
    *pCurrent = m_Current;
    return S_OK;
}

HRESULT CSeekingRecorder::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                            const GUID* pSourceFormat) {
    m_Log.Add("ConvertTimeFormat");
    if (!pTarget) return E_POINTER;
    // A null format stands for the one in use, media time.
    const bool targetOk = !pTargetFormat || *pTargetFormat == TIME_FORMAT_MEDIA_TIME;
    const bool sourceOk = !pSourceFormat || *pSourceFormat == TIME_FORMAT_MEDIA_TIME;
    if (!targetOk || !sourceOk) return E_INVALIDARG;
    *pTarget = Source;
    return S_OK;
}

HRESULT CSeekingRecorder::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) {
    // The line must be built before Apply, which may overwrite the caller's values. Setting only
    // the current position to 50, absolutely, logs "SetPositions 50 0x1 null 0x0".
    m_Log.Add("SetPositions " + Position(pCurrent) + " " + Hex(dwCurrentFlags) + " " + Position(pStop) + " " +
              Hex(dwStopFlags));
    // One lock spans both updates, so GetPositions cannot see a new current position with an old
    // stop.
    std::lock_guard<std::mutex> lock(m_Lock);
    Apply(pCurrent, dwCurrentFlags, m_Current);
    Apply(pStop, dwStopFlags, m_Stop);
    return S_OK;
}

HRESULT CSeekingRecorder::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    m_Log.Add("GetPositions");
    std::lock_guard<std::mutex> lock(m_Lock);
    // Either pointer may be null here, unlike in the single-position getters, which answer
    // E_POINTER.
    if (pCurrent) *pCurrent = m_Current;
    if (pStop) *pStop = m_Stop;
    return S_OK;
}

HRESULT CSeekingRecorder::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    m_Log.Add("GetAvailable");
    if (pEarliest) *pEarliest = 0;
    if (pLatest) *pLatest = m_Duration;
    return S_OK;
}

HRESULT CSeekingRecorder::SetRate(double dRate) {
    m_Log.Add("SetRate");
    // Only zero is refused; negative rates are stored. The log line does not include the value.
    if (dRate == 0) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Rate = dRate;
    return S_OK;
}

HRESULT CSeekingRecorder::GetRate(double* pdRate) {
    m_Log.Add("GetRate");
    if (!pdRate) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_Lock);
    *pdRate = m_Rate;
    return S_OK;
}

HRESULT CSeekingRecorder::GetPreroll(LONGLONG* pllPreroll) {
    m_Log.Add("GetPreroll");
    if (!pllPreroll) return E_POINTER;
    *pllPreroll = 0;
    return S_OK;
}

}  // namespace vexo::doubles
