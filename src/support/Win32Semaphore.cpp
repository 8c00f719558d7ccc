/*
 * Keeps one mutex handle from the constructor, which leaves the mutex unowned, to the destructor.
 * A wait that returns WAIT_OBJECT_0 or WAIT_ABANDONED makes the calling thread the owner. The
 * mutex counts repeated waits by its owner, so each of them needs its own release by that same
 * thread.
 */
#include "support/Win32Semaphore.h"

#include "support/Console.h"

namespace vexo {

namespace {

void reportWait(DWORD result) {
    switch (result) {
    case WAIT_OBJECT_0: consoleWrite("Win32Semaphore::wait() returned : WAIT_OBJECT_0\n"); break;
    case WAIT_TIMEOUT: consoleWrite("Win32Semaphore::wait() returned : WAIT_TIMEOUT\n"); break;
    case WAIT_ABANDONED: consoleWrite("Win32Semaphore::wait() returned : WAIT_ABANDONED\n"); break;
    default: consoleWrite("Win32Semaphore::wait() returned : WAIT_FAILED\n"); break;
    }
}

}  // namespace

Win32Semaphore::Win32Semaphore() : mutex_(CreateMutexW(nullptr, FALSE, nullptr)) {}

Win32Semaphore::~Win32Semaphore() {
    if (mutex_ != nullptr) CloseHandle(mutex_);
}

bool Win32Semaphore::release() { return ReleaseMutex(mutex_) != FALSE; }

DWORD Win32Semaphore::wait(DWORD timeoutMs) {
    const DWORD result = WaitForSingleObject(mutex_, timeoutMs);
    reportWait(result);
    return result;
}

DWORD Win32Semaphore::wait() {
    const DWORD result = WaitForSingleObject(mutex_, INFINITE);
    if (result != WAIT_OBJECT_0) reportWait(result);
    return result;
}

}  // namespace vexo
