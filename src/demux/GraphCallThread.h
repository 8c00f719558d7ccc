// The thread of one call of the main thread into the filter graph (see GraphCallGate.h). The call runs on
// a thread of its own that holds the filter while the main thread waits for it. The interfaces the call
// gets from the graph hold the graph while they last; when the application lets the graph go meanwhile,
// their release is its last, and its teardown, then the filter's destruction, runs on that thread, never
// on the main thread, which the filter's destruction waits for.
#pragma once

#include "demux/GraphCallGate.h"

#include <functional>

namespace vexo {

// Makes the call of the ticket (begun with gate) on a thread of its own, holding self meanwhile, and
// returns once the call has returned. False, with the ticket given back, when no thread could be started.
bool RunGraphCall(GraphCallGate& gate, const GraphCallTicket& ticket, IUnknown* self,
                  const std::function<void(IFilterGraph*)>& call);

}  // namespace vexo
