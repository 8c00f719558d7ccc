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
    EXPECT_FALSE(gate.Begin(GraphCallKind::TakesGraphLock));
    gate.Join(kGraph);
    EXPECT_FALSE(gate.Begin(GraphCallKind::TakesGraphLock));  // stopped
    gate.Activate();
    for (const GraphCallKind kind : {GraphCallKind::WalksFilters, GraphCallKind::TakesGraphLock}) {
        const std::optional<GraphCallTicket> ticket = gate.Begin(kind);
        ASSERT_TRUE(ticket);
        EXPECT_EQ(kGraph, ticket->graph);
        gate.End(*ticket);
    }
    EXPECT_TRUE(gate.Deactivate());
    EXPECT_FALSE(gate.Begin(GraphCallKind::WalksFilters));
    gate.Activate();
    EXPECT_TRUE(gate.Leave());
    gate.Join(nullptr);
    EXPECT_FALSE(gate.Begin(GraphCallKind::WalksFilters));
}

// A call of that kind under way on another thread until `end` is set; begun on this thread when
// moved, as the filter's main thread does.
std::thread CallOnAnotherThread(GraphCallGate& gate, GraphCallKind kind, bool moved, std::promise<void>& begun,
                                std::shared_future<void> end) {
    std::optional<GraphCallTicket> ticket = moved ? gate.Begin(kind) : std::nullopt;
    return std::thread([&gate, kind, moved, ticket, &begun, end]() mutable {
        if (moved && ticket)
            gate.MoveToThisThread(*ticket);
        else
            ticket = gate.Begin(kind);
        begun.set_value();
        end.wait();
        if (ticket) gate.End(*ticket);
    });
}

TEST(GraphCallGate, TheStopWaitsForAWalkOfTheFiltersAndTheLeavingForEveryCall) {
    struct Case {
        const char* what;
        GraphCallKind kind;
        bool leaving;  // else the stop
        bool moved;    // begun on this thread, made on the other
        bool waits;
    };
    const Case cases[] = {
        {"stop, walk", GraphCallKind::WalksFilters, false, false, true},
        {"stop, seek", GraphCallKind::TakesGraphLock, false, false, false},
        {"leaving, walk", GraphCallKind::WalksFilters, true, false, true},
        {"leaving, seek", GraphCallKind::TakesGraphLock, true, false, true},
        {"stop, walk begun here", GraphCallKind::WalksFilters, false, true, true},
        {"leaving, seek begun here", GraphCallKind::TakesGraphLock, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphCallGate gate;
        gate.Join(kGraph);
        gate.Activate();
        std::promise<void> begun, end;
        std::thread call = CallOnAnotherThread(gate, c.kind, c.moved, begun, end.get_future().share());
        begun.get_future().wait();
        if (c.moved) {
            // Closed on the thread that began the call: the call is the other thread's now, and is waited for.
            std::thread ender([&end] {
                std::this_thread::sleep_for(200ms);
                end.set_value();
            });
            const auto before = std::chrono::steady_clock::now();
            EXPECT_TRUE(c.leaving ? gate.Leave() : gate.Deactivate());
            EXPECT_GE(std::chrono::steady_clock::now() - before, 100ms);
            ender.join();
            call.join();
            continue;
        }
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
    const std::optional<GraphCallTicket> ticket = gate.Begin(GraphCallKind::WalksFilters);
    ASSERT_TRUE(ticket);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(gate.Deactivate());
    EXPECT_TRUE(gate.Leave());
    EXPECT_LT(std::chrono::steady_clock::now() - before, GraphCallGate::kWaitBound);
    gate.End(*ticket);
}

}  // namespace
}  // namespace vexo
