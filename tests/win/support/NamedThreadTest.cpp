/*
 * Runs small body functions on a NamedThread and checks its name table and what start, stop,
 * suspend, resume and terminate do to the running body. A body receives only the thread, so it
 * finds the test's Probe by looking up "Probe" in the thread's table, which is why registration
 * has to precede Start. Each body begins with enter(), whose event lets the test wait until the
 * body is really running before it acts. Waits on events and thread handles are capped at five
 * seconds, so a thread that never gets there fails the test.
 */
#include "support/NamedThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "support/Console.h"

namespace vexo {
namespace {

// What a body saw, shared with the test through the thread's table under "Probe".
struct Probe {
    // Auto-reset: a successful wait consumes the signal, so after a restart waitEntered() waits
    // for the new entry and isn't satisfied by the earlier one.
    HANDLE entered = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> entries{0};
    std::atomic<int> entriesWithStopRaised{0};
    std::atomic<bool> returned{false};
    std::atomic<long> count{0};
    // Signalled by the counting body once count reaches countTarget.
    HANDLE counted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Starts at LONG_MAX so that the counting body signals nothing until a test lowers it.
    std::atomic<long> countTarget{LONG_MAX};
    DWORD lingerMs = 0;           // how long the body takes to clean up after seeing the stop flag
    std::atomic<long> misses{0};  // lookups of "Probe" that did not find the probe
    ~Probe() {
        CloseHandle(entered);
        CloseHandle(counted);
    }

    bool waitEntered() const { return WaitForSingleObject(entered, 5000) == WAIT_OBJECT_0; }
};

// Dereferences without a check, so the probe must be registered before the body runs.
Probe& probeOf(NamedThread& thread) { return *thread.LookupAs<Probe>("Probe"); }

// The event is set last, so once waitEntered() succeeds the test can rely on both counters.
void enter(NamedThread& thread) {
    Probe& probe = probeOf(thread);
    ++probe.entries;
    if (thread.StopRequested()) ++probe.entriesWithStopRaised;
    SetEvent(probe.entered);
}

std::uint32_t pollingBody(NamedThread& thread) {
    enter(thread);
    while (!thread.StopRequested()) Sleep(1);
    // The flag "returned" is set only after the linger, so a Stop that came back early would find
    // it still false.
    Sleep(probeOf(thread).lingerMs);
    probeOf(thread).returned = true;
    return 0;
}

std::uint32_t countingBody(NamedThread& thread) {
    enter(thread);
    Probe& probe = probeOf(thread);
    while (!thread.StopRequested())
        if (++probe.count >= probe.countTarget.load()) SetEvent(probe.counted);
    return 0;
}

// Looks itself up, and names the test is registering, for as long as it runs.
std::uint32_t lookingBody(NamedThread& thread) {
    enter(thread);
    Probe& probe = probeOf(thread);
    // Uses the same 20000 names the test registers, so lookups meet names both before and after
    // they are added.
    for (long i = 0; !thread.StopRequested(); ++i) {
        // "Probe" is registered before the start and not replaced while this runs, so any other
        // result counts as a damaged read.
        if (thread.Lookup("Probe") != &probe) ++probe.misses;
        (void)thread.Lookup("name" + std::to_string(i % 20000));
        ++probe.count;
    }
    return 0;
}

std::uint32_t briefBody(NamedThread& thread) {
    enter(thread);
    return 0;
}

// Never looks at the stop flag and never returns, so a test has to end it with Terminate.
std::uint32_t deafBody(NamedThread& thread) {
    enter(thread);
    for (;;) Sleep(1);
}

// Stop is called on the body's own thread here, where waiting for the body to return would never
// end.
std::uint32_t selfStoppingBody(NamedThread& thread) {
    enter(thread);
    thread.Stop();
    probeOf(thread).returned = thread.StopRequested();
    return 0;
}

class NamedThreadTest : public testing::Test {
protected:
    void start(NamedThread::Body body) {
        thread.Register(&probe, "Probe");
        thread.SetBody(body);
        handle = thread.Start();
        ASSERT_NE(handle, nullptr);
        ASSERT_TRUE(probe.waitEntered());
    }

    // Declared before the thread so that it is destroyed after it; a body still running at
    // teardown goes on using the probe.
    Probe probe;
    NamedThread thread;
    HANDLE handle = nullptr;
};

// Kernel plus user time of the calling thread in units of 100 ns, so 200'000 is 20 ms.
std::int64_t cpuTime100ns() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto value = [](FILETIME t) { return (std::int64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return value(kernel) + value(user);
}

struct TableCase {
    const char* name;
    std::vector<std::pair<int, std::string>> registrations;  // object number (0 = none), name
    std::vector<std::pair<std::string, int>> lookups;        // name, expected object number
};

TEST(NamedThread, TableKeepsOneObjectPerName) {
    int objects[3];
    // Only addresses are compared, so the ints stay unset; number 2 gives &objects[1] and 0 gives
    // null.
    auto object = [&](int n) -> void* { return n == 0 ? nullptr : &objects[n - 1]; };
    const TableCase cases[] = {
        {"empty name changes nothing", {{1, ""}}, {{"", 0}}},
        {"a second registration replaces the first", {{1, "FilterGraph"}, {2, "FilterGraph"}}, {{"FilterGraph", 2}}},
        {"names are case-sensitive", {{1, "Filter"}, {2, "filter"}}, {{"Filter", 1}, {"filter", 2}}},
        {"registering none keeps the name with none", {{1, "PullPin"}, {0, "PullPin"}}, {{"PullPin", 0}}},
        {"unknown names give none, and again", {{1, "MainThread"}}, {{"DemuxUtility", 0}, {"DemuxUtility", 0}}},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        NamedThread thread;
        for (const auto& [n, name] : c.registrations) thread.Register(object(n), name);
        for (const auto& [name, n] : c.lookups) EXPECT_EQ(thread.Lookup(name), object(n)) << name;
    }
}

TEST(NamedThread, ReservedNamesHoldTheLockAndTheBody) {
    NamedThread thread;
    EXPECT_NE(thread.Lookup("mutex"), nullptr);
    EXPECT_EQ(thread.Lookup("threadfunc"), nullptr);
    thread.SetBody(&briefBody);
    EXPECT_EQ(thread.Lookup("threadfunc"), reinterpret_cast<void*>(&briefBody));
}

TEST(NamedThread, WithoutABodyNothingStarts) {
    NamedThread thread;
    EXPECT_EQ(thread.Start(), nullptr);
    EXPECT_FALSE(thread.IsRunning());
    thread.Stop();
    EXPECT_FALSE(thread.StopRequested());
}

TEST_F(NamedThreadTest, StopReturnsOnlyAfterTheBodyHasReturned) {
    // Set before the start because lingerMs is not atomic and the body reads it.
    probe.lingerMs = 200;
    start(&pollingBody);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.StopRequested());
    thread.Stop();
    EXPECT_TRUE(probe.returned);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.StopRequested()) << "lowered again for the next start";
}

TEST_F(NamedThreadTest, StopWaitsWithoutSpinning) {
    // The measurement must see a spin: burn at least 20 ms of this thread's time first.
    const std::int64_t before = cpuTime100ns();
    const DWORD spinStart = GetTickCount();
    // The tick limit ends the loop if thread times never advance; the assertion below then fails.
    while (cpuTime100ns() - before < 200'000 && GetTickCount() - spinStart < 5000) {}
    ASSERT_GE(cpuTime100ns() - before, 200'000) << "thread times are not measured here";

    probe.lingerMs = 300;
    start(&pollingBody);
    const std::int64_t stopStart = cpuTime100ns();
    thread.Stop();
    EXPECT_TRUE(probe.returned);
    // The limit is 100 ms against a linger of 300 ms, so a Stop that spun throughout would use
    // about 3'000'000 units and fail.
    EXPECT_LT(cpuTime100ns() - stopStart, 1'000'000) << "Stop used the processor while the body cleaned up";
}

TEST_F(NamedThreadTest, StartStopStartRunsTheBodyTwiceWithTheFlagLowered) {
    start(&pollingBody);
    thread.Stop();
    ASSERT_NE(thread.Start(), nullptr);
    ASSERT_TRUE(probe.waitEntered());
    thread.Stop();
    EXPECT_EQ(probe.entries, 2);
    EXPECT_EQ(probe.entriesWithStopRaised, 0);
}

TEST_F(NamedThreadTest, StartWhileRunningReturnsTheRunningThread) {
    start(&pollingBody);
    EXPECT_EQ(thread.Start(), handle);
    EXPECT_EQ(thread.Start(), handle);
    thread.Stop();
    EXPECT_EQ(probe.entries, 1);
}

TEST_F(NamedThreadTest, ABodyThatReturnsByItselfEndsTheThreadAndCanStartAgain) {
    start(&briefBody);
    ASSERT_EQ(WaitForSingleObject(handle, 5000), WAIT_OBJECT_0);
    EXPECT_FALSE(thread.IsRunning());
    // Preset to STILL_ACTIVE so that a code left unfilled can't pass for the body's 0.
    DWORD code = STILL_ACTIVE;
    EXPECT_TRUE(GetExitCodeThread(handle, &code));
    EXPECT_EQ(code, 0u);

    ASSERT_NE(thread.Start(), nullptr);
    ASSERT_TRUE(probe.waitEntered());
    thread.Stop();
    EXPECT_EQ(probe.entries, 2);
}

TEST_F(NamedThreadTest, StopFromTheBodyRaisesTheFlagWithoutWaitingForItself) {
    start(&selfStoppingBody);
    ASSERT_EQ(WaitForSingleObject(handle, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(probe.returned) << "the body saw its stop flag raised";
    thread.Stop();
    EXPECT_FALSE(thread.StopRequested());
}

TEST_F(NamedThreadTest, StartAfterTheBodyStoppedItselfBeginsWithTheFlagLowered) {
    start(&selfStoppingBody);
    ASSERT_EQ(WaitForSingleObject(handle, 5000), WAIT_OBJECT_0);
    // No Stop from outside comes between the two runs, so the flag the body raised has to be
    // lowered by Start itself.
    ASSERT_NE(thread.Start(), nullptr);
    ASSERT_TRUE(probe.waitEntered());
    thread.Stop();
    EXPECT_EQ(probe.entries, 2);
    EXPECT_EQ(probe.entriesWithStopRaised, 0);
}

TEST(NamedThread, DestroyingARunningThreadStopsItFirst) {
    Probe probe;
    auto thread = std::make_unique<NamedThread>();
    thread->Register(&probe, "Probe");
    thread->SetBody(&pollingBody);
    probe.lingerMs = 50;
    ASSERT_NE(thread->Start(), nullptr);
    ASSERT_TRUE(probe.waitEntered());
    thread.reset();
    EXPECT_TRUE(probe.returned);
}

TEST_F(NamedThreadTest, TableWrittenWhileTheBodyReadsItStaysWhole) {
    start(lookingBody);
    // The writes go on until the body has read the table a thousand times while they went on: on a loaded
    // machine the body may not run at all during the first 20000.
    const long readsBefore = probe.count.load();
    // The first bound makes sure every name up to name19999 is registered, as the last check
    // needs. With 300 reads beforehand, the second keeps the loop going until the count reaches
    // 1300.
    for (int i = 0; i < 20000 || probe.count.load() < readsBefore + 1000; ++i) {
        thread.Register(&probe, "name" + std::to_string(i % 20000));
        if (i % 1000 == 0) thread.SetBody(lookingBody);
    }
    thread.Stop();
    EXPECT_EQ(0, probe.misses.load());
    EXPECT_EQ(&probe, thread.Lookup("name19999"));
}

TEST_F(NamedThreadTest, SuspendHoldsTheThreadUntilResume) {
    CapturingConsoleSink console;
    ScopedConsoleSink scope(&console);
    start(&countingBody);

    thread.Suspend();
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    ASSERT_TRUE(GetThreadContext(handle, &context)) << "returns once the thread is really suspended";
    // Read only after GetThreadContext has returned; before that the body might still be counting.
    const long held = probe.count;
    Sleep(50);
    EXPECT_EQ(probe.count, held);

    // Set while the body is held, so it can't run past the target first. With held at 500, the
    // event fires when the count reaches 501.
    probe.countTarget = held + 1;
    thread.Resume();
    EXPECT_EQ(WaitForSingleObject(probe.counted, 5000), WAIT_OBJECT_0) << "the body did not go on counting";
    EXPECT_GT(probe.count, held);
    thread.Stop();
    EXPECT_EQ(console.text(), "") << "an untimed wait that succeeds writes nothing";
}

TEST_F(NamedThreadTest, TerminateEndsABodyThatIgnoresTheFlag) {
    start(&deafBody);
    thread.Terminate();
    // Termination may complete after the call returns, so the exit code is read only once the
    // handle is signalled.
    ASSERT_EQ(WaitForSingleObject(handle, 5000), WAIT_OBJECT_0);
    DWORD code = STILL_ACTIVE;
    EXPECT_TRUE(GetExitCodeThread(handle, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(thread.IsRunning());
    thread.Stop();
}

}  // namespace
}  // namespace vexo
