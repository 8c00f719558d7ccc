// How the filter's own threads call its graph. They take no reference on it: the application may be
// letting the graph go at that moment, and a reference taken once its count has reached zero revives an
// object whose teardown has begun and then outlives it. The filter's plain pointer is kept valid instead,
// by what the graph does on its way out: it stops every filter before it removes any, and it lets each
// filter go (JoinFilterGraph with no graph) without holding its own lock.
// - A call that walks the graph's filters (EnumFilters takes no lock of the graph's) must be over before
//   any filter can be removed: the filter's Stop waits for it.
// - A call that goes through the graph's lock (a seek) cannot be waited for in Stop, which the graph makes
//   with that lock held: the filter's leaving the graph waits for it.
// Calls begin only while the filter runs or is paused. The waits are bounded; one that ends unfinished is
// traced, since the call then still uses a graph that may be going.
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

enum class GraphCallKind { WalksFilters, TakesGraphLock };

// One call under way: the graph to call, until the ticket is given back.
struct GraphCallTicket {
    IFilterGraph* graph = nullptr;
    GraphCallKind kind = GraphCallKind::TakesGraphLock;
    std::uint64_t id = 0;
};

class GraphCallGate {
public:
    static constexpr std::chrono::seconds kWaitBound{10};

    // A call of that kind, made on this thread; none when no call may begin now. Every ticket is given
    // back to End.
    std::optional<GraphCallTicket> Begin(GraphCallKind kind) {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_pGraph || !m_bActive) return std::nullopt;
        const GraphCallTicket ticket{m_pGraph, kind, ++m_LastId};
        m_Calls.push_back({ticket.id, kind, GetCurrentThreadId()});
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
    // The filter stops: no call begins, and those walking the filters end first. False when the wait ran
    // out.
    bool Deactivate() {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_bActive = false;
        return m_Changed.wait_for(lock, kWaitBound, [this] { return !othersCalling(true); });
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
        return m_Changed.wait_for(lock, kWaitBound, [this] { return !othersCalling(false); });
    }

private:
    struct Call {
        std::uint64_t id;
        GraphCallKind kind;
        DWORD thread;
    };

    // A call made on another thread is under way (only those walking the filters, when walkersOnly). A
    // thread's own call is not waited for: the graph may be going on its way out on that very thread,
    // when the call lets go of the graph's last reference.
    bool othersCalling(bool walkersOnly) const {
        const DWORD self = GetCurrentThreadId();
        return std::any_of(m_Calls.begin(), m_Calls.end(), [&](const Call& call) {
            return call.thread != self && (!walkersOnly || call.kind == GraphCallKind::WalksFilters);
        });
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
