/*
 * Walks the pins of a filter or the filters of a graph through COM enumerators and answers
 * questions about them. The pin lookups share one loop, findPin, and differ in the test they hand
 * it. Enumerators and candidates sit in ComPtr holders, so each early return releases them.
 */
#include "demux/GraphUtility.h"

namespace vexo {

namespace {

// Calls visit(pin) for each pin in enumeration order until it returns true; gives that pin, or none.
template <typename Visit>
ComPtr<IPin> findPin(IBaseFilter* filter, Visit visit) {
    if (filter == nullptr) return {};
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.put())) || !pins) return {};
    for (;;) {
        ComPtr<IPin> pin;
        // A failed Next ends the walk like the end of the list.
        if (pins->Next(1, pin.put(), nullptr) != S_OK || !pin) return {};
        if (visit(pin.get())) return pin;
    }
}

}  // namespace

ComPtr<IPin> pinByDirection(IBaseFilter* filter, PIN_DIRECTION direction) {
    return findPin(filter, [direction](IPin* pin) {
        PIN_DIRECTION found;
        return SUCCEEDED(pin->QueryDirection(&found)) && found == direction;
    });
}

ComPtr<IPin> pinByNumber(IBaseFilter* filter, int n) {
    if (n < 0) return {};
    int index = 0;
    // With n = 2 the counter is compared as 0, 1, 2, and the third pin matches.
    return findPin(filter, [&index, n](IPin*) { return index++ == n; });
}

int pinCount(IBaseFilter* filter) {
    int count = 0;
    findPin(filter, [&count](IPin*) {
        ++count;
        return false;
    });
    return count;
}

HRESULT connectedFilter(IPin* pin, IBaseFilter** filter) {
    if (filter == nullptr) return E_POINTER;
    *filter = nullptr;
    if (pin == nullptr) return E_FAIL;
    ComPtr<IPin> peer;
    if (FAILED(pin->ConnectedTo(peer.put())) || !peer) return E_FAIL;
    PIN_INFO info;
    if (FAILED(peer->QueryPinInfo(&info))) return E_FAIL;
    // QueryPinInfo adds a reference to pFilter; adopt takes it over, so it is released on return.
    ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::adopt(info.pFilter);
    if (!owner) return E_FAIL;
    // Handed out borrowed: the graph holds the filter.
    *filter = owner.get();
    return S_OK;
}

bool findInterfaceInGraph(IFilterGraph* graph, IID iid, void** out) {
    if (out == nullptr) return false;
    *out = nullptr;
    if (graph == nullptr) return false;
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.put())) || !filters) return false;
    for (;;) {
        ComPtr<IBaseFilter> filter;
        if (filters->Next(1, filter.put(), nullptr) != S_OK || !filter) return false;
        // The candidate's own reference goes at the end of the pass; the interface handed out
        // keeps its own.
        if (SUCCEEDED(filter->QueryInterface(iid, out)) && *out != nullptr) return true;
        *out = nullptr;
    }
}

}  // namespace vexo
