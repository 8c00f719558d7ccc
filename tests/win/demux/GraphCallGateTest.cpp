// The gate of the main thread's calls into the graph: when a call may begin, and what the filter's leaving
// the graph waits for.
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
    EXPECT_FALSE(gate.Begin());
    gate.Join(kGraph);
    EXPECT_FALSE(gate.Begin());  // stopped
    gate.Activate();
    const std::optional<GraphCallTicket> ticket = gate.Begin();
    ASSERT_TRUE(ticket);
    EXPECT_EQ(kGraph, ticket->graph);
    gate.End(*ticket);
    gate.Deactivate();
    EXPECT_FALSE(gate.Begin());
    gate.Activate();
    EXPECT_TRUE(gate.Leave());
    gate.Join(nullptr);
    EXPECT_FALSE(gate.Begin());
}

// A call under way on another thread until `end` is set; begun on this thread when moved, as the filter's
// main thread does.
std::thread CallOnAnotherThread(GraphCallGate& gate, bool moved, std::promise<void>& begun,
                                std::shared_future<void> end) {
    std::optional<GraphCallTicket> ticket = moved ? gate.Begin() : std::nullopt;
    return std::thread([&gate, moved, ticket, &begun, end]() mutable {
        if (moved && ticket)
            gate.MoveToThisThread(*ticket);
        else
            ticket = gate.Begin();
        begun.set_value();
        end.wait();
        if (ticket) gate.End(*ticket);
    });
}

TEST(GraphCallGate, TheLeavingWaitsForEveryCallAndTheStopForNone) {
    struct Case {
        const char* what;
        bool leaving;  // else the stop
        bool moved;    // begun on this thread, made on the other
    };
    const Case cases[] = {
        {"leaving", true, false},
        {"leaving, the call begun here", true, true},
        {"stop", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphCallGate gate;
        gate.Join(kGraph);
        gate.Activate();
        std::promise<void> begun, end;
        std::thread call = CallOnAnotherThread(gate, c.moved, begun, end.get_future().share());
        begun.get_future().wait();
        if (!c.leaving) {
            // The call may be waiting for the graph's lock, held while the graph stops the filter.
            gate.Deactivate();
            EXPECT_FALSE(gate.Begin());
            end.set_value();
            call.join();
            continue;
        }
        // Left on the thread that began the call when moved: the call is the other thread's now.
        std::thread ender([&end] {
            std::this_thread::sleep_for(200ms);
            end.set_value();
        });
        const auto before = std::chrono::steady_clock::now();
        EXPECT_TRUE(gate.Leave());
        // It cannot return while the call is under way.
        EXPECT_GE(std::chrono::steady_clock::now() - before, 100ms);
        ender.join();
        call.join();
    }
}

TEST(GraphCallGate, AThreadsOwnCallIsNotWaitedFor) {
    // The graph's teardown may run on the calling thread, when the call lets go of its last reference.
    GraphCallGate gate;
    gate.Join(kGraph);
    gate.Activate();
    const std::optional<GraphCallTicket> ticket = gate.Begin();
    ASSERT_TRUE(ticket);
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(gate.Leave());
    EXPECT_LT(std::chrono::steady_clock::now() - before, GraphCallGate::kWaitBound);
    gate.End(*ticket);
}

}  // namespace
}  // namespace vexo
