/*
 * Checks what waiting on and releasing a Win32Semaphore returns and what it writes to the console.
 * A table of cases drives one parameterized test: a helper thread first brings the lock into the
 * state the case asks for, then the test thread waits once and compares the result and the
 * captured text. A separate test covers repeated taking by one thread and release by another.
 */
#include "support/Win32Semaphore.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/Console.h"

namespace vexo {
namespace {

// Who has the mutex when the test thread waits for it.
enum class Holder { Nobody, AnotherThread, AnotherThreadThatEnded };

struct WaitCase {
    const char* name;
    Holder holder;
    bool timed;  // wait(0) or wait()
    DWORD result;
    // The whole captured text, compared exactly; an empty string means the wait must write
    // nothing.
    const char* output;
};

class WaitResult : public testing::TestWithParam<WaitCase> {};

TEST_P(WaitResult, IsReturnedAndWrittenAsOneLine) {
    const WaitCase& c = GetParam();
    Win32Semaphore lock;
    CapturingConsoleSink console;
    ScopedConsoleSink scope(&console);

    HANDLE taken = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE letGo = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder;
    if (c.holder != Holder::Nobody) {
        holder = std::thread([&] {
            lock.wait();
            SetEvent(taken);
            if (c.holder == Holder::AnotherThread) {
                WaitForSingleObject(letGo, INFINITE);
                lock.release();
            }
        });
        ASSERT_EQ(WaitForSingleObject(taken, 5000), WAIT_OBJECT_0);
        // The thread ends still owning the mutex, which abandons it. Without the join first,
        // wait(0) could run while the thread is alive and give WAIT_TIMEOUT.
        if (c.holder == Holder::AnotherThreadThatEnded) holder.join();
    }
    // Drops whatever the holder's own wait() wrote, so only the test thread's wait is compared.
    console.clear();

    const DWORD result = c.timed ? lock.wait(0) : lock.wait();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(console.text(), c.output);

    // An abandoned mutex is owned by the waiter too, so it needs a release; after WAIT_TIMEOUT
    // there is nothing to release.
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
        EXPECT_TRUE(lock.release());
    }
    // Must precede the join: a holder in the AnotherThread case waits for this event without
    // limit.
    SetEvent(letGo);
    if (holder.joinable()) holder.join();
    CloseHandle(taken);
    CloseHandle(letGo);
}

INSTANTIATE_TEST_SUITE_P(Win32Semaphore, WaitResult,
                         testing::Values(WaitCase{"FreeTimed", Holder::Nobody, true, WAIT_OBJECT_0,
                                                  "Win32Semaphore::wait() returned : WAIT_OBJECT_0\n"},
                                         WaitCase{"FreeUntimedWritesNothing", Holder::Nobody, false, WAIT_OBJECT_0, ""},
                                         WaitCase{"HeldElsewhereTimesOut", Holder::AnotherThread, true, WAIT_TIMEOUT,
                                                  "Win32Semaphore::wait() returned : WAIT_TIMEOUT\n"},
                                         WaitCase{"AbandonedTimed", Holder::AnotherThreadThatEnded, true,
                                                  WAIT_ABANDONED, "Win32Semaphore::wait() returned : WAIT_ABANDONED\n"},
                                         WaitCase{"AbandonedUntimed", Holder::AnotherThreadThatEnded, false,
                                                  WAIT_ABANDONED,
                                                  "Win32Semaphore::wait() returned : WAIT_ABANDONED\n"}),
                         [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

TEST(Win32Semaphore, OwnerMayTakeItAgainAndOnlyTheOwnerReleases) {
    Win32Semaphore lock;
    CapturingConsoleSink console;
    ScopedConsoleSink scope(&console);

    ASSERT_EQ(lock.wait(), WAIT_OBJECT_0);
    ASSERT_EQ(lock.wait(), WAIT_OBJECT_0);
    bool releasedElsewhere = true;
    // The refused release must leave the count at 2, so the owner's next two succeed and the third
    // fails.
    std::thread([&] { releasedElsewhere = lock.release(); }).join();
    EXPECT_FALSE(releasedElsewhere);
    EXPECT_TRUE(lock.release());
    EXPECT_TRUE(lock.release());
    EXPECT_FALSE(lock.release()) << "released more often than taken";
    EXPECT_EQ(console.text(), "");
}

}  // namespace
}  // namespace vexo
