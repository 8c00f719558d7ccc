// How the filter's own threads call its graph through the graph's lock (a seek). They take no reference on
// the graph: the application may be letting it go at that moment, and a reference taken once its count has
// reached zero revives an object whose teardown has begun and then outlives it. The filter's plain pointer
// is kept valid instead, by what the graph does on its way out: it lets each filter go (JoinFilterGraph
// with no graph) without holding its own lock, and the filter's leaving waits here for every call under
// way. Calls begin only while the filter runs or is paused. The wait is bounded; one that ends unfinished is
// traced, since the call then still uses a graph that may be going.
//
// Nothing here walks the graph's filters: EnumFilters takes no lock of the graph's, so a walk from a
// thread of the filter's own could meet a filter being removed. The filter looks for what it needs in the
// graph while the graph calls it (its Pause).
#pragma once

#include <strmif.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace vexo {

// One call under way: the graph to call, until the ticket is given back.
struct GraphCallTicket {
    IFilterGraph* graph = nullptr;
    std::uint64_t id = 0;
};

class GraphCallGate {
public:
    static constexpr std::chrono::seconds kWaitBound{10};

    // A call made on this thread; none when no call may begin now. Every ticket is given back to End.
    std::optional<GraphCallTicket> Begin() {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_pGraph || !m_bActive) return std::nullopt;
        const GraphCallTicket ticket{m_pGraph, ++m_LastId};
        m_Calls.push_back({ticket.id, GetCurrentThreadId()});
        return ticket;
    }
    // The call is made on this thread from now on.
    void MoveToThisThread(const GraphCallTicket& ticket) {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (Call& call : m_Calls)
            if (call.id == ticket.id) call.thread = GetCurrentThreadId();
    }
    void End(const GraphCallTicket& ticket) {
        std::lock_guard<std::mutex> lock(m_Lock);
        std::erase_if(m_Calls, [&](const Call& call) { return call.id == ticket.id; });
        m_Changed.notify_all();
    }

    // The filter paused or ran: calls may begin.
    void Activate() {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bActive = true;
    }
    // The filter stopped: no call begins. Calls under way go on: they may wait for the graph's lock, which
    // the graph holds while it stops the filter.
    void Deactivate() {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bActive = false;
    }

    // The filter joined a graph, or left it (none).
    void Join(IFilterGraph* graph) {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_pGraph = graph;
    }
    // The filter is leaving its graph: no call begins, and every call ends first. False when the wait ran
    // out.
    bool Leave() {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_bActive = false;
        return m_Changed.wait_for(lock, kWaitBound, [this] { return !othersCalling(); });
    }

private:
    struct Call {
        std::uint64_t id;
        DWORD thread;
    };

    // A call made on another thread is under way. A thread's own call is not waited for: the graph may be
    // going on its way out on that very thread, when the call lets go of the graph's last reference.
    bool othersCalling() const {
        const DWORD self = GetCurrentThreadId();
        return std::any_of(m_Calls.begin(), m_Calls.end(), [&](const Call& call) { return call.thread != self; });
    }

    // A leaf lock.
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    IFilterGraph* m_pGraph = nullptr;
    bool m_bActive = false;
    std::uint64_t m_LastId = 0;
    std::vector<Call> m_Calls;
};

}  // namespace vexo
