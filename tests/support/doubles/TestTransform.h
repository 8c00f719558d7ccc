// A transform from "VTIN" to "VTOU" video that adds 1 to every byte, so that a renderer can tell
// transformed data from the source's.
#pragma once

#include "platform/baseclasses/CTransformFilter.h"

#include <atomic>

namespace vexo::doubles {

class CTestTransform : public CTransformFilter {
public:
    CTestTransform(LPUNKNOWN pUnk, REFCLSID clsid);

    // For factory templates.
    static CUnknown* CreateHigh(LPUNKNOWN pUnk, HRESULT* phr);
    static CUnknown* CreateLow(LPUNKNOWN pUnk, HRESULT* phr);

    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;

    // What DecideBufferSize was asked for and what the allocator gave.
    ALLOCATOR_PROPERTIES RequestedProperties() const { return m_Requested; }
    ALLOCATOR_PROPERTIES ActualProperties() const { return m_Actual; }
    // Transform answers S_FALSE (drop) for the samples whose first byte is this value.
    void DropSamplesStartingWith(BYTE value) { m_DropMarker = value; }

private:
    ALLOCATOR_PROPERTIES m_Requested = {};
    ALLOCATOR_PROPERTIES m_Actual = {};
    std::atomic<int> m_DropMarker{-1};
};

}  // namespace vexo::doubles
