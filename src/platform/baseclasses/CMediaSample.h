// One buffer of an allocator as GetBuffer hands it out: a stretch of memory and the sample's properties
// (times, media times, flags, attached media type, actual length). The last Release gives it back to the
// allocator. A sample is used by one holder at a time, so its properties need no lock.
#pragma once

#include "platform/baseclasses/Platform.h"

#include <atomic>

class CMediaSample final : public IMediaSample2 {
public:
    CMediaSample(IMemAllocator* pAllocator, BYTE* pBuffer, LONG cbBuffer);
    ~CMediaSample();
    CMediaSample(const CMediaSample&) = delete;
    CMediaSample& operator=(const CMediaSample&) = delete;

    // As GetBuffer hands it out: no times, no media times, no flags, no type, the whole buffer as its length.
    void Reset();
    // The same over another stretch: for an allocator whose samples lie in memory it does not keep.
    void Reset(BYTE* pBuffer, LONG cbBuffer);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IMediaSample
    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** ppBuffer) override;
    LONG STDMETHODCALLTYPE GetSize() override;
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override;
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL bIsSyncPoint) override;
    HRESULT STDMETHODCALLTYPE IsPreroll() override;
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL bIsPreroll) override;
    LONG STDMETHODCALLTYPE GetActualDataLength() override;
    HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG lLen) override;
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override;
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL bDiscontinuity) override;
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;

    // IMediaSample2
    HRESULT STDMETHODCALLTYPE GetProperties(DWORD cbProperties, BYTE* pbProperties) override;
    HRESULT STDMETHODCALLTYPE SetProperties(DWORD cbProperties, const BYTE* pbProperties) override;

private:
    void SetFlag(DWORD flag, BOOL on);
    // Replaces the attached type (none for null); E_OUTOFMEMORY leaves the old one.
    HRESULT ReplaceMediaType(const AM_MEDIA_TYPE* pMediaType);

    IMemAllocator* const m_pAllocator;  // the owner, which outlives its samples
    BYTE* m_pBuffer;
    LONG m_cbBuffer;
    std::atomic<LONG> m_cRef{0};
    // The properties as IMediaSample2 reports them; pMediaType is owned (CreateMediaType), pbBuffer and
    // cbBuffer are the sample's stretch.
    AM_SAMPLE2_PROPERTIES m_Props = {};
    bool m_bMediaTimeValid = false;
    LONGLONG m_llMediaStart = 0;
    LONGLONG m_llMediaStop = 0;
};
