#include "support/Console.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>

namespace vexo {
namespace {

TEST(Console, NarrowAndWideTextShareOnePath) {
    CapturingConsoleSink sink;
    ScopedConsoleSink scope(&sink);
    consoleWrite("a ");
    consoleWrite(u"\u00e9\n");
    EXPECT_EQ(sink.text(), "a \xC3\xA9\n");
}

// Lets a test hold a write inside a sink; it outlives the sink.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
};

// A sink whose write waits at the gate, then touches its own state.
class HeldSink final : public ConsoleSink {
public:
    explicit HeldSink(Gate& gate) : gate_(gate) {}
    void write(std::string_view utf8) override {
        {
            std::unique_lock lock(gate_.mutex);
            gate_.entered = true;
            gate_.changed.notify_all();
            gate_.changed.wait(lock, [&] { return gate_.released; });
        }
        text_.append(utf8);
    }

private:
    Gate& gate_;
    std::string text_;
};

// The old sink may be destroyed as soon as installing returns, so a write still inside it must end first.
TEST(Console, InstallingWaitsForAWriteThroughTheOldSink) {
    Gate gate;
    auto held = std::make_unique<HeldSink>(gate);
    ConsoleSink* previous = installConsoleSink(held.get());
    std::thread writer([] { consoleWrite("line\n"); });
    {
        std::unique_lock lock(gate.mutex);
        gate.changed.wait(lock, [&] { return gate.entered; });
    }

    std::atomic<bool> swapped{false};
    std::thread installer([&] {
        installConsoleSink(previous);
        held.reset();
        std::lock_guard lock(gate.mutex);
        swapped = true;
        gate.changed.notify_all();
    });
    {
        // The bound only ends the wait for something that must not happen while the write is inside.
        std::unique_lock lock(gate.mutex);
        EXPECT_FALSE(gate.changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return swapped.load(); }));
        gate.released = true;
        gate.changed.notify_all();
    }
    writer.join();
    installer.join();
    EXPECT_TRUE(swapped);
}

}  // namespace
}  // namespace vexo
