// A lock over an unnamed Win32 mutex (owner-recursive). Each NamedThread owns one.
// Windows builds only.
#pragma once

#include <windows.h>

namespace vexo {

class Win32Semaphore {
public:
    Win32Semaphore();
    Win32Semaphore(const Win32Semaphore&) = delete;
    Win32Semaphore& operator=(const Win32Semaphore&) = delete;

    // ReleaseMutex: false when the calling thread does not own the mutex.
    virtual bool release();
    // Waits at most timeoutMs and writes the result as one line to the console, success included.
    virtual DWORD wait(DWORD timeoutMs);
    // Waits without a time-out; writes a line only when the wait did not succeed.
    virtual DWORD wait();
    virtual ~Win32Semaphore();

private:
    HANDLE mutex_;
};

}  // namespace vexo
