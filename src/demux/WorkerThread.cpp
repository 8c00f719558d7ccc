#include "demux/WorkerThread.h"

#include <new>

namespace vexo {

namespace {

// What the thread is handed: its own reference on the worker.
struct ThreadStart {
    std::shared_ptr<WorkerThread> worker;
};

}  // namespace

WorkerThread::WorkerThread()
    : m_hRequest(CreateEventA(nullptr, TRUE, FALSE, nullptr)), m_hStop(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

WorkerThread::~WorkerThread() {
    if (m_hThread) CloseHandle(m_hThread);
    if (m_hRequest) CloseHandle(m_hRequest);
    if (m_hStop) CloseHandle(m_hStop);
}

bool WorkerThread::RunningLocked() const {
    return m_hThread && WaitForSingleObject(m_hThread, 0) == WAIT_TIMEOUT;
}

bool WorkerThread::IsRunning() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return RunningLocked();
}

HRESULT WorkerThread::Start() {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_hRequest || !m_hStop) return E_FAIL;
    if (RunningLocked()) return S_OK;
    // A thread that ended by itself (or after a Stop that gave up on it) leaves only its handle.
    if (m_hThread) {
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    ResetEvent(m_hStop);
    auto* start = new (std::nothrow) ThreadStart{shared_from_this()};
    if (!start) return E_FAIL;
    // Suspended until its id is known: the body may ask OnThread at once.
    DWORD id = 0;
    m_hThread = CreateThread(nullptr, 0, &WorkerThread::ThreadProc, start, CREATE_SUSPENDED, &id);
    if (!m_hThread) {
        delete start;
        return E_FAIL;
    }
    m_ThreadId = id;
    ResumeThread(m_hThread);
    return S_OK;
}

HRESULT WorkerThread::Stop(DWORD timeoutMs) {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_hThread) return S_FALSE;
    SetEvent(m_hStop);
    // The thread cannot wait for its own end; it ends once the body sees the stop.
    if (GetCurrentThreadId() == m_ThreadId) return E_PENDING;
    if (WaitForSingleObject(m_hThread, timeoutMs) != WAIT_OBJECT_0) return E_PENDING;
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    return S_OK;
}

DWORD WINAPI WorkerThread::ThreadProc(LPVOID param) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(param));
    return start->worker->Body();
}

}  // namespace vexo
