/*
 * Makes, numbers and destroys the demux's pins, kept in one list for inputs and one for outputs.
 * Construction makes the input pin, CreatePin adds outputs later, and the destructor drops the
 * lists' references. Lookups hold the list lock briefly, while walks over the outputs use the copy
 * that OutputPins returns, so that calls into the pins run without it.
 */
#include "demux/CPinListFilter.h"

#include "demux/CDemuxInputPin.h"
#include "demux/CDemuxOutputPin.h"
#include "demux/CVexoWowDemux.h"
#include "platform/VexoGuids.h"

#include <new>

namespace vexo {

CPinListFilter::CPinListFilter(LPUNKNOWN pUnk) : CBaseFilter(kDemuxName, pUnk, &m_csFilter, CLSID_VexoDemux) {
    CreatePin(PinDirection::Input, L"Stream", 0);
}

CPinListFilter::~CPinListFilter() { DeleteAllPins(); }

int CPinListFilter::GetPinCount() {
    std::lock_guard<std::mutex> lock(m_PinsLock);
    return static_cast<int>(m_InputPins.size() + m_OutputPins.size());
}

CBasePin* CPinListFilter::GetPin(int n) {
    std::lock_guard<std::mutex> lock(m_PinsLock);
    if (n < 0) return nullptr;
    const auto index = static_cast<std::size_t>(n);
    if (index < m_InputPins.size()) return m_InputPins[index];
    // The index is at least the input count here, so the unsigned subtraction cannot wrap. With
    // one input and two outputs, n = 2 gives 2 - 1 = 1, the second output, and n = 3 gives 2,
    // which is out of range.
    if (index - m_InputPins.size() < m_OutputPins.size()) return m_OutputPins[index - m_InputPins.size()];
    return nullptr;
}

namespace {

// A new pin holding the pin list's reference; none when it cannot be made.
template <typename Pin, typename... Rest>
Pin* MakeListedPin(CVexoWowDemux* demux, CCritSec* lock, Rest... rest) {
    HRESULT hr = S_OK;
    auto* pin = new (std::nothrow) Pin(demux, lock, &hr, rest...);
    if (!pin) return nullptr;
    // A constructor can report failure only through hr. Such a pin has no list reference yet, so
    // it is deleted directly.
    if (FAILED(hr)) {
        delete pin;
        return nullptr;
    }
    pin->References().TakeListReference();
    return pin;
}

}  // namespace

CBasePin* CPinListFilter::CreatePin(PinDirection direction, const WCHAR* name, int kind) {
    // The derived filter is not constructed yet when the input pin is made; the pins only keep the pointer.
    auto* demux = static_cast<CVexoWowDemux*>(this);
    if (direction == PinDirection::Input) {
        CDemuxInputPin* pin = MakeListedPin<CDemuxInputPin>(demux, &m_csFilter);
        if (!pin) return nullptr;
        std::lock_guard<std::mutex> lock(m_PinsLock);
        m_InputPins.push_back(pin);
        return pin;
    }
    if (direction != PinDirection::Output) return nullptr;
    CDemuxOutputPin* pin = MakeListedPin<CDemuxOutputPin>(demux, &m_csFilter, name, kind);
    if (!pin) return nullptr;
    {
        std::lock_guard<std::mutex> lock(m_PinsLock);
        m_OutputPins.push_back(pin);
    }
    // Tells pin enumerators made earlier that the set of pins has changed.
    IncrementPinVersion();
    return pin;
}

int CPinListFilter::OutputPinCount() {
    std::lock_guard<std::mutex> lock(m_PinsLock);
    return static_cast<int>(m_OutputPins.size());
}

// With video, audio and subtitle pins all connected the result is 2.
int CPinListFilter::ConnectedStreamPinCount() {
    int count = 0;
    for (CDemuxOutputPin* pin : OutputPins())
        if (pin->IsConnected() && pin->Kind() != StreamKind::Subtitle) ++count;
    return count;
}

CDemuxOutputPin* CPinListFilter::OutputPin(int pinNumber) {
    std::lock_guard<std::mutex> lock(m_PinsLock);
    // Pin number 1 is index 0. Number 0 belongs to the input pin and is refused, as it would
    // otherwise become index -1.
    if (pinNumber < 1 || static_cast<std::size_t>(pinNumber) > m_OutputPins.size()) return nullptr;
    return m_OutputPins[static_cast<std::size_t>(pinNumber) - 1];
}

std::vector<CDemuxOutputPin*> CPinListFilter::OutputPins() {
    std::lock_guard<std::mutex> lock(m_PinsLock);
    return m_OutputPins;
}

void CPinListFilter::DeleteAllPins() {
    std::vector<CDemuxInputPin*> inputs;
    std::vector<CDemuxOutputPin*> outputs;
    {
        std::lock_guard<std::mutex> lock(m_PinsLock);
        inputs = std::move(m_InputPins);
        outputs = std::move(m_OutputPins);
        // A moved-from vector is only promised to be valid, so clearing makes both lists surely
        // empty for a lookup made while the pins are destroyed.
        m_InputPins.clear();
        m_OutputPins.clear();
    }
    // Any other reference would hold the filter, which is going: the lists' references are the last.
    for (CDemuxInputPin* pin : inputs)
        if (pin->References().DropListReference() == 0) delete pin;
    for (CDemuxOutputPin* pin : outputs)
        if (pin->References().DropListReference() == 0) delete pin;
    IncrementPinVersion();
}

}  // namespace vexo
