#include "demux/GraphCallThread.h"

#include "platform/ComApartment.h"
#include "platform/baseclasses/CAMEvent.h"
#include "support/ComPtr.h"

#include <memory>

namespace vexo {

namespace {

struct GraphCall {
    GraphCallGate* gate;
    GraphCallTicket ticket;
    ComPtr<IUnknown> self;
    std::function<void(IFilterGraph*)> call;
    std::shared_ptr<CAMEvent> done;

    static DWORD WINAPI Run(LPVOID context) {
        const ComApartment com;
        std::unique_ptr<GraphCall> work(static_cast<GraphCall*>(context));
        work->gate->MoveToThisThread(work->ticket);
        work->call(work->ticket.graph);
        work->gate->End(work->ticket);
        work->done->Set();
        return 0;
    }
};

}  // namespace

bool RunGraphCall(GraphCallGate& gate, const GraphCallTicket& ticket, IUnknown* self,
                  const std::function<void(IFilterGraph*)>& call) {
    auto work = std::make_unique<GraphCall>();
    work->gate = &gate;
    work->ticket = ticket;
    work->self = ComPtr<IUnknown>(self);
    work->call = call;
    work->done = std::make_shared<CAMEvent>(TRUE);
    const std::shared_ptr<CAMEvent> done = work->done;
    // A Win32 thread: a std::thread detached at once (winpthreads) now and then ends under Wine on a busy
    // machine without running its body, and the wait below would never end.
    const HANDLE thread = CreateThread(nullptr, 0, &GraphCall::Run, work.get(), 0, nullptr);
    if (!thread) {
        gate.End(ticket);
        return false;
    }
    work.release();
    CloseHandle(thread);
    done->Wait();
    return true;
}

}  // namespace vexo
