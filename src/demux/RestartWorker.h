// The graph restart worker: when playback moves to a segment whose formats differ, it stops the graph,
// rebuilds the demultiplexer's audio and subtitle chains through the graph's intelligent connect, and
// runs the graph again. It drives the graph only through its public interfaces, as an application
// would, on a thread of its own: stopping the graph waits for the demultiplexer's threads. Windows only.
#pragma once

#include "demux/WorkerThread.h"
#include "support/ComPtr.h"

#include <strmif.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace vexo {

class RestartWorker final : public WorkerThread {
public:
    // Neither is held: the filter detaches the worker and stops it before it leaves the graph (a held
    // graph would never be released, since the graph holds the filter). The filter is used when the
    // graph holds no filter under the demultiplexer's name; it may be none.
    RestartWorker(IFilterGraph* graph, IBaseFilter* demux);

    // The filter joined another graph, or left its graph (none): a restart under way stops touching the
    // graph at its next step. Stop the worker after detaching it.
    void SetGraph(IFilterGraph* graph) { m_pGraph = graph; }

    // Asks for a restart of the graph held by the caller: the worker keeps that reference until the
    // restart is done, so that the graph outlives it whoever else lets it go meanwhile. Take it while the
    // graph is known to live (the filter does so on its main thread while the graph runs or is paused).
    void Signal(ComPtr<IFilterGraph> hold);
    using WorkerThread::Signal;

    // Restarts carried out to the end since creation.
    std::uint32_t Restarts() const { return m_cRestarts.load(); }
    // No restart asked for and none under way.
    bool Idle() const;

protected:
    DWORD Body() override;

private:
    // One restart; false when the thread must end (the graph refused to stop, or holds no demultiplexer,
    // or the filter left it). The graph is left in the state it was in: running, paused or stopped.
    bool Restart(const ComPtr<IFilterGraph>& graph);

    std::atomic<IFilterGraph*> m_pGraph;
    IBaseFilter* const m_pDemux;
    // Guards m_Held, and is held while the request event is set or reset with it; a leaf lock.
    std::mutex m_HeldLock;
    ComPtr<IFilterGraph> m_Held;
    std::atomic<bool> m_bBusy{false};
    std::atomic<std::uint32_t> m_cRestarts{0};
};

}  // namespace vexo
