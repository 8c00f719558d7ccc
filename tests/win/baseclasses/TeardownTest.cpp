// What Wine's graph does when the application lets a running graph go, which a filter calling its graph
// from threads of its own relies on: the graph stops every filter with its own lock held (a call through
// that lock waits until the stop is over; a walk of the filters does not), and lets each filter go
// without that lock held, so that a filter may wait there for its calls into the graph to end.
#include "GraphFixture.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace vexo::test {
namespace {

// {C2B3D4E5-0F1A-4B2C-9D3E-5F6A7B8C9D01}
constexpr GUID kClsidTeardownFilter = {0xc2b3d4e5, 0x0f1a, 0x4b2c, {0x9d, 0x3e, 0x5f, 0x6a, 0x7b, 0x8c, 0x9d, 0x01}};

enum class GraphCall { WalkFilters, GetState, SetPositions };

// The call, made on another thread: ended once the future is ready.
std::future<void> CallOnAnotherThread(IFilterGraph* graph, GraphCall call) {
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    std::thread([graph, call, ended] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        switch (call) {
        case GraphCall::WalkFilters: {
            ComPtr<IEnumFilters> filters;
            if (SUCCEEDED(graph->EnumFilters(filters.put())))
                for (ComPtr<IBaseFilter> filter; filters->Next(1, filter.put(), nullptr) == S_OK;) {
                }
            break;
        }
        case GraphCall::GetState: {
            ComPtr<IMediaControl> control;
            OAFilterState state = 0;
            if (SUCCEEDED(graph->QueryInterface(IID_IMediaControl, control.putVoid()))) control->GetState(0, &state);
            break;
        }
        case GraphCall::SetPositions: {
            ComPtr<IMediaSeeking> seeking;
            LONGLONG position = 0;
            if (SUCCEEDED(graph->QueryInterface(IID_IMediaSeeking, seeking.putVoid())))
                seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
            break;
        }
        }
        ended->set_value();
        CoUninitialize();
    }).detach();
    return done;
}

bool EndsWithin(std::future<void>& call, std::chrono::milliseconds time) {
    return call.wait_for(time) == std::future_status::ready;
}

// A filter without pins that, in its Stop and on leaving the graph, makes calls into the graph on another
// thread and notes which ended at once.
class CTeardownFilter : public CBaseFilter {
public:
    CTeardownFilter() : CBaseFilter(L"Teardown", nullptr, &m_csFilter, kClsidTeardownFilter) {}
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }

    HRESULT STDMETHODCALLTYPE Stop() override {
        if (IFilterGraph* graph = GetFilterGraph(); graph && probing) {
            std::future<void> walk = CallOnAnotherThread(graph, GraphCall::WalkFilters);
            walkEndsInStop = EndsWithin(walk, kLong);
            // Cannot end while this call holds the graph's lock: a short look is enough. It ends before the
            // filter leaves the graph.
            m_StateInStop = CallOnAnotherThread(graph, GraphCall::GetState);
            lockedCallEndsInStop = EndsWithin(m_StateInStop, std::chrono::milliseconds(200));
        }
        return CBaseFilter::Stop();
    }
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override {
        if (IFilterGraph* leaving = GetFilterGraph(); !graph && leaving && probing) {
            if (m_StateInStop.valid()) lockedCallEndsBeforeLeaving = EndsWithin(m_StateInStop, kLong);
            std::future<void> state = CallOnAnotherThread(leaving, GraphCall::GetState);
            stateEndsOnLeaving = EndsWithin(state, kLong);
            std::future<void> seek = CallOnAnotherThread(leaving, GraphCall::SetPositions);
            seekEndsOnLeaving = EndsWithin(seek, kLong);
        }
        return CBaseFilter::JoinFilterGraph(graph, name);
    }

    // Ample for a call that waits for nothing, on a busy machine.
    static constexpr std::chrono::milliseconds kLong{10000};
    bool probing = false;
    bool walkEndsInStop = false, lockedCallEndsInStop = true, lockedCallEndsBeforeLeaving = false;
    bool stateEndsOnLeaving = false, seekEndsOnLeaving = false;

private:
    CCritSec m_csFilter;
    std::future<void> m_StateInStop;
};

class GraphTeardown : public ComTest {};

TEST_F(GraphTeardown, ARunningGraphLetGoStopsItsFiltersUnderItsLockAndLetsThemGoWithoutIt) {
    Graph graph = Graph::Make();
    ASSERT_TRUE(graph.builder);
    auto* filter = new CTeardownFilter;
    const ComPtr<IBaseFilter> held(static_cast<IBaseFilter*>(filter));
    ASSERT_EQ(S_OK, graph.Add(held.get(), L"teardown"));
    ASSERT_TRUE(SUCCEEDED(graph.Run()));
    filter->probing = true;
    graph = {};  // the last reference: the graph's teardown runs here
    EXPECT_EQ(nullptr, filter->GetFilterGraph());
    EXPECT_TRUE(filter->walkEndsInStop);
    EXPECT_FALSE(filter->lockedCallEndsInStop);
    EXPECT_TRUE(filter->lockedCallEndsBeforeLeaving);
    EXPECT_TRUE(filter->stateEndsOnLeaving);
    EXPECT_TRUE(filter->seekEndsOnLeaving);
}

}  // namespace
}  // namespace vexo::test
