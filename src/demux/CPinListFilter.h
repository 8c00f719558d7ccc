// A filter whose pins live in two lists, inputs and outputs, each holding one reference on its pins. Pin
// number 0 is the first input; the outputs follow in creation order. The filter lock is here too, so
// that the pins and the derived filter share it.
#pragma once

#include "platform/baseclasses/CBaseFilter.h"
#include "platform/baseclasses/CBasePin.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace vexo {

class CDemuxInputPin;
class CDemuxOutputPin;
class CVexoWowDemux;

// The reference count of a pin the pin list owns. The list's reference is counted apart from the
// others: every other reference also holds the filter, so that a pin that a downstream filter or an
// output queue still holds never outlives its filter.
class PinReferences {
public:
    ULONG AddRef(IUnknown* filter) {
        filter->AddRef();
        return static_cast<ULONG>(++m_cRef);
    }
    // Releasing the filter may destroy it and, with it, the pin: the caller must not touch the pin after.
    ULONG Release(IUnknown* filter) {
        const LONG count = --m_cRef;
        filter->Release();
        return static_cast<ULONG>(count);
    }
    void TakeListReference() { ++m_cRef; }
    // The count left; 0 means the pin is to be destroyed.
    LONG DropListReference() { return --m_cRef; }

private:
    std::atomic<LONG> m_cRef{0};
};

enum class PinDirection { Input = 0, Output = 1 };

class CPinListFilter : public CBaseFilter {
public:
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    // Creates a pin and appends it to its list ("Stream" for an input, whatever the name); none when its
    // construction failed or memory ran out.
    CBasePin* CreatePin(PinDirection direction, const WCHAR* name, int kind);
    int OutputPinCount();
    // Output pins that are connected and are not subtitle pins: the renderers a graph seek reaches.
    int ConnectedStreamPinCount();
    // The output pin of that pin number (1, 2, 3), or none.
    CDemuxOutputPin* OutputPin(int pinNumber);
    // Every output pin, in pin number order (the list's own pointers: valid while the filter lives).
    std::vector<CDemuxOutputPin*> OutputPins();

protected:
    explicit CPinListFilter(LPUNKNOWN pUnk);
    ~CPinListFilter() override;

    // Drops the lists' references, from a copy of the lists, so that a pin destroyed on the way never
    // edits a list being walked.
    void DeleteAllPins();

    // The filter lock: state changes, connections, the pins' Active and Inactive, flushes.
    CCritSec m_csFilter;

private:
    // Guards the two lists themselves; a leaf lock, never held across a call into a pin.
    std::mutex m_PinsLock;
    std::vector<CDemuxInputPin*> m_InputPins;
    std::vector<CDemuxOutputPin*> m_OutputPins;
};

}  // namespace vexo
