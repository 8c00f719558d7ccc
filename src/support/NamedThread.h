// A thread with a table of named objects that its body looks up, and a stop flag the body polls.
// The owner may register names and set the body while the thread runs and reads the table. The filter's
// long-lived threads (its main thread, the external controller's command thread) are these: each runs as
// long as its owner needs it, its body finds what it works on by name, and a stop waits for its end.
// Windows builds only.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "support/Win32Semaphore.h"
#include "support/Win32Thread.h"

namespace vexo {

class NamedThread {
public:
    // The body runs on the thread; it returns once StopRequested() is raised.
    using Body = std::uint32_t (*)(NamedThread& thread);

    NamedThread();
    NamedThread(const NamedThread&) = delete;
    NamedThread& operator=(const NamedThread&) = delete;
    // Stops a thread that still runs: its body may use this object until it returns.
    virtual ~NamedThread();

    // An empty name changes nothing; a name already there gets the new object.
    void Register(void* object, const std::string& name);
    // None for a name that was never registered; the table is left as it is.
    void* Lookup(const std::string& name) const;
    template <typename T>
    T* LookupAs(const std::string& name) const {
        return static_cast<T*>(Lookup(name));
    }

    // Also registered as "threadfunc".
    void SetBody(Body body);

    // Starts the body on a new thread and returns its handle (owned by this object). Without a body nothing
    // starts and the result is none; while a thread runs, its handle is returned and no second one starts.
    HANDLE Start();
    // Raises the stop flag, waits until the thread has ended, lowers the flag again and closes the handle.
    // From the body itself it only raises the flag (the thread cannot wait for its own end).
    void Stop();
    bool IsRunning() const;
    bool StopRequested() const;

    // Suspend takes the lock and suspends the thread; Resume releases the lock and resumes it. Call them as a
    // pair from one thread: the lock is a mutex owned by the thread that took it.
    void Suspend();
    void Resume();
    // Ends the thread at once with exit code 0, wherever it is (locks it holds stay held).
    void Terminate();

private:
    void run();
    HANDLE handle() const;

    // Guards objects_ only: written by Register and SetBody while a running body reads it. A leaf lock.
    mutable std::mutex objectsMutex_;
    std::map<std::string, void*> objects_;
    std::unique_ptr<Win32Semaphore> lock_;
    std::atomic<Body> body_{nullptr};
    std::atomic<bool> stopRequested_{false};

    // Guards thread_ only; never held while waiting. A leaf lock.
    mutable std::mutex handleMutex_;
    Win32Thread thread_;
};

}  // namespace vexo
