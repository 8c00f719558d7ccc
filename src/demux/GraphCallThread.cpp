#include "demux/GraphCallThread.h"

#include "platform/ComApartment.h"
#include "platform/baseclasses/CAMEvent.h"
#include "support/ComPtr.h"
#include "support/Win32Thread.h"

#include <memory>

namespace vexo {

namespace {

struct GraphCall {
    GraphCallGate* gate;
    GraphCallTicket ticket;
    ComPtr<IUnknown> self;
    std::function<void(IFilterGraph*)> call;
    std::shared_ptr<CAMEvent> done;

    // The thread's reference is let go inside its apartment: it may be the filter's last.
    static void Run(std::shared_ptr<GraphCall>& handed) {
        const ComApartment com;
        const std::shared_ptr<GraphCall> work = std::move(handed);
        work->gate->MoveToThisThread(work->ticket);
        work->call(work->ticket.graph);
        work->gate->End(work->ticket);
        work->done->Set();
    }
};

}  // namespace

bool RunGraphCall(GraphCallGate& gate, const GraphCallTicket& ticket, IUnknown* self,
                  const std::function<void(IFilterGraph*)>& call) {
    auto work = std::make_shared<GraphCall>();
    work->gate = &gate;
    work->ticket = ticket;
    work->self = ComPtr<IUnknown>(self);
    work->call = call;
    work->done = std::make_shared<CAMEvent>(TRUE);
    const std::shared_ptr<CAMEvent> done = work->done;
    // A plain Win32Thread, let go at once: nothing waits for its end but for the call's.
    Win32Thread thread;
    if (!thread.Start([work = std::move(work)]() mutable { GraphCall::Run(work); })) {
        gate.End(ticket);
        return false;
    }
    done->Wait();
    return true;
}

}  // namespace vexo
