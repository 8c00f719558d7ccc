// What Wine's graph does when the application lets a running graph go, which a filter calling its graph
// from threads of its own relies on: the graph stops every filter with its own lock held (a call through
// that lock waits until the stop is over; a walk of the filters does not), and lets each filter go
// without that lock held, so that a filter may wait there for its calls into the graph to end. A filter
// the application removes from a running graph leaves it the same way.
#include "GraphFixture.h"

#include "platform/ComApartment.h"

#include <chrono>
#include <memory>

namespace vexo::test {
namespace {

// {C2B3D4E5-0F1A-4B2C-9D3E-5F6A7B8C9D01}
constexpr GUID kClsidTeardownFilter = {0xc2b3d4e5, 0x0f1a, 0x4b2c, {0x9d, 0x3e, 0x5f, 0x6a, 0x7b, 0x8c, 0x9d, 0x01}};

enum class GraphCall { WalkFilters, GetState, SetPositions };

void MakeCall(IFilterGraph* graph, GraphCall call) {
    switch (call) {
    case GraphCall::WalkFilters: {
        ComPtr<IEnumFilters> filters;
        if (SUCCEEDED(graph->EnumFilters(filters.put())))
            for (ComPtr<IBaseFilter> filter; filters->Next(1, filter.put(), nullptr) == S_OK;) {}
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
}

// The call, made on a thread of its own (a Win32 thread, as the filters' own are).
class CallOnAnotherThread {
public:
    CallOnAnotherThread(IFilterGraph* graph, GraphCall call) : m_pGraph(graph), m_Call(call) {
        m_hThread = CreateThread(nullptr, 0, &Run, this, 0, nullptr);
    }
    ~CallOnAnotherThread() {
        if (!m_hThread) return;
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
    }
    CallOnAnotherThread(const CallOnAnotherThread&) = delete;
    CallOnAnotherThread& operator=(const CallOnAnotherThread&) = delete;

    bool EndsWithin(std::chrono::milliseconds time) {
        return m_hThread && WaitForSingleObject(m_hThread, static_cast<DWORD>(time.count())) == WAIT_OBJECT_0;
    }

private:
    static DWORD WINAPI Run(LPVOID context) {
        const ComApartment com;
        auto* self = static_cast<CallOnAnotherThread*>(context);
        MakeCall(self->m_pGraph, self->m_Call);
        return 0;
    }

    IFilterGraph* const m_pGraph;
    const GraphCall m_Call;
    HANDLE m_hThread = nullptr;
};

// A filter without pins that, in its Stop and on leaving the graph, makes calls into the graph on another
// thread and notes which ended at once.
class CTeardownFilter : public CBaseFilter {
public:
    CTeardownFilter() : CBaseFilter(L"Teardown", nullptr, &m_csFilter, kClsidTeardownFilter) {}
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }

    HRESULT STDMETHODCALLTYPE Stop() override {
        if (IFilterGraph* graph = GetFilterGraph(); graph && probing) {
            walkEndsInStop = CallOnAnotherThread(graph, GraphCall::WalkFilters).EndsWithin(kLong);
            // Cannot end while this call holds the graph's lock: a short look is enough. It ends before the
            // filter leaves the graph.
            m_pStateInStop = std::make_unique<CallOnAnotherThread>(graph, GraphCall::GetState);
            lockedCallEndsInStop = m_pStateInStop->EndsWithin(std::chrono::milliseconds(200));
        }
        return CBaseFilter::Stop();
    }
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override {
        if (IFilterGraph* leaving = GetFilterGraph(); !graph && leaving && probing) {
            if (m_pStateInStop) lockedCallEndsBeforeLeaving = m_pStateInStop->EndsWithin(kLong);
            stateEndsOnLeaving = CallOnAnotherThread(leaving, GraphCall::GetState).EndsWithin(kLong);
            seekEndsOnLeaving = CallOnAnotherThread(leaving, GraphCall::SetPositions).EndsWithin(kLong);
            // The graph lives on until this call returns: every call ends before it.
            m_pStateInStop.reset();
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
    std::unique_ptr<CallOnAnotherThread> m_pStateInStop;
};

// A running graph holding a probing teardown filter.
class GraphTeardown : public ComTest {
protected:
    void SetUp() override {
        ComTest::SetUp();
        graph = Graph::Make();
        ASSERT_TRUE(graph.builder);
        filter = new CTeardownFilter;
        held = ComPtr<IBaseFilter>(static_cast<IBaseFilter*>(filter));
        ASSERT_EQ(S_OK, graph.Add(held.get(), L"teardown"));
        ASSERT_TRUE(SUCCEEDED(graph.Run()));
        filter->probing = true;
    }
    void TearDown() override {
        graph = {};
        held = {};
        ComTest::TearDown();
    }

    Graph graph;
    CTeardownFilter* filter = nullptr;
    ComPtr<IBaseFilter> held;
};

TEST_F(GraphTeardown, ARunningGraphLetGoStopsItsFiltersUnderItsLockAndLetsThemGoWithoutIt) {
    graph = {};  // the last reference: the graph's teardown runs here
    EXPECT_EQ(nullptr, filter->GetFilterGraph());
    EXPECT_TRUE(filter->walkEndsInStop);
    EXPECT_FALSE(filter->lockedCallEndsInStop);
    EXPECT_TRUE(filter->lockedCallEndsBeforeLeaving);
    EXPECT_TRUE(filter->stateEndsOnLeaving);
    EXPECT_TRUE(filter->seekEndsOnLeaving);
}

TEST_F(GraphTeardown, AFilterRemovedFromARunningGraphLeavesItWithoutItsLock) {
    ASSERT_EQ(S_OK, graph.builder->RemoveFilter(held.get()));
    EXPECT_EQ(nullptr, filter->GetFilterGraph());
    EXPECT_TRUE(filter->stateEndsOnLeaving);
    EXPECT_TRUE(filter->seekEndsOnLeaving);
}

}  // namespace
}  // namespace vexo::test
