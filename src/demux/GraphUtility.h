// Queries over a filter graph and its pins, shared by stream selection and the graph restart.
// Every enumerator obtained is released before returning. Windows builds only.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "support/ComPtr.h"

namespace vexo {

// The first pin of the filter, in its enumeration order, with that direction; none when the filter is none
// or no pin matches.
ComPtr<IPin> pinByDirection(IBaseFilter* filter, PIN_DIRECTION direction);

// The n-th pin (from 0, enumeration order); none when the filter has n pins or fewer, or n is negative.
ComPtr<IPin> pinByNumber(IBaseFilter* filter, int n);

// The number of pins the filter enumerates (0 for none).
int pinCount(IBaseFilter* filter);

// The filter owning the pin this one is connected to: S_OK and the filter, or E_FAIL and none when the pin
// is none or not connected. The filter comes without a reference of its own: the graph keeps it alive, so
// the caller must not release it nor keep it once the filter may have left the graph.
HRESULT connectedFilter(IPin* pin, IBaseFilter** filter);

// The interface iid of the first filter of the graph (EnumFilters order) that answers it, with a reference
// held for the caller; false, and none in out, when no filter does or the graph is none.
bool findInterfaceInGraph(IFilterGraph* graph, IID iid, void** out);

template <typename T>
ComPtr<T> findInterfaceInGraph(IFilterGraph* graph) {
    ComPtr<T> found;
    if (!findInterfaceInGraph(graph, __uuidof(T), found.putVoid())) return {};
    return found;
}

}  // namespace vexo
