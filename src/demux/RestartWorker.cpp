#include "demux/RestartWorker.h"

#include "container/Trace.h"
#include "demux/GraphUtility.h"
#include "platform/ComApartment.h"
#include "platform/VexoGuids.h"
#include "support/ComPtr.h"

#include <control.h>

#include <vector>

namespace vexo {

namespace {

// A chain longer than this is not a chain of filters but a loop in the graph.
constexpr int kMaxChainLength = 32;

// One connection of a chain: the downstream input pin, the upstream output pin it is connected to, and
// the input's filter, all held across the disconnections and connections.
struct Link {
    ComPtr<IPin> input;
    ComPtr<IPin> output;
    ComPtr<IBaseFilter> filter;
};
using Chain = std::vector<Link>;

// The connections downstream of pin, in order, up to a filter without output pins.
Chain WalkChain(const ComPtr<IPin>& head) {
    Chain chain;
    ComPtr<IPin> pin = head;
    for (int n = 0; pin && n < kMaxChainLength; ++n) {
        ComPtr<IPin> peer;
        if (FAILED(pin->ConnectedTo(peer.put())) || !peer) break;
        PIN_INFO info;
        if (FAILED(peer->QueryPinInfo(&info))) break;
        ComPtr<IBaseFilter> filter = ComPtr<IBaseFilter>::adopt(info.pFilter);
        ComPtr<IPin> next = pinByDirection(filter.get(), PINDIR_OUTPUT);
        chain.push_back({peer, pin, filter});
        pin = next;
    }
    return chain;
}

bool AnyPinConnected(IBaseFilter* filter) {
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(pins.put())) || !pins) return false;
    for (;;) {
        ComPtr<IPin> pin;
        if (pins->Next(1, pin.put(), nullptr) != S_OK || !pin) return false;
        ComPtr<IPin> peer;
        if (SUCCEEDED(pin->ConnectedTo(peer.put())) && peer) return true;
    }
}

// Connects the chain's links again in order, each directly: intelligent connect towards a filter that
// cannot take the new format would put converters in front of it. A filter that refuses the new format
// is replaced instead: intelligent connect from that point to the chain's last input picks the filters
// for the new format, the old ones left without connections leave the graph, and the chain becomes the
// one that now runs. When that fails too the rest of the chain stays disconnected.
void ReconnectChain(IFilterGraph* graph, IGraphBuilder* builder, Chain& chain) {
    for (std::size_t j = 0; j < chain.size(); ++j) {
        if (SUCCEEDED(graph->ConnectDirect(chain[j].output.get(), chain[j].input.get(), nullptr))) continue;
        if (j + 1 == chain.size()) {
            trace("Restart: the chain's last link does not connect again\n");
            return;
        }
        const ComPtr<IPin> from = chain[j].output;
        if (FAILED(builder->Connect(from.get(), chain.back().input.get()))) {
            trace("Restart: no filters connect the new format; the chain stays disconnected\n");
            return;
        }
        for (std::size_t k = j; k + 1 < chain.size(); ++k)
            if (!AnyPinConnected(chain[k].filter.get())) graph->RemoveFilter(chain[k].filter.get());
        Chain head(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(j));
        Chain rest = WalkChain(from);
        head.insert(head.end(), rest.begin(), rest.end());
        chain = std::move(head);
        return;
    }
}

}  // namespace

RestartWorker::RestartWorker(IFilterGraph* graph, IBaseFilter* demux) : m_pGraph(graph), m_pDemux(demux) {}

bool RestartWorker::Idle() const { return !m_bBusy.load() && WaitForSingleObject(RequestEvent(), 0) != WAIT_OBJECT_0; }

DWORD RestartWorker::Body() {
    ComApartment com;
    const HANDLE waits[2] = {StopEvent(), RequestEvent()};
    for (;;) {
        // The stop event comes first: with both set, the thread ends.
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return 0;
        trace("!!!RESTARTING GRAPH!!!\n");
        m_bBusy = true;
        ComPtr<IFilterGraph> graph;
        {
            std::lock_guard<std::mutex> lock(m_HeldLock);
            graph = std::move(m_Held);
        }
        if (!graph) graph = ComPtr<IFilterGraph>(m_pGraph.load());
        const bool goOn = Restart(graph);
        // The last reference may be this one: the graph's teardown, the filter's with it, runs here.
        graph.reset();
        // A failed restart stays asked for: a worker started again carries it out.
        if (!goOn) {
            m_bBusy = false;
            return 0;
        }
        // Counted before the worker reads as idle again.
        ++m_cRestarts;
        // A request made during the restart is absorbed by it, and so is the graph it handed over: kept,
        // it would hold the graph (and through it the filter and this worker) for ever.
        ComPtr<IFilterGraph> absorbed;
        {
            std::lock_guard<std::mutex> lock(m_HeldLock);
            absorbed = std::move(m_Held);
            ResetEvent(RequestEvent());
        }
        absorbed.reset();
        m_bBusy = false;
    }
}

void RestartWorker::Signal(ComPtr<IFilterGraph> hold) {
    // The graph and the request together, so that the end of a restart absorbs both or neither.
    std::lock_guard<std::mutex> lock(m_HeldLock);
    m_Held = std::move(hold);
    WorkerThread::Signal();
}

bool RestartWorker::Restart(const ComPtr<IFilterGraph>& graph) {
    if (!graph || m_pGraph.load() != graph.get()) return false;
    ComPtr<IMediaControl> control;
    if (FAILED(graph.as(control))) return false;
    OAFilterState before = State_Running;
    if (FAILED(control->GetState(0, &before))) before = State_Running;
    const auto restore = [&] {
        if (before == State_Running)
            control->Run();
        else if (before == State_Paused)
            control->Pause();
    };
    if (FAILED(control->Stop())) {
        trace("Restart: the graph refuses to stop\n");
        return false;
    }
    ComPtr<IBaseFilter> demux;
    if (FAILED(graph->FindFilterByName(kDemuxName, demux.put())) || !demux) demux = ComPtr<IBaseFilter>(m_pDemux);
    if (!demux) {
        trace("Restart: no demultiplexer in the graph\n");
        // The graph goes back to what it was doing, only without new chains.
        restore();
        return false;
    }

    // The input (pin 0) and video (pin 1) chains keep their connections; each chain from pin 2 on is
    // disconnected and connected again, together with the chains of the pins before it.
    ComPtr<IGraphBuilder> builder;
    graph.as(builder);
    std::vector<Chain> chains;
    const int pins = pinCount(demux.get());
    for (int k = 2; k < pins; ++k) {
        if (m_pGraph.load() != graph.get()) return false;
        const ComPtr<IPin> head = pinByNumber(demux.get(), k);
        if (!head) continue;
        chains.push_back(WalkChain(head));
        for (const Chain& chain : chains) {
            for (const Link& link : chain) {
                graph->Disconnect(link.input.get());
                graph->Disconnect(link.output.get());
            }
        }
        if (!builder) continue;
        for (Chain& chain : chains) ReconnectChain(graph.get(), builder.get(), chain);
    }
    if (m_pGraph.load() != graph.get()) return false;
    restore();
    return true;
}

}  // namespace vexo
