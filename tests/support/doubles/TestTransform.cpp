/*
 * Copies each sample with its bytes changed by a fixed step, and can drop chosen samples instead.
 * It accepts one input type and offers one output type, and keeps both the buffer request it got
 * and the allocator's answer for later inspection. The two factory functions differ only in the
 * class id they pass.
 */
#include "TestTransform.h"

#include "TestTypes.h"

#include <new>

namespace vexo::doubles {

namespace {

constexpr long kDefaultBuffers = 2;
constexpr long kDefaultBufferSize = 4096;

}  // namespace

CTestTransform::CTestTransform(LPUNKNOWN pUnk, REFCLSID clsid) : CTransformFilter(L"Test transform", pUnk, clsid) {}

CUnknown* CTestTransform::CreateHigh(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* filter = new (std::nothrow) CTestTransform(pUnk, kClsidTestTransformHigh);
    if (!filter && phr) *phr = E_OUTOFMEMORY;
    return filter;
}

CUnknown* CTestTransform::CreateLow(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* filter = new (std::nothrow) CTestTransform(pUnk, kClsidTestTransformLow);
    if (!filter && phr) *phr = E_OUTOFMEMORY;
    return filter;
}

HRESULT CTestTransform::Transform(IMediaSample* pIn, IMediaSample* pOut) {
    BYTE* in = nullptr;
    BYTE* out = nullptr;
    HRESULT hr = pIn->GetPointer(&in);
    if (FAILED(hr)) return hr;
    hr = pOut->GetPointer(&out);
    if (FAILED(hr)) return hr;
    long length = pIn->GetActualDataLength();
    if (length > pOut->GetSize()) length = pOut->GetSize();
    // The length test comes first so that an empty sample's data is not read. The marker is
    // compared with the input byte, before the addition; its initial -1 matches no byte, so
    // nothing is dropped by default.
    if (length > 0 && m_DropMarker.load() == in[0]) return S_FALSE;
    // The cast makes the sum wrap, so 255 becomes 0.
    for (long i = 0; i < length; ++i) out[i] = static_cast<BYTE>(in[i] + 1);
    return pOut->SetActualDataLength(length < 0 ? 0 : length);
}

HRESULT CTestTransform::CheckInputType(const CMediaType* mtIn) {
    return *mtIn->Type() == MEDIATYPE_Video && *mtIn->Subtype() == kSubtypeIn ? S_OK : S_FALSE;
}

HRESULT CTestTransform::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
    if (CheckInputType(mtIn) != S_OK) return S_FALSE;
    return *mtOut->Type() == MEDIATYPE_Video && *mtOut->Subtype() == kSubtypeOut ? S_OK : S_FALSE;
}

HRESULT CTestTransform::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
    // Saved before the defaults are filled in, so RequestedProperties shows the request as it
    // arrived.
    m_Requested = *pprop;
    ALLOCATOR_PROPERTIES props = *pprop;
    // Defaults replace only missing values: a count of 0 becomes 2, while a count of 1 stays 1.
    if (props.cBuffers < 1) props.cBuffers = kDefaultBuffers;
    if (props.cbBuffer < 1) props.cbBuffer = kDefaultBufferSize;
    HRESULT hr = pAllocator->SetProperties(&props, &m_Actual);
    if (FAILED(hr)) return hr;
    return m_Actual.cbBuffer < props.cbBuffer ? E_FAIL : S_OK;
}

HRESULT CTestTransform::GetMediaType(int iPosition, CMediaType* pMediaType) {
    if (iPosition < 0) return E_INVALIDARG;
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
    return pMediaType->Set(VideoType(kSubtypeOut));
}

}  // namespace vexo::doubles
