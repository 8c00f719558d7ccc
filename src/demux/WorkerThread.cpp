#include "demux/WorkerThread.h"

namespace vexo {

WorkerThread::WorkerThread()
    : m_hRequest(CreateEventA(nullptr, TRUE, FALSE, nullptr)), m_hStop(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

WorkerThread::~WorkerThread() {
    if (m_hRequest) CloseHandle(m_hRequest);
    if (m_hStop) CloseHandle(m_hStop);
}

bool WorkerThread::IsRunning() const {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Thread.Running();
}

HRESULT WorkerThread::Start() {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_hRequest || !m_hStop) return E_FAIL;
    if (m_Thread.Running()) return S_OK;
    // A thread that ended by itself (or after a Stop that gave up on it) leaves only its handle.
    m_Thread.Close();
    m_ThreadId = 0;
    ResetEvent(m_hStop);
    // The thread holds its own reference on the worker.
    const bool started = m_Thread.Start([worker = shared_from_this()] {
        worker->m_ThreadId = GetCurrentThreadId();
        worker->Body();
    });
    return started ? S_OK : E_FAIL;
}

HRESULT WorkerThread::Stop(DWORD timeoutMs) {
    std::lock_guard<std::mutex> lock(m_Lock);
    if (!m_Thread.Started()) return S_FALSE;
    SetEvent(m_hStop);
    // The thread cannot wait for its own end; it ends once the body sees the stop.
    if (OnThread()) return E_PENDING;
    if (!m_Thread.Wait(timeoutMs)) return E_PENDING;
    m_Thread.Close();
    return S_OK;
}

}  // namespace vexo
