// The restart worker's thread on its own: the body knows its thread from its first step, a stop from the
// body does not wait for itself, a thread that ended starts again, and a stop that gave up leaves the
// worker alive for its thread until the body returns.
#include "demux/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace vexo {
namespace {

bool WaitUntil(const std::function<bool()>& check, DWORD timeoutMs = 10000) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!check()) {
        if (GetTickCount64() > end) return false;
        Sleep(1);
    }
    return true;
}

class ProbeWorker final : public WorkerThread {
public:
    ProbeWorker(HANDLE release, std::atomic<bool>& destroyed) : m_hRelease(release), m_Destroyed(destroyed) {}
    ~ProbeWorker() override {
        m_Destroyed = true;
        CloseHandle(m_hEntered);
    }

    bool WaitEntered() const { return WaitForSingleObject(m_hEntered, 10000) == WAIT_OBJECT_0; }

    std::atomic<bool> stopItself{false};
    std::atomic<bool> onThreadAtEntry{false};
    std::atomic<HRESULT> ownStop{E_UNEXPECTED};
    std::atomic<int> runs{0};

protected:
    DWORD Body() override {
        onThreadAtEntry = OnThread();
        ++runs;
        SetEvent(m_hEntered);
        if (stopItself) ownStop = Stop();
        // Held until the test lets it go, whatever a stop says.
        WaitForSingleObject(m_hRelease, INFINITE);
        WaitForSingleObject(StopEvent(), INFINITE);
        return 0;
    }

private:
    const HANDLE m_hEntered = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const HANDLE m_hRelease;
    std::atomic<bool>& m_Destroyed;
};

class WorkerThreadTest : public ::testing::Test {
protected:
    void TearDown() override { CloseHandle(release); }

    const HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> destroyed{false};
};

TEST_F(WorkerThreadTest, ABodyThatStopsItselfEndsWithoutWaitingAndStartsAgain) {
    auto worker = std::make_shared<ProbeWorker>(release, destroyed);
    EXPECT_EQ(worker->Stop(), S_FALSE) << "no thread ran";
    worker->stopItself = true;
    SetEvent(release);
    ASSERT_EQ(worker->Start(), S_OK);
    ASSERT_TRUE(worker->WaitEntered());
    ASSERT_TRUE(WaitUntil([&] { return !worker->IsRunning(); }));
    EXPECT_TRUE(worker->onThreadAtEntry) << "the body asked at once, before anything else ran on its thread";
    EXPECT_FALSE(worker->OnThread());
    EXPECT_EQ(worker->ownStop.load(), E_PENDING);

    worker->stopItself = false;
    ASSERT_EQ(worker->Start(), S_OK);
    ASSERT_TRUE(worker->WaitEntered());
    EXPECT_EQ(worker->Start(), S_OK) << "a running thread is kept";
    EXPECT_EQ(worker->Stop(), S_OK);
    EXPECT_FALSE(worker->IsRunning());
    EXPECT_EQ(worker->runs.load(), 2);
}

TEST_F(WorkerThreadTest, AStopThatGivesUpLeavesTheWorkerToItsThreadUntilTheBodyReturns) {
    auto worker = std::make_shared<ProbeWorker>(release, destroyed);
    ASSERT_EQ(worker->Start(), S_OK);
    ASSERT_TRUE(worker->WaitEntered());
    EXPECT_EQ(worker->Stop(20), E_PENDING);
    EXPECT_TRUE(worker->IsRunning());

    worker.reset();
    EXPECT_FALSE(destroyed.load()) << "the thread holds the worker";
    SetEvent(release);
    EXPECT_TRUE(WaitUntil([&] { return destroyed.load(); })) << "the thread lets the worker go when it ends";
}

}  // namespace
}  // namespace vexo
