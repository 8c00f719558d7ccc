// The control header from both sides: a C player sets its event callback on a filter object written
// against the header's C++ form, and the filter calls it back with the player's pointer as the context.
#include "VexoDemuxControl.h"

#include "ControlHeaderC.h"

#include <gtest/gtest.h>

namespace {

// The filter side of IDemuxCallback: keeps the pair, as the filter does, to call it on its main thread.
class CallbackKeeper final : public IDemuxCallback {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDemuxCallback)) {
            *object = static_cast<IDemuxCallback*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE SetEventCallback(DemuxEventCallback callback, ULONG_PTR context) override {
        if (!callback) return E_FAIL;
        m_Callback = callback;
        m_Context = context;
        return S_OK;
    }

    DemuxEventCallback m_Callback = nullptr;
    ULONG_PTR m_Context = 0;
};

TEST(ControlHeader, IdsHaveTheirValuesInC) { EXPECT_EQ(0, vexoCFirstWrongId()); }

TEST(ControlHeader, CPlayerCallbackGetsItsPointerBackAsContext) {
    CallbackKeeper filter;
    VexoCEventSeen seen{};
    ASSERT_EQ(S_OK, vexoCSetEventCallback(&filter, &seen));
    ASSERT_NE(nullptr, filter.m_Callback);
    // The whole pointer, 64 bits in the 64-bit build.
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(&seen), filter.m_Context);

    filter.m_Callback(9, 120, -35, filter.m_Context);
    EXPECT_EQ(1, seen.calls);
    EXPECT_EQ(9, seen.eventNumber);
    EXPECT_EQ(120, seen.firstArgument);
    EXPECT_EQ(-35, seen.secondArgument);
}

}  // namespace
