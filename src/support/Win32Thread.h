// A Win32 thread running a callable: every thread the module starts is one, through this class alone.
// Not std::thread: under Wine a winpthreads thread let go at once now and then ends on a busy machine
// without running its body, and a wait for that body then never ends; some of the module's threads are
// let go to end on their own. Windows builds only.
#pragma once

#include <windows.h>

#include <functional>

namespace vexo {

class Win32Thread {
public:
    Win32Thread() = default;
    Win32Thread(const Win32Thread&) = delete;
    Win32Thread& operator=(const Win32Thread&) = delete;
    // Closes the handle only: a thread that still runs goes on and ends by itself.
    ~Win32Thread() { Close(); }

    // Runs body on a new thread. False, and nothing runs, when the thread cannot be created or this object
    // still holds a thread (Close it first).
    bool Start(std::function<void()> body);
    // True once the thread has ended, or when none was started; false when timeoutMs passed first.
    bool Wait(DWORD timeoutMs) const;
    // Lets the thread go: it goes on to its end by itself, and the object holds none again.
    void Close();

    bool Started() const { return m_hThread != nullptr; }
    bool Running() const { return m_hThread && WaitForSingleObject(m_hThread, 0) == WAIT_TIMEOUT; }
    HANDLE Handle() const { return m_hThread; }
    DWORD Id() const { return m_Id; }

private:
    static DWORD WINAPI Run(LPVOID body);

    HANDLE m_hThread = nullptr;
    DWORD m_Id = 0;
};

}  // namespace vexo
