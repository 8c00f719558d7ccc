// The gate of the main thread's calls into the graph: when a call may begin, and what the filter's stop and
// its leaving the graph wait for.
#include "demux/GraphCallGate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace vexo {
namespace {

using namespace std::chrono_literals;

// Never called: the gate only hands the pointer on.
IFilterGraph* const kGraph = reinterpret_cast<IFilterGraph*>(std::uintptr_t{0x1000});

TEST(GraphCallGate, CallsBeginOnlyInAGraphWhileTheFilterRunsOrIsPaused) {
    GraphCallGate gate;
    EXPECT_EQ(nullptr, gate.Begin(GraphCallKind::TakesGraphLock));
    gate.Join(kGraph);
    EXPECT_EQ(nullptr, gate.Begin(GraphCallKind::TakesGraphLock));  // stopped
    gate.Activate();
    for (const GraphCallKind kind : {GraphCallKind::WalksFilters, GraphCallKind::TakesGraphLock}) {
        EXPECT_EQ(kGraph, gate.Begin(kind));
        gate.End(kind);
    }
    EXPECT_TRUE(gate.Deactivate());
    EXPECT_EQ(nullptr, gate.Begin(GraphCallKind::WalksFilters));
    gate.Activate();
    EXPECT_TRUE(gate.Leave());
    gate.Join(nullptr);
    EXPECT_EQ(nullptr, gate.Begin(GraphCallKind::WalksFilters));
}

// A call of that kind under way on another thread until `end` is set.
std::thread CallOnAnotherThread(GraphCallGate& gate, GraphCallKind kind, std::promise<void>& begun,
                                std::shared_future<void> end) {
    return std::thread([&gate, kind, &begun, end] {
        const bool ok = gate.Begin(kind) != nullptr;
        begun.set_value();
        end.wait();
        if (ok) gate.End(kind);
    });
}

TEST(GraphCallGate, TheStopWaitsForAWalkOfTheFiltersAndTheLeavingForEveryCall) {
    struct Case {
        const char* what;
        GraphCallKind kind;
        bool leaving;  // else the stop
        bool waits;
    };
    const Case cases[] = {
        {"stop, walk", GraphCallKind::WalksFilters, false, true},
        {"stop, seek", GraphCallKind::TakesGraphLock, false, false},
        {"leaving, walk", GraphCallKind::WalksFilters, true, true},
        {"leaving, seek", GraphCallKind::TakesGraphLock, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphCallGate gate;
        gate.Join(kGraph);
        gate.Activate();
        std::promise<void> begun, end;
        std::thread call = CallOnAnotherThread(gate, c.kind, begun, end.get_future().share());
        begun.get_future().wait();
        std::future<bool> closed =
            std::async(std::launch::async, [&] { return c.leaving ? gate.Leave() : gate.Deactivate(); });
        if (c.waits) {
            // It cannot return while the call is under way: a short look tells.
            EXPECT_EQ(std::future_status::timeout, closed.wait_for(100ms));
            end.set_value();
        }
        ASSERT_EQ(std::future_status::ready, closed.wait_for(10s));
        EXPECT_TRUE(closed.get());
        if (!c.waits) end.set_value();
        call.join();
    }
}

TEST(GraphCallGate, AThreadsOwnCallIsNotWaitedFor) {
    // The graph's teardown may run on the calling thread, when the call lets go of its last reference.
    GraphCallGate gate;
    gate.Join(kGraph);
    gate.Activate();
    ASSERT_EQ(kGraph, gate.Begin(GraphCallKind::WalksFilters));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(gate.Deactivate());
    EXPECT_TRUE(gate.Leave());
    EXPECT_LT(std::chrono::steady_clock::now() - before, GraphCallGate::kWaitBound);
    gate.End(GraphCallKind::WalksFilters);
}

}  // namespace
}  // namespace vexo
