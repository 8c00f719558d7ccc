// A Win32 event owned for the object's lifetime.
#pragma once

#include "platform/baseclasses/Platform.h"

class CAMEvent {
public:
    // Auto-reset unless bManualReset; phr (if given) receives E_OUTOFMEMORY when no event could be made.
    explicit CAMEvent(BOOL bManualReset = FALSE, HRESULT* phr = nullptr);
    ~CAMEvent();
    CAMEvent(const CAMEvent&) = delete;
    CAMEvent& operator=(const CAMEvent&) = delete;

    operator HANDLE() const { return m_hEvent; }
    void Set() { SetEvent(m_hEvent); }
    void Reset() { ResetEvent(m_hEvent); }
    // True when the event was signalled within dwTimeout milliseconds.
    BOOL Wait(DWORD dwTimeout = INFINITE) { return WaitForSingleObject(m_hEvent, dwTimeout) == WAIT_OBJECT_0; }
    // Signalled now? (consumes an auto-reset event)
    BOOL Check() { return Wait(0); }

private:
    HANDLE m_hEvent;
};
