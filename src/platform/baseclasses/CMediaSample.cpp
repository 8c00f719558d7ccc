#include "platform/baseclasses/CMediaSample.h"

#include "platform/baseclasses/CMediaType.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// The end of a field of AM_SAMPLE2_PROPERTIES: a property block of at least this many bytes carries it.
#define VEXO_PROPS_END(field) (offsetof(AM_SAMPLE2_PROPERTIES, field) + sizeof(AM_SAMPLE2_PROPERTIES::field))

}  // namespace

CMediaSample::CMediaSample(IMemAllocator* pAllocator, BYTE* pBuffer, LONG cbBuffer)
    : m_pAllocator(pAllocator), m_pBuffer(pBuffer), m_cbBuffer(cbBuffer) {
    Reset();
}

CMediaSample::~CMediaSample() { ReplaceMediaType(nullptr); }

void CMediaSample::Reset(BYTE* pBuffer, LONG cbBuffer) {
    m_pBuffer = pBuffer;
    m_cbBuffer = cbBuffer;
    Reset();
}

void CMediaSample::Reset() {
    ReplaceMediaType(nullptr);
    m_Props = {};
    m_Props.cbData = sizeof(m_Props);
    m_Props.lActual = m_cbBuffer;
    m_Props.pbBuffer = m_pBuffer;
    m_Props.cbBuffer = m_cbBuffer;
    m_bMediaTimeValid = false;
    m_llMediaStart = m_llMediaStop = 0;
}

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMediaSample || riid == IID_IMediaSample2) {
        *ppv = static_cast<IMediaSample2*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() { return static_cast<ULONG>(++m_cRef); }

ULONG CMediaSample::Release() {
    const LONG ref = --m_cRef;
    // Back to the allocator, which may free the sample before the call returns: nothing of it is touched after.
    if (ref == 0) m_pAllocator->ReleaseBuffer(this);
    return static_cast<ULONG>(ref);
}

HRESULT CMediaSample::GetPointer(BYTE** ppBuffer) {
    if (!ppBuffer) return E_POINTER;
    *ppBuffer = m_pBuffer;
    return S_OK;
}

LONG CMediaSample::GetSize() { return m_cbBuffer; }

HRESULT CMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
    if (!pTimeStart || !pTimeEnd) return E_POINTER;
    if (!(m_Props.dwSampleFlags & AM_SAMPLE_TIMEVALID)) return VFW_E_SAMPLE_TIME_NOT_SET;
    *pTimeStart = m_Props.tStart;
    if (!(m_Props.dwSampleFlags & AM_SAMPLE_STOPVALID)) {
        *pTimeEnd = m_Props.tStart + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *pTimeEnd = m_Props.tStop;
    return S_OK;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
    m_Props.dwSampleFlags &= ~(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID);
    if (!pTimeStart) return S_OK;
    m_Props.tStart = *pTimeStart;
    m_Props.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
    if (pTimeEnd) {
        m_Props.tStop = *pTimeEnd;
        m_Props.dwSampleFlags |= AM_SAMPLE_STOPVALID;
    }
    return S_OK;
}

void CMediaSample::SetFlag(DWORD flag, BOOL on) {
    if (on)
        m_Props.dwSampleFlags |= flag;
    else
        m_Props.dwSampleFlags &= ~flag;
}

HRESULT CMediaSample::IsSyncPoint() { return (m_Props.dwSampleFlags & AM_SAMPLE_SPLICEPOINT) ? S_OK : S_FALSE; }

HRESULT CMediaSample::SetSyncPoint(BOOL bIsSyncPoint) {
    SetFlag(AM_SAMPLE_SPLICEPOINT, bIsSyncPoint);
    return S_OK;
}

HRESULT CMediaSample::IsPreroll() { return (m_Props.dwSampleFlags & AM_SAMPLE_PREROLL) ? S_OK : S_FALSE; }

HRESULT CMediaSample::SetPreroll(BOOL bIsPreroll) {
    SetFlag(AM_SAMPLE_PREROLL, bIsPreroll);
    return S_OK;
}

LONG CMediaSample::GetActualDataLength() { return m_Props.lActual; }

HRESULT CMediaSample::SetActualDataLength(LONG lLen) {
    if (lLen < 0 || lLen > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
    m_Props.lActual = lLen;
    return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
    if (!ppMediaType) return E_POINTER;
    *ppMediaType = nullptr;
    if (!m_Props.pMediaType) return S_FALSE;
    *ppMediaType = CreateMediaType(m_Props.pMediaType);
    return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::ReplaceMediaType(const AM_MEDIA_TYPE* pMediaType) {
    if (pMediaType == m_Props.pMediaType) return S_OK;
    AM_MEDIA_TYPE* copy = nullptr;
    if (pMediaType) {
        copy = CreateMediaType(pMediaType);
        if (!copy) return E_OUTOFMEMORY;
    }
    if (m_Props.pMediaType) DeleteMediaType(m_Props.pMediaType);
    m_Props.pMediaType = copy;
    SetFlag(AM_SAMPLE_TYPECHANGED, copy != nullptr);
    return S_OK;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType) { return ReplaceMediaType(pMediaType); }

HRESULT CMediaSample::IsDiscontinuity() {
    return (m_Props.dwSampleFlags & AM_SAMPLE_DATADISCONTINUITY) ? S_OK : S_FALSE;
}

HRESULT CMediaSample::SetDiscontinuity(BOOL bDiscontinuity) {
    SetFlag(AM_SAMPLE_DATADISCONTINUITY, bDiscontinuity);
    return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
    if (!pTimeStart || !pTimeEnd) return E_POINTER;
    if (!m_bMediaTimeValid) return VFW_E_MEDIA_TIME_NOT_SET;
    *pTimeStart = m_llMediaStart;
    *pTimeEnd = m_llMediaStop;
    return S_OK;
}

HRESULT CMediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
    if (!pTimeStart) {
        m_bMediaTimeValid = false;
        return S_OK;
    }
    if (!pTimeEnd) return E_POINTER;
    m_llMediaStart = *pTimeStart;
    m_llMediaStop = *pTimeEnd;
    m_bMediaTimeValid = true;
    return S_OK;
}

HRESULT CMediaSample::GetProperties(DWORD cbProperties, BYTE* pbProperties) {
    if (!pbProperties) return cbProperties ? E_POINTER : S_OK;
    std::memcpy(pbProperties, &m_Props, std::min<std::size_t>(cbProperties, sizeof(m_Props)));
    return S_OK;
}

HRESULT CMediaSample::SetProperties(DWORD cbProperties, const BYTE* pbProperties) {
    if (!pbProperties) return E_POINTER;
    AM_SAMPLE2_PROPERTIES props = m_Props;
    std::memcpy(&props, pbProperties, std::min<std::size_t>(cbProperties, sizeof(props)));
    // The buffer is the allocator's: it can be named but not changed.
    if (cbProperties >= VEXO_PROPS_END(pbBuffer) && props.pbBuffer != m_pBuffer) return E_INVALIDARG;
    if (cbProperties >= VEXO_PROPS_END(cbBuffer) && props.cbBuffer != m_cbBuffer) return E_INVALIDARG;
    if (props.lActual < 0 || props.lActual > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
    // The attached type follows the type-changed flag: the block's type when set, none when cleared.
    if (cbProperties >= VEXO_PROPS_END(pMediaType)) {
        HRESULT hr = ReplaceMediaType((props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) ? props.pMediaType : nullptr);
        if (FAILED(hr)) return hr;
    } else if (!(props.dwSampleFlags & AM_SAMPLE_TYPECHANGED)) {
        ReplaceMediaType(nullptr);
    }
    const bool typed = m_Props.pMediaType != nullptr;
    m_Props.dwTypeSpecificFlags = props.dwTypeSpecificFlags;
    m_Props.dwSampleFlags = (props.dwSampleFlags & ~AM_SAMPLE_TYPECHANGED) | (typed ? AM_SAMPLE_TYPECHANGED : 0);
    m_Props.lActual = props.lActual;
    m_Props.tStart = props.tStart;
    m_Props.tStop = props.tStop;
    m_Props.dwStreamId = props.dwStreamId;
    return S_OK;
}
