/*
 * Creates an unnamed, initially unsignalled event and closes it on destruction; an earlier failure
 * in *phr is kept.
 */
#include "platform/baseclasses/CAMEvent.h"

CAMEvent::CAMEvent(BOOL bManualReset, HRESULT* phr) : m_hEvent(CreateEventW(nullptr, bManualReset, FALSE, nullptr)) {
    if (!m_hEvent && phr && SUCCEEDED(*phr)) *phr = E_OUTOFMEMORY;
}

CAMEvent::~CAMEvent() {
    if (m_hEvent) CloseHandle(m_hEvent);
}
