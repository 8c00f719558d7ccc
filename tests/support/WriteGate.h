// Holds a write inside a sink until the test lets it go, so that a test can swap the sink out while the
// write is inside.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vexo::test {

class WriteGate {
public:
    // Called by the sink's write: says it is inside, then waits to be let go.
    void hold() {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
    }

    // Runs `write` on a thread of its own and, once the write is held in the installed sink, `swap` (which
    // installs the old sink again and destroys this one) on another. Whether the swap ended while the write
    // was still inside: installing must not let it, as the old sink may go as soon as installing returns.
    template <class Write, class Swap>
    bool swapEndsWhileWriteHeld(Write write, Swap swap) {
        std::thread writer(write);
        waitUntilHeld();
        std::thread installer([&] {
            swap();
            markSwapped();
        });
        const bool swapped = swappedWhileHeld();
        writer.join();
        installer.join();
        return swapped;
    }

private:
    void waitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_; });
    }
    // Marks that the sink was swapped out; the sink may be gone by then.
    void markSwapped() {
        std::lock_guard lock(mutex_);
        swapped_ = true;
        changed_.notify_all();
    }
    // Whether the sink was swapped out while the write was held. The bound only ends the wait for
    // something that must not happen; then the write is let go.
    bool swappedWhileHeld() {
        std::unique_lock lock(mutex_);
        const bool swapped = changed_.wait_for(lock, std::chrono::milliseconds(200), [&] { return swapped_; });
        released_ = true;
        changed_.notify_all();
        return swapped;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
    bool swapped_ = false;
};

}  // namespace vexo::test
