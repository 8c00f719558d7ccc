// A thread that waits for requests and runs a body of the derived class's choosing: the base of the
// graph restart worker. Not a NamedThread: it sleeps until a request comes, and its body drives the graph,
// which may hold it up past any wait, so a stop gives up after a bound and the thread goes on, on an object
// it shares. Windows builds only.
//
// The object is shared with its thread (create it with std::make_shared): the thread keeps it alive
// until the body has returned, so a Stop that gave up waiting never leaves the thread on a freed object.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "support/Win32Thread.h"

namespace vexo {

class WorkerThread : public std::enable_shared_from_this<WorkerThread> {
public:
    // How long Stop waits for the body to return before it gives up.
    static constexpr DWORD kStopWaitMs = 10000;

    WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    // The thread holds the object while it runs, so by now no thread runs the body.
    virtual ~WorkerThread();

    // Starts the thread unless one still runs (a thread whose body has returned is started again).
    // S_OK, or E_FAIL when the thread cannot be created.
    HRESULT Start();
    // Asks the body to end and waits for it: S_OK once it ended, S_FALSE when no thread ran, E_PENDING
    // when it did not end within the bound, or when called on the thread itself (the last release of a
    // graph can run the filter's teardown there): it is told to stop and ends on its own. Never call it
    // while holding a lock the body may wait for.
    HRESULT Stop(DWORD timeoutMs = kStopWaitMs);
    // Asks for one run of the request; a request while one is under way is absorbed by it. Needs no lock.
    void Signal() { SetEvent(m_hRequest); }
    bool IsRunning() const;
    // Called on the worker's own thread (the body, or what it calls). Takes no lock: the body may be
    // inside a call that a Stop under way waits for.
    bool OnThread() const { return GetCurrentThreadId() == m_ThreadId.load(); }

protected:
    // The thread's body: returns when StopRequested(), or earlier to end the thread.
    virtual DWORD Body() = 0;

    // Manual reset: set by Signal, reset by the body when the request is done.
    HANDLE RequestEvent() const { return m_hRequest; }
    // Manual reset: set by Stop, reset by Start. Body waits may include it to end early.
    HANDLE StopEvent() const { return m_hStop; }
    bool StopRequested() const { return WaitForSingleObject(m_hStop, 0) == WAIT_OBJECT_0; }

private:
    const HANDLE m_hRequest;
    const HANDLE m_hStop;
    // Guards m_Thread and serialises Start and Stop; never taken by the body. A leaf lock.
    mutable std::mutex m_Lock;
    Win32Thread m_Thread;
    // Written by the thread itself before its body runs, so that the body may ask OnThread at once.
    std::atomic<DWORD> m_ThreadId{0};
};

}  // namespace vexo
