// A watchdog for the Windows tests' stress runs: a deadlock fails the run with a message instead of
// hanging it until the runner's limit.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace vexo::test {

// Ends the process with a message when the scope is not left in time: a deadlock fails the run instead
// of hanging it until the runner's limit.
class Watchdog {
public:
    Watchdog(const char* what, std::chrono::seconds limit) : m_What(what) {
        m_Thread = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(m_Lock);
            if (!m_Done.wait_for(lock, limit, [this] { return m_bDone; })) {
                std::fprintf(stderr, "watchdog: %s did not finish in time\n", m_What);
                std::fflush(stderr);
                TerminateProcess(GetCurrentProcess(), 3);
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_bDone = true;
        }
        m_Done.notify_all();
        m_Thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    const char* m_What;
    std::mutex m_Lock;
    std::condition_variable m_Done;
    bool m_bDone = false;
    std::thread m_Thread;
};

}  // namespace vexo::test
