// The filter's one seeking object: IMediaSeeking and IMediaPosition in media time, aggregated into the
// filter (its IUnknown is the filter's), handed out by the filter and by every output pin.
//
// One graph seek reaches it several times: the graph asks the filter directly and then through every
// renderer that passes seeking upstream. A debounce counts the requests for one position and
// repositions once, when they reach the connected stream pins' count plus one.
#pragma once

#include "platform/baseclasses/CMediaPosition.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vexo {

class CVexoWowDemux;
class DemuxUtility;

inline constexpr DWORD kDemuxSeekingCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                                   AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetStopPos |
                                                   AM_SEEKING_CanGetDuration;

class CDemuxSeeking : public CMediaPosition, public IMediaSeeking {
public:
    // The filter seeks; the controller reports the duration.
    CDemuxSeeking(CVexoWowDemux* pDemux, const DemuxUtility& controller, LPUNKNOWN pOwner);

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMediaSeeking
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

    // IMediaPosition, in seconds
    HRESULT STDMETHODCALLTYPE get_Duration(REFTIME* plength) override;
    HRESULT STDMETHODCALLTYPE put_CurrentPosition(REFTIME llTime) override;
    HRESULT STDMETHODCALLTYPE get_CurrentPosition(REFTIME* pllTime) override;
    HRESULT STDMETHODCALLTYPE get_StopTime(REFTIME* pllTime) override;
    HRESULT STDMETHODCALLTYPE put_StopTime(REFTIME llTime) override;
    HRESULT STDMETHODCALLTYPE get_PrerollTime(REFTIME* pllTime) override;
    HRESULT STDMETHODCALLTYPE put_PrerollTime(REFTIME llTime) override;
    HRESULT STDMETHODCALLTYPE put_Rate(double dRate) override;
    HRESULT STDMETHODCALLTYPE get_Rate(double* pdRate) override;
    HRESULT STDMETHODCALLTYPE CanSeekForward(LONG* pCanSeekForward) override;
    HRESULT STDMETHODCALLTYPE CanSeekBackward(LONG* pCanSeekBackward) override;

    // A state change ends a graph seek's burst of requests: counting starts afresh.
    void ResetDebounce();
    // SetPositions calls that passed the argument checks, and the repositionings they made (diagnostics).
    std::uint32_t Requests() const { return m_Requests.load(); }
    std::uint32_t Repositionings() const { return m_Repositionings.load(); }

private:
    CVexoWowDemux* const m_pDemux;  // the owner; it destroys this object
    const DemuxUtility& m_Controller;
    // One repositioning at a time; held across it, so before the filter lock (the repositioning flushes
    // under it).
    std::mutex m_SeekLock;
    // Guards the positions and the debounce; a leaf lock (state changes reset the debounce under the
    // filter lock).
    std::mutex m_Lock;
    LONGLONG m_Stop = 0x3FFFFFFFFFFFFFFF;
    LONGLONG m_Current = 0;
    int m_SameRequests = 0;
    std::atomic<std::uint32_t> m_Requests{0};
    std::atomic<std::uint32_t> m_Repositionings{0};
    LONGLONG m_LastRequested = 0;
};

}  // namespace vexo
