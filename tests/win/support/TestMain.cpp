// main() of the Windows test binaries.
//
// Under 32-bit Wine a process that ends while one of its threads is still starting is killed by SIGSEGV in
// that thread, after the tests have passed and printed their summary. GoogleTest starts such a thread
// itself: the first result a thread reports (a failure, SUCCEED(), SCOPED_TRACE) starts a watcher for that
// thread, and a short binary may end a moment later. So the process ends only once every thread of it
// has started.
#include <windows.h>
#include <tlhelp32.h>

#include <set>
#include <vector>

#include <gmock/gmock.h>

namespace {

// SuspendThread only asks for the suspension; GetThreadContext waits until the thread has stopped, and a
// thread that is still starting stops only once it has started.
void waitUntilStarted(DWORD threadId) {
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, threadId);
    if (thread == nullptr) {
        return;  // it has ended already
    }
    if (SuspendThread(thread) != static_cast<DWORD>(-1)) {
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL;
        GetThreadContext(thread, &context);
        ResumeThread(thread);
    }
    CloseHandle(thread);
}

std::vector<DWORD> threadsOfThisProcess() {
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return ids;
    }
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) {
            ids.push_back(entry.th32ThreadID);
        }
    }
    CloseHandle(snapshot);
    return ids;
}

// Threads started while waiting are waited for too.
void waitUntilEveryThreadHasStarted() {
    std::set<DWORD> started{GetCurrentThreadId()};
    for (;;) {
        std::vector<DWORD> fresh;
        for (DWORD id : threadsOfThisProcess()) {
            if (!started.contains(id)) {
                fresh.push_back(id);
            }
        }
        if (fresh.empty()) {
            return;
        }
        for (DWORD id : fresh) {
            waitUntilStarted(id);
            started.insert(id);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    waitUntilEveryThreadHasStarted();
    return result;
}
