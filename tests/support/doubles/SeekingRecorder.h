// An IMediaSeeking that records every call it gets (one line each) into a shared call log, and keeps
// simple positions in media time.
#pragma once

#include "platform/baseclasses/CUnknown.h"

#include <mutex>
#include <string>
#include <vector>

namespace vexo::doubles {

// Lines of calls, in order, from any thread.
class CallLog {
public:
    void Add(std::string line);
    std::vector<std::string> Lines();
    void Clear();

private:
    std::mutex m_Lock;  // guards m_Lines
    std::vector<std::string> m_Lines;
};

// Made to be part of another COM object: the owner passed to the constructor goes to CUnknown, and
// NonDelegatingQueryInterface adds only IMediaSeeking to what the base answers.
class CSeekingRecorder : public CUnknown, public IMediaSeeking {
public:
    CSeekingRecorder(LPUNKNOWN pOwner, CallLog& log, LONGLONG duration);

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* pCapabilities) override;
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* pCapabilities) override;
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* pFormat) override;
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* pFormat) override;
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* pFormat) override;
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* pFormat) override;
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* pFormat) override;
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* pDuration) override;
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* pStop) override;
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* pCurrent) override;
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                                const GUID* pSourceFormat) override;
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                           DWORD dwStopFlags) override;
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
    HRESULT STDMETHODCALLTYPE SetRate(double dRate) override;
    HRESULT STDMETHODCALLTYPE GetRate(double* pdRate) override;
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* pllPreroll) override;

private:
    // Held by reference and not owned, so the log must outlive the recorder. CPushSource gets this
    // from declaring its log ahead of its recorder, as members are destroyed in reverse order.
    CallLog& m_Log;
    std::mutex m_Lock;  // guards the positions and the rate
    // Never changes after construction, which is why GetDuration and GetAvailable read it without
    // m_Lock.
    const LONGLONG m_Duration;
    // Not clamped: SetPositions can take it below 0 or past the duration.
    LONGLONG m_Current = 0;
    // Starts at the duration, so the initial range is the whole stream.
    LONGLONG m_Stop;
    // Only stored and reported back; it has no effect on the positions.
    double m_Rate = 1.0;
};

}  // namespace vexo::doubles
